/*
 * Drives the point-of-sale page through its own widgets and compares what comes out with what a
 * cashier should see, hear and find recorded. A test fills the database first, opens the page,
 * enters IDs and quantities or sends simulated scans, and then reads back the cart table, the
 * total label, the dialogs, the screen reader announcements and the stored rows. The parameterized
 * suites feed one such path with many inputs, while the single tests cover checkout, failures and
 * focus. The dialog recorder is shared state: take() is compared with the full list of boxes
 * expected since the previous take. The scanner setting is an environment variable that has to be
 * set before the page is opened.
 */
#include "ops_pages/pos_page.h"

#include <gtest/gtest.h>

#include <QAccessible>
#include <QApplication>
#include <QDateTime>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <chrono>
#include <iostream>

#include "authy/login.h"
#include "database/barcodes.h"
#include "database/password.h"
#include "database/raw_sql.h"
#include "database/schema.h"
#include "main/app.h"
#include "main/main_app.h"
#include "main/toolkit/table_view.h"
#include "main/toolkit/widgets.h"
#include "support/accessibility.h"
#include "support/case_name.h"
#include "support/child.h"
#include "support/fixtures.h"
#include "support/needs.h"

namespace {

// Products are numbered from 1 in the order a test adds them, and the IDs typed or queried in the
// tests rely on that. Reordering the add_product calls of a test therefore changes which product
// its "1" and "2" mean.
class PosTest : public ShopTest {
 protected:
  // The caller owns the page. Data the page should start with, and the scanner variable, must be
  // in place before this call.
  std::unique_ptr<POSPage> open() { return shown_page<POSPage>(); }

  // Finds the button by its Qt object name, which must exist in the page. click() fires the button
  // directly, without mouse or key events and without moving the focus, so tests about focus use
  // QTest::mouseClick instead.
  static void press(POSPage& page, const char* name) {
    page.findChild<QPushButton*>(name)->click();
  }

  // setText replaces whatever the entries held, so earlier entries never mix with the new ones. No
  // key events are sent, which keeps this path apart from the Return handling tested with scan().
  static void add(POSPage& page, const QString& id, const QString& qty) {
    child<QLineEdit>(&page, "p_id")->setText(id);
    child<QLineEdit>(&page, "p_qty")->setText(qty);
    press(page, "add_btn");
  }

  // Reads the displayed text of each cell, not the values behind it, so expectations have to match
  // the formatting as well: a price of 12 must be written "12.0" and a line total "36.00".
  static std::vector<QStringList> lines(const TableView& view) {
    std::vector<QStringList> out;
    for (int r = 0; r < view.model()->rowCount(); ++r) {
      QStringList row;
      for (int c = 0; c < view.model()->columnCount(); ++c)
        row << view.model()->index(r, c).data().toString();
      out.push_back(row);
    }
    return out;
  }

