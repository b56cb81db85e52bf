/*
 * Drives the staff page as a user would, through its entries, buttons and table, then checks the
 * users table, the recorded dialog boxes and the form itself. Tests build on a database that
 * already holds one account, admin with id 1, so an added account gets row 1 of the table.
 * Accounts needed at the start are inserted before the page opens, because opening is what lists
 * them. Boxes collect in the shared dialogs object, and an answer to a question must be set before
 * the press that asks it. Parameterized suites cover searching, adding and deleting.
 */
#include "admin_pages/staff_page.h"

#include <gtest/gtest.h>

#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <iostream>

#include "authy/login.h"
#include "database/password.h"
#include "database/schema.h"
#include "main/main_app.h"
#include "main/toolkit/table_view.h"
#include "main/toolkit/widgets.h"
#include "support/accessibility.h"
#include "support/case_name.h"
#include "support/child.h"
#include "support/fixtures.h"

namespace {

class StaffTest : public ShopTest {
 protected:
  std::unique_ptr<StaffPage> open() { return shown_page<StaffPage>(); }
  // Stores the digest, as the page does, so that accounts made here can be compared with those the
  // page saves. The new id is read back as the highest one, which holds because ids rise with each
  // insert.
  std::int64_t add_user(const std::string& name, const std::string& password = "pw",
                        const std::string& role = "Seller") {
    sql("INSERT INTO users (username, password, role) VALUES ($1,$2,$3)",
        {name, hash_password(password), role});
    return std::get<std::int64_t>(rows("SELECT MAX(id) FROM users")[0][0]);
  }
  static void press(StaffPage& page, const char* name) {
    page.findChild<QPushButton*>(name)->click();
  }
  // Clears first, so the entry ends up holding exactly the text. An empty text sends no keys and
  // leaves the entry empty.
  static void type(QLineEdit* entry, const QString& text) {
    entry->clear();
    QTest::keyClicks(entry, text);
  }
  // The role entry starts with a preset, so its text is selected first and the first key replaces
  // it. Without that, the typed role would be joined to "Seller".
  static void type_role(StaffPage& page, const QString& text) {
    child<TextCombo>(&page, "rl")->lineEdit()->selectAll();
    QTest::keyClicks(child<TextCombo>(&page, "rl")->lineEdit(), text);
  }
  // Sets the current row and the selection together, as a click on a row would, and drops the
  // earlier selection.
  static void select(StaffPage& page, int row) {
    child<TableView>(&page, "tree")
        ->selectionModel()
        ->setCurrentIndex(child<TableView>(&page, "tree")->model()->index(row, 0),
                          QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
  }
  // Turns each cell into the text a user would read, so expectations can be written as plain
  // strings: id, name, role.
  static std::vector<QStringList> shown(const StaffPage& page) {
    std::vector<QStringList> out;
    for (const Row& r : child<TableView>(&page, "tree")->rows()) {
      QStringList texts;
      for (const Value& v : r) texts << QString::fromStdString(display_text(v));
      out.push_back(texts);
    }
    return out;
  }
  std::vector<Row> users() { return rows("SELECT id, username, role FROM users"); }
  Value digest_of(std::int64_t id) {
    return rows("SELECT password FROM users WHERE id=$1", {id})[0][0];
  }
};

// Adding and deleting an account, a search and a press with no account chosen are heard.
TEST_F(StaffTest, EachResultAndEachSilentRefusalIsHeard) {
  AccessibilityRecorder heard;
  if (!heard.active()) GTEST_SKIP() << "no accessibility on this platform";
  auto page = open();
  // Uses the space key on the named button instead of press(), and returns the texts heard as a
  // result.
  const auto press_key = [&](const char* name) { return heard.after_space_on(&*page, name); };
  EXPECT_EQ(press_key("update_btn"), QStringList{"Select an account first."});
  EXPECT_EQ(press_key("delete_btn"), QStringList{"Select an account first."});
  type(child<QLineEdit>(&*page, "un"), "sam");
  type(child<QLineEdit>(&*page, "pw"), "secret");
  EXPECT_EQ(press_key("add_btn"), QStringList{"Added account sam."});
  type(child<QLineEdit>(&*page, "search_entry"), "sa");
  // "sa" is found in sam but not in admin, hence one account. Reset then brings back both.
  EXPECT_EQ(press_key("search_btn"), QStringList{"1 account listed."});
  EXPECT_EQ(press_key("reset_btn"), QStringList{"2 accounts listed."});
  // Row 1 is sam only because Reset has restored the full list; in the search result sam was row
  // 0.
  select(*page, 1);
  dialogs->answer_yes_no(true);
  // Read before the deletion, to build the text that the question is expected to be about.
  const QString id = child<QLineEdit>(&*page, "u_id")->text();
  EXPECT_EQ(press_key("delete_btn"), QStringList{"Deleted account sam."});
  EXPECT_EQ(dialogs->questions_about, QStringList{"sam, ID " + id});
  EXPECT_EQ(dialogs->take(), (std::vector<Box>{{"question", "Confirm", "Delete this user?"}}));
  // Never the password.
  for (const HeardEvent& e : heard.events()) EXPECT_FALSE(e.text.contains("secret"));
}

TEST_F(StaffTest, ListsEveryAccountWithoutDigestsAndPresetsTheRoleToSeller) {
  add_user("sam");
  auto page = open();
  // Each row must have exactly three texts, so a digest shown as a further column would fail the
  // comparison.
  EXPECT_EQ(shown(*page),
            (std::vector<QStringList>{{"1", "admin", "Admin"}, {"2", "sam", "Seller"}}));
  EXPECT_EQ(child<TextCombo>(&*page, "rl")->currentText(), "Seller");
  EXPECT_EQ(child<QLineEdit>(&*page, "pw")->echoMode(), QLineEdit::Password);
  EXPECT_TRUE(child<QLineEdit>(&*page, "u_id")->isReadOnly());
}

// The text typed into the search entry and the user names expected, in the order listed.
struct SearchCase {
  const char* typed;
  QStringList names;
};
void PrintTo(const SearchCase& c, std::ostream* os) { *os << "search " << c.typed; }

class StaffSearch : public StaffTest, public testing::WithParamInterface<SearchCase> {};

TEST_P(StaffSearch, MatchesUserNamesWithLike) {
  // The empty name is there to tell the two wildcards apart: "%" matches it, while "_" needs at
  // least one character.
  for (const char* name : {"Adam", "brad", "two words", "o'neil", ""}) add_user(name);
  auto page = open();
  QTest::keyClicks(child<QLineEdit>(&*page, "search_entry"), GetParam().typed);
  press(*page, "search_btn");
  QStringList names;
  for (const auto& row : shown(*page)) names << row[1];
  EXPECT_EQ(names, GetParam().names);
  press(*page, "reset_btn");
  EXPECT_EQ(child<QLineEdit>(&*page, "search_entry")->text(), "");
  // The seeded admin and the five names added above.
  EXPECT_EQ(shown(*page).size(), 6u);
}

// "ad" finds Adam and brad, so matching ignores case and looks inside the name. A single blank is
// searched for as typed, not trimmed away, and a quote is taken as plain text and does not end the
// SQL string.
INSTANTIATE_TEST_SUITE_P(
    Texts, StaffSearch,
    testing::Values(SearchCase{"ad", {"admin", "Adam", "brad"}},
                    SearchCase{"_", {"admin", "Adam", "brad", "two words", "o'neil"}},
                    SearchCase{"%", {"admin", "Adam", "brad", "two words", "o'neil", ""}},
                    SearchCase{" ", {"two words"}}, SearchCase{"'", {"o'neil"}},
                    SearchCase{"zz", {}}),
    CaseName());

// What is typed, the boxes expected, and whether a row should be stored. An empty box list means
// the account is added without a dialog.
struct AddCase {
  const char* name;
  QString user;
  QString password;
  std::vector<Box> boxes;
  bool stored;
};
void PrintTo(const AddCase& c, std::ostream* os) { *os << c.name; }

class StaffAdd : public StaffTest, public testing::WithParamInterface<AddCase> {};

TEST_P(StaffAdd, StoresANewNameWithTheDigestAndKeepsTheForm) {
  const AddCase& c = GetParam();
  auto page = open();
  type(child<QLineEdit>(&*page, "un"), c.user);
  type(child<QLineEdit>(&*page, "pw"), c.password);
  type_role(*page, "Cashier");
  press(*page, "add_btn");
  EXPECT_EQ(dialogs->take(), c.boxes);
  // Leaves out the seeded admin, whose id is 1, so only what the press added is found.
  const auto found = rows("SELECT password, role FROM users WHERE id > 1");
  if (c.stored) {
    // Comparing with a fresh digest relies on hash_password giving the same result for the same
    // text. The comparison also fails if more than one row was added.
    EXPECT_EQ(
        found,
        (std::vector<Row>{{hash_password(c.password.toStdString()), std::string("Cashier")}}));
  } else {
    EXPECT_TRUE(found.empty());
  }
  // The form keeps every entry, the password included.
  EXPECT_EQ(child<QLineEdit>(&*page, "un")->text(), c.user);
  EXPECT_EQ(child<QLineEdit>(&*page, "pw")->text(), c.password);
  EXPECT_EQ(child<TextCombo>(&*page, "rl")->currentText(), "Cashier");
}

const std::vector<Box> kFill{{"warning", "Error", "Please fill all fields"}};

// Names are compared with case when adding, so "Admin" can be stored beside "admin". A single
// blank counts as an entry for both name and password; only empty text is refused.
INSTANTIATE_TEST_SUITE_P(Entries, StaffAdd,
                         testing::Values(AddCase{"new name", "sam", "secret", {}, true},
                                         AddCase{
                                             "other case of admin", "Admin", "secret", {}, true},
                                         AddCase{"blanks count as filled", " ", " ", {}, true},
                                         AddCase{"taken name",
                                                 "admin",
                                                 "secret",
                                                 {{"error", "Error", "Username already exists"}},
                                                 false},
                                         AddCase{"no name", "", "secret", kFill, false},
                                         AddCase{"no password", "sam", "", kFill, false}),
                         CaseName());

TEST_F(StaffTest, AddThatFailsForAnotherReasonSaysWhy) {
  auto page = open();
  // Makes each insert into users fail with this message. The name sam is free, so the page must
  // show the engine's reason and not the one for a taken name.
  add_refusal("no_more", "BEFORE INSERT ON users", "true", "disk full");
  type(child<QLineEdit>(&*page, "un"), "sam");
  type(child<QLineEdit>(&*page, "pw"), "pw");
  press(*page, "add_btn");
  EXPECT_EQ(dialogs->take(), (std::vector<Box>{{"error", "Error", "disk full"}}));
  EXPECT_EQ(users().size(), 1u);
}

TEST_F(StaffTest, AnAccountAddedAsCashierGetsTheSellersSidebar) {
  auto page = open();
  type(child<QLineEdit>(&*page, "un"), "cash");
  type(child<QLineEdit>(&*page, "pw"), "pw");
  type_role(*page, "Cashier");
  press(*page, "add_btn");
  MainApp app("cash", "Cashier");
  // Counts buttons by object name, so other buttons in the sidebar do not add to the total; each
  // comparison adds 1 or 0.
  int entries = 0;
  for (auto* b : child<QFrame>(&app, "sidebar")->findChildren<QPushButton*>())
    entries += b->objectName() == "nav_btn";
  EXPECT_EQ(entries, 3);
}

TEST_F(StaffTest, SelectingCopiesTheExactTextsAndEmptiesThePassword) {
  // A name made of digits shows whether it stays text on its way through the table and form; read
  // as a number it would become 7.
  add_user("007", "pw", "Manager");
  auto page = open();
  // Selecting a row must drop this text, or the next update would store it as that account's
  // password.
  type(child<QLineEdit>(&*page, "pw"), "half typed");
  select(*page, 1);
  EXPECT_EQ(child<QLineEdit>(&*page, "u_id")->text(), "2");
  EXPECT_EQ(child<QLineEdit>(&*page, "un")->text(), "007");
  EXPECT_EQ(child<QLineEdit>(&*page, "pw")->text(), "");
  EXPECT_EQ(child<TextCombo>(&*page, "rl")->currentText(), "Manager");
  // Saving an unchanged name must succeed: the account's own name does not count as taken.
  press(*page, "update_btn");
  EXPECT_EQ(dialogs->take(), (std::vector<Box>{{"info", "Success", "Staff updated"}}));
  EXPECT_EQ(rows("SELECT username FROM users WHERE id=2")[0][0], Value(std::string("007")));
}

// An empty password entry means keep the digest; a filled one replaces it. Name and role are saved
// in both cases.
TEST_F(StaffTest, UpdateKeepsOrReplacesThePasswordAsTheEntrySays) {
  const auto id = add_user("sam", "old");
  auto page = open();
  select(*page, 1);
  type(child<QLineEdit>(&*page, "un"), "samuel");
  type_role(*page, "Manager");
  press(*page, "update_btn");
  EXPECT_EQ(dialogs->take(), (std::vector<Box>{{"info", "Success", "Staff updated"}}));
  EXPECT_EQ(digest_of(id), Value(hash_password("old")));
  EXPECT_EQ(users()[1], (Row{id, std::string("samuel"), std::string("Manager")}));

  // No row is selected again, so this second update shows that the form still refers to the same
  // account after the first.
  type(child<QLineEdit>(&*page, "pw"), "new");
  press(*page, "update_btn");
  EXPECT_EQ(dialogs->take(), (std::vector<Box>{{"info", "Success", "Staff updated"}}));
  EXPECT_EQ(digest_of(id), Value(hash_password("new")));
  // The new password logs in.
  Login login;
  QTest::keyClicks(child<QLineEdit>(&login, "username_ent"), "samuel");
  QTest::keyClicks(child<QLineEdit>(&login, "password_ent"), "new");
  // Logs in with the new name as well as the new password, and the role read back is the one saved
  // by the first update.
  login.login_action();
  EXPECT_EQ(login.user_role, "Manager");
}

TEST_F(StaffTest, UpdateAndDeleteBeforeAnySelectionDoNothing) {
  auto page = open();
  // A typed name alone does not choose an account; without a selected row neither button may touch
  // the table.
  type(child<QLineEdit>(&*page, "un"), "x");
  press(*page, "update_btn");
  press(*page, "delete_btn");
  EXPECT_EQ(users().size(), 1u);
}

TEST_F(StaffTest, UpdateToATakenNameChangesNothingAndSaysNothing) {
  // The check below looks for English wording, which a server set to another language would not
  // send.
  SERVER_MESSAGES_IN_ENGLISH();
  add_user("sam");
  auto page = open();
  select(*page, 1);
  type(child<QLineEdit>(&*page, "un"), "admin");
  // Must be in place before the press, since the error is written to std::cerr while the press is
  // handled.
  CaptureStream err(std::cerr);
  press(*page, "update_btn");
  // The two wordings are those of SQLite and PostgreSQL; engine_text supplies the one to look for.
  EXPECT_NE(err.text().find(engine_text("UNIQUE constraint failed: users.username",
                                        "duplicate key value violates unique constraint")),
            std::string::npos);
  // The stored name is unchanged, while the form keeps the refused text so it can be corrected.
  EXPECT_EQ(users()[1][1], Value(std::string("sam")));
  EXPECT_EQ(child<QLineEdit>(&*page, "un")->text(), "admin");
}

TEST_F(StaffTest, UpdateOfAnAccountThatNoLongerExistsSaysSo) {
  const auto id = add_user("sam");
  auto page = open();
  select(*page, 1);
  // Removes the row without the page knowing, so the form still holds its id and the update finds
  // no row to change.
  sql("DELETE FROM users WHERE id=$1", {id});
  type(child<QLineEdit>(&*page, "un"), "ghost");
  press(*page, "update_btn");
  EXPECT_EQ(dialogs->take(),
            (std::vector<Box>{{"error", "Error", "This staff account no longer exists."}}));
  // The failed update must not bring the account back as a new row.
  EXPECT_EQ(users().size(), 1u);
}

struct DeleteCase {
  const char* name;
  std::string stored;
  QString typed;  // the Username entry, edited before Delete
  bool protected_account;
};
void PrintTo(const DeleteCase& c, std::ostream* os) { *os << c.name; }

class StaffDelete : public StaffTest, public testing::WithParamInterface<DeleteCase> {};

// The name in the database decides, not the one in the entry: typing another name does not lift
// the protection, and typing "admin" does not give it to sam.
TEST_P(StaffDelete, ProtectsTheMainAdministratorByItsStoredName) {
  const DeleteCase& c = GetParam();
  const auto id = add_user(c.stored);
  auto page = open();
  select(*page, 1);
  type(child<QLineEdit>(&*page, "un"), c.typed);
  // A protected account is refused at once: the error is the only box, with no question before it.
  if (c.protected_account) {
    press(*page, "delete_btn");
    EXPECT_EQ(dialogs->take(), (std::vector<Box>{{"error", "Error", "Cannot delete main admin"}}));
    EXPECT_EQ(rows("SELECT COUNT(*) FROM users WHERE id=$1", {id})[0][0], Value(std::int64_t{1}));
    return;
  }
  const Box question{"question", "Confirm", "Delete this user?"};
  // Answering no must leave the row in place. The selection survives, so the second press asks
  // about the same account.
  dialogs->answer_yes_no(false);
  press(*page, "delete_btn");
  EXPECT_EQ(dialogs->take(), std::vector<Box>{question});
  EXPECT_EQ(users().size(), 2u);
  dialogs->answer_yes_no(true);
  press(*page, "delete_btn");
  EXPECT_EQ(dialogs->take(), std::vector<Box>{question});
  EXPECT_EQ(users().size(), 1u);
  EXPECT_EQ(shown(*page).size(), 1u);
  EXPECT_EQ(child<QLineEdit>(&*page, "u_id")->text(),
            QString::number(id));  // the form still shows it
}

// The stored name is compared whole and without regard to case: ADMIN is protected, administrator
// is not. An empty Username entry does not stop a deletion.
INSTANTIATE_TEST_SUITE_P(
    Accounts, StaffDelete,
    testing::Values(DeleteCase{"admin in capitals", "ADMIN", "someone", true},
                    DeleteCase{"Admin added beside admin", "Admin", "Admin", true},
                    DeleteCase{"other account typed as admin", "sam", "admin", false},
                    DeleteCase{"administrator is not admin", "administrator", "", false}),
    CaseName());

TEST_F(StaffTest, TheSeededAdminIsProtectedWhateverTheEntrySays) {
  auto page = open();
  // Row 0 is the seeded admin, the account with id 1.
  select(*page, 0);
  type(child<QLineEdit>(&*page, "un"), "renamed");
  press(*page, "delete_btn");
  EXPECT_EQ(dialogs->take(), (std::vector<Box>{{"error", "Error", "Cannot delete main admin"}}));
}

}  // namespace
