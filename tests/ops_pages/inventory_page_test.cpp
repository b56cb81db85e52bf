/*
 * Drives an inventory page through its widgets and compares the products table with the listing,
 * the form, the dialogs and the announcements. A test typically adds products by SQL, opens the
 * page, selects a row, which copies the shown texts into the form, changes an entry and presses a
 * button. A change that succeeds empties the form, while a refused one keeps it. Products written
 * behind an open page are seen once the search or reset button loads the listing again. Further
 * tests cover export to a workbook, keyboard focus, screen readers and barcodes.
 */
#include "ops_pages/inventory_page.h"

#include <gtest/gtest.h>

#include <QAccessible>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <iostream>

#include "database/schema.h"
#include "main/toolkit/row_model.h"
#include "main/toolkit/table_view.h"
#include "main/toolkit/widgets.h"
#include "ops_pages/pos_page.h"
#include "support/accessibility.h"
#include "support/case_name.h"
#include "support/child.h"
#include "support/fixtures.h"
#include "support/workbook_reader.h"

namespace {

class InventoryTest : public ShopTest {
 protected:
  // Admin is the default because, of the roles tried here, it is the one that may delete.
  std::unique_ptr<InventoryPage> open(const QString& role = "Admin") {
    return shown_page<InventoryPage>(role);
  }

  static QPushButton* button(InventoryPage& page, const char* name) {
    return page.findChild<QPushButton*>(name);
  }

