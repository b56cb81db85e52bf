#include "database/pg_session.h"

#include <libpq-fe.h>
#include <poll.h>
#include <sys/socket.h>

#include <QTime>
#include <algorithm>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <random>
#include <stdexcept>
#include <thread>
#include <unordered_map>
#include <utility>
#include <vector>

#include "database/damage.h"
#include "database/statements.h"
#include "database/unconfirmed.h"
#include "database/waiting.h"

namespace {

// Type ids of the server's built-in types (pg_type.oid), fixed across versions.
constexpr Oid kBool = 16, kInt8 = 20, kInt2 = 21, kInt4 = 23, kFloat4 = 700, kFloat8 = 701,
              kNumeric = 1700;

bool is_integer_type(Oid t) { return t == kInt8 || t == kInt2 || t == kInt4; }
bool is_real_type(Oid t) { return t == kFloat4 || t == kFloat8 || t == kNumeric; }

// Frees a result on every path.
struct Result {
  PGresult* res = nullptr;
  explicit Result(PGresult* r = nullptr) : res(r) {}
  ~Result() { PQclear(res); }
  Result(Result&& other) noexcept : res(std::exchange(other.res, nullptr)) {}
  Result& operator=(Result&& other) noexcept {
    std::swap(res, other.res);
    return *this;
  }
};

std::string trimmed_message(const char* text) {
  std::string message = text ? text : "";
  while (!message.empty() && (message.back() == '\n' || message.back() == ' ')) message.pop_back();
  if (message.rfind("ERROR:  ", 0) == 0) message.erase(0, 8);
  return message;
}

DbError server_error(PGconn* conn, const PGresult* res) {
  const char* state = res ? PQresultErrorField(res, PG_DIAG_SQLSTATE) : nullptr;
  const char* primary = res ? PQresultErrorField(res, PG_DIAG_MESSAGE_PRIMARY) : nullptr;
  std::string message = trimmed_message(primary ? primary : PQerrorMessage(conn));
  const std::string code = state ? state : "";
  if (PQstatus(conn) == CONNECTION_BAD || code.rfind("08", 0) == 0 || code == "57P01" ||
      code == "57P02" || code == "57P03")
    return DbError(DbFailure::unreachable, message);
  if (code == "23505") return DbError(DbFailure::unique_violation, message);
  if (code == "55P03" || code == "40P01" || code == "40001")
    return DbError(DbFailure::busy, message);
  if (code == "XX001" || code == "XX002") {
    note_database_damage();
    return DbError(DbFailure::damaged, message);
  }
  return DbError(DbFailure::other, message);
}

std::string real_text(double d) {
  char buffer[32];
  auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, d);
  (void)ec;
  return std::string(buffer, end);
}

// The text a parameter is sent as. A typed number goes to a number column as SQLite's column
// affinity would store it: "7.0" and "3.0e+2" into an integer column as 7 and 300, " 7 " as 7;
// a text SQLite would keep as text ("", "abc", or "7.5" for an integer) is refused.
std::string parameter_text(const Value& v, Oid type) {
  if (is_integer_type(type)) {
    if (auto whole = integer_value(v)) return std::to_string(*whole);
    throw not_a_number(type == kInt8 ? "bigint" : "integer", v);
  }
  if (is_real_type(type)) {
    if (auto real = real_value(v)) return real_text(*real);
    throw not_a_number("double precision", v);
  }
  if (auto i = std::get_if<std::int64_t>(&v)) return std::to_string(*i);
  if (auto d = std::get_if<double>(&v)) return real_text(*d);
  return std::get<std::string>(v);
}

Value cell_value(const PGresult* res, int row, int column, Oid type) {
  if (PQgetisnull(res, row, column)) return std::monostate{};
  const char* text = PQgetvalue(res, row, column);
  const auto size = static_cast<std::size_t>(PQgetlength(res, row, column));
  if (is_integer_type(type)) return static_cast<std::int64_t>(std::strtoll(text, nullptr, 10));
  if (type == kFloat8 || type == kFloat4) return std::strtod(text, nullptr);
  if (type == kNumeric) {
    // Sums of integers come back as numeric: whole ones read as integers, as SQLite gives them.
    if (!std::memchr(text, '.', size) && !std::memchr(text, 'N', size)) {
      std::int64_t whole = 0;
      auto [end, ec] = std::from_chars(text, text + size, whole);
      if (ec == std::errc() && end == text + size) return whole;
    }
    return std::strtod(text, nullptr);
  }
  if (type == kBool) return std::int64_t{text[0] == 't'};
  return std::string(text, size);
}

