// Each action of the inventory and point-of-sale pages as the user waits for it: in the real
// themed main window, from the click on its button to the first paint of the reloaded table,
// against a plain loop over the statements the action's description names (its change, then
// the reload's queries), on a fresh row each pair. Pairs in turn, the first dropped.
// Usage: bench_actions [products] (default: 1000000)
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <cstdio>
#include <string>

#include "bench_support.h"
#include "database/database.h"
#include "main/main_app.h"
#include "main/toolkit/table_view.h"
#include "ops_pages/inventory_page.h"
#include "ops_pages/pos_page.h"

namespace {

constexpr const char* kListing =
    "SELECT id, name, price, stock, category FROM products WHERE deleted=0 ORDER BY id";
constexpr const char* kCategories = "SELECT DISTINCT category FROM products WHERE deleted=0";
constexpr const char* kLookup = "SELECT id, name, stock FROM products WHERE deleted=0 ORDER BY id";

void report(const char* what, const PairStats& s) {
  std::printf("| %s | %.1f | %.1f | %.2f / %.2f / %.2f |\n", what, s.program_ms, s.bare_ms,
              s.min_ratio, s.median_ratio, s.max_ratio);
  std::fflush(stdout);
}

void set_text(const QWidget* page, const char* entry, const QString& text) {
  child<QLineEdit>(page, entry)->setText(text);
}

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  start_window_bench(app);
  const long long n = argc > 1 ? std::atoll(argv[1]) : 1000000;
  make_shop(n);
  const int pairs = 6;
  std::size_t sink = 0;
  long long fresh = 0;  // a different row for every pair of a changing action
  auto next_id = [&] { return std::to_string(n - 10 - fresh++); };
  // The bare side of an action that changes one row: `change` ending in "id=" on a fresh row,
  // then the reload's query.
  auto bare_on_fresh_row = [&](std::string change, const char* reload) {
    return [&, change, reload] {
      bare_change({change + next_id()});
      sink += bare_query(reload);
    };
  };

  MainApp window("admin", "Admin");
  window.resize(1200, 800);
  window.show();
  QCoreApplication::processEvents();
  click_to_paint(find_button(&window, "nav_btn", "Inventory"));
  auto* inv = window.findChild<InventoryPage*>();
  auto* tree = child<TableView>(inv, "tree");
  auto select_first = [&] {
    tree->selectRow(0);  // fills the form through the selection handler
    QCoreApplication::processEvents();
  };
  auto button = [&](const QWidget* page, const char* name) { return find_button(page, name, {}); };
  auto fill_add_form = [&] {
    set_text(inv, "p_name", "Bench");
    set_text(inv, "p_price", "1.5");
    set_text(inv, "p_stock", "3");
    child<QComboBox>(inv, "p_cat")->setCurrentText("Food");
  };

  std::printf(
      "products %lld\n\n| action | program ms | bare ms | ratio min / median / max |\n"
      "|---|---:|---:|---:|\n",
      n);
  report("Search", paired_ratios(
                       pairs,
                       [&] {
                         sink += bare_query(
                             "SELECT id, name, price, stock, category FROM products WHERE "
                             "deleted=0 AND (name LIKE '%Tea 5%' OR category LIKE '%Tea 5%') "
                             "ORDER BY id");
                       },
                       [&] { click_to_paint(button(inv, "search_btn")); },
                       [&] { set_text(inv, "search_entry", "Tea 5"); }));
  report("Reset", paired_ratios(
                      pairs, [&] { sink += bare_query(kListing); },
                      [&] { click_to_paint(button(inv, "reset_btn")); },
                      [&] {
                        set_text(inv, "search_entry", "Tea 5");
                        button(inv, "search_btn")->click();
                      }));
  report("Add", paired_ratios(
                    pairs,
                    [&] {
                      bare_change(
                          {"INSERT INTO products (name, price, stock, category) VALUES "
                           "('Bench', 1.5, 3, 'Food')"});
                      sink += bare_query(kListing) + bare_query(kCategories);
                    },
                    [&] { click_to_paint(button(inv, "add_btn")); }, fill_add_form));
  // The program reads the category list from the listing it loads; against what it runs:
  report("Add (vs the insert and the listing alone)",
         paired_ratios(
             pairs,
             [&] {
               bare_change(
                   {"INSERT INTO products (name, price, stock, category) VALUES "
                    "('Bench', 1.5, 3, 'Food')"});
               sink += bare_query(kListing);
             },
             [&] { click_to_paint(button(inv, "add_btn")); }, fill_add_form));
  report("Update",
         paired_ratios(
             pairs,
             [&] {
               bare_change({"UPDATE products SET name='Bench " + std::to_string(fresh) +
                            "', price=2, stock=3, category='Food' WHERE id=" + next_id()});
               sink += bare_query(kListing);
             },
             [&] { click_to_paint(button(inv, "update_btn")); },
             [&] {
               select_first();
               set_text(inv, "p_name", QString("Bench %1").arg(fresh));
             }));
  report(
      "Restock",
      paired_ratios(
          pairs, bare_on_fresh_row("UPDATE products SET stock = stock + 3 WHERE id = ", kListing),
          [&] { click_to_paint(button(inv, "restock_btn")); },
          [&] {
            select_first();
            set_text(inv, "p_stock", "3");
          }));
  report("Delete",
         paired_ratios(
             pairs, bare_on_fresh_row("UPDATE products SET deleted=1 WHERE id=", kListing),
             [&] { click_to_paint(button(inv, "delete_btn")); }, select_first));

  // Cart lines from the middle of the catalogue, away from the rows the actions above changed.
  auto cart_id = [&](int l) { return n / 4 + (static_cast<long long>(l) * 997) % (n / 2); };
  click_to_paint(find_button(&window, "nav_btn", "POS (Billing)"));
  auto* pos = window.findChild<POSPage*>();
  report("Quick Stock",
         paired_ratios(
             pairs, bare_on_fresh_row("UPDATE products SET stock = stock + 5 WHERE id = ", kLookup),
             [&] { click_to_paint(button(pos, "quick_stock_btn")); },
             [&] {
               set_text(pos, "p_id", QString::number(n / 2));
               set_text(pos, "p_qty", "5");
             }));
  for (const int lines : {1, 1000}) {
    report(lines == 1 ? "Checkout, 1 line" : "Checkout, 1,000 lines",
           paired_ratios(
               pairs,
               [&] {
                 std::vector<std::string> statements;
                 for (int l = 0; l < lines; ++l) {
                   const std::string id = std::to_string(cart_id(l));
                   statements.push_back("UPDATE products SET stock = stock - 1 WHERE id = " + id);
                   statements.push_back(
                       "INSERT INTO sales (product_id, qty, total_price, date) VALUES (" + id +
                       ", 1, 2.5, '2026-12-16 10:00:00')");
                 }
                 bare_change(statements);
                 sink += bare_query(kLookup);
               },
               [&] { click_to_paint(button(pos, "checkout_btn")); },
               [&] {
                 for (int l = 0; l < lines; ++l) {
                   set_text(pos, "p_id", QString::number(cart_id(l)));
                   set_text(pos, "p_qty", "1");
                   pos->add_to_cart();
                 }
               }));
  }
  if (sink == 42) std::puts("");
  return 0;
}
