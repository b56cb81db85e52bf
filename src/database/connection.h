#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "database/session.h"

// One statement of a batch, by its name, with its parameters.
struct NamedStatement {
  const Sql& sql;
  std::vector<Value> params;
};

// One action's connection. Reads run without a transaction; an action that changes data says
// so with begin() before its first statement (on the file BEGIN IMMEDIATE, so a waiting writer
// waits out the busy timeout instead of failing at once), and commit() ends it. Whatever is not
// committed is rolled back when the connection is released, on every path.
class Connection {
 public:
  // A connection to the SQLite database at `path`.
  explicit Connection(const std::string& path);
  explicit Connection(std::unique_ptr<Session> session);
  ~Connection();
  Connection(Connection&& other) noexcept;
  Connection& operator=(Connection&&) = delete;
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  // A named statement (statements.h), in the text of the engine this connection reaches.
  std::vector<Row> query(const Sql& sql, const std::vector<Value>& params = {});
  void query_into(const Sql& sql, const std::vector<Value>& params, CellTable& table);
  int execute(const Sql& sql, const std::vector<Value>& params = {});

  // Runs the statements as one transaction of their own, committed, stopping at the first
  // failure; the server gets it whole in one exchange instead of a round trip each. Returns
  // the rows the last statement returned (on the server, none where its answer was lost).
  std::vector<Row> execute_transaction(const std::vector<NamedStatement>& statements);

  // The next write's key (Session::name_next_change).
  void name_next_change(const std::string& key) { session_->name_next_change(key); }
  // Begins the action's transaction; an action that writes calls it before its first
  // statement, so a read in it already sees what its writes will change.
  void begin();
  // Begins a transaction that only reads, from one snapshot of the data.
  void begin_reading();
  void commit();
  bool in_transaction() const { return in_transaction_; }
  Engine engine() const { return session_->engine(); }

  // How many connections are open now. The program shows no message while one is: a box waits
  // for the user, and a connection held meanwhile can hold a lock other tills wait for.
  static int open_count();

 private:
  // A statement in the engine's own text, run as it is: only through RawSql (raw_sql.h), which
  // the layers above cannot include.
  friend struct RawSql;
  std::vector<Row> query(std::string_view sql, const std::vector<Value>& params);
  // Streams the result into `table`, whose column count must be the statement's.
  void query_into(std::string_view sql, const std::vector<Value>& params, CellTable& table);
  // Runs one statement; returns the number of rows it changed.
  int execute(std::string_view sql, const std::vector<Value>& params);

  // The statement's text for this connection's engine; a statement one engine never runs has
  // none for the other.
  std::string_view text_of(const Sql& sql) const;

  std::unique_ptr<Session> session_;
  bool in_transaction_ = false;
};
