#pragma once

#include <functional>
#include <memory>

#include "database/session.h"

// Server sessions kept between actions, so a till does not connect anew for every one.
namespace pg {

// Keeps a session that ended its action cleanly: one serves a till, a second one covers an
// action that opens a connection inside another; beyond that it is closed.
void keep_idle(std::unique_ptr<Session> session) noexcept;
// The most recently kept session for which `usable` holds; the others tried are closed.
std::unique_ptr<Session> take_idle(const std::function<bool(Session&)>& usable);

}  // namespace pg

// Closes the sessions kept for reuse.
void close_idle_pg_sessions();
