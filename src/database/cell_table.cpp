/*
 * Stores, reads, joins and erases rows held as one flat run of cells, where a text cell keeps only
 * an offset and a length into the shared text buffer. A row is found by counting alone (row times
 * columns, plus column), so the adders must fill whole rows in order. value() looks at the kind
 * before it picks a getter, while integer() and real() reinterpret the payload unchecked.
 */
#include "database/cell_table.h"

#include <bit>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>
#include <stdexcept>

std::int64_t CellTable::integer(std::size_t row, int column) const {
  return static_cast<std::int64_t>(cell(row, column).payload());
}

double CellTable::real(std::size_t row, int column) const {
  return std::bit_cast<double>(cell(row, column).payload());
}

std::string_view CellTable::text(std::size_t row, int column) const {
  const Cell& c = cell(row, column);
  if (c.kind() != Kind::Text) return {};
  return std::string_view(text_.data() + c.payload(), c.size());
}

Value CellTable::value(std::size_t row, int column) const {
  switch (kind(row, column)) {
    case Kind::Integer:
      return integer(row, column);
    case Kind::Real:
      return real(row, column);
    case Kind::Text:
      return std::string(text(row, column));
    case Kind::Null:
      break;
  }
  return std::monostate{};
}

Row CellTable::row(std::size_t index) const {
  Row out;
  out.reserve(static_cast<std::size_t>(columns_));
  for (int c = 0; c < columns_; ++c) out.push_back(value(index, c));
  return out;
}

void CellTable::add_integer(std::int64_t v) {
  cells_.push_back(Cell::make(static_cast<std::uint64_t>(v), 0, Kind::Integer));
}

void CellTable::add_real(double v) {
  cells_.push_back(Cell::make(std::bit_cast<std::uint64_t>(v), 0, Kind::Real));
}

void CellTable::add_text(std::string_view v) {
  // SQLite's longest text (a billion bytes) fits.
  if (v.size() > Cell::kSizeMask) throw std::length_error("text too long for a table cell");
  // The offset is the buffer's length before the append, so the cell comes first: with 5 bytes
  // stored, adding "abc" records offset 5 and size 3.
  cells_.push_back(Cell::make(text_.size(), static_cast<std::uint32_t>(v.size()), Kind::Text));
  text_.append(v.data(), v.size());
}

void CellTable::add(const Value& v) {
  struct Adder {
    CellTable& t;
    void operator()(std::monostate) const { t.add_null(); }
    void operator()(std::int64_t i) const { t.add_integer(i); }
    void operator()(double d) const { t.add_real(d); }
    void operator()(const std::string& s) const { t.add_text(s); }
  };
  std::visit(Adder{*this}, v);
}

void CellTable::add_row(const Row& row) {
  // Checked before the first cell goes in, so a refused row leaves the table unchanged; a partial
  // one would shift every row after it.
  if (static_cast<int>(row.size()) != columns_)
    throw std::invalid_argument("row does not match the table's columns");
  for (const Value& v : row) add(v);
}

void CellTable::reserve_rows(std::size_t rows) {
  cells_.reserve(rows * static_cast<std::size_t>(columns_));
}

void CellTable::append(CellTable&& other) {
  if (other.columns_ != columns_)
    throw std::invalid_argument("rows do not match the table's columns");
  if (cells_.empty() && text_.empty()) {
    cells_ = std::move(other.cells_);
    text_ = std::move(other.text_);
  } else {
    const std::uint64_t offset = text_.size();
    text_.append(other.text_.data(), other.text_.size());
    cells_.reserve(cells_.size() + other.cells_.size());
    for (std::size_t i = 0; i < other.cells_.size(); ++i) {
      Cell c = other.cells_[i];
      // Text offsets counted from the start of the other buffer, so they move by what stood here
      // before: with 10 bytes here, a text at 4 is now at 14. Numbers keep their payload.
      if (c.kind() == Kind::Text) c = Cell::make(c.payload() + offset, c.size(), Kind::Text);
      cells_.push_back(c);
    }
  }
  other.clear();
}

// The texts of erased rows stay in the buffer until clear(); erasing is for short lists.
void CellTable::erase_rows(std::size_t first, std::size_t count) {
  const auto width = static_cast<std::size_t>(columns_);
  cells_.erase(first * width, count * width);
  // Remaining cells hold offsets into the text, so it can go only once no cell is left.
  if (cells_.empty()) text_.release();
}

void CellTable::erase_rows_at(const std::vector<std::size_t>& rows) {
  if (rows.empty()) return;
  const auto width = static_cast<std::size_t>(columns_);
  const std::size_t total = row_count();
  Cell* cells = cells_.begin_writing();
  // Each run of kept rows moves down once.
  std::size_t kept = rows.front();
  // Erasing rows 1 and 3 of 5 starts with kept at 1: row 2 moves to 1, then row 4 to 2, leaving 3
  // rows. Neighbouring erased rows have an empty run between them and move nothing.
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const std::size_t from = rows[i] + 1;
    const std::size_t to = i + 1 < rows.size() ? rows[i + 1] : total;
    if (to > from) {
      std::memmove(cells + kept * width, cells + from * width, (to - from) * width * sizeof(Cell));
      kept += to - from;
    }
  }
  cells_.shrink_to(kept * width);
  if (cells_.empty()) text_.release();
}

void CellTable::clear() {
  cells_.release();
  text_.release();
}
