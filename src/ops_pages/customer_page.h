#pragma once

#include <QFrame>
#include <QString>
#include <functional>

#include "database/staff.h"
#include "main/toolkit/record_page.h"

class QLineEdit;
class QPushButton;
class TableView;

// The customer directory: administrators and managers list, add and update customers; only
// administrators delete them. Every other role sees the access-denied panel and nothing else.
class UserManagementPage : public QFrame {
  Q_OBJECT

 public:
  explicit UserManagementPage(QWidget* parent, QString user_role = kSellerRole);

  void show_access_denied();
  void load_customers();
  void add_customer();
  void update_customer();
  void delete_customer();
  void on_select();
  void clear_form();

  QString user_role;
  // None of these exist for a refused role.

 private:
  // Runs a change; a refused phone number is said to a screen reader ("Not added: ...").
  void write_or_say(const char* verb, const std::function<void()>& write);
  // Whether a customer is in the form; says so to a screen reader when none is.
  bool customer_selected();

  // Widgets the handlers read; tests and screen-reader tools find them by these names.
  QFrame* form = nullptr;
  QLineEdit* c_id = nullptr;
  QLineEdit* c_name = nullptr;
  QLineEdit* c_phone = nullptr;
  QLineEdit* c_email = nullptr;
  QPushButton* btn_delete = nullptr;
  TableView* tree = nullptr;
  RecordForm record_form;
};
