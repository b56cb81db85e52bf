#pragma once

#include <QComboBox>
#include <QLineEdit>
#include <QObject>
#include <QString>
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "main/toolkit/dialogs.h"

// A page's widget, found by the object name it carries (its member's name).
template <class T>
T* child(const QObject* owner, const char* name) {
  return owner->findChild<T*>(QString::fromLatin1(name));
}

// Answers every box at once, so a benchmark measures the work and not a person.
class SilentDialogs : public Dialogs {
 public:
  void info(const QString&, const QString&) override {}
  void warning(const QString&, const QString&) override {}
  void error(const QString&, const QString& text) override;
  bool ask_yes_no(const QString&, const QString&, const QString& = {}) override { return true; }
  QString open_file(const QString&, const QStringList&) override { return {}; }
  QString save_file(const QString&, const QStringList&, const QString&) override { return {}; }
  void open_with_default_app(const QString&) override {}
  void restart_program(const QString&, const QStringList&) override {}
  std::unique_ptr<Progress> progress(const QString&, std::int64_t) override;
};

class QPushButton;
class QWidget;

class QApplication;
// What every benchmark in the real window needs: the program's theme, boxes answered at once
// and a watch on the application for the first paint of any table's rows (or of a dashboard
// card), which click_to_paint waits for.
void start_window_bench(QApplication& app);

// The push button called `name` (its object name) that shows `text`, in `window`.
QPushButton* find_button(const QWidget* window, const char* name, const QString& text);
// Clicks and waits for the first paint of a table (or card) that follows.
void click_to_paint(QPushButton* b);
// The same for any act of the user's (a key pressed, a scan typed).
void act_to_paint(const std::function<void()>& act);
// Milliseconds `work` took.
double ms_of(const std::function<void()>& work);

// Pairs of timings taken in turn (bare first), the first pair dropped: medians of each side and
// the min / median / max of the pairs' ratios (program over bare).
struct PairStats {
  double program_ms = 0;
  double bare_ms = 0;
  double min_ratio = 0;
  double median_ratio = 0;
  double max_ratio = 0;
};
PairStats paired_ratios(
    int pairs, const std::function<void()>& bare, const std::function<void()>& program,
    const std::function<void()>& prepare = [] {});
// The same, for sides that time themselves and return milliseconds.
PairStats paired_timings(int pairs, const std::function<double()>& bare_ms,
                         const std::function<double()>& program_ms);

// A fresh working directory holding a database with `products` realistic products.
QString make_shop(std::int64_t products);

// Adds `count` sales spread over the first `products` products and over the months of 2026.
void add_sales(std::int64_t count, std::int64_t products);

// Steps `sql` on a connection of its own and reads every value, keeping nothing; returns a
// checksum so the work cannot be optimised away.
std::size_t bare_query(const char* sql);
// Runs data-changing statements in one transaction on a connection of its own.
void bare_change(const std::vector<std::string>& statements);

// The median of `runs` timings of `work`, in milliseconds; `prepare` runs untimed before each.
double median_ms(
    int runs, const std::function<void()>& work, const std::function<void()>& prepare = [] {});

// Medians of `runs` timings of `a` and of `b`, taken in turn so that both meet the same
// machine: on a shared host the speed of the moment changes between minutes.
std::pair<double, double> paired_median_ms(
    int runs, const std::function<void()>& a, const std::function<void()>& b,
    const std::function<void()>& prepare = [] {});
