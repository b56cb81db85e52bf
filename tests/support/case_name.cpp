#include "support/case_name.h"

#include <cctype>
#include <cstdio>

std::string CaseName::make(std::size_t index, const std::string& description) {
  char number[16];
  std::snprintf(number, sizeof number, "%02zu", index);
  std::string name = number;
  bool gap = true;
  for (unsigned char c : description) {
    if (name.size() >= 60) break;
    if (c == '-') {
      name += "_minus";
      gap = true;
    } else if (std::isalnum(c)) {
      if (gap) name += '_';
      name += static_cast<char>(c);
      gap = false;
    } else {
      gap = true;
    }
  }
  return name;
}
