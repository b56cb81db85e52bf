#include "database/pg_session.h"

#include <libpq-fe.h>
#include <poll.h>
#include <sys/socket.h>

#include <QTime>
#include <algorithm>
#include <chrono>
#include <cstring>
#include <optional>
#include <stdexcept>
#include <thread>
#include <unordered_map>
#include <utility>
#include <vector>

#include "database/pg_connect.h"
#include "database/pg_pool.h"
#include "database/pg_standby.h"
#include "database/pg_values.h"
#include "database/standby.h"
#include "database/statements.h"
#include "database/unconfirmed.h"
#include "database/waiting.h"

using namespace pg;

namespace {

struct Prepared {
  std::string name;
  std::vector<Oid> parameter_types;
};

constexpr const char* kUnconfirmed =
    "The server did not confirm this change. Check it before you make it again.";

bool connection_lost(const DbError& e) {
  return e.kind() == DbFailure::unreachable || e.kind() == DbFailure::no_answer;
}

// A change whose COMMIT was sent and whose answer was lost: what names it on the server.
struct SentChange {
  std::string conninfo;
  std::string token;          // the row of till_commits its transaction wrote
  int backend_pid = 0;        // the server's process that ran it, and when that one started:
  std::string backend_start;  // while it lingers, the change may still be decided
  std::string what;           // how the user is told of it later
  bool unknowable = false;    // the server refused the lookup itself: it will never be known
};

// Whether a change was kept, and where: known, or nothing while the server cannot tell.
enum class Kept { no, yes, main_only, unknowable };
std::optional<Kept> look_up(const SentChange& change, Clock::time_point until);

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
  void name_next_change(const std::string& key) override { next_key_ = key; }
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
  // Whether the standby, where commits wait for one, has everything committed so far: a
  // small write of its own that leaves nothing, whose wait for the standby is interrupted as
  // a change's is.
  bool standby_has_all();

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
  // A transaction of its own sent in one exchange: its statements prepared and their values
  // converted, then queued with BEGIN, the token and COMMIT; returns the COMMIT's place.
  struct Batch {
    std::vector<const Prepared*> prepared;
    std::vector<std::vector<std::string>> texts;
    const Prepared* token_insert = nullptr;
  };
  Batch prepare_batch(const std::vector<Statement>& statements);
  std::size_t queue_batch(const Batch& batch, const std::vector<Statement>& statements);
  // The COMMIT's answer was lost: asks the server, with a wait of its own, whether the change
  // was kept. Returns when it was; throws `lost` when it was not, and DbFailure::unconfirmed
  // (remembering the change, to be told later) when the server cannot say.
  void resolve(const DbError& lost);

  // Where commits wait for a synchronous standby, the wait for the COMMIT's answer is
  // interrupted once the standby has not confirmed within its wait: the change is then kept
  // on this server alone, and said to be.
  void await_standby();
  bool interrupt_own_wait(Clock::time_point limit);
  // A commit's answer came: tells the standby's part of it.
  void committed();

  Link link_;
  std::string conninfo_;
  bool in_transaction_ = false;
  bool dropped_ = false;
  bool writing_ = false;       // the open transaction writes (begin(), not begin_reading())
  bool local_commit_ = false;  // the open write does not wait for a silent standby
  std::optional<Clock::time_point> interrupt_at_;
  bool interrupted_ = false;               // the commit's wait for the standby was interrupted
  std::size_t awaited_commit_ = SIZE_MAX;  // the place of the COMMIT in a pipeline being read
  std::string token_;                      // the open write's token, when this role keeps them
  std::string next_key_;                   // the next write's token, where the caller named it
  std::unordered_map<std::string, Prepared> statements_;
};

Clock::time_point PgSession::deadline() const {
  const auto normal = Clock::now() + server_wait();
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
  const auto limit = deadline();
  if (interrupt_at_ && *interrupt_at_ < limit && !wait_for_result(link_.conn, *interrupt_at_)) {
    interrupt_at_.reset();
    interrupted_ = interrupt_own_wait(limit);
  }
  if (!wait_for_result(link_.conn, limit)) give_up();
  return PQgetResult(link_.conn);
}

void PgSession::await_standby() {
  interrupted_ = false;
  if (writing_ && link_.standby_promised && !local_commit_)
    interrupt_at_ = Clock::now() + standby_wait();
}

bool PgSession::interrupt_own_wait(Clock::time_point limit) {
  // Asked on a session of its own: this one is waiting. What is interrupted is only the wait
  // for the standby; the commit itself is already made on this server.
  try {
    PgSession other(pg::connect(conninfo_, limit), conninfo_);
    other.until = limit;
    other.query(sql::session_cancel.server, {std::int64_t{PQbackendPID(link_.conn)}});
    return true;
  } catch (const DbError&) {
    return false;  // the link is lost too: the usual wait decides
  }
}

void PgSession::committed() {
  interrupt_at_.reset();
  const bool main_only = local_commit_ || interrupted_;
  // An interrupted session is not kept: nothing of the interruption may reach the next action.
  if (interrupted_) dropped_ = true;
  // Only a write with its token has waited for a standby and so tells that it confirms; with
  // none promised there is none to lose.
  if (writing_) note_commit(main_only, !link_.standby_promised || link_.tokens);
  interrupted_ = false;
  writing_ = false;
}

