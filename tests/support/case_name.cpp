#include "support/case_name.h"

#include <cctype>
#include <cstdio>

namespace {

// A word for a character that a test name cannot hold, so that cases differing only in it
// (a blank, a sign, a dot) keep names of their own.
std::string word_for(unsigned char c) {
  switch (c) {
    case ' ':
      return "sp";
    case '\t':
      return "tab";
    case '\n':
      return "nl";
    case '-':
      return "minus";
    case '+':
      return "plus";
    case '.':
      return "dot";
    case ',':
      return "comma";
    case '\'':
      return "quote";
    case '"':
      return "dquote";
    case '%':
      return "pct";
    case '_':
      return "us";
    case '$':
      return "dollar";
    case '/':
      return "slash";
    default: {
      char hex[8];
      std::snprintf(hex, sizeof hex, "x%02x", c);
      return hex;
    }
  }
}

}  // namespace

std::string CaseName::make(const std::string& description) {
  std::string name;
  auto separate = [&name] {
    if (!name.empty() && name.back() != '_') name += '_';
  };
  for (std::size_t i = 0; i < description.size(); ++i) {
    const auto c = static_cast<unsigned char>(description[i]);
    if (std::isalnum(c)) {
      name += static_cast<char>(c);
      continue;
    }
    // A single blank between two words is only a break between them.
    const bool between_words = c == ' ' && i > 0 && i + 1 < description.size() &&
                               std::isalnum(static_cast<unsigned char>(description[i - 1])) &&
                               std::isalnum(static_cast<unsigned char>(description[i + 1]));
    separate();
    if (!between_words) {
      name += word_for(c);
      name += '_';
    }
  }
  while (!name.empty() && name.back() == '_') name.pop_back();
  return name.empty() ? std::string("empty") : name;
}
