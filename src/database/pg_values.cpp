/*
 * Converts between the program's values and the server's text, and sorts what the server or libpq
 * reports into DbError kinds. On the way out, parameter_text() picks a form by the column's type;
 * on the way back, rows_of() runs cell_value() over a whole result. server_error() judges a failed
 * command by its SQLSTATE and hands over to link_failure() when the link broke without a message
 * from the server. The functions keep no state of their own, though a report of corrupted data is
 * also passed to note_database_damage().
 */
#include "database/pg_values.h"

#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>

#include "database/damage.h"

namespace pg {

std::string trimmed_message(const char* text) {
  // A null text reads as empty, since building a std::string from null is undefined.
  std::string message = text ? text : "";
  while (!message.empty() && (message.back() == '\n' || message.back() == ' ')) message.pop_back();
  if (message.rfind("ERROR:  ", 0) == 0) message.erase(0, 8);
  return message;
}

namespace {

// libpq writes what a server sent as "SEVERITY:  text", two spaces after a one-word severity
// in the server's own language; its own texts never take that form.
std::string server_said(const std::string& client_text) {
  // Takes the text line by line and keeps those of the server's form, without their severity. A
  // last line with no newline ends at the text's size, so the next start lies past it and the loop
  // stops.
  std::string said;
  std::size_t start = 0;
  while (start < client_text.size()) {
    auto end = client_text.find('\n', start);
    if (end == std::string::npos) end = client_text.size();
    std::string line = client_text.substr(start, end - start);
    start = end + 1;
    // Drops libpq's lead-in, so `connection to server at "db" failed: FATAL:  no such role`
    // becomes `FATAL:  no such role`; the 9 is the length of " failed: ".
    if (const auto at = line.find(" failed: "); at != std::string::npos) line.erase(0, at + 9);
    const auto colon = line.find(":  ");
    // A space before the colon means more than one word stands there, so the line is libpq's own
    // and is left out.
    if (colon == std::string::npos || colon == 0 || line.find(' ') < colon) continue;
    const std::string text = line.substr(colon + 3);
    // libpq can try several addresses and repeat the same refusal for each; a text already held is
    // not added again.
    if (said.find(text) == std::string::npos) said += (said.empty() ? "" : "\n") + text;
  }
  return said;
}

}  // namespace

DbError link_failure(const std::string& client_text, bool connecting) {
  // A standby found where changes are wanted is told as such: the owner's remedy differs.
  if (client_text.find("session is read-only") != std::string::npos ||
      client_text.find("server is in hot standby mode") != std::string::npos)
    return DbError(DbFailure::unreachable, kServerTakesNoChanges, client_text);
  const std::string said = server_said(client_text);
  // A link that was up and broke is told as lost whatever the server said. While connecting, words
  // from the server prove it was reached, so it refused; silence means it was not reached.
  const std::string words = !connecting    ? kServerLinkLost
                            : said.empty() ? kServerUnreachable
                                           : kServerRefused;
  return DbError(DbFailure::unreachable, said.empty() ? words : words + "\n" + said, client_text);
}

DbError server_error(PGconn* conn, const PGresult* res) {
  const char* state = res ? PQresultErrorField(res, PG_DIAG_SQLSTATE) : nullptr;
  const char* primary = res ? PQresultErrorField(res, PG_DIAG_MESSAGE_PRIMARY) : nullptr;
  // Read once for both uses below: a broken link outranks the SQLSTATE, so even a unique violation
  // on a dead connection is told as unreachable.
  const bool broken = PQstatus(conn) == CONNECTION_BAD;
  // Without a primary message, as when there is no result at all, only the connection's own text
  // can tell what happened.
  if (!primary) {
    const std::string text = trimmed_message(PQerrorMessage(conn));
    return broken ? link_failure(text, false) : DbError(DbFailure::other, text);
  }
  std::string message = trimmed_message(primary);
  const std::string code = state ? state : "";
  // Class 08 is connection trouble, and the 57P codes are a server shutting down, crashing or not
  // yet accepting sessions: to the program the link is gone in each case.
  if (broken || code.rfind("08", 0) == 0 || code == "57P01" || code == "57P02" || code == "57P03")
    return DbError(DbFailure::unreachable, std::string(kServerLinkLost) + "\n" + message,
                   trimmed_message(PQerrorMessage(conn)));
  if (code == "25006")
    return DbError(DbFailure::other, std::string(kServerTakesNoChanges) + "\n" + message);
  if (code == "23505") return DbError(DbFailure::unique_violation, message);
  // A lock not available, a deadlock and a serialization failure come from other sessions' work,
  // so they share the busy kind.
  if (code == "55P03" || code == "40P01" || code == "40001")
    return DbError(DbFailure::busy, message);
  // Corrupted data or a corrupted index is noted before the error is returned, so the note stands
  // whatever the caller does with the error.
  if (code == "XX001" || code == "XX002") {
    note_database_damage();
    return DbError(DbFailure::damaged, message);
  }
  return DbError(DbFailure::other, message);
}

namespace {

std::string real_text(double d) {
  char buffer[32];
  // Without a precision, to_chars writes the shortest text that reads back as the same double, 0.1
  // as "0.1" and 7.0 as "7", which fits well within 32 bytes.
  auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, d);
  (void)ec;
  return std::string(buffer, end);
}

}  // namespace

