#include <gtest/gtest.h>

#include <QAccessible>
#include <QLabel>
#include <QMessageBox>
#include <memory>

#include "authy/login.h"
#include "database/schema.h"
#include "main/main_app.h"
#include "main/toolkit/builders.h"
#include "main/toolkit/dialogs.h"
#include "main/toolkit/theme.h"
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

}  // namespace