struct Prepared {
  std::string name;
  std::vector<Oid> parameter_types;
};

using Clock = std::chrono::steady_clock;
std::chrono::milliseconds server_wait{kServerWaitMs};

std::string no_answer_text() {
  return "The server did not answer within " + std::to_string((server_wait.count() + 999) / 1000) +
         " seconds.";
}

constexpr const char* kUnconfirmed =
    "The server did not confirm this change. Check it before you make it again.";

bool connection_lost(const DbError& e) {
  return e.kind() == DbFailure::unreachable || e.kind() == DbFailure::no_answer;
}

// A new link to the server, and what the program needs to know of it to look up a change
// whose answer was lost.
struct Link {
  PGconn* conn = nullptr;
  bool tokens = false;          // this role writes and reads the commit tokens
  std::string backend_start;    // with the server's process id, names this session on the server
  bool cleared_tokens = false;  // its first write cleared the old tokens
};
// `until`: a deadline earlier than the usual wait.
Link connect(const std::string& conninfo, std::optional<Clock::time_point> until = std::nullopt);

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

// Sends what is queued and waits until the next result can be read without blocking; false
// when the deadline came first.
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
    if (ready < 0 && errno != EINTR) throw DbError(DbFailure::unreachable, std::strerror(errno));
    if (ready == 0) continue;  // a wake-up to tell of a long wait, or the deadline
    if (ready > 0 && (watch.revents & (POLLIN | POLLERR | POLLHUP)) && !PQconsumeInput(conn))
      throw server_error(conn, nullptr);
  }
}

// A change whose COMMIT was sent and whose answer was lost: what names it on the server.
struct SentChange {
  std::string conninfo;
  std::string token;          // the row of till_commits its transaction wrote
  int backend_pid = 0;        // the server's process that ran it, and when that one started:
  std::string backend_start;  // while it lingers, the change may still be decided
  std::string what;           // how the user is told of it later
};

// Whether a change was kept: true or false once known, nothing while the server cannot tell.
std::optional<bool> look_up(const SentChange& change, Clock::time_point until);

class PgSession final : public Session {
 public:
  explicit PgSession(Link link, std::string conninfo)
      : link_(std::move(link)), conninfo_(std::move(conninfo)) {}
  ~PgSession() override { PQfinish(link_.conn); }

  Engine engine() const override { return Engine::server; }
  std::vector<Row> query(std::string_view sql, const std::vector<Value>& params) override;
  void query_into(std::string_view sql, const std::vector<Value>& params,
                  CellTable& table) override;
  int execute(std::string_view sql, const std::vector<Value>& params) override;
  std::vector<Row> execute_transaction(const std::vector<Statement>& statements) override;
  void begin() override;
  void begin_reading() override;
  void commit() override;
  void rollback() noexcept override;
  void release(std::unique_ptr<Session> self) noexcept override;

  const std::string& conninfo() const { return conninfo_; }
  // Whether the server closed this idle session meanwhile (a restart, an administrator):
  // it then says so on the socket, which is seen without asking the server anything.
  bool closed_while_idle();
  // A session taken again from the pool may still have lost its server in a way the socket
  // does not show; until its first exchange, a lost connection is replaced and tried again.
  bool reused = false;
  // A deadline of its own, shorter than the usual wait (a lookup's).
  std::optional<Clock::time_point> until;

 private:
  // Sending and waiting, never longer than the deadline: at the deadline the session is
  // dropped and the action fails with DbFailure::no_answer.
  Clock::time_point deadline() const;
  PGresult* next_result();
  // Reads what a sent command returns, to its end: its last result, or its first failure.
  Result finish_command();
  [[noreturn]] void give_up();
  // Closes the link at once, without waiting for the server; the session is not kept.
  void drop() noexcept;

