/*
 * Builds the window a user works in after login: a sidebar whose entries depend on the role,
 * beside a scrolling area that holds one page at a time. A click on an entry runs its command
 * under guard; show_page empties the area, builds the new page in it and leaves its accessible
 * name in shown_page_, which the click handler then announces. The constructor makes the sidebar
 * and the area before it asks for the dashboard, which needs both layouts in place. A timer keeps
 * the standby line above the page current, and logout replaces the whole process instead of
 * returning to a login here.
 */
#include "main/main_app.h"

#include <QApplication>
#include <QCoreApplication>
#include <QLabel>
#include <QPushButton>
#include <QResizeEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>
#include <iostream>

#include "admin_pages/business_tools_page.h"
#include "admin_pages/settings_page.h"
#include "admin_pages/staff_page.h"
#include "database/failure.h"
#include "database/schema.h"
#include "database/staff.h"
#include "database/standby.h"
#include "main/toolkit/builders.h"
#include "main/toolkit/dialogs.h"
#include "main/toolkit/guard.h"
#include "main/toolkit/resources.h"
#include "main/toolkit/theme.h"
#include "main/toolkit/widgets.h"
#include "ops_pages/customer_page.h"
#include "ops_pages/inventory_page.h"
#include "ops_pages/pos_page.h"

// The signal carries the width alone, so a change of height emits it too, with the width
// unchanged.
void PageArea::resizeEvent(QResizeEvent* event) {
  QFrame::resizeEvent(event);
  emit resized(event->size().width());
}

MainApp::MainApp(const QString& username_, const QString& role_, QStringList restart_arguments)
    : username(username_), role(role_), restart_arguments_(std::move(restart_arguments)) {
  // Closing deletes the window through the event loop, so it has to be created with new.
  setAttribute(Qt::WA_DeleteOnClose);
  setObjectName("MainApp");
  setWindowTitle(QStringLiteral("Karvel Pro - %1 Session").arg(role));
  resize(1200, 800);
  // The selectors go by object name, so these colours do not spread to the child widgets as a bare
  // declaration would.
  setStyleSheet(QStringLiteral("#MainApp { background-color: %1; }"
                               "#page_scroll, #page_viewport { background: transparent; }")
                    .arg(theme::kMainBackground));
  // Without this attribute a QWidget subclass does not paint the background its style sheet sets.
  setAttribute(Qt::WA_StyledBackground);
  set_icon_soon();
  setup_styles();

  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  build_sidebar(layout);
  build_page_area(layout);

  // A failure here (say, the database cannot be opened) leaves the page area empty and the
  // sidebar working; it never ends the program.
  guard("show_dash", [this] { show_dash(); });
}

void MainApp::set_icon_soon() {
  // With the window as context object, the call is dropped if the window is destroyed within the
  // 200 ms.
  QTimer::singleShot(200, this, guarded("set main window icon", [this] {
                       try {
                         setWindowIcon(load_app_icon());
                       } catch (const std::exception& e) {
                         std::cout << "Icon Error: " << e.what() << std::endl;
                       }
                     }));
}

// Entries appear from top to bottom in the order they are added, and the stretch before Logout
// takes the spare height, which keeps that button at the bottom.
void MainApp::build_sidebar(QHBoxLayout* layout) {
  sidebar = new QFrame(this);
  sidebar->setObjectName("sidebar");
  sidebar->setFixedWidth(240);
  sidebar->setStyleSheet(QStringLiteral("#sidebar { background-color: %1; border-radius: 0; }")
                             .arg(theme::kSidebarBackground));
  sidebar_layout_ = new QVBoxLayout(sidebar);
  sidebar_layout_->setContentsMargins(0, 0, 0, 0);
  sidebar_layout_->setSpacing(0);
  layout->addWidget(sidebar);

  auto* brand =
      theme::label(sidebar, "TARSIN PRO", theme::font("Trebuchet MS", 28, true), theme::kAccent);
  sidebar_layout_->addSpacing(40);
  sidebar_layout_->addWidget(brand, 0, Qt::AlignHCenter);
  sidebar_layout_->addSpacing(40);
  add_page_entries();
  sidebar_layout_->addStretch(1);
  add_logout_button();
}

