#include "admin_pages/business_tools_page.h"

#include <QAccessible>
#include <QEvent>
#include <QTabBar>
#include <QTabWidget>
#include <QTimer>
#include <QVBoxLayout>

#include "admin_pages/reports_page.h"
#include "admin_pages/settings_page.h"

BusinessToolsPage::BusinessToolsPage(QWidget* parent) : QFrame(parent) {
  setObjectName("BusinessToolsPage");
  setStyleSheet("#BusinessToolsPage { background: transparent; }");
  setAccessibleName("Business Tools");
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(20, 10, 20, 10);
  tabs = new QTabWidget(this);
  tabs->setObjectName("tabs");
  tabs->setAccessibleName("Business Tools");
  reports = new ReportsPage(tabs);
  settings = new SettingsPage(tabs);
  tabs->addTab(reports, "Reports");
  tabs->addTab(settings, "Settings");
  tabs->setCurrentIndex(0);
  layout->addWidget(tabs);
  tabs->tabBar()->installEventFilter(this);
}

// The tab bar is announced as focused after its focus event; its selected tab is then
// announced in its place, so a screen reader says which tab is open.
bool BusinessToolsPage::eventFilter(QObject* watched, QEvent* event) {
  if (watched == tabs->tabBar() && event->type() == QEvent::FocusIn && QAccessible::isActive())
    QTimer::singleShot(0, tabs, [bar = tabs->tabBar()] {
      if (!bar->hasFocus()) return;
      QAccessibleEvent focus(bar, QAccessible::Focus);
      focus.setChild(bar->currentIndex());
      QAccessible::updateAccessibility(&focus);
    });
  return QFrame::eventFilter(watched, event);
}