  std::vector<Row> sales() { return rows("SELECT product_id, qty, total_price FROM sales"); }
  // Reads the table directly, so a deleted product's stock can be checked although the page no
  // longer lists it. The ID must have a row, since the first cell is taken without a test for an
  // empty result.
  Value stock(std::int64_t id) {
    return rows("SELECT stock FROM products WHERE id=$1", {id})[0][0];
  }
};

// ---- adding lines ----

struct AddCase {
  // ID and quantity are texts because the cases are about how typed input is parsed, including
  // blanks, signs and leading zeros.
  QString id;
  QString qty;
  QStringList line;  // empty: nothing is added
  QString said;      // what a screen reader hears, though the screen shows nothing more
};
void PrintTo(const AddCase& c, std::ostream* os) {
  *os << "id " << c.id.toStdString() << " qty " << c.qty.toStdString();
}

class PosAdd : public PosTest, public testing::WithParamInterface<AddCase> {};

const QString kAddedOneTea = "Added Tea, quantity 1, line total 2.50. Total: $2.50.";
const QString kAddedTwoTeas = "Added Tea, quantity 2, line total 5.00. Total: $5.00.";
// One sentence serves an unknown ID, a deleted product, an empty ID and an ID that is no number,
// so a listener can't tell these apart.
const QString kNoSuchProduct = "Not added: no product on sale has this ID.";
const QString kNotWhole = "Not added: the quantity is not a whole number.";

// The ID is compared as a number but kept in the cart as typed: "05", " 5 ", "+5" and "5.0" all
// find product 5, and the first column still shows the typed form. The quantity is normalized
// instead, so "03" is shown as "3" and gives 3 x 2.5 = 7.50.
TEST_P(PosAdd, AppendsALineOnlyForAProductInUseAndAWholeQuantity) {
  // Four fillers push Tea to ID 5 and Old to ID 6, which the cases below name literally. Changing
  // the count breaks them.
  for (int i = 1; i <= 4; ++i)
    add_product(std::string("filler"), 1.0, std::int64_t{1}, std::string("x"));
  add_product(std::string("Tea"), 2.5, std::int64_t{10}, std::string("D"));     // id 5
  add_product(std::string("Old"), 1.0, std::int64_t{10}, std::string("D"), 1);  // id 6
  auto page = open();
  // Created after the page is open and before the add, so that the one expected announcement is
  // the result of the add alone.
  AccessibilityRecorder recorder;
  add(*page, GetParam().id, GetParam().qty);
  // Where accessibility isn't active no announcements are recorded, and the comparison would fail
  // without saying anything about the page.
  if (recorder.active()) {
    EXPECT_EQ(recorder.announcements(), QStringList{GetParam().said});
  }
  const auto shown = lines(*child<TableView>(&*page, "cart_tree"));
  if (GetParam().line.isEmpty()) {
    EXPECT_TRUE(shown.empty());
    EXPECT_EQ(child<QLabel>(&*page, "total_lbl")->text(), "Total: $0.00");
  } else {
    EXPECT_EQ(shown, std::vector<QStringList>{GetParam().line});
    // Column 4 is the line total. With a single line in the cart the grand total must repeat it,
    // down to the sign: a quantity of -2 gives "-5.00" and "Total: $-5.00".
    EXPECT_EQ(child<QLabel>(&*page, "total_lbl")->text(), "Total: $" + GetParam().line[4]);
  }
  // A refused add raises no box either; apart from the announcement the cart and total simply stay
  // as they were.
  EXPECT_TRUE(dialogs->take().empty());
  EXPECT_EQ(child<QLineEdit>(&*page, "p_id")->text(), GetParam().id);  // entries keep their text
}

// Zero and negative quantities are valid whole numbers and do add a line. 9223372036854775808 is
// 2^63, one more than a signed 64-bit integer holds, and has to be refused rather than wrapped to
// a negative quantity.
INSTANTIATE_TEST_SUITE_P(
    Entries, PosAdd,
    testing::Values(AddCase{"5", "2", {"5", "Tea", "2.5", "2", "5.00"}, kAddedTwoTeas},
                    AddCase{"05", "1", {"05", "Tea", "2.5", "1", "2.50"}, kAddedOneTea},
                    AddCase{" 5 ",
                            "03",
                            {" 5 ", "Tea", "2.5", "3", "7.50"},
                            "Added Tea, quantity 3, line total 7.50. Total: $7.50."},
                    AddCase{"+5", " 1 ", {"+5", "Tea", "2.5", "1", "2.50"}, kAddedOneTea},
                    AddCase{"5.0", "1", {"5.0", "Tea", "2.5", "1", "2.50"}, kAddedOneTea},
                    AddCase{"5",
                            "0",
                            {"5", "Tea", "2.5", "0", "0.00"},
                            "Added Tea, quantity 0, line total 0.00. Total: $0.00."},
                    AddCase{"5",
                            "-2",
                            {"5", "Tea", "2.5", "-2", "-5.00"},
                            "Added Tea, quantity -2, line total -5.00. Total: $-5.00."},
                    AddCase{"99", "1", {}, kNoSuchProduct}, AddCase{"6", "1", {}, kNoSuchProduct},
                    AddCase{"", "1", {}, kNoSuchProduct}, AddCase{"five", "1", {}, kNoSuchProduct},
                    AddCase{"5", "1.5", {}, kNotWhole}, AddCase{"5", "abc", {}, kNotWhole},
                    AddCase{"5", "", {}, kNotWhole},
                    AddCase{"5", "9223372036854775808", {}, kNotWhole}),
    CaseName());

struct TotalCase {
  Value price;
  QString qty;
  QString line_total;
  QString label;
};
void PrintTo(const TotalCase& c, std::ostream* os) {
  *os << "price " << display_text(c.price) << " qty " << c.qty.toStdString();
}

class PosLineTotal : public PosTest, public testing::WithParamInterface<TotalCase> {};

// Rounding works on the binary value actually stored. 2.675 is held slightly below its decimal
// form and becomes 2.67, while 0.125 is held exactly, is a true tie and goes to the even digit,
// 0.12. Rounding halves upward, or rounding a decimal text, would change both results.
TEST_P(PosLineTotal, IsTheExactProductRoundedToTwoDecimals) {
  add_product(std::string("Item"), GetParam().price, std::int64_t{10}, std::string("x"));
  auto page = open();
  add(*page, "1", GetParam().qty);
  // An ASSERT, because the next line indexes the first row and must not run on an empty cart.
  ASSERT_EQ(lines(*child<TableView>(&*page, "cart_tree")).size(), 1u);
  EXPECT_EQ(lines(*child<TableView>(&*page, "cart_tree"))[0][4], GetParam().line_total);
  EXPECT_EQ(child<QLabel>(&*page, "total_lbl")->text(), GetParam().label);
}

INSTANTIATE_TEST_SUITE_P(Prices, PosLineTotal,
                         testing::Values(TotalCase{0.1, "3", "0.30", "Total: $0.30"},
                                         TotalCase{2.675, "1", "2.67", "Total: $2.67"},
                                         TotalCase{0.125, "1", "0.12", "Total: $0.12"},
                                         TotalCase{5.0, "-2", "-10.00", "Total: $-10.00"},
                                         TotalCase{12.0, "3", "36.00", "Total: $36.00"},
                                         TotalCase{1234.5, "1000", "1234500.00",
                                                   "Total: $1234500.00"}),
                         CaseName());

TEST_F(PosTest, PriceTypedAsTwelveShowsTwelvePointZero) {
  // The price is bound as the text "12" instead of a double. It has to come back as a real number,
  // shown as "12.0", and still multiply: 3 x 12 = 36.00.
  sql("INSERT INTO products (name, price, stock, category) VALUES ('Rice', $1, 10, 'F')",
      {std::string("12")});
  auto page = open();
  add(*page, "1", "3");
  EXPECT_EQ(lines(*child<TableView>(&*page, "cart_tree")),
            (std::vector<QStringList>{{"1", "Rice", "12.0", "3", "36.00"}}));
}

TEST_F(PosTest, PriceThatIsNoNumberAddsNothing) {
  // SQLite can keep a text that doesn't convert to a number in a numeric column, so this row can
  // exist there. A server with strictly typed columns would refuse the insert before the page had
  // anything to read.
  SQLITE_FILE_ONLY();  // a text in the price column
  add_product(std::string("Odd"), std::string("12,5"), std::int64_t{1}, std::string("x"));
  auto page = open();
  add(*page, "1", "1");
  EXPECT_TRUE(lines(*child<TableView>(&*page, "cart_tree")).empty());
}

// The total is the sum of the rounded line totals, not the rounded sum of exact ones. Two lines of
// 0.125 show 0.12 each and give 0.24, where the exact sum 0.25 would no longer match the lines on
// screen. Adding 10 x 0.105 = 1.05 gives 1.29, and undoing that line has to lead back to exactly
// 0.24.
TEST_F(PosTest, TotalAddsTheDisplayedLineTotalsAndUndoTakesBackTheLastLine) {
  add_product(std::string("A"), 0.125, std::int64_t{10}, std::string("x"));
  add_product(std::string("B"), 0.105, std::int64_t{10}, std::string("x"));
  auto page = open();
  press(*page, "undo_btn");  // empty cart: nothing happens
  EXPECT_EQ(child<QLabel>(&*page, "total_lbl")->text(), "Total: $0.00");
  add(*page, "1", "1");  // 0.12
  add(*page, "1", "1");  // 0.12, exact sum 0.25 but shown lines add to 0.24
  EXPECT_EQ(child<QLabel>(&*page, "total_lbl")->text(), "Total: $0.24");
  add(*page, "2", "10");  // 1.05
  EXPECT_EQ(child<QLabel>(&*page, "total_lbl")->text(), "Total: $1.29");
  // Selects the first row, so an undo that removed the selected line would leave B in the cart and
  // fail the check for "A" in the second row.
  child<TableView>(&*page, "cart_tree")
      ->setCurrentIndex(child<TableView>(&*page, "cart_tree")->model()->index(0, 0));
  press(*page, "undo_btn");  // the last line goes, whatever is selected
  EXPECT_EQ(lines(*child<TableView>(&*page, "cart_tree")).size(), 2u);
  EXPECT_EQ(lines(*child<TableView>(&*page, "cart_tree"))[1][1], "A");
  EXPECT_EQ(child<QLabel>(&*page, "total_lbl")->text(), "Total: $0.24");
}

// ---- checkout ----

TEST_F(PosTest, CheckoutRecordsEveryLineInOneGoAndEmptiesTheCartAfterTheMessage) {
  // The cart sells Tea as 3 + 1 from a stock of 10, leaving 6, and Jam as 5 - 2 from a stock of 2,
  // leaving -1. Stock may go below zero, and a negative quantity puts goods back. Lines for the
  // same product are not merged: each becomes its own sales row.
  add_product(std::string("Tea"), 2.5, std::int64_t{10}, std::string("D"));
  add_product(std::string("Jam"), 5.0, std::int64_t{2}, std::string("F"));
  auto page = open();
  add(*page, "01", "3");
  add(*page, "1", "1");  // same product twice: two lines
  add(*page, "2", "5");  // more than in stock
  add(*page, "2", "-2");
  // The clock is read on both sides of the checkout because the minute can turn in between. A
  // recorded date matching either reading is right.
  const QString before = QDateTime::currentDateTime().toString("yyyy-MM-dd HH:mm");
  std::size_t lines_while_open = 0;
  // The callback runs while the success box is open. Four lines counted there and none afterwards
  // prove that the cart is cleared only once the box has been closed.
  dialogs->on_next_box(
      [&] { lines_while_open = lines(*child<TableView>(&*page, "cart_tree")).size(); });
  press(*page, "checkout_btn");
  const QString after = QDateTime::currentDateTime().toString("yyyy-MM-dd HH:mm");

  EXPECT_EQ(dialogs->take(), (std::vector<Box>{{"info", "Success", "Sale Recorded"}}));
  EXPECT_EQ(lines_while_open, 4u);
  EXPECT_TRUE(lines(*child<TableView>(&*page, "cart_tree")).empty());
  EXPECT_EQ(child<QLabel>(&*page, "total_lbl")->text(), "Total: $0.00");
  // The product list is reloaded by the checkout itself; nothing here reopens the page.
  EXPECT_EQ(lines(*child<TableView>(&*page, "ref_tree")),
            (std::vector<QStringList>{{"1", "Tea", "6"}, {"2", "Jam", "-1"}}));
  EXPECT_EQ(sales(), (std::vector<Row>{{std::int64_t{1}, std::int64_t{3}, 7.5},
                                       {std::int64_t{1}, std::int64_t{1}, 2.5},
                                       {std::int64_t{2}, std::int64_t{5}, 25.0},
                                       {std::int64_t{2}, std::int64_t{-2}, -10.0}}));
  for (const Row& r : rows("SELECT date FROM sales")) {
    const QString date = QString::fromStdString(std::get<std::string>(r[0]));
    EXPECT_TRUE(date == before || date == after) << date.toStdString();
  }
}

TEST_F(PosTest, EmptyCheckoutDoesNothing) {
  auto page = open();
  press(*page, "checkout_btn");
  EXPECT_TRUE(sales().empty());
}

// Whether a product is on sale is decided when its line is added. Checkout doesn't ask again:
// stock falls from 10 to 8 and the sale is recorded, although the product has left the page's
// list.
TEST_F(PosTest, ProductDeletedAfterItsLineWasAddedIsStillSold) {
  add_product(std::string("Tea"), 2.5, std::int64_t{10}, std::string("D"));
  auto page = open();
  add(*page, "1", "2");
  sql("UPDATE products SET deleted=1");
  press(*page, "checkout_btn");
  EXPECT_EQ(dialogs->take(), (std::vector<Box>{{"info", "Success", "Sale Recorded"}}));
  EXPECT_EQ(stock(1), Value(std::int64_t{8}));
  EXPECT_EQ(sales().size(), 1u);
  EXPECT_TRUE(lines(*child<TableView>(&*page, "ref_tree")).empty());
}

// By the time the second sale row is refused, the first line has already been written. Empty sales
// and both stocks back at 10 show that the whole checkout is a single transaction. The cart and
// its total of 7.50 stay, so the cashier can try again without entering the lines anew.
TEST_F(PosTest, AStatementFailingMidwayRecordsNothingAndKeepsTheCart) {
  add_product(std::string("Tea"), 2.5, std::int64_t{10}, std::string("D"));
  add_product(std::string("Jam"), 5.0, std::int64_t{10}, std::string("F"));
  // The second line's sale row is refused.
  add_refusal("refuse", "BEFORE INSERT ON sales", "(SELECT COUNT(*) FROM sales) >= 1",
              "injected failure");
  auto page = open();
  add(*page, "1", "1");
  add(*page, "2", "1");
  press(*page, "checkout_btn");
  EXPECT_EQ(dialogs->take(), (std::vector<Box>{{"error", "Error", "injected failure"}}));
  EXPECT_TRUE(sales().empty());
  EXPECT_EQ(stock(1), Value(std::int64_t{10}));
  EXPECT_EQ(stock(2), Value(std::int64_t{10}));
  EXPECT_EQ(lines(*child<TableView>(&*page, "cart_tree")).size(), 2u);
  EXPECT_EQ(child<QLabel>(&*page, "total_lbl")->text(), "Total: $7.50");
  // Nothing stays locked: the next checkout goes through once the fault is gone.
  drop_refusal("refuse", "sales");
  press(*page, "checkout_btn");
  EXPECT_EQ(dialogs->take(), (std::vector<Box>{{"info", "Success", "Sale Recorded"}}));
  EXPECT_EQ(sales().size(), 2u);
}

KARVEL_NEEDS(PosTest.AnotherProgramsWriteLockMakesTheCheckoutWaitThenFail, waits);
TEST_F(PosTest, AnotherProgramsWriteLockMakesTheCheckoutWaitThenFail) {
  SERVER_MESSAGES_IN_ENGLISH();
  add_product(std::string("Tea"), 2.5, std::int64_t{10}, std::string("D"));
  auto page = open();
  add(*page, "1", "1");
  {
    // The block bounds the life of the second connection, so its lock is gone before the results
    // are checked.
    auto other = get_connection();
    dialogs->connections_of_other_programs = 1;
    other.begin();
    // Setting each name to itself leaves the data unchanged, so the stock check at the end still
    // sees the original rows.
    RawSql::execute(other, "UPDATE products SET name=name");  // holds the write lock
    const auto start = std::chrono::steady_clock::now();
    press(*page, "checkout_btn");
    // Only a lower limit is tested. It shows that the checkout really waited for the lock instead
    // of failing at once; an upper limit would depend on the speed of the machine.
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(4500));
  }
  EXPECT_EQ(dialogs->take(),
            (std::vector<Box>{
                {"error", "Error",
                 engine_text("database is locked", "canceling statement due to lock timeout")}}));
  EXPECT_TRUE(sales().empty());
  EXPECT_EQ(stock(1), Value(std::int64_t{10}));
  EXPECT_EQ(lines(*child<TableView>(&*page, "cart_tree")).size(), 1u);
}

