#pragma once

#include <gtest/gtest.h>

#include <string>

// Names each case of a case table after what PrintTo says of it (what differs between the
// cases), e.g. "stock_7_5", so names are readable, stay the same when a case is inserted, and
// ctest -R can pick them.
struct CaseName {
  template <class Param>
  std::string operator()(const testing::TestParamInfo<Param>& info) const {
    return make(testing::PrintToString(info.param));
  }
  static std::string make(const std::string& description);
};

// Names each case of a case table after its own `name` field.
struct NameField {
  template <class Param>
  std::string operator()(const testing::TestParamInfo<Param>& info) const {
    return std::string(info.param.name);
  }
};
