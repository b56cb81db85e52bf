#pragma once

#include <string>

// Copies the database at `source` into the file `destination` (replacing its content) with
// SQLite's online backup, so the copy is a whole, consistent database even while another
// connection writes: it holds exactly what was committed. Throws DbError on failure.
void backup_database_file(const std::string& source, const std::string& destination);
