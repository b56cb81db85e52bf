#pragma once

#include <exception>
#include <optional>
#include <string>

#include "database/connection.h"

inline constexpr const char* kDatabaseFile = "karvel_pro.db";
// The setting that moves the shop's data to a PostgreSQL server: a libpq connection string.
inline constexpr const char* kDatabaseVariable = "KARVEL_DATABASE";

// Where the shop's data lives: the SQLite file karvel_pro.db in the current working directory,
// or the PostgreSQL server a libpq connection string names.
struct DatabaseLocation {
  std::string server;  // empty for the file
  bool operator==(const DatabaseLocation&) const = default;
};

// The location the installation's setting (KARVEL_DATABASE) names; read once, at start-up.
DatabaseLocation database_location_from_environment();
// Makes `location` the database of every connection from now on; the file until it is called.
void use_database(DatabaseLocation location);
const DatabaseLocation& database_in_use();

// A new connection to the shop's database.
Connection get_connection();
// One data-changing statement as an action of its own: a new connection, its transaction,
// the statement, the commit. Returns the number of rows it changed.
int write_once(const Sql& statement, const std::vector<Value>& params);

// What the program tells the user, once, after a statement met damaged storage: the file's
// or the server's wording.
std::string damage_warning();

// Closes the server sessions kept for reuse (a test that stops its server or changes schema).
void close_idle_server_sessions();

// What the window says when the shop cannot be opened at start, or nothing where the failure is
// only reported (a shop file, as always): a shop moved elsewhere says so; a server that cannot
// be used says why.
std::optional<std::string> start_failure_text(std::exception_ptr failure);