// ---- quick stock ----

struct QuickCase {
  QString id;
  QString qty;
  // An empty list means the page stays silent, which is the rule when either entry is blank. That
  // differs from an unusable value, which raises the "Check ID/Qty" box.
  std::vector<Box> boxes;
  Value stock_of_1;
  Value stock_of_2;  // deleted product
};
void PrintTo(const QuickCase& c, std::ostream* os) {
  *os << "id " << c.id.toStdString() << " qty " << c.qty.toStdString();
}

class PosQuickStock : public PosTest, public testing::WithParamInterface<QuickCase> {};

// Unlike a sale, a stock addition also accepts a deleted product: 3 added to ID 2 takes its stock
// from 4 to 7. Negative amounts are accepted too, so " 01 " with -12 takes product 1 from 10 to
// -2.
TEST_P(PosQuickStock, AddsToAnExistingProductOrSaysCheckIdQty) {
  add_product(std::string("Tea"), 2.5, std::int64_t{10}, std::string("D"));
  add_product(std::string("Old"), 1.0, std::int64_t{4}, std::string("D"), 1);
  auto page = open();
  child<QLineEdit>(&*page, "p_id")->setText(GetParam().id);
  child<QLineEdit>(&*page, "p_qty")->setText(GetParam().qty);
  press(*page, "quick_stock_btn");
  EXPECT_EQ(dialogs->take(), GetParam().boxes);
  EXPECT_EQ(stock(1), GetParam().stock_of_1);
  EXPECT_EQ(stock(2), GetParam().stock_of_2);
  // The expected text is built from the stored stock, so this checks that the list was refreshed
  // after the change. The deleted product must not appear in it, even when its stock was the one
  // that changed.
  EXPECT_EQ(
      lines(*child<TableView>(&*page, "ref_tree")),
      (std::vector<QStringList>{{"1", "Tea", QString::fromStdString(display_text(stock(1)))}}));
  // The entries keep their text after success and after refusal alike, and nothing goes into the
  // cart although both actions share these entries.
  EXPECT_EQ(child<QLineEdit>(&*page, "p_id")->text(), GetParam().id);
  EXPECT_EQ(child<QLineEdit>(&*page, "p_qty")->text(), GetParam().qty);
  EXPECT_TRUE(lines(*child<TableView>(&*page, "cart_tree")).empty());
}

