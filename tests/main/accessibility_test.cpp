#include "support/accessibility.h"

#include <gtest/gtest.h>

#include <QAccessible>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QTest>
#include <memory>
#include <vector>

#include "admin_pages/staff_page.h"
#include "authy/login.h"
#include "database/schema.h"
#include "main/main_app.h"
#include "main/toolkit/builders.h"
#include "main/toolkit/dialogs.h"
#include "main/toolkit/theme.h"
#include "main/toolkit/widgets.h"
#include "support/child.h"
#include "support/fixtures.h"

namespace {

class Accessibility : public WorkDirTest {
 protected:
  void SetUp() override {
    WorkDirTest::SetUp();
    create_tables();
  }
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
  EXPECT_EQ(welcome->sizeHint().height(), plain->sizeHint().height());

  // A label's announcement follows its text.
  QLabel* l = theme::label(&app, "Stock: 1", QFont());
  l->setText("Stock: 2");
  EXPECT_EQ(QAccessible::queryAccessibleInterface(l)->text(QAccessible::Name), "Stock: 2");
}

TEST(MessageBoxes, ShowTheirTextAsTyped) {
  auto box = QtDialogs::message_box(QMessageBox::Critical, "Error", "no such file: <b>a&b</b>");
  EXPECT_EQ(box->textFormat(), Qt::PlainText);
  EXPECT_EQ(box->text(), "no such file: <b>a&b</b>");
  EXPECT_EQ(box->windowTitle(), "Error");
  bool announced = false;
  for (auto* label : box->findChildren<QLabel*>())
    if (QAccessible::queryAccessibleInterface(label)->text(QAccessible::Name) ==
        "no such file: <b>a&b</b>")
      announced = true;
  EXPECT_TRUE(announced);
}

// What leaves the program for the desktop's accessibility bus: every event, with the texts it
// carries, in place of the bridge.
struct Heard {
  QObject* object;
  QAccessible::Event type;
  QString text;
};
std::vector<Heard>& heard() {
  static std::vector<Heard> events;
  return events;
}
void record(QAccessibleEvent* event) {
  QString text;
  if (event->type() == QAccessible::TextInserted)
    text = static_cast<QAccessibleTextInsertEvent*>(event)->textInserted();
  else if (event->type() == QAccessible::TextRemoved)
    text = static_cast<QAccessibleTextRemoveEvent*>(event)->textRemoved();
  else if (event->type() == QAccessible::TextUpdated)
    text = static_cast<QAccessibleTextUpdateEvent*>(event)->textRemoved() + "|" +
           static_cast<QAccessibleTextUpdateEvent*>(event)->textInserted();
  heard().push_back({event->object(), event->type(), text});
}

class Listening : public Accessibility {
 protected:
  void SetUp() override {
    Accessibility::SetUp();
    heard().clear();
    if (!set_accessibility_active(true)) GTEST_SKIP() << "no accessibility on this platform";
    QAccessible::installUpdateHandler(record);
    mask_password_text_events();
  }
  void TearDown() override {
    QAccessible::installUpdateHandler(nullptr);
    mask_password_text_events();
    set_accessibility_active(false);
    Accessibility::TearDown();
  }
};

// Types a password the way a user does, edits it, and checks that nothing the entry reports to
// accessibility, as events or as its own texts, holds one of its characters.
void expect_password_kept_private(QLineEdit* entry) {
  entry->setFocus();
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
  for (const Heard& h : heard()) {
    if (h.object != entry) continue;
    if (!h.text.isEmpty()) ++text_events;
    for (QChar c : h.text)
      EXPECT_TRUE(c == '*' || c == '|') << h.type << " carries " << h.text.toStdString();
  }
  EXPECT_GT(text_events, 4);  // each edit is still reported, masked

  QAccessibleInterface* a = QAccessible::queryAccessibleInterface(entry);
  ASSERT_NE(a, nullptr);
  QString said;
  for (auto t : {QAccessible::Name, QAccessible::Value, QAccessible::Description})
    said += a->text(t);
  if (a->textInterface()) said += a->textInterface()->text(0, a->textInterface()->characterCount());
  for (QChar c : QString("q7")) EXPECT_FALSE(said.contains(c)) << said.toStdString();
}

TEST_F(Listening, APasswordIsNeverReportedToAccessibilityInClear) {
  Login login;
  login.show();
  expect_password_kept_private(child<QLineEdit>(&login, "password_ent"));
  // Text typed elsewhere is reported as typed.
  heard().clear();
  QTest::keyClicks(child<QLineEdit>(&login, "username_ent"), "till");
  bool typed = false;
  for (const Heard& h : heard()) typed = typed || h.text == "l";
  EXPECT_TRUE(typed);

  StaffPage staff(nullptr);
  staff.show();
  heard().clear();
  expect_password_kept_private(child<QLineEdit>(&staff, "pw"));
}

}  // namespace
