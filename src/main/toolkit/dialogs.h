#pragma once

#include <QMessageBox>
#include <QString>
#include <QStringList>
#include <memory>

// Every modal interaction of the program goes through this interface, so that tests can
// script the answers and never block on a real box.
class Dialogs {
 public:
  virtual ~Dialogs() = default;
  virtual void info(const QString& title, const QString& text) = 0;
  virtual void warning(const QString& title, const QString& text) = 0;
  virtual void error(const QString& title, const QString& text) = 0;
  virtual bool ask_yes_no(const QString& title, const QString& text) = 0;
  // Both return an empty path when cancelled. `filters` are Qt name filters.
  virtual QString open_file(const QString& title, const QStringList& filters) = 0;
  virtual QString save_file(const QString& default_extension, const QStringList& filters,
                            const QString& title) = 0;
  virtual void open_with_default_app(const QString& path) = 0;
  // Starts a fresh run of the program; throws when it cannot be started.
  virtual void restart_program(const QString& program, const QStringList& arguments) = 0;
};

// The installed implementation; the Qt one unless a test replaced it.
Dialogs& dialogs();
// Installs an implementation and returns the previous one.
std::unique_ptr<Dialogs> set_dialogs(std::unique_ptr<Dialogs> replacement);

class QtDialogs : public Dialogs {
 public:
  void info(const QString& title, const QString& text) override;
  void warning(const QString& title, const QString& text) override;
  void error(const QString& title, const QString& text) override;
  bool ask_yes_no(const QString& title, const QString& text) override;
  QString open_file(const QString& title, const QStringList& filters) override;
  QString save_file(const QString& default_extension, const QStringList& filters,
                    const QString& title) override;
  void open_with_default_app(const QString& path) override;
  void restart_program(const QString& program, const QStringList& arguments) override;

  // The box the methods above show, unopened.
  static std::unique_ptr<QMessageBox> message_box(
      QMessageBox::Icon icon, const QString& title, const QString& text,
      QMessageBox::StandardButtons buttons = QMessageBox::Ok);
};
