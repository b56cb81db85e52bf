#pragma once

#include <QFrame>

// Branding and safe keeping: replaces the dashboard banner and the report logo, and saves a
// backup copy of the database. Holds nothing between actions.
class SettingsPage : public QFrame {
  Q_OBJECT

 public:
  explicit SettingsPage(QWidget* parent);

  void change_banner();
  void change_logo();
  void backup_database();
};
