/*
 * Checks three pure functions on codes and prices, with no database. normal_code turns a typed
 * code into the one form that is kept or gives a reason for refusing it, scale_code splits a
 * scanned scale label into its prefixes and value, and weighed_cents prices a weighed line. The
 * label's seven-character prefixes are themselves codes that normal_code accepts.
 */
#include "database/barcodes.h"

#include <gtest/gtest.h>

#include "support/case_name.h"
#include "support/needs.h"

namespace {

struct CodeCase {
  const char* name;
  std::string typed;
  std::string kept;     // empty: refused
  std::string refused;  // a piece of the refusal
};
void PrintTo(const CodeCase& c, std::ostream* os) { *os << c.name; }

class Codes : public testing::TestWithParam<CodeCase> {};

KARVEL_NEEDS(Codes, nothing);
// A result holds either a code or a reason, never both. For 5449000000997 the first twelve digits,
// weighted 1 and 3 in turn, add up to 84, so the check digit must be 6 and the reason says so. A
// twelve-digit UPC-A gains a leading zero, so both spellings of one product are kept as the same
// code.
TEST_P(Codes, AreKeptInOneFormOrRefusedWithTheReason) {
  const NormalCode n = normal_code(GetParam().typed);
  EXPECT_EQ(n.code, GetParam().kept);
  if (GetParam().kept.empty())
    EXPECT_NE(n.refused.find(GetParam().refused), std::string::npos) << n.refused;
  else
    EXPECT_TRUE(n.refused.empty()) << n.refused;
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Typed, Codes, testing::Values(
    CodeCase{"ean13", "5449000000996", "5449000000996", ""},
    CodeCase{"ean13_with_leading_zeros_kept", "0012345678905", "0012345678905", ""},
    CodeCase{"upca_kept_as_its_ean13", "012345678905", "0012345678905", ""},
    CodeCase{"ean8_kept_as_it_is", "96385074", "96385074", ""},
    CodeCase{"ean13_bad_check_digit", "5449000000997", "",
             "5449000000997 is not a valid EAN-13: its check digit should be 6."},
    CodeCase{"upca_bad_check_digit", "012345678901", "", "not a valid UPC-A: its check digit should be 5"},
    CodeCase{"ean8_bad_check_digit", "96385070", "", "not a valid EAN-8: its check digit should be 4"},
    CodeCase{"scale_price_prefix", "2123456", "2123456", ""},
    CodeCase{"scale_weight_prefix", "w:2123456", "w:2123456", ""},
    CodeCase{"weight_prefix_not_beginning_with_2", "w:3123456", "", "weight prefix"},
    CodeCase{"weight_prefix_too_short", "w:212345", "", "weight prefix"},
    CodeCase{"shops_own_code128", "SHOP-0042/b", "SHOP-0042/b", ""},
    CodeCase{"digits_of_another_length_as_typed", "0042", "0042", ""},
    CodeCase{"longest_code", std::string(48, 'A'), std::string(48, 'A'), ""},
    CodeCase{"code_too_long", std::string(49, 'A'), "", "1 to 48 printable"},
    CodeCase{"control_character", "AB\tC", "", "1 to 48 printable"},
    CodeCase{"letters_beyond_ascii", "Caf\xc3\xa9", "", "1 to 48 printable"},
    CodeCase{"nothing", "", "", "No code"}),
    NameField());
// clang-format on

struct ScaleCase {
  // One scanned code, whether it is a scale label, and the number inside it; the value is not
  // compared when scale is false.
  const char* name;
  std::string code;
  bool scale;
  std::int64_t value;
};
void PrintTo(const ScaleCase& c, std::ostream* os) { *os << c.name; }

class Scale : public testing::TestWithParam<ScaleCase> {};

KARVEL_NEEDS(Scale, nothing);
// 2123456012507 splits into the prefix 2123456, the five digits 01250 and the check digit 7,
// giving 1250. Five digits put the largest value at 99999.
TEST_P(Scale, CodesGiveTheirPrefixesAndTheValueInside) {
  const auto s = scale_code(GetParam().code);
  // Stops the test on a mismatch, because the lines below read the optional's content.
  ASSERT_EQ(s.has_value(), GetParam().scale);
  if (!s) return;
  // Both prefixes come back for each label, so the valid cases must share the item digits 2123456.
  EXPECT_EQ(s->price_prefix, "2123456");
  EXPECT_EQ(s->weight_prefix, "w:2123456");
  EXPECT_EQ(s->value, GetParam().value);
}

INSTANTIATE_TEST_SUITE_P(
    Scanned, Scale,
    testing::Values(ScaleCase{"one_and_a_quarter", "2123456012507", true, 1250},
                    ScaleCase{"zero", "2123456000009", true, 0},
                    ScaleCase{"largest", "2123456999990", true, 99999},
                    ScaleCase{"bad_check_digit", "2123456012508", false, 0},
                    ScaleCase{"not_beginning_with_2", "5449000000996", false, 0},
                    ScaleCase{"a_prefix_alone", "2123456", false, 0}),
    NameField());

KARVEL_NEEDS(WeighedLine, nothing);
TEST(WeighedLine, CostsThePricePerKilogramTimesTheWeightToTheNearestCent) {
  // The price is in cents per kilogram and the weight in grams, so the product is divided by 1000:
  // 1990 * 1250 / 1000 = 2487.5, rounded to 2488.
  EXPECT_EQ(weighed_cents(1990, 1250), 2488);  // 24.875 up
  EXPECT_EQ(weighed_cents(1990, 0), 0);
  EXPECT_EQ(weighed_cents(1000, 5), 5);
  EXPECT_EQ(weighed_cents(999, 1), 1);  // 0.999 up
  EXPECT_EQ(weighed_cents(1, 499), 0);  // 0.499 down
  EXPECT_EQ(weighed_cents(1, 500), 1);  // a half up
  // The largest weight a label can hold: 499895.001 cents, rounded down.
  EXPECT_EQ(weighed_cents(4999, 99999), 499895);
}

}  // namespace