std::string parameter_text(const Value& v, Oid type) {
  if (is_integer_type(type)) {
    if (auto whole = integer_value(v)) return std::to_string(*whole);
    throw not_a_number(type == kInt8 ? "bigint" : "integer", v);
  }
  if (is_real_type(type)) {
    if (auto real = real_value(v)) return real_text(*real);
    throw not_a_number("double precision", v);
  }
  // For the remaining types a number goes as its digits, 42 as "42". A null must not get as far as
  // the std::get below, which throws for it.
  if (auto i = std::get_if<std::int64_t>(&v)) return std::to_string(*i);
  if (auto d = std::get_if<double>(&v)) return real_text(*d);
  return std::get<std::string>(v);
}

Value cell_value(const PGresult* res, int row, int column, Oid type) {
  if (PQgetisnull(res, row, column)) return std::monostate{};
  const char* text = PQgetvalue(res, row, column);
  const auto size = static_cast<std::size_t>(PQgetlength(res, row, column));
  if (is_integer_type(type)) return static_cast<std::int64_t>(std::strtoll(text, nullptr, 10));
  if (type == kFloat8 || type == kFloat4) return std::strtod(text, nullptr);
  if (type == kNumeric) {
    // Sums of integers come back as numeric: whole ones read as integers, as SQLite gives them.
    if (!std::memchr(text, '.', size) && !std::memchr(text, 'N', size)) {
      // "42" becomes the integer 42, while "42.50" skips this and reads as the real 42.5. A whole
      // number too big for 64 bits fails the conversion and also falls through to a real.
      std::int64_t whole = 0;
      auto [end, ec] = std::from_chars(text, text + size, whole);
      if (ec == std::errc() && end == text + size) return whole;
    }
    return std::strtod(text, nullptr);
  }
  if (type == kBool) return std::int64_t{text[0] == 't'};
  return std::string(text, size);
}

// The rows of a result that holds them whole, each cell as the file would give it.
std::vector<Row> rows_of(const PGresult* res) {
  const int columns = PQnfields(res);
  std::vector<Oid> types(static_cast<std::size_t>(columns));
  // A column has one type for all its rows, so the types are looked up once instead of for each
  // cell.
  for (int c = 0; c < columns; ++c) types[static_cast<std::size_t>(c)] = PQftype(res, c);
  std::vector<Row> rows;
  rows.reserve(static_cast<std::size_t>(PQntuples(res)));
  for (int i = 0; i < PQntuples(res); ++i) {
    Row& row = rows.emplace_back();
    row.reserve(static_cast<std::size_t>(columns));
    for (int c = 0; c < columns; ++c)
      row.push_back(cell_value(res, i, c, types[static_cast<std::size_t>(c)]));
  }
  return rows;
}

std::string new_token() {
  std::random_device random;
  std::string token;
  for (int i = 0; i < 4; ++i) {
    char piece[9];
    // Zero padding keeps each piece at 8 digits, 0x1f as "0000001f", so four pieces always make
    // 32; the ninth byte is for the terminator.
    std::snprintf(piece, sizeof piece, "%08x", static_cast<unsigned>(random()));
    token += piece;
  }
  return token;
}

}  // namespace pg
