#pragma once

#include <gtest/gtest.h>

#include <string>

// Names each case of a case table after its position and what PrintTo says of it, e.g.
// "03_stock_7_5", so names are readable, stay the same between runs and ctest -R can pick them.
struct CaseName {
  template <class Param>
  std::string operator()(const testing::TestParamInfo<Param>& info) const {
    return make(info.index, testing::PrintToString(info.param));
  }
  static std::string make(std::size_t index, const std::string& description);
};
