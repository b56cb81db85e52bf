#include "database/pg_session.h"

#include <libpq-fe.h>

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <stdexcept>
#include <unordered_map>
#include <vector>

#include "database/damage.h"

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
  Result(const Result&) = delete;
  Result& operator=(const Result&) = delete;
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

class PgSession final : public Session {
 public:
  PgSession(PGconn* conn, std::string conninfo) : conn_(conn), conninfo_(std::move(conninfo)) {}
  ~PgSession() override { PQfinish(conn_); }

  Engine engine() const override { return Engine::server; }
  std::vector<Row> query(std::string_view sql, const std::vector<Value>& params) override;
  void query_into(std::string_view sql, const std::vector<Value>& params,
                  CellTable& table) override;
  int execute(std::string_view sql, const std::vector<Value>& params) override;
  void execute_all(const std::vector<Statement>& statements) override;
  void begin() override;
  void commit() override;
  void rollback() noexcept override;
  void release(std::unique_ptr<Session> self) noexcept override;

  const std::string& conninfo() const { return conninfo_; }
  PGconn* handle() const { return conn_; }
  // A session taken again from the pool may have lost its server in the meantime.
  bool reused = false;

 private:
  // Runs a prepared statement; a reused session that finds its server gone before anything of
  // this action was done reconnects once.
  PGresult* run(std::string_view sql, const std::vector<Value>& params, bool single_rows);
  PGresult* run_once(std::string_view sql, const std::vector<Value>& params, bool single_rows);
  // The texts a statement's parameters are sent as.
  static std::vector<std::string> parameter_texts(const Prepared& p,
                                                  const std::vector<Value>& params);
  const Prepared& prepare(std::string_view sql);
  void plain(const char* sql);
  // Opens the session anew after its server went away; statements are prepared again.
  void reconnect();

  PGconn* conn_;
  std::string conninfo_;
  bool in_transaction_ = false;
  std::unordered_map<std::string, Prepared> statements_;
};

const Prepared& PgSession::prepare(std::string_view sql) {
  const std::string key(sql);
  auto found = statements_.find(key);
  if (found != statements_.end()) return found->second;
  Prepared p;
  p.name = "k" + std::to_string(statements_.size() + 1);
  const std::string text(sql);
  Result made(PQprepare(conn_, p.name.c_str(), text.c_str(), 0, nullptr));
  if (PQresultStatus(made.res) != PGRES_COMMAND_OK) throw server_error(conn_, made.res);
  Result described(PQdescribePrepared(conn_, p.name.c_str()));
  if (PQresultStatus(described.res) != PGRES_COMMAND_OK) throw server_error(conn_, described.res);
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

PGresult* PgSession::run_once(std::string_view sql, const std::vector<Value>& params,
                              bool single_rows) {
  const Prepared& p = prepare(sql);
  const std::vector<std::string> texts = parameter_texts(p, params);
  const std::vector<const char*> values = value_pointers(texts, params);
  const int count = static_cast<int>(params.size());
  if (!single_rows)
    return PQexecPrepared(conn_, p.name.c_str(), count, values.data(), nullptr, nullptr, 0);
  if (!PQsendQueryPrepared(conn_, p.name.c_str(), count, values.data(), nullptr, nullptr, 0))
    throw server_error(conn_, nullptr);
  PQsetSingleRowMode(conn_);
  return nullptr;
}

PGresult* PgSession::run(std::string_view sql, const std::vector<Value>& params, bool single_rows) {
  try {
    PGresult* res = run_once(sql, params, single_rows);
    if (single_rows || PQstatus(conn_) != CONNECTION_BAD || !reused || in_transaction_) return res;
    PQclear(res);
  } catch (const DbError& e) {
    if (e.kind() != DbFailure::unreachable || !reused || in_transaction_) throw;
  }
  reconnect();
  return run_once(sql, params, single_rows);
}

void PgSession::reconnect() {
  reused = false;
  statements_.clear();
  PQreset(conn_);
  if (PQstatus(conn_) != CONNECTION_OK) throw server_error(conn_, nullptr);
}

std::vector<Row> PgSession::query(std::string_view sql, const std::vector<Value>& params) {
  Result r(run(sql, params, false));
  const auto status = PQresultStatus(r.res);
  if (status != PGRES_TUPLES_OK && status != PGRES_COMMAND_OK) throw server_error(conn_, r.res);
  reused = false;
  const int columns = PQnfields(r.res);
  std::vector<Oid> types(static_cast<std::size_t>(columns));
  for (int c = 0; c < columns; ++c) types[static_cast<std::size_t>(c)] = PQftype(r.res, c);
  std::vector<Row> rows;
  rows.reserve(static_cast<std::size_t>(PQntuples(r.res)));
  for (int i = 0; i < PQntuples(r.res); ++i) {
    Row& row = rows.emplace_back();
    row.reserve(static_cast<std::size_t>(columns));
    for (int c = 0; c < columns; ++c)
      row.push_back(cell_value(r.res, i, c, types[static_cast<std::size_t>(c)]));
  }
  return rows;
}

void PgSession::query_into(std::string_view sql, const std::vector<Value>& params,
                           CellTable& table) {
  run(sql, params, true);
  reused = false;
  // Rows arrive one at a time, so a long listing needs no second copy in memory. Every result
  // is read to the end, even after a failure, so the session stays usable.
  std::optional<DbError> failure;
  bool mismatch = false;
  std::vector<Oid> types;
  while (PGresult* next = PQgetResult(conn_)) {
    Result r(next);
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
      failure.emplace(server_error(conn_, r.res));
    }
  }
  if (failure) throw *failure;
  if (mismatch) throw std::invalid_argument("the query's columns do not match the table's");
}

