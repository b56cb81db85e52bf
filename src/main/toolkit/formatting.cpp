/*
 * Turns amounts into two-decimal text and into dollar text built from it, independent of the
 * locale.
 */
#include "main/toolkit/formatting.h"

#include <charconv>
#include <ctime>

std::string two_decimals(double amount) {
  char buf[400];  // room for the largest double written out in full
  auto res = std::to_chars(buf, buf + sizeof buf, amount, std::chars_format::fixed, 2);
  return std::string(buf, res.ptr);
}

std::string money_text(double amount, bool group_thousands) {
  std::string text = two_decimals(amount);
  std::string sign;
  if (!text.empty() && text.front() == '-') {
    sign = "-";
    text.erase(0, 1);
  }
  if (group_thousands) {
    const auto point = text.find('.');
    // In "1234567.00" the point is at 7, so commas go in at 4 and 1; "12.00" starts at -1 and gets
    // none.
    for (auto i = static_cast<std::ptrdiff_t>(point) - 3; i > 0; i -= 3)
      text.insert(static_cast<std::size_t>(i), ",");
  }
  return "$" + sign + text;
}