  // Runs f, the action's first exchange on a reused session; when the connection turns out
  // lost before anything of the action happened, once more on a new one. f starts from
  // nothing it built on the lost connection.
  template <class F>
  auto first_exchange(F f);
  void send_prepared(std::string_view sql, const std::vector<Value>& params);
  bool send_prepared_now(const Prepared& p, const std::vector<std::string>& texts,
                         const std::vector<Value>& params);
  static std::vector<std::string> parameter_texts(const Prepared& p,
                                                  const std::vector<Value>& params);
  const Prepared& prepare(std::string_view sql);
  void plain(const char* sql);
  // Opens the session anew; statements are prepared again.
  void reconnect();

  // A write's transaction starts by writing a token of its own, so that a COMMIT whose answer
  // is lost can be looked up afterwards, on this server or on a standby that took over.
  // Queues BEGIN and the token's row; returns how many commands that queued.
  int queue_start(const Prepared* token_insert);
  // The statement that writes the token, or none where this role keeps no tokens.
  const Prepared* token_statement();
  // Reads the results of `commands` pipelined commands and the sync that ends them, showing
  // each to `seen`; returns the first failure the server reported.
  template <class F>
  std::optional<DbError> read_pipeline(std::size_t commands, F seen);
  // The COMMIT's answer was lost: asks the server, with a wait of its own, whether the change
  // was kept. Returns when it was; throws `lost` when it was not, and DbFailure::unconfirmed
  // (remembering the change, to be told later) when the server cannot say.
  void resolve(const DbError& lost);

  Link link_;
  std::string conninfo_;
  bool in_transaction_ = false;
  bool dropped_ = false;
  std::string token_;  // the open write's token, when this role keeps them
  std::unordered_map<std::string, Prepared> statements_;
};

Clock::time_point PgSession::deadline() const {
  const auto normal = Clock::now() + server_wait;
  return until && *until < normal ? *until : normal;
}

void PgSession::drop() noexcept {
  dropped_ = true;
  const int socket = PQsocket(link_.conn);
  if (socket >= 0) ::shutdown(socket, SHUT_RDWR);
}

void PgSession::give_up() {
  drop();
  throw DbError(DbFailure::no_answer, no_answer_text());
}

PGresult* PgSession::next_result() {
  if (!wait_for_result(link_.conn, deadline())) give_up();
  return PQgetResult(link_.conn);
}

Result PgSession::finish_command() {
  Result last;
  std::optional<DbError> failure;
  while (PGresult* next = next_result()) {
    Result r(next);
    const auto status = PQresultStatus(r.res);
    if ((status == PGRES_FATAL_ERROR || status == PGRES_BAD_RESPONSE) && !failure)
      failure.emplace(server_error(link_.conn, r.res));
    last = std::move(r);
  }
  if (failure) throw *failure;
  return last;
}

template <class F>
auto PgSession::first_exchange(F f) {
  if (!reused || in_transaction_) return f();
  reused = false;
  try {
    return f();
  } catch (const DbError& e) {
    if (e.kind() != DbFailure::unreachable) throw;
  }
  reconnect();
  return f();
}

const Prepared& PgSession::prepare(std::string_view sql) {
  const std::string key(sql);
  auto found = statements_.find(key);
  if (found != statements_.end()) return found->second;
  Prepared p;
  p.name = "k" + std::to_string(statements_.size() + 1);
  if (!PQsendPrepare(link_.conn, p.name.c_str(), key.c_str(), 0, nullptr))
    throw server_error(link_.conn, nullptr);
  finish_command();
  if (!PQsendDescribePrepared(link_.conn, p.name.c_str())) throw server_error(link_.conn, nullptr);
  const Result described = finish_command();
  for (int i = 0; i < PQnparams(described.res); ++i)
    p.parameter_types.push_back(PQparamtype(described.res, i));
  return statements_.emplace(key, std::move(p)).first->second;
}

