// Each action of the inventory and point-of-sale pages, including the reload the user waits
// for, against its bare statements plus the bare reload query. Usage: bench_actions [products]
// (default: 1000000)
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <cstdio>
#include <string>

#include "bench_support.h"
#include "database/connection.h"
#include "main/toolkit/table_view.h"
#include "ops_pages/inventory_page.h"
#include "ops_pages/pos_page.h"

namespace {

constexpr const char* kListing =
    "SELECT id, name, price, stock, category FROM products WHERE deleted=0";
constexpr const char* kCategories = "SELECT DISTINCT category FROM products WHERE deleted=0";
constexpr const char* kLookup = "SELECT id, name, stock FROM products WHERE deleted=0";

void report(const char* what, std::pair<double, double> bare_and_ours) {
  const auto [bare, ours] = bare_and_ours;
  std::printf("%-12s %8.1f ms, bare %8.1f ms, ratio %.2f\n", what, ours, bare, ours / bare);
}

void select_first(InventoryPage& page) {
  child<TableView>(&page, "tree")->selectRow(0);  // fills the form through the selection handler
}

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  set_dialogs(std::make_unique<SilentDialogs>());
  const long long n = argc > 1 ? std::atoll(argv[1]) : 1000000;
  make_shop(n);
  std::printf("products %lld, medians of 5\n", n);
  std::size_t sink = 0;
  const int runs = 5;

  InventoryPage inv(nullptr, "Admin");
  inv.resize(1200, 800);
  inv.show();
  QCoreApplication::processEvents();
  auto shown = [] { QCoreApplication::processEvents(); };

  report("Search", paired_median_ms(
                       runs,
                       [&] {
                         sink += bare_query(
                             "SELECT id, name, price, stock, category FROM products WHERE "
                             "deleted=0 AND (name LIKE '%Tea 5%' OR category LIKE '%Tea 5%')");
                       },
                       [&] {
                         child<QLineEdit>(&inv, "search_entry")->setText("Tea 5");
                         inv.load_data();
                         shown();
                       }));
  report("Reset", paired_median_ms(
                      runs, [&] { sink += bare_query(kListing); },
                      [&] {
                        inv.reset_search();
                        shown();
                      },
                      [&] { child<QLineEdit>(&inv, "search_entry")->setText("Tea 5"); }));
  report("Add", paired_median_ms(
                    runs,
                    [&] {
                      bare_change(
                          {"INSERT INTO products (name, price, stock, category) VALUES "
                           "('Bench', '1.5', '3', 'Food')"});
                      sink += bare_query(kCategories) + bare_query(kListing);
                    },
                    [&] {
                      inv.add_item();
                      shown();
                    },
                    [&] {
                      child<QLineEdit>(&inv, "p_name")->setText("Bench");
                      child<QLineEdit>(&inv, "p_price")->setText("1.5");
                      child<QLineEdit>(&inv, "p_stock")->setText("3");
                      child<QComboBox>(&inv, "p_cat")->setCurrentText("Food");
                    }));
  report("Update", paired_median_ms(
                       runs,
                       [&] {
                         bare_change(
                             {"UPDATE products SET name='Bench', price='2', stock='3', "
                              "category='Food' WHERE id=1"});
                         sink += bare_query(kListing);
                       },
                       [&] {
                         inv.update_item();
                         shown();
                       },
                       [&] { select_first(inv); }));
  report("Restock", paired_median_ms(
                        runs,
                        [&] {
                          bare_change({"UPDATE products SET stock = stock + 3 WHERE id = 1"});
                          sink += bare_query(kListing);
                        },
                        [&] {
                          inv.restock_item();
                          shown();
                        },
                        [&] {
                          select_first(inv);
                          child<QLineEdit>(&inv, "p_stock")->setText("3");
                        }));
  report("Delete", paired_median_ms(
                       runs,
                       [&] {
                         bare_change({"UPDATE products SET deleted=1 WHERE id=2"});
                         sink += bare_query(kListing);
                       },
                       [&] {
                         inv.delete_item();
                         shown();
                       },
                       [&] { select_first(inv); }));

  POSPage pos(nullptr);
  pos.resize(1200, 800);
  pos.show();
  QCoreApplication::processEvents();
  const std::string some_id = std::to_string(n / 2);
  report("Quick Stock",
         paired_median_ms(
             runs,
             [&] {
               bare_change({"UPDATE products SET stock = stock + 5 WHERE id = " + some_id});
               sink += bare_query(kLookup);
             },
             [&] {
               pos.quick_stock_add();
               shown();
             },
             [&] {
               child<QLineEdit>(&pos, "p_id")->setText(QString::fromStdString(some_id));
               child<QLineEdit>(&pos, "p_qty")->setText("5");
             }));
  report("Checkout",
         paired_median_ms(
             runs,
             [&] {
               bare_change({"UPDATE products SET stock = stock - 1 WHERE id = " + some_id,
                            "INSERT INTO sales (product_id, qty, total_price, date) "
                            "VALUES (" +
                                some_id + ", 1, '2.50', '2026-12-16 10:00')"});
               sink += bare_query(kLookup);
             },
             [&] {
               pos.checkout();
               shown();
             },
             [&] {
               child<QLineEdit>(&pos, "p_id")->setText(QString::fromStdString(some_id));
               child<QLineEdit>(&pos, "p_qty")->setText("1");
               pos.add_to_cart();
             }));
  if (sink == 42) std::puts("");
  return 0;
}
