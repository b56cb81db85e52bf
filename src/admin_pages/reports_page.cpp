/*
 * Builds the reports page and runs its actions on one shared table, `tree`. Both loaders follow
 * the same path: they set the report's headings, take a `CellTable` from `tree`, let a database
 * query fill it, hand it back with `append_table` and announce the count. The headings now in
 * `tree` also tell which report is shown, and deletion relies on that. The date fields are read at
 * each load of the sold products and not kept elsewhere. Button clicks reach the methods through
 * `guarded`, which receives what they throw.
 */
#include "admin_pages/reports_page.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QVBoxLayout>

#include "admin_pages/report_export.h"
#include "database/sales.h"
#include "main/toolkit/builders.h"
#include "main/toolkit/dialogs.h"
#include "main/toolkit/failure.h"
#include "main/toolkit/guard.h"
#include "main/toolkit/record_page.h"
#include "main/toolkit/row_model.h"
#include "main/toolkit/table_view.h"
#include "main/toolkit/theme.h"
#include "main/toolkit/widgets.h"

using theme::named;

namespace {

// Shown until a first report is loaded: the constructor runs no query. Five columns, as in both
// reports.
const QStringList kNoReport{"-", "-", "-", "-", "-"};
// Also the mark by which `delete_selected` knows this report, so the table must get exactly this
// list. "Sale ID" has to stay first, because deletion reads the IDs from column 0.
const QStringList kSoldHeadings{"Sale ID", "Product", "Qty", "Total", "Date"};

// A field holding only spaces comes out empty, which `say_sold_listed` counts as no date given.
std::string trimmed(const QLineEdit* entry) { return entry->text().trimmed().toStdString(); }

}  // namespace

// The two rows of controls are connected before `tree` exists. That works because their handlers
// capture `this` and read `tree` only when clicked.
ReportsPage::ReportsPage(QWidget* parent) : QFrame(parent) {
  setObjectName("ReportsPage");
  setStyleSheet("#ReportsPage { background: transparent; }");
  auto* page = new QVBoxLayout(this);
  page->setContentsMargins(0, 0, 0, 0);
  page->setSpacing(0);
  theme::add_page_title(page, this, "Reports");
  add_filter_row(page);
  add_report_buttons(page);
  tree = named(new TableView(this, kNoReport, 0, "Report"), "tree");
  theme::add_padded(page, tree, 20, 10, 1);
}

void ReportsPage::add_filter_row(QVBoxLayout* page) {
  // The filter row folds its buttons under the dates where the page is narrow.
  auto* filter_row = named(new QFrame(this), "filter_row");
  filter_row->setStyleSheet("#filter_row { background: transparent; }");
  auto* filter = new QGridLayout(filter_row);
  filter->setContentsMargins(0, 0, 0, 0);
  filter->setSpacing(0);
  auto* from_label = theme::label(this, "From (YYYY-MM-DD):", QFont());
  from_date = named(theme::entry(this, {}, 120), "from_date");
  from_date->setAccessibleName("From (YYYY-MM-DD):");
  from_label->setBuddy(from_date);
  auto* to_label = theme::label(this, "To (YYYY-MM-DD):", QFont());
  to_date = named(theme::entry(this, {}, 120), "to_date");
  to_date->setAccessibleName("To (YYYY-MM-DD):");
  to_label->setBuddy(to_date);
  auto* filter_btn = named(theme::button(this, "Filter Sold Products"), "filter_btn");
  auto* clear_btn = named(theme::button(this, "Clear Filter"), "clear_btn");
  filter_btn->setMinimumWidth(150);
  clear_btn->setMinimumWidth(100);
  theme::form_row(filter, {{from_label, 5},
                           {from_date, 5},
                           {to_label, 5},
                           {to_date, 5},
                           {filter_btn, 10},
                           {clear_btn, 5}});
  filter->setColumnStretch(6, 1);
  fold_when_narrow(filter_row, filter);
  theme::add_padded(page, filter_row, 20, 5);
  connect(filter_btn, &QPushButton::clicked, this, guarded("load_sold", [this] { load_sold(); }));
  connect(clear_btn, &QPushButton::clicked, this,
          guarded("clear_filter", [this] { clear_filter(); }));
}

void ReportsPage::add_report_buttons(QVBoxLayout* page) {
  // Padding goes on both sides and the row's own spacing is 0, so neighbours add up: 5 + 5 = 10
  // between the first two buttons, 5 + 10 = 15 before the delete button.
  auto pack = [](QHBoxLayout* row, QWidget* w, int padding) {
    row->addSpacing(padding);
    row->addWidget(w);
    row->addSpacing(padding);
  };
  auto* buttons = new QHBoxLayout;
  buttons->setContentsMargins(20, 5, 20, 5);
  buttons->setSpacing(0);
  auto* sold_btn = named(theme::button(this, "Sold Products"), "sold_btn");
  auto* cat_btn = named(theme::button(this, "Category Summary"), "cat_btn");
  auto* delete_btn =
      named(theme::button(this, "Delete Selected", 0, theme::kDeleteColour, theme::kDeleteHover),
            "delete_btn");
  auto* pdf_btn = named(
      theme::button(this, "Export PDF", 0, theme::kPdfColour, theme::kAccentHover), "pdf_btn");
  auto* excel_btn =
      named(theme::button(this, "Export Excel", 0, theme::kExcelColour, theme::kAccentHover),
            "excel_btn");
  for (QPushButton* b : {sold_btn, cat_btn, delete_btn, pdf_btn, excel_btn})
    b->setMinimumWidth(110);
  pack(buttons, sold_btn, 5);
  pack(buttons, cat_btn, 5);
  pack(buttons, delete_btn, 10);
  // Takes the spare width, which keeps the export buttons at the right edge, away from the others.
  buttons->addStretch(1);
  pack(buttons, pdf_btn, 5);
  pack(buttons, excel_btn, 5);
  page->addLayout(buttons);

  connect(sold_btn, &QPushButton::clicked, this, guarded("load_sold", [this] { load_sold(); }));
  connect(cat_btn, &QPushButton::clicked, this, guarded("load_cat", [this] { load_cat(); }));
  connect(delete_btn, &QPushButton::clicked, this,
          guarded("delete_selected", [this] { delete_selected(); }));
  connect(excel_btn, &QPushButton::clicked, this,
          guarded("export", [this] { export_report("excel"); }));
  connect(pdf_btn, &QPushButton::clicked, this,
          guarded("export", [this] { export_report("pdf"); }));
}

