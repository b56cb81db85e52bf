#pragma once

#include <stdexcept>
#include <string>
#include <utility>

#include "database/value.h"

// What went wrong in a database statement, in terms a page can act on; the message is the
// engine's own text.
enum class DbFailure {
  unique_violation,  // a UNIQUE rule refused the row: another row holds the same value
  busy,              // another connection held the data past the 5-second wait
  damaged,           // the storage is damaged or failing
  unreachable,       // the database server could not be reached or went away
  no_answer,         // the database server did not answer in time; the session was dropped
  unconfirmed,       // a change was sent and its outcome is unknown: it may have been kept
  moved,             // the shop's data moved elsewhere; this database is no longer the shop's
  other,
};

class DbError : public std::runtime_error {
 public:
  DbError(DbFailure kind, const std::string& message, std::string detail = {})
      : std::runtime_error(message), kind_(kind), detail_(std::move(detail)) {}
  DbFailure kind() const { return kind_; }
  bool unique_violation() const { return kind_ == DbFailure::unique_violation; }
  // What the client library said, for the log only: the message is what the user reads.
  const std::string& detail() const { return detail_; }

 private:
  DbFailure kind_;
  std::string detail_;
};

// What a till says when its database server cannot be used; what the server itself said, if
// anything, follows on a line of its own.
inline constexpr const char* kServerUnreachable = "The database server cannot be reached.";
inline constexpr const char* kServerRefused = "The database server refused the connection.";
inline constexpr const char* kServerLinkLost = "The connection to the database server was lost.";
inline constexpr const char* kServerTakesNoChanges =
    "The database server takes no changes now: it is a standby, or set to read only.";

// The failure for a value that a number column of the server cannot take (one that SQLite
// would keep as text), in the server's own words.
DbError not_a_number(const char* type, const Value& value);
