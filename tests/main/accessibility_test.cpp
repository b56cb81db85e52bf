/*
 * Checks what a screen reader would learn from the shop's windows, by querying Qt's accessibility
 * interfaces and by listening to the events the widgets send. The tests build real windows, move
 * through them with simulated keys, and read roles, names and descriptions back. Those that listen
 * share a recorder, cleared before a step whose own events matter. Two helpers find a sidebar
 * button by its text and the part of a widget that the last focus event was about.
 */
#include "support/accessibility.h"

#include <gtest/gtest.h>

#include <QAccessible>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <memory>
#include <vector>

#include "admin_pages/staff_page.h"
#include "authy/login.h"
#include "database/schema.h"
#include "main/main_app.h"
#include "main/toolkit/builders.h"
#include "main/toolkit/dialogs.h"
#include "main/toolkit/table_view.h"
#include "main/toolkit/theme.h"
#include "main/toolkit/widgets.h"
#include "support/child.h"
#include "support/fixtures.h"
#include "support/needs.h"

namespace {

class Accessibility : public ShopTest {
 protected:
};

TEST_F(Accessibility, WindowsAreAnnouncedAsWindowsWithTheirTitles) {
  Login login;
  QAccessibleInterface* l = QAccessible::queryAccessibleInterface(&login);
  ASSERT_NE(l, nullptr);
  EXPECT_EQ(l->role(), QAccessible::Window);
  EXPECT_EQ(l->text(QAccessible::Name), "Karvel Login");

  MainApp app("sam", "Manager");
  QAccessibleInterface* m = QAccessible::queryAccessibleInterface(&app);
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(m->role(), QAccessible::Window);
  EXPECT_EQ(m->text(QAccessible::Name), "Karvel Pro - Manager Session");
  EXPECT_GT(m->childCount(), 0);
}

TEST_F(Accessibility, DataInLabelsIsShownAndAnnouncedAsTypedNeverAsMarkup) {
  MainApp app("Ann<br>Lee <b>", "Seller");
  auto* welcome = child<PageArea>(&app, "container")->findChild<QLabel*>("welcome_label");
  ASSERT_NE(welcome, nullptr);
  EXPECT_EQ(welcome->textFormat(), Qt::PlainText);
  EXPECT_EQ(QAccessible::queryAccessibleInterface(welcome)->text(QAccessible::Name),
            "Welcome, Ann<br>Lee <b>");
  // One line, however the name reads.
  const std::unique_ptr<QLabel> plain(theme::label(nullptr, "Welcome, Ann", welcome->font()));
  // Were the <br> taken as markup, the name would break onto a second line and the hint would be
  // taller than that of a one-line label in the same font.
  EXPECT_EQ(welcome->sizeHint().height(), plain->sizeHint().height());

  // A label's announcement follows its text.
  QLabel* l = theme::label(&app, "Stock: 1", QFont());
  l->setText("Stock: 2");
  EXPECT_EQ(QAccessible::queryAccessibleInterface(l)->text(QAccessible::Name), "Stock: 2");
}

KARVEL_NEEDS(MessageBoxes, nothing);
TEST(MessageBoxes, ShowTheirTextAsTyped) {
  auto box = QtDialogs::message_box(QMessageBox::Critical, "Error", "no such file: <b>a&b</b>");
  EXPECT_EQ(box->textFormat(), Qt::PlainText);
  EXPECT_EQ(box->text(), "no such file: <b>a&b</b>");
  EXPECT_EQ(box->windowTitle(), "Error");
  bool announced = false;
  // The message box creates its own labels, so the text is looked for in each of them, and one
  // label announcing it exactly as typed is enough.
  for (auto* label : box->findChildren<QLabel*>())
    if (QAccessible::queryAccessibleInterface(label)->text(QAccessible::Name) ==
        "no such file: <b>a&b</b>")
      announced = true;
  EXPECT_TRUE(announced);
}

// Adds a recorder of accessibility events to the shop fixture. The base set-up runs first; where
// the recorder is not active the test is skipped, since no event would arrive and the checks would
// fail for the wrong reason.
class Listening : public Accessibility {
 protected:
  void SetUp() override {
    Accessibility::SetUp();
    if (!recorder_.active()) GTEST_SKIP() << "no accessibility on this platform";
  }
  AccessibilityRecorder recorder_;
};

// Types a password the way a user does, edits it, and checks that nothing the entry reports to
// accessibility, as events or as its own texts, holds one of its characters.
void expect_password_kept_private(const AccessibilityRecorder& recorder, QLineEdit* entry) {
  entry->setFocus();
  // The keys go through typing, deleting at both ends and replacing a selection. "till2024" loses
  // its last character to Backspace and its first to Delete, leaving "ill202"; Shift+End selects
  // that and "x9" replaces it; then "q7" replaces the whole.
  QTest::keyClicks(entry, "till2024");
  QTest::keyClick(entry, Qt::Key_Backspace);
  QTest::keyClick(entry, Qt::Key_Home);
  QTest::keyClick(entry, Qt::Key_Delete);
  QTest::keyClick(entry, Qt::Key_End, Qt::ShiftModifier);
  QTest::keyClicks(entry, "x9");
  entry->selectAll();
  entry->insert("q7");
  ASSERT_EQ(entry->text(), "q7");

  int text_events = 0;
  for (const HeardEvent& h : recorder.events()) {
    if (h.object != entry) continue;
    if (!h.text.isEmpty()) ++text_events;
    // None of the typed characters is an asterisk or a bar, so a text made only of these two
    // reveals nothing that was typed.
    for (QChar c : h.text)
      EXPECT_TRUE(c == '*' || c == '|') << h.type << " carries " << h.text.toStdString();
  }
  EXPECT_GT(text_events, 4);  // each edit is still reported, masked

  QAccessibleInterface* a = QAccessible::queryAccessibleInterface(entry);
  ASSERT_NE(a, nullptr);
  QString said;
  // The texts are joined so that one search covers them. The entry now holds "q7", and the check
  // works only while the entry's own name and description contain neither a q nor a 7.
  for (auto t : {QAccessible::Name, QAccessible::Value, QAccessible::Description})
    said += a->text(t);
  if (a->textInterface()) said += a->textInterface()->text(0, a->textInterface()->characterCount());
  for (QChar c : QString("q7")) EXPECT_FALSE(said.contains(c)) << said.toStdString();
}

TEST_F(Listening, APasswordIsNeverReportedToAccessibilityInClear) {
  Login login;
  login.show();
  expect_password_kept_private(recorder_, child<QLineEdit>(&login, "password_ent"));
  // Text typed elsewhere is reported as typed.
  recorder_.clear();
  // keyClicks sends one key at a time, so each letter is reported by itself and a lone "l" must
  // appear. This also shows that the recorder hears unmasked text, without which the password
  // check would prove little.
  QTest::keyClicks(child<QLineEdit>(&login, "username_ent"), "till");
  bool typed = false;
  for (const HeardEvent& h : recorder_.events()) typed = typed || h.text == "l";
  EXPECT_TRUE(typed);

  StaffPage staff(nullptr);
  staff.show();
  recorder_.clear();
  expect_password_kept_private(recorder_, child<QLineEdit>(&staff, "pw"));
}

// Matches the button's whole text, so callers must pass the entry exactly as the sidebar shows it.
// The result is null when the user's role has no such entry, and several callers use it without
// checking.
QPushButton* sidebar_entry(MainApp& app, const QString& text) {
  for (auto* b : child<QFrame>(&app, "sidebar")->findChildren<QPushButton*>())
    if (b->text() == text) return b;
  return nullptr;
}

TEST_F(Listening, ChoosingAPageFromTheSidebarSaysWhichPageOpened) {
  MainApp app("ann", "Admin");
  app.show();
  const std::pair<QString, QString> pages[] = {{"Inventory", "Inventory Management"},
                                               {"POS (Billing)", "Point of sale"},
                                               {"Customer Directory", "Customer Directory"},
                                               {"Business Tools", "Business Tools"},
                                               {"Staff Management", "Staff Management"},
                                               {"Settings / Banner", "System Settings"},
                                               // The dashboard says its figures too.
                                               {"Dashboard",
                                                "Dashboard. Inventory 0 Units. Revenue $0.00. "
                                                "Low Stock 0 Items."}};
  // The whole list of announcements is compared, so a page announced twice, or together with
  // another message, fails as well. The dashboard's figures are zero because this test adds no
  // products or sales.
  for (const auto& [entry, page] : pages) {
    recorder_.clear();
    QPushButton* b = sidebar_entry(app, entry);
    ASSERT_NE(b, nullptr) << entry.toStdString();
    b->setFocus();
    QTest::keyClick(b, Qt::Key_Space);
    EXPECT_EQ(recorder_.announcements(), QStringList{page}) << entry.toStdString();
  }
}

// The part of `owner` the last focus event was about, when it was about one of its parts.
QAccessibleInterface* last_focused_child(const AccessibilityRecorder& recorder, QObject* owner) {
  // Later focus events overwrite earlier ones, so a cell that was announced before the table
  // itself does not count.
  const HeardEvent* last = nullptr;
  for (const HeardEvent& e : recorder.events())
    if (e.type == QAccessible::Focus) last = &e;
  // Null when no focus was heard, when the last one was about another object, or when it was about
  // the owner as a whole, which has a negative child index.
  if (!last || last->object != owner || last->child < 0) return nullptr;
  return QAccessible::queryAccessibleInterface(owner)->child(last->child);
}

TEST_F(Listening, EnteringATableMakesItsFirstRowCurrentAndSaysItAndDownGoesToTheSecond) {
  add_product(std::string("Tea"), 2.5, std::int64_t{10}, std::string("D"));
  add_product(std::string("Rye"), 3.2, std::int64_t{5}, std::string("B"));
  MainApp app("ann", "Seller");
  app.show();
  // Qt gives keyboard focus only within the active window; without this line hasFocus would stay
  // false below.
  QApplication::setActiveWindow(&app);
  QTest::keyClick(sidebar_entry(app, "Inventory"), Qt::Key_Space);
  auto* table = app.findChild<TableView*>("tree");
  ASSERT_NE(table, nullptr);
  auto* before = app.findChild<QPushButton*>("restock_btn");
  ASSERT_NE(before, nullptr);
  // This button comes right before the table in the tab order, so a single Tab enters the table.
  before->setFocus();
  recorder_.clear();
  QTest::keyClick(before, Qt::Key_Tab);
  ASSERT_TRUE(table->hasFocus());
  // Lets events queued by the focus change run before the current row and the announcements are
  // read.
  QCoreApplication::processEvents();
  EXPECT_EQ(table->currentIndex().row(), 0);
  EXPECT_TRUE(table->selected_rows().empty());  // the form is not filled by the Tab
  // The last focus said is a cell of row 1, after the table's own.
  QAccessibleInterface* cell = last_focused_child(recorder_, table);
  ASSERT_NE(cell, nullptr);
  ASSERT_NE(cell->tableCellInterface(), nullptr);
  EXPECT_EQ(cell->tableCellInterface()->rowIndex(), 0);
  // A cell read alone carries its column; the table says how to select, and that the row read
  // is not selected yet.
  EXPECT_EQ(cell->text(QAccessible::Description), "ID");
  EXPECT_EQ(QAccessible::queryAccessibleInterface(table)->text(QAccessible::Description),
            "Space or an arrow key selects a row.");
  EXPECT_EQ(recorder_.announcements(), QStringList{"Not selected: Space selects this row."});

  // Space selects the row that was only current until now, and the selection fills the form. Row 0
  // is Tea, which was added first, although Rye comes before it in the alphabet.
  QTest::keyClick(table, Qt::Key_Space);
  EXPECT_EQ(table->selected_rows(), std::vector<int>{0});
  EXPECT_EQ(app.findChild<QLineEdit*>("p_name")->text(), "Tea");
  // Down moves the current row and the selection together, so no second Space is needed.
  QTest::keyClick(table, Qt::Key_Down);
  EXPECT_EQ(table->currentIndex().row(), 1);
  EXPECT_EQ(table->selected_rows(), std::vector<int>{1});
}

TEST_F(Listening, TheOpenTabIsSaidWhenTheTabsAreEntered) {
  MainApp app("ann", "Admin");
  app.show();
  QApplication::setActiveWindow(&app);
  QTest::keyClick(sidebar_entry(app, "Business Tools"), Qt::Key_Space);
  auto* tabs = app.findChild<QTabWidget*>("tabs");
  ASSERT_NE(tabs, nullptr);
  recorder_.clear();
  // Focus goes to the tab bar, but the last focus event must be about a tab inside it, here the
  // open one.
  tabs->tabBar()->setFocus(Qt::TabFocusReason);
  QCoreApplication::processEvents();
  QAccessibleInterface* tab = last_focused_child(recorder_, tabs->tabBar());
  ASSERT_NE(tab, nullptr);
  EXPECT_EQ(tab->text(QAccessible::Name), "Reports");
}

// Screen readers take an object with a window's role for a top-level window of its own.
TEST_F(Accessibility, OnlyTheWindowsAreWindowsAndTheirPartsArePanels) {
  add_product(std::string("Tea"), 2.5, std::int64_t{10}, std::string("D"));
  MainApp app("ann", "Admin");
  app.show();
  for (const QString entry : {"Dashboard", "Inventory", "POS (Billing)", "Customer Directory",
                              "Business Tools", "Staff Management", "Settings / Banner"}) {
    sidebar_entry(app, entry)->click();
    // The widgets are collected again after each click, because the click changes the page. The
    // main window is not among its own children, so its window role does not trip the check.
    for (QWidget* w : app.findChildren<QWidget*>()) {
      if (!w->isVisible()) continue;
      QAccessibleInterface* a = QAccessible::queryAccessibleInterface(w);
      ASSERT_NE(a, nullptr);
      EXPECT_NE(a->role(), QAccessible::Window)
          << entry.toStdString() << ": " << w->metaObject()->className();
      // Qt reports a plain QFrame as a border unless told otherwise, so a new frame on a page
      // needs a role of its own to pass here.
      EXPECT_NE(a->role(), QAccessible::Border)
          << entry.toStdString() << ": " << w->metaObject()->className();
      EXPECT_NE(a->role(), QAccessible::LayeredPane)
          << entry.toStdString() << ": " << w->metaObject()->className();
      // Tab never stops on something without a name.
      if (w->focusPolicy() & Qt::TabFocus) {
        EXPECT_FALSE(a->text(QAccessible::Name).isEmpty())
            << entry.toStdString() << ": " << w->metaObject()->className() << " "
            << w->objectName().toStdString();
      }
    }
  }
  // The loop ends on the settings page, so the page that holds the lookup panel has to be opened
  // again first.
  sidebar_entry(app, "POS (Billing)")->click();
  auto* lookup = app.findChild<QFrame*>("lookup_panel");
  EXPECT_EQ(QAccessible::queryAccessibleInterface(lookup)->role(), QAccessible::Pane);
  EXPECT_EQ(QAccessible::queryAccessibleInterface(lookup)->text(QAccessible::Name), "Stock Lookup");
  sidebar_entry(app, "Dashboard")->click();
  EXPECT_EQ(QAccessible::queryAccessibleInterface(app.findChild<QFrame*>("card_row"))
                ->text(QAccessible::Name),
            "Dashboard figures");
}

}  // namespace
