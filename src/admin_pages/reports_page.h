#pragma once

#include <QFrame>
#include <string>

class QLineEdit;
class QVBoxLayout;
class TableView;

// Sales reports: every sale line (newest first, optionally between two days) or the revenue
// by category; deleting sale records; exporting what is shown as a workbook or a PDF.
class ReportsPage : public QFrame {
  Q_OBJECT

 public:
  explicit ReportsPage(QWidget* parent);

  void load_sold();
  void clear_filter();
  void load_cat();
  void delete_selected();
  // "excel" writes a workbook, any other mode a PDF sales report.
  void export_report(const QString& mode);

 private:
  void add_filter_row(QVBoxLayout* page);
  void add_report_buttons(QVBoxLayout* page);
  void say_sold_listed(const std::string& from, const std::string& to);

  // Widgets the handlers read; tests and screen-reader tools find them by these names.
  QLineEdit* from_date;
  QLineEdit* to_date;
  TableView* tree;
};
