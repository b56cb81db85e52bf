#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "database/plain_buffer.h"
#include "database/value.h"

// Rows of database values kept compactly: 12 bytes a cell, every text in one shared buffer.
// A listing of a million products then costs a few large allocations instead of millions of
// small ones, and loads at close to the speed SQLite reads it.
class CellTable {
 public:
  enum class Kind : std::uint8_t { Null, Integer, Real, Text };

  explicit CellTable(int columns = 0) : columns_(columns) {}

  int columns() const { return columns_; }
  std::size_t row_count() const {
    return columns_ == 0 ? 0 : cells_.size() / static_cast<std::size_t>(columns_);
  }
  bool empty() const { return cells_.empty(); }

  Kind kind(std::size_t row, int column) const { return cell(row, column).kind(); }
  std::int64_t integer(std::size_t row, int column) const;
  double real(std::size_t row, int column) const;
  // Valid until the table next changes.
  std::string_view text(std::size_t row, int column) const;
  Value value(std::size_t row, int column) const;
  Row row(std::size_t index) const;

  // Cells are added one at a time, row after row.
  void add_null() { cells_.push_back({}); }
  void add_integer(std::int64_t v);
  void add_real(double v);
  void add_text(std::string_view v);
  void add(const Value& v);
  void add_row(const Row& row);

  void reserve_rows(std::size_t rows);
  void append(CellTable&& other);
  void erase_rows(std::size_t first, std::size_t count);
  // Erases the rows at the given indices, which are ascending and distinct, in one pass.
  void erase_rows_at(const std::vector<std::size_t>& rows);
  void clear();
  // Empties the table but keeps its memory, so a listing loaded again into it writes into pages
  // already in use instead of fresh ones the system must first clear.
  void clear_keeping_memory() {
    cells_.shrink_to(0);
    text_.shrink_to(0);
  }

 private:
  // 12 bytes: a million rows of five columns save 20 MB over a plain 16-byte layout.
  struct Cell {
    std::uint32_t low = 0, high = 0;  // the integer, the real's bits, or the text's offset
    std::uint32_t size_and_kind = 0;  // the text's length in bytes, the kind in the top 2 bits

    static constexpr std::uint32_t kSizeMask = (std::uint32_t{1} << 30) - 1;
    static Cell make(std::uint64_t payload, std::uint32_t size, Kind kind) {
      return {static_cast<std::uint32_t>(payload), static_cast<std::uint32_t>(payload >> 32),
              size | (static_cast<std::uint32_t>(kind) << 30)};
    }
    std::uint64_t payload() const { return low | (std::uint64_t{high} << 32); }
    std::uint32_t size() const { return size_and_kind & kSizeMask; }
    Kind kind() const { return static_cast<Kind>(size_and_kind >> 30); }
  };
  static_assert(sizeof(Cell) == 12);

  const Cell& cell(std::size_t row, int column) const {
    return cells_[row * static_cast<std::size_t>(columns_) + static_cast<std::size_t>(column)];
  }

  int columns_;
  PlainBuffer<Cell> cells_;
  PlainBuffer<char> text_;
};
