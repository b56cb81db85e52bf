/*
 * Turns cell values into display text and typed text back into values, following SQLite's
 * conversions. The parsers trim blanks, check the shape of the text by hand and only then let
 * from_chars compute the number. integer_value and real_value build on them to tell what a value
 * becomes in a typed column. Text that is no number gives an empty optional or, from read_back,
 * comes back as it was.
 */
#include "database/value.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <system_error>

namespace {

// A fixed ASCII set: unlike std::isspace it does not depend on the locale, and it may be given the
// negative chars of UTF-8 bytes.
bool is_blank(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

// The result is a view into the caller's text, so it must not outlive it; text of blanks alone
// becomes empty.
std::string_view trim_blanks(std::string_view text) {
  while (!text.empty() && is_blank(text.front())) text.remove_prefix(1);
  while (!text.empty() && is_blank(text.back())) text.remove_suffix(1);
  return text;
}

std::string real_text(double d) {
  // Both must be gone before the split below, which relies on digits and an 'e' being there.
  if (std::isnan(d)) return "nan";
  if (std::isinf(d)) return d < 0 ? "-inf" : "inf";
  // Shortest round-trip digits in scientific form, e.g. "-1.2345e+02".
  char buf[64];
  // A sign, 17 digits, a point and a three-digit exponent take 24 characters at most, so the
  // buffer cannot run out.
  auto res = std::to_chars(buf, buf + sizeof buf, d, std::chars_format::scientific);
  std::string_view sci(buf, static_cast<std::size_t>(res.ptr - buf));
  std::string sign;
  if (sci.front() == '-') {
    sign = "-";
    sci.remove_prefix(1);
  }
  const auto e_pos = sci.find('e');
  std::string digits;
  for (char c : sci.substr(0, e_pos))
    if (c != '.') digits += c;
  int exponent = std::atoi(std::string(sci.substr(e_pos + 1)).c_str());

  if (exponent >= 16 || exponent < -4) {
    std::string out = sign + digits.substr(0, 1);
    if (digits.size() > 1) out += "." + digits.substr(1);
    char exp_buf[16];
    std::snprintf(exp_buf, sizeof exp_buf, "e%c%02d", exponent < 0 ? '-' : '+', std::abs(exponent));
    return out + exp_buf;
  }
  // 0.00012 arrives as digits "12" and exponent -4: three zeros go between the point and the
  // digits.
  if (exponent < 0)
    return sign + "0." + std::string(static_cast<std::size_t>(-exponent - 1), '0') + digits;
  // The point falls after exponent + 1 digits: "12345" with exponent 2 gives "123.45". Where the
  // digits run out first, zeros fill up, so 100 (digit "1", exponent 2) gives "100.0" and still
  // reads as a real.
  const auto int_len = static_cast<std::size_t>(exponent) + 1;
  if (digits.size() <= int_len)
    return sign + digits + std::string(int_len - digits.size(), '0') + ".0";
  return sign + digits.substr(0, int_len) + "." + digits.substr(int_len);
}

}  // namespace

std::string display_text(const Value& value) {
  struct Visitor {
    std::string operator()(std::monostate) const { return {}; }
    std::string operator()(std::int64_t i) const { return std::to_string(i); }
    std::string operator()(double d) const { return real_text(d); }
    std::string operator()(const std::string& s) const { return s; }
  };
  return std::visit(Visitor{}, value);
}

std::optional<std::int64_t> parse_whole_number(std::string_view text) {
  text = trim_blanks(text);
  bool negative = false;
  if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
    negative = text.front() == '-';
    text.remove_prefix(1);
  }
  // A sign alone is not a number.
  if (text.empty()) return std::nullopt;
  for (char c : text)
    if (c < '0' || c > '9') return std::nullopt;
  // Parse the magnitude as unsigned so that INT64_MIN is reachable.
  std::uint64_t magnitude = 0;
  auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), magnitude);
  if (ec != std::errc() || ptr != text.data() + text.size()) return std::nullopt;
  constexpr auto max = static_cast<std::uint64_t>(INT64_MAX);
  if (negative) {
    if (magnitude > max + 1) return std::nullopt;
    // The unsigned subtraction wraps: a magnitude of 2^63 stays 2^63, which converts to INT64_MIN,
    // while negating it as a signed number would overflow.
    return static_cast<std::int64_t>(0 - magnitude);
  }
  if (magnitude > max) return std::nullopt;
  return static_cast<std::int64_t>(magnitude);
}

