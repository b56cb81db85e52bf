#pragma once

#include <QWidget>
#include <optional>

#include "main/toolkit/widgets.h"

class QLineEdit;
class QPushButton;

// The login window. A successful login announces the account and closes the window.
class Login : public TopWindow {
  Q_OBJECT

 public:
  Login();

  void login_action();

  std::optional<QString> user_name;
  std::optional<QString> user_role;  // empty optional: no login yet, or a null role

 signals:
  // Sent just before the window closes after a successful login.
  void logged_in(const QString& user_name, const QString& role, bool role_is_null);

 private:
  // Widgets the handlers read; tests and screen-reader tools find them by these names.
  QLineEdit* username_ent;
  QLineEdit* password_ent;
  QPushButton* login_btn;
};
