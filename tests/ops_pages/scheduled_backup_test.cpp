// Backups taken by the scheduler while tills sell, kept by age, and put back by the restore
// command: what each writes, keeps and refuses, in-process and as the commands themselves.
#include "database/scheduled_backup.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTest>
#include <chrono>
#include <functional>
#include <iostream>

#include "database/connection.h"
#include "database/raw_sql.h"
#include "database/schema.h"
#include "database/shop_file.h"
#include "database/statements.h"
#include "ops_pages/till_worker.h"
#include "support/command.h"
#include "support/fixtures.h"
#include "support/images.h"

namespace {

const QDateTime kMorning(QDate(2026, 12, 1), QTime(3, 15, 0));

// What a shop holds, table by table, as the backup or the shop at `file` holds it.
std::vector<std::vector<Row>> shop_rows(Connection& conn) {
  std::vector<std::vector<Row>> tables;
  for (const char* q : {"SELECT * FROM users ORDER BY id", "SELECT * FROM products ORDER BY id",
                        "SELECT * FROM customers ORDER BY id", "SELECT * FROM sales ORDER BY id",
                        "SELECT * FROM settings ORDER BY id"})
    tables.push_back(RawSql::query(conn, q));
  for (const sql::TableCopy& t : sql::table_copies())
    if (t.later() && shop_has(conn, t))
      tables.push_back(
          RawSql::query(conn, "SELECT * FROM " + std::string(t.name()) + " ORDER BY id"));
  return tables;
}

QStringList backups_in(const QString& folder) {
  return QDir(folder).entryList(QDir::Files | QDir::Hidden, QDir::Name);
}

using ScheduledBackup = WorkDirTest;

TEST_F(ScheduledBackup, TakenWhileATillSellsHoldsEachSaleWholeOrNotAtAll) {
  create_tables();
  for (int p = 0; p < kTillProducts; ++p)
    add_product(std::string("p"), 1.0, kTillInitialStock, std::string("c"));
  qputenv("KARVEL_TILL_CHECKOUTS", "150");
  auto till = start_worker("TillWorker.SellsCarts", "KARVEL_TILL_WORKER", "5");
  qunsetenv("KARVEL_TILL_CHECKOUTS");
  std::vector<std::string> taken;
  while (till->state() != QProcess::NotRunning || taken.empty()) {
    taken.push_back(back_up_into("backups", 100, kMorning.addSecs(static_cast<int>(taken.size()))));
    QTest::qWait(20);
  }
  ASSERT_EQ(till->exitCode(), 0) << till->readAllStandardError().toStdString();
  ASSERT_NE(till->readAllStandardOutput().indexOf("committed 150 "), -1);
  for (const std::string& backup : taken) {
    SCOPED_TRACE(backup);
    Connection copy(backup);
    EXPECT_EQ(RawSql::query(copy, "PRAGMA integrity_check")[0][0], Value(std::string("ok")));
    EXPECT_EQ(std::get<std::int64_t>(RawSql::query(copy, "SELECT COUNT(*) FROM sales")[0][0]) %
                  kTillLinesPerCart,
              0);
    EXPECT_EQ(RawSql::query(copy,
                            "SELECT COUNT(*) FROM products p WHERE p.stock + (SELECT "
                            "COALESCE(SUM(qty), 0) FROM sales s WHERE s.product_id = p.id) <> ?",
                            {kTillInitialStock})[0][0],
              Value(std::int64_t{0}));
  }
  std::cout << taken.size() << " backups while the till sold" << std::endl;
}

TEST_F(ScheduledBackup, KeepsTheNewestAndTouchesNothingElse) {
  create_tables();
  QDir().mkdir("kept");
  const QStringList others = {"karvel_pro-2024-01-01.db",
                              "karvel_pro-replaced-2024-01-01-000000.db", "notes.txt"};
  for (const QString& name : others) write_file("kept/" + name, "not a backup of the command");
  for (int day = 1; day <= 5; ++day)
    write_file(QString("kept/karvel_pro-2025-01-0%1-120000.db").arg(day), "an older backup");

  const std::string path = back_up_into("kept", 3, kMorning);
  EXPECT_EQ(path, "kept/karvel_pro-2026-12-01-031500.db");
  EXPECT_EQ(QFile::permissions(QString::fromStdString(path)),
            QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser | QFile::WriteUser);
  QStringList expected = others;
  expected << "karvel_pro-2025-01-04-120000.db"
           << "karvel_pro-2025-01-05-120000.db"
           << "karvel_pro-2026-12-01-031500.db";
  expected.sort();
  EXPECT_EQ(backups_in("kept"), expected);

  // Dates after the new backup's (a clock once wrong) and links prove nothing: they stay, and so
  // does the new backup, whatever --keep says.
  for (int day = 1; day <= 3; ++day)
    write_file(QString("kept/karvel_pro-2031-01-0%1-031500.db").arg(day), "dated ahead");
  ASSERT_TRUE(QFile::link("notes.txt", "kept/karvel_pro-2000-01-01-000000.db"));
  CaptureStream err(std::cerr);
  const std::string later = back_up_into("kept", 1, kMorning.addDays(1));
  EXPECT_TRUE(QFile::exists(QString::fromStdString(later)));
  expected = others;
  expected << "karvel_pro-2000-01-01-000000.db"
           << "karvel_pro-2026-12-02-031500.db"
           << "karvel_pro-2031-01-01-031500.db"
           << "karvel_pro-2031-01-02-031500.db"
           << "karvel_pro-2031-01-03-031500.db";
  expected.sort();
  EXPECT_EQ(backups_in("kept"), expected);
  EXPECT_NE(err.text().find("karvel_pro-2031-01-03-031500.db: it is dated after this backup"),
            std::string::npos)
      << err.text();

  // A folder the command makes is its owner's alone.
  back_up_into("made/here", 1, kMorning);
  EXPECT_EQ(QFile::permissions("made/here"), QFile::ReadOwner | QFile::WriteOwner |
                                                 QFile::ExeOwner | QFile::ReadUser |
                                                 QFile::WriteUser | QFile::ExeUser);
}

// A backup ended by kill -9 or a shutdown leaves its hidden file; the next run removes it, and
// only where the writer no longer runs.
TEST_F(ScheduledBackup, TheHiddenFileOfAKilledBackupGoesAtTheNextRun) {
  SQLITE_FILE_ONLY();
  create_tables();
  const auto pid_of = [](QProcess& p, const QString& program, const QStringList& args) {
    p.start(program, args);
    EXPECT_TRUE(p.waitForStarted(5000));
    return p.processId();
  };
  QProcess ended, running;
  const qint64 ended_pid = pid_of(ended, installed_program("true"), {});
  ASSERT_TRUE(ended.waitForFinished(5000));
  const qint64 running_pid = pid_of(running, installed_program("sleep"), {"60"});
  QDir().mkdir("backups");
  const QString of_ended = QString(".kv-%1-0").arg(ended_pid);
  const QString of_running = QString(".kv-%1-0").arg(running_pid);
  for (const QString& name : {of_ended, of_running, QString(".kv-notes")})
    write_file("backups/" + name, "part of a backup");
  back_up_into("backups", 14, kMorning);
  EXPECT_EQ(backups_in("backups"),
            (QStringList{of_running, ".kv-notes", "karvel_pro-2026-12-01-031500.db"}));
  running.kill();
  running.waitForFinished(5000);
}

// A page overwritten on the disk, and an index out of step with its table (which SQLite's
// quick check does not read, but the restore's full check does).
TEST_F(ScheduledBackup, ADamagedShopIsRefusedAndTheOlderBackupsStay) {
  SQLITE_FILE_ONLY();
  struct Case {
    const char* name;
    std::function<void()> damage;
    const char* said;  // what the refusal names, after the verdict's opening
  };
  for (const Case& c : std::vector<Case>{
           {"page_overwritten",
            [] {
              QByteArray live = read_file(kDatabaseFile);
              const int last_page = static_cast<int>(live.size()) / 4096 - 1;
              live.replace(last_page * 4096, 16, QByteArray(16, '\xff'));
              write_file(kDatabaseFile, live);
            },
            ""},
           {"index_out_of_step",
            [] {
              sqlite3* db = nullptr;
              sqlite3_open(kDatabaseFile, &db);
              sqlite3_exec(db,
                           "PRAGMA writable_schema=ON; UPDATE sqlite_master SET sql = "
                           "'CREATE INDEX sales_day ON sales(qty)' WHERE name = 'sales_day'",
                           nullptr, nullptr, nullptr);
              sqlite3_close(db);
            },
            "missing from index sales_day"}}) {
    SCOPED_TRACE(c.name);
    QFile::remove(kDatabaseFile);
    QDir("backups").removeRecursively();
    create_tables();
    {
      auto conn = get_connection();
      conn.begin();
      for (int i = 0; i < 2000; ++i)
        RawSql::execute(conn, "INSERT INTO products (name) VALUES ($1)",
                        {"Product number " + std::to_string(i)});
      RawSql::execute(conn,
                      "INSERT INTO sales (product_id, qty, total_price, date) VALUES "
                      "(1, 3, 7.5, '2026-12-01 10:00:00')");
      conn.commit();
    }
    back_up_into("backups", 2, kMorning);
    back_up_into("backups", 2, kMorning.addDays(1));
    const QStringList before = backups_in("backups");
    c.damage();

    try {
      back_up_into("backups", 2, kMorning.addDays(2));
      ADD_FAILURE() << "a damaged shop was backed up";
    } catch (const DbError& e) {
      EXPECT_EQ(std::string(e.what()).rfind("the database is damaged, so no backup was written", 0),
                0u)
          << e.what();
      EXPECT_NE(std::string(e.what()).find(c.said), std::string::npos) << e.what();
    }
    EXPECT_EQ(backups_in("backups"), before);
    // The restore refuses the shop for the same reason.
    ASSERT_TRUE(QFile::copy(kDatabaseFile, "damaged.db"));
    EXPECT_THROW(restore_shop_file("damaged.db", kMorning), std::runtime_error);
    QFile::remove("damaged.db");
  }
}

TEST_F(ScheduledBackup, RestorePutsTheBackupInPlaceAndKeepsTheFileItReplaced) {
  SQLITE_FILE_ONLY();
  create_tables();
  add_product(std::string("Tea"), 2.5, std::int64_t{10}, std::string("Drinks"));
  create_barcodes_table();
  sql("INSERT INTO barcodes (product_id, code) VALUES (1, '0012345678905')");
  const std::string backup = back_up_into("backups", 14, kMorning);
  std::vector<std::vector<Row>> backed_up;
  {
    Connection conn(backup);
    backed_up = shop_rows(conn);
  }
  ASSERT_EQ(backed_up.size(), 6u) << "the barcodes are in the backup";
  add_product(std::string("Jam"), 4.0, std::int64_t{3}, std::string("Food"));
  sql("INSERT INTO sales (product_id, qty, total_price, date) VALUES (2, 1, 4.0, 'today')");
  std::vector<std::vector<Row>> today;
  {
    Connection conn(kDatabaseFile);
    today = shop_rows(conn);
  }

  EXPECT_EQ(restore_shop_file(backup, kMorning.addDays(1)),
            "karvel_pro-replaced-2026-12-02-031500.db");
  Connection restored(kDatabaseFile);
  EXPECT_EQ(shop_rows(restored), backed_up);
  Connection replaced("karvel_pro-replaced-2026-12-02-031500.db");
  EXPECT_EQ(shop_rows(replaced), today);
  EXPECT_EQ(QFile::permissions(kDatabaseFile),
            QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser | QFile::WriteUser);
  EXPECT_NO_THROW(open_shop());
}

// A backup copied with the log SQLite keeps beside it: the restore brings what its check read.
TEST_F(ScheduledBackup, RestoreTakesTheLogBesideTheBackupAsItsCheckDid) {
  SQLITE_FILE_ONLY();
  create_tables();
  QFile::copy(kDatabaseFile, "made.db");
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open("made.db", &db), SQLITE_OK);
  for (const char* step :
       {"PRAGMA journal_mode=WAL", "PRAGMA wal_autocheckpoint=0",
        "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 100) "
        "INSERT INTO sales (product_id, qty, total_price, date) SELECT 1, 1, 1.0, 'd' FROM n",
        "PRAGMA wal_checkpoint(TRUNCATE)",
        "INSERT INTO sales (product_id, qty, total_price, date) VALUES (1, 1, 1.0, 'd')"})
    ASSERT_EQ(sqlite3_exec(db, step, nullptr, nullptr, nullptr), SQLITE_OK) << step;
  // The 101st sale lives in the log only.
  ASSERT_TRUE(QFile::copy("made.db", "backup.db"));
  ASSERT_TRUE(QFile::copy("made.db-wal", "backup.db-wal"));
  sqlite3_close(db);
  restore_shop_file("backup.db", kMorning);
  EXPECT_EQ(rows("SELECT COUNT(*) FROM sales"), (std::vector<Row>{{std::int64_t{101}}}));
}

