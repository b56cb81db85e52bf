// A month of sales out of years of them, as the user waits: the real window, the press on
// "Filter Sold Products" with one month's dates to the first paint of its rows, with the sales'
// day index and without it, against the bare filtered statement; the first start after the
// update, which builds the index once; and the unfiltered report for reference (up to 1M).
//   bench_sales_day [sales...]   (default: 1000000 10000000; the sales span six years, 2021-2026)
#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "bench_support.h"
#include "database/database.h"
#include "database/schema.h"
#include "main/main_app.h"

namespace {

constexpr const char* kMonth =
    "SELECT sales.id, products.name, sales.qty, sales.total_price, sales.date FROM sales JOIN "
    "products ON sales.product_id = products.id WHERE date(sales.date) BETWEEN "
    "date('2024-03-01') AND date('2024-03-31') ORDER BY sales.date DESC, sales.id";
constexpr const char* kAll =
    "SELECT sales.id, products.name, sales.qty, sales.total_price, sales.date FROM sales JOIN "
    "products ON sales.product_id = products.id ORDER BY sales.date DESC, sales.id";

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  start_window_bench(app);
  std::vector<long long> sizes;
  for (int i = 1; i < argc; ++i) sizes.push_back(std::atoll(argv[i]));
  if (sizes.empty()) sizes = {1000000, 10000000};

  std::printf("| sales | what | program ms | bare ms | ratio min / median / max |\n");
  std::printf("|---:|---|---:|---:|---:|\n");
  for (long long sales : sizes) {
    make_shop(1000);
    // Years of sales in a file made before the index, as an owner's shop is.
    bare_change({"DROP INDEX sales_day"});
    // Appended in time order, a line every few seconds over six years, as a till writes them.
    const std::string step = std::to_string(6.0 * 365.25 * 86400 / static_cast<double>(sales));
    bare_change({"WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < " +
                 std::to_string(sales) +
                 ") INSERT INTO sales (product_id, qty, total_price, date) SELECT i % 1000 + 1, "
                 "1 + i % 5, (i % 10000) / 100.0, strftime('%Y-%m-%d %H:%M', '2021-01-01', '+' "
                 "|| CAST(i * " +
                 step + " AS INTEGER) || ' seconds') FROM n"});
    const double build_ms = ms_of([] { create_tables(); });
    std::printf("| %lld | first start: the index built | %.0f | | |\n", sales, build_ms);

    MainApp window("admin", "Admin");
    window.resize(1200, 800);
    window.show();
    QCoreApplication::processEvents();
    find_button(&window, "nav_btn", "Business Tools")->click();
    QCoreApplication::processEvents();
    window.findChild<QLineEdit*>("from_date")->setText("2024-03-01");
    window.findChild<QLineEdit*>("to_date")->setText("2024-03-31");
    QPushButton* filter = find_button(&window, "filter_btn", "Filter Sold Products");
    const int pairs = sales >= 10000000 ? 4 : 6;  // the first is dropped
    const auto row = [&](const char* what, const char* bare, QPushButton* button) {
      std::size_t sink = 0;
      const PairStats s = paired_timings(
          pairs, [&] { return ms_of([&] { sink += bare_query(bare); }); },
          [&] { return ms_of([&] { click_to_paint(button); }); });
      std::printf("| %lld | %s | %.0f | %.0f | %.2f / %.2f / %.2f |\n", sales, what, s.program_ms,
                  s.bare_ms, s.min_ratio, s.median_ratio, s.max_ratio);
      std::fflush(stdout);
      if (sink == 42) std::puts("");
    };
    row("a month, with the index", kMonth, filter);
    bare_change({"DROP INDEX sales_day"});
    row("a month, without the index", kMonth, filter);
    if (sales <= 1000000)
      row("every sale (no filter)", kAll, find_button(&window, "sold_btn", "Sold Products"));
  }
  return 0;
}
