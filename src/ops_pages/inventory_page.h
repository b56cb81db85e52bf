#pragma once

#include <QFrame>
#include <QStringList>
#include <optional>

#include "database/staff.h"
#include "database/value.h"
#include "main/toolkit/record_page.h"

class QComboBox;
class QLineEdit;
class QPushButton;
class RecordPageLayout;
class TableView;
struct ProductEntry;

// Products: list and search, add, overwrite, restock, delete (administrators only, and only
// as a mark), and export of the listed rows to a workbook.
class InventoryPage : public QFrame {
  Q_OBJECT

 public:
  static constexpr const char* kCategoryPrompt = "Select or Type Category";

  explicit InventoryPage(QWidget* parent, QString user_role = kSellerRole);

  QStringList get_existing_categories();
  // Lists the products the search matches.
  void load_data();
  void add_item();
  void update_item();
  void restock_item();
  void delete_item();
  void export_to_excel();
  void on_select();
  void clear_entries();

  QString user_role;
  QStringList categories;
  // The stock of the selected product as it was read, which Update expects to replace.
  Value selected_stock;

 private:
  // Whether a product is in the form; says so to a screen reader when none is.
  bool product_selected();
  // The entries and the buttons that act on them.
  void add_form(RecordPageLayout& record);
  // Return in the Barcode entry: the code given to the selected product, or taken from it
  // when it holds the code already.
  void scan_barcode();
  bool barcodes_ = false;  // the scanner setting is on and the shop keeps barcodes
  QStringList headings_;
  QLineEdit* p_code = nullptr;
  // Widgets the handlers read; tests and screen-reader tools find them by these names.
  QLineEdit* search_entry;
  QLineEdit* p_id;
  QLineEdit* p_name;
  QLineEdit* p_price;
  QLineEdit* p_stock;
  QComboBox* p_cat;
  QPushButton* delete_btn;
  TableView* tree;
  RecordForm record_form;

  // load_data that, without a search, also returns the categories of what it listed, which
  // are then all categories in use: one scan serves both.
  std::optional<QStringList> load_listing(bool with_categories);
  // The category to store: what the combo box holds, or "General" while it shows the prompt.
  std::string category_text() const;
  // The form's entries as typed, the category as category_text gives it.
  ProductEntry entry() const;
  void set_categories(const QStringList& list);
  void set_category_text(const QString& text);
};