const std::vector<Box> kAdded{{"info", "Success", "Stock added."}};
const std::vector<Box> kCheck{{"error", "Error", "Check ID/Qty"}};

INSTANTIATE_TEST_SUITE_P(
    Entries, PosQuickStock,
    testing::Values(QuickCase{"1", "5", kAdded, std::int64_t{15}, std::int64_t{4}},
                    QuickCase{" 01 ", "-12", kAdded, std::int64_t{-2}, std::int64_t{4}},
                    QuickCase{"2", "3", kAdded, std::int64_t{10}, std::int64_t{7}},
                    QuickCase{"99", "5", kCheck, std::int64_t{10}, std::int64_t{4}},
                    QuickCase{"1", "abc", kCheck, std::int64_t{10}, std::int64_t{4}},
                    QuickCase{"1", "1.5", kCheck, std::int64_t{10}, std::int64_t{4}},
                    QuickCase{"1", "9223372036854775808", kCheck, std::int64_t{10},
                              std::int64_t{4}},
                    QuickCase{"", "5", {}, std::int64_t{10}, std::int64_t{4}},
                    QuickCase{"1", "", {}, std::int64_t{10}, std::int64_t{4}}),
    CaseName());

// ---- the road of one sale ----

TEST_F(PosTest, ASellerLogsInSellsTwoLinesAndTheStockFollows) {
  // The password is stored as a hash, because the login further down types the plain "pw" and has
  // to be accepted against it.
  sql("INSERT INTO users (username, password, role) VALUES ('sam', $1, 'Seller')",
      {hash_password("pw")});
  add_product(std::string("Tea"), 2.5, std::int64_t{10}, std::string("D"));
  add_product(std::string("Jam"), 4.0, std::int64_t{6}, std::string("F"));

  // Context object for the timers: Qt drops a pending call when it is destroyed, so none can fire
  // into this function's locals after it has returned.
  QObject context;
  // A named std::function, so that the lambda can schedule itself again. It captures by reference,
  // which holds only because the locals outlive run_program().
  std::function<void()> sell = [&] {
    MainApp* app = nullptr;
    for (QWidget* w : QApplication::topLevelWidgets())
      if (auto* a = qobject_cast<MainApp*>(w); a && a->isVisible()) app = a;
    // The main window may not be visible yet after the login. Looking again every 10 ms returns
    // control to the event loop, which a blocking wait would starve.
    if (!app) return void(QTimer::singleShot(10, &context, sell));
    for (auto* b : child<QFrame>(&*app, "sidebar")->findChildren<QPushButton*>())
      if (b->text() == "POS (Billing)") b->click();
    auto* pos = child<PageArea>(&*app, "container")->findChild<POSPage*>();
    // An ASSERT in a lambda leaves only the lambda, not the test, which is why the lambda has to
    // return void.
    ASSERT_NE(pos, nullptr);
    EXPECT_EQ(lines(*child<TableView>(&*pos, "ref_tree")).size(), 2u);
    QTest::keyClicks(child<QLineEdit>(&*pos, "p_id"), "1");
    QTest::keyClicks(child<QLineEdit>(&*pos, "p_qty"), "4");
    QTest::mouseClick(pos->findChild<QPushButton*>("add_btn"), Qt::LeftButton);
    // keyClicks appends to what is there, and an add leaves the entries filled. Without clearing,
    // the second product would be typed as "12" and its quantity as "41".
    child<QLineEdit>(&*pos, "p_id")->clear();
    child<QLineEdit>(&*pos, "p_qty")->clear();
    QTest::keyClicks(child<QLineEdit>(&*pos, "p_id"), "2");
    QTest::keyClicks(child<QLineEdit>(&*pos, "p_qty"), "1");
    QTest::mouseClick(pos->findChild<QPushButton*>("add_btn"), Qt::LeftButton);
    EXPECT_EQ(child<QLabel>(&*pos, "total_lbl")->text(), "Total: $14.00");
    QTest::mouseClick(pos->findChild<QPushButton*>("checkout_btn"), Qt::LeftButton);
    app->close();
  };
  // Queued before run_program() is called, because the program's event loop is what fires it. The
  // login is then filled in from inside that loop.
  QTimer::singleShot(0, &context, [&] {
    for (QWidget* w : QApplication::topLevelWidgets())
      if (auto* login = qobject_cast<Login*>(w)) {
        QTest::keyClicks(child<QLineEdit>(&*login, "username_ent"), "sam");
        QTest::keyClicks(child<QLineEdit>(&*login, "password_ent"), "pw");
        QTest::mouseClick(child<QPushButton>(&*login, "login_btn"), Qt::LeftButton);
      }
    QTimer::singleShot(10, &context, sell);
  });
  run_program();

  EXPECT_EQ(dialogs->take(), (std::vector<Box>{{"info", "Success", "Sale Recorded"}}));
  EXPECT_EQ(sales(), (std::vector<Row>{{std::int64_t{1}, std::int64_t{4}, 10.0},
                                       {std::int64_t{2}, std::int64_t{1}, 4.0}}));
  EXPECT_EQ(stock(1), Value(std::int64_t{6}));
  EXPECT_EQ(stock(2), Value(std::int64_t{5}));
}

