/*
 * Runs the program's SQL on a SQLite file over one connection and turns SQLite's result codes into
 * DbError. query, query_into and execute share one path: prepare finds or compiles the statement
 * and binds its values, the caller steps it to the end, and StatementUse readies it for the next
 * call. The connection is opened without SQLite's own mutex, so two threads must not use one
 * session at once. The functions after the class also work without a session.
 */
#include "database/sqlite_session.h"

#include <cerrno>
#include <functional>
#include <unordered_map>

#include "database/damage.h"

#ifdef __unix__
#include <fcntl.h>
#include <unistd.h>
#endif

namespace {

// Resets a cached statement when the caller is done with it, whatever happened.
struct StatementUse {
  sqlite3_stmt* stmt;
  ~StatementUse() {
    // The result is ignored because it only repeats the error of the last step, which the caller
    // has already read. An unreset read could keep its lock on the file.
    sqlite3_reset(stmt);
    // A reset keeps the bound values, so they are cleared separately.
    sqlite3_clear_bindings(stmt);
  }
};

// The database holds the staff's password digests: a new file is for its owner only. SQLite
// gives its journal the same permissions.
void create_private_file(const std::string& path) {
#ifdef __unix__
  // O_EXCL leaves an existing file and its permissions alone. A failure is not reported here:
  // sqlite3_open_v2 meets the same path next and gives the error.
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd >= 0) ::close(fd);
#else
  (void)path;
#endif
}

class SqliteSession final : public Session {
 public:
  explicit SqliteSession(const std::string& path);
  ~SqliteSession() override;

  Engine engine() const override { return Engine::file; }
  std::vector<Row> query(std::string_view sql, const std::vector<Value>& params) override;
  void query_into(std::string_view sql, const std::vector<Value>& params,
                  CellTable& table) override;
  int execute(std::string_view sql, const std::vector<Value>& params) override;
  // Takes the write lock at the start, so a wait for another writer happens here and not halfway
  // through the transaction.
  void begin() override { run_plain("BEGIN IMMEDIATE"); }
  void begin_reading() override { run_plain("BEGIN"); }
  void commit() override { run_plain("COMMIT"); }
  // The result is dropped: after some errors, such as a full disk, SQLite may have rolled back
  // already, and this then merely finds no transaction.
  void rollback() noexcept override { sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr); }

 private:
  sqlite3_stmt* prepare(std::string_view sql, const std::vector<Value>& params);
  void run_plain(const char* sql);
  [[noreturn]] void fail(int code) const {
    // A file that may grow no further (the account's file-size limit) is, to the user, a full
    // disk, whatever the way; SQLite calls it an I/O error and keeps no system error for it,
    // so the one its failed write left is read at once.
    const int system_error = errno;
    if (code == SQLITE_IOERR_WRITE && system_error == EFBIG)
      throw sqlite_error(SQLITE_FULL, sqlite3_errstr(SQLITE_FULL));
    throw sqlite_error(code, sqlite3_errmsg(db_));
  }

  sqlite3* db_ = nullptr;
  // Looks statements up by their text without building a string for each call.
  struct TextHash {
    using is_transparent = void;
    // The standard gives a string and a view of the same text equal hashes, so a view finds the
    // key stored as a string.
    std::size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
  };
  // Statements are kept for the connection's life, so a loop over many rows prepares once.
  std::unordered_map<std::string, sqlite3_stmt*, TextHash, std::equal_to<>> statements_;
};

