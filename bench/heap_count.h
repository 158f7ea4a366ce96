// Counts the bytes live on the heap while HeapCounting is on, for the
// benchmarks that report a decoder's memory: malloc, calloc, realloc and free
// of the whole program (operator new ends in malloc too) pass through it.
// Linked into a benchmark program, it replaces the C library's allocator
// entry points for that program only.
#pragma once

#include <atomic>
#include <cstdint>

extern std::atomic<bool> HeapCounting;
extern std::atomic<int64_t> HeapBytesLive;