TEST_F(PosTest, ScreenReadersHearTheTotalAsItNowStands) {
  add_product(std::string("Tea"), 2.5, std::int64_t{10}, std::string("D"));
  auto page = open();
  // The interface is fetched once, before the add, and asked again afterwards. Its name must
  // follow the label's current text rather than a copy made when the page opened.
  QAccessibleInterface* total =
      QAccessible::queryAccessibleInterface(child<QLabel>(&*page, "total_lbl"));
  ASSERT_NE(total, nullptr);
  EXPECT_EQ(total->text(QAccessible::Name), "Total: $0.00");
  QTest::keyClicks(child<QLineEdit>(&*page, "p_id"), "1");
  QTest::keyClicks(child<QLineEdit>(&*page, "p_qty"), "3");
  press(*page, "add_btn");
  EXPECT_EQ(total->text(QAccessible::Name), "Total: $7.50");
  // The cart's cells are read too.
  QAccessibleInterface* cart =
      QAccessible::queryAccessibleInterface(child<TableView>(&*page, "cart_tree"));
  QStringList heard;
  for (int i = 0; i < cart->childCount(); ++i) heard << cart->child(i)->text(QAccessible::Name);
  EXPECT_TRUE(heard.contains("7.50")) << heard.join("|").toStdString();
  EXPECT_TRUE(heard.contains("Tea")) << heard.join("|").toStdString();
}

TEST_F(PosTest, ScreenReadersHearWhatUndoTookBackAndWhyAnAddAddedNothing) {
  add_product(std::string("Tea"), 2.5, std::int64_t{10}, std::string("D"));
  auto page = open();
  AccessibilityRecorder recorder;
  // This test is mostly about announcements, so it is skipped as a whole where none can be
  // recorded, instead of guarding single checks.
  if (!recorder.active()) GTEST_SKIP() << "no accessibility on this platform";
  QTest::keyClicks(child<QLineEdit>(&*page, "p_id"), "1");
  QTest::keyClicks(child<QLineEdit>(&*page, "p_qty"), "3");
  auto* add_btn = child<QPushButton>(&*page, "add_btn");
  add_btn->setFocus();
  // Space on a focused button presses it, as someone working without a mouse would do.
  QTest::keyClick(add_btn, Qt::Key_Space);
  press(*page, "undo_btn");
  // The second undo meets an empty cart. It changes nothing, but it has to say so, since a
  // listener couldn't otherwise tell it from a press that went unnoticed.
  press(*page, "undo_btn");
  make_database_unreachable();
  QTest::keyClick(add_btn, Qt::Key_Space);
  EXPECT_EQ(recorder.announcements(),
            (QStringList{"Added Tea, quantity 3, line total 7.50. Total: $7.50.",
                         "Removed Tea, quantity 3, line total 7.50. Total: $0.00.",
                         "Nothing to undo: the cart is empty.",
                         "Not added: the database could not be read."}));
  // A till cut off from its server is also told so in a box; on the file nothing is shown.
  EXPECT_EQ(dialogs->take().size(), on_server() ? 1u : 0u);
  // Heard only: the notification takes no room and no focus.
  auto* said = page->findChild<Announcement*>();
  ASSERT_NE(said, nullptr);
  EXPECT_TRUE(said->size().isEmpty());
  EXPECT_EQ(said->focusPolicy(), Qt::NoFocus);
}

