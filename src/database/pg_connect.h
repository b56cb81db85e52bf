#pragma once

#include <libpq-fe.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

// Reaching the server: the connection setting read and its secrets kept out of every message,
// the link opened with the program's own timeouts, and the wait for an answer with a deadline.
namespace pg {

using Clock = std::chrono::steady_clock;

// How long any wait for the server may last (set_server_wait), and the message when it did.
std::chrono::milliseconds server_wait();
std::string no_answer_text();

// Sends what is queued and waits until the next result can be read without blocking; false
// when the deadline came first. A wait past half a second is told to the window.
bool wait_for_result(PGconn* conn, Clock::time_point until);

// What a setting says of itself before it is used: why libpq cannot read it (its message with
// the quoted pieces left out, since they may be a password), or the values of its secret keys,
// so that no message ever shows them.
struct SettingCheck {
  std::string unreadable;
  std::vector<std::string> secrets;
};
SettingCheck check_setting(const std::string& conninfo);
// `message` with every secret replaced by asterisks.
std::string without_secrets(std::string message, const std::vector<std::string>& secrets);

// A new link to the server, and what the program needs to know of it to look up a change
// whose answer was lost.
struct Link {
  PGconn* conn = nullptr;
  bool tokens = false;            // this role writes and reads the commit tokens
  std::string backend_start;      // with the server's process id, names this session on the server
  bool cleared_tokens = false;    // its first write cleared the old tokens
  bool standby_promised = false;  // its commits wait for a synchronous standby to confirm them
};
// `until`: a deadline earlier than the usual wait.
Link connect(const std::string& conninfo, std::optional<Clock::time_point> until = std::nullopt);

}  // namespace pg