  // Works through the selection model, so the page fills its form as it does after a click. Rows
  // count from 0 in the listing as it stands, so a search or a deletion changes which product a
  // number means.
  static void select_row(InventoryPage& page, int row) {
    child<TableView>(&page, "tree")
        ->selectionModel()
        ->setCurrentIndex(child<TableView>(&page, "tree")->model()->index(row, 0),
                          QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
  }

  // A selected product has already filled the entries, and typed keys would be added to its text,
  // hence the clearing.
  static void type(QLineEdit* entry, const QString& text) {
    entry->clear();
    QTest::keyClicks(entry, text);
  }
  // Types a new product's name with a price and stock of 1, which every engine stores.
  static void type_product(InventoryPage& page, const QString& name) {
    // The category is left alone, so a test that needs a certain one sets it separately.
    type(child<QLineEdit>(&page, "p_name"), name);
    type(child<QLineEdit>(&page, "p_price"), "1");
    type(child<QLineEdit>(&page, "p_stock"), "1");
  }

  // The table as shown: each row's cell texts.
  static std::vector<QStringList> shown(const InventoryPage& page) {
    // Takes the model's display texts and not the stored values, so formatting shows as well: a
    // price typed as 12 is listed as 12.0. The columns are ID, name, price, stock and category,
    // followed by the barcodes when the scanner setting is on.
    std::vector<QStringList> out;
    const auto* model = child<TableView>(&page, "tree")->model();
    for (int r = 0; r < model->rowCount(); ++r) {
      QStringList row;
      for (int c = 0; c < model->columnCount(); ++c) row << model->index(r, c).data().toString();
      out.push_back(row);
    }
    return out;
  }

  static QStringList shown_names(const InventoryPage& page) {
    QStringList names;
    // Column 1 is the name. The listing's order is kept, so a comparison checks the order too.
    for (const auto& row : shown(page)) names << row[1];
    return names;
  }
};

// ---- listing and search ----

struct SearchCase {
  QString text;
  // The names expected, in listing order.
  QStringList names;
};
void PrintTo(const SearchCase& c, std::ostream* os) { *os << "search " << c.text.toStdString(); }

class InventorySearch : public InventoryTest, public testing::WithParamInterface<SearchCase> {};

TEST_P(InventorySearch, MatchesNameOrCategoryWithLike) {
  // Searching for tea finds this product by its name and Oolong by its category TEA, so both
  // columns and both cases are tried.
  add_product(std::string("Green Tea"), 2.5, std::int64_t{4}, std::string("Drinks"));
  add_product(std::string("Oolong"), 3.0, std::int64_t{1}, std::string("TEA"));
  add_product(std::string("Crème"), 1.0, std::int64_t{1}, std::string("É"));
  add_product(std::string("Ab"), 1.0, std::int64_t{1}, std::string("x"));
  // The last argument marks the product as deleted. It would match tea, Black, a blank and the
  // percent sign, yet must not appear for them.
  add_product(std::string("Black Tea"), 1.0, std::int64_t{1}, std::string("Drinks"), 1);
  auto page = open();
  child<QLineEdit>(&*page, "search_entry")->setText(GetParam().text);  // keyClicks types ASCII only
  button(*page, "search_btn")->click();
  EXPECT_EQ(shown_names(*page), GetParam().names);
}

// A_ finds only Ab, because the a in Green Tea and in TEA is the last character and leaves nothing
// for the underscore to match. A single blank is not trimmed and finds the one in Green Tea. The
// entry with the quote is compared as plain text, so it finds nothing instead of changing the
// statement.
INSTANTIATE_TEST_SUITE_P(Texts, InventorySearch,
                         testing::Values(SearchCase{"tea", {"Green Tea", "Oolong"}},
                                         SearchCase{"%", {"Green Tea", "Oolong", "Crème", "Ab"}},
                                         SearchCase{"A_",
                                                    {"Ab"}},   // "_" stands for any one character
                                         SearchCase{"é", {}},  // LIKE folds A to Z only
                                         SearchCase{"É", {"Crème"}}, SearchCase{" ", {"Green Tea"}},
                                         SearchCase{"' OR 1=1 --", {}}, SearchCase{"Black", {}}),
                         CaseName());  // deleted products are never listed

TEST_F(InventoryTest, ResetEmptiesTheSearchAndListsEverything) {
  add_product(std::string("Tea"), 1.0, std::int64_t{1}, std::string("D"));
  add_product(std::string("Jam"), 1.0, std::int64_t{1}, std::string("F"));
  auto page = open();
  // Small letters find Jam, so the list is really narrowed before the reset is tried.
  QTest::keyClicks(child<QLineEdit>(&*page, "search_entry"), "jam");
  button(*page, "search_btn")->click();
  EXPECT_EQ(shown_names(*page), QStringList{"Jam"});
  // Reset has to empty the entry as well as load again; with only one of the two, the text and the
  // list would disagree.
  button(*page, "reset_btn")->click();
  EXPECT_EQ(child<QLineEdit>(&*page, "search_entry")->text(), "");
  EXPECT_EQ(shown_names(*page), (QStringList{"Tea", "Jam"}));
}

// ---- add and update ----

TEST_F(InventoryTest, AddStoresTheTypedTextsAsTheColumnsConvertThem) {
  auto page = open();
  type(child<QLineEdit>(&*page, "p_name"), "Rice");
  type(child<QLineEdit>(&*page, "p_price"), "12");
  type(child<QLineEdit>(&*page, "p_stock"), "12");
  // The entry takes a category that the drop-down does not offer: without products it holds only
  // General.
  child<QComboBox>(&*page, "p_cat")->setCurrentText("Food");
  button(*page, "add_btn")->click();
  // The second add is to send empty texts. The other entries rely on the first add having emptied
  // the form.
  type(child<QLineEdit>(&*page, "p_name"), "");
  if (on_server()) {
    // A server's number columns take numbers only: the empty price is refused, nothing stored.
    CaptureStream err(std::cerr);
    button(*page, "add_btn")->click();
    EXPECT_NE(err.text().find("invalid input syntax for type double precision: \"\""),
              std::string::npos)
        << err.text();
    EXPECT_EQ(
        rows("SELECT name, price, stock, category FROM products"),
        (std::vector<Row>{{std::string("Rice"), 12.0, std::int64_t{12}, std::string("Food")}}));
    EXPECT_EQ(shown(*page), (std::vector<QStringList>{{"1", "Rice", "12.0", "12", "Food"}}));
    return;
  }
  button(*page, "add_btn")->click();  // every field empty, category prompt showing
  // SQLite converts 12 to the type of each number column, giving 12.0 and 12, but keeps an empty
  // text as it is because it cannot be converted. The category prompt is not stored; General takes
  // its place.
  EXPECT_EQ(rows("SELECT name, price, stock, category FROM products"),
            (std::vector<Row>{
                {std::string("Rice"), 12.0, std::int64_t{12}, std::string("Food")},
                {std::string(""), std::string(""), std::string(""), std::string("General")}}));
  EXPECT_EQ(shown(*page), (std::vector<QStringList>{{"1", "Rice", "12.0", "12", "Food"},
                                                    {"2", "", "", "", "General"}}));
  EXPECT_EQ(child<QComboBox>(&*page, "p_cat")->currentText(), InventoryPage::kCategoryPrompt);
}

TEST_F(InventoryTest, AddedProductNotMatchingTheSearchIsStoredButNotListed) {
  add_product(std::string("Tea"), 1.0, std::int64_t{1}, std::string("D"));
  auto page = open();
  QTest::keyClicks(child<QLineEdit>(&*page, "search_entry"), "tea");
  button(*page, "search_btn")->click();
  // Neither the name Jam nor General, the category stored when none is chosen, contains tea, so
  // the search that is still on hides the new product.
  type_product(*page, "Jam");
  button(*page, "add_btn")->click();
  EXPECT_EQ(shown_names(*page), QStringList{"Tea"});
  // Counted in the table itself, which shows that the product was stored although the listing
  // leaves it out.
  EXPECT_EQ(rows("SELECT COUNT(*) FROM products")[0][0], Value(std::int64_t{2}));
}

TEST_F(InventoryTest, SelectingCopiesTheShownTextsAndUpdateStoresThemBack) {
  // The name 007 would lose its zeros if it were treated as a number on its way through the form
  // and back.
  add_product(std::string("007"), 2.5, std::int64_t{3}, std::string("Spy"));
  auto page = open();
  // The entry starts without a style of its own. A selection gives it #333333 and clearing the
  // form gives it #343638, so a cleared form does not return to the very first state.
  EXPECT_EQ(child<QLineEdit>(&*page, "p_id")->styleSheet(), "");
  select_row(*page, 0);
  EXPECT_EQ(child<QLineEdit>(&*page, "p_id")->text(), "1");
  EXPECT_TRUE(child<QLineEdit>(&*page, "p_id")->isReadOnly());
  EXPECT_TRUE(child<QLineEdit>(&*page, "p_id")->styleSheet().contains("#333333"));
  EXPECT_EQ(child<QLineEdit>(&*page, "p_name")->text(), "007");
  EXPECT_EQ(child<QLineEdit>(&*page, "p_price")->text(), "2.5");
  EXPECT_EQ(child<QLineEdit>(&*page, "p_stock")->text(), "3");
  EXPECT_EQ(child<QComboBox>(&*page, "p_cat")->currentText(), "Spy");
  EXPECT_EQ(child<QLineEdit>(&*page, "p_name")->cursorPosition(),
            0);  // a long name shows its start

  // The other entries go back as the selection filled them, so only the price changes, from 2.5 to
  // 3.0.
  type(child<QLineEdit>(&*page, "p_price"), "3");
  button(*page, "update_btn")->click();
  EXPECT_EQ(rows("SELECT name, price, stock, category FROM products"),
            (std::vector<Row>{{std::string("007"), 3.0, std::int64_t{3}, std::string("Spy")}}));
  EXPECT_EQ(child<QLineEdit>(&*page, "p_id")->text(), "");
  EXPECT_TRUE(child<QLineEdit>(&*page, "p_id")->styleSheet().contains("#343638"));
  EXPECT_EQ(child<QLineEdit>(&*page, "p_name")->text(), "");
}

TEST_F(InventoryTest, UpdateAfterASaleElsewhereIsRefusedAndTheSaleStays) {
  add_product(std::string("Tea"), 1.0, std::int64_t{10}, std::string("D"));
  auto page = open();
  select_row(*page, 0);
  // The form still holds the stock of 10 read at the selection. Writing it back after the sale
  // would undo that sale, so the update has to notice that the table says 7 by then.
  type(child<QLineEdit>(&*page, "p_name"), "Green tea");
  // Another till sells 3 while the form shows 10.
  sql("UPDATE products SET stock = stock - 3 WHERE id = 1");
  button(*page, "update_btn")->click();
  EXPECT_EQ(dialogs->take(),
            (std::vector<Box>{{"error", "Error",
                               "The stock of this product changed since it was selected. Select "
                               "it again."}}));
  // The update is refused as a whole: the typed name is not stored either.
  EXPECT_EQ(rows("SELECT name, stock FROM products"),
            (std::vector<Row>{{std::string("Tea"), std::int64_t{7}}}));
  EXPECT_EQ(child<QLineEdit>(&*page, "p_name")->text(), "Green tea");  // the form is kept

  // Selected again, the row's own stock is written back with the new name.
  button(*page, "search_btn")->click();
  // The search has loaded the stock of 7, and selecting the row puts it into the form, so the form
  // and the table agree and the update goes through.
  select_row(*page, 0);
  type(child<QLineEdit>(&*page, "p_name"), "Green tea");
  button(*page, "update_btn")->click();
  EXPECT_TRUE(dialogs->take().empty());
  EXPECT_EQ(rows("SELECT name, stock FROM products"),
            (std::vector<Row>{{std::string("Green tea"), std::int64_t{7}}}));
}

TEST_F(InventoryTest, UpdateOfAStockTheFileKeepsAsRealOrTextGoesThrough) {
  SQLITE_FILE_ONLY();  // texts and fractions in the stock column
  // The check for a changed stock must also work for values that are no whole numbers. If 7.5 or
  // the text 12 pcs were turned into an integer first, it would no longer match its own row and
  // the update would be refused.
  add_product(std::string("Rice"), 1.0, 7.5, std::string("D"));
  add_product(std::string("Salt"), 1.0, std::string("12 pcs"), std::string("D"));
  auto page = open();
  // A successful update empties the form, so each round has to select its own row.
  for (int row : {0, 1}) {
    select_row(*page, row);
    type(child<QLineEdit>(&*page, "p_price"), "2");
    button(*page, "update_btn")->click();
  }
  EXPECT_TRUE(dialogs->take().empty());
  EXPECT_EQ(rows("SELECT price, stock FROM products ORDER BY id"),
            (std::vector<Row>{{2.0, 7.5}, {2.0, std::string("12 pcs")}}));
}

TEST_F(InventoryTest, UpdateRestockAndDeleteWithoutASelectionDoNothing) {
  add_product(std::string("Tea"), 1.0, std::int64_t{5}, std::string("D"));
  auto page = open();
  // The form has contents but no ID, since nothing was selected. The buttons must go by the
  // missing selection and may neither change Tea nor clear what was typed.
  type(child<QLineEdit>(&*page, "p_name"), "Other");
  type(child<QLineEdit>(&*page, "p_stock"), "9");
  for (const char* name : {"update_btn", "restock_btn", "delete_btn"}) button(*page, name)->click();
  EXPECT_EQ(rows("SELECT name, stock, deleted FROM products"),
            (std::vector<Row>{{std::string("Tea"), std::int64_t{5}, std::int64_t{0}}}));
  EXPECT_EQ(child<QLineEdit>(&*page, "p_name")->text(), "Other");
}

// ---- restock ----

struct RestockCase {
  QString typed;
  std::int64_t expected_stock;  // from 10
  // A refused amount brings an error box and leaves both the stock and the form as they were.
  bool accepted;
};
void PrintTo(const RestockCase& c, std::ostream* os) { *os << "amount " << c.typed.toStdString(); }

class InventoryRestock : public InventoryTest, public testing::WithParamInterface<RestockCase> {};

TEST_P(InventoryRestock, AddsAWholeNumberOrSaysEnterValidNumber) {
  add_product(std::string("Tea"), 1.0, std::int64_t{10}, std::string("D"));
  auto page = open();
  select_row(*page, 0);
  // Selecting has put the stock of 10 into this entry; the typed text replaces it and is taken as
  // the amount to add.
  type(child<QLineEdit>(&*page, "p_stock"), GetParam().typed);
  button(*page, "restock_btn")->click();
  EXPECT_EQ(rows("SELECT stock FROM products")[0][0], Value(GetParam().expected_stock));
  if (GetParam().accepted) {
    EXPECT_TRUE(dialogs->take().empty());
    EXPECT_EQ(child<QLineEdit>(&*page, "p_id")->text(), "");
    // Row 0, column 3 is the stock in the listing, which must show the new number without a
    // further search.
    EXPECT_EQ(shown(*page)[0][3], QString::number(GetParam().expected_stock));
  } else {
    EXPECT_EQ(dialogs->take(), (std::vector<Box>{{"error", "Error", "Enter valid number"}}));
    EXPECT_EQ(child<QLineEdit>(&*page, "p_id")->text(), "1");  // the form keeps its contents
    EXPECT_EQ(child<QLineEdit>(&*page, "p_stock")->text(), GetParam().typed);
  }
}

// The amount is added to 10, so -13 gives -3: a stock may fall below zero. Blanks around the 7 are
// ignored, giving 17, and +0 is accepted although it changes nothing. Neither 2.5 nor 1e3 is read
// as a whole number. 9223372036854775808 is 2^63, one more than a signed 64-bit integer holds, and
// is refused instead of wrapping round.
INSTANTIATE_TEST_SUITE_P(Amounts, InventoryRestock,
                         testing::Values(RestockCase{"5", 15, true}, RestockCase{"-13", -3, true},
                                         RestockCase{" 7 ", 17, true}, RestockCase{"+0", 10, true},
                                         RestockCase{"2.5", 10, false},
                                         RestockCase{"ten", 10, false}, RestockCase{"", 10, false},
                                         RestockCase{"9223372036854775808", 10, false},
                                         RestockCase{"1e3", 10, false}),
                         CaseName());

// One entry serves as the stock for update and as the amount for restock. After selecting it holds
// 10, so pressing restock at once gives 10 + 10 = 20.
TEST_F(InventoryTest, RestockingASelectionWithoutEditingDoublesItsStock) {
  add_product(std::string("Tea"), 1.0, std::int64_t{10}, std::string("D"));
  auto page = open();
  select_row(*page, 0);
  button(*page, "restock_btn")->click();
  EXPECT_EQ(rows("SELECT stock FROM products")[0][0], Value(std::int64_t{20}));
}

// ---- delete ----

TEST_F(InventoryTest, AdminDeletesByMarkingAfterAYes) {
  add_product(std::string("Tea"), 1.0, std::int64_t{1}, std::string("D"));
  add_product(std::string("Jam"), 1.0, std::int64_t{1}, std::string("F"));
  auto page = open("Admin");
  EXPECT_TRUE(button(*page, "delete_btn")->isEnabled());
  select_row(*page, 0);
  dialogs->answer_yes_no(false);
  button(*page, "delete_btn")->click();
  EXPECT_EQ(dialogs->take(), (std::vector<Box>{{"question", "Confirm", "Delete this product?"}}));
  // The form keeps its product after a no, so the button can be pressed again without a new
  // selection.
  EXPECT_EQ(child<QLineEdit>(&*page, "p_id")->text(), "1");
  // A sum of zero means that neither product was marked.
  EXPECT_EQ(rows("SELECT SUM(deleted) FROM products")[0][0], Value(std::int64_t{0}));

  dialogs->answer_yes_no(true);
  button(*page, "delete_btn")->click();
  EXPECT_EQ(dialogs->take(), (std::vector<Box>{{"question", "Confirm", "Delete this product?"}}));
  // The row of Tea stays in the table with deleted set to 1; only the listing drops it.
  EXPECT_EQ(
      rows("SELECT id, deleted FROM products ORDER BY id"),
      (std::vector<Row>{{std::int64_t{1}, std::int64_t{1}}, {std::int64_t{2}, std::int64_t{0}}}));
  EXPECT_EQ(shown_names(*page), QStringList{"Jam"});
  EXPECT_EQ(child<QLineEdit>(&*page, "p_id")->text(), "");
}

class InventoryDeleteRule : public InventoryTest, public testing::WithParamInterface<QString> {};

TEST_P(InventoryDeleteRule, EveryRoleButAdminHasADisabledDelete) {
  add_product(std::string("Tea"), 1.0, std::int64_t{1}, std::string("D"));
  auto page = open(GetParam());
  auto* del = button(*page, "delete_btn");
  EXPECT_FALSE(del->isEnabled());
  EXPECT_TRUE(del->styleSheet().contains(
      "QPushButton:disabled { background-color: #444444; color: #888888; }"));
  select_row(*page, 0);
  // This call goes past the disabled button, so the role has to be checked in delete_item too. The
  // product must stay unmarked.
  page->delete_item();  // even when called directly
  EXPECT_EQ(rows("SELECT deleted FROM products")[0][0], Value(std::int64_t{0}));
}

// The role is compared exactly: admin and ADMIN get no further than Seller or an empty role.
INSTANTIATE_TEST_SUITE_P(Roles, InventoryDeleteRule,
                         testing::Values("Manager", "Seller", "admin", "ADMIN", "Cashier", ""),
                         CaseName());

// ---- categories ----

QStringList drop_down(const InventoryPage& page) {
  // Collects the entries of the list only. The text showing in the box, such as the prompt, need
  // not be one of them.
  QStringList items;
  for (int i = 0; i < child<QComboBox>(&page, "p_cat")->count(); ++i)
    items << child<QComboBox>(&page, "p_cat")->itemText(i);
  return items;
}

TEST_F(InventoryTest, CategoryListFallsBackToGeneralAndSortsByCharacterCode) {
  // Without products the list still offers one entry, General. It is gone in the second list
  // below, where products have categories of their own.
  EXPECT_EQ(drop_down(*open()), QStringList{"General"});
  for (const char* c : {"apple", "Zebra", "Food", "Food", ""})
    add_product(std::string("x"), 1.0, std::int64_t{1}, std::string(c));
  // NULL gives no entry, and neither does the empty category above or that of the deleted product
  // below. The numbers 5 and 2.5 are listed by their texts.
  add_product(std::string("x"), 1.0, std::int64_t{1}, std::monostate{});
  add_product(std::string("x"), 1.0, std::int64_t{1}, std::string("Gone"), 1);
  add_product(std::string("x"), 1.0, std::int64_t{1}, std::int64_t{5});
  add_product(std::string("x"), 1.0, std::int64_t{1}, 2.5);
  auto page = open();
  // Character codes put digits before capitals and capitals before small letters, so apple comes
  // after Zebra. Food was stored twice and appears once.
  EXPECT_EQ(drop_down(*page), (QStringList{"2.5", "5", "Food", "Zebra", "apple"}));
  EXPECT_EQ(child<QComboBox>(&*page, "p_cat")->currentText(), InventoryPage::kCategoryPrompt);
}

// The 600 products get the category number i * 7 % 200. As 7 and 200 have no common factor, any
// 200 products in a row cover all 200 categories, and each category returns twice, 200 products
// later: number 7 belongs to i = 1, 201 and 401. Duplicates are therefore never next to each
// other.
TEST_F(InventoryTest, CategoryListHasEachOfManyInterleavedCategoriesOnce) {
  // More categories than the page's quick lookup has places, each met again after others.
  sql("WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < 599) "
      "INSERT INTO products (name, price, stock, category) "
      "SELECT 'p', 1.0, 1, 'Cat ' || (i * 7 % 200) FROM n");
  QStringList expected;
  for (int i = 0; i < 200; ++i) expected << QString("Cat %1").arg(i);
  // The order is that of texts, not numbers: Cat 10 comes before Cat 2.
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(drop_down(*open()), expected);
}

TEST_F(InventoryTest, AddWhileSearchingStillListsEveryCategory) {
  add_product(std::string("Tea"), 1.0, std::int64_t{1}, std::string("Drinks"));
  add_product(std::string("Jam"), 1.0, std::int64_t{1}, std::string("Spreads"));
  auto page = open();
  QTest::keyClicks(child<QLineEdit>(&*page, "search_entry"), "tea");
  button(*page, "search_btn")->click();
  type_product(*page, "Rice");
  child<QComboBox>(&*page, "p_cat")->setCurrentText("Food");
  button(*page, "add_btn")->click();
  // Spreads belongs to Jam, which the search hides, so the categories are gathered from the
  // products in the table and not from the listed rows.
  EXPECT_EQ(drop_down(*page), (QStringList{"Drinks", "Food", "Spreads"}));
  EXPECT_EQ(shown_names(*page), QStringList{"Tea"});
}

TEST_F(InventoryTest, CategoryListIsRefreshedOnlyAfterAdd) {
  add_product(std::string("Tea"), 1.0, std::int64_t{1}, std::string("Drinks"));
  auto page = open();
  select_row(*page, 0);
  child<QComboBox>(&*page, "p_cat")->setCurrentText("Leaves");
  button(*page, "update_btn")->click();
  // Leaves is stored by now, but an update does not load the categories again, so the old entry is
  // still offered.
  EXPECT_EQ(drop_down(*page), QStringList{"Drinks"});

  type_product(*page, "Jam");
  child<QComboBox>(&*page, "p_cat")->setCurrentText("Spreads");
  button(*page, "add_btn")->click();
  // The add loads the categories again: Spreads is new, Leaves turns up from the earlier update,
  // and Drinks goes because no product has it any longer.
  EXPECT_EQ(drop_down(*page), (QStringList{"Leaves", "Spreads"}));
  EXPECT_EQ(child<QComboBox>(&*page, "p_cat")->currentText(), InventoryPage::kCategoryPrompt);
}

TEST_F(InventoryTest, ThePromptIsNeverStoredAsACategory) {
  add_product(std::string("Tea"), 1.0, std::int64_t{1}, std::string("Drinks"));
  auto page = open();
  select_row(*page, 0);
  // Tea has a real category here, so the test would notice both an update that stores the prompt's
  // text and one that skips the column.
  child<QComboBox>(&*page, "p_cat")->setCurrentText(InventoryPage::kCategoryPrompt);
  button(*page, "update_btn")->click();
  EXPECT_EQ(rows("SELECT category FROM products")[0][0], Value(std::string("General")));
}

// ---- export ----

TEST_F(InventoryTest, ExportWritesTheListedRowsAsNumberAndTextCells) {
  SQLITE_FILE_ONLY();  // texts in number columns
  add_product(std::string("Rice"), 12.0, std::int64_t{12}, std::string("Food"));
  add_product(std::string("007"), std::string("n/a"), 7.5, std::string("Toys"));
  add_product(std::string("Tea"), 2.5, std::string(""), std::string("Drinks"));
  auto page = open();
  // The letter o is found in the categories Food and Toys but nowhere in Tea or Drinks, so two of
  // the three products are listed, and only those may be exported.
  QTest::keyClicks(child<QLineEdit>(&*page, "search_entry"), "o");
  button(*page, "search_btn")->click();
  ASSERT_EQ(shown_names(*page), (QStringList{"Rice", "007"}));

  const QString path = QDir::current().filePath("stock.xlsx");
  // The answer is set before the press because the dialog is opened and answered during the click.
  dialogs->answer_path(path);
  button(*page, "export_btn")->click();
  EXPECT_EQ(dialogs->take(), (std::vector<Box>{{"save", "", ""}, {"info", "Exported", "Saved."}}));
  EXPECT_EQ(dialogs->last_default_extension, ".xlsx");

  EXPECT_EQ(worksheet_count(path), 1);
  const auto sheet = read_workbook(path);
  // The cell type follows the listed text and not the stored type. The name 007 reads as a whole
  // number and becomes the number 7, while the price 12.0 and the stock 7.5, both numbers in the
  // table, are written as texts. IDs and the stock of 12 are number cells.
  const std::vector<std::vector<Cell>> expected{
      {{"inlineStr", "ID"},
       {"inlineStr", "Name"},
       {"inlineStr", "Price"},
       {"inlineStr", "Stock"},
       {"inlineStr", "Category"}},
      {{"n", "1"},
       {"inlineStr", "Rice"},
       {"inlineStr", "12.0"},
       {"n", "12"},
       {"inlineStr", "Food"}},
      {{"n", "2"}, {"n", "7"}, {"inlineStr", "n/a"}, {"inlineStr", "7.5"}, {"inlineStr", "Toys"}}};
  EXPECT_EQ(sheet, expected);
  // Nothing but the workbook is left in the folder.
  EXPECT_EQ(QDir::current().entryList(QDir::Files | QDir::Hidden),
            (QStringList{"karvel_pro.db", "stock.xlsx"}));
}

TEST_F(InventoryTest, ExportOfAnEmptyTableOrACancelledDialogDoesNothing) {
  auto page = open();
  button(*page, "export_btn")->click();  // no rows: no dialog at all
  add_product(std::string("Tea"), 1.0, std::int64_t{1}, std::string("D"));
  // Tea was added behind the page. The reset lists it, so the next export has a row to write and
  // opens the dialog.
  button(*page, "reset_btn")->click();
  // An empty path stands for a dialog that was cancelled.
  dialogs->answer_path("");
  button(*page, "export_btn")->click();
  // One save box for two presses shows that the empty table opened no dialog and that the
  // cancelled one ended without a message.
  EXPECT_EQ(dialogs->take(), (std::vector<Box>{{"save", "", ""}}));
}

TEST_F(InventoryTest, FailedExportSaysNothingAndLeavesNoFile) {
  add_product(std::string("Tea"), 1.0, std::int64_t{1}, std::string("D"));
  auto page = open();
  // The folder does not exist, so the export fails only after the dialog has been answered.
  dialogs->answer_path(QDir::current().filePath("no/such/folder/out.xlsx"));
  CaptureStream err(std::cerr);
  button(*page, "export_btn")->click();
  // No box follows the dialog: the failure is not announced as saved, and its reason goes to
  // standard error.
  EXPECT_EQ(dialogs->take(), (std::vector<Box>{{"save", "", ""}}));
  EXPECT_NE(err.text().find("Exception in export_to_excel"), std::string::npos);
  EXPECT_EQ(files_in(), QStringList{});
}

TEST_F(InventoryTest, FailingLoadReachesTheGuardAndThePageStaysUsable) {
  SERVER_MESSAGES_IN_ENGLISH();
  add_product(std::string("Tea"), 1.0, std::int64_t{1}, std::string("D"));
  auto page = open();
  // Renaming the table makes the next load fail inside the engine while the rows stay as they are.
  sql("ALTER TABLE products RENAME TO products_old");
  CaptureStream err(std::cerr);
  button(*page, "search_btn")->click();
  EXPECT_NE(err.text().find(engine_text("Exception in load_data: DbError: no such table: products",
                                        "Exception in load_data: DbError: relation \"products\" "
                                        "does not exist")),
            std::string::npos);
  // With the name back, the same button has to work again, so the failed load may not leave the
  // page or its connection in a state that blocks the next one.
  sql("ALTER TABLE products_old RENAME TO products");
  button(*page, "search_btn")->click();
  EXPECT_EQ(shown_names(*page), QStringList{"Tea"});
}

// ---- typing and focus, as a user does them ----

struct TypedCategoryCase {
  // Serves both as the keys to type and as the category expected in the table.
  QString typed;
};
void PrintTo(const TypedCategoryCase& c, std::ostream* os) { *os << c.typed.toStdString(); }

class InventoryTypedCategory : public InventoryTest,
                               public testing::WithParamInterface<TypedCategoryCase> {};

TEST_P(InventoryTypedCategory, IsStoredExactlyAsTyped) {
  add_product(std::string("Cola"), 1.0, std::int64_t{1}, std::string("Drinks"));
  add_product(std::string("Green"), 1.0, std::int64_t{1}, std::string("Teas"));
  auto page = open();
  page->activateWindow();
  type_product(*page, "New");
  // Selecting the text that is showing lets the first key replace it.
  child<QComboBox>(&*page, "p_cat")->lineEdit()->selectAll();
  // By default an editable Qt combo box completes typed text from its entries without regard to
  // case. Here Dr must not grow into Drinks, nor drinks take the capital of the stored category.
  QTest::keyClicks(child<QComboBox>(&*page, "p_cat")->lineEdit(), GetParam().typed);
  // Return is another point where a combo box can switch to a matching entry, so the text is
  // compared after this key.
  QTest::keyClick(child<QComboBox>(&*page, "p_cat")->lineEdit(), Qt::Key_Return);
  EXPECT_EQ(child<QComboBox>(&*page, "p_cat")->currentText(), GetParam().typed);
  button(*page, "add_btn")->click();
  EXPECT_EQ(rows("SELECT category FROM products WHERE name='New'"),
            (std::vector<Row>{{GetParam().typed.toStdString()}}));
}

// The texts are beginnings of stored categories, such as Dr and Tea, a stored category in small
// letters, and Drinks itself, which must come out unchanged too.
INSTANTIATE_TEST_SUITE_P(Typed, InventoryTypedCategory,
                         testing::Values(TypedCategoryCase{"Dr"}, TypedCategoryCase{"drink"},
                                         TypedCategoryCase{"drinks"}, TypedCategoryCase{"Tea"},
                                         TypedCategoryCase{"Drinks"}, TypedCategoryCase{"T"}),
                         CaseName());

TEST_F(InventoryTest, TabbingIntoTheTableKeepsWhatWasHalfTyped) {
  add_product(std::string("Tea"), 1.0, std::int64_t{1}, std::string("D"));
  add_product(std::string("Jam"), 1.0, std::int64_t{1}, std::string("D"));
  auto page = open();
  page->activateWindow();
  // Keyboard focus needs an active window, so the test waits for it before it starts tabbing.
  ASSERT_TRUE(QTest::qWaitForWindowActive(page.get()));
  child<QLineEdit>(&*page, "p_name")->setFocus();
  QTest::keyClicks(child<QLineEdit>(&*page, "p_name"), "Half typed");
  // The walk is limited to twenty steps, so a table that cannot be reached ends in the failed
  // assertion below and not in an endless loop.
  for (int i = 0; i < 20 && QApplication::focusWidget() != child<TableView>(&*page, "tree"); ++i)
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
  ASSERT_EQ(QApplication::focusWidget(), child<TableView>(&*page, "tree"));
  EXPECT_EQ(child<QLineEdit>(&*page, "p_name")->text(), "Half typed");
  // An empty ID shows that receiving the focus selected no product; a selection would have
  // overwritten the typed name.
  EXPECT_EQ(child<QLineEdit>(&*page, "p_id")->text(), "");
  // Moving the focused row with the arrow keys selects it, and that fills the form.
  QTest::keyClick(child<TableView>(&*page, "tree"), Qt::Key_Down);
  // One step down leads to the second row, so the focus had been on Tea before without filling the
  // form.
  EXPECT_EQ(child<QLineEdit>(&*page, "p_name")->text(), "Jam");
}

TEST_F(InventoryTest, CtrlArrowMovesTheFocusButTheFormKeepsTheSelectedProduct) {
  add_product(std::string("A"), 1.0, std::int64_t{1}, std::string("D"));
  add_product(std::string("B"), 2.0, std::int64_t{2}, std::string("D"));
  auto page = open();
  child<TableView>(&*page, "tree")->setFocus();
  // The click goes to the viewport, the part of the table that holds the cells, at the middle of
  // the name cell in row 0.
  QTest::mouseClick(child<TableView>(&*page, "tree")->viewport(), Qt::LeftButton, {},
                    child<TableView>(&*page, "tree")
                        ->visualRect(child<TableView>(&*page, "tree")->model()->index(0, 1))
                        .center());
  ASSERT_EQ(child<QLineEdit>(&*page, "p_name")->text(), "A");
  // With Ctrl held, the arrow moves the current row and leaves the selection alone. The two now
  // differ, with the focus on row 1 and the selection on row 0, and the form must stay with the
  // selection.
  QTest::keyClick(child<TableView>(&*page, "tree"), Qt::Key_Down, Qt::ControlModifier);
  EXPECT_EQ(child<TableView>(&*page, "tree")->focused_row(), 1);
  EXPECT_EQ(child<TableView>(&*page, "tree")->selected_rows(), std::vector<int>{0});
  EXPECT_EQ(child<QLineEdit>(&*page, "p_id")->text(), "1");
  type(child<QLineEdit>(&*page, "p_price"), "9");
  // The price of 9 has to reach A. Had the form or the update followed the focus, B would have
  // been changed instead.
  button(*page, "update_btn")->click();
  EXPECT_EQ(rows("SELECT name, price FROM products ORDER BY id"),
            (std::vector<Row>{{std::string("A"), 9.0}, {std::string("B"), 2.0}}));
  // Ctrl+click adds the focused row to the selection, which fills the form from it.
  QTest::mouseClick(child<TableView>(&*page, "tree")->viewport(), Qt::LeftButton,
                    Qt::ControlModifier,
                    child<TableView>(&*page, "tree")
                        ->visualRect(child<TableView>(&*page, "tree")->model()->index(1, 1))
                        .center());
  EXPECT_EQ(child<QLineEdit>(&*page, "p_name")->text(), "B");
}

TEST_F(InventoryTest, UpdatingOnlyThePriceKeepsAVeryLongName) {
  // With its ending the name has 40,003 characters, more than the 32,767 a QLineEdit holds by
  // default. Cut short on selection, it would be stored short by an update that only meant the
  // price; the ending shows that nothing was lost at the tail.
  const std::string name(40000, 'n');
  add_product(name + "end", 1.0, std::int64_t{1}, std::string("D"));
  auto page = open();
  select_row(*page, 0);
  type(child<QLineEdit>(&*page, "p_price"), "2");
  button(*page, "update_btn")->click();
  EXPECT_EQ(rows("SELECT name, price FROM products"), (std::vector<Row>{{name + "end", 2.0}}));
  // Typing past the old cap of 32,767 characters works too.
  child<QLineEdit>(&*page, "p_name")->setText(QString(32767, 'x'));
  // Moves the cursor to the end without selecting, so the two keys are added and nothing is
  // replaced: 32,767 + 2 = 32,769.
  child<QLineEdit>(&*page, "p_name")->end(false);
  QTest::keyClicks(child<QLineEdit>(&*page, "p_name"), "yz");
  EXPECT_EQ(child<QLineEdit>(&*page, "p_name")->text().size(), 32769);
}

// The entries a screen reader can walk in the category drop-down, in order. The offscreen
// platform has no accessibility bridge, so the toolkit sends no change events; the list's
// interface is asked afresh, as a screen reader does when it hears the change.
QStringList announced_entries(QComboBox* combo) {
  // Qt keeps an accessible interface once it has been made. Deleting the one of the list's view
  // makes the query below build it anew from the entries present now.
  QAccessible::deleteAccessibleInterface(
      QAccessible::uniqueId(QAccessible::queryAccessibleInterface(combo->view())));
  QAccessibleInterface* box = QAccessible::queryAccessibleInterface(combo);
  QStringList out;
  for (int i = 0; i < box->childCount(); ++i) {
    QAccessibleInterface* child = box->child(i);
    // A combo box has children besides its list, such as the line edit; those hold no entries and
    // are passed over.
    if (!child || child->role() != QAccessible::List) continue;
    // The way up from the list must lead back to its combo box, as a reader moves in both
    // directions.
    EXPECT_EQ(child->parent()->object(), combo);
    for (int r = 0; r < child->childCount(); ++r) out << child->child(r)->text(QAccessible::Name);
  }
  return out;
}

TEST_F(InventoryTest, ScreenReadersWalkTheCategoryListAndHearANewEntry) {
  add_product(std::string("Tea"), 1.0, std::int64_t{1}, std::string("Drinks"));
  add_product(std::string("Jam"), 2.0, std::int64_t{2}, std::string("Food"));
  auto page = open();
  EXPECT_EQ(announced_entries(child<QComboBox>(&*page, "p_cat")), (QStringList{"Drinks", "Food"}));

  type_product(*page, "Rice");
  // Grains is not in the list yet, so the walk after the add shows whether the new entry reaches
  // the interface.
  child<QComboBox>(&*page, "p_cat")->lineEdit()->selectAll();
  QTest::keyClicks(child<QComboBox>(&*page, "p_cat")->lineEdit(), "Grains");
  button(*page, "add_btn")->click();
  // Takes off whatever boxes there were without checking them.
  dialogs->take();
  EXPECT_EQ(announced_entries(child<QComboBox>(&*page, "p_cat")),
            (QStringList{"Drinks", "Food", "Grains"}));

  // Opening the list through the interface shows it, with the current entry focused.
  QAccessibleInterface* box =
      QAccessible::queryAccessibleInterface(child<QComboBox>(&*page, "p_cat"));
  // Ends the test if there is no action interface, because the next statement uses it.
  ASSERT_TRUE(box->actionInterface());
  box->actionInterface()->doAction(QAccessibleActionInterface::showMenuAction());
  EXPECT_TRUE(child<QComboBox>(&*page, "p_cat")->view()->isVisible());
  child<QComboBox>(&*page, "p_cat")->hidePopup();
}

TEST_F(InventoryTest, ALongCategoryLeavesTheFormReadableAndOpensInFull) {
  const QString long_category(120, 'C');
  add_product(std::string("Tea"), 1.0, std::int64_t{1}, long_category.toStdString());
  auto page = open();
  // The box keeps its set width whatever the category's length; growing with 120 letters, it would
  // take room from the other entries, which are measured below.
  EXPECT_EQ(child<QComboBox>(&*page, "p_cat")->width(), TextCombo::kComboWidth);
  for (QLineEdit* entry : {child<QLineEdit>(&*page, "p_name"), child<QLineEdit>(&*page, "p_price"),
                           child<QLineEdit>(&*page, "p_stock")})
    EXPECT_GE(entry->width(), 100) << entry->objectName().toStdString();
  child<QComboBox>(&*page, "p_cat")->showPopup();
  // Unlike the closed box, the open list must be as wide as its entries ask for, so that the long
  // category can be read whole.
  EXPECT_GE(child<QComboBox>(&*page, "p_cat")->view()->width(),
            child<QComboBox>(&*page, "p_cat")->view()->sizeHintForColumn(0));
  child<QComboBox>(&*page, "p_cat")->hidePopup();
}

TEST_F(InventoryTest, ScreenReadersHearTheCategoryAndCannotWriteIntoTheIdEntry) {
  add_product(std::string("A"), 1.0, std::int64_t{1}, std::string("Drinks"));
  add_product(std::string("B"), 2.0, std::int64_t{2}, std::string("Food"));
  auto page = open();
  select_row(*page, 0);

  QAccessibleInterface* combo =
      QAccessible::queryAccessibleInterface(child<QComboBox>(&*page, "p_cat"));
  ASSERT_NE(combo, nullptr);
  EXPECT_EQ(combo->role(), QAccessible::ComboBox);
  EXPECT_EQ(combo->text(QAccessible::Name), "Category");
  EXPECT_EQ(combo->text(QAccessible::Value), "Drinks");
  QAccessibleInterface* inner =
      QAccessible::queryAccessibleInterface(child<QComboBox>(&*page, "p_cat")->lineEdit());
  // Typing happens in the inner line edit, so it has to carry the name as well as the box around
  // it.
  EXPECT_EQ(inner->text(QAccessible::Name), "Category");

  QAccessibleInterface* id =
      QAccessible::queryAccessibleInterface(child<QLineEdit>(&*page, "p_id"));
  ASSERT_NE(id, nullptr);
  EXPECT_TRUE(id->state().readOnly);
  // Four ways of writing through the interface are tried: setting the value, inserting, replacing
  // and deleting. The entry must withstand them, because with an ID of 2 in the form the update
  // below could write A's values over product B.
  id->setText(QAccessible::Value, "2");
  ASSERT_NE(id->editableTextInterface(), nullptr);
  id->editableTextInterface()->insertText(0, "2");
  id->editableTextInterface()->replaceText(0, 1, "2");
  id->editableTextInterface()->deleteText(0, 1);
  EXPECT_EQ(child<QLineEdit>(&*page, "p_id")->text(), "1");
  button(*page, "update_btn")->click();
  // Product 2 is still B, so the update did not reach it.
  EXPECT_EQ(rows("SELECT name FROM products WHERE id=2"), (std::vector<Row>{{std::string("B")}}));
}

TEST_F(InventoryTest, ACancelledExportLeavesNoFileAndSaysNothing) {
  sql("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 3000) "
      "INSERT INTO products (name, price, stock, category) SELECT 'p', 1.0, 1, 'D' FROM n");
  auto page = open();
  dialogs->answer_path(QDir::current().filePath("stock.xlsx"));
  // The export is stopped part of the way, at 2048 of 3000 rows, and must still leave no file.
  dialogs->cancel_progress_at(2048);
  button(*page, "export_btn")->click();
  // The save dialog stands alone: a cancelled export is neither reported as saved nor as an error.
  EXPECT_EQ(dialogs->take(), (std::vector<Box>{{"save", "", ""}}));
  EXPECT_EQ(dialogs->progress_count, 1);
  EXPECT_EQ(dialogs->last_progress_total, 3000);
  EXPECT_EQ(files_in(), QStringList{});
}

// ---- heard by a screen reader ----

// Every press that changes the page, or does nothing, is said; nothing new is shown.
TEST_F(InventoryTest, EachResultAndEachSilentRefusalIsHeard) {
  AccessibilityRecorder heard;
  if (!heard.active()) GTEST_SKIP() << "no accessibility on this platform";
  auto page = open();
  // Presses the named button with the space key and returns what was announced, so an exact
  // comparison also fails on an extra announcement.
  const auto press = [&](const char* name) { return heard.after_space_on(&*page, name); };
  // The table is empty and nothing is selected, so this press and the next three cannot change
  // anything; each has to say why.
  EXPECT_EQ(press("update_btn"), QStringList{"Select a product first."});
  EXPECT_EQ(press("restock_btn"), QStringList{"Select a product first."});
  EXPECT_EQ(press("delete_btn"), QStringList{"Select a product first."});
  EXPECT_EQ(press("export_btn"), QStringList{"Nothing to export."});

  type_product(*page, "Tea Box");
  // Replaces the stock of 1 that type_product entered; the restock further down counts on this 10.
  type(child<QLineEdit>(&*page, "p_stock"), "10");
  EXPECT_EQ(press("add_btn"), QStringList{"Added Tea Box."});
  // Jam is written behind the page. It does not match the two searches that follow and is first
  // counted after the reset.
  add_product(std::string("Jam"), 4.0, std::int64_t{3}, std::string("Food"));

  type(child<QLineEdit>(&*page, "search_entry"), "tea");
  // The wording follows the count: one product in the singular, none as No products, and two in
  // the plural after the reset.
  EXPECT_EQ(press("search_btn"), QStringList{"1 product listed."});
  type(child<QLineEdit>(&*page, "search_entry"), "rice");
  EXPECT_EQ(press("search_btn"), QStringList{"No products listed."});
  EXPECT_EQ(press("reset_btn"), QStringList{"2 products listed."});

  select_row(*page, 0);
  type(child<QLineEdit>(&*page, "p_price"), "3.5");
  EXPECT_EQ(press("update_btn"), QStringList{"Updated Tea Box."});
  // The update emptied the form, so Tea Box has to be selected again. The restock then adds 15 to
  // its stock of 10, which gives the 25 in the announcement.
  select_row(*page, 0);
  type(child<QLineEdit>(&*page, "p_stock"), "15");
  EXPECT_EQ(press("restock_btn"), QStringList{"Restocked Tea Box: 25 in stock."});
  select_row(*page, 0);
  dialogs->answer_yes_no(true);
  EXPECT_EQ(press("delete_btn"), QStringList{"Deleted Tea Box."});
  // The question's text stays the page's; what it is about is its description.
  EXPECT_EQ(dialogs->take(), (std::vector<Box>{{"question", "Confirm", "Delete this product?"}}));
  EXPECT_EQ(dialogs->questions_about, QStringList{"Tea Box, ID 1"});
  EXPECT_EQ(shown_names(*page), QStringList{"Jam"});
}

// ---- a product's barcodes ----

// With the scanner setting and barcodes kept: a scan in the Barcode entry gives the code to the
// selected product, the listing shows each product's codes, and a code names one product.
TEST_F(InventoryTest, WithTheScannerSettingAScanGivesTheSelectedProductItsCode) {
  add_product(std::string("Cola"), 1.2, std::int64_t{24}, std::string("Drinks"));
  add_product(std::string("Crackers"), 3.0, std::int64_t{10}, std::string("Food"));
  create_barcodes_table();
  // The setting is in place only while the page is opened. The entry stays on this page after the
  // variable is removed, and pages opened by later tests are not affected.
  qputenv(kScannerVariable, "1");
  auto page = open();
  qunsetenv(kScannerVariable);
  auto* code = child<QLineEdit>(&*page, "p_code");
  // Types the code and then Return, as a scanner acting as a keyboard does. An earlier code is
  // cleared first, so two scans cannot run together.
  const auto scan_code = [&](const QString& text) {
    type(code, text);
    QTest::keyClick(code, Qt::Key_Return);
  };
  select_row(*page, 0);
  scan_code("5449000000996");
  select_row(*page, 1);
  scan_code("012345678905");  // a UPC-A is kept as its EAN-13
  // The row is selected again before the next code is given, whereas the two refused scans further
  // down follow each other on one selection.
  select_row(*page, 1);
  scan_code("SHOP-7");
  EXPECT_TRUE(dialogs->take().empty());
  EXPECT_EQ(shown(*page)[0].back(), "5449000000996");
  // A product's codes share one cell in the order they were scanned. The twelve digits have gained
  // a leading zero, and SHOP-7, which is no product number of that kind, is kept as scanned.
  EXPECT_EQ(shown(*page)[1].back(), "0012345678905, SHOP-7");

  // Refused: a misread maker's code, and a code another product holds; nothing changes.
  select_row(*page, 0);
  // The last digit of an EAN-13 brings the weighted sum to a multiple of ten, with weights 1 and 3
  // in turn. For 544900000099 the sum is 18 + 3 x 22 = 84, so the digit has to be 6 and the 7 is
  // refused.
  scan_code("5449000000997");
  // Crackers was given this code as twelve digits. It is stored with the leading zero, so the
  // longer form finds the same holder and is refused for Cola.
  scan_code("0012345678905");
  EXPECT_EQ(
      dialogs->take(),
      (std::vector<Box>{
          {"error", "Error", "5449000000997 is not a valid EAN-13: its check digit should be 6."},
          {"error", "Error",
           "The barcode 0012345678905 belongs to Crackers (ID 2); nothing was changed."}}));

  // Update keeps the codes; the code scanned again on its own product is taken off, asked first.
  type(child<QLineEdit>(&*page, "p_price"), "1.5");
  button(*page, "update_btn")->click();
  select_row(*page, 1);
  dialogs->answer_yes_no(true);
  scan_code("SHOP-7");
  EXPECT_EQ(dialogs->take().back().text, "Remove the barcode SHOP-7 from Crackers?");
  // Cola's code has outlived the change of its price, and of the two codes of Crackers only SHOP-7
  // is gone.
  EXPECT_EQ(rows("SELECT product_id, code FROM barcodes ORDER BY id"),
            (std::vector<Row>{{std::int64_t{1}, std::string("5449000000996")},
                              {std::int64_t{2}, std::string("0012345678905")}}));
  EXPECT_EQ(shown(*page)[1].back(), "0012345678905");
}

TEST_F(InventoryTest, WithoutTheScannerSettingThePageIsAsItWas) {
  add_product(std::string("Cola"), 1.2, std::int64_t{24}, std::string("Drinks"));
  // The table for barcodes exists here, so it is the missing setting alone that keeps the entry
  // and the sixth column away.
  create_barcodes_table();
  auto page = open();
  EXPECT_EQ(page->findChild<QLineEdit*>("p_code"), nullptr);
  EXPECT_EQ(shown(*page)[0].size(), 5);
}

}  // namespace
