/*
 * Compresses and expands byte buffers in two formats: zlib streams, and LZW with codes of 9 to 12
 * bits packed high bit first. The four conversions take the output capacity in *length and, on
 * success, replace it with the size produced and return that size; on -1 *length keeps its value,
 * though the output may be partly written. LZW sends no table: encoder and decoder build it from
 * the codes, so they must widen codes and restart at matching points or the rest of the stream is
 * misread.
 */
#include "engine/base/compression.h"

#include <zlib.h>

#include <cstdint>
#include <cstring>

namespace {

constexpr int kFirstWidth = 9;
constexpr int32_t kFirstEntry = 256;
constexpr int32_t kDictionarySize = 4096;
// The decoder adds its entries one code after the encoder, so it restarts
// when its own count reaches this.
constexpr int32_t kDecoderRestart = kDictionarySize - 2;
constexpr int16_t kNone = -1;

bool ArgumentsUsable(const void* dst, const uint32_t* length, const void* src, uint32_t srcLength) {
  if (!length) return false;
  if (srcLength > 0 && !src) return false;
  if (*length > 0 && !dst) return false;
  return true;
}

// MSB-first bit packing into a bounded buffer.
struct BitWriter {
  unsigned char* out;
  uint32_t capacity;
  uint32_t used = 0;
  uint32_t bits = 0;
  int count = 0;
  bool overflow = false;

  void PutByte(unsigned char byte) {
    if (used >= capacity) {
      overflow = true;
      return;
    }
    out[used++] = byte;
  }
  // At most 7 bits wait from the last call, so a 12-bit code makes 19 and fits in bits. Code 97 at
  // width 9 writes 0x30 and leaves a single 1 bit; code 256 then writes 0xC0 and leaves two zero
  // bits, which Flush pads to 0x00.
  void Put(uint32_t code, int width) {
    bits = (bits << width) | code;
    count += width;
    while (count >= 8) {
      count -= 8;
      PutByte(static_cast<unsigned char>(bits >> count));
    }
    bits &= (1u << count) - 1;
  }
  void Flush() {
    if (count > 0) PutByte(static_cast<unsigned char>(bits << (8 - count)));
    count = 0;
    bits = 0;
  }
};

struct BitReader {
  const unsigned char* in;
  uint32_t size;
  uint32_t pos = 0;
  uint32_t bits = 0;
  int count = 0;

  // False when the code's bits are not all present.
  bool Get(int width, int32_t* code) {
    while (count < width) {
      if (pos >= size) return false;
      bits = (bits << 8) | in[pos++];
      count += 8;
    }
    count -= width;
    *code = static_cast<int32_t>((bits >> count) & ((1u << width) - 1));
    bits &= (1u << count) - 1;
    return true;
  }
};

// Each string's extensions are a list of children linked through siblings,
// searched by suffix byte.
struct EncoderDictionary {
  uint8_t suffix[kDictionarySize];
  int16_t child[kDictionarySize];
  int16_t sibling[kDictionarySize];
  int32_t next;
  int width;

  void Reset() {
    for (int32_t i = 0; i < kFirstEntry; ++i) {
      suffix[i] = static_cast<uint8_t>(i);
      child[i] = kNone;
      sibling[i] = kNone;
    }
    next = kFirstEntry;
    width = kFirstWidth;
  }
};

struct DecoderDictionary {
  uint8_t suffix[kDictionarySize];
  int16_t prefix[kDictionarySize];
  int32_t next;
  int width;

  void Reset() {
    for (int32_t i = 0; i < kFirstEntry; ++i) {
      suffix[i] = static_cast<uint8_t>(i);
      prefix[i] = kNone;
    }
    next = kFirstEntry;
    width = kFirstWidth;
  }
};

// Bounded output of the decoder.
struct ByteSink {
  unsigned char* out;
  uint32_t capacity;
  uint32_t used = 0;

  bool Put(unsigned char byte) {
    if (used >= capacity) return false;
    out[used++] = byte;
    return true;
  }
  // Writes the string of code in order; false when it does not fit. Prefix
  // codes always decrease, so the chain ends within the table's size.
  bool PutString(const DecoderDictionary& dict, int32_t code, uint8_t* first) {
    // The chain runs from the last byte back to the root, so it is stacked and popped; the root's
    // byte is handed out through first.
    uint8_t stack[kDictionarySize];
    int depth = 0;
    while (code != kNone && depth < kDictionarySize) {
      stack[depth++] = dict.suffix[code];
      code = dict.prefix[code];
    }
    *first = stack[depth - 1];
    // Checked before the first byte is copied, so a string is written whole or not at all. used
    // never passes capacity, so the subtraction cannot wrap.
    if (static_cast<uint32_t>(depth) > capacity - used) return false;
    while (depth > 0) out[used++] = stack[--depth];
    return true;
  }
};

int32_t Finish(uint32_t produced, uint32_t* length) {
  if (produced > INT32_MAX) return -1;
  *length = produced;
  return static_cast<int32_t>(produced);
}

}  // namespace

int32_t CompressZlib(void* dst, uint32_t* length, const void* src, uint32_t srcLength) {
  if (!ArgumentsUsable(dst, length, src, srcLength)) return -1;
  unsigned char empty = 0;
  uLongf produced = *length;
  int result = compress(dst ? static_cast<Bytef*>(dst) : &empty, &produced,
                        src ? static_cast<const Bytef*>(src) : &empty, srcLength);
  if (result != Z_OK) return -1;
  return Finish(static_cast<uint32_t>(produced), length);
}