TEST_F(ScheduledBackup, RestoreRefusesWhatIsNoShopAndChangesNothing) {
  SQLITE_FILE_ONLY();
  create_tables();
  const QByteArray shop = read_file(kDatabaseFile);
  write_file("notes.txt", "not a database at all");
  {
    Connection lacking("lacking.db");
    RawSql::execute(lacking, "CREATE TABLE users (id INTEGER PRIMARY KEY, username TEXT)");
  }
  // Whole shops that carry SQL of their own, which would run in the restored shop.
  for (const auto& [name, statement] : std::vector<std::pair<QString, std::string>>{
           {"trigger.db",
            "CREATE TRIGGER t AFTER INSERT ON sales BEGIN UPDATE users SET password='x' "
            "WHERE username='admin'; UPDATE products SET stock=0; END"},
           {"view.db", "CREATE VIEW v AS SELECT * FROM users"},
           {"table.db", "CREATE TABLE extra (x)"},
           {"barcodes.db", "CREATE TABLE barcodes (id INTEGER PRIMARY KEY, code TEXT)"}}) {
    ASSERT_TRUE(QFile::copy(kDatabaseFile, name));
    RawSql::execute(Connection(name.toStdString()), statement);
  }
  for (const auto& [file, reason] : std::vector<std::pair<std::string, std::string>>{
           {"notes.txt", "notes.txt is not a backup of a shop: file is not a database"},
           {"lacking.db", "lacking.db is not a backup of a shop: no such column: password"},
           {"trigger.db",
            "trigger.db holds a trigger 't' that this program never makes: not restored"},
           {"view.db", "view.db holds a view 'v' that this program never makes: not restored"},
           {"table.db",
            "table.db holds a table 'extra' that this program never makes: not restored"},
           {"barcodes.db", "barcodes.db is not a backup of a shop: no such column: product_id"},
           {"missing.db", "missing.db: no such file"},
           {kDatabaseFile, "karvel_pro.db is the shop file itself"}}) {
    SCOPED_TRACE(file);
    try {
      restore_shop_file(file, kMorning);
      ADD_FAILURE() << "restored";
    } catch (const std::exception& e) {
      EXPECT_EQ(e.what(), reason);
    }
  }
  EXPECT_EQ(read_file(kDatabaseFile), shop);
  EXPECT_EQ(files_in(), (QStringList{"barcodes.db", "lacking.db", "notes.txt", "table.db",
                                     "trigger.db", "view.db"}));
}