void ReportsPage::load_sold() {
  tree->set_headings(kSoldHeadings);
  CellTable cells = tree->take_for_reload();
  // The dates go to the query as typed, without a check here. Their form is looked at only
  // afterwards, to explain an empty result.
  const std::string from = trimmed(from_date);
  const std::string to = trimmed(to_date);
  // The failure is caught as text instead of leaving the method, so the append below runs in
  // either case.
  const auto failure = failure_of([&] { sold_products(from, to, cells); });
  // Rows read before a failure are shown all the same.
  tree->append_table(std::move(cells));
  // Returns before the announcement, so the count of a partly read report is not told as its
  // result.
  if (failure) return dialogs().error("Error", "Failed to load sold products:\n" + *failure);
  say_sold_listed(from, to);
}

// The report's count, heard after a load; a date the filter could not read is the likely
// reason for an empty one.
void ReportsPage::say_sold_listed(const std::string& from, const std::string& to) {
  // Tests the shape only, not the calendar. With no rows found, "2024-1-5" brings the hint about
  // the format, while "2024-13-45" passes and is answered with "No sales between these dates."
  const QRegularExpression day(QStringLiteral("^\\d{4}-\\d{2}-\\d{2}$"));
  const auto unreadable = [&](const std::string& text) {
    return !text.empty() && !day.match(QString::fromStdString(text)).hasMatch();
  };
  const int count = tree->row_count();
  // The hint about the format comes before the general message, since an unreadable date also
  // counts as a date given. Once there are rows, the count is announced whatever the fields hold.
  if (count == 0 && (unreadable(from) || unreadable(to)))
    announce(tree, "The dates must be written YYYY-MM-DD.");
  else if (count == 0 && (!from.empty() || !to.empty()))
    announce(tree, "No sales between these dates.");
  else
    announce(tree, listed_text(count, "sale", "sales"));
}

// The fields must be emptied first, because `load_sold` reads them. This also switches the table
// to the sold products when the category summary was shown.
void ReportsPage::clear_filter() {
  from_date->clear();
  to_date->clear();
  load_sold();
}

// The date fields play no part here: the summary is asked for without them.
void ReportsPage::load_cat() {
  tree->set_headings(kCategorySummaryHeadings);
  CellTable cells = tree->take_for_reload();
  // Rows read before a failure are shown all the same; the failure then goes to the guard.
  try {
    category_summary(cells);
  } catch (...) {
    // Has to come before the rethrow, or the rows already read would be lost with `cells`. The
    // rethrow also skips the announcement.
    tree->append_table(std::move(cells));
    throw;
  }
  tree->append_table(std::move(cells));
  announce(tree, listed_text(tree->row_count(), "category", "categories"));
}

void ReportsPage::delete_selected() {
  // These row numbers are used twice, first to read the IDs and later to remove the same rows, so
  // the table must keep its order in between.
  std::vector<int> selected = tree->selected_rows();
  if (selected.empty()) {
    dialogs().warning("No Selection", "Please select a sale record to delete.");
    return;
  }
  // Only the sold-products report has sale IDs in its first column.
  if (tree->row_model()->headings() != kSoldHeadings) {
    dialogs().error("Error", "Sale records can be deleted from the Sold Products report only.");
    return;
  }
  if (!dialogs().ask_yes_no(
          "Confirm Delete",
          "Are you sure you want to delete the selected sale record(s)? This action cannot be "
          "undone."))
    return;
  // All IDs are collected before the single call to `delete_sales`, so a failure while reading one
  // of them comes before any deletion is asked for.
  const auto failure = failure_of([&] {
    std::vector<Value> ids;
    ids.reserve(selected.size());
    // The ID is recovered from the text shown in column 0; `read_back` turns it into a `Value`
    // again.
    for (int row : selected) ids.push_back(read_back(tree->row_model()->display_utf8(row, 0)));
    delete_sales(std::move(ids));
  });
  // The view follows only what was committed, in one step after the write lock is gone: a
  // listing of many rows must not hold up another till's checkout.
  if (failure) {
    dialogs().error("Error", "Failed to delete records:\n" + *failure);
    return;
  }
  tree->remove_rows_at(selected);
  dialogs().info("Success", "Selected sale record(s) deleted.");
}

// Exports the rows in the table, so dates typed since the last load have no effect until the
// report is loaded again. An empty table is only announced, and no save dialog opens.
void ReportsPage::export_report(const QString& mode) {
  if (tree->row_count() == 0) return announce(tree, "Nothing to export.");
  export_report_of(*tree, mode);
}
