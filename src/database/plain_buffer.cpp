#include "database/plain_buffer.h"

#include <array>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <mutex>
#include <new>
#include <stdexcept>
#include <utility>

#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace plain_memory {
namespace {

#if defined(__linux__)
constexpr std::size_t kMappedFrom = std::size_t{256} << 10;
constexpr std::size_t kPage = 4096;
constexpr std::size_t kLargePage = std::size_t{2} << 20;
// Address space only: pages are backed when first written.
constexpr std::size_t kFirstMapping = std::size_t{64} << 20;

std::size_t mapped_size(std::size_t bytes) { return (bytes + kPage - 1) & ~(kPage - 1); }

// Advice only: where large pages are not to be had, the block works just the same.
void advise_large_pages(void* block, std::size_t bytes) {
  const auto start = reinterpret_cast<std::uintptr_t>(block);
  const std::uintptr_t first = (start + kLargePage - 1) & ~(kLargePage - 1);
  const std::uintptr_t last = (start + bytes) & ~(kLargePage - 1);
  if (last > first) madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE);
}

// A mapping that starts on a large-page boundary, so that all of it can have large pages.
void* map_aligned(std::size_t size) {
  void* whole = mmap(nullptr, size + kLargePage, PROT_READ | PROT_WRITE,
                     MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
  if (whole == MAP_FAILED) return whole;
  const auto start = reinterpret_cast<std::uintptr_t>(whole);
  const std::uintptr_t aligned = (start + kLargePage - 1) & ~(kLargePage - 1);
  const std::size_t head = aligned - start;
  if (head > 0) munmap(whole, head);
  munmap(reinterpret_cast<void*>(aligned + size), kLargePage - head);
  return reinterpret_cast<void*>(aligned);
}

// Large blocks given back are kept for the next big listing: the page shown next, or the same
// page built again, then writes into memory already backed instead of fresh pages the system must
// first clear. Their contents are worthless, so the system may take them back under pressure.
struct Spare {
  void* block = nullptr;
  std::size_t bytes = 0;
};
constexpr std::size_t kSpares = 4;
std::mutex spares_mutex;
std::array<Spare, kSpares> spares;

// The largest kept block, or none.
Spare take_spare() {
  std::lock_guard lock(spares_mutex);
  Spare* best = nullptr;
  for (Spare& s : spares)
    if (s.block && (!best || s.bytes > best->bytes)) best = &s;
  if (!best) return {};
  return std::exchange(*best, Spare{});
}

void keep_spare(void* block, std::size_t bytes) {
  madvise(block, bytes, MADV_FREE);
  Spare dropped{block, bytes};
  {
    std::lock_guard lock(spares_mutex);
    // Keeps the largest blocks: an empty place, else the smallest kept one if it is smaller.
    Spare* place = &spares[0];
    for (Spare& s : spares)
      if (!s.block || (place->block && s.bytes < place->bytes)) place = &s;
    if (!place->block || place->bytes < bytes) std::swap(*place, dropped);
  }
  if (dropped.block) munmap(dropped.block, dropped.bytes);
}
#endif

}  // namespace

void* grow(void* block, std::size_t used, std::size_t& bytes, std::size_t wanted) {
#if defined(__linux__)
  if (wanted >= kMappedFrom) {
    void* grown;
    std::size_t size;
    if (bytes >= kMappedFrom) {
      size = mapped_size(wanted);
      grown = mremap(block, bytes, size, MREMAP_MAYMOVE);
      if (grown != MAP_FAILED) advise_large_pages(grown, size);
    } else {
      size = mapped_size(std::max(wanted, kFirstMapping));
      if (Spare spare = take_spare(); spare.block) {
        grown = spare.block;
        if (spare.bytes < size) {
          grown = mremap(spare.block, spare.bytes, size, MREMAP_MAYMOVE);
          if (grown == MAP_FAILED) munmap(spare.block, spare.bytes);
        } else {
          size = spare.bytes;
        }
      } else {
        grown = map_aligned(size);
      }
      if (grown != MAP_FAILED) {
        // Advised before the first write, which would otherwise fault in small pages.
        advise_large_pages(grown, size);
        if (used > 0) std::memcpy(grown, block, used);
        std::free(block);
      }
    }
    if (grown == MAP_FAILED) throw std::bad_alloc();
    bytes = size;
    return grown;
  }
#endif
  (void)used;
  void* grown = std::realloc(block, wanted);
  if (!grown) throw std::bad_alloc();
  bytes = wanted;
  return grown;
}

void release(void* block, std::size_t bytes) {
  if (!block) return;
#if defined(__linux__)
  if (bytes >= kMappedFrom) {
    keep_spare(block, bytes);
    return;
  }
#endif
  (void)bytes;
  std::free(block);
}

}  // namespace plain_memory
