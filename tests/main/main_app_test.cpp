/*
 * Checks the main window: the sidebar a role gets, the page a choice puts into the container, what
 * remains when a page fails to build, logout, the visibility of the focus and the choice to open
 * maximised. Most tests build a MainApp on the fixture's database, click real sidebar buttons and
 * then search the container for the page by its type. A click runs its handler before it returns,
 * so the results can be checked at once, while the closing of a window needs the deferred
 * deletions to be sent first.
 */
#include "main/main_app.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTabBar>
#include <QTest>
#include <cmath>
#include <iostream>
#include <stdexcept>

#include "admin_pages/settings_page.h"
#include "admin_pages/staff_page.h"
#include "database/schema.h"
#include "main/app.h"
#include "ops_pages/customer_page.h"
#include "ops_pages/inventory_page.h"
#include "ops_pages/pos_page.h"
#include "support/case_name.h"
#include "support/child.h"
#include "support/fixtures.h"
#include "support/needs.h"

namespace {

class MainAppTest : public ShopTest {
 protected:
  // The sidebar's entries and labels below the brand, top to bottom.
  static QStringList sidebar_texts(const MainApp& app) {
    // findChildren follows the order in which children were added, which equals top to bottom only
    // while the sidebar is built in that order. Filtering by object name leaves out the other
    // widgets, such as the Logout button, which is named logout_btn.
    QStringList texts;
    for (QWidget* w : child<QFrame>(&app, "sidebar")->findChildren<QWidget*>()) {
      if (auto* b = qobject_cast<QPushButton*>(w); b && b->objectName() == "nav_btn")
        texts << b->text();
      if (auto* l = qobject_cast<QLabel*>(w); l && l->objectName() == "system_label")
        texts << l->text();
    }
    return texts;
  }

  // Searches all buttons of the sidebar, Logout included, and returns null if none has the text.
  // Callers mostly click the result unchecked, so the text has to be one that the role shows.
  static QPushButton* entry(const MainApp& app, const QString& text) {
    for (auto* b : child<QFrame>(&app, "sidebar")->findChildren<QPushButton*>())
      if (b->text() == text) return b;
    return nullptr;
  }

  // Direct children only, so the widgets inside a page are not counted and a size of 1 means
  // exactly one page.
  static QList<QWidget*> pages(const MainApp& app) {
    return child<PageArea>(&app, "container")->findChildren<QWidget*>(Qt::FindDirectChildrenOnly);
  }
};

struct SidebarCase {
  QString role;
  QStringList entries;
};
void PrintTo(const SidebarCase& c, std::ostream* os) { *os << "role " << c.role.toStdString(); }

class Sidebar : public MainAppTest, public testing::WithParamInterface<SidebarCase> {};

// The order of the entries counts as well as their presence. Logout is looked up separately
// because sidebar_texts does not report it.
TEST_P(Sidebar, ShowsTheEntriesOfTheRole) {
  MainApp app("admin", GetParam().role);
  EXPECT_EQ(sidebar_texts(app), GetParam().entries);
  EXPECT_EQ(app.windowTitle(), QString("Karvel Pro - %1 Session").arg(GetParam().role));
  EXPECT_NE(entry(app, "Logout"), nullptr);
}

const QStringList kEveryone{"Dashboard", "Inventory", "POS (Billing)"};

// "SYSTEM" is a label among the buttons. The role "admin" differs from "Admin" only by case and
// gets just the common entries, so roles have to match exactly; an unlisted one such as "Cashier"
// is treated the same way.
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
  EXPECT_EQ(child<QFrame>(&app, "sidebar")->width(), 240);
  auto* welcome = child<PageArea>(&app, "container")->findChild<QLabel*>("welcome_label");
  ASSERT_NE(welcome, nullptr);
  EXPECT_EQ(welcome->text(), "Welcome, sam");
}

