#pragma once

#include <stdexcept>
#include <string>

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
  DbError(DbFailure kind, const std::string& message) : std::runtime_error(message), kind_(kind) {}
  DbFailure kind() const { return kind_; }
  bool unique_violation() const { return kind_ == DbFailure::unique_violation; }

 private:
  DbFailure kind_;
};

// The failure for a value that a number column of the server cannot take (one that SQLite
// would keep as text), in the server's own words.
DbError not_a_number(const char* type, const Value& value);