std::vector<std::string> PgSession::parameter_texts(const Prepared& p,
                                                    const std::vector<Value>& params) {
  if (params.size() != p.parameter_types.size())
    throw DbError(DbFailure::other, "Incorrect number of bindings supplied.");
  std::vector<std::string> texts(params.size());
  for (std::size_t i = 0; i < params.size(); ++i)
    if (!is_null(params[i])) texts[i] = parameter_text(params[i], p.parameter_types[i]);
  return texts;
}

// Null parameters are sent as null pointers.
std::vector<const char*> value_pointers(const std::vector<std::string>& texts,
                                        const std::vector<Value>& params) {
  std::vector<const char*> values(params.size(), nullptr);
  for (std::size_t i = 0; i < params.size(); ++i)
    if (!is_null(params[i])) values[i] = texts[i].c_str();
  return values;
}

bool PgSession::send_prepared_now(const Prepared& p, const std::vector<std::string>& texts,
                                  const std::vector<Value>& params) {
  const std::vector<const char*> values = value_pointers(texts, params);
  return PQsendQueryPrepared(link_.conn, p.name.c_str(), static_cast<int>(params.size()),
                             values.data(), nullptr, nullptr, 0) == 1;
}

void PgSession::send_prepared(std::string_view sql, const std::vector<Value>& params) {
  const Prepared& p = prepare(sql);
  if (!send_prepared_now(p, parameter_texts(p, params), params))
    throw server_error(link_.conn, nullptr);
}

void PgSession::reconnect() {
  Link fresh = connect(conninfo_);
  PQfinish(link_.conn);
  link_ = std::move(fresh);
  dropped_ = false;
  reused = false;
  statements_.clear();
}

bool PgSession::closed_while_idle() {
  pollfd watch{PQsocket(link_.conn), POLLIN, 0};
  if (watch.fd < 0) return true;
  // An idle session is told nothing but its end; anything else (rare) costs only a new one.
  return ::poll(&watch, 1, 0) != 0;
}

namespace {

// The rows of a result that holds them whole, each cell as the file would give it.
std::vector<Row> rows_of(const PGresult* res) {
  const int columns = PQnfields(res);
  std::vector<Oid> types(static_cast<std::size_t>(columns));
  for (int c = 0; c < columns; ++c) types[static_cast<std::size_t>(c)] = PQftype(res, c);
  std::vector<Row> rows;
  rows.reserve(static_cast<std::size_t>(PQntuples(res)));
  for (int i = 0; i < PQntuples(res); ++i) {
    Row& row = rows.emplace_back();
    row.reserve(static_cast<std::size_t>(columns));
    for (int c = 0; c < columns; ++c)
      row.push_back(cell_value(res, i, c, types[static_cast<std::size_t>(c)]));
  }
  return rows;
}

}  // namespace

std::vector<Row> PgSession::query(std::string_view sql, const std::vector<Value>& params) {
  const Result r = first_exchange([&] {
    send_prepared(sql, params);
    return finish_command();
  });
  return rows_of(r.res);
}

void PgSession::query_into(std::string_view sql, const std::vector<Value>& params,
                           CellTable& table) {
  // The first result is the first row (or the end); a stale reused session fails there,
  // before any row reached the table.
  Result first = first_exchange([&] {
    send_prepared(sql, params);
    if (!PQsetSingleRowMode(link_.conn)) throw server_error(link_.conn, nullptr);
    Result r(next_result());
    const auto status = PQresultStatus(r.res);
    if (status == PGRES_FATAL_ERROR && PQstatus(link_.conn) == CONNECTION_BAD)
      throw server_error(link_.conn, r.res);
    return r;
  });
  // Rows arrive one at a time, so a long listing needs no second copy in memory. Every result
  // is read to the end, even after a failure, so the session stays usable.
  std::optional<DbError> failure;
  bool mismatch = false;
  std::vector<Oid> types;
  for (Result r = std::move(first); r.res; r = Result(next_result())) {
    const auto status = PQresultStatus(r.res);
    if (failure || mismatch) continue;
    if (status == PGRES_SINGLE_TUPLE) {
      if (types.empty()) {
        if (PQnfields(r.res) != table.columns()) {
          mismatch = true;
          continue;
        }
        for (int c = 0; c < table.columns(); ++c) types.push_back(PQftype(r.res, c));
      }
      for (int c = 0; c < table.columns(); ++c) {
        const Oid type = types[static_cast<std::size_t>(c)];
        if (PQgetisnull(r.res, 0, c)) {
          table.add_null();
        } else if (is_integer_type(type) || is_real_type(type) || type == kBool) {
          table.add(cell_value(r.res, 0, c, type));
        } else {
          table.add_text(std::string_view(PQgetvalue(r.res, 0, c),
                                          static_cast<std::size_t>(PQgetlength(r.res, 0, c))));
        }
      }
    } else if (status == PGRES_TUPLES_OK) {
      mismatch = PQnfields(r.res) != table.columns();
    } else {
      failure.emplace(server_error(link_.conn, r.res));
    }
  }
  if (failure) throw *failure;
  if (mismatch) throw std::invalid_argument("the query's columns do not match the table's");
}