TEST_F(MainAppTest, EveryChoiceBuildsThePageAnew) {
  MainApp app("admin", "Admin");
  app.show();
  entry(app, "Inventory")->click();
  // Watches the old page. No deferred deletions are sent between the second click and the check,
  // so the page has to be destroyed within the click itself.
  QPointer<InventoryPage> first = child<PageArea>(&app, "container")->findChild<InventoryPage*>();
  ASSERT_FALSE(first.isNull());
  QTest::keyClicks(child<QLineEdit>(&*first, "p_name"), "half-typed");
  entry(app, "Inventory")->click();
  EXPECT_TRUE(first.isNull());
  auto* second = child<PageArea>(&app, "container")->findChild<InventoryPage*>();
  ASSERT_NE(second, nullptr);
  // An empty entry shows that the page is a new one and not the old one shown again.
  EXPECT_EQ(child<QLineEdit>(&*second, "p_name")->text(), "");
  EXPECT_EQ(second->user_role, "Admin");
  EXPECT_EQ(pages(app).size(), 1);

  entry(app, "Dashboard")->click();
  EXPECT_EQ(child<PageArea>(&app, "container")->findChild<InventoryPage*>(), nullptr);
  EXPECT_NE(child<PageArea>(&app, "container")->findChild<QLabel*>("welcome_label"), nullptr);
  entry(app, "Staff Management")->click();
  EXPECT_NE(child<PageArea>(&app, "container")->findChild<StaffPage*>(), nullptr);
  entry(app, "Customer Directory")->click();
  auto* customers = child<PageArea>(&app, "container")->findChild<UserManagementPage*>();
  ASSERT_NE(customers, nullptr);
  EXPECT_EQ(customers->user_role, "Admin");
  entry(app, "Settings / Banner")->click();
  EXPECT_NE(child<PageArea>(&app, "container")->findChild<SettingsPage*>(), nullptr);
  // After a whole round of choices there is still a single page: each choice removes the one
  // before it.
  EXPECT_EQ(pages(app).size(), 1);
}

// Throws with a child already made. The QFrame base is complete by then, so unwinding destroys it,
// which deletes the label and takes the frame out of its parent; that is how the area can end up
// empty.
struct BrokenPage : QFrame {
  explicit BrokenPage(QWidget* parent) : QFrame(parent) {
    new QLabel("half built", this);
    throw std::runtime_error("no such table: products");
  }
};

TEST_F(MainAppTest, APageThatFailsToBuildLeavesTheAreaEmptyAndTheSidebarWorking) {
  MainApp app("admin", "Admin");
  app.show();
  // Adds an extra entry to the real sidebar, so the failure takes the same path as a user's click.
  auto* broken = app.nav_btn("Broken", [&] { app.show_page(page_class<BrokenPage>()); });
  CaptureStream err(std::cerr);
  broken->click();
  // The click returns normally: the exception is reported on std::cerr with its type and text
  // instead of passing through Qt's event handling.
  EXPECT_NE(err.text().find("std::runtime_error: no such table: products"), std::string::npos);
  EXPECT_TRUE(pages(app).isEmpty());
  entry(app, "Inventory")->click();
  EXPECT_NE(child<PageArea>(&app, "container")->findChild<InventoryPage*>(), nullptr);
}

TEST_F(MainAppTest, APageWhoseListingFailsWhileItIsBuiltLeavesTheAreaEmpty) {
  // The listing is read beside the building of the page; its failure still ends the build.
  sql("ALTER TABLE products RENAME TO products_gone");
  MainApp app("admin", "Admin");
  app.show();
  for (const char* page : {"Inventory", "POS (Billing)"}) {
    SCOPED_TRACE(page);
    // A new capture for each page, so the message of the first cannot satisfy the check for the
    // second.
    CaptureStream err(std::cerr);
    entry(app, page)->click();
    // Only the table's name is matched, as the rest of the wording comes from the database.
    EXPECT_NE(err.text().find("products"), std::string::npos);
    EXPECT_TRUE(pages(app).isEmpty());
  }
  // The customer page still opens, so the two failures have not harmed the window.
  entry(app, "Customer Directory")->click();
  EXPECT_NE(child<PageArea>(&app, "container")->findChild<UserManagementPage*>(), nullptr);
}