TEST_F(PosTest, ASaleIntoADamagedDatabaseFailsAndSaysTheFileIsDamagedOnce) {
  // The notice about damage is shown once and then remembered beyond the single action. That
  // memory is cleared here and before both exits, so the outcome doesn't depend on which tests ran
  // earlier and later tests don't inherit it.
  forget_database_damage();
  add_product(std::string("Tea"), 2.5, std::int64_t{10}, std::string("D"));
  auto page = open();
  add(*page, "1", "1");
  if (on_server()) {
    // What a server says when it cannot read a page of its files.
    const std::string said = "could not read block 0 in file \"base/5/16384\"";
    // XX001 is PostgreSQL's code for corrupted data. The trigger raises it on purpose, so the
    // insert fails as it would on damaged storage while the server itself stays intact.
    sql("CREATE FUNCTION broken() RETURNS trigger LANGUAGE plpgsql AS $$ BEGIN RAISE EXCEPTION '" +
        said + "' USING ERRCODE = 'XX001'; END $$");
    sql("CREATE TRIGGER broken BEFORE INSERT ON sales FOR EACH ROW EXECUTE FUNCTION broken()");
    const Box damaged{"error", "Error",
                      "The database server reports damaged or failing storage. Sales and changes "
                      "may not be saved. Close the program and ask the server's administrator to "
                      "check the server and restore the database from a backup."};
    press(*page, "checkout_btn");
    // Two boxes in this order: first the engine's own error, then the advice about damage. The
    // second checkout repeats only the error.
    EXPECT_EQ(dialogs->take(), (std::vector<Box>{{"error", "Error", said}, damaged}));
    EXPECT_EQ(stock(1), Value(std::int64_t{10}));
    press(*page, "checkout_btn");
    EXPECT_EQ(dialogs->take(), (std::vector<Box>{{"error", "Error", said}}));
    forget_database_damage();
    return;
  }
  QFile file("karvel_pro.db");
  // Truncating and then writing 8192 bytes of 'x' also destroys the file header, which is what
  // makes SQLite answer "file is not a database". The relative path means the test relies on the
  // current directory holding the shop's database.
  ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
  file.write(QByteArray(8192, 'x'));
  file.close();
  const Box damaged{"error", "Error",
                    "The database file karvel_pro.db is damaged. Sales and changes may not be "
                    "saved. Close the program and restore the database from a backup copy."};
  CaptureStream err(std::cerr);
  press(*page, "checkout_btn");
  EXPECT_EQ(dialogs->take(),
            (std::vector<Box>{{"error", "Error", "file is not a database"}, damaged}));
  EXPECT_EQ(lines(*child<TableView>(&*page, "cart_tree")).size(), 1u);  // the cart is kept
  press(*page, "checkout_btn");
  EXPECT_EQ(dialogs->take(), (std::vector<Box>{{"error", "Error", "file is not a database"}}));
  forget_database_damage();
}

// ---- selling by scanner ----

// A scanner types the code's digits at once, then Return, into the entry with the focus.
void scan(QLineEdit* entry, const QString& code) {
  QTest::keyClicks(entry, code);
  QTest::keyClick(entry, Qt::Key_Return);
}

TEST_F(PosTest, WithTheScannerSettingEachScanAddsALineAndTheNextScanGoesInTheIdEntry) {
  add_product(std::string("Tea"), 2.5, std::int64_t{40}, std::string("Drinks"));
  add_product(std::string("Rye"), 3.2, std::int64_t{12}, std::string("Bakery"));
  qputenv(kScannerVariable, "1");
  auto page = open();
  // Unset as soon as the page is open, so the variable can't reach pages opened by other tests in
  // this process. The scans that follow still work, so the page doesn't need the variable any
  // more.
  qunsetenv(kScannerVariable);
  // A widget reports hasFocus() only in the active window, so the focus checks below need this
  // call.
  QApplication::setActiveWindow(&*page);
  auto* id = child<QLineEdit>(&*page, "p_id");
  auto* qty = child<QLineEdit>(&*page, "p_qty");
  id->setFocus();
  AccessibilityRecorder heard;
  // A scan with no quantity typed counts as one. Both entries have to be empty again after each
  // scan, or the next code would be appended to the previous one.
  for (const char* code : {"1", "2", "1", "1", "2"}) {
    scan(id, code);
    EXPECT_TRUE(id->text().isEmpty()) << code;
    EXPECT_TRUE(qty->text().isEmpty()) << code;
    EXPECT_TRUE(id->hasFocus()) << code;
  }
  // A quantity typed first applies to the next scan, whichever entry takes the Return.
  QTest::keyClicks(qty, "3");
  id->setFocus();
  scan(id, "2");
  QTest::keyClicks(id, "1");
  // The ID is already typed and the Return now comes from the quantity entry. The line is added
  // all the same, and the focus has to move back to the ID entry.
  qty->setFocus();
  scan(qty, "4");
  EXPECT_TRUE(id->hasFocus());
  const auto cart = lines(*child<TableView>(&*page, "cart_tree"));
  ASSERT_EQ(cart.size(), 7u);
  EXPECT_EQ(cart[0], (QStringList{"1", "Tea", "2.5", "1", "2.50"}));
  EXPECT_EQ(cart[5], (QStringList{"2", "Rye", "3.2", "3", "9.60"}));
  EXPECT_EQ(cart[6], (QStringList{"1", "Tea", "2.5", "4", "10.00"}));
  // Three Teas at 2.50 and two Ryes at 3.20 make 13.90; three more Ryes add 9.60 and four Teas add
  // 10.00, which gives 33.50.
  EXPECT_EQ(child<QLabel>(&*page, "total_lbl")->text(), "Total: $33.50");

  // A code that names no product adds nothing, stays selected for the next scan, and is shown
  // beside the entries and said, since a beep may be silent.
  heard.clear();
  auto* note = child<QLabel>(&*page, "scan_note");
  EXPECT_FALSE(note->isVisible());
  scan(id, "5449000000996");
  EXPECT_EQ(lines(*child<TableView>(&*page, "cart_tree")).size(), 7u);
  // Selected text is replaced by the next keystroke, so the refused code needs no clearing by hand
  // and can still be read meanwhile.
  EXPECT_EQ(id->selectedText(), "5449000000996");
  EXPECT_TRUE(qty->text().isEmpty());
  EXPECT_TRUE(note->isVisible());
  EXPECT_EQ(note->text(), "No product has the code 5449000000996.");
  if (heard.active()) {
    EXPECT_EQ(heard.announcements(), QStringList{"No product has the code 5449000000996."});
  }
  scan(id, "2");  // the next scan replaces the refused code, and its note goes
  EXPECT_EQ(lines(*child<TableView>(&*page, "cart_tree")).size(), 8u);
  EXPECT_FALSE(note->isVisible());
  EXPECT_TRUE(dialogs->take().empty());
}

