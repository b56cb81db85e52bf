#pragma once

#include <exception>
#include <utility>

// Writes a failure that escaped an action to standard error: the action's name, the
// failure's type and its message.
void report_failure(const char* action, std::exception_ptr failure) noexcept;

// Once per run, after an action in which SQLite found the database file damaged, says so in an
// "Error" box beside whatever the action itself reported, so that no more sales go into it.
void tell_database_damage() noexcept;

// Runs an action that Qt started (a press, a selection change, a timer, building a page).
// Nothing ever throws into Qt: a failure is reported and the event loop goes on.
// Returns whether the action completed.
template <class F>
bool guard(const char* action, F&& f) noexcept {
  try {
    std::forward<F>(f)();
  } catch (...) {
    report_failure(action, std::current_exception());
    tell_database_damage();
    return false;
  }
  tell_database_damage();
  return true;
}

// The same, as a callable to hand to connect().
template <class F>
auto guarded(const char* action, F f) {
  return [action, f = std::move(f)](auto&&...) { guard(action, f); };
}
