/*
 * Keeps idle sessions on one process-wide stack without a lock, so callers must share a thread.
 */
#include "database/pg_pool.h"

#include <vector>

namespace pg {

namespace {
std::vector<std::unique_ptr<Session>> idle;
}  // namespace

void keep_idle(std::unique_ptr<Session> session) noexcept {
  try {
    // A third session stays in the parameter and is destroyed with it.
    if (idle.size() < 2) idle.push_back(std::move(session));
  } catch (...) {
  }
}

std::unique_ptr<Session> take_idle(const std::function<bool(Session&)>& usable) {
  while (!idle.empty()) {
    std::unique_ptr<Session> session = std::move(idle.back());
    // Removed before the check, so a refusal leaves no emptied pointer behind.
    idle.pop_back();
    if (usable(*session)) return session;
  }
  return nullptr;
}

}  // namespace pg

void close_idle_pg_sessions() { pg::idle.clear(); }
