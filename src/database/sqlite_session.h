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
// A session on the SQLite database at `path`, created for its owner only when missing.
std::unique_ptr<Session> open_sqlite_session(const std::string& path);
