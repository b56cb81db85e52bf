#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>

struct sqlite3;

// Where a backup's bytes go: appended in order by `write`, or, when the copy has to be made
// page by page by SQLite itself, into the file that `file_name` names (asked only then).
struct BackupTarget {
  std::function<void(const char*, std::size_t)> write;
  std::function<std::string()> file_name;
};

// Copies the database at `source` so that the copy is a whole, consistent database even while
// another connection writes: it holds exactly what was committed. A byte copy under SQLite's
// shared lock; SQLite's online backup for a database in write-ahead mode. Throws DbError (or
// what `write` throws) on failure; the copy is not checked here.
void backup_database_file(const std::string& source, const BackupTarget& destination);

// Copies the database open on `from`, page by page in one read, into a new SQLite file at
// `file`: what that connection sees, a log beside its file included. Throws DbError.
void copy_pages(sqlite3* from, const std::string& file);

// Why the SQLite file open on `db` is not a whole shop of this program's own: damage (SQLite's
// full integrity check, index contents included), a table or column the program reads that is
// missing, or anything in its schema the program never makes (a trigger would run at the next
// sale). The backup and the restore ask the same, so every backup written can be restored.
struct ShopFileFault {
  enum class Kind { damaged, not_a_shop, foreign } kind;
  std::string what;  // SQLite's verdict, or "trigger 't'"
};
std::optional<ShopFileFault> shop_file_fault(sqlite3* db);

// Whether there is a shop to back up: on the server always, on the file when it exists.
bool shop_exists();

// Backs up the shop in use to `destination` (whose bytes `target` writes): the file's
// consistent copy, or a consistent snapshot of the server written as a SQLite file that the
// program opens as a shop of its own. The copy is then checked with shop_file_fault, so a
// damaged shop never takes the place of a good backup. Refuses the live database file itself
// as destination.
void back_up_shop(const std::string& destination, const BackupTarget& target);