int PgSession::execute(std::string_view sql, const std::vector<Value>& params) {
  Result r(run(sql, params, false));
  const auto status = PQresultStatus(r.res);
  if (status != PGRES_TUPLES_OK && status != PGRES_COMMAND_OK) throw server_error(conn_, r.res);
  reused = false;
  const char* changed = PQcmdTuples(r.res);
  return changed && *changed ? std::atoi(changed) : 0;
}

void PgSession::execute_all(const std::vector<Statement>& statements) {
  // Everything that can be refused here is, before anything is sent.
  std::vector<const Prepared*> prepared;
  std::vector<std::vector<std::string>> texts;
  for (const Statement& s : statements) {
    prepared.push_back(&prepare(s.sql));
    texts.push_back(parameter_texts(*prepared.back(), s.params));
  }
  if (!PQenterPipelineMode(conn_)) throw server_error(conn_, nullptr);
  bool sent = true;
  for (std::size_t i = 0; i < statements.size() && sent; ++i) {
    const auto values = value_pointers(texts[i], statements[i].params);
    sent = PQsendQueryPrepared(conn_, prepared[i]->name.c_str(), static_cast<int>(values.size()),
                               values.data(), nullptr, nullptr, 0) == 1;
  }
  if (!sent || !PQpipelineSync(conn_)) {
    const DbError failure = server_error(conn_, nullptr);
    while (PGresult* r = PQgetResult(conn_)) PQclear(r);
    PQexitPipelineMode(conn_);
    throw failure;
  }
  // Each statement's results end with a null; after a failure the rest come back aborted.
  std::optional<DbError> failure;
  for (std::size_t i = 0; i < statements.size(); ++i) {
    while (PGresult* next = PQgetResult(conn_)) {
      Result r(next);
      if (PQresultStatus(r.res) == PGRES_FATAL_ERROR && !failure)
        failure.emplace(server_error(conn_, r.res));
    }
    if (PQstatus(conn_) == CONNECTION_BAD) break;
  }
  if (PQstatus(conn_) != CONNECTION_BAD) {
    Result sync(PQgetResult(conn_));  // the pipeline's end
    PQexitPipelineMode(conn_);
  }
  if (!failure && PQstatus(conn_) == CONNECTION_BAD) failure.emplace(server_error(conn_, nullptr));
  reused = false;
  if (failure) throw *failure;
}

