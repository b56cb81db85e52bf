/*
 * Drives the reports page as a user would, by pressing its buttons and typing in its date entries,
 * then checks the table, the dialogs and the sales left in the database. The fixture fills the
 * shop with three products and five sales before each test, and its helpers turn the page's table
 * back into plain text for comparison. A test opens the page, loads a report, and then filters,
 * exports or deletes from it. Answers to dialogs are queued before the press that raises them, and
 * taking the recorded boxes afterwards shows what the user was told.
 */
#include "admin_pages/reports_page.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <iostream>

#include "admin_pages/business_tools_page.h"
#include "admin_pages/settings_page.h"
#include "database/schema.h"
#include "main/toolkit/row_model.h"
#include "main/toolkit/table_view.h"
#include "main/toolkit/theme.h"
#include "support/accessibility.h"
#include "support/case_name.h"
#include "support/child.h"
#include "support/fixtures.h"

namespace {

// Shared fixture. The expected IDs and totals in the tests below all rest on the rows inserted
// here, so a changed seed row means reworking them.
class ReportsTest : public ShopTest {
 protected:
  // The base set-up runs first because the inserts need its database. Products get IDs 1, 2 and 3
  // by order of insertion, and the sales refer to them by those numbers.
  void SetUp() override {
    ShopTest::SetUp();
    // Tea (1, Drinks), Jam (2, Food, deleted later), Rice (3, Food).
    add_product(std::string("Tea"), 2.5, std::int64_t{10}, std::string("Drinks"));
    // The last argument marks Jam as deleted, so its sale shows whether reports still count
    // products no longer in use.
    add_product(std::string("Jam"), 4.0, std::int64_t{10}, std::string("Food"), 1);
    add_product(std::string("Rice"), 1.0, std::int64_t{10}, std::string("Food"));
    // The rows become sales 1 to 5. Sales 2 and 3 sit on the last and first minute of the same
    // day, to test the edges of a date filter. Sale 5 names product 99, which does not exist:
    // reports list four sales while the table holds five.
    sql("INSERT INTO sales (product_id, qty, total_price, date) VALUES "
        "(1, 2, 5.0, '2024-01-04 09:00'), (2, 1, 4.0, '2024-01-05 23:59'), "
        "(3, 3, 3.0, '2024-01-05 00:00'), (1, 1, 2.5, '2024-01-06 12:30'), "
        "(99, 1, 7.0, '2024-01-05 10:00')");
  }
  std::unique_ptr<ReportsPage> open() { return shown_page<ReportsPage>(); }
  // The name is the button's object name and must exist on the page, since the result of the
  // lookup is used unchecked.
  static void press(ReportsPage& page, const char* name) {
    page.findChild<QPushButton*>(name)->click();
  }
  static QStringList headings(const ReportsPage& page) {
    return child<TableView>(&page, "tree")->row_model()->headings();
  }
  // Reads five columns whatever the report, so a category row, which fills three, ends in two
  // empty strings.
  static std::vector<QStringList> shown(const ReportsPage& page) {
    std::vector<QStringList> out;
    for (int r = 0; r < child<TableView>(&page, "tree")->row_count(); ++r) {
      QStringList row;
      for (int c = 0; c < 5; ++c)
        row << child<TableView>(&page, "tree")->row_model()->display(r, c);
      out.push_back(row);
    }
    return out;
  }
  // Takes the first column, which holds sale IDs in the sold-products report but category names in
  // the summary.
  static QStringList sale_ids(const ReportsPage& page) {
    QStringList ids;
    for (const auto& row : shown(page)) ids << row[0];
    return ids;
  }
};

// A report's load is said with its count; an empty export, and a date the filter cannot read,
// are said too, with nothing shown.
TEST_F(ReportsTest, EachLoadIsHeardWithItsCountAndEachSilentRefusalWithItsReason) {
  // The recorder exists before the page does. Where the platform offers no accessibility there is
  // nothing to hear, so the test is skipped instead of failing.
  AccessibilityRecorder heard;
  if (!heard.active()) GTEST_SKIP() << "no accessibility on this platform";
  auto page = open();
  // Works a button by the space key and returns what was announced for that press alone, so each
  // expectation below stands by itself.
  const auto press_key = [&](const char* name) { return heard.after_space_on(&*page, name); };
  // Clears each entry before typing, because typed keys add to the text already there.
  const auto dates = [&](const QString& from, const QString& to) {
    for (auto [entry, text] : {std::pair{"from_date", from}, std::pair{"to_date", to}}) {
      child<QLineEdit>(&*page, entry)->clear();
      QTest::keyClicks(child<QLineEdit>(&*page, entry), text);
    }
  };
  // No report has been loaded yet, so both exports have an empty table before them.
  EXPECT_EQ(press_key("excel_btn"), QStringList{"Nothing to export."});
  EXPECT_EQ(press_key("pdf_btn"), QStringList{"Nothing to export."});
  EXPECT_EQ(press_key("sold_btn"), QStringList{"4 sales listed."});
  EXPECT_EQ(press_key("cat_btn"), QStringList{"2 categories listed."});
  // With the same day at both ends, sales 2 and 3 remain: the end date takes in its whole day, up
  // to 23:59.
  dates("2024-01-05", "2024-01-05");
  EXPECT_EQ(press_key("filter_btn"), QStringList{"2 sales listed."});
  dates("2025-01-01", "2025-12-31");
  EXPECT_EQ(press_key("filter_btn"), QStringList{"No sales between these dates."});
  dates("05/01/2024", "");
  EXPECT_EQ(press_key("filter_btn"), QStringList{"The dates must be written YYYY-MM-DD."});
  EXPECT_EQ(press_key("clear_btn"), QStringList{"4 sales listed."});
  // Everything above was announced without a dialog, the refusals included.
  EXPECT_TRUE(dialogs->take().empty());
}

// The settings page must be found without its tab ever being opened, which shows that it is not
// built on first use.
TEST_F(ReportsTest, BusinessToolsHoldsReportsFirstAndSettingsBothBuiltAtOnce) {
  BusinessToolsPage tools(nullptr);
  ASSERT_EQ(child<QTabWidget>(&tools, "tabs")->count(), 2);
  EXPECT_EQ(child<QTabWidget>(&tools, "tabs")->tabText(0), "Reports");
  EXPECT_EQ(child<QTabWidget>(&tools, "tabs")->tabText(1), "Settings");
  EXPECT_EQ(child<QTabWidget>(&tools, "tabs")->currentWidget(),
            child<ReportsPage>(&tools, "ReportsPage"));
  EXPECT_EQ(child<QTabWidget>(&tools, "tabs")->widget(1),
            child<SettingsPage>(&tools, "SettingsPage"));
  // Until a report is loaded the table has five placeholder headings and no rows.
  EXPECT_EQ(headings(*child<ReportsPage>(&tools, "ReportsPage")),
            (QStringList{"-", "-", "-", "-", "-"}));
  EXPECT_EQ(child<TableView>(child<ReportsPage>(&tools, "ReportsPage"), "tree")->row_count(), 0);
}

TEST_F(ReportsTest, SoldProductsListsEverySaleWithItsProductNewestFirst) {
  auto page = open();
  press(*page, "sold_btn");
  // Newest first means by date and not by ID: sale 2 at 23:59 comes before sale 3 at 00:00 of the
  // same day.
  EXPECT_EQ(headings(*page), (QStringList{"Sale ID", "Product", "Qty", "Total", "Date"}));
  // Sale 5's product does not exist; Jam was deleted and is still listed.
  EXPECT_EQ(shown(*page), (std::vector<QStringList>{{"4", "Tea", "1", "2.5", "2024-01-06 12:30"},
                                                    {"2", "Jam", "1", "4.0", "2024-01-05 23:59"},
                                                    {"3", "Rice", "3", "3.0", "2024-01-05 00:00"},
                                                    {"1", "Tea", "2", "5.0", "2024-01-04 09:00"}}));
}

// One pair of entries, typed exactly as given, and the sale IDs expected in the order shown.
struct FilterCase {
  const char* name;
  QString from;
  QString to;
  QStringList ids;
};
// GoogleTest finds this overload by the argument's type and prints the case's name in place of its
// raw bytes.
void PrintTo(const FilterCase& c, std::ostream* os) { *os << c.name; }

class ReportsFilter : public ReportsTest, public testing::WithParamInterface<FilterCase> {};

// Each case starts from a fresh page with empty entries, so the text can be typed without clearing
// first.
TEST_P(ReportsFilter, KeepsTheSalesOfTheGivenDays) {
  auto page = open();
  QTest::keyClicks(child<QLineEdit>(&*page, "from_date"), GetParam().from);
  QTest::keyClicks(child<QLineEdit>(&*page, "to_date"), GetParam().to);
  press(*page, "filter_btn");
  EXPECT_EQ(sale_ids(*page), GetParam().ids);
  // "Sold Products" applies the entries too; only "Clear Filter" brings every sale back.
  press(*page, "sold_btn");
  EXPECT_EQ(sale_ids(*page), GetParam().ids);
  press(*page, "clear_btn");
  EXPECT_EQ(child<QLineEdit>(&*page, "from_date")->text(), "");
  // Clearing empties the entries and also reloads the list, with no further press needed.
  EXPECT_EQ(sale_ids(*page), (QStringList{"4", "2", "3", "1"}));
  EXPECT_TRUE(dialogs->take().empty());
}

// An empty or blank entry sets no limit, and spaces around a date are ignored. Times are dropped:
// from 23:00 to 01:00 on one day would be a reversed range, yet both sales of that day are kept.
// Text that is not a full YYYY-MM-DD date, such as 2024-1-5, lists nothing.
INSTANTIATE_TEST_SUITE_P(
    Entries, ReportsFilter,
    testing::Values(FilterCase{"from only", "2024-01-05", "", {"4", "2", "3"}},
                    FilterCase{"to only", "", "2024-01-05", {"2", "3", "1"}},
                    FilterCase{"both", "2024-01-05", "2024-01-06", {"4", "2", "3"}},
                    FilterCase{"same day", "2024-01-05", "2024-01-05", {"2", "3"}},
                    FilterCase{"from after to", "2024-01-06", "2024-01-04", {}},
                    FilterCase{"blanks only", "   ", " ", {"4", "2", "3", "1"}},
                    FilterCase{"padded", " 2024-01-06 ", "", {"4"}},
                    FilterCase{"with a time", "2024-01-05 23:00", "2024-01-05 01:00", {"2", "3"}},
                    FilterCase{"unreadable", "2024-1-5", "", {}},
                    FilterCase{"injection", "' OR 1=1 --", "", {}}),
    CaseName());

// The table is dropped after the page is built, so the failure comes from the report's own query.
// The expected text has two forms, one for each database engine.
TEST_F(ReportsTest, ALoadFailureSaysSoAndKeepsNoRows) {
  SERVER_MESSAGES_IN_ENGLISH();
  auto page = open();
  sql("DROP TABLE products");
  press(*page, "sold_btn");
  EXPECT_EQ(dialogs->take(),
            (std::vector<Box>{{"error", "Error",
                               "Failed to load sold products:\n" +
                                   engine_text("no such table: products",
                                               "relation \"products\" does not exist")}}));
  EXPECT_EQ(child<TableView>(&*page, "tree")->row_count(), 0);
}

TEST_F(ReportsTest, CategorySummaryIgnoresTheDatesAndCountsDeletedProducts) {
  auto page = open();
  // No sale is this late, so a summary that used the date entry would come out empty.
  QTest::keyClicks(child<QLineEdit>(&*page, "from_date"), "2030-01-01");
  press(*page, "cat_btn");
  EXPECT_EQ(headings(*page), (QStringList{"Category", "Items Sold", "Total Revenue", "", ""}));
  // Drinks adds sales 1 and 4: 2 + 1 items and 5.0 + 2.5. Food adds Jam's and Rice's: 1 + 3 items
  // and 4.0 + 3.0. Sale 5 has no product and so no category.
  EXPECT_EQ(shown(*page), (std::vector<QStringList>{{"Drinks", "3", "7.5", "", ""},
                                                    {"Food", "4", "7.0", "", ""}}));
}

// The added quantity is the largest signed 64-bit number, so adding Food's other 4 items
// overflows. The error arises while the rows are being read, after Drinks has arrived.
TEST_F(ReportsTest, CategorySummaryKeepsTheRowsReadBeforeAFailure) {
  SQLITE_FILE_ONLY();  // the server sums beyond 64 bits
  // Food's quantities overflow SQLite's integer SUM; Drinks comes first and is shown.
  sql("INSERT INTO sales (product_id, qty, total_price, date) VALUES "
      "(3, 9223372036854775807, 1.0, '2024-01-07 10:00')");
  auto page = open();
  // The capture must be in place before the press, because the message is written while the report
  // loads.
  CaptureStream err(std::cerr);
  press(*page, "cat_btn");
  EXPECT_NE(err.text().find("integer overflow"), std::string::npos) << err.text();
  EXPECT_EQ(shown(*page), (std::vector<QStringList>{{"Drinks", "3", "7.5", "", ""}}));
}

// An invalid value means the model sets no alignment of its own, for cells or for headings, which
// leaves the choice to the view.
TEST_F(ReportsTest, TheReportTableKeepsTheToolkitsAlignment) {
  auto page = open();
  press(*page, "sold_btn");
  const QAbstractItemModel* model = child<TableView>(&*page, "tree")->model();
  EXPECT_FALSE(model->index(0, 0).data(Qt::TextAlignmentRole).isValid());
  EXPECT_FALSE(model->headerData(0, Qt::Horizontal, Qt::TextAlignmentRole).isValid());
}

// The fill a button shows while the pointer is over it, away from its text.
QColor hovered_fill(QPushButton* button) {
  // The first move brings the pointer into the window, the second onto the button.
  QTest::mouseMove(button->window(), QPoint(1, 1));
  // Six pixels from the left edge and halfway down lies on the fill; the same point is read from
  // the picture below.
  QTest::mouseMove(button, QPoint(6, button->height() / 2));
  QApplication::processEvents();
  // The events are processed before the picture is taken, so the button has already taken on its
  // hover look.
  const QImage shot = button->grab().toImage();
  return shot.pixelColor(6, shot.height() / 2);
}

// The pages are both shown for real, since the hover colour depends on mouse moves reaching their
// windows.
TEST_F(ReportsTest, ExportAndBrandingButtonsTakeTheThemesHoverColour) {
  auto reports = open();
  SettingsPage settings(nullptr);
  settings.setGeometry(1200, 0, 800, 500);  // beside the reports, not under them
  settings.show();
  for (QPushButton* button :
       {reports->findChild<QPushButton*>("pdf_btn"), reports->findChild<QPushButton*>("excel_btn"),
        settings.findChild<QPushButton*>("banner_btn"),
        settings.findChild<QPushButton*>("logo_btn")})
    EXPECT_EQ(hovered_fill(button).name(), QString(theme::kAccentHover))
        << button->text().toStdString();
  // The backup keeps the hover colour of its own.
  EXPECT_EQ(hovered_fill(settings.findChild<QPushButton*>("backup_btn")).name(), "#ef6c00");
}

// Goes through the two ways a delete stops early: no row selected, which warns without asking, and
// a question answered with no.
TEST_F(ReportsTest, DeleteNeedsASelectionAndAYes) {
  auto page = open();
  press(*page, "delete_btn");
  EXPECT_EQ(
      dialogs->take(),
      (std::vector<Box>{{"warning", "No Selection", "Please select a sale record to delete."}}));
  press(*page, "sold_btn");
  child<TableView>(&*page, "tree")->selectRow(0);
  // Queued before the press, as the question is asked and answered while the click is still being
  // handled.
  dialogs->answer_yes_no(false);
  press(*page, "delete_btn");
  EXPECT_EQ(dialogs->take(),
            (std::vector<Box>{{"question", "Confirm Delete",
                               "Are you sure you want to delete the selected sale record(s)? "
                               "This action cannot be undone."}}));
  // Five sales in the database against four rows in the view: the difference is sale 5, which has
  // no product.
  EXPECT_EQ(rows("SELECT COUNT(*) FROM sales")[0][0], Value(std::int64_t{5}));
  EXPECT_EQ(child<TableView>(&*page, "tree")->row_count(), 4);
}

TEST_F(ReportsTest, DeletingTwoSalesRemovesBothInOneCommitAndLeavesTheStock) {
  auto page = open();
  press(*page, "sold_btn");
  child<TableView>(&*page, "tree")->selectRow(0);
  // A Ctrl-click adds the third row to the selection and keeps the first. The point is worked out
  // from the cell's rectangle, so it must go to the viewport, whose coordinates those are.
  QTest::mouseClick(child<TableView>(&*page, "tree")->viewport(), Qt::LeftButton,
                    Qt::ControlModifier,
                    child<TableView>(&*page, "tree")
                        ->visualRect(child<TableView>(&*page, "tree")->model()->index(2, 1))
                        .center());
  // Rows 0 and 2 are sales 4 and 3. Stopping here on a wrong selection keeps the later checks from
  // blaming the delete.
  ASSERT_EQ(child<TableView>(&*page, "tree")->selected_rows(), (std::vector<int>{0, 2}));
  dialogs->answer_yes_no(true);
  press(*page, "delete_btn");
  const auto boxes = dialogs->take();
  ASSERT_EQ(boxes.size(), 2u);
  EXPECT_EQ(boxes[1], (Box{"info", "Success", "Selected sale record(s) deleted."}));
  EXPECT_EQ(sale_ids(*page), (QStringList{"2", "1"}));
  // Sale 5 stays, although no report shows it.
  EXPECT_EQ(rows("SELECT id FROM sales ORDER BY id"),
            (std::vector<Row>{{std::int64_t{1}}, {std::int64_t{2}}, {std::int64_t{5}}}));
  // Three products with 10 each, Jam included: deleting a sale's record does not put its items
  // back in stock.
  EXPECT_EQ(rows("SELECT SUM(stock) FROM products")[0][0], Value(std::int64_t{30}));
}

// The rows go in view order, 4, 2, 3, 1, so two deletes have already succeeded when the refusal
// comes, and both must be undone.
TEST_F(ReportsTest, AFailedDeleteKeepsEverySale) {
  auto page = open();
  press(*page, "sold_btn");
  child<TableView>(&*page, "tree")->selectAll();
  // The third delete fails: nothing may be committed.
  add_refusal("stop", "BEFORE DELETE ON sales", "old.id = 3", "locked record");
  dialogs->answer_yes_no(true);
  press(*page, "delete_btn");
  const auto boxes = dialogs->take();
  ASSERT_EQ(boxes.size(), 2u);
  EXPECT_EQ(boxes[1], (Box{"error", "Error", "Failed to delete records:\nlocked record"}));
  EXPECT_EQ(rows("SELECT COUNT(*) FROM sales")[0][0], Value(std::int64_t{5}));
  // The view still shows what the database keeps.
  EXPECT_EQ(child<TableView>(&*page, "tree")->row_count(), 4);
}

// The rows must be in ascending order, because the list is compared as it stands with the table's
// selection.
struct ManyDeleteCase {
  const char* name;
  std::vector<int> rows;  // of the sold-products report, newest first: sales 4, 2, 3, 1
  QStringList kept;
};
void PrintTo(const ManyDeleteCase& c, std::ostream* os) { *os << c.name; }

class ReportsManyDelete : public ReportsTest, public testing::WithParamInterface<ManyDeleteCase> {};

// The view changes in one step, once the deletes are committed: another till may write then.
TEST_P(ReportsManyDelete, UpdatesTheViewInOneStepAfterTheCommit) {
  auto page = open();
  press(*page, "sold_btn");
  // The first row is selected outright and the others are added by Ctrl-click, which builds
  // selections with gaps as a user would.
  child<TableView>(&*page, "tree")->selectRow(GetParam().rows.front());
  for (std::size_t i = 1; i < GetParam().rows.size(); ++i)
    QTest::mouseClick(
        child<TableView>(&*page, "tree")->viewport(), Qt::LeftButton, Qt::ControlModifier,
        child<TableView>(&*page, "tree")
            ->visualRect(child<TableView>(&*page, "tree")->model()->index(GetParam().rows[i], 1))
            .center());
  ASSERT_EQ(child<TableView>(&*page, "tree")->selected_rows(), GetParam().rows);

  // Count of the model's change signals, with the result of one write attempt for each.
  int steps = 0;
  std::vector<bool> other_till_could_write;
  // Runs just before the rows change. A second connection asks for the write lock: with the page's
  // transaction still open it would be refused at once, so success shows that the commit came
  // first.
  auto on_step = [&] {
    ++steps;
    sqlite3* other = nullptr;
    sqlite3_open("karvel_pro.db", &other);  // waits for no lock
    other_till_could_write.push_back(
        sqlite3_exec(other, "BEGIN IMMEDIATE; ROLLBACK", nullptr, nullptr, nullptr) == SQLITE_OK);
    sqlite3_close(other);
  };
  QAbstractItemModel* model = child<TableView>(&*page, "tree")->model();
  // Rows may go by removal or by a full reset, so both signals are counted. Removing the scattered
  // case block by block would give two steps, for row 0 and for rows 2 to 3.
  QObject::connect(model, &QAbstractItemModel::rowsAboutToBeRemoved, on_step);
  QObject::connect(model, &QAbstractItemModel::modelAboutToBeReset, on_step);
  dialogs->answer_yes_no(true);
  press(*page, "delete_btn");
  EXPECT_EQ(dialogs->take().back(), (Box{"info", "Success", "Selected sale record(s) deleted."}));
  EXPECT_EQ(steps, 1);
  EXPECT_EQ(other_till_could_write, std::vector<bool>{true});
  EXPECT_EQ(sale_ids(*page), GetParam().kept);
  // Even with every row deleted one sale is left, 5 - 4 = 1, the one without a product.
  EXPECT_EQ(rows("SELECT COUNT(*) FROM sales")[0][0],
            Value(static_cast<std::int64_t>(5 - GetParam().rows.size())));
}

// Covers neighbouring rows, rows with a gap, and the whole list. Rows 1 and 2, for example, are
// sales 2 and 3, so 4 and 1 are kept.
INSTANTIATE_TEST_SUITE_P(Selections, ReportsManyDelete,
                         testing::Values(ManyDeleteCase{"one_block", {1, 2}, {"4", "1"}},
                                         ManyDeleteCase{"scattered", {0, 2, 3}, {"2"}},
                                         ManyDeleteCase{"every_row", {0, 1, 2, 3}, {}}),
                         NameField());

// With one category for all products the summary has a single row, whose first cell reads 5, the
// ID of an existing sale. A delete that trusted the first column would remove that sale.
TEST_F(ReportsTest, DeleteInTheCategorySummaryDeletesNothing) {
  sql("UPDATE products SET category='5'");  // a category that reads like a sale ID
  auto page = open();
  press(*page, "cat_btn");
  child<TableView>(&*page, "tree")->selectAll();
  // The refusal comes before any question, so no answer is queued.
  press(*page, "delete_btn");
  EXPECT_EQ(
      dialogs->take(),
      (std::vector<Box>{
          {"error", "Error", "Sale records can be deleted from the Sold Products report only."}}));
  EXPECT_EQ(rows("SELECT COUNT(*) FROM sales")[0][0], Value(std::int64_t{5}));
  EXPECT_EQ(child<TableView>(&*page, "tree")->row_count(), 1);
}

}  // namespace
