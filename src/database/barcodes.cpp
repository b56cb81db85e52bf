/*
 * Turns typed or scanned text into the one form a code is stored under, and takes apart the codes
 * that scales print. normal_code() comes first; scale_code() expects its result and yields
 * prefixes in the same form, so both can be looked up alike. The last two functions do the money
 * sums in whole cents, without floating point.
 */
#include "database/barcodes.h"

#include <algorithm>

namespace {

constexpr std::size_t kLongestCode = 48;
constexpr std::string_view kWeightMark = "w:";

bool all_digits(std::string_view text) {
  return !text.empty() &&
         std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// The GTIN check digit of the digits before it: weights 3 and 1 from the right.
char check_digit(std::string_view body) {
  // For 9638507 the sum from the right is 21 + 0 + 15 + 8 + 9 + 6 + 27 = 86, so the digit is 4.
  int sum = 0;
  int weight = 3;
  for (auto it = body.rbegin(); it != body.rend(); ++it) {
    sum += (*it - '0') * weight;
    weight = 4 - weight;
  }
  // The outer % 10 turns the 10 of a sum ending in 0 into 0.
  return static_cast<char>('0' + (10 - sum % 10) % 10);
}

const char* symbology(std::size_t digits) {
  return digits == 8 ? "EAN-8" : digits == 12 ? "UPC-A" : "EAN-13";
}

bool is_price_prefix(std::string_view text) {
  return text.size() == 7 && all_digits(text) && text[0] == '2';
}

}  // namespace

NormalCode normal_code(std::string_view typed) {
  if (typed.empty()) return {{}, "No code was typed."};
  // Tested first, so that a mistyped weight prefix is refused and not kept as a shop's own code.
  if (typed.substr(0, kWeightMark.size()) == kWeightMark) {
    if (!is_price_prefix(typed.substr(kWeightMark.size())))
      return {{}, "A weight prefix is w: and seven digits beginning with 2, as w:2123456."};
    return {std::string(typed), {}};
  }
  if (all_digits(typed) && (typed.size() == 8 || typed.size() == 12 || typed.size() == 13)) {
    const char expected = check_digit(typed.substr(0, typed.size() - 1));
    if (typed.back() != expected)
      return {{},
              std::string(typed) + " is not a valid " + symbology(typed.size()) +
                  ": its check digit should be " + expected + ".",
              true};
    // The added 0 leaves the check digit valid: weights count from the right, and a 0 adds nothing
    // to the sum.
    return {typed.size() == 12 ? "0" + std::string(typed) : std::string(typed), {}};
  }
  const bool printable =
      std::all_of(typed.begin(), typed.end(), [](char c) { return c >= 0x20 && c <= 0x7e; });
  // The length is counted in bytes, and bytes outside ASCII have already failed the printable
  // test.
  if (!printable || typed.size() > kLongestCode)
    return {{}, "A code is 1 to 48 printable characters (letters, digits and signs)."};
  return {std::string(typed), {}};
}

std::optional<ScaleCode> scale_code(std::string_view normal) {
  if (normal.size() != 13 || !all_digits(normal) || normal[0] != '2') return std::nullopt;
  if (normal.back() != check_digit(normal.substr(0, 12))) return std::nullopt;
  const std::string prefix(normal.substr(0, 7));
  std::int64_t value = 0;
  // 2123456012507 gives the prefix 2123456 and the value 1250: 12.50 as a price, 1.250 kg as a
  // weight.
  for (char c : normal.substr(7, 5)) value = value * 10 + (c - '0');
  return ScaleCode{prefix, std::string(kWeightMark) + prefix, value};
}

std::int64_t weighed_cents(std::int64_t cents_per_kg, std::int64_t grams) {
  const std::int64_t thousandths = cents_per_kg * grams;
  // Integer division cuts towards zero, so half a cent is added with the sign of the amount: 1999
  // a kilogram times 1250 g is 2498750, which gives 2499.
  return (thousandths + (thousandths >= 0 ? 500 : -500)) / 1000;
}

std::string cents_text(std::int64_t cents) {
  // Whole keeps the sign itself except when it is 0: -250 gives -2 and 50, but -5 gives 0 and 5
  // and needs the minus added.
  const std::int64_t whole = cents / 100, part = (cents < 0 ? -cents : cents) % 100;
  return (cents < 0 && whole == 0 ? "-" : "") + std::to_string(whole) + "." +
         (part < 10 ? "0" : "") + std::to_string(part);
}
