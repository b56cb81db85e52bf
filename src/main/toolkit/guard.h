#pragma once

#include <exception>
#include <utility>

// Writes a failure that escaped an action to standard error: the action's name, the
// failure's type and its message.
void report_failure(const char* action, std::exception_ptr failure) noexcept;

// What runs after every guarded action, with the failure that ended it (null when it
// completed): the shell's once-per-run warnings and what a user must be told of a failure no
// page shows. Nothing until one is set.
using AfterAction = void (*)(std::exception_ptr failure) noexcept;
void set_after_action(AfterAction hook);
void after_action(std::exception_ptr failure = nullptr) noexcept;

// Runs an action that Qt started (a press, a selection change, a timer, building a page).
// Nothing ever throws into Qt: a failure is reported and the event loop goes on.
// Returns whether the action completed.
template <class F>
bool guard(const char* action, F&& f) noexcept {
  try {
    std::forward<F>(f)();
  } catch (...) {
    report_failure(action, std::current_exception());
    after_action(std::current_exception());
    return false;
  }
  after_action();
  return true;
}

// Reloads a view after a change that is already committed. A failure is tried once more (a
// lost session is not kept, so on a new one) and otherwise only reported: the change is never
// told as failed because the view could not follow it.
template <class F>
void reload_after_change(const char* action, F&& reload) noexcept {
  for (int attempt = 0; attempt < 2; ++attempt) {
    try {
      reload();
      return;
    } catch (...) {
      report_failure(action, std::current_exception());
    }
  }
}

// The same, as a callable to hand to connect().
template <class F>
auto guarded(const char* action, F f) {
  return [action, f = std::move(f)](auto&&...) { guard(action, f); };
}