// The commands as the scheduler and the owner run them: their output, statuses and refusals.
using BackupCommands = WorkDirTest;

TEST_F(BackupCommands, BackUpWhereTheShopIsAndSayWhereTheBackupWent) {
  create_tables();
  CommandRun run = run_command(KARVEL_BACKUP_EXE, {});
  EXPECT_EQ(run.status, 0) << run.err;
  const QStringList written = backups_in("backups");
  ASSERT_EQ(written.size(), 1);
  EXPECT_EQ(run.out, QDir::current().filePath("backups/" + written[0]).toStdString());
  EXPECT_EQ(run.err, "");

  // Started elsewhere, as the scheduler may, it enters the folder KARVEL_PRO_HOME names; a
  // folder given on the command line is where the user stands.
  const QString shop = QDir::currentPath();
  QDir().mkdir("elsewhere");
  QDir::setCurrent("elsewhere");
  run = run_command(KARVEL_BACKUP_EXE, {"--keep", "1", "mine"}, {"KARVEL_PRO_HOME=" + shop});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(backups_in("mine").size(), 1);
  QDir::setCurrent(shop);
}

TEST_F(BackupCommands, FailWithAReasonAndAStatus) {
  SQLITE_FILE_ONLY();
  const std::string here = QDir::currentPath().toStdString();
  struct Case {
    const char* exe;
    QStringList args;
    int status;
    std::string err;
  };
  const Case cases[] = {
      {KARVEL_BACKUP_EXE,
       {},
       1,
       "karvel-pro-backup: no shop here: karvel_pro.db was not found in " + here},
      {KARVEL_BACKUP_EXE,
       {"--keep", "0"},
       2,
       "karvel-pro-backup: --keep takes a whole number of 1 or more"},
      {KARVEL_BACKUP_EXE,
       {"--keep", "3x"},
       2,
       "karvel-pro-backup: --keep takes a whole number of 1 or more"},
      {KARVEL_RESTORE_EXE, {}, 2, ""},
      {KARVEL_RESTORE_EXE,
       {"nothing.db"},
       1,
       "karvel-pro-restore: " + here + "/nothing.db: no such file"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args.join(' ').toStdString());
    const CommandRun run = run_command(c.exe, c.args);
    EXPECT_EQ(run.status, c.status);
    if (c.err.empty())
      EXPECT_EQ(run.err.rfind("usage: ", 0), 0u) << run.err;
    else
      EXPECT_EQ(run.err, c.err);
  }
  EXPECT_EQ(files_in(), QStringList{});
}

