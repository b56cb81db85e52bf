/*
 * Backs PlainBuffer with the C heap, where a null block makes realloc allocate afresh.
 */
#include "database/plain_buffer.h"

#include <cstdlib>
#include <new>

namespace plain_memory {

void* grow(void* block, std::size_t used, std::size_t& bytes, std::size_t wanted) {
  (void)used;  // realloc keeps the contents
  void* grown = std::realloc(block, wanted);
  // The old block is still valid and `bytes` unchanged, so the buffer keeps its contents.
  if (!grown) throw std::bad_alloc();
  bytes = wanted;
  return grown;
}

void release(void* block, std::size_t bytes) {
  (void)bytes;
  std::free(block);
}

}  // namespace plain_memory
