/*
 * Drives a customer page as a user would: a test opens it for a role, selects rows, types into the
 * form and presses buttons, then compares the customers table, the form, the dialogs, and what was
 * announced or written to standard error. Where customers are added by SQL, this is done before
 * the page is opened, so that its first listing has them. Selecting a row fills the form, and
 * update and delete work on that customer. Two parameterized suites try the roles and the entries
 * an add accepts or refuses.
 */
#include "ops_pages/customer_page.h"

#include <gtest/gtest.h>

#include <QAccessible>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <iostream>

#include "database/schema.h"
#include "main/toolkit/table_view.h"
#include "support/accessibility.h"
#include "support/case_name.h"
#include "support/child.h"
#include "support/fixtures.h"

namespace {

class CustomerTest : public ShopTest {
 protected:
  std::unique_ptr<UserManagementPage> open(const QString& role = "Admin") {
    return shown_page<UserManagementPage>(role);
  }
  // An email left out is stored as an empty text, not as NULL.
  void add(const std::string& name, const std::string& phone, const std::string& email = "") {
    sql("INSERT INTO customers (name, phone, email) VALUES ($1,$2,$3)", {name, phone, email});
  }
  static void press(UserManagementPage& page, const char* name) {
    page.findChild<QPushButton*>(name)->click();
  }
  // Clearing comes first because a selection may have filled the entry, and typed keys are added
  // to what is there.
  static void type(QLineEdit* entry, const QString& text) {
    entry->clear();
    QTest::keyClicks(entry, text);
  }
  // Goes through the selection model, so the page reacts as it does to a user's selection and no
  // mouse position is needed. Rows count from 0 in listing order.
  static void select(UserManagementPage& page, int row) {
    child<TableView>(&page, "tree")
        ->selectionModel()
        ->setCurrentIndex(child<TableView>(&page, "tree")->model()->index(row, 0),
                          QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
  }
  // Gives ID, name, phone and email in that order; four empty texts mean that the form has been
  // cleared.
  static QStringList form(const UserManagementPage& page) {
    return {child<QLineEdit>(&page, "c_id")->text(), child<QLineEdit>(&page, "c_name")->text(),
            child<QLineEdit>(&page, "c_phone")->text(), child<QLineEdit>(&page, "c_email")->text()};
  }
  // Tests pick columns by number: 0 is the ID, 1 the name, 2 the phone and 3 the email.
  std::vector<Row> customers() { return rows("SELECT id, name, phone, email FROM customers"); }
};

// Every result is said, and so is every change the page refuses without a box: the phone
// number another customer has (whose reason goes to standard error only, as before).
TEST_F(CustomerTest, EachResultAndEachSilentRefusalIsHeard) {
  AccessibilityRecorder heard;
  if (!heard.active()) GTEST_SKIP() << "no accessibility on this platform";
  add("Ana", "555-0101");
  auto page = open();
  // Presses the named button with the space key and returns the announcements that followed.
  const auto press_key = [&](const char* name) { return heard.after_space_on(&*page, name); };
  EXPECT_EQ(press_key("update_btn"), QStringList{"Select a customer first."});
  EXPECT_EQ(press_key("btn_delete"), QStringList{"Select a customer first."});
  type(child<QLineEdit>(&*page, "c_name"), "Ben");
  EXPECT_EQ(press_key("add_btn"),
            QStringList{"Not added: a customer needs a name and a phone number."});
  type(child<QLineEdit>(&*page, "c_phone"), "555-0101");
  {
    // The capture ends with this block, so the text checked comes from this one press.
    CaptureStream err(std::cerr);
    EXPECT_EQ(press_key("add_btn"),
              QStringList{"Not added: the phone number 555-0101 is already in the directory."});
    EXPECT_NE(err.text().find("Exception in add_customer"), std::string::npos);
  }
  type(child<QLineEdit>(&*page, "c_phone"), "555-0202");
  EXPECT_EQ(press_key("add_btn"), QStringList{"Added customer Ben."});
  EXPECT_EQ(customers().size(), 2u);

  select(*page, 1);
  type(child<QLineEdit>(&*page, "c_phone"), "555-0101");
  {
    CaptureStream err(std::cerr);
    EXPECT_EQ(press_key("update_btn"),
              QStringList{"Not updated: the phone number 555-0101 is already in the directory."});
  }
  type(child<QLineEdit>(&*page, "c_phone"), "555-0202");  // the form keeps what was refused
  type(child<QLineEdit>(&*page, "c_email"), "ben@example.com");
  EXPECT_EQ(press_key("update_btn"), QStringList{"Updated customer Ben."});
  // Going by row 0 makes the second call a real change of row; selecting a row that is already
  // current and selected sends no signal, and the form would not be filled.
  select(*page, 0);
  select(*page, 1);
  // Read before the deletion, which empties the form.
  const QString form_id_of_ben = child<QLineEdit>(&*page, "c_id")->text();
  dialogs->answer_yes_no(true);
  EXPECT_EQ(press_key("btn_delete"), QStringList{"Deleted customer Ben."});
  // A refused insert may have used up an ID on the server.
  EXPECT_EQ(dialogs->questions_about, QStringList{"Ben, ID " + form_id_of_ben});
  EXPECT_EQ(dialogs->take().size(), 1u);  // the question alone
  EXPECT_EQ(customers().size(), 1u);
}

// can_delete counts only when allowed is true, since the test returns early for a refused role.
struct GateCase {
  QString role;
  bool allowed;
  bool can_delete;
};
// GoogleTest finds this overload through the type of the argument and uses it to print the
// parameter in its messages.
void PrintTo(const GateCase& c, std::ostream* os) { *os << "role " << c.role.toStdString(); }

class CustomerGate : public CustomerTest, public testing::WithParamInterface<GateCase> {};

TEST_P(CustomerGate, LetsAdministratorsAndManagersInAndOnlyAdministratorsDelete) {
  // The file is removed first, so that finding none at the end shows that the refused page did not
  // create one.
  if (!GetParam().allowed) QFile::remove("karvel_pro.db");
  auto page = open(GetParam().role);
  if (!GetParam().allowed) {
    EXPECT_EQ(child<TableView>(&*page, "tree"), nullptr);
    EXPECT_EQ(child<QFrame>(&*page, "form"), nullptr);
    auto* title = page->findChild<QLabel*>("denied_title");
    ASSERT_NE(title, nullptr);
    EXPECT_EQ(title->text(), QString::fromUtf8("\U0001F512 ACCESS DENIED"));
    EXPECT_EQ(QAccessible::queryAccessibleInterface(page->findChild<QLabel*>("denied_text"))
                  ->text(QAccessible::Name),
              "Administrative privileges required.");
    EXPECT_FALSE(QFile::exists("karvel_pro.db")) << "the database is not opened";
    return;
  }
  ASSERT_NE(child<TableView>(&*page, "tree"), nullptr);
  EXPECT_EQ(page->findChild<QLabel*>("denied_title"), nullptr);
  EXPECT_EQ(child<QPushButton>(&*page, "btn_delete")->isEnabled(), GetParam().can_delete);
  // The gray style is expected for both roles that are let in, whether the button is enabled or
  // not.
  EXPECT_TRUE(child<QPushButton>(&*page, "btn_delete")->styleSheet().contains("color: gray"));
}

// Role names must match in case too: Manager is let in, while manager is refused like Seller and
// the empty role.
INSTANTIATE_TEST_SUITE_P(
    Roles, CustomerGate,
    testing::Values(GateCase{"Admin", true, true}, GateCase{"Manager", true, false},
                    GateCase{"manager", false, false}, GateCase{"Seller", false, false},
                    GateCase{"admin", false, false}, GateCase{"", false, false}),
    CaseName());

struct CustomerCase {
  const char* name;
  QString full_name;
  QString phone;
  // Whether the add is expected to succeed beside the customer who already has the phone 0123.
  bool stored;
};
void PrintTo(const CustomerCase& c, std::ostream* os) { *os << c.name; }

class CustomerAdd : public CustomerTest, public testing::WithParamInterface<CustomerCase> {};

TEST_P(CustomerAdd, NeedsANameAndAPhoneThatNoOtherCustomerHas) {
  add("Old", "0123");
  auto page = open();
  type(child<QLineEdit>(&*page, "c_name"), GetParam().full_name);
  type(child<QLineEdit>(&*page, "c_phone"), GetParam().phone);
  type(child<QLineEdit>(&*page, "c_email"), "a@b.c");
  // The duplicate phone is refused through an exception whose text goes to standard error; the
  // capture takes it up.
  CaptureStream err(std::cerr);
  press(*page, "add_btn");
  EXPECT_EQ(customers().size(), GetParam().stored ? 2u : 1u);
  if (GetParam().stored) {
    // Old has ID 1, so the new customer gets 2. An add that succeeds also empties the form, while
    // a refused one leaves the typed texts for correction.
    EXPECT_EQ(customers()[1], (Row{std::int64_t{2}, GetParam().full_name.toStdString(),
                                   GetParam().phone.toStdString(), std::string("a@b.c")}));
    EXPECT_EQ(form(*page), (QStringList{"", "", "", ""}));
    // No address is entered, and the column must stay NULL rather than become an empty text.
    EXPECT_EQ(rows("SELECT address FROM customers WHERE id=2")[0][0], Value());
  } else {
    EXPECT_EQ(form(*page), (QStringList{"", GetParam().full_name, GetParam().phone, "a@b.c"}));
  }
  // The listing has to agree with the table after both outcomes: two rows after an add, one after
  // a refusal.
  EXPECT_EQ(child<TableView>(&*page, "tree")->row_count(), static_cast<int>(customers().size()));
}

// Only an empty phone counts as missing; a single blank is stored as typed. With 0456 the table
// grows to two customers, while 0123 is Old's number and leaves it at one.
INSTANTIATE_TEST_SUITE_P(Entries, CustomerAdd,
                         testing::Values(CustomerCase{"name and phone", "Ann", "0456", true},
                                         CustomerCase{"phone of one blank", "Ann", " ", true},
                                         CustomerCase{"no phone", "Ann", "", false},
                                         CustomerCase{"no name", "", "0456", false},
                                         CustomerCase{"duplicate phone", "Ann", "0123", false}),
                         CaseName());

TEST_F(CustomerTest, APhoneWithALeadingZeroOrPlusRoundTripsAndTheAddressIsKept) {
  add("Ann", "0123", "ann@x");
  add("Bob", "+4412", "");
  // The update must leave this column alone, as the form carries no address.
  sql("UPDATE customers SET address='1 High St' WHERE id=1");
  auto page = open();
  EXPECT_EQ(child<TableView>(&*page, "tree")->row_count(), 2);
  select(*page, 0);
  EXPECT_EQ(form(*page), (QStringList{"1", "Ann", "0123", "ann@x"}));
  press(*page, "update_btn");  // saved again with its own phone
  select(*page, 1);
  EXPECT_EQ(form(*page), (QStringList{"2", "Bob", "+4412", ""}));
  press(*page, "update_btn");
  // Phones have to stay texts: as numbers, 0123 would come back as 123 and +4412 as 4412. Bob's
  // address was never set and is still NULL.
  EXPECT_EQ(rows("SELECT id, name, phone, email, address FROM customers"),
            (std::vector<Row>{{std::int64_t{1}, std::string("Ann"), std::string("0123"),
                               std::string("ann@x"), std::string("1 High St")},
                              {std::int64_t{2}, std::string("Bob"), std::string("+4412"),
                               std::string(""), Value()}}));
  EXPECT_EQ(form(*page), (QStringList{"", "", "", ""}));
}

TEST_F(CustomerTest, UpdateToAnotherCustomersPhoneIsRefusedSilentlyAndKeepsTheForm) {
  SERVER_MESSAGES_IN_ENGLISH();
  add("Ann", "0123");
  add("Bob", "0456");
  auto page = open();
  select(*page, 1);
  type(child<QLineEdit>(&*page, "c_phone"), "0123");
  CaptureStream err(std::cerr);
  press(*page, "update_btn");
  // The first text is SQLite's wording and the second the server's; the one for the engine in use
  // is looked for.
  EXPECT_NE(err.text().find(engine_text("UNIQUE constraint failed: customers.phone",
                                        "duplicate key value violates unique constraint")),
            std::string::npos);
  EXPECT_EQ(customers()[1][2], Value(std::string("0456")));
  EXPECT_EQ(form(*page), (QStringList{"2", "Bob", "0123", ""}));

  // Emptying a name and phone is allowed once; a second empty phone is a duplicate.
  type(child<QLineEdit>(&*page, "c_name"), "");
  // The refused update left ID 2 in the form, so this goes to Bob without a new selection.
  type(child<QLineEdit>(&*page, "c_phone"), "");
  press(*page, "update_btn");
  EXPECT_EQ(customers()[1],
            (Row{std::int64_t{2}, std::string(""), std::string(""), std::string("")}));
  // Bob now holds the empty phone, so Ann's update to the same value breaks the UNIQUE rule and
  // her 0123 stays.
  select(*page, 0);
  type(child<QLineEdit>(&*page, "c_phone"), "");
  press(*page, "update_btn");
  EXPECT_EQ(customers()[0][2], Value(std::string("0123")));
}

TEST_F(CustomerTest, DeleteAsksAndRemovesTheRowOnlyOnYes) {
  add("Ann", "0123");
  add("Bob", "0456");
  auto page = open("Admin");
  press(*page, "btn_delete");  // nothing selected: nothing asked
  select(*page, 0);
  const Box question{"question", "Confirm", "Are you sure you want to delete this customer?"};
  dialogs->answer_yes_no(false);
  press(*page, "btn_delete");
  // There is one box for two presses, so the earlier press without a selection asked nothing.
  EXPECT_EQ(dialogs->take(), std::vector<Box>{question});
  EXPECT_EQ(form(*page)[0], "1");
  // Answering no kept the customer in the form, so the button can be pressed again without
  // selecting.
  dialogs->answer_yes_no(true);
  press(*page, "btn_delete");
  EXPECT_EQ(dialogs->take(), std::vector<Box>{question});
  EXPECT_EQ(customers().size(), 1u);
  EXPECT_EQ(customers()[0][1], Value(std::string("Bob")));
  EXPECT_EQ(form(*page), (QStringList{"", "", "", ""}));
}

TEST_F(CustomerTest, AManagersDeleteButtonCannotBePressed) {
  add("Ann", "0123");
  auto page = open("Manager");
  select(*page, 0);
  // A mouse event takes the way of a user's click, where press() calls click() on the button; a
  // disabled button must ignore it.
  QTest::mouseClick(child<QPushButton>(&*page, "btn_delete"), Qt::LeftButton);
  EXPECT_EQ(customers().size(), 1u);
}

}  // namespace