// The role is checked once, while the sidebar is built, so a changed role shows only in a new
// window. Passing true to show_page offers the role to the page, and page_class uses it only if
// the page has a constructor that takes it.
void MainApp::add_page_entries() {
  nav_btn("Dashboard", [this] { show_dash(); });
  nav_btn("Inventory", [this] { show_page(page_class<InventoryPage>(), true); });
  nav_btn("POS (Billing)", [this] {
    // POSPage needs the username, which page_class cannot supply, so this entry builds its page
    // itself.
    show_page([this](QWidget* parent, const std::optional<QString>&) -> QWidget* {
      return new POSPage(parent, username);
    });
  });
  if (role_reaches_back_office(role.toStdString())) {
    nav_btn("Customer Directory", [this] { show_page(page_class<UserManagementPage>(), true); });
    nav_btn("Business Tools", [this] { show_page(page_class<BusinessToolsPage>()); });
  }
  if (role_is_admin(role.toStdString())) {
    auto* system = theme::label(sidebar, "SYSTEM", theme::arial(11, true), theme::kMutedText);
    system->setObjectName("system_label");
    sidebar_layout_->addSpacing(20);
    auto* row = new QHBoxLayout;
    row->setContentsMargins(20, 0, 0, 0);
    row->addWidget(system, 0, Qt::AlignLeft);
    sidebar_layout_->addLayout(row);
    sidebar_layout_->addSpacing(5);
    nav_btn("Staff Management", [this] { show_page(page_class<StaffPage>()); });
    nav_btn("Settings / Banner", [this] { show_page(page_class<SettingsPage>()); });
  }
}

void MainApp::add_logout_button() {
  auto* logout_btn = theme::button(sidebar, "Logout", 0, theme::kDeleteColour, theme::kDeleteHover);
  logout_btn->setObjectName("logout_btn");
  logout_btn->setFont(theme::arial(13, true));
  auto* logout_row = new QHBoxLayout;
  logout_row->setContentsMargins(20, 20, 20, 20);
  logout_row->addWidget(logout_btn);
  sidebar_layout_->addLayout(logout_row);
  connect(logout_btn, &QPushButton::clicked, this, guarded("logout", [this] { logout(); }));
}

void MainApp::build_page_area(QHBoxLayout* layout) {
  auto* area_holder = new QVBoxLayout;
  area_holder->setContentsMargins(20, 20, 20, 20);
  // The page area scrolls when a page needs more room than the window has, so the window
  // fits a small screen and never grows past it.
  page_scroll_ = new QScrollArea(this);
  page_scroll_->setObjectName("page_scroll");
  page_scroll_->setFrameShape(QFrame::NoFrame);
  // The container follows the viewport's size but does not shrink below its minimum; from there on
  // the scroll bars take over.
  page_scroll_->setWidgetResizable(true);
  // Only a frame around the page: Tab goes from the sidebar straight into the page.
  page_scroll_->setFocusPolicy(Qt::NoFocus);
  page_scroll_->setAccessibleName("Page");
  page_scroll_->viewport()->setObjectName("page_viewport");
  container = new PageArea(page_scroll_);
  container->setObjectName("container");
  container->setStyleSheet(
      QStringLiteral("#container { background-color: %1; border-radius: 15px; }")
          .arg(theme::kPageArea));
  container_layout_ = new QVBoxLayout(container);
  container_layout_->setContentsMargins(0, 0, 0, 0);
  container_layout_->setSpacing(0);
  page_scroll_->setWidget(container);
  // Added before the scroll area, so the status line stands above the page and does not scroll
  // away with it.
  add_standby_status(area_holder);
  area_holder->addWidget(page_scroll_);
  layout->addLayout(area_holder, 1);
  // A control that takes the keyboard focus is scrolled into view; one taken by a click is
  // in view already, and the page never moves sideways under the pointer.
  connect(qApp, &QApplication::focusChanged, this, [this](QWidget*, QWidget* now) {
    // The signal is application-wide: focus that leaves the program arrives as null, and widgets
    // of the sidebar or of a dialog are not in the container.
    if (!now || !container->isAncestorOf(now)) return;
    // ensureWidgetVisible may scroll both ways. With a mouse button down the old horizontal
    // position is put back, while the vertical scroll stays.
    const int x = page_scroll_->horizontalScrollBar()->value();
    page_scroll_->ensureWidgetVisible(now, 10, 10);
    if (QApplication::mouseButtons() != Qt::NoButton)
      page_scroll_->horizontalScrollBar()->setValue(x);
  });
}