void PgSession::plain(const char* sql) {
  Result r(PQexec(conn_, sql));
  if (PQresultStatus(r.res) != PGRES_COMMAND_OK) throw server_error(conn_, r.res);
}

void PgSession::begin() {
  if (reused) {
    // BEGIN is this action's first word with the server: a lost session can still reconnect.
    Result r(PQexec(conn_, "BEGIN"));
    if (PQresultStatus(r.res) == PGRES_COMMAND_OK) {
      reused = false;
      in_transaction_ = true;
      return;
    }
    if (PQstatus(conn_) != CONNECTION_BAD) throw server_error(conn_, r.res);
    reconnect();
  }
  plain("BEGIN");
  in_transaction_ = true;
}

void PgSession::commit() {
  Result r(PQexec(conn_, "COMMIT"));
  in_transaction_ = false;
  if (PQresultStatus(r.res) != PGRES_COMMAND_OK) throw server_error(conn_, r.res);
  // A transaction that met an error answers COMMIT with ROLLBACK: nothing was saved.
  if (std::strcmp(PQcmdStatus(r.res), "COMMIT") != 0)
    throw DbError(DbFailure::other, "the transaction was rolled back after an earlier error");
}

void PgSession::rollback() noexcept {
  in_transaction_ = false;
  if (PQstatus(conn_) == CONNECTION_OK) PQclear(PQexec(conn_, "ROLLBACK"));
}

std::vector<std::unique_ptr<Session>> idle;

void PgSession::release(std::unique_ptr<Session> self) noexcept {
  if (PQstatus(conn_) != CONNECTION_OK) return;
  if (PQtransactionStatus(conn_) != PQTRANS_IDLE) return;  // closed with its transaction
  try {
    // One kept session serves a till; a second one covers an action that opens a connection
    // inside another.
    if (idle.size() < 2) idle.push_back(std::move(self));
  } catch (...) {
  }
}

PGconn* connect(const std::string& conninfo) {
  // Defaults first: what the setting itself says wins.
  const char* keys[] = {"connect_timeout",     "keepalives",       "keepalives_idle",
                        "keepalives_interval", "keepalives_count", "client_encoding",
                        "application_name",    "dbname",           nullptr};
  const char* values[] = {"5",    "1", "30", "10", "3", "UTF8", "karvel-pro", conninfo.c_str(),
                          nullptr};
  PGconn* conn = PQconnectdbParams(keys, values, 1);
  if (!conn) throw DbError(DbFailure::unreachable, "out of memory for a server connection");
  if (PQstatus(conn) != CONNECTION_OK) {
    const std::string message = trimmed_message(PQerrorMessage(conn));
    PQfinish(conn);
    throw DbError(DbFailure::unreachable, message);
  }
  // Notices ("already exists, skipping") are for people at a console, not a till's log.
  PQsetNoticeProcessor(
      conn, [](void*, const char*) {}, nullptr);
  // The same wait for held data as on the file, then a failure instead of a frozen till.
  const std::string settings =
      "SET lock_timeout = " + std::to_string(kBusyTimeoutMs) + "; SET TIME ZONE 'UTC'";
  PGresult* res = PQexec(conn, settings.c_str());
  const bool ok = PQresultStatus(res) == PGRES_COMMAND_OK;
  PQclear(res);
  if (!ok) {
    const std::string message = trimmed_message(PQerrorMessage(conn));
    PQfinish(conn);
    throw DbError(DbFailure::unreachable, message);
  }
  return conn;
}

}  // namespace

std::unique_ptr<Session> take_server_session(const std::string& conninfo) {
  while (!idle.empty()) {
    std::unique_ptr<Session> session = std::move(idle.back());
    idle.pop_back();
    auto* pg = static_cast<PgSession*>(session.get());
    if (pg->conninfo() != conninfo) continue;  // the setting changed: a new server
    pg->reused = true;
    return session;
  }
  return std::make_unique<PgSession>(connect(conninfo), conninfo);
}

void close_idle_pg_sessions() { idle.clear(); }
