#pragma once

#include <sqlite3.h>

#include <memory>
#include <string>

#include "database/session.h"

// The file engine's own pieces, for the database layer only.

// True for a result code by which SQLite says the file is damaged (malformed, or not a database).
bool damage_code(int code);
// The error for a SQLite result code, with SQLite's message.
DbError sqlite_error(int code, const std::string& message);
// A handle that sqlite3_open_v2 gave, closed whatever happens.
struct SqliteHandle {
  sqlite3* db = nullptr;
  SqliteHandle() = default;
  SqliteHandle(const SqliteHandle&) = delete;
  SqliteHandle& operator=(const SqliteHandle&) = delete;
  ~SqliteHandle() { sqlite3_close_v2(db); }
};
// The first column of the first row that `sql` gives on `db` (empty for none); `rc` is SQLite's
// result, and on a failure the text is SQLite's message.
std::string first_text(sqlite3* db, const char* sql, int& rc);

// A session on the SQLite database at `path`, created for its owner only when missing.
std::unique_ptr<Session> open_sqlite_session(const std::string& path);
