/*
 * Builds the product page and carries out its search, edits, barcode scans and export. Whether
 * barcodes are in use is settled once in the constructor, and that choice decides the headings,
 * the extra entry and which listing queries run. A selected row is copied into the form and its
 * stock is remembered in selected_stock, which Update later hands over as the stock it expects to
 * replace. Handlers that change a product reload the listing afterwards, keeping the current
 * search, and then announce the result. Column numbers 3 (stock) and 4 (category) are used
 * throughout, so the heading order must not change.
 */
#include "ops_pages/inventory_page.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>
#include <array>
#include <optional>
#include <stdexcept>
#include <unordered_set>

#include "database/barcodes.h"
#include "database/products.h"
#include "database/staff.h"
#include "main/toolkit/builders.h"
#include "main/toolkit/dialogs.h"
#include "main/toolkit/failure.h"
#include "main/toolkit/guard.h"
#include "main/toolkit/record_page.h"
#include "main/toolkit/row_model.h"
#include "main/toolkit/table_view.h"
#include "main/toolkit/theme.h"
#include "main/toolkit/widgets.h"
#include "main/toolkit/workbook.h"
#include "ops_pages/pos_page.h"

using theme::named;

namespace {

// Code below reads the stock as column 3 and the category as column 4. New columns belong at the
// end, as Barcodes does.
const QStringList kHeadings{"ID", "Name", "Price", "Stock", "Category"};

// The drop-down list: the distinct non-empty categories by character code (capitals before
// lower-case letters), or "General" when there are none.
QStringList category_list(std::vector<std::string> names) {
  if (names.empty()) return {"General"};
  // Sorting must come first, because std::unique removes only equal neighbours: Tea, Food, Tea
  // becomes Food, Tea, Tea and then Food, Tea.
  std::sort(names.begin(), names.end());
  names.erase(std::unique(names.begin(), names.end()), names.end());
  QStringList result;
  for (const auto& n : names) result << QString::fromStdString(n);
  return result;
}

// The categories of the listed products, read from the cells the listing already holds.
QStringList categories_of(const CellTable& cells, int column) {
  // The set and the slots hold views into the text of cells, so the cells must stay in place
  // during the scan. The names are copied, so the result outlives them.
  std::unordered_set<std::string_view> texts;
  // A shop has few categories over many products: most rows find theirs in this small table,
  // keyed by the text's length and a few of its bytes, without hashing the whole text.
  std::array<std::string_view, 64> recent{};
  // Needs a non-empty text, since it reads the first and last byte. "Food" gives 4*31 + 70*7 +
  // 111*3 + 100 = 1047, and 1047 % 64 is slot 23.
  auto slot = [](std::string_view t) {
    return (t.size() * 31 + static_cast<unsigned char>(t.front()) * 7 +
            static_cast<unsigned char>(t[t.size() / 2]) * 3 +
            static_cast<unsigned char>(t.back())) %
           64;
  };
  std::vector<std::string> names;
  for (std::size_t r = 0; r < cells.row_count(); ++r) {
    switch (cells.kind(r, column)) {
      case CellTable::Kind::Null:
        break;
      case CellTable::Kind::Text: {
        const auto t = cells.text(r, column);
        if (t.empty()) break;
        std::string_view& seen = recent[slot(t)];
        // Two categories may share a slot and keep replacing each other there. That costs only
        // time, because the set below still lets each text into the names once.
        if (seen == t) break;
        seen = t;
        if (texts.insert(t).second) names.emplace_back(t);
        break;
      }
      default:
        // Values stored as something other than text, such as numbers, are added for every row;
        // category_list removes the repeats.
        names.push_back(display_text(cells.value(r, column)));
    }
  }
  return category_list(std::move(names));
}

}  // namespace