TEST_F(MainAppTest, LogoutClosesTheWindowAndStartsTheProgramAfreshWithItsOwnArguments) {
  // Options the toolkit takes out of its own argument list are passed on all the same.
  const QStringList given{"-platform", "offscreen", "--reverse", "two words", "é"};
  // On the heap because logout makes the window delete itself.
  QPointer<MainApp> app = new MainApp("admin", "Admin", given);
  app->show();
  entry(*app, "Logout")->click();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(app.isNull());
  const QString program = QCoreApplication::applicationFilePath();
  EXPECT_EQ(dialogs->take(), (std::vector<Box>{{"restart", "", program.toStdString()}}));
  ASSERT_EQ(dialogs->restarts.size(), 1u);
  // The list is the program's path followed by the five given arguments, six in all. "two words"
  // has to stay one argument and "é" has to keep its encoding.
  EXPECT_EQ(dialogs->restarts[0], QStringList{program} + given);
}

// A till whose server cannot be reached stays logged in: starting anew would end it.
TEST_F(MainAppTest, LogoutWhileTheServerCannotBeReachedKeepsTheWindowAndSaysWhy) {
  if (!on_server()) GTEST_SKIP() << "the file is reached or damaged, never unreachable";
  QPointer<MainApp> app = new MainApp("admin", "Admin");
  app->show();
  // Cut off only once the window is up, so that logout is the step that meets the failure.
  make_database_unreachable();
  entry(*app, "Logout")->click();
  // Carries out any deletion the logout may have queued; without this the window would seem to
  // survive even if it had been told to go.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  ASSERT_FALSE(app.isNull());
  EXPECT_TRUE(app->isVisible());
  EXPECT_EQ(dialogs->take(), (std::vector<Box>{{"error", "Error", kLogoutUnreachable}}));
  EXPECT_TRUE(dialogs->restarts.empty());
  delete app;
}

// Relative luminance as WCAG defines it, from 0 for black to 1 for white; the three weights add up
// to 1.
double luminance(QColor c) {
  auto channel = [](double v) {
    // Undoes the sRGB gamma. A channel value of 10 is 0.0392 and falls in the linear part, while
    // 11 is 0.0431 and takes the power curve.
    v /= 255.0;
    return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
  };
  return 0.2126 * channel(c.red()) + 0.7152 * channel(c.green()) + 0.0722 * channel(c.blue());
}

// The order of the colours does not matter. Black and white give 1.05 / 0.05 = 21, and equal
// colours give 1.
double contrast(QColor a, QColor b) {
  const double x = luminance(a), y = luminance(b);
  return (std::max(x, y) + 0.05) / (std::min(x, y) + 0.05);
}

// The colour at the widget's left edge, middle height, where the focus indicator is drawn.
QColor edge_colour(QWidget* w) {
  // Lets pending focus changes and repaints happen before the picture is taken.
  QApplication::processEvents();
  const QImage shot = w->window()->grab().toImage();
  QPoint inside(1, w->height() / 2);
  // A tab bar draws the indicator around its current tab, inside the tab's margin.
  if (auto* bar = qobject_cast<QTabBar*>(w)) {
    const QRect tab = bar->tabRect(bar->currentIndex());
    inside = QPoint(tab.left() + 3, tab.center().y());
  }
  // The picture shows the whole window, so the point is mapped from the widget to the window. It
  // is used as a pixel position unchanged, which holds at a device pixel ratio of 1.
  const QPoint at = w->mapTo(w->window(), inside);
  return shot.pixelColor(at);
}

struct FocusCase {
  const char* name;
  const char* entry;   // the sidebar entry that shows the page
  const char* widget;  // object name; "nav_btn" is the first sidebar entry
};
void PrintTo(const FocusCase& c, std::ostream* os) { *os << c.name; }

class FocusIndicator : public MainAppTest, public testing::WithParamInterface<FocusCase> {};