void MainApp::add_standby_status(QVBoxLayout* area_holder) {
  standby_status_ =
      theme::label(this, kStandbyStatus, theme::arial(13, true), theme::kRestockColour);
  standby_status_->setObjectName("standby_status");
  standby_status_->setWordWrap(true);
  standby_status_->hide();
  area_holder->addWidget(standby_status_);
  // Every till shows it, selling or not: the check is small and never waits on the window.
  auto* watch = new QTimer(this);
  watch->setInterval(1000);
  // Not an action of the user's: no box follows it, whatever it meets.
  connect(watch, &QTimer::timeout, this, [this]() noexcept {
    // The handler is noexcept, so an exception that got past this block would end the program.
    try {
      watch_standby();
      const bool silent = !standby_confirming();
      // Acts only on a change. When silent turns true while the label is hidden, the sides are
      // true and false, so it is shown and announced; a second later both are true and nothing is
      // repeated. isHidden gives the label's own state, whereas isVisible would also be false
      // while the window itself is not shown.
      if (silent == !standby_status_->isHidden()) return;
      standby_status_->setVisible(silent);
      announce(this, silent ? kStandbyStatus : kStandbyBack);
    } catch (...) {
      report_failure("watch the standby", std::current_exception());
    }
  });
  watch->start();
}

void MainApp::setup_styles() { theme::apply_table_view_style(); }

QPushButton* MainApp::nav_btn(const QString& text, std::function<void()> command) {
  auto* b = theme::button(sidebar, text);
  b->setObjectName("nav_btn");
  b->setFont(theme::arial(14));
  b->setFixedHeight(45);
  b->setStyleSheet(
      QStringLiteral(
          "QPushButton { background-color: transparent; text-align: left; padding-left: 10px; }"
          "QPushButton:hover { background-color: %1; }")
          .arg(theme::kRaised));
  auto* row = new QHBoxLayout;
  row->setContentsMargins(15, 3, 15, 3);
  row->addWidget(b);
  sidebar_layout_->addLayout(row);
  // The handler captures this string by value, so the pointer given to guard stays valid for as
  // long as the connection exists.
  const std::string action = "navigate to " + text.toStdString();
  connect(b, &QPushButton::clicked, this, [this, b, action, command = std::move(command)] {
    // Cleared first, so a command that fails before it has a page announces nothing instead of the
    // previous page's name.
    shown_page_.clear();
    guard(action.c_str(), command);
    if (!shown_page_.isEmpty()) announce(b, shown_page_);
  });
  return b;
}

// Empties the page area. Widgets are deleted at once, not later through the event loop, so no
// caller may still be using one of the old page. Keep leaves the resize handler connected.
void MainApp::clear_container(ResizeHandler handler) {
  if (handler == ResizeHandler::Remove) {
    // Disconnected before the widgets go, so the handler cannot run while they are being deleted.
    disconnect(container_resize_);
    container_resize_ = {};
  }
  // takeAt hands over ownership and returns null once the layout is empty. For a spacer or nested
  // layout widget() is null, and deleting null does nothing.
  while (QLayoutItem* item = container_layout_->takeAt(0)) {
    delete item->widget();
    delete item;  // a nested layout is its own item
  }
  // Widgets a page parented to the area without placing them go too.
  for (QWidget* w : container->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) delete w;
  // The deletes above take any label in the area with them, so the pointer must not outlast them.
  banner_label = nullptr;
}

// The old page is gone before the new one is built: if the page's constructor throws, the area
// stays empty and shown_page_ is not set.
void MainApp::show_page(const PageClass& page, bool pass_role) {
  clear_container();
  QWidget* built = page(container, pass_role ? std::optional<QString>(role) : std::nullopt);
  container_layout_->addWidget(built);
  built->show();
  shown_page_ = built->accessibleName();
}

void MainApp::logout() {
  // The login that follows needs the database; while a server cannot be reached, starting
  // anew would end the till instead, so the session stays until it answers.
  try {
    // Opened only to learn whether the database answers. A DbError of another kind still lets the
    // logout go on; any other exception leaves this method with the window still open.
    open_shop();
  } catch (const DbError& e) {
    if (e.kind() == DbFailure::unreachable || e.kind() == DbFailure::no_answer) {
      dialogs().error("Error", kLogoutUnreachable);
      return;
    }
  }
  // The window's deletion waits for the event loop, so restart_arguments_ can still be read on the
  // next line.
  close();
  dialogs().restart_program(QCoreApplication::applicationFilePath(), restart_arguments_);
}