InventoryPage::InventoryPage(QWidget* parent, QString role)
    : QFrame(parent), user_role(std::move(role)) {
  // Set before anything else is built, because the headings, the form and the listing depend on
  // it. With the scanner off, barcodes_kept is not called at all.
  barcodes_ = scanner_enabled() && barcodes_kept();
  headings_ = barcodes_ ? kHeadings + QStringList{"Barcodes"} : kHeadings;
  RecordPageLayout record(this, "InventoryPage", "Inventory Management");

  const auto search =
      record.add_search_row("Search Name or Category...", 300, {5, 5, 5, 5}, [this] {
        // tree is created further down; the callback may name it here because it reads the member
        // only when a search runs.
        load_data();
        announce(tree, listed_text(tree->row_count(), "product", "products"));
      });
  search_entry = search.entry;
  auto* export_btn =
      named(theme::button(this, "Export to Excel", 120, theme::kWorkbookColour), "export_btn");
  search.row->addSpacing(5);
  search.row->addWidget(export_btn);
  search.row->addSpacing(5);

  add_form(record);
  tree = named(new TableView(this, headings_, 120, "Products"), "tree");
  record.add_table(tree);
  record_form = RecordForm(p_id)
                    .entry(p_name, 1)
                    .entry(p_price, 2)
                    .entry(p_stock, 3)
                    .combo(p_cat, 4, kCategoryPrompt);

  connect(export_btn, &QPushButton::clicked, this,
          guarded("export_to_excel", [this] { export_to_excel(); }));
  connect(tree, &TableView::selection_changed, this, guarded("on_select", [this] { on_select(); }));

  // One scan of the products serves both the listing and the category list.
  CellTable cells(headings_.size());
  if (barcodes_)
    list_products_with_codes(cells);
  else
    list_products(cells);
  // Must be read before the cells are moved into the table on the next line.
  const QStringList listed = categories_of(cells, 4);
  tree->append_table(std::move(cells));
  set_categories(listed);
}

void InventoryPage::add_form(RecordPageLayout& record) {
  QGridLayout* grid = nullptr;
  QFrame* form = record.add_form(true, grid);
  p_id = named(theme::entry(form, "ID", 60), "p_id");
  p_id->setReadOnly(true);
  p_name = named(theme::entry(form, "Name"), "p_name");
  p_price = named(theme::entry(form, "Price"), "p_price");
  p_stock = named(theme::entry(form, "Stock/Qty"), "p_stock");
  p_cat = named(new TextCombo(form, "Category"), "p_cat");
  set_category_text(kCategoryPrompt);

  auto* add_btn = named(theme::button(form, "Add", 70, theme::kAddColour), "add_btn");
  auto* update_btn = named(theme::button(form, "Update", 70, theme::kUpdateColour), "update_btn");
  auto* restock_btn =
      named(theme::button(form, "Restock", 70, theme::kRestockColour), "restock_btn");
  delete_btn = named(theme::button(form, "Delete", 70, theme::kDeleteColour), "delete_btn");

  theme::form_row(grid,
                  {{p_id, 5},
                   {p_name, 5},
                   {p_price, 5},
                   {p_stock, 5},
                   {p_cat, 5},
                   {add_btn, 2},
                   {update_btn, 2},
                   {restock_btn, 2},
                   {delete_btn, 2}},
                  15);
  // Name, price, stock and category share the spare width, while the ID and the buttons get no
  // stretch.
  for (int c = 1; c <= 4; ++c) grid->setColumnStretch(c, 1);
  if (!role_is_admin(user_role.toStdString())) delete_btn->setEnabled(false);
  if (barcodes_) {
    // A scanner types the code and Return here; the code goes to the selected product.
    p_code = named(theme::entry(form, "Barcode"), "p_code");
    // Second row of the form, spanning columns 1 and 2, so it sits below the name and the price.
    // Without barcodes p_code stays null.
    grid->addWidget(p_code, 1, 1, 1, 2);
    connect(p_code, &QLineEdit::returnPressed, this,
            guarded("scan_barcode", [this] { scan_barcode(); }));
  }

  connect(add_btn, &QPushButton::clicked, this, guarded("add_item", [this] { add_item(); }));
  connect(update_btn, &QPushButton::clicked, this,
          guarded("update_item", [this] { update_item(); }));
  connect(restock_btn, &QPushButton::clicked, this,
          guarded("restock_item", [this] { restock_item(); }));
  connect(delete_btn, &QPushButton::clicked, this,
          guarded("delete_item", [this] { delete_item(); }));
}