TEST_P(FocusIndicator, ContrastsAtLeastThreeToOneWithTheUnfocusedLook) {
  add_product(std::string("Tea"), 1.0, std::int64_t{1}, std::string("Drinks"));
  MainApp app("sam", "Admin");
  app.show();
  // A widget reports focus only in the active window, so without this hasFocus() below could fail.
  QApplication::setActiveWindow(&app);
  for (auto* b : child<QFrame>(&app, "sidebar")->findChildren<QPushButton*>())
    if (b->text() == GetParam().entry) b->click();
  // Searched from the window and not from the container, because "nav_btn" is in the sidebar.
  // Where several widgets share a name, the first one found is used.
  QWidget* target = app.findChild<QWidget*>(GetParam().widget);
  ASSERT_NE(target, nullptr);
  // Parks the focus on Logout so that `before` shows the target without it, even if opening the
  // page had focused the target.
  child<QFrame>(&app, "sidebar")
      ->findChild<QPushButton*>("logout_btn")
      ->setFocus(Qt::TabFocusReason);
  const QColor before = edge_colour(target);
  target->setFocus(Qt::TabFocusReason);
  ASSERT_TRUE(target->hasFocus());
  const QColor after = edge_colour(target);
  // WCAG asks for at least 3:1 for the visual states of controls.
  EXPECT_GE(contrast(before, after), 3.0)
      << before.name().toStdString() << " -> " << after.name().toStdString();
}

INSTANTIATE_TEST_SUITE_P(Controls, FocusIndicator,
                         testing::Values(FocusCase{"sidebar_entry", "Inventory", "nav_btn"},
                                         FocusCase{"add_button", "Inventory", "add_btn"},
                                         FocusCase{"delete_button", "Inventory", "delete_btn"},
                                         FocusCase{"name_entry", "Inventory", "p_name"},
                                         FocusCase{"category_combo", "Inventory", "p_cat"},
                                         FocusCase{"product_table", "Inventory", "tree"},
                                         FocusCase{"business_tools_tabs", "Business Tools",
                                                   "qt_tabwidget_tabbar"}),
                         NameField());

// Chosen from the sidebar with the keyboard, the till waits for a scan in its ID entry where
// the scanner setting is on; otherwise the focus stays on the sidebar, as always.
TEST_F(MainAppTest, TheTillOpensWithTheIdEntryReadyForAScanOnlyWithTheScannerSetting) {
  for (const char* setting : {"1", ""}) {
    // Set before the window and its page are built. An empty value counts as off, just like the
    // `*setting != 0` in the check below.
    qputenv(kScannerVariable, setting);
    MainApp app("sam", "Seller");
    app.show();
    QApplication::setActiveWindow(&app);
    QPushButton* till = entry(app, "POS (Billing)");
    till->setFocus(Qt::TabFocusReason);
    // Space presses the focused button, so the page opens by keyboard and the focus starts on the
    // sidebar.
    QTest::keyClick(till, Qt::Key_Space);
    auto* id = app.findChild<QLineEdit*>("p_id");
    ASSERT_NE(id, nullptr);
    EXPECT_EQ(id->hasFocus(), *setting != 0) << "setting '" << setting << "'";
  }
  // The environment belongs to the whole process, so the variable is removed for the tests that
  // follow.
  qunsetenv(kScannerVariable);
}

KARVEL_NEEDS(WindowOnScreen, nothing);
TEST(WindowOnScreen, OpensMaximisedOnlyWhereTheScreenCannotHoldIt) {
  // The screen areas below are what is left for windows. At 1280 x 1000 there are 200 pixels to
  // spare in height, while 1280 x 800 equals the window's height and leaves none for its frame.
  const QSize window(1200, 800);
  EXPECT_FALSE(opens_maximised(window, QRect(0, 0, 1920, 1050)));
  EXPECT_FALSE(opens_maximised(window, QRect(0, 0, 1280, 1000)));
  EXPECT_TRUE(opens_maximised(window, QRect(0, 0, 1024, 740)));   // a small laptop
  EXPECT_TRUE(opens_maximised(window, QRect(0, 32, 1366, 736)));  // 1366 x 768 less a panel
  EXPECT_TRUE(opens_maximised(window, QRect(0, 0, 1280, 800)));   // no room for the title bar
}

}  // namespace