bool PgSession::standby_has_all() {
  if (!link_.standby_promised || !link_.tokens) return true;
  begin();
  execute(sql::standby_check_remove.server, {token_});
  commit();
  return !last_change_on_main_only();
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
  Link fresh = pg::connect(conninfo_);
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
  int commands = 1;
  bool queued = PQsendQueryParams(link_.conn, "BEGIN", 0, nullptr, nullptr, nullptr, nullptr, 0);
  if (queued && token_insert) {
    token_ = next_key_.empty() ? pg::new_token() : std::exchange(next_key_, {});
    const std::vector<Value> params{token_};
    queued = send_prepared_now(*token_insert, parameter_texts(*token_insert, params), params);
    ++commands;
  }
  // While the standby is silent a change would wait for it in vain, holding its rows from
  // the other tills: it is kept here alone at once, and said to be.
  local_commit_ = link_.standby_promised && !standby_confirming();
  if (queued && local_commit_) {
    queued = PQsendQueryParams(link_.conn, sql::commit_locally.server, 0, nullptr, nullptr, nullptr,
                               nullptr, 0);
    ++commands;
  }
  if (!queued) {
    drop();
    throw server_error(link_.conn, nullptr);
  }
  return commands;
}

template <class F>
std::optional<DbError> PgSession::read_pipeline(std::size_t commands, F seen) {
  // Each command's results end with a null; after a failure the rest come back aborted.
  std::optional<DbError> failure;
  for (std::size_t command = 0; command < commands; ++command) {
    // Only a COMMIT that can succeed may wait for the standby.
    if (command == awaited_commit_ && !failure) await_standby();
    while (PGresult* next = next_result()) {
      Result r(next);
      if (PQresultStatus(r.res) == PGRES_FATAL_ERROR && !failure)
        failure.emplace(server_error(link_.conn, r.res));
      seen(command, r.res);
    }
    if (failure && connection_lost(*failure)) throw *failure;
  }
  Result sync(next_result());
  interrupt_at_.reset();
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
  writing_ = true;
}

void PgSession::begin_reading() {
  first_exchange([&] { plain("BEGIN ISOLATION LEVEL REPEATABLE READ, READ ONLY"); });
  in_transaction_ = true;
  writing_ = false;
}

void PgSession::commit() {
  Result r;
  try {
    if (!PQsendQuery(link_.conn, "COMMIT")) throw server_error(link_.conn, nullptr);
    await_standby();
    r = finish_command();
    interrupt_at_.reset();
  } catch (const DbError& e) {
    in_transaction_ = false;
    interrupt_at_.reset();
    // A lookup's own session (one with a deadline of its own) is not looked up in turn.
    if (connection_lost(e) && !until) return resolve(e);
    token_.clear();
    throw;
  }
  in_transaction_ = false;
  token_.clear();
  // A transaction that met an error answers COMMIT with ROLLBACK: nothing was saved.
  if (std::strcmp(PQcmdStatus(r.res), "COMMIT") != 0)
    throw DbError(DbFailure::other, "the transaction was rolled back after an earlier error");
  committed();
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
  const std::optional<Kept> kept = look_up(change, Clock::now() + server_wait());
  if (kept == Kept::no) throw lost;
  if (kept == Kept::yes || kept == Kept::main_only)
    return note_commit(kept == Kept::main_only, true);
  change.unknowable = kept == Kept::unknowable;
  unsettled.push_back(std::move(change));
  throw DbError(DbFailure::unconfirmed, kUnconfirmed);
}