SqliteSession::SqliteSession(const std::string& path) {
  // ":memory:" names no file, and creating one would leave a stray file of that name.
  if (path != ":memory:") create_private_file(path);
  const int rc =
      sqlite3_open_v2(path.c_str(), &db_,
                      SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
  if (rc != SQLITE_OK) {
    // A failed open usually still gives a handle, which holds the message. It is copied before the
    // close, and closed here because the destructor does not run when a constructor throws.
    const std::string message = db_ ? sqlite3_errmsg(db_) : sqlite3_errstr(rc);
    sqlite3_close_v2(db_);
    db_ = nullptr;
    throw sqlite_error(rc, message);
  }
  // Extended codes tell a UNIQUE column apart from other constraints, without reading the text.
  sqlite3_extended_result_codes(db_, 1);
  sqlite3_busy_timeout(db_, kBusyTimeoutMs);
}

SqliteSession::~SqliteSession() {
  // Statements go first: sqlite3_close_v2 keeps a connection alive while any of its statements is
  // unfinalized.
  for (auto& [sql, stmt] : statements_) sqlite3_finalize(stmt);
  sqlite3_close_v2(db_);
}

void SqliteSession::run_plain(const char* sql) {
  const int rc = sqlite3_exec(db_, sql, nullptr, nullptr, nullptr);
  if (rc != SQLITE_OK) fail(rc);
}

sqlite3_stmt* SqliteSession::prepare(std::string_view sql, const std::vector<Value>& params) {
  sqlite3_stmt* stmt = nullptr;
  auto found = statements_.find(sql);
  if (found != statements_.end()) {
    stmt = found->second;
  } else {
    // The length is passed because a view need not end in a zero byte.
    const int rc =
        sqlite3_prepare_v2(db_, sql.data(), static_cast<int>(sql.size()), &stmt, nullptr);
    if (rc != SQLITE_OK) fail(rc);
    statements_.emplace(std::string(sql), stmt);
  }
  // Checked before binding, since SQLite would silently read a missing value as null.
  if (static_cast<int>(params.size()) != sqlite3_bind_parameter_count(stmt))
    throw DbError(DbFailure::other, "Incorrect number of bindings supplied.");
  for (int i = 0; i < static_cast<int>(params.size()); ++i) {
    const Value& v = params[static_cast<std::size_t>(i)];
    int rc = SQLITE_OK;
    if (auto p = std::get_if<std::int64_t>(&v)) {
      rc = sqlite3_bind_int64(stmt, i + 1, *p);
    } else if (auto d = std::get_if<double>(&v)) {
      rc = sqlite3_bind_double(stmt, i + 1, *d);
    } else if (auto s = std::get_if<std::string>(&v)) {
      // Parameters count from 1, so params[0] binds to 1. SQLITE_TRANSIENT makes SQLite copy the
      // text, so the caller's values need not outlive this call.
      rc = sqlite3_bind_text64(stmt, i + 1, s->data(), s->size(), SQLITE_TRANSIENT, SQLITE_UTF8);
    } else {
      rc = sqlite3_bind_null(stmt, i + 1);
    }
    if (rc != SQLITE_OK) fail(rc);
  }
  return stmt;
}

// Goes by the type of the value in this row, not the column's declaration, as SQLite may keep text
// in an INTEGER column. A blob comes back as a string.
Value column_value(sqlite3_stmt* stmt, int column) {
  switch (sqlite3_column_type(stmt, column)) {
    case SQLITE_INTEGER:
      return static_cast<std::int64_t>(sqlite3_column_int64(stmt, column));
    case SQLITE_FLOAT:
      return sqlite3_column_double(stmt, column);
    case SQLITE_NULL:
      return std::monostate{};
    default: {
      // The text is asked for before its length, because the call may convert the value and change
      // its size. The explicit length keeps zero bytes inside the text.
      auto text = reinterpret_cast<const char*>(sqlite3_column_text(stmt, column));
      return std::string(text ? text : "",
                         static_cast<std::size_t>(sqlite3_column_bytes(stmt, column)));
    }
  }
}

void SqliteSession::query_into(std::string_view sql, const std::vector<Value>& params,
                               CellTable& table) {
  sqlite3_stmt* stmt = prepare(sql, params);
  StatementUse use{stmt};
  const int columns = sqlite3_column_count(stmt);
  // Checked before the first step, so a mismatch adds no cells.
  if (columns != table.columns())
    throw std::invalid_argument("the query's columns do not match the table's");
  int rc;
  while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
    for (int c = 0; c < columns; ++c) {
      switch (sqlite3_column_type(stmt, c)) {
        case SQLITE_INTEGER:
          table.add_integer(sqlite3_column_int64(stmt, c));
          break;
        case SQLITE_FLOAT:
          table.add_real(sqlite3_column_double(stmt, c));
          break;
        case SQLITE_NULL:
          table.add_null();
          break;
        default: {
          auto text = reinterpret_cast<const char*>(sqlite3_column_text(stmt, c));
          table.add_text(std::string_view(text ? text : "",
                                          static_cast<std::size_t>(sqlite3_column_bytes(stmt, c))));
        }
      }
    }
  }
  // Rows read before a failure have already been added to the table.
  if (rc != SQLITE_DONE) fail(rc);
}

