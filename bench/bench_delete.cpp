// Deleting many sale records on the reports page, from the click to the repaint, against
// reloading the same report. Usage: bench_delete [sales ...]   (default: 100000 1000000)
#include <QApplication>
#include <QPushButton>
#include <cstdio>
#include <cstdlib>

#include "admin_pages/reports_page.h"
#include "bench_support.h"
#include "database/database.h"
#include "database/raw_sql.h"
#include "main/toolkit/table_view.h"

namespace {

void run(long long sales) {
  make_shop(10000);
  add_sales(sales, 10000);
  {
    auto conn = get_connection();
    conn.begin();
    RawSql::execute(conn, "CREATE TABLE kept_sales AS SELECT * FROM sales");
    conn.commit();
  }
  ReportsPage page(nullptr);
  page.resize(1200, 700);
  page.show();
  auto settle = [] { QApplication::processEvents(); };
  auto* delete_btn = page.findChild<QPushButton*>("delete_btn");
  // Every sale back, the report shown and all of it selected; not timed.
  auto prepare = [&] {
    auto conn = get_connection();
    conn.begin();
    RawSql::execute(conn, "DELETE FROM sales");
    RawSql::execute(conn, "INSERT INTO sales SELECT * FROM kept_sales");
    conn.commit();
    page.load_sold();
    child<TableView>(&page, "tree")->selectAll();
    settle();
  };
  const auto [reload, removal] = paired_median_ms(
      5,
      [&] {
        page.load_sold();
        settle();
      },
      [&] {
        delete_btn->click();
        settle();
      },
      prepare);
  std::printf(
      "sales %lld: delete every shown sale %.1f ms, reload the report %.1f ms, ratio %.2f\n", sales,
      removal, reload, removal / reload);
}

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  set_dialogs(std::make_unique<SilentDialogs>());
  if (argc < 2) {
    run(100000);
    run(1000000);
  }
  for (int i = 1; i < argc; ++i) run(std::atoll(argv[i]));
  return 0;
}
