/*
 * Plays the user's part in tests: calls that show something are logged as boxes, and those that
 * need a reply take it from the front of one queue shared by yes/no answers and paths. A test
 * queues replies in the order the program will ask, runs the code, then compares take() with what
 * it expected. A missing reply is reported through ADD_FAILURE, which does not stop the test, so
 * the program carries on with false or an empty path.
 */
#include "support/scripted_dialogs.h"

#include <gtest/gtest.h>

#include <ostream>
#include <stdexcept>
#include <utility>

#include "database/connection.h"

void PrintTo(const Box& box, std::ostream* os) {
  *os << "{" << box.kind << ", \"" << box.title << "\", \"" << box.text << "\"}";
}

ScriptedDialogs::~ScriptedDialogs() {
  if (!answers_.empty()) ADD_FAILURE() << answers_.size() << " scripted answer(s) left unused";
  for (const Box& box : boxes_) ADD_FAILURE() << "unexpected box: " << testing::PrintToString(box);
}

// Leaves the list empty, so the destructor reports just the boxes shown after the last call.
std::vector<Box> ScriptedDialogs::take() { return std::exchange(boxes_, {}); }

void ScriptedDialogs::record(const char* kind, const QString& title, const QString& text) {
  // The program's rule: every connection is released before a box waits for the user.
  if (const int open = Connection::open_count() - connections_of_other_programs; open > 0)
    ADD_FAILURE() << "a " << kind << " box (\"" << title.toStdString() << "\", \""
                  << text.toStdString() << "\") opened while " << open
                  << " database connection(s) of the program were open";
  boxes_.push_back({kind, title.toStdString(), text.toStdString()});
  // The action is cleared before it runs, so a box it opens itself does not trigger it again, and
  // it may set a new one.
  if (on_box_) std::exchange(on_box_, {})();
}

void ScriptedDialogs::info(const QString& t, const QString& x) { record("info", t, x); }
void ScriptedDialogs::warning(const QString& t, const QString& x) { record("warning", t, x); }
void ScriptedDialogs::error(const QString& t, const QString& x) { record("error", t, x); }

bool ScriptedDialogs::ask_yes_no(const QString& title, const QString& text, const QString& which) {
  record("question", title, text);
  questions_about << which;
  // A path at the front counts as no answer here and stays queued.
  if (answers_.empty() || !std::holds_alternative<bool>(answers_.front())) {
    ADD_FAILURE() << "no yes/no answer scripted for: " << text.toStdString();
    return false;
  }
  const bool yes = std::get<bool>(answers_.front());
  answers_.pop_front();
  return yes;
}

QString ScriptedDialogs::open_file(const QString& title, const QStringList&) {
  record("open", title, {});
  if (answers_.empty() || !std::holds_alternative<QString>(answers_.front())) {
    ADD_FAILURE() << "no path scripted for an open dialog";
    return {};
  }
  // Copied out first, because pop_front destroys the element.
  QString path = std::get<QString>(answers_.front());
  answers_.pop_front();
  return path;
}

QString ScriptedDialogs::save_file(const QString& default_extension, const QStringList&,
                                   const QString& title) {
  // Set before record(), so an action run by the box already sees it.
  last_default_extension = default_extension;
  record("save", title, {});
  if (answers_.empty() || !std::holds_alternative<QString>(answers_.front())) {
    ADD_FAILURE() << "no path scripted for a save dialog";
    return {};
  }
  QString path = std::get<QString>(answers_.front());
  answers_.pop_front();
  return path;
}

void ScriptedDialogs::open_with_default_app(const QString& path) {
  record("open_app", {}, path);
  // The box is logged before the throw, and the flag resets itself, so one call fails.
  if (std::exchange(fail_open_app_, false))
    throw std::runtime_error("no application to open PDF files was found");
}

void ScriptedDialogs::restart_program(const QString& program, const QStringList& arguments) {
  // Recorded as a box too, so a restart the test did not expect fails it.
  record("restart", {}, program);
  restarts.push_back(QStringList{program} + arguments);
}

namespace {

class ScriptedProgress : public Progress {
 public:
  explicit ScriptedProgress(std::int64_t cancel_at) : cancel_at_(cancel_at) {}
  // A negative limit means no cancel. With a limit of 3, update(2) returns true and update(3)
  // returns false.
  bool update(std::int64_t done) override { return cancel_at_ < 0 || done < cancel_at_; }

 private:
  std::int64_t cancel_at_;
};

}  // namespace

std::unique_ptr<Progress> ScriptedDialogs::progress(const QString&, std::int64_t total) {
  ++progress_count;
  last_progress_total = total;
  // The limit goes to this progress alone; the next one gets -1 unless the test sets it again.
  return std::make_unique<ScriptedProgress>(std::exchange(cancel_at_, -1));
}
