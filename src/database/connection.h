#pragma once

#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "database/cell_table.h"
#include "database/value.h"

struct sqlite3;
struct sqlite3_stmt;

// A failure reported by SQLite, carrying SQLite's own message.
class DbError : public std::runtime_error {
 public:
  DbError(int code, const std::string& message) : std::runtime_error(message), code_(code) {}
  int code() const { return code_; }
  // A UNIQUE constraint refused the row (another row holds the same value).
  bool unique_violation() const;

 private:
  int code_;
};

inline constexpr const char* kDatabaseFile = "karvel_pro.db";
inline constexpr int kBusyTimeoutMs = 5000;

// One action's connection. Reads run without a transaction; the first data-changing
// statement begins one (BEGIN IMMEDIATE, so a waiting writer waits out the busy timeout
// instead of failing at once), and commit() ends it. Whatever is not committed is rolled
// back when the connection is destroyed, on every path.
class Connection {
 public:
  explicit Connection(const std::string& path);
  ~Connection();
  Connection(Connection&& other) noexcept;
  Connection& operator=(Connection&&) = delete;
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  std::vector<Row> query(std::string_view sql, const std::vector<Value>& params = {});
  // Streams the result into `table`, whose column count must be the statement's.
  void query_into(std::string_view sql, const std::vector<Value>& params, CellTable& table);
  // Runs one statement; returns the number of rows it changed.
  int execute(std::string_view sql, const std::vector<Value>& params = {});
  void commit();
  bool in_transaction() const { return in_transaction_; }
  sqlite3* handle() const { return db_; }

 private:
  sqlite3_stmt* prepare(std::string_view sql, const std::vector<Value>& params);
  void run_plain(const char* sql);
  [[noreturn]] void fail(int code) const;

  sqlite3* db_ = nullptr;
  bool in_transaction_ = false;
  // Looks statements up by their text without building a string for each call.
  struct TextHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
  };
  // Statements are kept for the connection's life, so a loop over many rows prepares once.
  std::unordered_map<std::string, sqlite3_stmt*, TextHash, std::equal_to<>> statements_;
};

// True for a result code by which SQLite says the file is damaged (malformed, or not a database).
bool damage_code(int code);

// True once per run, the first time after SQLite reported the database file damaged
// (malformed, or not a database) in any statement.
bool take_database_damage();
// Forgets a damage seen so far, as a new run would.
void forget_database_damage();

// A new connection to the shop's database in the current working directory.
Connection get_connection();

Value column_value(sqlite3_stmt* stmt, int column);
