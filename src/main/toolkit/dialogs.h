#pragma once

#include <QMessageBox>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <exception>
#include <memory>

// The progress of a long piece of work. Nothing shows for work that ends within about a
// second; after that a modal box counts the steps done of all and offers Cancel.
class Progress {
 public:
  virtual ~Progress() = default;
  // Reports `done` steps; false once the user asked to cancel.
  virtual bool update(std::int64_t done) = 0;
};

// Thrown by work that the user cancelled; it reports nothing.
class Cancelled : public std::exception {
 public:
  const char* what() const noexcept override { return "cancelled"; }
};

// Every modal interaction of the program goes through this interface, so that tests can
// script the answers and never block on a real box.
class Dialogs {
 public:
  virtual ~Dialogs() = default;
  virtual void info(const QString& title, const QString& text) = 0;
  virtual void warning(const QString& title, const QString& text) = 0;
  virtual void error(const QString& title, const QString& text) = 0;
  // `which` names what the question is about (what is to be deleted), for a screen reader:
  // the box's accessible description, its visible text unchanged.
  virtual bool ask_yes_no(const QString& title, const QString& text, const QString& which = {}) = 0;
  // Both return an empty path when cancelled. `filters` are Qt name filters.
  virtual QString open_file(const QString& title, const QStringList& filters) = 0;
  virtual QString save_file(const QString& default_extension, const QStringList& filters,
                            const QString& title) = 0;
  virtual void open_with_default_app(const QString& path) = 0;
  // Starts a fresh run of the program; throws when it cannot be started.
  virtual void restart_program(const QString& program, const QStringList& arguments) = 0;
  virtual std::unique_ptr<Progress> progress(const QString& label, std::int64_t total) = 0;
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
  bool ask_yes_no(const QString& title, const QString& text, const QString& which = {}) override;
  QString open_file(const QString& title, const QStringList& filters) override;
  QString save_file(const QString& default_extension, const QStringList& filters,
                    const QString& title) override;
  void open_with_default_app(const QString& path) override;
  void restart_program(const QString& program, const QStringList& arguments) override;
  std::unique_ptr<Progress> progress(const QString& label, std::int64_t total) override;

  // The box the methods above show, unopened.
  static std::unique_ptr<QMessageBox> message_box(
      QMessageBox::Icon icon, const QString& title, const QString& text,
      QMessageBox::StandardButtons buttons = QMessageBox::Ok);
};
