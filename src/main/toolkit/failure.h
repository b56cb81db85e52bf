#pragma once

#include <QString>
#include <exception>
#include <optional>
#include <utility>

// Runs one action that opens and releases its own connection, and hands back the text of its
// failure, if any. The caller shows that text only afterwards, so no message box ever waits
// while a connection (and the database's lock) is held.
template <class F>
std::optional<QString> failure_of(F&& action) {
  try {
    std::forward<F>(action)();
    return std::nullopt;
  } catch (const std::exception& e) {
    return QString::fromUtf8(e.what());
  }
}
