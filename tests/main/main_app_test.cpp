#include "main/main_app.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <iostream>
#include <stdexcept>

#include "admin_pages/settings_page.h"
#include "admin_pages/staff_page.h"
#include "database/schema.h"
#include "main/app.h"
#include "ops_pages/customer_page.h"
#include "ops_pages/inventory_page.h"
#include "support/case_name.h"
#include "support/fixtures.h"

namespace {

class MainAppTest : public WorkDirTest {
 protected:
  void SetUp() override {
    WorkDirTest::SetUp();
    create_tables();
  }

  // The sidebar's entries and labels below the brand, top to bottom.
  static QStringList sidebar_texts(const MainApp& app) {
    QStringList texts;
    for (QWidget* w : app.sidebar->findChildren<QWidget*>()) {
      if (auto* b = qobject_cast<QPushButton*>(w); b && b->objectName() == "nav_btn")
        texts << b->text();
      if (auto* l = qobject_cast<QLabel*>(w); l && l->objectName() == "system_label")
        texts << l->text();
    }
    return texts;
  }

  static QPushButton* entry(const MainApp& app, const QString& text) {
    for (auto* b : app.sidebar->findChildren<QPushButton*>())
      if (b->text() == text) return b;
    return nullptr;
  }

  static QList<QWidget*> pages(const MainApp& app) {
    return app.container->findChildren<QWidget*>(Qt::FindDirectChildrenOnly);
  }
};

struct SidebarCase {
  QString role;
  QStringList entries;
};
void PrintTo(const SidebarCase& c, std::ostream* os) { *os << "role " << c.role.toStdString(); }

class Sidebar : public MainAppTest, public testing::WithParamInterface<SidebarCase> {};

TEST_P(Sidebar, ShowsTheEntriesOfTheRole) {
  MainApp app("admin", GetParam().role);
  EXPECT_EQ(sidebar_texts(app), GetParam().entries);
  EXPECT_EQ(app.windowTitle(), QString("Karvel Pro - %1 Session").arg(GetParam().role));
  EXPECT_NE(entry(app, "Logout"), nullptr);
}

const QStringList kEveryone{"Dashboard", "Inventory", "POS (Billing)"};

INSTANTIATE_TEST_SUITE_P(
    Roles, Sidebar,
    testing::Values(
        SidebarCase{"Admin",
                    kEveryone + QStringList{"Customer Directory", "Business Tools", "SYSTEM",
                                            "Staff Management", "Settings / Banner"}},
        SidebarCase{"Manager", kEveryone + QStringList{"Customer Directory", "Business Tools"}},
        SidebarCase{"Seller", kEveryone}, SidebarCase{"admin", kEveryone},
        SidebarCase{"Cashier", kEveryone}),
    CaseName());

TEST_F(MainAppTest, OpensOnTheWelcomeLineAtItsSize) {
  MainApp app("sam", "Seller");
  EXPECT_EQ(app.size(), QSize(1200, 800));
  EXPECT_EQ(app.sidebar->width(), 240);
  auto* welcome = app.container->findChild<QLabel*>("welcome_label");
  ASSERT_NE(welcome, nullptr);
  EXPECT_EQ(welcome->text(), "Welcome, sam");
}

TEST_F(MainAppTest, EveryChoiceBuildsThePageAnew) {
  MainApp app("admin", "Admin");
  app.show();
  entry(app, "Inventory")->click();
  QPointer<InventoryPage> first = app.container->findChild<InventoryPage*>();
  ASSERT_FALSE(first.isNull());
  QTest::keyClicks(first->p_name, "half-typed");
  entry(app, "Inventory")->click();
  EXPECT_TRUE(first.isNull());
  auto* second = app.container->findChild<InventoryPage*>();
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(second->p_name->text(), "");
  EXPECT_EQ(second->user_role, "Admin");
  EXPECT_EQ(pages(app).size(), 1);

  entry(app, "Dashboard")->click();
  EXPECT_EQ(app.container->findChild<InventoryPage*>(), nullptr);
  EXPECT_NE(app.container->findChild<QLabel*>("welcome_label"), nullptr);
  entry(app, "Staff Management")->click();
  EXPECT_NE(app.container->findChild<StaffPage*>(), nullptr);
  entry(app, "Customer Directory")->click();
  auto* customers = app.container->findChild<UserManagementPage*>();
  ASSERT_NE(customers, nullptr);
  EXPECT_EQ(customers->user_role, "Admin");
  entry(app, "Settings / Banner")->click();
  EXPECT_NE(app.container->findChild<SettingsPage*>(), nullptr);
  EXPECT_EQ(pages(app).size(), 1);
}

struct BrokenPage : QFrame {
  explicit BrokenPage(QWidget* parent) : QFrame(parent) {
    new QLabel("half built", this);
    throw std::runtime_error("no such table: products");
  }
};

TEST_F(MainAppTest, APageThatFailsToBuildLeavesTheAreaEmptyAndTheSidebarWorking) {
  MainApp app("admin", "Admin");
  app.show();
  auto* broken = app.nav_btn("Broken", [&] { app.show_page(page_class<BrokenPage>()); });
  CaptureStream err(std::cerr);
  broken->click();
  EXPECT_NE(err.text().find("std::runtime_error: no such table: products"), std::string::npos);
  EXPECT_TRUE(pages(app).isEmpty());
  entry(app, "Inventory")->click();
  EXPECT_NE(app.container->findChild<InventoryPage*>(), nullptr);
}

TEST_F(MainAppTest, LogoutClosesTheWindowAndStartsTheProgramAfreshWithItsOwnArguments) {
  // Options the toolkit takes out of its own argument list are passed on all the same.
  const QStringList given{"-platform", "offscreen", "--reverse", "two words", "é"};
  set_program_arguments(given);
  QPointer<MainApp> app = new MainApp("admin", "Admin");
  app->show();
  entry(*app, "Logout")->click();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  set_program_arguments({});
  EXPECT_TRUE(app.isNull());
  const QString program = QCoreApplication::applicationFilePath();
  EXPECT_EQ(dialogs->take(), (std::vector<Box>{{"restart", "", program.toStdString()}}));
  ASSERT_EQ(dialogs->restarts.size(), 1u);
  EXPECT_EQ(dialogs->restarts[0], QStringList{program} + given);
}

}  // namespace
