// A shop that keeps a maker's barcode for every product, with the scanner setting, as the user
// waits in the real themed window: a scan (the code and Return in the till's ID entry) to the
// first paint of its cart line, against the bare indexed lookup of the code plus the ID
// lookup that adding a line by ID runs; and the inventory's listing with its Barcodes column,
// from the click on Reset to its first paint, against its bare statement.
// Usage: bench_barcodes [products] (default: 1000000)
#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <cstdio>
#include <random>
#include <string>

#include "bench_support.h"
#include "database/barcodes.h"
#include "database/database.h"
#include "database/raw_sql.h"
#include "database/schema.h"
#include "main/main_app.h"
#include "ops_pages/inventory_page.h"
#include "ops_pages/pos_page.h"

namespace {

constexpr const char* kListingCoded =
    "SELECT id, name, price, stock, category, (SELECT group_concat(code, ', ') FROM "
    "(SELECT code FROM barcodes WHERE product_id = products.id ORDER BY id)) "
    "FROM products WHERE deleted=0 ORDER BY id";

// Product `id`'s EAN-13: 400, the id in nine digits, its check digit.
std::string ean_of(long long id) {
  std::string body = std::to_string(id);
  body = "400" + std::string(9 - body.size(), '0') + body;
  for (char check = '0'; check <= '9'; ++check)
    if (normal_code(body + check).refused.empty()) return body + check;
  return body;
}

void report(const char* what, const PairStats& s) {
  std::printf("| %s | %.2f | %.2f | %.2f / %.2f / %.2f |\n", what, s.program_ms, s.bare_ms,
              s.min_ratio, s.median_ratio, s.max_ratio);
  std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  qputenv(kScannerVariable, "1");
  QApplication app(argc, argv);
  start_window_bench(app);
  const long long n = argc > 1 ? std::atoll(argv[1]) : 1000000;
  make_shop(n);
  create_barcodes_table();
  {
    auto conn = get_connection();
    conn.begin();
    for (long long id = 1; id <= n; ++id)
      RawSql::execute(conn, "INSERT INTO barcodes (product_id, code) VALUES (?, ?)",
                      {static_cast<std::int64_t>(id), ean_of(id)});
    conn.commit();
  }
  const int pairs = 8;
  std::size_t sink = 0;
  std::mt19937_64 random(7);
  long long id = 0;
  std::string code, bare_code_sql, bare_id_sql;
  const auto pick = [&] {
    id = 1 + static_cast<long long>(random() % static_cast<unsigned long long>(n));
    code = ean_of(id);
    bare_code_sql =
        "SELECT b.code, p.id, p.name, p.price FROM barcodes b JOIN products p ON p.id = "
        "b.product_id WHERE b.code IN ('" +
        code + "', '', '') AND p.deleted = 0 ORDER BY b.code";
    bare_id_sql =
        "SELECT name, price FROM products WHERE id=" + std::to_string(id) + " AND deleted=0";
  };

  MainApp window("admin", "Admin");
  window.resize(1200, 800);
  window.show();
  QCoreApplication::processEvents();
  std::printf(
      "products and barcodes %lld\n\n| action | program ms | bare ms | ratio min / median / "
      "max |\n|---|---:|---:|---:|\n",
      n);
  click_to_paint(find_button(&window, "nav_btn", "Inventory"));
  auto* inv = window.findChild<InventoryPage*>();
  report("Listing with the Barcodes column (Reset)",
         paired_ratios(
             pairs, [&] { sink += bare_query(kListingCoded); },
             [&] { click_to_paint(find_button(inv, "reset_btn", {})); }));
  click_to_paint(find_button(&window, "nav_btn", "POS (Billing)"));
  auto* pos = window.findChild<POSPage*>();
  auto* entry = child<QLineEdit>(pos, "p_id");
  report("Scan of a maker's code to its cart line",
         paired_ratios(
             pairs,
             [&] {
               sink += bare_query(bare_code_sql.c_str());
               sink += bare_query(bare_id_sql.c_str());
             },
             [&] { act_to_paint([&] { emit entry->returnPressed(); }); },
             [&] {
               pick();
               entry->setText(QString::fromStdString(code));
             }));
  // The Part's own Add by ID, for what a line costs the window whatever found its product.
  auto* qty = child<QLineEdit>(pos, "p_qty");
  report("Add by ID to its cart line (for comparison)",
         paired_ratios(
             pairs, [&] { sink += bare_query(bare_id_sql.c_str()); },
             [&] { click_to_paint(find_button(pos, "add_btn", {})); },
             [&] {
               pick();
               entry->setText(QString::number(id));
               qty->setText("1");
             }));
  if (sink == 42) std::puts("");
  return 0;
}
