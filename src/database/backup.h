#pragma once

#include <string>

// Copies the database at `source` into the file `destination` (replacing its content) so that
// the copy is a whole, consistent database even while another connection writes: it holds
// exactly what was committed. A byte copy under SQLite's shared lock; SQLite's online backup
// for a database in write-ahead mode. Throws DbError on failure.
void backup_database_file(const std::string& source, const std::string& destination);
