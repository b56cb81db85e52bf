#include "database/connection.h"

#include <atomic>
#include <cctype>
#include <cstdlib>

#include "database/pg_session.h"
#include "database/sqlite_session.h"

namespace {

bool changes_data(std::string_view sql) {
  std::size_t i = 0;
  while (i < sql.size() && std::isspace(static_cast<unsigned char>(sql[i]))) ++i;
  std::string word;
  while (i < sql.size() && std::isalpha(static_cast<unsigned char>(sql[i])))
    word += static_cast<char>(std::toupper(static_cast<unsigned char>(sql[i++])));
  return word == "INSERT" || word == "UPDATE" || word == "DELETE" || word == "REPLACE";
}

// Set by whichever thread met the damage; read on the window's thread.
std::atomic<bool> damage_seen = false;
bool damage_told = false;

}  // namespace

void note_database_damage() { damage_seen = true; }

DbError not_a_number(const char* type, const Value& value) {
  return DbError(DbFailure::other, std::string("invalid input syntax for type ") + type + ": \"" +
                                       display_text(value) + "\"");
}

bool take_database_damage() {
  if (!damage_seen || damage_told) return false;
  damage_told = true;
  return true;
}

void forget_database_damage() { damage_seen = damage_told = false; }

Connection::Connection(const std::string& path) : session_(open_sqlite_session(path)) {}

Connection::Connection(std::unique_ptr<Session> session) : session_(std::move(session)) {}

Connection::~Connection() {
  if (!session_) return;
  if (in_transaction_) session_->rollback();
  session_->release(std::move(session_));
}

std::vector<Row> Connection::query(std::string_view sql, const std::vector<Value>& params) {
  return session_->query(sql, params);
}

void Connection::query_into(std::string_view sql, const std::vector<Value>& params,
                            CellTable& table) {
  session_->query_into(sql, params, table);
}

int Connection::execute(std::string_view sql, const std::vector<Value>& params) {
  if (!in_transaction_ && changes_data(sql)) begin();
  return session_->execute(sql, params);
}

void Connection::execute_all(const std::vector<Statement>& statements) {
  if (!in_transaction_) {
    for (const Statement& s : statements) {
      if (!changes_data(s.sql)) continue;
      begin();
      break;
    }
  }
  session_->execute_all(statements);
}

void Connection::begin() {
  if (in_transaction_) return;
  session_->begin();
  in_transaction_ = true;
}

void Connection::commit() {
  if (!in_transaction_) return;
  // A failed COMMIT has ended nothing on the file (the transaction stays open and is rolled
  // back on release); on the server it has already been rolled back.
  session_->commit();
  in_transaction_ = false;
}

std::string database_setting() {
  const char* setting = std::getenv(kDatabaseVariable);
  return setting ? setting : "";
}

Connection get_connection() {
  const std::string setting = database_setting();
  if (setting.empty()) return Connection(kDatabaseFile);
  return Connection(take_server_session(setting));
}
