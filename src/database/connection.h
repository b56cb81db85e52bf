#pragma once

#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "database/cell_table.h"
#include "database/value.h"

// What went wrong in a database statement, in terms a page can act on; the message is the
// engine's own text.
enum class DbFailure {
  unique_violation,  // a UNIQUE rule refused the row: another row holds the same value
  busy,              // another connection held the data past the 5-second wait
  damaged,           // the storage is damaged or failing
  unreachable,       // the database server could not be reached or went away
  other,
};

class DbError : public std::runtime_error {
 public:
  DbError(DbFailure kind, const std::string& message) : std::runtime_error(message), kind_(kind) {}
  DbFailure kind() const { return kind_; }
  bool unique_violation() const { return kind_ == DbFailure::unique_violation; }

 private:
  DbFailure kind_;
};

// The failure for a value that a number column of the server cannot take (one that SQLite
// would keep as text), in the server's own words.
DbError not_a_number(const char* type, const Value& value);

inline constexpr const char* kDatabaseFile = "karvel_pro.db";
// The setting that moves the shop's data to a PostgreSQL server: a libpq connection string.
inline constexpr const char* kDatabaseVariable = "KARVEL_DATABASE";
// How long a statement waits for data another connection holds, on both engines.
inline constexpr int kBusyTimeoutMs = 5000;

enum class Engine { file, server };

// One statement of a batch, with its parameters.
struct Statement {
  std::string_view sql;
  std::vector<Value> params;
};

// What one engine does with a connection; a Connection owns one.
class Session {
 public:
  virtual ~Session() = default;
  virtual Engine engine() const = 0;
  virtual std::vector<Row> query(std::string_view sql, const std::vector<Value>& params) = 0;
  virtual void query_into(std::string_view sql, const std::vector<Value>& params,
                          CellTable& table) = 0;
  virtual int execute(std::string_view sql, const std::vector<Value>& params) = 0;
  // Runs the statements in order, stopping at the first failure.
  virtual void execute_all(const std::vector<Statement>& statements) {
    for (const Statement& s : statements) execute(s.sql, s.params);
  }
  virtual void begin() = 0;
  virtual void commit() = 0;
  virtual void rollback() noexcept = 0;
  // Gives the session back for the next connection of this process (the server's) or closes
  // it (the file's). Called with no transaction open.
  virtual void release(std::unique_ptr<Session> self) noexcept { self.reset(); }
};

// One action's connection. Reads run without a transaction; the first data-changing
// statement begins one (on the file BEGIN IMMEDIATE, so a waiting writer waits out the busy
// timeout instead of failing at once), and commit() ends it. Whatever is not committed is
// rolled back when the connection is released, on every path.
class Connection {
 public:
  // A connection to the SQLite database at `path`.
  explicit Connection(const std::string& path);
  explicit Connection(std::unique_ptr<Session> session);
  ~Connection();
  Connection(Connection&& other) noexcept = default;
  Connection& operator=(Connection&&) = delete;
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  std::vector<Row> query(std::string_view sql, const std::vector<Value>& params = {});
  // Streams the result into `table`, whose column count must be the statement's.
  void query_into(std::string_view sql, const std::vector<Value>& params, CellTable& table);
  // Runs one statement; returns the number of rows it changed.
  int execute(std::string_view sql, const std::vector<Value>& params = {});
  // Runs the statements in order, stopping at the first failure; the server gets them all in
  // one exchange instead of one round trip each.
  void execute_all(const std::vector<Statement>& statements);
  // Begins the transaction before a read that must see what the writes will change.
  void begin();
  void commit();
  bool in_transaction() const { return in_transaction_; }
  Engine engine() const { return session_->engine(); }

 private:
  std::unique_ptr<Session> session_;
  bool in_transaction_ = false;
};

// True once per run, the first time after the database reported its storage damaged in any
// statement.
bool take_database_damage();
// Forgets a damage seen so far, as a new run would.
void forget_database_damage();
// Records that a statement met damaged storage.
void note_database_damage();

// Where the shop's data lives: the server's connection string from KARVEL_DATABASE, or empty
// for the file karvel_pro.db in the current working directory.
std::string database_setting();

// A new connection to the shop's database: the server the setting names, or the file.
Connection get_connection();
