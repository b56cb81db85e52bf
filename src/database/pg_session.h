#pragma once

#include <chrono>
#include <memory>
#include <string>

#include "database/session.h"

// The server engine's own pieces, for the database layer only.

// A session on the PostgreSQL server that `conninfo` names: the one this process used last,
// when it is still there, or a new one. Throws DbError (unreachable) when the server cannot be
// reached within the connect timeout.
std::unique_ptr<Session> take_server_session(const std::string& conninfo);
// How long any wait for the server may last (kServerWaitMs; tests shorten it).
void set_server_wait(std::chrono::milliseconds wait);
