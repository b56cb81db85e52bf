#include "database/pg_connect.h"

#include <poll.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "database/failure.h"
#include "database/pg_values.h"
#include "database/session.h"
#include "database/statements.h"
#include "database/waiting.h"

namespace pg {

namespace {

std::chrono::milliseconds wait_limit{kServerWaitMs};
LongWaitSignal long_wait_signal = nullptr;

// Tells the window when a wait has grown long, and when it is over.
struct LongWait {
  Clock::time_point started = Clock::now();
  bool told = false;
  ~LongWait() {
    if (told && long_wait_signal) long_wait_signal(false);
  }
  // The latest time to wake up at before `until`, to tell of a wait that has grown long.
  Clock::time_point wake(Clock::time_point until) const {
    const auto long_at = started + std::chrono::milliseconds(kLongWaitMs);
    return told || !long_wait_signal || until < long_at ? until : long_at;
  }
  void tell_if_long() {
    if (told || !long_wait_signal) return;
    if (Clock::now() - started < std::chrono::milliseconds(kLongWaitMs)) return;
    told = true;
    long_wait_signal(true);
  }
};

}  // namespace

bool wait_for_result(PGconn* conn, Clock::time_point until) {
  LongWait wait;
  for (;;) {
    const int unsent = PQflush(conn);
    if (unsent < 0) throw server_error(conn, nullptr);
    if (unsent == 0 && !PQisBusy(conn)) return true;
    wait.tell_if_long();
    const auto now = Clock::now();
    if (now >= until) return false;
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(wait.wake(until) - now).count();
    pollfd watch{PQsocket(conn), static_cast<short>(POLLIN | (unsent ? POLLOUT : 0)), 0};
    const int ready = ::poll(&watch, 1, static_cast<int>(std::max<std::int64_t>(left, 0)));
    if (ready < 0 && errno != EINTR) throw link_failure(std::strerror(errno), false);
    if (ready == 0) continue;  // a wake-up to tell of a long wait, or the deadline
    if (ready > 0 && (watch.revents & (POLLIN | POLLERR | POLLHUP)) && !PQconsumeInput(conn))
      throw server_error(conn, nullptr);
  }
}

std::chrono::milliseconds server_wait() { return wait_limit; }

std::string no_answer_text() {
  return "The server did not answer within " + std::to_string((wait_limit.count() + 999) / 1000) +
         " seconds.";
}

SettingCheck check_setting(const std::string& conninfo) {
  SettingCheck check;
  char* error = nullptr;
  PQconninfoOption* options = PQconninfoParse(conninfo.c_str(), &error);
  if (options) {
    for (PQconninfoOption* o = options; o->keyword; ++o)
      if (o->val && *o->val && std::strchr(o->dispchar, '*')) check.secrets.emplace_back(o->val);
    PQconninfoFree(options);
  }
  // A URI's password as written, percent-encoded or not, before libpq decodes it.
  for (const char* scheme : {"postgresql://", "postgres://"}) {
    if (conninfo.rfind(scheme, 0) != 0) continue;
    const std::string rest = conninfo.substr(std::strlen(scheme));
    const std::string authority = rest.substr(0, rest.find_first_of("/?"));
    const auto at = authority.rfind('@');
    const auto colon = authority.find(':');
    if (at != std::string::npos && colon < at && colon + 1 < at)
      check.secrets.push_back(authority.substr(colon + 1, at - colon - 1));
  }
  if (!error) return check;
  const std::string message = trimmed_message(error);
  PQfreemem(error);
  // libpq quotes the pieces of the setting it names, and a piece may hold quotes of its own:
  // everything from the first quote to the last goes.
  std::string shown = message;
  const auto first = message.find('"');
  if (first != std::string::npos) {
    const auto last = message.rfind('"');
    shown = message.substr(0, first) + "\"…\"" + (last > first ? message.substr(last + 1) : "");
  }
  check.unreadable = "the connection setting cannot be read: " + shown;
  return check;
}

std::string without_secrets(std::string message, const std::vector<std::string>& secrets) {
  for (const std::string& secret : secrets)
    for (auto at = message.find(secret); at != std::string::npos; at = message.find(secret, at))
      message.replace(at, secret.size(), "********");
  return message;
}

Link connect(const std::string& conninfo, std::optional<Clock::time_point> until) {
  const SettingCheck setting = check_setting(conninfo);
  if (!setting.unreadable.empty()) throw DbError(DbFailure::other, setting.unreadable);
  // Defaults first: what the setting itself says wins. A dead link is noticed by the system
  // within seconds instead of minutes of retransmission.
  const char* keys[] = {"connect_timeout",  "keepalives",
                        "keepalives_idle",  "keepalives_interval",
                        "keepalives_count", "tcp_user_timeout",
                        "client_encoding",  "application_name",
                        "dbname",           nullptr};
  const char* values[] = {
      "3", "1", "5", "2", "3", "9000", "UTF8", "karvel-pro", conninfo.c_str(), nullptr};
  PGconn* conn = PQconnectdbParams(keys, values, 1);
  if (!conn) throw DbError(DbFailure::unreachable, "out of memory for a server connection");
  const auto fail = [&] {
    const std::string message =
        without_secrets(trimmed_message(PQerrorMessage(conn)), setting.secrets);
    PQfinish(conn);
    throw link_failure(message, true);
  };
  if (PQstatus(conn) != CONNECTION_OK) fail();
  // Notices ("already exists, skipping") are for people at a console, not a till's log.
  PQsetNoticeProcessor(
      conn, [](void*, const char*) {}, nullptr);
  // The same wait for held data as on the file, then a failure instead of a frozen till. A
  // till that stops in the middle of a transaction, or goes away during a statement, does
  // not hold the rows other tills sell from for longer than a few seconds.
  const std::string settings =
      "SET lock_timeout = " + std::to_string(kBusyTimeoutMs) +
      "; SET idle_in_transaction_session_timeout = " + std::to_string(kIdleTransactionMs) +
      "; SET client_connection_check_interval = 2000; SET TIME ZONE 'UTC'; " +
      std::string(sql::session_facts.server);
  // From here every wait has a deadline of the program's own.
  if (PQsetnonblocking(conn, 1) != 0 || !PQsendQuery(conn, settings.c_str())) fail();
  bool ok = true;
  Link link{conn, false, {}, false};
  try {
    const auto normal = Clock::now() + wait_limit;
    const auto latest = until && *until < normal ? *until : normal;
    for (;;) {
      if (!wait_for_result(conn, latest)) {
        PQfinish(conn);
        throw DbError(DbFailure::no_answer, no_answer_text());
      }
      const Result r(PQgetResult(conn));
      if (!r.res) break;
      const auto status = PQresultStatus(r.res);
      if (status == PGRES_TUPLES_OK && PQntuples(r.res) == 1) {
        link.tokens = PQgetvalue(r.res, 0, 0)[0] == 't';
        link.backend_start = PQgetvalue(r.res, 0, 1);
        link.standby_promised = PQgetvalue(r.res, 0, 2)[0] == 't';
      }
      ok = ok && (status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK);
    }
  } catch (const DbError& e) {
    if (e.kind() == DbFailure::no_answer) throw;
    ok = false;
  }
  if (!ok) fail();
  return link;
}

}  // namespace pg

void set_server_wait(std::chrono::milliseconds wait) { pg::wait_limit = wait; }

void set_long_wait_signal(LongWaitSignal signal) { pg::long_wait_signal = signal; }
