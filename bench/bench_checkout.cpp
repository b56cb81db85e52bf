// A checkout of K cart lines (one transaction) against a bare prepared-statement loop doing
// the same statements in one transaction. Usage: bench_checkout [lines] (default: 1000)
#include <sqlite3.h>

#include <QApplication>
#include <QLineEdit>
#include <cstdio>
#include <string>

#include "bench_support.h"
#include "database/connection.h"
#include "main/toolkit/formatting.h"
#include "main/toolkit/table_view.h"
#include "ops_pages/pos_page.h"

namespace {

// Each call opens its own connection, prepares both statements once and closes again, so this
// side's time includes opening, preparing and committing.
void bare_loop(int lines) {
  sqlite3* db = nullptr;
  sqlite3_open_v2(kDatabaseFile, &db, SQLITE_OPEN_READWRITE, nullptr);
  sqlite3_busy_timeout(db, 5000);
  sqlite3_stmt* update = nullptr;
  sqlite3_stmt* insert = nullptr;
  sqlite3_prepare_v2(db, "UPDATE products SET stock = stock - ? WHERE id = ?", -1, &update,
                     nullptr);
  sqlite3_prepare_v2(db, "INSERT INTO sales (product_id, qty, total_price, date) VALUES (?,?,?,?)",
                     -1, &insert, nullptr);
  // Takes the write lock at once and makes all lines one commit; without it each update and insert
  // would commit by itself, 2,000 commits for 1,000 lines.
  sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
  for (int i = 0; i < lines; ++i) {
    // The same ids as fill_cart uses, from 1 to 1000 and round again: i = 999 gives 1000, i = 1000
    // gives 1.
    const std::int64_t id = i % 1000 + 1;
    sqlite3_bind_int64(update, 1, 2);
    sqlite3_bind_int64(update, 2, id);
    sqlite3_step(update);
    // A stepped statement takes new bindings only after a reset.
    sqlite3_reset(update);
    const std::string total = "5.00";
    const std::string date = sale_time_now();
    sqlite3_bind_int64(insert, 1, id);
    sqlite3_bind_int64(insert, 2, 2);
    // SQLite has to copy the text, since the binding outlives this pass of the loop and the
    // strings do not.
    sqlite3_bind_text(insert, 3, total.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(insert, 4, date.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_step(insert);
    sqlite3_reset(insert);
  }
  sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
  // The statements go first: sqlite3_close refuses while one is still open.
  sqlite3_finalize(update);
  sqlite3_finalize(insert);
  sqlite3_close(db);
}

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  set_dialogs(std::make_unique<SilentDialogs>());
  const int lines = argc > 1 ? std::atoi(argv[1]) : 1000;
  make_shop(1000);

  POSPage page(nullptr);
  // Both sides run right after a cart is filled, so that both start from the same caches.
  auto fill_cart = [&] {
    // The bare side leaves the cart filled, so without this the next fill would add to the old
    // lines.
    child<TableView>(&page, "cart_tree")->clear();
    for (int i = 0; i < lines; ++i) {
      child<QLineEdit>(&page, "p_id")->setText(QString::number(i % 1000 + 1));
      child<QLineEdit>(&page, "p_qty")->setText("2");
      page.add_to_cart();
    }
  };
  const auto [bare, checkout] = paired_median_ms(
      9, [&] { bare_loop(lines); }, [&] { page.checkout(); }, fill_cart);
  fill_cart();
  const double reads = median_ms(9, [&] {
    for (int r = 0; r < lines; ++r) child<TableView>(&page, "cart_tree")->read_back(r);
  });
  const double reload = median_ms(9, [&] { page.load_ref(); });
  std::printf("  of which: reading the lines back %.2f ms, reloading the lookup %.2f ms\n", reads,
              reload);
  // An untimed checkout of the cart filled for the reads; lines left in the table afterwards count
  // as a failed sale.
  page.checkout();
  if (child<TableView>(&page, "cart_tree")->row_count() != 0) std::puts("checkout failed");
  std::printf("cart lines %d: checkout %.2f ms, bare prepared-statement loop %.2f ms, ratio %.2f\n",
              lines, checkout, bare, checkout / bare);
  return 0;
}
