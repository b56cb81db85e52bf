#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// The codes a product is found by at the till besides its ID: a maker's EAN-13, UPC-A or EAN-8,
// a shop's own code of 1 to 48 printable characters, and the prefixes of the codes a grocer's
// scale prints for weighed or priced goods.

// A code in the form it is kept and looked up in, or why it is refused: exactly one is set.
// Codes of 8, 12 or 13 digits are EAN-8, UPC-A and EAN-13 and need their check digit; a UPC-A
// is kept as the EAN-13 it is (a leading 0), so either form finds it. Seven digits beginning
// with 2 are a price prefix, "w:" and those seven digits a weight prefix. Any other code is
// kept as typed.
struct NormalCode {
  std::string code;
  std::string refused;
  bool bad_check_digit = false;  // refused as an EAN-13, UPC-A or EAN-8 whose last digit is wrong
};
NormalCode normal_code(std::string_view typed);

// What a scale's EAN-13 (13 digits beginning with 2, its check digit right) holds: the
// prefixes its product may be kept under, and the price in cents or the weight in grams that
// digits 8 to 12 give.
struct ScaleCode {
  std::string price_prefix;   // "2PPPPPP": the value is the price in cents
  std::string weight_prefix;  // "w:2PPPPPP": the value is the weight in grams
  std::int64_t value = 0;
};
std::optional<ScaleCode> scale_code(std::string_view normal);

// What a weighed line costs, in cents: the price per kilogram times the weight, to the
// nearest cent, halves away from zero.
std::int64_t weighed_cents(std::int64_t cents_per_kg, std::int64_t grams);
// Cents as the till's line totals show them: "24.88", "-0.05".
std::string cents_text(std::int64_t cents);
