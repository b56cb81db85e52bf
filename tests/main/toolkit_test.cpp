/*
 * Checks the toolkit the windows are built from: the guard around event handlers, money and time
 * texts, the table view, themed entries, resource paths and the keeper that holds back scanner
 * input. None of these tests uses the shop fixture; they call functions directly or build a single
 * widget. Where the behaviour depends on events, the test runs a real event loop and timers, or
 * sends key, mouse and help events to the widget and reads back what a user or a screen reader
 * would get.
 */
#include <gtest/gtest.h>

#include <QAbstractItemModelTester>
#include <QAccessible>
#include <QEventLoop>
#include <QHeaderView>
#include <QHelpEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QStyleOptionFrame>
#include <QTest>
#include <QTimer>
#include <QToolTip>
#include <iostream>
#include <stdexcept>

#include "database/sales.h"
#include "main/toolkit/builders.h"
#include "main/toolkit/dialogs.h"
#include "main/toolkit/formatting.h"
#include "main/toolkit/guard.h"
#include "main/toolkit/resources.h"
#include "main/toolkit/table_view.h"
#include "main/toolkit/theme.h"
#include "main/toolkit/widgets.h"
#include "support/case_name.h"
#include "support/fixtures.h"
#include "support/needs.h"

namespace {

KARVEL_NEEDS(Guard, nothing);
TEST(Guard, ReportsTheFailureAndTheEventLoopGoesOn) {
  CaptureStream err(std::cerr);
  QEventLoop loop;
  bool later_ran = false;
  QTimer::singleShot(0, guarded("restock_item", [] { throw std::invalid_argument("bad amount"); }));
  // Runs after the failing timer and is the only thing that quits the loop, so reaching the line
  // after exec() shows that the loop outlived the exception.
  QTimer::singleShot(5, [&] {
    later_ran = true;
    loop.quit();
  });
  loop.exec();
  EXPECT_TRUE(later_ran);
  EXPECT_EQ(err.text(), "Exception in restock_item: std::invalid_argument: bad amount\n");
  // Something thrown that is no std::exception, here an int, is caught as well. The result tells
  // whether the function finished: false after a throw, true otherwise.
  EXPECT_FALSE(guard("other", [] { throw 42; }));
  EXPECT_TRUE(guard("fine", [] {}));
}

struct MoneyCase {
  double amount;
  bool grouped;
  std::string text;
};
void PrintTo(const MoneyCase& c, std::ostream* os) {
  *os << c.amount << (c.grouped ? " grouped" : "");
}

class Money : public testing::TestWithParam<MoneyCase> {};

KARVEL_NEEDS(Money, nothing);
TEST_P(Money, TwoDecimalsByCorrectRoundingMinusAfterTheDollar) {
  EXPECT_EQ(money_text(GetParam().amount, GetParam().grouped), GetParam().text);
}

// Rounding works on the stored binary value: 2.675 is held slightly below that and gives 2.67,
// while 0.125 and 0.375 are exact ties and go to the even digit, 0.12 and 0.38. It also comes
// before the grouping, so 999.999 becomes 1,000.00 with its comma.
INSTANTIATE_TEST_SUITE_P(
    Amounts, Money,
    testing::Values(MoneyCase{0, false, "$0.00"}, MoneyCase{-10, false, "$-10.00"},
                    MoneyCase{0.1 * 3, false, "$0.30"}, MoneyCase{2.675, false, "$2.67"},
                    MoneyCase{0.125, false, "$0.12"}, MoneyCase{0.375, false, "$0.38"},
                    MoneyCase{1234.5, false, "$1234.50"}, MoneyCase{1234.5, true, "$1,234.50"},
                    MoneyCase{-1234567.891, true, "$-1,234,567.89"},
                    MoneyCase{999.999, true, "$1,000.00"}, MoneyCase{100, true, "$100.00"}),
    CaseName());

KARVEL_NEEDS(SaleTime, nothing);
TEST(SaleTime, IsLocalTimeToTheMinute) {
  // The minute may turn during the call: the text is one of the minutes around it.
  const QString before = QDateTime::currentDateTime().toString("yyyy-MM-dd HH:mm");
  // Read between two clock readings. If the minute turns from 10:00 to 10:01 on the way, either
  // text is accepted.
  const QString now = QString::fromStdString(sale_time_now());
  const QString after = QDateTime::currentDateTime().toString("yyyy-MM-dd HH:mm");
  EXPECT_TRUE(now == before || now == after) << now.toStdString();
  // Parsing the text back proves that the format is complete and in the expected order.
  EXPECT_TRUE(QDateTime::fromString(now, "yyyy-MM-dd HH:mm").isValid());
}

KARVEL_NEEDS(TableViewTest, nothing);
TEST(TableViewTest, ShowsDisplayTextsAndReadsBackWholeNumbersAsIntegers) {
  TableView view(nullptr, {"ID", "Name", "Price"}, 90, "Things");
  // Qt's rules for item models, checked on every change below (failures fail the test).
  QAbstractItemModelTester tester(view.model(),
                                  QAbstractItemModelTester::FailureReportingMode::Warning);
  // The rows mix types on purpose: a text that looks like a number, a real number with no
  // fraction, and a number with spaces around it.
  view.append_rows({{std::int64_t{5}, std::string("007"), 12.0},
                    {std::string(" 5 "), std::string("Tea"), std::string("1.5")}});
  auto* model = view.model();
  EXPECT_EQ(model->rowCount(), 2);
  EXPECT_EQ(model->headerData(2, Qt::Horizontal).toString(), "Price");
  EXPECT_EQ(model->index(0, 2).data().toString(), "12.0");
  EXPECT_EQ(model->index(1, 0).data().toString(), " 5 ");
  // Values are read back from the displayed text, so their first type is lost: "007" returns as
  // the integer 7 and " 5 " as 5. "12.0" is not written as a whole number and stays text.
  EXPECT_EQ(view.read_back(0),
            (std::vector<Value>{std::int64_t{5}, std::int64_t{7}, std::string("12.0")}));
  EXPECT_EQ(view.read_back(1),
            (std::vector<Value>{std::int64_t{5}, std::string("Tea"), std::string("1.5")}));
  // No row has the focus until a current index is set, and the result is then empty rather than 0.
  EXPECT_FALSE(view.focused_row());
  view.setCurrentIndex(model->index(1, 0));
  EXPECT_EQ(view.focused_row(), 1);
  EXPECT_EQ(view.selected_rows(), std::vector<int>{1});
  view.remove_row(0);
  EXPECT_EQ(view.row_count(), 1);
  // Run for the model tester's sake; nothing below looks at the rows again.
  view.append_table(view.take_for_reload());
  EXPECT_FALSE(view.showGrid());
  EXPECT_FALSE(view.verticalHeader()->isVisible());
  EXPECT_EQ(view.selectionBehavior(), QAbstractItemView::SelectRows);
  EXPECT_EQ(view.selectionMode(), QAbstractItemView::ExtendedSelection);
  EXPECT_EQ(view.accessibleName(), "Things");
}

TEST(TableViewTest, ACutTextShowsWholeAsItsTooltipAndAWholeOneShowsNone) {
  TableView view(nullptr, {"ID", "Name"}, 70, "Things");
  // With the "y" added this makes 61 characters, too wide for the column in a view of 400 pixels.
  // The "y" at the very end shows that the tooltip holds the text up to its last character.
  const std::string name(60, 'x');
  view.append_rows({{std::int64_t{1}, name + "y"}});
  view.resize(400, 200);
  view.show();
  // The cells have their final geometry, and a tooltip can be placed, only once the window is on
  // screen.
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
  // The tip the view shows, if any (the toolkit's own label, as a user sees it).
  const auto tooltip_at = [&](int column) {
    // The rectangle is in viewport coordinates, so the help event goes to the viewport and not to
    // the view. A missing label and a hidden one both count as no tooltip.
    const QRect cell = view.visualRect(view.model()->index(0, column));
    QHelpEvent help(QEvent::ToolTip, cell.center(), view.viewport()->mapToGlobal(cell.center()));
    QCoreApplication::sendEvent(view.viewport(), &help);
    for (QWidget* w : QApplication::topLevelWidgets())
      if (auto* tip = qobject_cast<QLabel*>(w); tip && tip->objectName() == "qtooltip_label")
        return tip->isVisible() ? tip->text() : QString();
    return QString();
  };
  // The short cell is asked first, before this test has made any tooltip appear that could still
  // be visible.
  EXPECT_EQ(tooltip_at(0), QString());
  EXPECT_EQ(tooltip_at(1).toStdString(), name + "y");
  // A screen reader gets the whole text as the cell's name.
  QAccessibleInterface* table = QAccessible::queryAccessibleInterface(&view);
  ASSERT_NE(table->tableInterface(), nullptr);
  EXPECT_EQ(table->tableInterface()->cellAt(0, 1)->text(QAccessible::Name).toStdString(),
            name + "y");
}

KARVEL_NEEDS(Widgets, nothing);
TEST(Widgets, MaskedEntriesShowStarsAndControlsHaveAccessibleNames) {
  QLineEdit* e = theme::entry(nullptr, "Password", 200);
  e->setEchoMode(QLineEdit::Password);
  QStyleOptionFrame option;
  option.initFrom(e);
  // The masking character comes from the style and not from the entry, so the style is asked the
  // way Qt asks it when drawing.
  EXPECT_EQ(e->style()->styleHint(QStyle::SH_LineEdit_PasswordCharacter, &option, e), '*');
  EXPECT_EQ(e->accessibleName(), "Password");
  EXPECT_EQ(e->width(), 200);
  // The entry was made without a parent, so nothing else frees it.
  delete e;
}

KARVEL_NEEDS(ResourcePath, nothing);
TEST(ResourcePath, BuildTreeRunsInTheInstalledLayout) {
  // The tests run from <build>/bin beside <build>/share/karvel_pro, which holds the icon.
  ASSERT_FALSE(packaged_resource_dir().isEmpty());
  EXPECT_EQ(resource_path("app_icon.ico"), packaged_resource_dir() + "/app_icon.ico");
  // An icon made from a file that cannot be read need not be null, but it has no sizes, which
  // makes this the reliable check.
  EXPECT_FALSE(load_app_icon().availableSizes().isEmpty());
  EXPECT_EQ(resource_path("missing.ico"), packaged_resource_dir() + "/missing.ico");
}

TEST(TableViewTest, SelectionEventsComeOnceTheFocusedRowHasMoved) {
  TableView view(nullptr, {"ID", "Name"}, 90, "Things");
  view.append_rows({{std::int64_t{1}, std::string("a")},
                    {std::int64_t{2}, std::string("b")},
                    {std::int64_t{3}, std::string("c")}});
  view.resize(300, 200);
  view.show();
  // Holds the focused row as it was inside each handler. An event sent before the focus moved
  // would record the old row, so the Down key would add 0 instead of 1.
  std::vector<std::optional<int>> heard;  // the focused row as each event saw it
  QObject::connect(&view, &TableView::selection_changed,
                   [&] { heard.push_back(view.focused_row()); });
  view.setFocus();
  QTest::mouseClick(view.viewport(), Qt::LeftButton, {},
                    view.visualRect(view.model()->index(0, 1)).center());
  QTest::keyClick(&view, Qt::Key_Down);
  EXPECT_EQ(heard, (std::vector<std::optional<int>>{0, 1}));
  // Moving the focus alone is no selection change.
  QTest::keyClick(&view, Qt::Key_Down, Qt::ControlModifier);
  // Ctrl+Down takes the focus to row 2 while row 1 stays selected, so the two are separate states
  // and no third event is heard.
  EXPECT_EQ(heard.size(), 2u);
  EXPECT_EQ(view.focused_row(), 2);
  EXPECT_EQ(view.selected_rows(), std::vector<int>{1});
  // Shift+click selects the range from the row clicked last; Ctrl+click toggles single rows.
  QTest::mouseClick(view.viewport(), Qt::LeftButton, {},
                    view.visualRect(view.model()->index(0, 0)).center());
  QTest::mouseClick(view.viewport(), Qt::LeftButton, Qt::ShiftModifier,
                    view.visualRect(view.model()->index(2, 0)).center());
  EXPECT_EQ(view.selected_rows(), (std::vector<int>{0, 1, 2}));
  QTest::mouseClick(view.viewport(), Qt::LeftButton, Qt::ControlModifier,
                    view.visualRect(view.model()->index(1, 0)).center());
  // The toggle takes row 1 out of the range 0 to 2.
  EXPECT_EQ(view.selected_rows(), (std::vector<int>{0, 2}));
  EXPECT_EQ(heard.back(), 1);  // Ctrl+click moves the focus to the clicked row
  // A screen reader reads the rows and cells.
  QAccessibleInterface* table = QAccessible::queryAccessibleInterface(&view);
  ASSERT_NE(table->tableInterface(), nullptr);
  EXPECT_EQ(table->tableInterface()->rowCount(), 3);
  EXPECT_EQ(table->tableInterface()->cellAt(2, 1)->text(QAccessible::Name), "c");
}

// A box that appears while a scanner types: the rest of the scan and its Return are kept from
// the box (which stays up), and a Return a hand presses later closes it as always.
KARVEL_NEEDS(ScanKeeperTest, nothing);
TEST(ScanKeeperTest, KeepsAScanFromABoxThatAppearsAsItIsTypedAndLetsAHandCloseIt) {
  const auto box = QtDialogs::message_box(QMessageBox::Critical, "Error", "Receipt not printed.");
  // Created before the box is shown, so it is in place when the first key arrives. The optional
  // allows it to be destroyed halfway through the test.
  std::optional<ScanKeeper> keeper(std::in_place);
  bool up_after_the_scan = false;
  // The timers run inside the box's own event loop and are dropped if the box is destroyed. The
  // keys go to whatever has the focus, as a scanner's would; a Return that got through would press
  // the box's button.
  QTimer::singleShot(50, box.get(), [&] {
    QTest::keyClicks(QApplication::focusWidget(), "00000996");
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
  });
  // Well after the scan and well before the Return by hand at 1300 ms, so a box closed by the scan
  // is noticed here.
  QTimer::singleShot(400, box.get(), [&] { up_after_the_scan = box->isVisible(); });
  QTimer::singleShot(1300, box.get(),
                     [&] { QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return); });
  QTimer::singleShot(5000, box.get(), [&] { box->done(-1); });  // never a hung test
  // Only the fallback at 5000 ms ends the box with -1; any other result means that the later
  // Return closed it.
  EXPECT_NE(box->exec(), -1);
  EXPECT_TRUE(up_after_the_scan);
  // The Return is not part of the held text; it is reported through ended().
  EXPECT_EQ(keeper->held(), "00000996");
  EXPECT_TRUE(keeper->ended());
  keeper.reset();
  // Gone, it holds nothing more.
  QLineEdit entry;
  QTest::keyClicks(&entry, "12");
  EXPECT_EQ(entry.text(), "12");
}

}  // namespace
