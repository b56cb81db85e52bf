#pragma once

#include <algorithm>
#include <cassert>
#include <cstddef>
#include <cstring>
#include <type_traits>

// Memory for plain buffers, the cells and texts of big listings: malloc's, grown by realloc; new
// values are left unwritten, where a std::vector would clear each one first.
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
  const T& operator[](std::size_t i) const {
    assert(i < size_);
    return data_[i];
  }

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
    assert(count <= size_);
    if (count < size_) size_ = count;
  }
  T* begin_writing() { return data_; }
  // Removes [first, first + count), which must lie within the buffer.
  void erase(std::size_t first, std::size_t count) {
    assert(first <= size_ && count <= size_ - first);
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
