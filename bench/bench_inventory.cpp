// Building the inventory page (constructor and its load) against the bare sqlite3 loop over
// the same SELECT; then the workbook export of the whole listing, for scale.
// Usage: bench_inventory [products...]   (default: 100000)
#include <sqlite3.h>
#include <sys/resource.h>

#include <QApplication>
#include <QDir>
#include <cstdio>
#include <iostream>

#include "bench_support.h"
#include "database/connection.h"
#include "main/toolkit/table_view.h"
#include "main/toolkit/workbook.h"
#include "ops_pages/inventory_page.h"

namespace {

// Steps the query and touches every value, as a table load must; keeps nothing.
std::size_t bare_loop() {
  sqlite3* db = nullptr;
  sqlite3_open_v2(kDatabaseFile, &db, SQLITE_OPEN_READWRITE, nullptr);
  sqlite3_stmt* stmt = nullptr;
  sqlite3_prepare_v2(db, "SELECT id, name, price, stock, category FROM products WHERE deleted=0",
                     -1, &stmt, nullptr);
  std::size_t checksum = 0;
  while (sqlite3_step(stmt) == SQLITE_ROW) {
    for (int c = 0; c < 5; ++c) {
      switch (sqlite3_column_type(stmt, c)) {
        case SQLITE_INTEGER:
          checksum += static_cast<std::size_t>(sqlite3_column_int64(stmt, c));
          break;
        case SQLITE_FLOAT:
          checksum += static_cast<std::size_t>(sqlite3_column_double(stmt, c));
          break;
        case SQLITE_TEXT:
          checksum += reinterpret_cast<const char*>(sqlite3_column_text(stmt, c))[0];
          checksum += static_cast<std::size_t>(sqlite3_column_bytes(stmt, c));
          break;
        default:
          break;
      }
    }
  }
  sqlite3_finalize(stmt);
  sqlite3_close(db);
  return checksum;
}

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  set_dialogs(std::make_unique<SilentDialogs>());
  std::vector<long long> sizes;
  for (int i = 1; i < argc; ++i) sizes.push_back(std::atoll(argv[i]));
  if (sizes.empty()) sizes.push_back(100000);

  for (long long n : sizes) {
    make_shop(n);
    const int runs = n >= 1000000 ? 3 : 9;
    std::size_t sink = 0;
    const auto [bare, page] = paired_median_ms(
        runs, [&] { sink += bare_loop(); }, [] { InventoryPage page(nullptr, "Admin"); });
    // Where the time goes; first touches of fresh memory are what a virtual machine makes dear.
    rusage before{}, after{};
    getrusage(RUSAGE_SELF, &before);
    { InventoryPage once(nullptr, "Admin"); }
    getrusage(RUSAGE_SELF, &after);
    InventoryPage probe(nullptr, "Admin");
    const double categories = median_ms(runs, [&] { probe.get_existing_categories(); });
    const double load = median_ms(runs, [&] { probe.load_data(); });
    std::printf(
        "  of which: category list %.1f ms, table load %.1f ms; page faults in one build %ld\n",
        categories, load, after.ru_minflt - before.ru_minflt);
    // The listing as the export button writes it; the workbook library does most of the work.
    const double exported = median_ms(3, [&] {
      write_workbook(QDir::current().filePath("probe.xlsx"),
                     {"ID", "Name", "Price", "Stock", "Category"}, probe.tree->read_back_all());
    });
    const double readback = median_ms(3, [&] { probe.tree->read_back_all(); });
    std::printf("  export %.1f ms, of which reading back %.1f ms\n", exported, readback);
    std::printf("products %lld: page build %.1f ms, bare sqlite3 loop %.1f ms, ratio %.2f\n", n,
                page, bare, page / bare);
    if (sink == 42) std::puts("");
  }
  return 0;
}
