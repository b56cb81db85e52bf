#include "database/backup.h"

#include <sqlite3.h>

#include <filesystem>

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

void run(sqlite3* db, const char* sql) {
  const int rc = sqlite3_exec(db, sql, nullptr, nullptr, nullptr);
  if (rc != SQLITE_OK) fail(db, rc);
}

void copy_bytes(const std::string& source, const std::string& destination) {
  std::error_code ec;
  std::filesystem::copy_file(source, destination, std::filesystem::copy_options::overwrite_existing,
                             ec);
  if (ec) throw DbError(SQLITE_IOERR, "cannot copy the database: " + ec.message());
}

bool copy_under_shared_lock(sqlite3* db, const std::string& source,
                            const std::string& destination) {
  run(db, "BEGIN");
  // The first read takes the shared lock (and rolls back a journal left by a crash).
  sqlite3_stmt* stmt = nullptr;
  int rc = sqlite3_prepare_v2(db, "PRAGMA journal_mode", -1, &stmt, nullptr);
  if (rc != SQLITE_OK) fail(db, rc);
  std::string mode;
  if (sqlite3_step(stmt) == SQLITE_ROW)
    mode = reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0));
  sqlite3_finalize(stmt);
  rc = sqlite3_exec(db, "SELECT count(*) FROM sqlite_master", nullptr, nullptr, nullptr);
  if (rc != SQLITE_OK) {
    sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
    fail(db, rc);
  }
  // In write-ahead mode committed pages may still live in the -wal file: copy page by page.
  if (mode == "wal") {
    run(db, "ROLLBACK");
    return false;
  }
  try {
    copy_bytes(source, destination);
  } catch (...) {
    sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
    throw;
  }
  run(db, "COMMIT");
  return true;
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
  // A rollback-journal database is only ever written under an exclusive lock, so while this
  // read transaction holds its shared lock the file is whole and cannot change: a byte copy is
  // then a consistent backup, and far faster than copying page by page.
  if (copy_under_shared_lock(from.db, source, destination)) return;

  Handle to;
  rc = sqlite3_open_v2(destination.c_str(), &to.db,
                       SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
  if (rc != SQLITE_OK) fail(to.db, rc);
  // The copy is a fresh file that nobody else opens: no journal is needed while it is written.
  sqlite3_exec(to.db, "PRAGMA journal_mode=OFF; PRAGMA synchronous=OFF", nullptr, nullptr, nullptr);

  sqlite3_backup* backup = sqlite3_backup_init(to.db, "main", from.db, "main");
  if (!backup) fail(to.db, sqlite3_errcode(to.db));
  // All pages in one step: the source is read under one shared lock, so it cannot change
  // in the middle of the copy. A writer that holds the file waits out the busy timeout.
  rc = sqlite3_backup_step(backup, -1);
  const int finished = sqlite3_backup_finish(backup);
  if (rc != SQLITE_DONE) throw DbError(rc, sqlite3_errstr(rc));
  if (finished != SQLITE_OK) fail(to.db, finished);
}
