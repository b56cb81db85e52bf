#pragma once

#include <cstdint>
#include <string>

inline constexpr const char* kInitialAdminPasswordVariable = "KARVEL_INITIAL_ADMIN_PASSWORD";
inline constexpr const char* kDefaultInitialAdminPassword = "mango417";

// The password the "admin" account gets when it is (re)created: the installation's
// environment setting when given, the shipped default otherwise.
std::string initial_admin_password();

// Makes the shop's database ready for a run of the program: refuses a shop file that moved to
// a server (DbFailure::moved) or is being moved, creates what is missing, and holds the file
// for the run so it is not moved while this till uses it.
void open_shop();

// Creates the tables that are missing and seeds the "admin" account and settings row 1.
// Returns whether it created the server's tables (the file's are never told apart).
bool create_tables();
// Removes every table and function create_tables() makes on the server, for an import that
// failed on a database it had found empty.
void drop_server_tables();

// What a till that starts while an import holds the shop's tables says.
inline constexpr const char* kBeingMoved =
    "This shop is being moved to the server; start again when the import has finished.";

class Connection;
// Creates the file engine's tables, as a new shop file has them, on `file`.
void create_file_tables(Connection& file);
// The file's indexes, which change no stored value: made once, skipped where the rows cannot
// be indexed.
void create_file_indexes(Connection& file);

namespace sql {
struct Table;
struct TableCopy;
}  // namespace sql
// Whether the shop on `conn` has a table: always for the first five, a later one once made.
bool shop_has(Connection& conn, const sql::TableCopy& t);
// Makes a later table where it is missing, with its index; on the server, whoever may write
// the sales may use it. On the server only the tables' owner can.
void create_later_table(Connection& conn, const sql::Table& t);
// Whether the shop keeps barcodes (their table was made); the table made in the caller's
// transaction where it is missing.
bool shop_has_barcodes(Connection& conn);
void make_barcodes_table(Connection& conn);
// Makes the barcodes' table at the start of a till that scans (README's Barcodes); a till whose
// server role cannot make it goes on without, its failure in the log.
void create_barcodes_table();
