#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "database/cell_table.h"
#include "database/failure.h"
#include "database/value.h"

// How long a statement waits for data another connection holds, on both engines.
inline constexpr int kBusyTimeoutMs = 5000;
// How long the program waits for a server that does not answer before the action fails.
inline constexpr int kServerWaitMs = 10000;
// How long the server lets a session sit idle inside a transaction (a till stopped mid-sale)
// before it ends the session and frees the rows it locked.
inline constexpr int kIdleTransactionMs = 10000;

enum class Engine { file, server };

// One statement, named by what it does and written once for each engine: the file's text as
// SQLite reads it ("?" parameters), the server's as PostgreSQL reads it ("$1"…).
struct Sql {
  const char* name;
  const char* file;
  const char* server;
  const char* text(Engine engine) const { return engine == Engine::file ? file : server; }
};

// One statement of a batch, with its parameters, in the engine's own text.
struct Statement {
  std::string_view sql;
  std::vector<Value> params;
};

// What one engine does with a connection; a Connection owns one. Statement texts are the
// engine's own and are run as they are.
class Session {
 public:
  virtual ~Session() = default;
  virtual Engine engine() const = 0;
  virtual std::vector<Row> query(std::string_view sql, const std::vector<Value>& params) = 0;
  virtual void query_into(std::string_view sql, const std::vector<Value>& params,
                          CellTable& table) = 0;
  virtual int execute(std::string_view sql, const std::vector<Value>& params) = 0;
  // Runs the statements as one transaction of their own and commits it, stopping at the first
  // failure; returns the rows the last statement returned. Called with no transaction open.
  virtual std::vector<Row> execute_transaction(const std::vector<Statement>& statements) {
    begin();
    try {
      std::vector<Row> returned;
      for (std::size_t i = 0; i < statements.size(); ++i) {
        if (i + 1 < statements.size())
          execute(statements[i].sql, statements[i].params);
        else
          returned = query(statements[i].sql, statements[i].params);
      }
      commit();
      return returned;
    } catch (...) {
      rollback();
      throw;
    }
  }
  // A transaction that writes.
  // Names the next write with a key of the caller's: the server keeps a key once, so the same
  // change sent again (a cart retried) is refused instead of kept twice. The file has no
  // lost answers and ignores it.
  virtual void name_next_change(const std::string& /*key*/) {}
  virtual void begin() = 0;
  // A transaction that only reads, all of it from one snapshot of the data.
  virtual void begin_reading() = 0;
  virtual void commit() = 0;
  virtual void rollback() noexcept = 0;
  // Gives the session back for the next connection of this process (the server's) or closes
  // it (the file's). Called with no transaction open.
  virtual void release(std::unique_ptr<Session> self) noexcept { self.reset(); }
};
