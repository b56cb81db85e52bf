#pragma once

#include <libpq-fe.h>

#include <string>
#include <utility>
#include <vector>

#include "database/failure.h"
#include "database/value.h"

// Values to and from the server's text: what a parameter is sent as, what a cell reads as,
// and what a server's refusal means to the program. The same conversions as SQLite's column
// affinity, so both engines store and return a value alike.
namespace pg {

// Type ids of the server's built-in types (pg_type.oid), fixed across versions.
inline constexpr Oid kBool = 16, kInt8 = 20, kInt2 = 21, kInt4 = 23, kFloat4 = 700, kFloat8 = 701,
                     kNumeric = 1700;

inline bool is_integer_type(Oid t) { return t == kInt8 || t == kInt2 || t == kInt4; }
inline bool is_real_type(Oid t) { return t == kFloat4 || t == kFloat8 || t == kNumeric; }

// Frees a result on every path.
struct Result {
  PGresult* res = nullptr;
  explicit Result(PGresult* r = nullptr) : res(r) {}
  ~Result() { PQclear(res); }
  Result(Result&& other) noexcept : res(std::exchange(other.res, nullptr)) {}
  Result& operator=(Result&& other) noexcept {
    std::swap(res, other.res);
    return *this;
  }
};

// A libpq message without its trailing newline and "ERROR:  " prefix.
std::string trimmed_message(const char* text);
// The program's failure for what the server said (or, without a result, the link's state).
DbError server_error(PGconn* conn, const PGresult* res);
// The program's failure for a link that could not be made (`connecting`) or broke, from
// libpq's text: the program's words, with only what the server itself sent below them.
DbError link_failure(const std::string& client_text, bool connecting);

// The text a parameter is sent as, for a parameter of server type `type`. A typed number goes
// to a number column as SQLite's column affinity would store it: "7.0" and "3.0e+2" into an
// integer column as 7 and 300, " 7 " as 7; a text SQLite would keep as text ("", "abc", or
// "7.5" for an integer) is refused.
std::string parameter_text(const Value& v, Oid type);
// The same, for a value sent inside an array of bigint or of double precision (ArrayText).
inline std::string bigint_text(const Value& v) { return parameter_text(v, kInt8); }
inline std::string double_text(const Value& v) { return parameter_text(v, kFloat8); }

// An array parameter's text, element by element.
struct ArrayText {
  std::string text = "{";
  void add(const std::string& element) {
    if (text.size() > 1) text += ',';
    text += element;
  }
  void add_quoted(const std::string& element) {
    std::string quoted = "\"";
    for (char c : element) {
      if (c == '"' || c == '\\') quoted += '\\';
      quoted += c;
    }
    add(quoted + '"');
  }
  std::string done() const { return text + '}'; }
};

// A cell of a result as the file would give it: sums of integers as integers, booleans as 0/1.
Value cell_value(const PGresult* res, int row, int column, Oid type);
// The rows of a result that holds them whole.
std::vector<Row> rows_of(const PGresult* res);

// A new random name for a commit token: 32 hexadecimal digits.
std::string new_token();

}  // namespace pg
