/*
 * Shows a name and password form and checks the pair with login_role() when the button is clicked.
 * A refused pair leaves the window open for another try; an accepted one is stored in user_name
 * and user_role, sent out by logged_in, and the window closes.
 */
#include "authy/login.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include "database/staff.h"
#include "main/toolkit/builders.h"
#include "main/toolkit/dialogs.h"
#include "main/toolkit/guard.h"
#include "main/toolkit/resources.h"
#include "main/toolkit/theme.h"

Login::Login() {
  // close() therefore also deletes the window: it has to be created with new, and pointers to it
  // are stale after a login.
  setAttribute(Qt::WA_DeleteOnClose);
  setWindowTitle("Karvel Login");
  resize(350, 350);

  auto* layout = new QVBoxLayout(this);
  layout->setSpacing(0);
  layout->setContentsMargins(0, 0, 0, 0);
  // The space goes both above and below, so neighbours add up: 30 + 10 = 40 pixels between the
  // title and the user name.
  auto add_centred = [layout](QWidget* w, int space) {
    layout->addSpacing(space);
    layout->addWidget(w, 0, Qt::AlignHCenter);
    layout->addSpacing(space);
  };

  add_centred(theme::label(this, "Login", theme::arial(24, true)), 30);
  username_ent = theme::entry(this, "Username", 200);
  username_ent->setObjectName("username_ent");
  add_centred(username_ent, 10);
  password_ent = theme::entry(this, "Password", 200);
  password_ent->setObjectName("password_ent");
  password_ent->setEchoMode(QLineEdit::Password);
  add_centred(password_ent, 10);
  login_btn = theme::button(this, "Login", 140);
  login_btn->setObjectName("login_btn");
  login_btn->setAutoDefault(false);
  add_centred(login_btn, 20);
  layout->addStretch(1);

  connect(login_btn, &QPushButton::clicked, this,
          guarded("login_action", [this] { login_action(); }));
  // The icon is a nicety: a missing or broken file leaves the default icon, silently.
  QTimer::singleShot(200, this, guarded("set login icon", [this] {
                       // The timer is bound to this window, so it does nothing if the window is
                       // gone before the 200 ms are over.
                       try {
                         setWindowIcon(load_app_icon());
                       } catch (const std::exception&) {
                       }
                     }));
}

void Login::login_action() {
  const std::string name = username_ent->text().toStdString();
  const std::string password = password_ent->text().toStdString();
  const auto found = login_role(name, password);
  if (!found) {
    dialogs().error("Error", "Invalid username or password");
    return;
  }
  // Two levels of absence: an empty found is a refused login, while a null role is an accepted
  // account without a role.
  const Value& role = *found;
  user_name = QString::fromStdString(name);
  if (!is_null(role)) user_role = QString::fromStdString(display_text(role));
  // The flag tells a null role from an empty one, as both arrive as an empty string. Emitted
  // before close(), while the window still exists.
  emit logged_in(*user_name, user_role.value_or(QString()), is_null(role));
  close();
}
