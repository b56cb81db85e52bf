#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

// Exactly what SQLite stores in a cell: null, integer, real or UTF-8 text.
using Value = std::variant<std::monostate, std::int64_t, double, std::string>;
using Row = std::vector<Value>;

// The text a table cell shows for a value: integers in plain digits, reals in the shortest
// form that reads back as the same double (always with a point, exponent form from 1e16 up
// and below 1e-4), text unchanged, null empty.
std::string display_text(const Value& value);

// The value a displayed text reads back as: an integer when the text is a whole number as
// typed (and fits 64 bits), the text itself otherwise.
Value read_back(std::string_view text);

// A whole number as typed: optional white space, an optional sign, decimal digits, optional
// white space. Empty when the text is not one or does not fit a 64-bit signed integer.
std::optional<std::int64_t> parse_whole_number(std::string_view text);

// A decimal number (optional blanks, sign, digits with an optional point, optional exponent);
// infinities, NaN and hexadecimal forms are not numbers.
std::optional<double> parse_decimal(std::string_view text);

// The integer a value becomes in an INTEGER column of SQLite (whole numbers as typed, and
// reals or real texts with a whole value that fits 64 bits); empty when it would stay a real
// or a text. The server's integer columns take these and refuse the rest.
std::optional<std::int64_t> integer_value(const Value& v);
// The real a value becomes in a REAL column of SQLite; empty when it would stay a text (or is
// not finite).
std::optional<double> real_value(const Value& v);

inline bool is_null(const Value& v) { return std::holds_alternative<std::monostate>(v); }
