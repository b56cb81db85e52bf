#include "database/scheduled_backup.h"

#include <sqlite3.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <memory>
#include <stdexcept>
#include <thread>
#include <vector>

#include "database/backup.h"
#include "database/database.h"
#include "database/failure.h"
#include "database/shop_file.h"
#include "database/sqlite_session.h"
#include "database/staged_file.h"
#include "database/statements.h"

namespace {

QString decoded(const std::string& path) { return QFile::decodeName(path.c_str()); }
std::string encoded(const QString& path) { return QFile::encodeName(path).toStdString(); }

std::string stamp(const QDateTime& when) {
  return when.toString(QStringLiteral("yyyy-MM-dd-HHmmss")).toStdString();
}

// Only the command's own backups are counted and deleted; the folder may hold anything else.
bool is_scheduled_backup(const QString& name) {
  static const QRegularExpression pattern(
      QStringLiteral("^karvel_pro-\\d{4}-\\d{2}-\\d{2}-\\d{6}\\.db$"));
  return pattern.match(name).hasMatch();
}

void make_private_folder(const QString& folder) {
  if (QFileInfo(folder).isDir()) return;
  if (!QDir().mkpath(folder)) throw std::runtime_error("cannot make the folder " + encoded(folder));
  QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

// Keeps the backup just written and the newest `keep` - 1 before it. Only regular files of the
// command's own names count (a link is left alone), and a name dated after the new backup (a
// clock that was wrong) proves nothing about age: it is kept, and said so.
void keep_newest(const QString& folder, int keep, const std::string& written) {
  const QString newest = QFileInfo(decoded(written)).fileName();
  QStringList backups;
  for (const QString& name :
       QDir(folder).entryList(QDir::Files | QDir::NoSymLinks | QDir::Hidden, QDir::Name)) {
    if (!is_scheduled_backup(name) || name == newest) continue;
    if (name > newest) {
      std::cerr << "karvel-pro-backup: kept " << encoded(folder + QLatin1Char('/') + name)
                << ": it is dated after this backup" << std::endl;
      continue;
    }
    backups.push_back(name);
  }
  // The names sort as their times do.
  for (qsizetype i = 0; i + keep - 1 < backups.size(); ++i) {
    QFile old(folder + QLatin1Char('/') + backups[i]);
    if (!old.remove())
      throw std::runtime_error("the backup was written to " + written + ", but the older " +
                               encoded(old.fileName()) +
                               " could not be deleted: " + old.errorString().toStdString());
  }
}

// Opens `backup` and checks that it is a whole shop of this program's own, as every backup it
// writes is, inside a read transaction that stays open: what is copied is what was checked,
// a log beside the file included. Throws with the reason otherwise.
void open_checked_backup(const std::string& backup, SqliteHandle& file) {
  if (!QFileInfo(decoded(backup)).isFile()) throw std::runtime_error(backup + ": no such file");
  const std::string not_shop = backup + " is not a backup of a shop: ";
  int rc = sqlite3_open_v2(backup.c_str(), &file.db, SQLITE_OPEN_READONLY, nullptr);
  if (rc == SQLITE_OK) rc = sqlite3_exec(file.db, "BEGIN", nullptr, nullptr, nullptr);
  if (rc != SQLITE_OK) throw std::runtime_error(not_shop + sqlite3_errmsg(file.db));
  const auto fault = shop_file_fault(file.db);
  if (!fault) return;
  if (fault->kind == ShopFileFault::Kind::foreign)
    throw std::runtime_error(backup + " holds a " + fault->what +
                             " that this program never makes: not restored");
  throw std::runtime_error(not_shop + fault->what);
}

const char* const kCloseFirst =
    "the shop is open in a running Karvel Pro: close every copy of the program first";

// Holds the shop file against every program for the length of the swap: no copy of the
// program holds it now, and none can start on it until the hold goes.
std::unique_ptr<ShopFileHold> hold_shop_alone() {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
  for (;;) {
    try {
      return std::make_unique<ShopFileHold>(kDatabaseFile, true);
    } catch (const DbError&) {
      if (std::chrono::steady_clock::now() >= deadline) throw std::runtime_error(kCloseFirst);
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
  }
}

// Takes SQLite's own exclusive lock too (against anything else that opens the file) and folds
// a write-ahead log into the file, so that the file moved aside is whole by itself. A damaged
// shop file, often the reason for a restore, cannot be locked this way and is replaced as is.
void lock_shop_file(SqliteHandle& live) {
  if (sqlite3_open_v2(kDatabaseFile, &live.db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) return;
  sqlite3_busy_timeout(live.db, 2000);
  for (const char* step : {"PRAGMA journal_mode=DELETE", "BEGIN EXCLUSIVE"}) {
    const int rc = sqlite3_exec(live.db, step, nullptr, nullptr, nullptr);
    if (rc == SQLITE_BUSY || rc == SQLITE_LOCKED) throw std::runtime_error(kCloseFirst);
    if (rc != SQLITE_OK) return;
  }
}

// The journal or log SQLite may have left beside a file belongs to that file: it goes with
// the replaced file, or it would be played into the restored one.
constexpr const char* kCompanions[] = {"-journal", "-wal"};

}  // namespace

void enter_shop_folder() {
  const char* home = std::getenv(kShopHomeVariable);
  if (!home || !*home) return;
  if (::chdir(home) != 0)
    throw std::runtime_error(std::string("cannot enter ") + kShopHomeVariable + " (" + home +
                             "): " + std::strerror(errno));
}

void check_shop_here() {
  if (!database_in_use().server.empty()) return;
  if (!QFileInfo(QString::fromLatin1(kDatabaseFile)).isFile())
    throw std::runtime_error(std::string("no shop here: ") + kDatabaseFile + " was not found in " +
                             encoded(QDir::currentPath()));
  if (const auto day = shop_moved_on(kDatabaseFile))
    throw DbError(DbFailure::moved, moved_message(*day));
}

std::string backup_file_name(const QDateTime& when) { return "karvel_pro-" + stamp(when) + ".db"; }

std::string back_up_into(const std::string& folder, int keep, const QDateTime& when) {
  if (keep < 1) throw std::invalid_argument("at least one backup must be kept");
  check_shop_here();
  const QString dir = decoded(folder);
  make_private_folder(dir);
  const std::string path = encoded(dir + QLatin1Char('/')) + backup_file_name(when);
  StagedFile staged(decoded(path), StagedFile::Access::Private);
  back_up_shop(path, {[&staged](const char* bytes, std::size_t size) { staged.write(bytes, size); },
                      [&staged] { return staged.hidden_name(); }});
  staged.commit();
  keep_newest(dir, keep, path);
  return path;
}

std::string restore_shop_file(const std::string& backup, const QDateTime& when) {
  if (!database_in_use().server.empty())
    throw std::runtime_error(
        "this shop is on a database server: restore a backup into an empty database with "
        "karvel-pro-import, as README's Backups section shows");
  std::error_code same;
  if (std::filesystem::equivalent(backup, kDatabaseFile, same) && !same)
    throw std::runtime_error(backup + " is the shop file itself");
  SqliteHandle checked;
  open_checked_backup(backup, checked);

  const auto hold = hold_shop_alone();
  SqliteHandle live;
  const bool had_shop = QFileInfo(QString::fromLatin1(kDatabaseFile)).isFile();
  if (had_shop) lock_shop_file(live);

  StagedFile staged(QString::fromLatin1(kDatabaseFile), StagedFile::Access::Private);
  try {
    copy_pages(checked.db, staged.hidden_name());
  } catch (const DbError& e) {
    throw std::runtime_error("cannot restore " + backup + ": " + e.what());
  }
  if (!had_shop) {
    staged.commit();
    return {};
  }
  // The old file gets its second name first, so the shop's name never stands empty.
  const std::string replaced = "karvel_pro-replaced-" + stamp(when) + ".db";
  if (::link(kDatabaseFile, replaced.c_str()) != 0)
    throw std::runtime_error("cannot keep the current shop file as " + replaced + ": " +
                             std::strerror(errno) + "; nothing was changed");
  std::vector<std::string> moved;
  const auto undo = [&] {
    for (const std::string& suffix : moved)
      std::rename((replaced + suffix).c_str(), (kDatabaseFile + suffix).c_str());
    ::unlink(replaced.c_str());
  };
  try {
    for (const char* suffix : kCompanions) {
      const std::string from = std::string(kDatabaseFile) + suffix;
      if (!QFileInfo::exists(QString::fromLatin1(from.c_str()))) continue;
      if (std::rename(from.c_str(), (replaced + suffix).c_str()) != 0)
        throw std::runtime_error("cannot move " + from + " aside: " + std::strerror(errno) +
                                 "; nothing was changed");
      moved.push_back(suffix);
    }
    staged.commit();
  } catch (...) {
    undo();
    throw;
  }
  ::unlink((std::string(kDatabaseFile) + "-shm").c_str());
  return replaced;
}
