#include "database/backup.h"

#include <sqlite3.h>

#include <QFile>
#include <cstring>
#include <filesystem>
#include <vector>

#include "database/database.h"
#include "database/sqlite_session.h"
#include "database/statements.h"
#include "database/transfer.h"

namespace {

[[noreturn]] void fail(sqlite3* db, int rc) {
  throw sqlite_error(rc, db ? sqlite3_errmsg(db) : sqlite3_errstr(rc));
}

void run(sqlite3* db, const char* sql) {
  const int rc = sqlite3_exec(db, sql, nullptr, nullptr, nullptr);
  if (rc != SQLITE_OK) fail(db, rc);
}

[[noreturn]] void refuse_damaged(const std::string& verdict) {
  throw DbError(DbFailure::damaged, "the database is damaged, so no backup was written (" +
                                        verdict + "); an existing backup was left as it was");
}

// Throws unless the copy at `file` is a whole shop, told as a backup that was not written.
void refuse_unless_shop(const std::string& file) {
  SqliteHandle copy;
  const int rc = sqlite3_open_v2(file.c_str(), &copy.db, SQLITE_OPEN_READONLY, nullptr);
  if (rc != SQLITE_OK) fail(copy.db, rc);
  const auto fault = shop_file_fault(copy.db);
  if (!fault) return;
  const std::string kept = "; an existing backup was left as it was";
  switch (fault->kind) {
    case ShopFileFault::Kind::damaged:
      refuse_damaged(fault->what);
    case ShopFileFault::Kind::not_a_shop:
      throw DbError(DbFailure::other,
                    "the database is not a whole shop, so no backup was written (" + fault->what +
                        ")" + kept);
    case ShopFileFault::Kind::foreign:
      throw DbError(DbFailure::other, "the database holds a " + fault->what +
                                          " that this program never makes, so no backup was "
                                          "written" +
                                          kept);
  }
}

void copy_bytes(const std::string& source, const BackupTarget& destination) {
  QFile in(QFile::decodeName(source.c_str()));
  if (!in.open(QIODevice::ReadOnly))
    throw DbError(DbFailure::other, "cannot read the database: " + in.errorString().toStdString());
  std::vector<char> buffer(std::size_t{4} << 20);
  for (;;) {
    const qint64 n = in.read(buffer.data(), static_cast<qint64>(buffer.size()));
    if (n < 0)
      throw DbError(DbFailure::other,
                    "cannot read the database: " + in.errorString().toStdString());
    if (n == 0) break;
    destination.write(buffer.data(), static_cast<std::size_t>(n));
  }
}

// Holds the read transaction's shared lock until the end of the copy, and gives it back on
// every path.
struct ReadTransaction {
  sqlite3* db;
  bool open = false;
  ~ReadTransaction() {
    if (open) sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
  }
};

bool copy_under_shared_lock(sqlite3* db, const std::string& source,
                            const BackupTarget& destination) {
  ReadTransaction txn{db};
  run(db, "BEGIN");
  txn.open = true;
  int rc;
  // The first read takes the shared lock (and rolls back a journal left by a crash).
  const std::string mode = first_text(db, "PRAGMA journal_mode", rc);
  if (rc != SQLITE_OK) fail(db, rc);
  const std::string tables = first_text(db, "SELECT count(*) FROM sqlite_master", rc);
  if (rc != SQLITE_OK) {
    if (damage_code(rc)) refuse_damaged(tables);
    fail(db, rc);
  }
  // In write-ahead mode committed pages may still live in the -wal file: copy page by page.
  if (mode == "wal") return false;
  // The copy is checked once the lock is given back, so the tills never wait for the check.
  copy_bytes(source, destination);
  return true;
}

}  // namespace

void backup_database_file(const std::string& source, const BackupTarget& destination) {
  SqliteHandle from;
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
  copy_pages(from.db, destination.file_name());
}

void copy_pages(sqlite3* from, const std::string& file) {
  SqliteHandle to;
  int rc =
      sqlite3_open_v2(file.c_str(), &to.db,
                      SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
  if (rc != SQLITE_OK) fail(to.db, rc);
  // The copy is a fresh file that nobody else opens: no journal is needed while it is written.
  sqlite3_exec(to.db, "PRAGMA journal_mode=OFF; PRAGMA synchronous=OFF", nullptr, nullptr, nullptr);

  sqlite3_backup* backup = sqlite3_backup_init(to.db, "main", from, "main");
  if (!backup) fail(to.db, sqlite3_errcode(to.db));
  // All pages in one step: the source is read under one shared lock, so it cannot change
  // in the middle of the copy. A writer that holds the file waits out the busy timeout.
  rc = sqlite3_backup_step(backup, -1);
  const int finished = sqlite3_backup_finish(backup);
  if (rc != SQLITE_DONE) throw sqlite_error(rc, sqlite3_errstr(rc));
  if (finished != SQLITE_OK) fail(to.db, finished);
}

std::optional<ShopFileFault> shop_file_fault(sqlite3* db) {
  using Kind = ShopFileFault::Kind;
  int rc;
  const std::string verdict = first_text(db, "PRAGMA integrity_check(1)", rc);
  if (rc == SQLITE_NOTADB) return ShopFileFault{Kind::not_a_shop, verdict};
  if (rc != SQLITE_OK && !damage_code(rc)) throw sqlite_error(rc, verdict);
  if (verdict != "ok") return ShopFileFault{Kind::damaged, verdict};
  // Every table and index the program makes, and nothing else; a later table only if there.
  std::string tables = "'sqlite_sequence'", indexes = "'sales_day'";
  for (const sql::TableCopy& t : sql::table_copies()) {
    tables += ", '" + std::string(t.name()) + "'";
    if (const char* index = t.table->index)
      indexes += ", '" + std::string(index, std::strchr(index, ' ')) + "'";
    if (t.later() && first_text(db, t.exists.file, rc) == "0") continue;
    sqlite3_stmt* stmt = nullptr;
    rc = sqlite3_prepare_v2(db, t.read.file, -1, &stmt, nullptr);
    sqlite3_finalize(stmt);
    if (rc != SQLITE_OK) return ShopFileFault{Kind::not_a_shop, sqlite3_errmsg(db)};
  }
  const std::string foreign_query =
      "SELECT type || ' ''' || name || '''' FROM sqlite_master WHERE NOT ("
      "(type = 'table' AND name IN (" +
      tables +
      ")) OR "
      "(type = 'index' AND (name IN (" +
      indexes +
      ") OR name GLOB 'sqlite_autoindex_*'))) "
      "ORDER BY rowid LIMIT 1";
  const std::string foreign = first_text(db, foreign_query.c_str(), rc);
  if (rc != SQLITE_OK) return ShopFileFault{Kind::not_a_shop, foreign};
  if (!foreign.empty()) return ShopFileFault{Kind::foreign, foreign};
  return std::nullopt;
}

bool shop_exists() {
  return !database_in_use().server.empty() || QFile::exists(QString::fromLatin1(kDatabaseFile));
}

void back_up_shop(const std::string& destination, const BackupTarget& target) {
  if (!database_in_use().server.empty()) {
    // The server's shop as a file the program opens on its own.
    snapshot_server_to_file(target.file_name());
  } else {
    std::error_code ec;
    if (std::filesystem::equivalent(destination, kDatabaseFile, ec) && !ec)
      throw std::runtime_error("the chosen file is the live database itself");
    backup_database_file(kDatabaseFile, target);
  }
  refuse_unless_shop(target.file_name());
}
