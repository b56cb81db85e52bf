// Page builds as the user waits for them (statements, model, view shown, laid out and painted)
// against the bare statements that the page's description asks for, and the memory each
// listed row costs. Usage: bench_pages [products...]   (default: 10000 100000 1000000)
#include <sqlite3.h>

#include <QApplication>
#include <QFile>
#include <cstdio>

#include "bench_support.h"
#include "database/connection.h"
#include "main/toolkit/table_view.h"
#include "ops_pages/inventory_page.h"
#include "ops_pages/pos_page.h"

namespace {

// The second field of statm counts resident pages; times 4 gives kilobytes where a page is 4 KB,
// so 25600 pages are 102400 KB. Returns 0 if the file cannot be opened.
long resident_kb() {
  QFile statm("/proc/self/statm");
  if (!statm.open(QIODevice::ReadOnly)) return 0;
  const QList<QByteArray> fields = statm.readAll().split(' ');
  return fields.size() > 1 ? fields[1].toLong() * 4 : 0;
}

// The page has no parent and is destroyed on return, so a timed call covers construction, showing,
// one round of events and destruction. The arguments follow the null parent and may be none, as
// for POSPage.
template <class Page, class... Args>
void show_page(Args... args) {
  Page page(nullptr, args...);
  page.resize(1200, 800);
  page.show();
  QCoreApplication::processEvents();  // lays out and paints the visible rows
}

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  set_dialogs(std::make_unique<SilentDialogs>());
  std::vector<long long> sizes;
  for (int i = 1; i < argc; ++i) sizes.push_back(std::atoll(argv[i]));
  if (sizes.empty()) sizes = {10000, 100000, 1000000};

  for (long long n : sizes) {
    make_shop(n);
    const int runs = n >= 1000000 ? 3 : 7;
    std::size_t sink = 0;
    // The results come in the order of the two callables, the bare statements first.
    const auto [bare_inv, inv] = paired_median_ms(
        runs,
        [&] {
          sink += bare_query("SELECT DISTINCT category FROM products WHERE deleted=0");
          sink +=
              bare_query("SELECT id, name, price, stock, category FROM products WHERE deleted=0");
        },
        [] { show_page<InventoryPage>(QString("Admin")); });
    std::printf("products %lld: inventory page %.1f ms, bare statements %.1f ms, ratio %.2f\n", n,
                inv, bare_inv, inv / bare_inv);
    const auto [bare_pos, pos] = paired_median_ms(
        runs, [&] { sink += bare_query("SELECT id, name, stock FROM products WHERE deleted=0"); },
        [] { show_page<POSPage>(); });
    std::printf("products %lld: point-of-sale page %.1f ms, bare statement %.1f ms, ratio %.2f\n",
                n, pos, bare_pos, pos / bare_pos);

    // Read before the page exists and again while it is alive; the block then frees the page
    // before the next size.
    const long before = resident_kb();
    {
      InventoryPage page(nullptr, "Admin");
      const long after = resident_kb();
      // Growth in bytes over listed rows: 97,656 KB more for 1,000,000 rows prints 100. The page's
      // fixed cost is included and weighs more when the rows are few.
      std::printf("products %lld: %.0f bytes resident per listed row\n", n,
                  (after - before) * 1024.0 /
                      static_cast<double>(child<TableView>(&page, "tree")->row_count()));
    }
    if (sink == 42) std::puts("");
  }
  return 0;
}
