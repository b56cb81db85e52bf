#include "admin_pages/business_tools_page.h"

#include <QTabWidget>
#include <QVBoxLayout>

#include "admin_pages/reports_page.h"
#include "admin_pages/settings_page.h"

BusinessToolsPage::BusinessToolsPage(QWidget* parent) : QFrame(parent) {
  setObjectName("BusinessToolsPage");
  setStyleSheet("#BusinessToolsPage { background: transparent; }");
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
}
