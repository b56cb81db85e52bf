/*
 * Checks a table that stores integers, reals, texts and nulls as compact cells, with the texts'
 * bytes kept apart from them. Cells are added left to right, row after row, and read back by row
 * and column. The tests fill tables large enough to make their storage grow, then append, erase,
 * move, clear and refill them, looking for values that were lost or texts that point to the wrong
 * place.
 */
#include "database/cell_table.h"

#include <gtest/gtest.h>
#include <sys/mman.h>

#include <cmath>
#include <limits>
#include <string>

#include "database/plain_buffer.h"

#include "support/needs.h"

namespace {

// Each row gets a different text, so a cell that points to another row's text is noticed.
std::string text_for(std::size_t i) { return "name " + std::to_string(i); }

// Fills a table big enough to move from malloc'd to mapped blocks and to grow those.
CellTable big_table(std::size_t rows) {
  // Three adds complete one row. Quarters are exact in a double, so the values can be compared
  // with equality.
  CellTable t(3);
  for (std::size_t i = 0; i < rows; ++i) {
    t.add_integer(static_cast<std::int64_t>(i));
    t.add_text(text_for(i));
    if (i % 3 == 0)
      t.add_null();
    else
      t.add_real(static_cast<double>(i) / 4);
  }
  return t;
}

KARVEL_NEEDS(CellTable, nothing);
TEST(CellTable, KeepsEveryKindOfValueAcrossGrowth) {
  const std::size_t rows = 300000;  // 14 MB of cells, 3 MB of text
  const CellTable t = big_table(rows);
  ASSERT_EQ(t.row_count(), rows);
  // Rows 0 and 65535 are multiples of 3 and hold a null; the others hold a real, such as 30864.25
  // in row 123457.
  for (std::size_t i :
       {std::size_t{0}, std::size_t{1}, std::size_t{65535}, std::size_t{123457}, rows - 1}) {
    SCOPED_TRACE(i);
    EXPECT_EQ(t.value(i, 0), Value(static_cast<std::int64_t>(i)));
    EXPECT_EQ(t.text(i, 1), text_for(i));
    if (i % 3 == 0) {
      EXPECT_EQ(t.kind(i, 2), CellTable::Kind::Null);
    } else {
      EXPECT_EQ(t.value(i, 2), Value(static_cast<double>(i) / 4));
    }
  }
}

TEST(CellTable, KeepsEveryBitOfEachValue) {
  // A cell keeps its value in 12 bytes; values using all 64 bits come back whole.
  const Row values = {std::numeric_limits<std::int64_t>::min(),
                      std::numeric_limits<std::int64_t>::max(),
                      std::int64_t{-1},
                      std::int64_t{4'294'967'296},
                      -0.0,
                      std::numeric_limits<double>::infinity(),
                      std::numeric_limits<double>::denorm_min(),
                      -1.0e308,
                      std::string(),
                      std::string("caf\xc3\xa9\0tail", 9),
                      std::monostate{}};
  CellTable t(static_cast<int>(values.size()));
  t.add_row(values);
  // The second copy is the one read, so its cells and texts do not begin at the start of their
  // storage.
  t.add_row(values);
  EXPECT_EQ(t.row(1), values);
  // -0.0 equals 0.0 in a comparison, so the sign needs its own check. Likewise an empty text must
  // not turn into a null.
  EXPECT_TRUE(std::signbit(t.real(1, 4)));
  EXPECT_EQ(t.kind(1, 8), CellTable::Kind::Text);
}

TEST(CellTable, GrowsPastItsFirstReservation) {
  CellTable numbers(1);
  const std::int64_t count = 5'000'000;  // 80 MB of cells
  for (std::int64_t i = 0; i < count; ++i) numbers.add_integer(i * 3);
  CellTable texts(1);
  const std::string long_text(1000, 'x');
  for (int i = 0; i < 80'000; ++i) texts.add_text(long_text + std::to_string(i));  // 80 MB
  // At 16 bytes a cell, 4,194,304 cells fill 64 MiB exactly, so the middle two are the cells on
  // either side of that mark.
  for (std::int64_t i :
       {std::int64_t{0}, std::int64_t{4'194'303}, std::int64_t{4'194'304}, count - 1}) {
    EXPECT_EQ(numbers.integer(static_cast<std::size_t>(i), 0), i * 3);
  }
  EXPECT_EQ(texts.text(0, 0), long_text + "0");
  EXPECT_EQ(texts.text(79'999, 0), long_text + "79999");
}

TEST(CellTable, AppendEraseAndClearKeepTextsRight) {
  CellTable a = big_table(2);
  a.append(big_table(200000));
  ASSERT_EQ(a.row_count(), 200002u);
  EXPECT_EQ(a.text(1, 1), text_for(1));
  EXPECT_EQ(a.text(2, 1), text_for(0));  // the appended table's texts moved with it
  EXPECT_EQ(a.text(200001, 1), text_for(199999));

  // Removes the two original rows, so the appended table's first row comes to the front with its
  // own text and its null.
  a.erase_rows(0, 2);
  EXPECT_EQ(a.row(0), (Row{std::int64_t{0}, text_for(0), std::monostate{}}));
  // Of the 200000 appended rows the last goes, leaving 199999 that end with number 199998.
  a.erase_rows(a.row_count() - 1, 1);
  EXPECT_EQ(a.value(a.row_count() - 1, 1), Value(text_for(199998)));

  CellTable moved = std::move(a);
  EXPECT_EQ(moved.row_count(), 199999u);
  moved.clear();
  EXPECT_TRUE(moved.empty());
  moved.add_row({std::int64_t{7}, std::string("after clear"), 1.5});
  EXPECT_EQ(moved.row(0), (Row{std::int64_t{7}, std::string("after clear"), 1.5}));
  // The table still has three columns after clear(), so a row of one value or a table of two
  // columns is refused.
  EXPECT_THROW(moved.add_row({std::int64_t{1}}), std::invalid_argument);
  EXPECT_THROW(moved.append(CellTable(2)), std::invalid_argument);
}

TEST(CellTable, ALoadAfterClearingKeepingMemoryWritesWhereTheLastOneDid) {
  CellTable table = big_table(100000);
  // Only the address is kept for comparison; the text it points to is not read after the table is
  // cleared.
  const char* first_text = table.text(0, 1).data();
  table.clear_keeping_memory();
  EXPECT_TRUE(table.empty());
  // The same number of rows with the same texts fits in the memory already held, so nothing needs
  // to grow.
  for (std::size_t i = 0; i < 100000; ++i)
    table.add_row({static_cast<std::int64_t>(i), text_for(i), 1.5});
  EXPECT_EQ(table.text(0, 1).data(), first_text);
  // Row 99999 held a null in its third column before; reading 1.5 shows that nothing of the old
  // cell remains.
  EXPECT_EQ(table.row(99999), (Row{std::int64_t{99999}, text_for(99999), 1.5}));
}

}  // namespace