std::vector<Row> SqliteSession::query(std::string_view sql, const std::vector<Value>& params) {
  sqlite3_stmt* stmt = prepare(sql, params);
  StatementUse use{stmt};
  const int columns = sqlite3_column_count(stmt);
  std::vector<Row> rows;
  int rc;
  while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
    Row& row = rows.emplace_back();
    row.reserve(static_cast<std::size_t>(columns));
    for (int c = 0; c < columns; ++c) row.push_back(column_value(stmt, c));
  }
  // The message is read before StatementUse resets the statement on the way out.
  if (rc != SQLITE_DONE) fail(rc);
  return rows;
}

int SqliteSession::execute(std::string_view sql, const std::vector<Value>& params) {
  sqlite3_stmt* stmt = prepare(sql, params);
  StatementUse use{stmt};
  int rc;
  while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
  }
  if (rc != SQLITE_DONE) fail(rc);
  // Counts the rows of the latest INSERT, UPDATE or DELETE, so it means nothing after other
  // statements.
  return sqlite3_changes(db_);
}

}  // namespace

std::string first_text(sqlite3* db, const char* sql, int& rc) {
  sqlite3_stmt* stmt = nullptr;
  rc = sqlite3_prepare_v2(db, sql, -1, &stmt, nullptr);
  if (rc != SQLITE_OK) return sqlite3_errmsg(db);
  std::string text;
  rc = sqlite3_step(stmt);
  if (rc == SQLITE_ROW) {
    if (auto t = sqlite3_column_text(stmt, 0)) text = reinterpret_cast<const char*>(t);
    // A row and no row both end as SQLITE_OK, so an empty text may mean no row, a null or an empty
    // value.
    rc = SQLITE_OK;
  } else if (rc == SQLITE_DONE) {
    rc = SQLITE_OK;
  } else {
    text = sqlite3_errmsg(db);
  }
  sqlite3_finalize(stmt);
  return text;
}

bool damage_code(int code) {
  // The low byte is the primary code: SQLITE_CORRUPT_INDEX is 779, and 779 & 0xff is 11,
  // SQLITE_CORRUPT.
  return (code & 0xff) == SQLITE_CORRUPT || (code & 0xff) == SQLITE_NOTADB;
}

// Building the error for a damaged file also records the damage. The unique case needs the
// extended code; a plain SQLITE_CONSTRAINT becomes other.
DbError sqlite_error(int code, const std::string& message) {
  if (damage_code(code)) {
    note_database_damage();
    return DbError(DbFailure::damaged, message);
  }
  if (code == SQLITE_CONSTRAINT_UNIQUE) return DbError(DbFailure::unique_violation, message);
  if ((code & 0xff) == SQLITE_BUSY || (code & 0xff) == SQLITE_LOCKED)
    return DbError(DbFailure::busy, message);
  return DbError(DbFailure::other, message);
}

std::unique_ptr<Session> open_sqlite_session(const std::string& path) {
  return std::make_unique<SqliteSession>(path);
}
