/*
 * Exercises the login window first on its own and then as the start of the whole program. The
 * fixture adds three users with a normal, an empty and a null role, and `attempt` types into the
 * real entries and clicks the real button. The outcome is read from the logged_in signal, from
 * user_name and from the dialogs the fixture records. The tests that call run_program queue their
 * actions on timers beforehand, because the call returns only when the program has ended.
 */
#include "authy/login.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <QApplication>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <iostream>

#include "database/password.h"
#include "database/schema.h"
#include "main/app.h"
#include "main/main_app.h"
#include "support/case_name.h"
#include "support/child.h"
#include "support/fixtures.h"
#include "support/needs.h"

namespace {

class LoginTest : public ShopTest {
 protected:
  // Each user takes three placeholders. std::monostate binds NULL, so "ghost" has an empty role
  // and "nullrole" has none at all. The admin account used below is not inserted here.
  void SetUp() override {
    ShopTest::SetUp();
    sql("INSERT INTO users (username, password, role) VALUES ($1,$2,$3), ($4,$5,$6), ($7,$8,$9)",
        {std::string("sam"), hash_password("pw"), std::string("Seller"), std::string("ghost"),
         hash_password("pw"), std::string(""), std::string("nullrole"), hash_password("pw"),
         std::monostate{}});
  }