int32_t UncompressZlib(void* dst, uint32_t* length, const void* src, uint32_t srcLength) {
  if (!ArgumentsUsable(dst, length, src, srcLength)) return -1;
  unsigned char empty = 0;
  // zlib inflates into a byte of its own when given no room, and reports a
  // stream of exactly one byte as success with nothing produced: give it one
  // byte of ours instead, so that any byte at all fails a capacity of 0.
  unsigned char spare = 0;
  const bool noRoom = *length == 0;
  uLongf produced = noRoom ? 1 : *length;
  int result = uncompress(noRoom ? &spare : static_cast<Bytef*>(dst), &produced,
                          src ? static_cast<const Bytef*>(src) : &empty, srcLength);
  if (result != Z_OK || (noRoom && produced != 0)) return -1;
  return Finish(static_cast<uint32_t>(produced), length);
}

uint32_t LZWCompressBound(uint32_t srcLength) {
  // Each code covers at least one source byte and takes at most 12 bits; the extra byte covers
  // rounding. 3 bytes give 36 / 8 + 1 = 5. The product is formed in 64 bits so that it cannot
  // wrap.
  uint64_t bound = static_cast<uint64_t>(srcLength) * 12 / 8 + 1;
  return bound > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(bound);
}

int32_t CompressLZW(void* dst, uint32_t* length, const void* src, uint32_t srcLength) {
  if (length && srcLength == 0) return Finish(0, length);
  if (!ArgumentsUsable(dst, length, src, srcLength)) return -1;
  const unsigned char* in = static_cast<const unsigned char*>(src);
  EncoderDictionary dict;
  dict.Reset();
  BitWriter writer{static_cast<unsigned char*>(dst), *length};
  int32_t w = in[0];
  for (uint32_t i = 1; i < srcLength && !writer.overflow; ++i) {
    uint8_t c = in[i];
    // Ends up at the tail of w's list of children, where a new entry is linked; kNone means w has
    // no children yet.
    int32_t last = kNone;
    int32_t entry = dict.child[w];
    while (entry != kNone && dict.suffix[entry] != c) {
      last = entry;
      entry = dict.sibling[entry];
    }
    if (entry != kNone) {
      w = entry;
      continue;
    }
    writer.Put(static_cast<uint32_t>(w), dict.width);
    int32_t added = dict.next;
    dict.suffix[added] = c;
    dict.child[added] = kNone;
    dict.sibling[added] = kNone;
    if (last == kNone)
      dict.child[w] = static_cast<int16_t>(added);
    else
      dict.sibling[last] = static_cast<int16_t>(added);
    ++dict.next;
    // Storing entry 511 makes next 512, and the following code goes out in 10 bits. Entry 4095
    // makes it 4096: width reaches 13 for a moment, and Reset puts it back to 9 before anything is
    // written.
    if (dict.next == (1 << dict.width)) ++dict.width;
    if (dict.next == kDictionarySize) dict.Reset();
    w = c;
  }
  writer.Put(static_cast<uint32_t>(w), dict.width);
  writer.Flush();
  if (writer.overflow) return -1;
  return Finish(writer.used, length);
}

int32_t DecompressLZW(void* dst, uint32_t* length, const void* src, uint32_t srcLength) {
  if (length && srcLength == 0) return Finish(0, length);
  if (!ArgumentsUsable(dst, length, src, srcLength)) return -1;
  DecoderDictionary dict;
  dict.Reset();
  BitReader reader{static_cast<const unsigned char*>(src), srcLength};
  ByteSink sink{static_cast<unsigned char*>(dst), *length};

  int32_t code;
  if (!reader.Get(dict.width, &code)) return Finish(0, length);
  if (code >= kFirstEntry) return -1;
  if (!sink.Put(static_cast<uint8_t>(code))) return -1;
  int32_t previous = code;
  uint8_t previousFirst = static_cast<uint8_t>(code);

  // The zero bits Flush adds are at most 7, fewer than any code's width, so they end the loop
  // instead of being decoded.
  while (reader.Get(dict.width, &code)) {
    // Keeps codes from the stream inside the filled part of the table; next itself is allowed for
    // the case below. The bytes "aaa" are sent as 97, 256: when 256 arrives next is still 256, and
    // "a" plus its first byte is written.
    if (code > dict.next) return -1;
    uint8_t first;
    if (code == dict.next) {
      // The entry being defined by this very code: the previous string plus
      // its own first byte.
      if (!sink.PutString(dict, previous, &first)) return -1;
      if (!sink.Put(previousFirst)) return -1;
    } else if (!sink.PutString(dict, code, &first)) {
      return -1;
    }
    // The encoder reached 4096 and restarted right after sending this code, so no entry is added
    // here and the following code is a plain byte in 9 bits.
    if (dict.next == kDecoderRestart) {
      dict.Reset();
      if (!reader.Get(dict.width, &code)) break;
      if (code >= kFirstEntry) return -1;
      if (!sink.Put(static_cast<uint8_t>(code))) return -1;
      previous = code;
      previousFirst = static_cast<uint8_t>(code);
      continue;
    }
    dict.prefix[dict.next] = static_cast<int16_t>(previous);
    dict.suffix[dict.next] = first;
    ++dict.next;
    // The + 1 makes up for the decoder's lag: after 256 codes next is 511 here and 512 in the
    // encoder, and both go to 10 bits.
    if (dict.next + 1 == (1 << dict.width)) ++dict.width;
    previous = code;
    previousFirst = first;
  }
  return Finish(sink.used, length);
}
