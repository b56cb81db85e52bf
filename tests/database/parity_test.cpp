// What the file and the server answer alike: LIKE as the searches use it, and the day a
// report's date filter reads from a time text.
#include <gtest/gtest.h>

#include "database/schema.h"
#include "support/case_name.h"
#include "support/fixtures.h"
#include "support/needs.h"

namespace {

struct LikeCase {
  const char* name;
  std::string text;
  std::string pattern;
  bool matches;
};
void PrintTo(const LikeCase& c, std::ostream* os) { *os << c.name; }

class Like : public WorkDirTest, public testing::WithParamInterface<LikeCase> {};

KARVEL_NEEDS(Like, c_locale_too);
TEST_P(Like, MatchesAsTheFileDoes) {
  create_tables();
  add_product(GetParam().text, Value(), Value(), Value());
  // As the searches match a name: LIKE on the file, ILIKE without an escape on the server.
  EXPECT_EQ(rows(engine_text("SELECT COUNT(*) FROM products WHERE name LIKE $1",
                             "SELECT COUNT(*) FROM products WHERE name ILIKE $1 ESCAPE ''"),
                 {GetParam().pattern})[0][0],
            Value(std::int64_t{GetParam().matches ? 1 : 0}));
}

INSTANTIATE_TEST_SUITE_P(
    Parity, Like,
    testing::Values(LikeCase{"ascii_letters_fold", "Green TEA", "%tea%", true},
                    LikeCase{"underscore_is_one_letter", "abc", "A_C", true},
                    LikeCase{"accented_letters_do_not_fold", "É", "é", false},
                    LikeCase{"umlaut_does_not_fold", "Ü", "ü", false},
                    LikeCase{"sharp_s_is_not_ss", "ß", "SS", false},
                    LikeCase{"backslash_escapes_nothing", "a%c", "a\\%c", false},
                    LikeCase{"backslash_is_a_letter", "a\\bc", "a\\%", true},
                    LikeCase{"backslash_before_underscore", "a_c", "a\\_c", false},
                    LikeCase{"brackets_are_letters", "[a]", "[a]", true},
                    LikeCase{"empty_pattern_matches_empty_only", "x", "", false},
                    LikeCase{"empty_matches_empty", "", "", true},
                    LikeCase{"two_letters_at_least", "ab", "%_%_%", true}),
    NameField());

struct DayCase {
  const char* name;
  std::string text;
  Value day;  // null: not a time text
};
void PrintTo(const DayCase& c, std::ostream* os) { *os << c.name; }

class Day : public WorkDirTest, public testing::WithParamInterface<DayCase> {};

KARVEL_NEEDS(Day, c_locale_too);
TEST_P(Day, IsReadAsTheFileReadsIt) {
  create_tables();
  EXPECT_EQ(
      rows(engine_text("SELECT date($1) FROM settings", "SELECT sqlite_date($1) FROM settings"),
           {GetParam().text})[0][0],
      GetParam().day);
}

const Value kNoDay;
Value day(const char* text) { return std::string(text); }

INSTANTIATE_TEST_SUITE_P(
    Parity, Day,
    testing::Values(
        DayCase{"sale_time", "2024-01-05 10:30:00", day("2024-01-05")},
        DayCase{"sale_time_as_tills_stamp_it", "2024-01-05 10:30", day("2024-01-05")},
        DayCase{"thirtieth_of_february_at_a_time", "2024-02-30 10:30", day("2024-02-30")},
        DayCase{"day_alone", "2024-01-05", day("2024-01-05")},
        DayCase{"t_and_minutes", "2024-01-05T10:30", day("2024-01-05")},
        DayCase{"fraction_of_a_second", "2024-01-05 10:30:00.123", day("2024-01-05")},
        DayCase{"trailing_space", "2024-01-05 ", day("2024-01-05")},
        DayCase{"trailing_t", "2024-01-05T", day("2024-01-05")},
        DayCase{"thirtieth_of_february_kept", "2024-02-30", day("2024-02-30")},
        DayCase{"hour_24_keeps_the_day", "2024-01-05 24:00", day("2024-01-05")},
        DayCase{"zone_moves_to_the_next_day", "2024-01-05 23:30:00-02:00", day("2024-01-06")},
        DayCase{"zone_moves_to_the_day_before", "2024-01-05 10:30+14:00", day("2024-01-04")},
        DayCase{"zone_rolls_february_over", "2024-02-30 10:00+01:00", day("2024-03-01")},
        DayCase{"zone_z", "2024-01-05 10:30 Z", day("2024-01-05")},
        DayCase{"time_alone", "12:30", day("2000-01-01")},
        DayCase{"time_alone_at_24", "24:00", day("2000-01-02")},
        DayCase{"time_alone_with_zone", "00:30+01:00", day("1999-12-31")},
        DayCase{"julian_day", "2460000", day("2023-02-24")},
        DayCase{"julian_day_afternoon", "2460000.7", day("2023-02-25")},
        DayCase{"julian_day_in_spaces", " 2460000 ", day("2023-02-24")},
        DayCase{"zone_beyond_14_hours", "2024-01-05 10:30+15:00", kNoDay},
        DayCase{"single_digit_month", "2024-1-5", kNoDay},
        DayCase{"leading_space", " 2024-01-05", kNoDay}, DayCase{"month_13", "2024-13-01", kNoDay},
        DayCase{"day_32", "2024-01-32", kNoDay},
        DayCase{"second_60", "2024-01-05 10:30:60", kNoDay},
        DayCase{"words_after", "2024-01-05  x", kNoDay}, DayCase{"letters", "abc", kNoDay},
        DayCase{"empty", "", kNoDay}, DayCase{"julian_day_too_large", "5373484.5", kNoDay},
        DayCase{"negative_number", "-1", kNoDay}),
    NameField());

}  // namespace
