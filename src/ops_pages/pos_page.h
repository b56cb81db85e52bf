#pragma once

#include <QFrame>
#include <QString>
#include <string>

class QHBoxLayout;
class QLabel;
class QLineEdit;
class TableView;
struct RecordedSale;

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
  void refuse_scan();
  // The entries, the cart, its total and the checkout; then the stock lookup beside them.
  void add_sale_column(QHBoxLayout* outer);
  void add_stock_lookup(QHBoxLayout* outer);
  QString spoken_line(int row) const;
  // Prints or keeps the receipt of the sale just recorded, from the cart as it was sold,
  // where the installation asks for receipts.
  void issue_receipt_of(const RecordedSale& sale);

  QString seller_;
  std::string cart_key_;  // the cart's key once it was sent, until told recorded or emptied

  // Widgets the handlers read; tests and screen-reader tools find them by these names.
  QLineEdit* p_id;
  QLineEdit* p_qty;
  TableView* cart_tree;
  QLabel* total_lbl;
  TableView* ref_tree;
};