std::optional<double> parse_decimal(std::string_view text) {
  text = trim_blanks(text);
  std::string_view body = text;
  if (!body.empty() && (body.front() == '+' || body.front() == '-')) body.remove_prefix(1);
  // from_chars takes no '+' and would take "inf"/"nan"; check the shape first.
  std::size_t i = 0, mantissa_digits = 0;
  while (i < body.size() && body[i] >= '0' && body[i] <= '9') ++i, ++mantissa_digits;
  if (i < body.size() && body[i] == '.') {
    ++i;
    while (i < body.size() && body[i] >= '0' && body[i] <= '9') ++i, ++mantissa_digits;
  }
  // Digits on one side of the point are enough: "5." and ".5" pass, "." and "-" do not.
  if (mantissa_digits == 0) return std::nullopt;
  if (i < body.size() && (body[i] == 'e' || body[i] == 'E')) {
    ++i;
    if (i < body.size() && (body[i] == '+' || body[i] == '-')) ++i;
    std::size_t exp_digits = 0;
    while (i < body.size() && body[i] >= '0' && body[i] <= '9') ++i, ++exp_digits;
    if (exp_digits == 0) return std::nullopt;
  }
  if (i != body.size()) return std::nullopt;
  double result = 0;
  auto [ptr, ec] = std::from_chars(body.data(), body.data() + body.size(), result);
  if (ptr != body.data() + body.size()) return std::nullopt;
  if (ec == std::errc::result_out_of_range) {
    // Overflow reads as infinity and underflow as zero, as SQLite and strtod read them.
    result = std::strtod(std::string(body).c_str(), nullptr);
  } else if (ec != std::errc()) {
    return std::nullopt;
  }
  // The sign was cut off before parsing and is put back here; front() is valid because at least
  // one digit was found.
  return text.front() == '-' ? -result : result;
}

// "007" comes back as the integer 7, but "3.50" stays text, so a real shown by display_text does
// not return as a double.
Value read_back(std::string_view text) {
  if (auto whole = parse_whole_number(text)) return *whole;
  return std::string(text);
}

std::optional<std::int64_t> integer_value(const Value& v) {
  if (auto i = std::get_if<std::int64_t>(&v)) return *i;
  std::optional<double> real;
  if (auto d = std::get_if<double>(&v)) {
    real = *d;
  } else if (auto s = std::get_if<std::string>(&v)) {
    // Tried before the decimal parser because a double holds only 53 bits exactly:
    // "9007199254740993" would come out one lower. Texts such as "1e3" fall through and become
    // 1000; "2.5" and null end up empty.
    if (auto whole = parse_whole_number(*s)) return whole;
    real = parse_decimal(*s);
  }
  // SQLite keeps an integral value that fits 64 bits as an integer.
  if (real && std::isfinite(*real) && std::trunc(*real) == *real && std::fabs(*real) < 9.2e18)
    return static_cast<std::int64_t>(*real);
  return std::nullopt;
}

std::optional<double> real_value(const Value& v) {
  if (auto i = std::get_if<std::int64_t>(&v)) return static_cast<double>(*i);
  std::optional<double> real;
  if (auto d = std::get_if<double>(&v)) real = *d;
  // "1e999" parses as infinity and is dropped by the finite check below.
  if (auto s = std::get_if<std::string>(&v)) real = parse_decimal(*s);
  if (real && std::isfinite(*real)) return real;
  return std::nullopt;
}