int PgSession::execute(std::string_view sql, const std::vector<Value>& params) {
  const Result r = first_exchange([&] {
    send_prepared(sql, params);
    return finish_command();
  });
  const char* changed = PQcmdTuples(r.res);
  return changed && *changed ? std::atoi(changed) : 0;
}

void PgSession::plain(const char* sql) {
  if (!PQsendQuery(link_.conn, sql)) throw server_error(link_.conn, nullptr);
  finish_command();
}

std::string new_token() {
  std::random_device random;
  std::string token;
  for (int i = 0; i < 4; ++i) {
    char piece[9];
    std::snprintf(piece, sizeof piece, "%08x", static_cast<unsigned>(random()));
    token += piece;
  }
  return token;
}

const Prepared* PgSession::token_statement() {
  if (!link_.tokens) return nullptr;
  if (link_.cleared_tokens) return &prepare(sql::commit_token_add.server);
  // Both are prepared with the first write, so no later write waits for a prepare of its own.
  prepare(sql::commit_token_add.server);
  const Prepared* clearing = &prepare(sql::commit_token_add_clearing.server);
  link_.cleared_tokens = true;
  return clearing;
}

int PgSession::queue_start(const Prepared* token_insert) {
  token_.clear();
  bool queued = PQsendQueryParams(link_.conn, "BEGIN", 0, nullptr, nullptr, nullptr, nullptr, 0);
  if (queued && token_insert) {
    token_ = new_token();
    const std::vector<Value> params{token_};
    queued = send_prepared_now(*token_insert, parameter_texts(*token_insert, params), params);
  }
  if (!queued) {
    drop();
    throw server_error(link_.conn, nullptr);
  }
  return token_insert ? 2 : 1;
}

template <class F>
std::optional<DbError> PgSession::read_pipeline(std::size_t commands, F seen) {
  // Each command's results end with a null; after a failure the rest come back aborted.
  std::optional<DbError> failure;
  for (std::size_t command = 0; command < commands; ++command) {
    while (PGresult* next = next_result()) {
      Result r(next);
      if (PQresultStatus(r.res) == PGRES_FATAL_ERROR && !failure)
        failure.emplace(server_error(link_.conn, r.res));
      seen(command, r.res);
    }
    if (failure && connection_lost(*failure)) throw *failure;
  }
  Result sync(next_result());
  if (PQresultStatus(sync.res) != PGRES_PIPELINE_SYNC || !PQexitPipelineMode(link_.conn))
    throw DbError(DbFailure::unreachable, "the server's answer ended early");
  return failure;
}

void PgSession::begin() {
  // BEGIN and the transaction's token go in one exchange.
  first_exchange([&] {
    const Prepared* token_insert = token_statement();
    if (!PQenterPipelineMode(link_.conn)) throw server_error(link_.conn, nullptr);
    const int commands = queue_start(token_insert);
    if (!PQpipelineSync(link_.conn)) {
      drop();
      throw server_error(link_.conn, nullptr);
    }
    std::optional<DbError> failure;
    try {
      failure = read_pipeline(static_cast<std::size_t>(commands), [](std::size_t, PGresult*) {});
    } catch (...) {
      drop();
      throw;
    }
    if (failure) {
      token_.clear();
      plain("ROLLBACK");
      throw *failure;
    }
  });
  in_transaction_ = true;
}

