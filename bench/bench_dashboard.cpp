// The dashboard build against the four bare statements on one connection, and the database
// backup against a plain copy of the file.
// Usage: bench_dashboard [products sales]   (default: 1000000 10000000)
#include <fcntl.h>
#include <sqlite3.h>
#include <unistd.h>

#include <QApplication>
#include <QDir>
#include <cstdio>
#include <filesystem>

#include "admin_pages/settings_page.h"
#include "bench_support.h"
#include "database/database.h"
#include "main/main_app.h"

namespace {

// Answers the backup's save dialog with a fixed path.
class BackupDialogs : public SilentDialogs {
 public:
  // Ignores what the page proposes and gives the same file on every run, so no run waits for a
  // user.
  QString save_file(const QString&, const QStringList&, const QString&) override {
    return QDir::current().filePath("backup.db");
  }
};

// Returns the sum of the first column over the rows of all four statements. Reading through
// sqlite3_column_double turns a text such as the banner path into its leading number, or 0 if it
// has none. The connection is opened without SQLite's mutex, which requires that only one thread
// uses it at a time.
double bare_statements() {
  sqlite3* db = nullptr;
  sqlite3_open_v2(kDatabaseFile, &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr);
  double sink = 0;
  for (const char* sql :
       {"SELECT banner_path FROM settings WHERE id=1",
        "SELECT SUM(stock) FROM products WHERE deleted=0", "SELECT SUM(total_price) FROM sales",
        "SELECT COUNT(*) FROM products WHERE stock < 10 AND deleted=0"}) {
    sqlite3_stmt* stmt = nullptr;
    sqlite3_prepare_v2(db, sql, -1, &stmt, nullptr);
    while (sqlite3_step(stmt) == SQLITE_ROW) sink += sqlite3_column_double(stmt, 0);
    sqlite3_finalize(stmt);
  }
  sqlite3_close(db);
  return sink;
}

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  set_dialogs(std::make_unique<BackupDialogs>());
  // The sizes count only as a pair: with a single argument argc is 2 and both defaults apply.
  const long long products = argc > 2 ? std::atoll(argv[1]) : 1000000;
  const long long sales = argc > 2 ? std::atoll(argv[2]) : 10000000;

  make_shop(products);
  add_sales(sales, products);
  // Decimal megabytes of the main database file, taken before the timed runs.
  const auto size_mb = std::filesystem::file_size(kDatabaseFile) / 1e6;

  MainApp window("bench", "Admin");
  double sink = 0;
  // The window already exists here, so the runs time show_dash and not the building of the window.
  const auto [bare, dash] = paired_median_ms(
      5, [&] { sink += bare_statements(); }, [&] { window.show_dash(); });
  std::printf("products %lld, sales %lld: dashboard %.1f ms, bare statements %.1f ms, ratio %.2f\n",
              products, sales, dash, bare, dash / bare);

  SettingsPage settings(nullptr);
  const auto [copy, backup] = paired_median_ms(
      3,
      [] {
        // From the second run on plain.db is already there, and copy_file would throw without this
        // option.
        std::filesystem::copy_file(kDatabaseFile, "plain.db",
                                   std::filesystem::copy_options::overwrite_existing);
      },
      [&] { settings.backup_database(); });
  std::printf("database %.0f MB: backup %.1f ms, plain file copy %.1f ms, ratio %.2f\n", size_mb,
              backup, copy, backup / copy);
  // The backup makes its copy durable before naming it; so does this plain copy.
  const auto [synced, backup2] = paired_median_ms(
      3,
      [] {
        std::filesystem::copy_file(kDatabaseFile, "plain.db",
                                   std::filesystem::copy_options::overwrite_existing);
        // A read-only descriptor is enough, since fsync writes out the file's cached pages
        // whichever descriptor wrote them.
        const int fd = ::open("plain.db", O_RDONLY);
        ::fsync(fd);
        ::close(fd);
      },
      [&] { settings.backup_database(); });
  // Uses the backup time measured beside the synced copy, not the one from the earlier series.
  std::printf("backup %.1f ms, plain file copy with fsync %.1f ms, ratio %.2f\n", backup2, synced,
              backup2 / synced);
  if (sink == 42) std::puts("");
  return 0;
}