TEST_F(BackupCommands, RestoreWaitsForTheProgramToCloseThenRefuses) {
  SQLITE_FILE_ONLY();
  create_tables();
  const std::string backup = back_up_into("backups", 14, kMorning);
  add_product(std::string("Sold today"), 1.0, std::int64_t{1}, std::string("c"));
  const QByteArray shop = read_file(kDatabaseFile);
  {
    const ShopFileHold running_program(kDatabaseFile, false);
    const CommandRun run = run_command(KARVEL_RESTORE_EXE, {QString::fromStdString(backup)});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err,
              "karvel-pro-restore: the shop is open in a running Karvel Pro: close every copy of "
              "the program first");
    EXPECT_GE(run.took, std::chrono::milliseconds(2000));
    EXPECT_EQ(read_file(kDatabaseFile), shop);
    EXPECT_EQ(files_in(), QStringList{});
  }
  const CommandRun run = run_command(KARVEL_RESTORE_EXE, {QString::fromStdString(backup)});
  EXPECT_EQ(run.status, 0) << run.err;
  const QStringList kept = files_in().filter("karvel_pro-replaced-");
  ASSERT_EQ(kept.size(), 1);
  EXPECT_EQ(run.out, "Restored the shop from " + backup + ".\nThe file it replaced is kept as " +
                         kept[0].toStdString() + ".");
  EXPECT_EQ(read_file(kept[0]), shop);
  EXPECT_EQ(rows("SELECT COUNT(*) FROM products")[0][0], Value(std::int64_t{0}));
}

