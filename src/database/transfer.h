#pragma once

#include <cstdint>
#include <string>

// Moving a shop's rows between the server and a SQLite file, with every id kept.

// Writes a consistent snapshot of the server's tables (one repeatable-read transaction) into
// the new, empty SQLite file `file`, which the program then opens as a shop of its own.
void snapshot_server_to_file(const std::string& file);

// Copies the shop in the SQLite file `file` into the server's database in one transaction and
// moves the server's id counters past the highest ids. Refuses (std::runtime_error) a server
// database that already holds a shop: any product, customer or sale, or an account besides the
// first start's "admin". Returns the number of rows copied.
std::int64_t import_file_to_server(const std::string& file);
