/*
 * Pins down three conversions between stored values and text: how a value is shown, when typed
 * text becomes a whole number, and which texts count as a decimal number. The first two are
 * table-driven: each case holds an input and its exact result, and one test body compares them.
 * The round-trip test joins the display with std::stod, and the decimal test also lists texts that
 * must give no result.
 */
#include "database/value.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "support/case_name.h"
#include "support/needs.h"

namespace {

struct DisplayCase {
  Value value;
  std::string text;
};
// The array is indexed by the variant's alternative, so its order must stay that of the
// alternatives in Value, and a new alternative needs a new entry here.
const char* value_kind(const Value& v) {
  static const char* kinds[] = {"null", "int", "real", "text"};
  return kinds[v.index()];
}

void PrintTo(const DisplayCase& c, std::ostream* os) {
  *os << value_kind(c.value) << " " << display_text(c.value);
}

class DisplayText : public testing::TestWithParam<DisplayCase> {};

KARVEL_NEEDS(DisplayText, nothing);
TEST_P(DisplayText, ShowsTheValueAsTheTableDoes) {
  EXPECT_EQ(display_text(GetParam().value), GetParam().text);
}

// A whole real keeps its ".0", so 12.0 and the integer 12 look different. Exponents begin below
// 0.0001 and at 1e16: 0.0001 and 9999999999999998.0 are written out, 1.5e-05 and 1e+16 are not.
// Null and the empty text both show as nothing.
INSTANTIATE_TEST_SUITE_P(
    Values, DisplayText,
    testing::Values(DisplayCase{std::monostate{}, ""}, DisplayCase{std::int64_t{12}, "12"},
                    DisplayCase{std::int64_t{-3}, "-3"},
                    DisplayCase{std::numeric_limits<std::int64_t>::min(), "-9223372036854775808"},
                    DisplayCase{12.0, "12.0"}, DisplayCase{19.99, "19.99"},
                    DisplayCase{0.1 + 0.2, "0.30000000000000004"}, DisplayCase{-0.5, "-0.5"},
                    DisplayCase{0.0, "0.0"}, DisplayCase{-0.0, "-0.0"},
                    DisplayCase{0.0001, "0.0001"}, DisplayCase{0.00015, "0.00015"},
                    DisplayCase{1.5e-05, "1.5e-05"}, DisplayCase{1e-300, "1e-300"},
                    DisplayCase{9999999999999998.0, "9999999999999998.0"},
                    DisplayCase{1e16, "1e+16"}, DisplayCase{1.2345e20, "1.2345e+20"},
                    DisplayCase{-2.5e17, "-2.5e+17"}, DisplayCase{123456789.125, "123456789.125"},
                    DisplayCase{std::numeric_limits<double>::infinity(), "inf"},
                    DisplayCase{std::string("007"), "007"}, DisplayCase{std::string(""), ""},
                    DisplayCase{std::string(" a b "), " a b "}),
    CaseName());

struct ReadBackCase {
  std::string text;
  Value value;
};
void PrintTo(const ReadBackCase& c, std::ostream* os) { *os << "text " << c.text; }

class ReadBack : public testing::TestWithParam<ReadBackCase> {};

KARVEL_NEEDS(ReadBack, nothing);
TEST_P(ReadBack, WholeNumbersAsTypedBecomeIntegers) {
  EXPECT_EQ(read_back(GetParam().text), GetParam().value);
}

// White space around the number, a plus sign and leading zeros are dropped when the text becomes
// an integer. A text that stays text keeps its characters, so a single blank is still a single
// blank.
INSTANTIATE_TEST_SUITE_P(
    Texts, ReadBack,
    testing::Values(ReadBackCase{"5", std::int64_t{5}}, ReadBackCase{"05", std::int64_t{5}},
                    ReadBackCase{" 5 ", std::int64_t{5}}, ReadBackCase{"+5", std::int64_t{5}},
                    ReadBackCase{"-12", std::int64_t{-12}}, ReadBackCase{"\t7\n", std::int64_t{7}},
                    ReadBackCase{"9223372036854775807", std::int64_t{INT64_MAX}},
                    ReadBackCase{"-9223372036854775808", std::int64_t{INT64_MIN}},
                    // Beyond 64 bits, fractions, empty and other texts stay text.
                    ReadBackCase{"9223372036854775808", std::string("9223372036854775808")},
                    ReadBackCase{"12.0", std::string("12.0")}, ReadBackCase{"", std::string("")},
                    ReadBackCase{" ", std::string(" ")}, ReadBackCase{"+", std::string("+")},
                    ReadBackCase{"1 2", std::string("1 2")},
                    ReadBackCase{"- 5", std::string("- 5")},
                    ReadBackCase{"0x10", std::string("0x10")},
                    ReadBackCase{"1e3", std::string("1e3")},
                    ReadBackCase{"37.50", std::string("37.50")}),
    CaseName());

// The comparison is exact, without a tolerance, so the shown text must carry enough digits for
// std::stod to find the same double.
TEST(ReadBack, DisplayedRealsRoundTrip) {
  for (double d : {12.0, 19.99, 0.1, 1e16, 1.5e-05, -2.675, 123456.789})
    EXPECT_EQ(std::stod(display_text(d)), d) << display_text(d);
}

KARVEL_NEEDS(ParseDecimal, nothing);
TEST(ParseDecimal, AcceptsDecimalNumbersOnly) {
  EXPECT_EQ(parse_decimal("12"), 12.0);
  EXPECT_EQ(parse_decimal(" -2.5 "), -2.5);
  EXPECT_EQ(parse_decimal("+.5"), 0.5);
  EXPECT_EQ(parse_decimal("5."), 5.0);
  EXPECT_EQ(parse_decimal("1e3"), 1000.0);
  EXPECT_EQ(parse_decimal("37.50"), 37.5);
  // std::stod alone would accept several of these: "inf", "nan", "0x10", and the leading number of
  // "12,5" or "1 2".
  for (const char* bad : {"", " ", ".", "12,5", "abc", "inf", "nan", "0x10", "1e", "1 2", "--1"})
    EXPECT_FALSE(parse_decimal(bad).has_value()) << bad;
  // A number too large for a double still gives a result, infinity, so having a value does not
  // mean that the value is finite.
  EXPECT_TRUE(std::isinf(*parse_decimal("1e999")));
}

}  // namespace
