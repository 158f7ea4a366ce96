// Code page 1252 <-> UTF-8 at the layer's edge.
#include <cstdint>
#include <string>

#include "host_internal.h"

namespace {

// Code points of bytes 0x80..0x9F; 0 where the code page has no character.
const uint16_t kHighControls[32] = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

// Writes one, two or three bytes; 0x20AC becomes E2 82 AC. There is no four-byte form, so cp must
// stay below 0x10000, which bytes, table entries and 0xFFFD all do.
void AppendUtf8(std::string& out, uint32_t cp) {
  if (cp < 0x80) {
    out += char(cp);
  } else if (cp < 0x800) {
    out += char(0xC0 | (cp >> 6));
    out += char(0x80 | (cp & 0x3F));
  } else {
    out += char(0xE0 | (cp >> 12));
    out += char(0x80 | ((cp >> 6) & 0x3F));
    out += char(0x80 | (cp & 0x3F));
  }
}

int Cp1252FromCodePoint(uint32_t cp) {
  // These bytes equal their code points. A code point in 0x80..0x9F is searched for in the table
  // instead, matches no entry and gives -1.
  if (cp < 0x80 || (cp >= 0xA0 && cp <= 0xFF)) return int(cp);
  for (int i = 0; i < 32; ++i)
    if (kHighControls[i] && kHighControls[i] == cp) return 0x80 + i;
  return -1;
}

}  // namespace

std::string HostUtf8FromCp1252(const char* text) {
  std::string out;
  if (!text) return out;
  for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); *p; ++p) {
    uint32_t cp = *p;
    // A byte without a character, such as 0x81, becomes U+FFFD, so the loss stays visible in the
    // result.
    if (cp >= 0x80 && cp < 0xA0) cp = kHighControls[cp - 0x80] ? kHighControls[cp - 0x80] : 0xFFFD;
    AppendUtf8(out, cp);
  }
  return out;
}

// Characters the code page cannot hold are dropped, as a keyboard layout
// without them would give nothing.
std::string HostCp1252FromUtf8(const char* text) {
  std::string out;
  if (!text) return out;
  const unsigned char* p = reinterpret_cast<const unsigned char*>(text);
  while (*p) {
    uint32_t cp;
    int extra;
    if (*p < 0x80) {
      cp = *p;
      extra = 0;
    } else if ((*p & 0xE0) == 0xC0) {
      cp = *p & 0x1F;
      extra = 1;
    } else if ((*p & 0xF0) == 0xE0) {
      cp = *p & 0x0F;
      extra = 2;
    } else if ((*p & 0xF8) == 0xF0) {
      cp = *p & 0x07;
      extra = 3;
    } else {
      // A stray continuation byte, or 0xF8 and above, cannot start a sequence and is skipped
      // alone.
      ++p;
      continue;
    }
    ++p;
    bool ok = true;
    for (int i = 0; i < extra; ++i) {
      // The terminating zero fails this test too, so a cut-off sequence does not run past the end.
      // p stays on the offending byte, which is then read as a new start.
      if ((*p & 0xC0) != 0x80) {
        ok = false;
        break;
      }
      cp = (cp << 6) | (*p & 0x3F);
      ++p;
    }
    if (!ok) continue;
    int b = Cp1252FromCodePoint(cp);
    // Leaves out zero as well as -1, so the result holds no embedded terminator.
    if (b > 0) out += char(b);
  }
  return out;
}