// The ID entry has the focus whenever the till waits for a scan: the scanner types into
// whatever has it, so a scan anywhere else is lost.
TEST_F(PosTest, WithTheScannerSettingTheIdEntryTakesTheScanAfterEveryActionAndBox) {
  add_product(std::string("Tea"), 2.5, std::int64_t{40}, std::string("Drinks"));
  qputenv(kScannerVariable, "1");
  auto page = open();
  qunsetenv(kScannerVariable);
  QApplication::setActiveWindow(&*page);
  auto* id = child<QLineEdit>(&*page, "p_id");
  // scan() sends its keys straight to the entry it is given, whatever has the focus. A real
  // scanner can't do that, so the focus has to be checked separately here and after each action.
  EXPECT_TRUE(id->hasFocus()) << "the page opened";
  scan(id, "1");
  QTest::mouseClick(child<QPushButton>(&*page, "checkout_btn"), Qt::LeftButton);
  EXPECT_EQ(dialogs->take(), (std::vector<Box>{{"info", "Success", "Sale Recorded"}}));
  EXPECT_TRUE(id->hasFocus()) << "after a sale";
  scan(id, "1");  // the next customer's first scan
  EXPECT_EQ(lines(*child<TableView>(&*page, "cart_tree")).size(), 1u);
  // A box raised by an action: the cashier's mouse had the button, the scanner gets the entry.
  child<QLineEdit>(&*page, "p_id")->setText("1");
  // "x" is no quantity, so the stock button is certain to raise its error box, and the focus can
  // be checked after a failure as well as after a sale.
  child<QLineEdit>(&*page, "p_qty")->setText("x");
  QTest::mouseClick(child<QPushButton>(&*page, "quick_stock_btn"), Qt::LeftButton);
  EXPECT_EQ(dialogs->take(), (std::vector<Box>{{"error", "Error", "Check ID/Qty"}}));
  EXPECT_TRUE(id->hasFocus()) << "after a box";
}

TEST_F(PosTest, WithoutTheScannerSettingReturnAddsNothing) {
  add_product(std::string("Tea"), 2.5, std::int64_t{40}, std::string("Drinks"));
  // Both an empty value and "0" count as switched off; the mere presence of the variable isn't
  // enough. Each round opens its own page, because the setting is taken up at opening.
  for (const char* setting : {"", "0"}) {
    qputenv(kScannerVariable, setting);
    auto page = open();
    scan(child<QLineEdit>(&*page, "p_id"), "1");
    scan(child<QLineEdit>(&*page, "p_qty"), "2");
    EXPECT_TRUE(lines(*child<TableView>(&*page, "cart_tree")).empty()) << setting;
    EXPECT_EQ(child<QLineEdit>(&*page, "p_id")->text(), "1") << setting;
    EXPECT_FALSE(child<QLabel>(&*page, "scan_note")->isVisible()) << setting;
  }
  qunsetenv(kScannerVariable);
}

// ---- selling by the codes on the packs ----

// A shop that keeps barcodes: a can with its maker's EAN-13, a pack kept by its UPC-A, mints by
// an EAN-8, cheese weighed by the scale (a weight prefix) and a cake priced by it.
class PackCodes : public PosTest {
 protected:
  // The base set-up runs first, since the inserts below need its database. The products get IDs 1
  // to 6 in this order. Tea, as ID 1, has no barcode, so it can show that plain IDs still sell.
  void SetUp() override {
    PosTest::SetUp();
    add_product(std::string("Tea"), 2.5, std::int64_t{40}, std::string("Drinks"));
    add_product(std::string("Cola"), 1.2, std::int64_t{24}, std::string("Drinks"));
    add_product(std::string("Crackers"), 3.0, std::int64_t{10}, std::string("Food"));
    add_product(std::string("Mints"), 0.9, std::int64_t{50}, std::string("Food"));
    add_product(std::string("Cheese"), 19.9, std::int64_t{8}, std::string("Deli"));
    add_product(std::string("Cake"), 0.0, std::int64_t{5}, std::string("Bakery"));
    create_barcodes_table();
    // Codes are stored in their normalized form, which is why a pack kept as the UPC-A
    // 012345678905 is also found by 0012345678905. The two scale products keep only the first
    // seven digits, as the rest changes with each label; "w:" marks those further digits as a
    // weight, and without it they are a price.
    for (const auto& [id, code] :
         std::vector<std::pair<std::int64_t, std::string>>{{2, "5449000000996"},
                                                           {3, "012345678905"},
                                                           {4, "96385074"},
                                                           {5, "w:2123456"},
                                                           {6, "2234567"}})
      sql("INSERT INTO barcodes (product_id, code) VALUES ($1, $2)", {id, normal_code(code).code});
    qputenv(kScannerVariable, "1");
    page = open();
    qunsetenv(kScannerVariable);
    QApplication::setActiveWindow(&*page);
  }
  // Held by the fixture because SetUp opens it. It therefore lives until the fixture is destroyed,
  // which GoogleTest does after TearDown.
  std::unique_ptr<POSPage> page;
};

