#pragma once

#include <cstddef>
#include <functional>
#include <string>

// Where a backup's bytes go: appended in order by `write`, or, when the copy has to be made
// page by page by SQLite itself, into the file that `file_name` names (asked only then).
struct BackupTarget {
  std::function<void(const char*, std::size_t)> write;
  std::function<std::string()> file_name;
};

// Copies the database at `source` so that the copy is a whole, consistent database even while
// another connection writes: it holds exactly what was committed. A byte copy under SQLite's
// shared lock; SQLite's online backup for a database in write-ahead mode. A damaged database
// is refused before anything is written, so it never takes the place of a good backup.
// Throws DbError (or what `write` throws) on failure.
void backup_database_file(const std::string& source, const BackupTarget& destination);

// Whether there is a shop to back up: on the server always, on the file when it exists.
bool shop_exists();

// Backs up the shop in use to `destination` (whose bytes `target` writes): the file's
// consistent copy, or a consistent snapshot of the server written as a SQLite file that the
// program opens as a shop of its own. Refuses the live database file itself as destination.
void back_up_shop(const std::string& destination, const BackupTarget& target);
