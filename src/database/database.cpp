/*
 * Decides where each connection goes: an empty server string in the one shared location means the
 * SQLite file, any other text a server session. use_database sets that location, and the functions
 * here read it afresh at each call, so a change counts from the next connection or message on.
 */
#include "database/database.h"

#include <cstdlib>

#ifdef __unix__
#include <sys/resource.h>
#endif

#include "database/failure.h"
#include "database/pg_pool.h"
#include "database/pg_session.h"
#include "database/pg_standby.h"
#include "database/standby.h"

namespace {
DatabaseLocation& location_in_use() {
  // Constructed at the first call with an empty server, which selects the file.
  static DatabaseLocation location;
  return location;
}
}  // namespace

DatabaseLocation database_location_from_environment() {
  const char* setting = std::getenv(kDatabaseVariable);
  return {setting ? setting : ""};
}

void use_database(DatabaseLocation location) {
  // Sessions kept for reuse belong to the previous location, so they are closed before the new one
  // is set.
  close_idle_server_sessions();
#ifdef __unix__
  // A core file of a process that talked to the server would hold the setting's password.
  if (!location.server.empty()) {
    // The hard limit is zero too, so an unprivileged process cannot raise it again, even after a
    // switch back to the file.
    const rlimit none{0, 0};
    ::setrlimit(RLIMIT_CORE, &none);
  }
#endif
  location_in_use() = std::move(location);
}

const DatabaseLocation& database_in_use() { return location_in_use(); }

Connection get_connection() {
  const DatabaseLocation& location = location_in_use();
  if (location.server.empty()) return Connection(kDatabaseFile);
  return Connection(take_server_session(location.server));
}

int write_once(const Sql& statement, const std::vector<Value>& params) {
  auto conn = get_connection();
  conn.begin();
  const int changed = conn.execute(statement, params);
  // If execute throws, this is skipped and the destructor of conn rolls the transaction back.
  conn.commit();
  return changed;
}

std::string damage_warning() {
  if (location_in_use().server.empty())
    return "The database file karvel_pro.db is damaged. Sales and changes may not be saved. "
           "Close the program and restore the database from a backup copy.";
  return "The database server reports damaged or failing storage. Sales and changes may not be "
         "saved. Close the program and ask the server's administrator to check the server and "
         "restore the database from a backup.";
}

void close_idle_server_sessions() {
  close_idle_pg_sessions();
  pg::close_standby_watch();
}

void watch_standby() { pg::watch_standby(database_in_use().server); }

std::optional<std::string> start_failure_text(std::exception_ptr failure) {
  std::string what;
  try {
    std::rethrow_exception(failure);
  } catch (const DbError& e) {
    // Those two say all in the program's words; any other failure is named after them.
    if (e.kind() == DbFailure::moved || e.kind() == DbFailure::unreachable) return e.what();
    what = e.what();
  } catch (const std::exception& e) {
    what = e.what();
  } catch (...) {
    return std::nullopt;
  }
  // On the file, only the moved and unreachable failures, returned above, have a text for the
  // window.
  if (database_in_use().server.empty()) return std::nullopt;
  return "The database server cannot be used: " + what;
}