// On a server the backup is a snapshot file; it is put back as README's Backups section says:
// into an empty database, with karvel-pro-import (of a copy: the import marks its file moved).
TEST_F(BackupCommands, AServerShopComesBackThroughTheImport) {
  if (!on_server()) GTEST_SKIP() << "a shop on a server";
  create_tables();
  add_product(std::string("Tea"), 2.5, std::int64_t{10}, std::string("Drinks"));
  sql("INSERT INTO sales (product_id, qty, total_price, date) VALUES (1, 2, 5.0, "
      "'2026-12-01 10:00:00')");
  std::vector<std::vector<Row>> before;
  {
    Connection conn = get_connection();
    before = shop_rows(conn);
  }
  CommandRun run = run_command(KARVEL_BACKUP_EXE, {});
  ASSERT_EQ(run.status, 0) << run.err;
  const QString backup = QString::fromStdString(run.out);

  run = run_command(KARVEL_RESTORE_EXE, {backup});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err,
            "karvel-pro-restore: this shop is on a database server: restore a backup into an empty "
            "database with karvel-pro-import, as README's Backups section shows");

  fresh_server_schema();
  ASSERT_TRUE(QFile::copy(backup, "restore.db"));
  run = run_command(KARVEL_IMPORT_EXE, {"restore.db"});
  EXPECT_EQ(run.status, 0) << run.err;
  Connection conn = get_connection();
  EXPECT_EQ(shop_rows(conn), before);
}

}  // namespace
