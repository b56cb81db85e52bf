#include "database/connection.h"

#include <cassert>
#include <stdexcept>

#include "database/sqlite_session.h"

namespace {
int open_connections = 0;  // one thread: no lock
}  // namespace

Connection::Connection(const std::string& path) : session_(open_sqlite_session(path)) {
  ++open_connections;
}

Connection::Connection(std::unique_ptr<Session> session) : session_(std::move(session)) {
  if (session_) ++open_connections;
}

Connection::Connection(Connection&& other) noexcept
    : session_(std::move(other.session_)), in_transaction_(other.in_transaction_) {
  other.in_transaction_ = false;
}

int Connection::open_count() { return open_connections; }

Connection::~Connection() {
  if (!session_) return;
  --open_connections;
  if (in_transaction_) session_->rollback();
  session_->release(std::move(session_));
}

std::string_view Connection::text_of(const Sql& sql) const {
  const char* text = sql.text(engine());
  if (!text) throw std::logic_error(std::string(sql.name) + " has no text for this engine");
  return text;
}

std::vector<Row> Connection::query(const Sql& sql, const std::vector<Value>& params) {
  return query(text_of(sql), params);
}

void Connection::query_into(const Sql& sql, const std::vector<Value>& params, CellTable& table) {
  query_into(text_of(sql), params, table);
}

int Connection::execute(const Sql& sql, const std::vector<Value>& params) {
  return execute(text_of(sql), params);
}

std::vector<Row> Connection::query(std::string_view sql, const std::vector<Value>& params) {
  return session_->query(sql, params);
}

void Connection::query_into(std::string_view sql, const std::vector<Value>& params,
                            CellTable& table) {
  session_->query_into(sql, params, table);
}

int Connection::execute(std::string_view sql, const std::vector<Value>& params) {
  return session_->execute(sql, params);
}

std::vector<Row> Connection::execute_transaction(const std::vector<NamedStatement>& named) {
  if (in_transaction_) throw std::logic_error("execute_transaction inside a transaction");
  std::vector<Statement> statements;
  statements.reserve(named.size());
  for (const NamedStatement& s : named) statements.push_back({text_of(s.sql), s.params});
  return session_->execute_transaction(statements);
}

// Beginning twice or committing what was never begun is a fault of the caller: loud in debug
// builds and tests, harmless in the shop.
void Connection::begin() {
  assert(!in_transaction_ && "begin() inside a transaction");
  if (in_transaction_) return;
  session_->begin();
  in_transaction_ = true;
}

void Connection::begin_reading() {
  assert(!in_transaction_ && "begin_reading() inside a transaction");
  if (in_transaction_) return;
  session_->begin_reading();
  in_transaction_ = true;
}

void Connection::commit() {
  assert(in_transaction_ && "commit() without begin()");
  if (!in_transaction_) return;
  // A failed COMMIT has ended nothing on the file (the transaction stays open and is rolled
  // back on release); on the server it has already been rolled back.
  session_->commit();
  in_transaction_ = false;
}
