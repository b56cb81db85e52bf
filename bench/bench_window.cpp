// Pages as the user waits for them: the real main window, themed as the program themes it, shown
// at 1200 x 800; each page built by a click on its sidebar entry (the reports by a click on their
// button) until the first paint of its table (the dashboard: of its cards). The bare side runs
// exactly the statements the page's description names, as a plain step loop reading every
// column and keeping nothing. Pairs are taken in turn, the first pair is dropped, and the
// min / median / max of the pairs' ratios are given.
//   bench_window [rows...]             (default: 10000 100000 1000000)
//   bench_window --memory PAGE ROWS FOLDER   one page of the shop in FOLDER, in this fresh
//                                            process: bytes per listed row
//   bench_window --repeat PAGE ROWS N  builds one page N times (for a profiler)
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QPushButton>
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "bench_support.h"
#include "database/database.h"
#include "database/raw_sql.h"
#include "main/main_app.h"
#include "main/toolkit/table_view.h"

namespace {

struct Page {
  const char* name;
  const char* entry;   // the sidebar entry
  const char* button;  // then this button of the page (reports), or null
  std::vector<const char*> bare;
  // What the program runs, where it is less than the description names (else empty).
  std::vector<const char*> runs = {};
};

const std::vector<Page> kPages = {
    {"inventory",
     "Inventory",
     nullptr,
     {"SELECT DISTINCT category FROM products WHERE deleted=0",
      "SELECT id, name, price, stock, category FROM products WHERE deleted=0 ORDER BY id"},
     {"SELECT id, name, price, stock, category FROM products WHERE deleted=0 ORDER BY id"}},
    {"point of sale",
     "POS (Billing)",
     nullptr,
     {"SELECT id, name, stock FROM products WHERE deleted=0 ORDER BY id"}},
    {"customers",
     "Customer Directory",
     nullptr,
     {"SELECT id, name, phone, email FROM customers ORDER BY id"}},
    {"staff", "Staff Management", nullptr, {"SELECT id, username, role FROM users ORDER BY id"}},
    {"sold products",
     "Business Tools",
     "Sold Products",
     {"SELECT sales.id, products.name, sales.qty, sales.total_price, sales.date FROM sales JOIN "
      "products ON sales.product_id = products.id ORDER BY sales.date DESC, sales.id"}},
    {"category summary",
     "Business Tools",
     "Category Summary",
     {"SELECT products.category, SUM(sales.qty), SUM(sales.total_price), '', '' FROM sales JOIN "
      "products ON sales.product_id = products.id GROUP BY products.category ORDER BY "
      "products.category NULLS FIRST"}},
    {"dashboard",
     "Dashboard",
     nullptr,
     {"SELECT banner_path FROM settings WHERE id=1",
      "SELECT SUM(stock) FROM products WHERE deleted=0", "SELECT SUM(total_price) FROM sales",
      "SELECT COUNT(*) FROM products WHERE stock < 10 AND deleted=0"}},
};

// A shop with `rows` products, customers, staff accounts and sales.
void make_full_shop(long long rows) {
  make_shop(rows);
  add_sales(rows, rows);
  auto conn = get_connection();
  conn.begin();
  RawSql::execute(
      conn,
      "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < ?) "
      "INSERT INTO customers (name, phone, email) SELECT 'Customer ' || i, '07' || (700000000 + "
      "i), "
      "'customer' || i || '@example.com' FROM n",
      {static_cast<std::int64_t>(rows)});
  RawSql::execute(conn,
                  "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < ?) "
                  "INSERT INTO users (username, password, role) SELECT 'clerk' || i, "
                  "'0000000000000000000000000000000000000000000000000000000000000000', "
                  "CASE i % 3 WHEN 0 THEN 'Seller' WHEN 1 THEN 'Manager' ELSE 'Admin' END FROM n",
                  {static_cast<std::int64_t>(rows - 1)});
  conn.commit();
}

// Builds the page once in the window: sidebar entry, then the page's button if any.
void open_page(MainApp& window, const Page& page) {
  if (page.button) {
    find_button(&window, "nav_btn", page.entry)->click();
    QCoreApplication::processEvents();
    click_to_paint(find_button(&window,
                               page.button == std::string("Sold Products") ? "sold_btn" : "cat_btn",
                               page.button));
  } else {
    click_to_paint(find_button(&window, "nav_btn", page.entry));
  }
}

void leave_page(MainApp& window, const Page& page) {
  // Another page in between, so the next click builds the page anew; one that reads no table,
  // so a profile of --repeat shows the page alone.
  (void)page;
  find_button(&window, "nav_btn", "Settings / Banner")->click();
  QCoreApplication::processEvents();
}

long resident_kb() {
  QFile statm("/proc/self/statm");
  if (!statm.open(QIODevice::ReadOnly)) return 0;
  const QList<QByteArray> fields = statm.readAll().split(' ');
  return fields.size() > 1 ? fields[1].toLong() * 4 : 0;
}

// The child measuring memory opens the shop its parent made, in the folder it names.
int memory_run(const char* page_name, long long rows, const char* folder) {
  QDir::setCurrent(QString::fromLocal8Bit(folder));
  MainApp window("admin", "Admin");
  window.show();
  QCoreApplication::processEvents();
  for (const Page& page : kPages) {
    if (std::strcmp(page.name, page_name) != 0) continue;
    const long before = resident_kb();
    open_page(window, page);
    const long after = resident_kb();
    std::printf("%.0f\n", (after - before) * 1024.0 / static_cast<double>(rows));
    return 0;
  }
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  start_window_bench(app);
  if (argc == 5 && std::strcmp(argv[1], "--memory") == 0)
    return memory_run(argv[2], std::atoll(argv[3]), argv[4]);
  if (argc == 5 && std::strcmp(argv[1], "--repeat") == 0) {
    // One page built again and again, for a profiler.
    make_full_shop(std::atoll(argv[3]));
    MainApp window("admin", "Admin");
    window.resize(1200, 800);
    window.show();
    QCoreApplication::processEvents();
    for (const Page& page : kPages) {
      if (std::strcmp(page.name, argv[2]) != 0) continue;
      for (int i = 0; i < std::atoi(argv[4]); ++i) {
        open_page(window, page);
        leave_page(window, page);
      }
    }
    return 0;
  }

  std::vector<long long> sizes;
  for (int i = 1; i < argc; ++i) sizes.push_back(std::atoll(argv[i]));
  if (sizes.empty()) sizes = {10000, 100000, 1000000};

  std::printf(
      "| rows | page | program ms | bare ms | ratio min / median / max | bytes per row |\n");
  std::printf("|---:|---|---:|---:|---:|---:|\n");
  for (long long rows : sizes) {
    make_full_shop(rows);
    MainApp window("admin", "Admin");
    window.resize(1200, 800);
    window.show();
    QCoreApplication::processEvents();
    const int pairs = rows >= 1000000 ? 6 : 8;  // the first is dropped
    for (const Page& page : kPages) {
      std::size_t sink = 0;
      auto against = [&](const std::vector<const char*>& statements) {
        return paired_timings(
            pairs,
            [&] {
              return ms_of([&] {
                for (const char* sql : statements) sink += bare_query(sql);
              });
            },
            [&] {
              const double ms = ms_of([&] { open_page(window, page); });
              leave_page(window, page);
              return ms;
            });
      };
      const PairStats s = against(page.bare);
      // Memory in a fresh process, as a user's first visit costs it.
      const std::string memory_command = std::string(argv[0]) + " --memory '" + page.name + "' " +
                                         std::to_string(rows) + " '" +
                                         QDir::currentPath().toStdString() + "'";
      FILE* child = ::popen(memory_command.c_str(), "r");
      char line[64] = "?";
      if (child) {
        if (!std::fgets(line, sizeof line, child)) std::strcpy(line, "?");
        ::pclose(child);
      }
      line[std::strcspn(line, "\n")] = 0;
      std::printf("| %lld | %s | %.1f | %.1f | %.2f / %.2f / %.2f | %s |\n", rows, page.name,
                  s.program_ms, s.bare_ms, s.min_ratio, s.median_ratio, s.max_ratio, line);
      if (!page.runs.empty()) {
        const PairStats r = against(page.runs);
        std::printf("| %lld | %s (vs what it runs) | %.1f | %.1f | %.2f / %.2f / %.2f | %s |\n",
                    rows, page.name, r.program_ms, r.bare_ms, r.min_ratio, r.median_ratio,
                    r.max_ratio, line);
      }
      std::fflush(stdout);
      if (sink == 42) std::puts("");
    }
  }
  return 0;
}