  // Types into the real window and presses Login.
  void attempt(Login& login, const QString& name, const QString& password) {
    // keyClicks adds to whatever an entry holds, so both are cleared to let one window take
    // several attempts.
    child<QLineEdit>(&login, "username_ent")->clear();
    child<QLineEdit>(&login, "password_ent")->clear();
    QTest::keyClicks(child<QLineEdit>(&login, "username_ent"), name);
    QTest::keyClicks(child<QLineEdit>(&login, "password_ent"), password);
    QTest::mouseClick(child<QPushButton>(&login, "login_btn"), Qt::LeftButton);
  }
};

// `role` is compared only for accepted attempts; the rejected ones leave it empty.
struct Attempt {
  QString name;
  QString password;
  bool accepted;
  QString role;
};
// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// Attempt.
void PrintTo(const Attempt& c, std::ostream* os) {
  *os << "user " << c.name.toStdString() << " password " << c.password.toStdString();
}

class LoginOutcome : public LoginTest, public testing::WithParamInterface<Attempt> {};

TEST_P(LoginOutcome, AcceptsOnlyTheExactNameAndPassword) {
  const Attempt& a = GetParam();
  // On the heap because the window deletes itself after a login; the QPointer turns null when that
  // happens.
  QPointer<Login> login = new Login();
  login->show();
  QSignalSpy announced(login.data(), &Login::logged_in);
  attempt(*login, a.name, a.password);
  if (a.accepted) {
    // An assertion, since the next lines index the first signal.
    ASSERT_EQ(announced.size(), 1);
    EXPECT_EQ(announced[0][0].toString(), a.name);
    EXPECT_EQ(announced[0][1].toString(), a.role);
    EXPECT_EQ(login->user_name, a.name);
    // Deferred deletions wait for an event loop, and none runs here, so they are delivered by
    // hand. Whatever is read from the window has to be read before this.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(login.isNull()) << "the window closes after a login";
  } else {
    EXPECT_EQ(dialogs->take(),
              (std::vector<Box>{{"error", "Error", "Invalid username or password"}}));
    EXPECT_EQ(announced.size(), 0);
    ASSERT_FALSE(login.isNull());
    EXPECT_FALSE(login->user_name.has_value());
    // Both texts stay, so pressing Login again repeats the same test.
    EXPECT_EQ(child<QLineEdit>(&*login, "username_ent")->text(), a.name);
    EXPECT_EQ(child<QLineEdit>(&*login, "password_ent")->text(), a.password);
    // A rejected login leaves the window alive, so the test has to free it.
    delete login;
  }
}

// The rejected names and passwords differ from the valid ones by case or by one trailing space, so
// folding or trimming the input would fail here.
INSTANTIATE_TEST_SUITE_P(Attempts, LoginOutcome,
                         testing::Values(Attempt{"admin", "mango417", true, "Admin"},
                                         Attempt{"sam", "pw", true, "Seller"},
                                         Attempt{"admin", "wrong", false, {}},
                                         Attempt{"Admin", "mango417", false, {}},
                                         Attempt{"admin ", "mango417", false, {}},
                                         Attempt{"admin", "Mango417", false, {}},
                                         Attempt{"", "", false, {}}),
                         CaseName());

TEST_F(LoginTest, WindowLooksAsItShould) {
  Login login;
  EXPECT_EQ(login.windowTitle(), "Karvel Login");
  EXPECT_EQ(login.size(), QSize(350, 350));
  EXPECT_EQ(child<QLineEdit>(&login, "password_ent")->echoMode(), QLineEdit::Password);
  EXPECT_EQ(child<QLineEdit>(&login, "username_ent")->placeholderText(), "Username");
  EXPECT_EQ(child<QLineEdit>(&login, "username_ent")->text(), "");
  EXPECT_EQ(child<QPushButton>(&login, "login_btn")->accessibleName(), "Login");
}

KARVEL_NEEDS(LoginTest.LockedDatabaseFailsThroughTheGuardAndTheWindowStaysUsable, waits);
TEST_F(LoginTest, LockedDatabaseFailsThroughTheGuardAndTheWindowStaysUsable) {
  SQLITE_FILE_ONLY();
  Login login;
  login.show();
  CaptureStream err(std::cerr);
  {
    sqlite3* holder = nullptr;
    ASSERT_EQ(sqlite3_open(kDatabaseFile, &holder), SQLITE_OK);
    // An exclusive lock lets no reader through.
    ASSERT_EQ(sqlite3_exec(holder, "BEGIN EXCLUSIVE; UPDATE users SET role=role", nullptr, nullptr,
                           nullptr),
              SQLITE_OK);
    attempt(login, "admin", "mango417");
    // Closing the connection rolls back its open transaction and so frees the lock for the second
    // press.
    sqlite3_close_v2(holder);
  }
  EXPECT_NE(err.text().find("Exception in login_action: DbError: database is locked"),
            std::string::npos)
      << err.text();
  EXPECT_FALSE(login.user_name.has_value());
  // Created after the failed attempt, so it counts the second press alone. Nothing is retyped: the
  // login succeeds from the texts still in the entries.
  QSignalSpy announced(&login, &Login::logged_in);
  QTest::mouseClick(child<QPushButton>(&login, "login_btn"), Qt::LeftButton);
  EXPECT_EQ(announced.size(), 1);
}

// Drives run_program: `act` runs once the login window is up.
template <class Act>
void with_login_window(Act act) {
  // Fires on the first turn of the event loop. `act` is copied, but what it captures by reference
  // has to outlive run_program.
  QTimer::singleShot(0, [act] {
    for (QWidget* w : QApplication::topLevelWidgets())
      if (auto* login = qobject_cast<Login*>(w)) return act(*login);
    ADD_FAILURE() << "no login window";
  });
}

MainApp* main_window() {
  // Closed windows can linger among the top-level widgets until they are deleted, hence the test
  // for visibility.
  for (QWidget* w : QApplication::topLevelWidgets())
    if (auto* app = qobject_cast<MainApp*>(w); app && app->isVisible()) return app;
  return nullptr;
}

// Runs `act` with the main window once it is up, or with none after `tries` polls. The
// polling ends with `context`, so it never reaches into a later test.
template <class Act>
void with_main_window(QObject* context, Act act, int tries = 200) {
  // Each poll waits 10 ms, so 200 tries give up after about two seconds and 20 after about 0.2.
  QTimer::singleShot(10, context, [context, act, tries] {
    if (MainApp* app = main_window(); app || tries == 0) return act(app);
    with_main_window(context, act, tries - 1);
  });
}

TEST_F(LoginTest, ClosingTheLoginWindowEndsTheProgram) {
  with_login_window([](Login& login) { login.close(); });
  run_program();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_EQ(main_window(), nullptr);
}

TEST_F(LoginTest, EmptyOrNullRoleLogsInButOpensNoMainWindow) {
  for (const char* name : {"ghost", "nullrole"}) {
    bool main_seen = false;
    // Declared inside the loop and after main_seen, so it is destroyed first and no poll left over
    // from "ghost" can write to a dead flag or run during "nullrole".
    QObject context;
    with_login_window([&](Login& login) {
      attempt(login, name, "pw");
      with_main_window(
          &context,
          [&](MainApp* app) {
            main_seen = app != nullptr;
            if (app) app->close();
          },
          20);
    });
    run_program();
    EXPECT_FALSE(main_seen) << name;
  }
}

TEST_F(LoginTest, AnyOtherRoleOpensTheMainWindowWithTheCommonEntries) {
  sql("INSERT INTO users (username, password, role) VALUES ('odd', $1, 'Cashier')",
      {hash_password("pw")});
  QString title;
  QObject context;
  with_login_window([&](Login& login) {
    attempt(login, "odd", "pw");
    with_main_window(&context, [&](MainApp* app) {
      // A failure here leaves only the lambda; `title` then stays empty and the last check fails
      // too.
      ASSERT_NE(app, nullptr);
      title = app->windowTitle();
      app->close();
    });
  });
  run_program();
  EXPECT_EQ(title, "Karvel Pro - Cashier Session");
}

}  // namespace