void PgSession::begin_reading() {
  first_exchange([&] { plain("BEGIN ISOLATION LEVEL REPEATABLE READ, READ ONLY"); });
  in_transaction_ = true;
}

void PgSession::commit() {
  Result r;
  try {
    if (!PQsendQuery(link_.conn, "COMMIT")) throw server_error(link_.conn, nullptr);
    r = finish_command();
  } catch (const DbError& e) {
    in_transaction_ = false;
    if (connection_lost(e)) return resolve(e);
    token_.clear();
    throw;
  }
  in_transaction_ = false;
  token_.clear();
  // A transaction that met an error answers COMMIT with ROLLBACK: nothing was saved.
  if (std::strcmp(PQcmdStatus(r.res), "COMMIT") != 0)
    throw DbError(DbFailure::other, "the transaction was rolled back after an earlier error");
}

// The changes this program sent whose outcome it could not learn, oldest first; one thread.
std::vector<SentChange> unsettled;

void PgSession::resolve(const DbError& lost) {
  SentChange change{conninfo_, std::exchange(token_, {}), PQbackendPID(link_.conn),
                    link_.backend_start,
                    "The change of " + QTime::currentTime().toString("HH:mm").toStdString()};
  drop();
  if (change.token.empty()) throw DbError(DbFailure::unconfirmed, kUnconfirmed);
  // The wait for the COMMIT's answer is over; the lookup has a wait of its own.
  const std::optional<bool> kept = look_up(change, Clock::now() + server_wait);
  if (kept == true) return;
  if (kept == false) throw lost;
  unsettled.push_back(std::move(change));
  throw DbError(DbFailure::unconfirmed, kUnconfirmed);
}

