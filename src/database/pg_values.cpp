#include "database/pg_values.h"

#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>

#include "database/damage.h"

namespace pg {

std::string trimmed_message(const char* text) {
  std::string message = text ? text : "";
  while (!message.empty() && (message.back() == '\n' || message.back() == ' ')) message.pop_back();
  if (message.rfind("ERROR:  ", 0) == 0) message.erase(0, 8);
  return message;
}

DbError server_error(PGconn* conn, const PGresult* res) {
  const char* state = res ? PQresultErrorField(res, PG_DIAG_SQLSTATE) : nullptr;
  const char* primary = res ? PQresultErrorField(res, PG_DIAG_MESSAGE_PRIMARY) : nullptr;
  std::string message = trimmed_message(primary ? primary : PQerrorMessage(conn));
  const std::string code = state ? state : "";
  if (PQstatus(conn) == CONNECTION_BAD || code.rfind("08", 0) == 0 || code == "57P01" ||
      code == "57P02" || code == "57P03")
    return DbError(DbFailure::unreachable, message);
  if (code == "23505") return DbError(DbFailure::unique_violation, message);
  if (code == "55P03" || code == "40P01" || code == "40001")
    return DbError(DbFailure::busy, message);
  if (code == "XX001" || code == "XX002") {
    note_database_damage();
    return DbError(DbFailure::damaged, message);
  }
  return DbError(DbFailure::other, message);
}

namespace {

std::string real_text(double d) {
  char buffer[32];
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
    std::snprintf(piece, sizeof piece, "%08x", static_cast<unsigned>(random()));
    token += piece;
  }
  return token;
}

}  // namespace pg
