#pragma once

#include <deque>
#include <functional>
#include <string>
#include <variant>
#include <vector>

#include "main/toolkit/dialogs.h"

// One box the program showed.
struct Box {
  std::string kind;  // info, warning, error, question, open, save, open_app, restart
  std::string title;
  std::string text;
  bool operator==(const Box&) const = default;
};
void PrintTo(const Box& box, std::ostream* os);

// Records every box and answers from a queue. A question or file dialog without a queued
// answer, an answer left unused, or a box the test never took, fails the test.
class ScriptedDialogs : public Dialogs {
 public:
  ~ScriptedDialogs() override;

  void answer_yes_no(bool yes) { answers_.emplace_back(yes); }
  void answer_path(const QString& path) { answers_.emplace_back(path); }
  // Runs while the next box is "open", e.g. to look at the page behind a modal message.
  void on_next_box(std::function<void()> action) { on_box_ = std::move(action); }
  // Returns the boxes shown since the last call and forgets them.
  std::vector<Box> take();

  void info(const QString& title, const QString& text) override;
  void warning(const QString& title, const QString& text) override;
  void error(const QString& title, const QString& text) override;
  bool ask_yes_no(const QString& title, const QString& text, const QString& which = {}) override;
  QString open_file(const QString& title, const QStringList& filters) override;
  QString save_file(const QString& default_extension, const QStringList& filters,
                    const QString& title) override;
  void open_with_default_app(const QString& path) override;
  void restart_program(const QString& program, const QStringList& arguments) override;
  // Progress is not a box: it is counted, and cancelled when the script says so.
  std::unique_ptr<Progress> progress(const QString& label, std::int64_t total) override;
  // The next progress reports a cancel once `done` steps have been reported.
  void cancel_progress_at(std::int64_t done) { cancel_at_ = done; }

  // The next open_with_default_app fails, as when no viewer is installed.
  void fail_next_open_app() { fail_open_app_ = true; }

  // What each question was about (its `which`), in order.
  QStringList questions_about;
  int progress_count = 0;
  std::int64_t last_progress_total = 0;

  std::vector<QStringList> restarts;
  QString last_default_extension;
  // Connections a test holds as another program would: not the program's own.
  int connections_of_other_programs = 0;

 private:
  void record(const char* kind, const QString& title, const QString& text);

  std::vector<Box> boxes_;
  std::deque<std::variant<bool, QString>> answers_;
  std::function<void()> on_box_;
  std::int64_t cancel_at_ = -1;
  bool fail_open_app_ = false;
};
