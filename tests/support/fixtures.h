#pragma once

#include <gtest/gtest.h>

#include <QDeadlineTimer>
#include <QString>
#include <QTemporaryDir>
#include <QTest>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "database/damage.h"
#include "database/database.h"
#include "support/scripted_dialogs.h"

inline void PrintTo(const QString& text, std::ostream* os) {
  *os << '"' << text.toStdString() << '"';
}
inline void PrintTo(const QStringList& list, std::ostream* os) {
  *os << '[' << list.join("|").toStdString() << ']';
}

// The throwaway server's connection string when this run tests the server engine, else empty.
const std::string& test_server_address();
bool on_server();
// Points the program at a new, empty schema on the test server; returns the setting.
std::string fresh_server_schema();
// How many schemas this process has made, and the names of those from number `first` on.
int schemas_made();
std::vector<std::string> schemas_made_since(int first);

// For a test about the SQLite file itself (its permissions, damage, locks or byte copies).
#define SQLITE_FILE_ONLY()                                           \
  do {                                                               \
    if (on_server()) GTEST_SKIP() << "about the SQLite file itself"; \
  } while (0)

// The engine's own words for a failure: SQLite's on the file, the server's otherwise.
inline std::string engine_text(const std::string& file, const std::string& server) {
  return on_server() ? server : file;
}

// The files in `folder` by name, hidden ones too, without the shop's database file (which only
// the file engine has).
QStringList files_in(const QString& folder = ".");

// A trigger `name` that refuses each row of `event` (such as "BEFORE DELETE ON sales") for
// which `condition` holds, with `message`, on either engine; and its removal.
void add_refusal(const std::string& name, const std::string& event, const std::string& condition,
                 const std::string& message);
void drop_refusal(const std::string& name, const std::string& table);

// Makes the shop's database impossible to open: a folder in the file's place, or a server
// that is not there.
void make_database_unreachable();

// Every test runs in a fresh working directory, so "karvel_pro.db" is its own, and with
// scripted dialogs.
class WorkDirTest : public testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Runs one statement in a transaction on a connection of its own and commits. Statements of
  // the tests are written with "$1", "$2"… in order, which both engines read.
  void sql(const std::string& statement, const std::vector<Value>& params = {}) {
    sql_on_own_connection(statement, params);
  }

 public:
  static void sql_on_own_connection(const std::string& statement,
                                    const std::vector<Value>& params = {});

 protected:
  std::vector<Row> rows(const std::string& statement, const std::vector<Value>& params = {});
  // The test cluster speaks German, as a shop's server may: the program decides nothing by a
  // message's words. A test that checks the server's message reaches the user, word for word,
  // asks for it in English (SERVER_MESSAGES_IN_ENGLISH below). False where the role may not
  // choose the messages' language (a superuser setting), as on a server named from outside.
  [[nodiscard]] static bool server_messages_in_english();
  // Inserts a product from values as stored; returns its id.
  std::int64_t add_product(const Value& name, const Value& price, const Value& stock,
                           const Value& category, std::int64_t deleted = 0);

  QTemporaryDir dir;
  ScriptedDialogs* dialogs = nullptr;

 private:
  QString previous_dir_;
  int first_schema_ = 0;  // the number of the test's first schema on the server
  std::unique_ptr<Dialogs> previous_dialogs_;
};

// A fresh shop: its tables, the admin account (id 1) and the settings row, as a first start
// makes them.
class ShopTest : public WorkDirTest {
 protected:
  void SetUp() override;
};

// A page as the tests open it: built with `args` after its parent (none), 1000 x 600, shown.
template <class Page, class... Args>
std::unique_ptr<Page> shown_page(Args&&... args) {
  auto page = std::make_unique<Page>(nullptr, std::forward<Args>(args)...);
  page->resize(1000, 600);
  page->show();
  return page;
}

// Captures what is written to a standard stream while it lives.
class CaptureStream {
 public:
  explicit CaptureStream(std::ostream& stream);
  ~CaptureStream();
  std::string text() const;

 private:
  std::ostream& stream_;
  std::streambuf* previous_;
  std::unique_ptr<std::stringstream> buffer_;
};

// At the start of a test that checks a server's message word for word: skipped, with the reason,
// where the role lacks the privilege; the cluster the tests make for themselves always has it.
#define SERVER_MESSAGES_IN_ENGLISH()                                                      \
  do {                                                                                    \
    if (!server_messages_in_english())                                                    \
      GTEST_SKIP() << "the server's role may not set lc_messages (a superuser setting); " \
                      "the wording is checked on the cluster the tests make themselves";  \
  } while (0)

// Processes events until `done()` holds, at most `ms` milliseconds; whether it came to hold.
// A test asserts on it: QtTest's QTRY macros tell their failures to QtTest, not GoogleTest.
template <class F>
bool wait_until(F done, int ms) {
  const QDeadlineTimer limit(ms);
  while (!done()) {
    if (limit.hasExpired()) return false;
    QTest::qWait(20);
  }
  return true;
}
