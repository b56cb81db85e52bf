#include "database/pg_standby.h"

#include <libpq-fe.h>

#include <algorithm>
#include <optional>
#include <string>

#include "database/failure.h"
#include "database/pg_connect.h"
#include "database/pg_values.h"
#include "database/standby.h"
#include "database/statements.h"

namespace {

using pg::Clock;

constexpr auto kCheckEvery = std::chrono::seconds(5);
// Connecting for a check may hold the window only this long; a server that takes longer is
// checked again later.
constexpr auto kConnectLimit = std::chrono::milliseconds(300);

// One thread: the state is the program's own.
bool confirming = true;
bool last_main_only = false;

struct Watch {
  PGconn* conn = nullptr;
  std::string conninfo;
  std::optional<Clock::time_point> sent;  // when the check that is out was sent
  Clock::time_point next;                 // when the next check is due

  void close() noexcept {
    if (conn) PQfinish(conn);
    conn = nullptr;
    sent.reset();
  }
  ~Watch() { close(); }
};
Watch watch;

// Sends a check on a session of the watch's own: a write that leaves nothing, whose COMMIT
// waits for the standby. False where none could be sent now.
bool send_check(const std::string& conninfo) {
  if (!watch.conn) {
    try {
      pg::Link link = pg::connect(conninfo, Clock::now() + kConnectLimit);
      watch.conn = link.conn;
      watch.conninfo = conninfo;
      // With no synchronous standby nothing can be kept on one server alone; a role that keeps
      // no tokens cannot check, and its changes tell.
      if (!link.standby_promised || !link.tokens) {
        if (!link.standby_promised) confirming = true;
        watch.close();
        return false;
      }
    } catch (const DbError&) {
      return false;  // the server's own troubles are told by the actions that meet them
    }
  }
  const std::string token = pg::new_token();
  const char* values[] = {token.c_str()};
  const auto send = [](const char* sql, const char* const* params, int count) {
    return PQsendQueryParams(watch.conn, sql, count, nullptr, params, nullptr, nullptr, 0) == 1;
  };
  const bool sent = PQenterPipelineMode(watch.conn) && send("BEGIN", nullptr, 0) &&
                    send(sql::commit_token_add.server, values, 1) &&
                    send(sql::standby_check_remove.server, values, 1) &&
                    send("COMMIT", nullptr, 0) && PQpipelineSync(watch.conn) &&
                    PQflush(watch.conn) >= 0;
  if (!sent) {
    watch.close();
    return false;
  }
  watch.sent = Clock::now();
  return true;
}

// Reads what has come of the check that is out, without waiting: true once it is answered
// whole, false while it waits; the session is closed where it failed.
bool check_answered() {
  if (!PQconsumeInput(watch.conn)) {
    watch.close();
    return false;
  }
  bool failed = false;
  while (watch.conn && !PQisBusy(watch.conn)) {
    PGresult* result = PQgetResult(watch.conn);
    if (!result) continue;  // one command's end
    const auto status = PQresultStatus(result);
    PQclear(result);
    if (status == PGRES_PIPELINE_SYNC) {
      PQexitPipelineMode(watch.conn);
      if (failed) watch.close();
      return !failed;
    }
    failed = failed || status == PGRES_FATAL_ERROR || status == PGRES_PIPELINE_ABORTED;
  }
  return false;
}

}  // namespace

namespace pg {

std::chrono::milliseconds standby_wait() {
  return std::min(std::chrono::milliseconds(2000), server_wait() / 2);
}

void note_commit(bool main_only, bool tells) {
  last_main_only = main_only;
  if (main_only)
    confirming = false;
  else if (tells)
    confirming = true;
}

void close_standby_watch() noexcept { watch.close(); }

}  // namespace pg

bool standby_confirming() { return confirming; }

bool last_change_on_main_only() { return last_main_only; }

namespace pg {

void watch_standby(const std::string& conninfo) {
  if (conninfo.empty()) {
    watch.close();
    confirming = true;
    return;
  }
  if (watch.conn && watch.conninfo != conninfo) watch.close();
  const auto now = Clock::now();
  if (!watch.sent) {
    if (now >= watch.next) {
      watch.next = now + kCheckEvery;
      send_check(conninfo);
    }
    return;
  }
  // The answer comes once the standby has the check's commit; until then it is not
  // confirming, and the check waits on for it.
  if (check_answered()) {
    confirming = true;
    watch.sent.reset();
    watch.next = now + kCheckEvery;
    return;
  }
  if (watch.sent && now - *watch.sent >= standby_wait()) confirming = false;
}

}  // namespace pg