std::optional<bool> look_up(const SentChange& change, Clock::time_point until) {
  std::unique_ptr<PgSession> session;
  while (Clock::now() < until) {
    try {
      if (!session) {
        session = std::make_unique<PgSession>(connect(change.conninfo, until), change.conninfo);
        session->until = until;
      }
      // The session that sent the change may linger on the server with its transaction
      // undecided (a server that froze and woke up): it is this program's own, so it is ended,
      // which decides the transaction before its token is looked for.
      const auto lingering =
          session->query(sql::sent_change_session_end.server,
                         {std::int64_t{change.backend_pid}, change.backend_start});
      if (lingering.empty()) {
        const auto kept = session->query(sql::commit_token_kept.server, {change.token});
        return std::get<std::int64_t>(kept.at(0).at(0)) != 0;
      }
    } catch (const DbError& e) {
      // A refusal that is no lost link (a role that may no longer read) cannot tell either.
      if (!connection_lost(e)) return std::nullopt;
      session.reset();
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  return std::nullopt;
}

std::vector<Row> PgSession::execute_transaction(const std::vector<Statement>& statements) {
  // Everything that can be refused here is, before anything is sent; a stale session is
  // found before the transaction starts, and the retry prepares everything anew.
  std::vector<const Prepared*> prepared;
  const Prepared* token_insert = nullptr;
  first_exchange([&] {
    prepared.clear();
    token_insert = token_statement();
    for (const Statement& s : statements) prepared.push_back(&prepare(s.sql));
  });
  std::vector<std::vector<std::string>> texts;
  for (std::size_t i = 0; i < statements.size(); ++i)
    texts.push_back(parameter_texts(*prepared[i], statements[i].params));

  // One exchange: BEGIN, the token, the statements, COMMIT.
  if (!PQenterPipelineMode(link_.conn)) throw server_error(link_.conn, nullptr);
  const std::size_t first = static_cast<std::size_t>(queue_start(token_insert));
  bool queued = true;
  for (std::size_t i = 0; i < statements.size() && queued; ++i)
    queued = send_prepared_now(*prepared[i], texts[i], statements[i].params);
  queued = queued &&
           PQsendQueryParams(link_.conn, "COMMIT", 0, nullptr, nullptr, nullptr, nullptr, 0) &&
           PQpipelineSync(link_.conn);
  if (!queued) {
    drop();
    throw server_error(link_.conn, nullptr);
  }

  in_transaction_ = true;
  const std::size_t commit_command = first + statements.size();
  bool committed = false;
  std::vector<Row> returned;
  std::optional<DbError> failure;
  try {
    failure = read_pipeline(commit_command + 1, [&](std::size_t command, PGresult* res) {
      const auto status = PQresultStatus(res);
      if (command + 1 == commit_command && status == PGRES_TUPLES_OK) returned = rows_of(res);
      if (command == commit_command && status == PGRES_COMMAND_OK)
        committed = std::strcmp(PQcmdStatus(res), "COMMIT") == 0;
    });
  } catch (const DbError& e) {
    // A pipeline that ended oddly leaves the session in no known state: it is not kept.
    in_transaction_ = false;
    drop();
    if (!connection_lost(e) || committed) {
      // Committed: the COMMIT was answered; only what followed it was lost.
      token_.clear();
      if (committed) return returned;
      throw;
    }
    resolve(e);
    // Kept: the rows are those that came back before the answer was lost, perhaps none.
    return returned;
  }
  in_transaction_ = false;
  token_.clear();
  if (failure) {
    // A failed statement leaves the transaction block open and aborted until ROLLBACK.
    if (PQtransactionStatus(link_.conn) == PQTRANS_INERROR) plain("ROLLBACK");
    throw *failure;
  }
  if (!committed)
    throw DbError(DbFailure::other, "the transaction was rolled back after an earlier error");
  return returned;
}

void PgSession::rollback() noexcept {
  in_transaction_ = false;
  token_.clear();
  if (dropped_ || PQstatus(link_.conn) != CONNECTION_OK) return;
  try {
    plain("ROLLBACK");
  } catch (...) {
    drop();  // the session closes with its transaction
  }
}

std::vector<std::unique_ptr<Session>> idle;

void PgSession::release(std::unique_ptr<Session> self) noexcept {
  if (dropped_ || PQstatus(link_.conn) != CONNECTION_OK) return;
  if (PQtransactionStatus(link_.conn) != PQTRANS_IDLE) return;  // closed with its transaction
  try {
    // One kept session serves a till; a second one covers an action that opens a connection
    // inside another.
    if (idle.size() < 2) idle.push_back(std::move(self));
  } catch (...) {
  }
}

// What a setting says of itself before it is used: why libpq cannot read it (its message with
// the quoted pieces left out, since they may be a password), or the values of its secret keys,
// so that no message ever shows them.
struct SettingCheck {
  std::string unreadable;
  std::vector<std::string> secrets;
};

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
    throw DbError(DbFailure::unreachable, message);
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
    const auto normal = Clock::now() + server_wait;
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

}  // namespace

std::unique_ptr<Session> take_server_session(const std::string& conninfo) {
  while (!idle.empty()) {
    std::unique_ptr<Session> session = std::move(idle.back());
    idle.pop_back();
    auto* pg = static_cast<PgSession*>(session.get());
    if (pg->conninfo() != conninfo) continue;  // the setting changed: a new server
    if (pg->closed_while_idle()) continue;
    pg->reused = true;
    return session;
  }
  return std::make_unique<PgSession>(connect(conninfo), conninfo);
}

void close_idle_pg_sessions() { idle.clear(); }

void name_unconfirmed_change(std::string what) {
  if (!unsettled.empty()) unsettled.back().what = std::move(what);
}

std::vector<SettledChange> settle_unconfirmed_changes() {
  std::vector<SettledChange> settled;
  const auto until = Clock::now() + server_wait;
  while (!unsettled.empty()) {
    const std::optional<bool> kept = look_up(unsettled.front(), until);
    if (!kept) break;  // the server cannot say yet: the rest wait with it
    settled.push_back({unsettled.front().what, *kept});
    unsettled.erase(unsettled.begin());
  }
  return settled;
}

void set_server_wait(std::chrono::milliseconds wait) { server_wait = wait; }

void set_long_wait_signal(LongWaitSignal signal) { long_wait_signal = signal; }
