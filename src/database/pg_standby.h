#pragma once

#include <chrono>
#include <string>

// The server session's part of standby.h: what a commit found out about the standby.
namespace pg {

// How long a commit waits for the standby's confirmation before its wait is interrupted and
// the change is kept on the main server alone.
std::chrono::milliseconds standby_wait();

// A change committed; `main_only` when the standby had not confirmed it. A change that
// `tells` (it waited for the standby, or no standby is promised) shows that nothing is lost.
void note_commit(bool main_only, bool tells);

// Closes the watch's own session.
void close_standby_watch() noexcept;

// watch_standby() (standby.h) on the server `conninfo` names; empty for the file.
void watch_standby(const std::string& conninfo);

}  // namespace pg
