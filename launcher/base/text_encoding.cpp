#include "launcher/base/text_encoding.h"

#include <vector>

#include "launcher/base/lib_error.h"

namespace kestrova {

namespace {

// Code page 1252's characters 0x80 to 0x9F; 0 where the page has none.
constexpr uint16_t kHighControls[32] = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

char AnsiFromWide(uint32_t c) {
  if (c < 0x80 || (c >= 0xA0 && c <= 0xFF)) return char(c);
  for (int i = 0; i < 32; ++i)
    if (kHighControls[i] && kHighControls[i] == c) return char(0x80 + i);
  return '?';
}

size_t MarkLength(uint8_t encoding) {
  switch (encoding & 0x0F) {
    case kTextUtf8: return 3;
    case kTextUtf16Le:
    case kTextUtf16Be: return 2;
    default: return 0;
  }
}

// The text's units: bytes for ANSI and UTF-8 (UTF-8 decoded later), 16-bit
// units for UTF-16. False for a single trailing byte of UTF-16.
bool Units(const uint8_t* bytes, size_t length, uint8_t encoding, std::vector<uint32_t>* units) {
  uint8_t kind = encoding & 0x0F;
  if (kind == kTextUtf16Le || kind == kTextUtf16Be) {
    if (length % 2) return false;
    units->reserve(length / 2);
    for (size_t i = 0; i + 1 < length; i += 2)
      units->push_back(kind == kTextUtf16Le ? uint32_t(bytes[i] | bytes[i + 1] << 8)
                                            : uint32_t(bytes[i] << 8 | bytes[i + 1]));
    return true;
  }
  units->assign(bytes, bytes + length);
  return true;
}

// Strict UTF-8 of one to three bytes; surrogate halves are refused too.
bool DecodeUtf8(const std::vector<uint32_t>& bytes, std::vector<uint32_t>* chars) {
  chars->reserve(bytes.size());
  for (size_t i = 0; i < bytes.size();) {
    uint32_t b = bytes[i];
    if (b < 0x80) {
      chars->push_back(b);
      ++i;
      continue;
    }
    size_t more;
    uint32_t c, least;
    if ((b & 0xE0) == 0xC0) {
      more = 1, c = b & 0x1F, least = 0x80;
    } else if ((b & 0xF0) == 0xE0) {
      more = 2, c = b & 0x0F, least = 0x800;
    } else {
      return false;  // a stray continuation byte, or a four-byte lead or longer
    }
    if (i + more >= bytes.size()) return false;  // truncated
    for (size_t k = 1; k <= more; ++k) {
      uint32_t next = bytes[i + k];
      if ((next & 0xC0) != 0x80) return false;
      c = c << 6 | (next & 0x3F);
    }
    if (c < least || (c >= 0xD800 && c <= 0xDFFF)) return false;
    chars->push_back(c);
    i += more + 1;
  }
  return true;
}

uint8_t StyleOf(const std::vector<uint32_t>& chars) {
  for (size_t i = 0; i < chars.size(); ++i) {
    bool next = i + 1 < chars.size();
    if (chars[i] == '\r') return next && chars[i + 1] == '\n' ? kTextLineCrLf : kTextLineCr;
    if (chars[i] == '\n') return next && chars[i + 1] == '\r' ? kTextLineLfCr : kTextLineLf;
  }
  return kTextLineCrLf;
}

// Line ends of the style become CR LF; others pass as they are.
std::vector<uint32_t> NormaliseLineEnds(const std::vector<uint32_t>& chars, uint8_t style) {
  std::vector<uint32_t> out;
  out.reserve(chars.size() + chars.size() / 8 + 2);
  for (size_t i = 0; i < chars.size(); ++i) {
    uint32_t c = chars[i];
    bool next = i + 1 < chars.size();
    if (style == kTextLineLf && c == '\n') {
      out.push_back('\r');
      out.push_back('\n');
    } else if (style == kTextLineCr && c == '\r') {
      out.push_back('\r');
      out.push_back('\n');
    } else if (style == kTextLineLfCr && c == '\n' && next && chars[i + 1] == '\r') {
      out.push_back('\r');
      out.push_back('\n');
      ++i;
    } else {
      out.push_back(c);
    }
  }
  return out;
}

// The characters of a text after its mark: bytes for ANSI, code points
// (UTF-16 units paired) otherwise. False on a decoding error.
bool Decode(const uint8_t* input, size_t length, uint8_t encoding, std::vector<uint32_t>* chars) {
  size_t mark = MarkLength(encoding);
  if (mark > length) mark = length;
  std::vector<uint32_t> units;
  if (!Units(input + mark, length - mark, encoding, &units)) return false;
  if ((encoding & 0x0F) == kTextUtf8) return DecodeUtf8(units, chars);
  *chars = std::move(units);
  return true;
}

}  // namespace

uint8_t DetectTextEncoding(const uint8_t* bytes, size_t length) {
  uint8_t kind = kTextAnsi;
  if (!bytes) return kind;
  if (length >= 3 && bytes[0] == 0xEF && bytes[1] == 0xBB && bytes[2] == 0xBF) {
    kind = kTextUtf8;
  } else if (length >= 2 && bytes[0] == 0xFF && bytes[1] == 0xFE) {
    kind = kTextUtf16Le;
  } else if (length >= 2 && bytes[0] == 0xFE && bytes[1] == 0xFF) {
    kind = kTextUtf16Be;
  }
  // CR and LF are single bytes in UTF-8, so the units serve for the style.
  size_t mark = MarkLength(kind);
  std::vector<uint32_t> units;
  size_t even = (kind == kTextUtf16Le || kind == kTextUtf16Be) ? (length - mark) & ~size_t(1) : length - mark;
  Units(bytes + mark, even, kind, &units);
  return uint8_t(kind | StyleOf(units));
}

bool ConvertTextToAnsi(std::string* out, size_t* outLength, const uint8_t* input, size_t inputLength,
                       uint8_t encoding) {
  if (!input) {
    SetLibError(kLibNullArgument);
    return false;
  }
  if (inputLength == 0) {
    SetLibError(kLibEmptyString);
    return false;
  }
  if (encoding == 0) encoding = DetectTextEncoding(input, inputLength);
  uint8_t kind = encoding & 0x0F;
  uint8_t style = encoding & 0xF0;
  if (kind < kTextAnsi || kind > kTextUtf16Be || style > kTextLineLfCr) {
    SetLibError(kLibBadTextType);
    return false;
  }
  std::vector<uint32_t> chars;
  if (!Decode(input, inputLength, encoding, &chars)) {
    SetLibError(kLibTextConversion);
    return false;
  }
  chars = NormaliseLineEnds(chars, style);
  std::string text;
  if (kind == kTextAnsi) {
    text.assign(chars.begin(), chars.end());
  } else {
    // Characters above 16 bits are surrogate pairs of UTF-16 already split,
    // or none at all (UTF-8 here stops at three bytes): convert in 16 bits,
    // pairing surrogates so that a pair becomes one unknown character.
    std::vector<uint16_t> wide;
    wide.reserve(chars.size());
    for (size_t i = 0; i < chars.size(); ++i) {
      uint32_t c = chars[i];
      if (c >= 0xD800 && c <= 0xDBFF && i + 1 < chars.size() && chars[i + 1] >= 0xDC00 && chars[i + 1] <= 0xDFFF)
        ++i;
      wide.push_back(uint16_t(c));
    }
    ConvertWideToAnsi(&text, wide.data(), wide.size());
  }
  if (outLength) *outLength = text.size();
  if (out) *out = std::move(text);
  SetLibError(kLibOk);
  return true;
}

void ConvertWideToAnsi(std::string* out, const uint16_t* wide, size_t count) {
  out->clear();
  out->reserve(count);
  for (size_t i = 0; i < count; ++i) out->push_back(AnsiFromWide(wide[i]));
}

}  // namespace kestrova