std::optional<Kept> look_up(const SentChange& change, Clock::time_point until) {
  std::unique_ptr<PgSession> session;
  while (Clock::now() < until) {
    try {
      if (!session) {
        session = std::make_unique<PgSession>(pg::connect(change.conninfo, until), change.conninfo);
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
        if (std::get<std::int64_t>(kept.at(0).at(0)) == 0) return Kept::no;
        // Kept here; the standby may lack it (ending the session that waited for the standby
        // makes the server keep the change alone).
        return session->standby_has_all() ? Kept::yes : Kept::main_only;
      }
    } catch (const DbError& e) {
      // A refusal that is no lost link (a role that may no longer read) cannot tell either.
      if (!connection_lost(e)) return Kept::unknowable;
      session.reset();
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  return std::nullopt;
}

std::vector<Row> PgSession::execute_transaction(const std::vector<Statement>& statements) {
  const Batch batch = prepare_batch(statements);
  const std::size_t commit_command = queue_batch(batch, statements);
  in_transaction_ = true;
  bool committed = false;
  std::vector<Row> returned;
  std::optional<DbError> failure;
  awaited_commit_ = commit_command;
  writing_ = true;
  try {
    failure = read_pipeline(commit_command + 1, [&](std::size_t command, PGresult* res) {
      const auto status = PQresultStatus(res);
      if (command + 1 == commit_command && status == PGRES_TUPLES_OK) returned = rows_of(res);
      if (command == commit_command && status == PGRES_COMMAND_OK)
        committed = std::strcmp(PQcmdStatus(res), "COMMIT") == 0;
    });
  } catch (const DbError& e) {
    awaited_commit_ = SIZE_MAX;
    interrupt_at_.reset();
    // A pipeline that ended oddly leaves the session in no known state: it is not kept.
    in_transaction_ = false;
    drop();
    if (!connection_lost(e) || committed) {
      // Committed: the COMMIT was answered; only what followed it was lost.
      token_.clear();
      if (committed) {
        this->committed();
        return returned;
      }
      throw;
    }
    resolve(e);
    // Kept: the rows are those that came back before the answer was lost, perhaps none.
    return returned;
  }
  awaited_commit_ = SIZE_MAX;
  in_transaction_ = false;
  token_.clear();
  if (committed) this->committed();
  if (failure) {
    // A failed statement leaves the transaction block open and aborted until ROLLBACK.
    if (PQtransactionStatus(link_.conn) == PQTRANS_INERROR) plain("ROLLBACK");
    throw *failure;
  }
  if (!committed)
    throw DbError(DbFailure::other, "the transaction was rolled back after an earlier error");
  return returned;
}

PgSession::Batch PgSession::prepare_batch(const std::vector<Statement>& statements) {
  // Everything that can be refused here is, before anything is sent; a stale session is
  // found before the transaction starts, and the retry prepares everything anew.
  Batch batch;
  first_exchange([&] {
    batch.prepared.clear();
    batch.token_insert = token_statement();
    for (const Statement& s : statements) batch.prepared.push_back(&prepare(s.sql));
  });
  for (std::size_t i = 0; i < statements.size(); ++i)
    batch.texts.push_back(parameter_texts(*batch.prepared[i], statements[i].params));
  return batch;
}

std::size_t PgSession::queue_batch(const Batch& batch, const std::vector<Statement>& statements) {
  // One exchange: BEGIN, the token, the statements, COMMIT.
  if (!PQenterPipelineMode(link_.conn)) throw server_error(link_.conn, nullptr);
  const auto first = static_cast<std::size_t>(queue_start(batch.token_insert));
  bool queued = true;
  for (std::size_t i = 0; i < statements.size() && queued; ++i)
    queued = send_prepared_now(*batch.prepared[i], batch.texts[i], statements[i].params);
  // The statements' answers are sent before the COMMIT runs, so that a COMMIT waiting for the
  // standby is seen as that alone.
  queued = queued && PQsendFlushRequest(link_.conn) &&
           PQsendQueryParams(link_.conn, "COMMIT", 0, nullptr, nullptr, nullptr, nullptr, 0) &&
           PQpipelineSync(link_.conn);
  if (!queued) {
    drop();
    throw server_error(link_.conn, nullptr);
  }
  return first + statements.size();
}

void PgSession::rollback() noexcept {
  in_transaction_ = false;
  writing_ = false;
  token_.clear();
  if (dropped_ || PQstatus(link_.conn) != CONNECTION_OK) return;
  try {
    plain("ROLLBACK");
  } catch (...) {
    drop();  // the session closes with its transaction
  }
}

void PgSession::release(std::unique_ptr<Session> self) noexcept {
  if (dropped_ || PQstatus(link_.conn) != CONNECTION_OK) return;
  if (PQtransactionStatus(link_.conn) != PQTRANS_IDLE) return;  // closed with its transaction
  keep_idle(std::move(self));
}

}  // namespace

std::unique_ptr<Session> take_server_session(const std::string& conninfo) {
  std::unique_ptr<Session> kept = take_idle([&](Session& session) {
    auto& kept_session = static_cast<PgSession&>(session);
    // A changed setting names a new server.
    return kept_session.conninfo() == conninfo && !kept_session.closed_while_idle();
  });
  if (kept) {
    static_cast<PgSession&>(*kept).reused = true;
    return kept;
  }
  return std::make_unique<PgSession>(pg::connect(conninfo), conninfo);
}

void name_unconfirmed_change(std::string what) {
  if (!unsettled.empty()) unsettled.back().what = std::move(what);
}

std::vector<SettledChange> settle_unconfirmed_changes() {
  std::vector<SettledChange> settled;
  const auto until = Clock::now() + server_wait();
  while (!unsettled.empty()) {
    const SentChange& change = unsettled.front();
    const std::optional<Kept> kept = change.unknowable ? Kept::unknowable : look_up(change, until);
    if (!kept) break;  // the server cannot say yet: the rest wait with it
    if (kept == Kept::main_only) note_commit(true, true);
    settled.push_back({change.what, kept == Kept::yes || kept == Kept::main_only,
                       kept == Kept::main_only, kept == Kept::unknowable, change.token});
    unsettled.erase(unsettled.begin());
  }
  return settled;
}

void forget_unconfirmed_changes() { unsettled.clear(); }

std::vector<std::string> unsettled_changes() {
  std::vector<std::string> names;
  for (const SentChange& change : unsettled) names.push_back(change.what);
  return names;
}
