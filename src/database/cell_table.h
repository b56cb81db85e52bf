#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "database/value.h"

// Memory for plain buffers. Large blocks are mappings of their own, reserved generously and
// grown by remapping, so growing never copies them nor touches their pages afresh (on a
// virtual machine each first touch of a page is costly) and pages untouched cost nothing.
// Small blocks come from malloc.
namespace plain_memory {
// Gives a block of at least `wanted` bytes holding the first `used` bytes of `block`, whose
// size was `bytes`; sets `bytes` to the new block's size.
void* grow(void* block, std::size_t used, std::size_t& bytes, std::size_t wanted);
void release(void* block, std::size_t bytes);
}  // namespace plain_memory

// A growable array of plain values.
template <class T>
class PlainBuffer {
  static_assert(std::is_trivially_copyable_v<T>);

 public:
  PlainBuffer() = default;
  PlainBuffer(PlainBuffer&& other) noexcept { take(other); }
  PlainBuffer& operator=(PlainBuffer&& other) noexcept {
    if (this != &other) {
      release();
      take(other);
    }
    return *this;
  }
  PlainBuffer(const PlainBuffer&) = delete;
  PlainBuffer& operator=(const PlainBuffer&) = delete;
  ~PlainBuffer() { release(); }

  const T* data() const { return data_; }
  std::size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  const T& operator[](std::size_t i) const { return data_[i]; }

  void push_back(const T& v) {
    if (size_ == capacity()) reserve(size_ + 1);
    data_[size_++] = v;
  }
  void append(const T* first, std::size_t count) {
    if (count == 0) return;
    if (capacity() - size_ < count) reserve(size_ + count);
    std::memcpy(data_ + size_, first, count * sizeof(T));
    size_ += count;
  }
  void reserve(std::size_t wanted) {
    if (wanted <= capacity()) return;
    const std::size_t grown = std::max({wanted, capacity() * 2, std::size_t{64}});
    data_ =
        static_cast<T*>(plain_memory::grow(data_, size_ * sizeof(T), bytes_, grown * sizeof(T)));
  }
  // Keeps the first `count` values.
  void shrink_to(std::size_t count) {
    if (count < size_) size_ = count;
  }
  T* begin_writing() { return data_; }
  // Removes [first, first + count).
  void erase(std::size_t first, std::size_t count) {
    std::memmove(data_ + first, data_ + first + count, (size_ - first - count) * sizeof(T));
    size_ -= count;
  }
  void release() {
    plain_memory::release(data_, bytes_);
    data_ = nullptr;
    size_ = bytes_ = 0;
  }

 private:
  std::size_t capacity() const { return bytes_ / sizeof(T); }
  void take(PlainBuffer& other) {
    data_ = other.data_;
    size_ = other.size_;
    bytes_ = other.bytes_;
    other.data_ = nullptr;
    other.size_ = other.bytes_ = 0;
  }

  T* data_ = nullptr;
  std::size_t size_ = 0;
  std::size_t bytes_ = 0;
};

// Rows of database values kept compactly: 16 bytes a cell, every text in one shared buffer.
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

  Kind kind(std::size_t row, int column) const { return cell(row, column).kind; }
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

 private:
  struct Cell {
    std::uint64_t payload = 0;  // the integer, the real's bits, or the text's offset
    std::uint32_t size = 0;     // the text's length in bytes
    Kind kind = Kind::Null;
  };
  static_assert(sizeof(Cell) == 16);

  const Cell& cell(std::size_t row, int column) const {
    return cells_[row * static_cast<std::size_t>(columns_) + static_cast<std::size_t>(column)];
  }

  int columns_;
  PlainBuffer<Cell> cells_;
  PlainBuffer<char> text_;
};
