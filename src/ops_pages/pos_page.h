#pragma once

#include <QFrame>
#include <QString>
#include <functional>
#include <optional>
#include <string>

class QHBoxLayout;
class QLabel;
class QLineEdit;
class TableView;
struct RecordedSale;
struct ProductForSale;
struct CodedProduct;

// The setting that lets a barcode scanner sell: Return in the ID or Qty entry adds the line.
// Unset, empty or "0": the till takes button presses only.
inline constexpr const char* kScannerVariable = "KARVEL_SCANNER";
bool scanner_enabled();

// The counter screen: a cart built from product IDs and quantities, its total, and a
// checkout that records every line and lowers stock in one transaction.
class POSPage : public QFrame {
  Q_OBJECT

 public:
  // `seller` is the user name printed on receipts.
  explicit POSPage(QWidget* parent, QString seller = {});

  void load_ref();
  void add_to_cart();
  void update_total();
  void undo_last();
  void quick_stock_add();
  void checkout();

 private:
  // Return in the ID or Qty entry (what a scanner sends after a code) adds as Add does, with a
  // quantity of 1 when none is typed; used only when the scanner setting is on.
  void add_scanned();
  // Shows and says why a scan added nothing; the code stays selected for the next scan.
  void refuse_scan(const QString& why);
  // With the scanner setting, the ID entry takes the next scan: after every action and box.
  void ready_for_scan();
  // Shows a box the till raises by itself, not at a press: with the scanner setting, a scan
  // typed as it appears is kept from it and added once it has closed.
  void box_by_itself(const std::function<void()>& show);
  // Adds the entries' line to the cart; returns why not when it was refused.
  std::optional<QString> add_line();
  // The same for a product found: the entries' quantity of it.
  std::optional<QString> add_product_line(const std::string& id, const ProductForSale& found);
  // A scan: the code as a barcode first (a scale's code with the price or weight inside),
  // then as a product ID; returns what the page shows when it added nothing.
  std::optional<QString> add_scanned_line();
  std::optional<QString> add_coded_line(const CodedProduct& coded);
  void showEvent(QShowEvent* event) override;
  // The entries, the cart, its total and the checkout; then the stock lookup beside them.
  void add_sale_column(QHBoxLayout* outer);
  void add_stock_lookup(QHBoxLayout* outer);
  QString spoken_line(int row) const;
  // Prints or keeps the receipt of the sale just recorded, from the cart as it was sold,
  // where the installation asks for receipts.
  void issue_receipt_of(const RecordedSale& sale);

  QString seller_;
  bool scanner_;           // the installation's scanner setting, as it was when the page was built
  bool barcodes_ = false;  // with it, whether the shop keeps barcodes
  std::string cart_key_;   // the cart's key once it was sent, until told recorded or emptied

  // Widgets the handlers read; tests and screen-reader tools find them by these names.
  QLineEdit* p_id;
  QLineEdit* p_qty;
  QLabel* scan_note;  // why the last scan added nothing; scanner setting only
  TableView* cart_tree;
  QLabel* total_lbl;
  TableView* ref_tree;
};