// Falls back to General when the query fails, so that add_item, which has already stored its
// product by then, can still finish.
QStringList InventoryPage::get_existing_categories() {
  try {
    return category_list(product_categories());
  } catch (const std::exception&) {
    return {"General"};
  }
}

void InventoryPage::set_category_text(const QString& text) {
  p_cat->setCurrentText(text);
  p_cat->lineEdit()->setCursorPosition(0);  // show the start of a long text
}

void InventoryPage::set_categories(const QStringList& list) {
  // Replacing the list would otherwise replace the typed text with the first entry.
  const QString text = p_cat->currentText();
  categories = list;
  p_cat->clear();
  p_cat->addItems(categories);
  set_category_text(text);
}

std::string InventoryPage::category_text() const {
  // Only the untouched prompt turns into General; an emptied box gives an empty string.
  const QString text = p_cat->currentText();
  return text == kCategoryPrompt ? std::string("General") : text.toStdString();
}

ProductEntry InventoryPage::entry() const {
  return {text_of(p_name), text_of(p_price), text_of(p_stock), category_text()};
}

void InventoryPage::load_data() { load_listing(false); }

std::optional<QStringList> InventoryPage::load_listing(bool with_categories) {
  CellTable cells = tree->take_for_reload();
  const std::string search = text_of(search_entry);
  if (search.empty())
    barcodes_ ? list_products_with_codes(cells) : list_products(cells);
  else
    barcodes_ ? search_products_with_codes(search, cells) : search_products(search, cells);
  // An unfiltered listing holds every product in use, and so every category.
  std::optional<QStringList> listed_categories;
  // Has to happen before the cells are moved away below. With a search the rows are only part of
  // the products, so no list is returned and the caller must ask the database.
  if (with_categories && search.empty()) listed_categories = categories_of(cells, 4);
  tree->append_table(std::move(cells));
  return listed_categories;
}

bool InventoryPage::product_selected() {
  return record_form.holds_record(tree, "Select a product first.");
}

void InventoryPage::add_item() {
  const QString name = p_name->text();
  add_product(entry());
  auto listed = load_listing(true);
  // The list is replaced while the form still holds the typed category, which set_categories
  // preserves; clear_entries resets the form afterwards.
  set_categories(listed ? *listed : get_existing_categories());
  clear_entries();
  announce(tree, QStringLiteral("Added %1.").arg(name));
}

void InventoryPage::update_item() {
  if (!product_selected()) return;
  const QString name = p_name->text();
  // The form's stock replaces the stock it was selected with, never a sale made since (on
  // another till, or in another copy of the program).
  if (update_product(text_of(p_id), entry(), selected_stock) == ProductUpdate::stock_moved) {
    // For example, a product selected with 10 in stock and since sold down to 9 is refused.
    // selected_stock changes only in on_select and clear_entries, so pressing Update again without
    // a new selection still expects 10.
    dialogs().error("Error",
                    "The stock of this product changed since it was selected. Select it again.");
    return;
  }
  load_data();
  clear_entries();
  announce(tree, QStringLiteral("Updated %1.").arg(name));
}

// Here the stock entry is the amount to add, not the new total: with 12 in stock, typing 5 makes
// it 17. Selecting a row fills the entry with the current stock, so it has to be overtyped first.
void InventoryPage::restock_item() {
  if (!product_selected()) return;
  const QString name = p_name->text();
  // Kept from before clear_entries empties the ID entry, to find the product's row again after the
  // reload.
  const auto id = integer_value(Value(text_of(p_id)));
  // An unreadable amount and a failure of add_stock end in the same message, and the form keeps
  // its entries.
  const auto failure = failure_of([&] {
    const auto amount = parse_whole_number(text_of(p_stock));
    if (!amount) throw std::invalid_argument("not a whole number");
    add_stock(text_of(p_id), *amount);
  });
  if (failure) {
    dialogs().error("Error", "Enter valid number");
    return;
  }
  // Stands outside failure_of because the stock is already stored: a failed reload must not be
  // reported as a bad number.
  reload_after_change("load_data", [this] { load_data(); });
  clear_entries();
  // The stock as the reloaded listing shows it, sales of other tills included.
  const auto row = id ? tree->row_with_id(*id) : std::nullopt;
  // There is no row when the current search does not list the product; then the stock is left out
  // of the announcement.
  if (row)
    announce(tree, QStringLiteral("Restocked %1: %2 in stock.")
                       .arg(name, tree->row_model()->display(*row, 3)));
  else
    announce(tree, QStringLiteral("Restocked %1.").arg(name));
}

