#pragma once

#include <QFrame>

class QLabel;
class QLineEdit;
class TableView;

// The counter screen: a cart built from product IDs and quantities, its total, and a
// checkout that records every line and lowers stock in one transaction.
class POSPage : public QFrame {
  Q_OBJECT

 public:
  explicit POSPage(QWidget* parent);

  void load_ref();
  void add_to_cart();
  void update_total();
  void undo_last();
  void quick_stock_add();
  void checkout();

 private:
  QString spoken_line(int row) const;

  // Widgets the handlers read; tests and screen-reader tools find them by these names.
  QLineEdit* p_id;
  QLineEdit* p_qty;
  TableView* cart_tree;
  QLabel* total_lbl;
  TableView* ref_tree;
};
