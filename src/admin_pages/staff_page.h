#pragma once

#include <QFrame>

#include "main/toolkit/record_page.h"

class QLineEdit;
class TableView;
class TextCombo;

// Staff accounts: list with a search by user name, add, update (with or without a new
// password) and delete, except the main administrator account.
class StaffPage : public QFrame {
  Q_OBJECT

 public:
  explicit StaffPage(QWidget* parent);

  void load_data();
  void on_select();
  void add_u();
  void update_u();
  void delete_u();

 private:
  // Whether an account is in the form; says so to a screen reader when none is.
  bool account_selected();
  // Widgets the handlers read; tests and screen-reader tools find them by these names.
  QLineEdit* search_entry;
  QLineEdit* u_id;
  QLineEdit* un;
  QLineEdit* pw;
  TextCombo* rl;
  TableView* tree;
  RecordForm record_form;
};