void InventoryPage::delete_item() {
  // Repeats the rule behind the disabled button, because this public method can also be called
  // without it.
  if (!role_is_admin(user_role.toStdString())) return;
  if (!product_selected()) return;
  const QString name = p_name->text();
  if (!dialogs().ask_yes_no("Confirm", "Delete this product?",
                            QStringLiteral("%1, ID %2").arg(name, p_id->text())))
    return;
  delete_product(text_of(p_id));
  load_data();
  clear_entries();
  announce(tree, QStringLiteral("Deleted %1.").arg(name));
}

void InventoryPage::scan_barcode() {
  if (!product_selected()) return;
  const NormalCode normal = normal_code(text_of(p_code));
  if (!normal.refused.empty()) {
    dialogs().error("Error", QString::fromStdString(normal.refused));
    return;
  }
  const auto id = integer_value(Value(text_of(p_id)));
  if (!id) return;
  const QString name = p_name->text();
  const QString code = QString::fromStdString(normal.code);
  const auto holder = barcode_holder(normal.code);
  // Scanning a code the selected product already holds offers to remove it, so a second scan of
  // the same code undoes the first after a confirmation.
  if (holder && holder->id == *id) {
    if (!dialogs().ask_yes_no("Confirm",
                              QStringLiteral("Remove the barcode %1 from %2?").arg(code, name)))
      return;
    remove_barcode(*id, normal.code);
    p_code->clear();
    load_data();
    announce(tree, QStringLiteral("Removed the barcode %1 from %2.").arg(code, name));
    return;
  }
  // add_barcode runs only when the lookup found no holder. It can still return one, for instance
  // if another till assigned the code in between, and both cases end in the message below.
  const auto taken = holder ? holder : add_barcode(*id, normal.code);
  if (taken) {
    dialogs().error("Error", QStringLiteral("The barcode %1 belongs to %2 (ID %3); nothing was "
                                            "changed.")
                                 .arg(code, QString::fromStdString(display_text(taken->name)))
                                 .arg(taken->id));
    return;
  }
  p_code->clear();
  load_data();
  announce(tree, QStringLiteral("Added the barcode %1 to %2.").arg(code, name));
}

void InventoryPage::export_to_excel() {
  // Counts and exports the rows as listed, so an active search limits the workbook to its matches.
  const int count = tree->row_count();
  if (count == 0) return announce(tree, "Nothing to export.");
  // An empty path means no file was chosen.
  const QString path = dialogs().save_file(".xlsx", {}, {});
  if (path.isEmpty()) return;
  try {
    // headings_ is the list the table was built with, so headings and columns match with or
    // without Barcodes. Failures other than Cancelled go on to the guard around the click.
    export_workbook(path, headings_, *tree);
  } catch (const Cancelled&) {
    return;  // the user's own choice: no file and nothing to say
  }
  dialogs().info("Exported", "Saved.");
}

void InventoryPage::on_select() {
  const auto row = record_form.copy_focused_row(*tree);
  // Without a row nothing was copied, so the ID colour and selected_stock keep their state.
  if (!row) return;
  theme::set_entry_background(p_id, theme::kSelectedIdBackground);
  // Takes the stored value rather than the displayed text, since Update passes it on as the stock
  // to be replaced.
  selected_stock = tree->row_model()->value(*row, 3);
}

void InventoryPage::clear_entries() {
  // The light/dark pair of the theme's entry colour; the dark one shows.
  theme::set_entry_background(p_id, theme::kEntryBackground);
  record_form.clear();
  // p_code is not part of record_form, so it is cleared separately, and it is null when barcodes
  // are off.
  if (p_code) p_code->clear();
  // Dropped together with the ID, so that no later product is compared with this one's stock.
  selected_stock = Value();
}
