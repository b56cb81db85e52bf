#include "database/backup.h"

#include <sqlite3.h>

#include "database/connection.h"

namespace {

// Closes a handle that sqlite3_open_v2 gave, whatever happened.
struct Handle {
  sqlite3* db = nullptr;
  ~Handle() { sqlite3_close_v2(db); }
};

[[noreturn]] void fail(sqlite3* db, int rc) {
  throw DbError(rc, db ? sqlite3_errmsg(db) : sqlite3_errstr(rc));
}

}  // namespace

void backup_database_file(const std::string& source, const std::string& destination) {
  Handle from;
  // Read-write without create: a missing file is an error, and a journal left by a crash can
  // be rolled back before the copy is read.
  int rc = sqlite3_open_v2(source.c_str(), &from.db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX,
                           nullptr);
  if (rc != SQLITE_OK) fail(from.db, rc);
  sqlite3_busy_timeout(from.db, kBusyTimeoutMs);
  Handle to;
  rc = sqlite3_open_v2(destination.c_str(), &to.db,
                       SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
  if (rc != SQLITE_OK) fail(to.db, rc);
  // The copy is a fresh file that nobody else opens: no journal is needed while it is written.
  sqlite3_exec(to.db, "PRAGMA journal_mode=OFF", nullptr, nullptr, nullptr);

  sqlite3_backup* backup = sqlite3_backup_init(to.db, "main", from.db, "main");
  if (!backup) fail(to.db, sqlite3_errcode(to.db));
  // All pages in one step: the source is read under one shared lock, so it cannot change
  // in the middle of the copy. A writer that holds the file waits out the busy timeout.
  rc = sqlite3_backup_step(backup, -1);
  const int finished = sqlite3_backup_finish(backup);
  if (rc != SQLITE_DONE) throw DbError(rc, sqlite3_errstr(rc));
  if (finished != SQLITE_OK) fail(to.db, finished);
}