struct PackCase {
  const char* name;
  QString typed;
  QStringList line;  // empty: nothing added
  // Empty for the codes that sell, where the note has to stay hidden.
  QString note;      // what the page shows beside the entries then
};
void PrintTo(const PackCase& c, std::ostream* os) { *os << c.name; }

class PackScan : public PackCodes, public testing::WithParamInterface<PackCase> {};

// In a scale code, seven prefix digits are followed by five for the value and one check digit.
// 2123456 01250 7 is 1.250 kg, and 1.250 x 19.9 = 24.875 is shown as 24.88. 2234567 01234 5 is a
// price of 12.34, which replaces the stored 0.0. A wrong check digit is reported with the right
// one, while a valid code nobody keeps gets the "No product" note.
TEST_P(PackScan, AddsTheProductTheCodeNamesOrShowsWhyNot) {
  auto* id = child<QLineEdit>(&*page, "p_id");
  scan(id, GetParam().typed);
  const auto cart = lines(*child<TableView>(&*page, "cart_tree"));
  auto* note = child<QLabel>(&*page, "scan_note");
  if (GetParam().line.isEmpty()) {
    EXPECT_TRUE(cart.empty());
    EXPECT_TRUE(note->isVisible());
    EXPECT_EQ(note->text(), GetParam().note);
    // The refused code stays selected in full, so the next scan overwrites it.
    EXPECT_EQ(id->selectedText(), GetParam().typed);
  } else {
    ASSERT_EQ(cart.size(), 1u);
    EXPECT_EQ(cart[0], GetParam().line);
    EXPECT_FALSE(note->isVisible());
    EXPECT_TRUE(id->text().isEmpty());
  }
  EXPECT_TRUE(dialogs->take().empty());
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Codes, PackScan, testing::Values(
    PackCase{"maker_ean13", "5449000000996", {"2", "Cola", "1.2", "1", "1.20"}, {}},
    PackCase{"upca_form", "012345678905", {"3", "Crackers", "3.0", "1", "3.00"}, {}},
    PackCase{"same_pack_by_its_ean13_form", "0012345678905", {"3", "Crackers", "3.0", "1", "3.00"}, {}},
    PackCase{"ean8", "96385074", {"4", "Mints", "0.9", "1", "0.90"}, {}},
    PackCase{"weighed_one_and_a_quarter_kg", "2123456012507", {"5", "Cheese", "19.9", "1", "24.88"}, {}},
    PackCase{"weighed_nothing", "2123456000009", {"5", "Cheese", "19.9", "1", "0.00"}, {}},
    PackCase{"weighed_the_most_the_code_holds", "2123456999990", {"5", "Cheese", "19.9", "1", "1989.98"}, {}},
    PackCase{"priced_by_the_scale", "2234567012345", {"6", "Cake", "12.34", "1", "12.34"}, {}},
    PackCase{"product_id_still_sells", "1", {"1", "Tea", "2.5", "1", "2.50"}, {}},
    PackCase{"bad_check_digit", "5449000000997", {},
             "5449000000997 is not a valid EAN-13: its check digit should be 6."},
    PackCase{"weighed_code_with_a_bad_check_digit", "2123456012508", {},
             "2123456012508 is not a valid EAN-13: its check digit should be 7."},
    PackCase{"no_product_has_it", "4006381333931", {}, "No product has the code 4006381333931."},
    PackCase{"scale_prefix_no_product_keeps", "2999999012508", {},
             "No product has the code 2999999012508."}),
    NameField());
// clang-format on

TEST_F(PackCodes, AWeighedLineIsRecordedAsOneAtTheCodesTotal) {
  auto* id = child<QLineEdit>(&*page, "p_id");
  AccessibilityRecorder heard;
  scan(id, "2123456012507");
  if (heard.active()) {
    // The weight is only heard: the cart shows a quantity of 1 beside the price per kilogram, so
    // there 1 x 19.9 would not explain the 24.88.
    EXPECT_EQ(
        heard.announcements(),
        QStringList{"Added Cheese, 1.250 kg at 19.9 per kg, line total 24.88. Total: $24.88."});
  }
  scan(id, "5449000000996");
  QTest::mouseClick(child<QPushButton>(&*page, "checkout_btn"), Qt::LeftButton);
  EXPECT_EQ(dialogs->take(), (std::vector<Box>{{"info", "Success", "Sale Recorded"}}));
  // The sale row takes its total from the code, not from quantity times price, and keeps 1 as the
  // quantity.
  EXPECT_EQ(sales(), (std::vector<Row>{{std::int64_t{5}, std::int64_t{1}, 24.88},
                                       {std::int64_t{2}, std::int64_t{1}, 1.2}}));
  // Stock falls by one piece, from 8 to 7, and not by the 1.25 kg sold.
  EXPECT_EQ(stock(5), Value(std::int64_t{7}));
}

// With no barcodes kept, the digits are treated as an ID only. This code ends in a wrong check
// digit, yet the note says that no product has it and not that the EAN-13 is invalid.
TEST_F(PosTest, WithoutBarcodesKeptACodeIsLookedUpAsAnIdAsBefore) {
  add_product(std::string("Tea"), 2.5, std::int64_t{40}, std::string("Drinks"));
  qputenv(kScannerVariable, "1");
  auto page = open();
  qunsetenv(kScannerVariable);
  scan(child<QLineEdit>(&*page, "p_id"), "5449000000997");
  EXPECT_EQ(child<QLabel>(&*page, "scan_note")->text(), "No product has the code 5449000000997.");
  scan(child<QLineEdit>(&*page, "p_id"), "1");
  EXPECT_EQ(lines(*child<TableView>(&*page, "cart_tree")).size(), 1u);
}

}  // namespace
