#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "database/connection.h"

// The server engine's own pieces, for the database layer only.

// A session on the PostgreSQL server that `conninfo` names: the one this process used last,
// when it is still there, or a new one. Throws DbError (unreachable) when the server cannot be
// reached within the connect timeout.
std::unique_ptr<Session> take_server_session(const std::string& conninfo);
// Closes the sessions kept for reuse (a test that stops its server, or changes the setting).
void close_idle_server_sessions();
// A statement as the server reads it: "?" placeholders numbered, LIKE as SQLite matches
// (ASCII letters folded, no escape character), date() as SQLite reads a date.
std::string server_statement(std::string_view sql);
