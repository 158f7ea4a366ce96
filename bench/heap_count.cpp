/*
 * Adds a block's usable size to one atomic total when it is handed out and takes it off when it is
 * given back, while counting is on; glibc's own __libc_ functions do the allocating.
 */
#include "bench/heap_count.h"

#include <malloc.h>

#include <cstddef>

extern "C" void* __libc_malloc(size_t);
extern "C" void* __libc_calloc(size_t, size_t);
extern "C" void* __libc_realloc(void*, size_t);
extern "C" void __libc_free(void*);

std::atomic<bool> HeapCounting{false};
std::atomic<int64_t> HeapBytesLive{0};

namespace {

void Count(void* p, int sign) {
  if (p && HeapCounting.load(std::memory_order_relaxed))
    HeapBytesLive.fetch_add(sign * static_cast<int64_t>(malloc_usable_size(p)), std::memory_order_relaxed);
}

}  // namespace

extern "C" void* malloc(size_t n) {
  void* p = __libc_malloc(n);
  Count(p, 1);
  return p;
}
extern "C" void* calloc(size_t n, size_t size) {
  void* p = __libc_calloc(n, size);
  Count(p, 1);
  return p;
}
extern "C" void* realloc(void* old, size_t n) {
  // Measured before the call, since realloc may free the old block.
  Count(old, -1);
  void* p = __libc_realloc(old, n);
  Count(p, 1);
  return p;
}
extern "C" void free(void* p) {
  Count(p, -1);
  __libc_free(p);
}
