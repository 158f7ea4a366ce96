// Whole-buffer codecs: zlib's one-call functions and the engine's own LZW.
//
// Rules: every call takes the capacity of dst through *length and leaves the
// produced length there; it returns that length, or -1 on any failure (dst
// too small, corrupt or truncated input, bad arguments), after which the
// contents of dst and *length are not meaningful. The calls keep no state
// between them, so different buffers may be coded on different threads.
//
// LZW stream: codes packed most significant bit first with no header, clear
// or end code; the last byte is padded with zero bits. Codes 0-255 are the
// single bytes, 256 up the dictionary entries in order; widths run from 9 to
// 12 bits. The encoder widens when its next free code reaches 2^width and
// starts a new dictionary (silently) when it reaches 4096; the decoder, one
// entry behind, widens at next + 1 == 2^width and restarts at next == 4094,
// where a single-byte code must follow.
#pragma once

#include <cstdint>

// zlib at its default level.
[[nodiscard]] int32_t CompressZlib(void* dst, uint32_t* length, const void* src, uint32_t srcLength);
[[nodiscard]] int32_t UncompressZlib(void* dst, uint32_t* length, const void* src, uint32_t srcLength);

// The largest LZW output for srcLength bytes: 12 bits a byte, plus one byte.
[[nodiscard]] uint32_t LZWCompressBound(uint32_t srcLength);

// Empty input gives 0. A capacity of LZWCompressBound(srcLength) always
// suffices.
[[nodiscard]] int32_t CompressLZW(void* dst, uint32_t* length, const void* src, uint32_t srcLength);
// Empty input, or input too short to hold one code, gives 0. A code beyond
// the next free code, a first code (at the start or after a restart) above
// 255, or output beyond the capacity gives -1. Reads stop at the end of src;
// a code whose bits are not all there ends the data.
[[nodiscard]] int32_t DecompressLZW(void* dst, uint32_t* length, const void* src, uint32_t srcLength);
