#pragma once

#include <QFrame>

class QTabWidget;
class ReportsPage;
class SettingsPage;

// The "Reports" and "Settings" tabs, both built at once, "Reports" shown first.
class BusinessToolsPage : public QFrame {
  Q_OBJECT

 public:
  explicit BusinessToolsPage(QWidget* parent);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  // Widgets the handlers read; tests and screen-reader tools find them by these names.
  QTabWidget* tabs;
  ReportsPage* reports;
  SettingsPage* settings;
};
