/*
 * Walks a printf-style format byte by byte, parses each conversion into a fresh Spec, fetches its
 * argument and lets a field writer lay out padding, sign and digits or text. Every printed
 * character goes through Output::Put, which counts what the sink accepts and remembers a refusal,
 * so the writers need no stop handling of their own. A field is measured before its first
 * character is sent, because right-aligned padding goes out first. Integer digits are made here,
 * while floating-point digits come from snprintf and are then padded here.
 */
#include "engine/base/format_print.h"

#include <climits>
#include <cmath>
#include <cstddef>
#include <cstdio>
#include <cstring>

namespace {

// Code points of bytes 0x80..0x9F; 0 where the code page has no character.
const uint16_t kCp1252High[32] = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

// The code page 1252 byte of a 16-bit character, or -1 when it has none.
int Cp1252FromWide(unsigned wc) {
  // These characters equal their byte. 0x80 to 0x9F is left to the table, so U+0085 has no byte,
  // while U+20AC gives 0x80 and U+2122, at index 25, gives 0x99.
  if (wc < 0x80 || (wc >= 0xA0 && wc <= 0xFF)) return int(wc);
  for (int i = 0; i < 32; ++i)
    if (kCp1252High[i] && kCp1252High[i] == wc) return 0x80 + i;
  return -1;
}

// Wide text is read through memcpy: a counted record's buffer need not be
// aligned for char16_t.
unsigned WideAt(const void* text, size_t index) {
  char16_t wc;
  std::memcpy(&wc, static_cast<const char*>(text) + index * sizeof wc, sizeof wc);
  return wc;
}

// Precision beyond which a double has no further non-zero digit: its exact
// expansion has at most 1074 fractional and 767 significant digits. Larger
// precisions are formatted at this one and the remaining zeros added.
const int kFloatPrecisionCap = 1100;
// Sign, 309 integer digits, point, the capped fraction and an exponent.
const size_t kFloatBufferSize = 1536;

const char kNullText[] = "(null)";

// What a size means depends on the conversion: kLong and kWide both select 16-bit text for c, s
// and Z, but kWide leaves integers at int.
enum class Size { kNone, kChar, kShort, kLong, k64, kBig, kWide };

struct Spec {
  bool left = false;
  bool plus = false;
  bool space = false;
  bool alt = false;
  bool zero = false;
  int width = 0;
  // Absent must differ from 0, which is a real precision: it prints the value 0 as no digits and a
  // string as nothing.
  int precision = -1;  // -1: none given
  Size size = Size::kNone;
};

// Working state of one run.
struct Output {
  FormatSink sink;
  void* context;
  int64_t count = 0;
  bool stopped = false;

  // A refused character is not counted, and stopped stays set, so later calls return before
  // reaching the sink.
  bool Put(int ch) {
    if (stopped) return false;
    if (sink(ch, context) == 0) {
      stopped = true;
      return false;
    }
    ++count;
    return true;
  }
  // A count of zero or less prints nothing. The loop ends at the first refusal, so a huge width
  // does not keep spinning once the sink is full.
  void Repeat(int ch, int64_t n) {
    while (n-- > 0 && Put(ch)) {
    }
  }
  void Text(const char* text, size_t n) {
    // The cast hands bytes to the sink as 0 to 255; a signed char would turn 0x80 and above
    // negative.
    for (size_t i = 0; i < n && Put(static_cast<unsigned char>(text[i])); ++i) {
    }
  }
};

// Spaces before (or after, with '-') a field of `length` characters.
int64_t Padding(const Spec& spec, int64_t length) { return spec.width > length ? spec.width - length : 0; }

// The '0' flag has no effect here: text is padded with spaces only.
void PlainField(Output& out, const Spec& spec, const char* text, size_t n) {
  int64_t pad = Padding(spec, int64_t(n));
  if (!spec.left) out.Repeat(' ', pad);
  out.Text(text, n);
  if (spec.left) out.Repeat(' ', pad);
}

// A narrow string of at most `limit` characters, never reading past a 0.
void NarrowString(Output& out, const Spec& spec, const char* text, size_t limit) {
  // The limit is tested before text[n] is read, so a text with a precision needs no terminator:
  // "%.3s" reads at most 3 bytes.
  if (spec.precision >= 0 && size_t(spec.precision) < limit) limit = size_t(spec.precision);
  size_t n = 0;
  while (n < limit && text[n]) ++n;
  PlainField(out, spec, text, n);
}

// A wide text of at most `limit` characters; it ends at the first character
// the code page lacks, and at a 0 unless the text is counted.
void WideString(Output& out, const Spec& spec, const void* text, size_t limit, bool counted) {
  if (spec.precision >= 0 && size_t(spec.precision) < limit) limit = size_t(spec.precision);
  // The first pass only measures, since the padding depends on how many characters convert. The
  // second converts the same n characters, so it cannot meet one without a byte.
  size_t n = 0;
  while (n < limit) {
    unsigned wc = WideAt(text, n);
    if ((!counted && wc == 0) || Cp1252FromWide(wc) < 0) break;
    ++n;
  }
  int64_t pad = Padding(spec, int64_t(n));
  if (!spec.left) out.Repeat(' ', pad);
  for (size_t i = 0; i < n && out.Put(Cp1252FromWide(WideAt(text, i))); ++i) {
  }
  if (spec.left) out.Repeat(' ', pad);
}

// The order is spaces, prefix, padding zeros, precision zeros, digits, spaces. "%8.5d" with -42
// has 2 digits, 3 precision zeros and a sign, 6 in all, so 2 spaces go out first and then
// "-00042".
void Integer(Output& out, const Spec& spec, uint64_t magnitude, bool negative, bool isSigned, unsigned base,
             bool upper) {
  const char* digitSet = upper ? "0123456789ABCDEF" : "0123456789abcdef";
  char digits[24];  // 22 octal digits for 64 bits
  int ndigits = 0;
  // The value 0 with an explicit precision of 0 gives no digits. Otherwise the loop body runs at
  // least once, so 0 gives "0".
  if (magnitude != 0 || spec.precision != 0) {
    char reversed[24];
    do {
      reversed[ndigits++] = digitSet[magnitude % base];
      magnitude /= base;
    } while (magnitude != 0);
    for (int i = 0; i < ndigits; ++i) digits[i] = reversed[ndigits - 1 - i];
  }
  bool zeroValue = ndigits == 0 || (ndigits == 1 && digits[0] == '0');

  int64_t zeros = spec.precision > ndigits ? int64_t(spec.precision) - ndigits : 0;
  // '#' only ensures that an octal number starts with 0: 8 becomes "010", but "%#.3o" already gets
  // its zero from the precision, and a plain 0 stays "0".
  if (base == 8 && spec.alt && zeros == 0 && (ndigits == 0 || digits[0] != '0')) zeros = 1;

  char prefix[2];
  int nprefix = 0;
  if (isSigned) {
    if (negative)
      prefix[nprefix++] = '-';
    else if (spec.plus)
      prefix[nprefix++] = '+';
    else if (spec.space)
      prefix[nprefix++] = ' ';
  }
  // Callers set isSigned only with base 10, so a sign and 0x never meet and two characters of
  // prefix are enough.
  if (base == 16 && spec.alt && !zeroValue) {
    prefix[nprefix++] = '0';
    prefix[nprefix++] = upper ? 'X' : 'x';
  }

  int64_t pad = Padding(spec, nprefix + zeros + ndigits);
  // '0' gives way to '-' and to an explicit precision. Its zeros follow the prefix: "%+06d" with
  // 42 prints "+00042".
  bool zeroPad = spec.zero && !spec.left && spec.precision < 0;
  if (!spec.left && !zeroPad) out.Repeat(' ', pad);
  out.Text(prefix, size_t(nprefix));
  if (zeroPad) out.Repeat('0', pad);
  out.Repeat('0', zeros);
  out.Text(digits, size_t(ndigits));
  if (spec.left) out.Repeat(' ', pad);
}

void Float(Output& out, const Spec& spec, char conv, double value) {
  // The longest format, such as "%+ #.*f", takes 7 characters and the terminator, which fills the
  // array. Width, '-' and '0' stay out of it because they are handled below.
  char format[8];
  int nf = 0;
  format[nf++] = '%';
  if (spec.plus) format[nf++] = '+';
  if (spec.space) format[nf++] = ' ';
  if (spec.alt) format[nf++] = '#';
  format[nf++] = '.';
  format[nf++] = '*';
  format[nf++] = conv;
  format[nf] = 0;

  // A precision of -1 is passed on as it is: snprintf takes a negative '*' as none given and uses
  // 6. For "%.1200f" it gets 1100 and extra becomes 100.
  int precision = spec.precision;
  int64_t extra = 0;
  if (precision > kFloatPrecisionCap) {
    extra = int64_t(precision) - kFloatPrecisionCap;
    precision = kFloatPrecisionCap;
  }
  char text[kFloatBufferSize];
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
  int n = std::snprintf(text, sizeof text, format, precision, value);
#pragma GCC diagnostic pop
  if (n < 0) return;
  if (size_t(n) >= sizeof text) n = int(sizeof text - 1);

  bool finite = std::isfinite(value);
  // Where the zeros beyond the cap go: before the exponent, or at the end.
  size_t split = size_t(n);
  // Without '#', g drops trailing zeros, and an infinity or NaN has no digits to extend, so
  // neither gets extra zeros.
  if (!finite || (!spec.alt && (conv == 'g' || conv == 'G'))) {
    extra = 0;
  } else if (extra > 0) {
    for (size_t i = 0; i < size_t(n); ++i)
      if (text[i] == 'e' || text[i] == 'E') split = i;
  }

  // The sign is split off so that zeros can go between it and the digits: "%08.1f" with -1.5
  // prints "-00001.5". Infinity and NaN are padded with spaces.
  size_t nsign = (n > 0 && (text[0] == '-' || text[0] == '+' || text[0] == ' ')) ? 1 : 0;
  int64_t pad = Padding(spec, int64_t(n) + extra);
  bool zeroPad = spec.zero && !spec.left && finite;
  if (!spec.left && !zeroPad) out.Repeat(' ', pad);
  out.Text(text, nsign);
  if (zeroPad) out.Repeat('0', pad);
  out.Text(text + nsign, split - nsign);
  out.Repeat('0', extra);
  out.Text(text + split, size_t(n) - split);
  if (spec.left) out.Repeat(' ', pad);
}

// Reads a run of digits, saturating rather than overflowing.
int Digits(const unsigned char*& f) {
  int value = 0;
  for (; *f >= '0' && *f <= '9'; ++f) {
    int d = *f - '0';
    // The test runs before the multiplication: 214748364 followed by 7 still gives INT_MAX
    // exactly, followed by 8 it saturates. Further digits are consumed but leave INT_MAX in place.
    value = value > (INT_MAX - d) / 10 ? INT_MAX : value * 10 + d;
  }
  return value;
}

int Saturated(int64_t count) { return count > INT_MAX ? INT_MAX : int(count); }

}  // namespace

int FormatToCallback(FormatSink sink, void* context, const char* format, va_list args) {
  if (!sink) return 0;
  Output out{sink, context};
  va_list ap;
  // Arguments are taken from a copy, so the caller's list is not advanced and remains the caller's
  // to end.
  va_copy(ap, args);
  const unsigned char* f = reinterpret_cast<const unsigned char*>(format ? format : "");

  while (*f && !out.stopped) {
    if (*f != '%') {
      out.Put(*f++);
      continue;
    }
    ++f;
    Spec spec;
    // Flags may repeat and come in any order. A leading 0 is taken here, so in "%05d" the width is
    // 5.
    for (bool flags = true; flags; ) {
      switch (*f) {
        case '-': spec.left = true; ++f; break;
        case '+': spec.plus = true; ++f; break;
        case ' ': spec.space = true; ++f; break;
        case '#': spec.alt = true; ++f; break;
        case '0': spec.zero = true; ++f; break;
        default: flags = false; break;
      }
    }
    if (*f == '*') {
      ++f;
      int width = va_arg(ap, int);
      if (width < 0) {
        spec.left = true;
        // A negative width argument means '-' with the absolute value. INT_MIN has no positive
        // counterpart in int, hence INT_MAX.
        width = width == INT_MIN ? INT_MAX : -width;
      }
      spec.width = width;
    } else {
      spec.width = Digits(f);
    }
    if (*f == '.') {
      ++f;
      if (*f == '*') {
        ++f;
        int precision = va_arg(ap, int);
        spec.precision = precision < 0 ? -1 : precision;
      } else {
        // A '.' without digits gives precision 0, because Digits returns 0 for an empty run.
        spec.precision = Digits(f);
      }
    }
    switch (*f) {
      case 'h':
        ++f;
        spec.size = Size::kShort;
        if (*f == 'h') {
          ++f;
          spec.size = Size::kChar;
        }
        break;
      case 'l':
        ++f;
        spec.size = Size::kLong;
        if (*f == 'l') {
          ++f;
          spec.size = Size::k64;
        }
        break;
      case 'L': ++f; spec.size = Size::kBig; break;
      case 'w': ++f; spec.size = Size::kWide; break;
      case 'I':
        // The tests run left to right, so the terminator is never passed. Any other 'I' is printed
        // and the flags and width are dropped: "%5Id" prints "Id".
        if (f[1] == '6' && f[2] == '4') {
          f += 3;
          spec.size = Size::k64;
        } else {
          ++f;
          out.Put('I');
          continue;
        }
        break;
      default: break;
    }
    unsigned char conv = *f;
    if (!conv) break;  // a format that ends inside a conversion prints nothing more
    ++f;
    bool wide = spec.size == Size::kLong || spec.size == Size::kWide;

    switch (conv) {
      case 'd':
      case 'i': {
        int64_t v;
        switch (spec.size) {
          // Small types arrive promoted to int and are cut back to their own size: "%hhd" with 300
          // prints 44.
          case Size::kChar: v = static_cast<signed char>(va_arg(ap, int)); break;
          case Size::kShort: v = static_cast<short>(va_arg(ap, int)); break;
          case Size::kLong: v = va_arg(ap, long); break;
          case Size::k64:
          case Size::kBig: v = va_arg(ap, long long); break;
          default: v = va_arg(ap, int); break;
        }
        // Negating as unsigned also works for the lowest 64-bit value, whose magnitude does not
        // fit in int64_t.
        uint64_t magnitude = v < 0 ? uint64_t(0) - uint64_t(v) : uint64_t(v);
        Integer(out, spec, magnitude, v < 0, true, 10, false);
        break;
      }
      case 'u':
      case 'o':
      case 'x':
      case 'X': {
        uint64_t v;
        switch (spec.size) {
          case Size::kChar: v = static_cast<unsigned char>(va_arg(ap, unsigned)); break;
          case Size::kShort: v = static_cast<unsigned short>(va_arg(ap, unsigned)); break;
          case Size::kLong: v = va_arg(ap, unsigned long); break;
          case Size::k64:
          case Size::kBig: v = va_arg(ap, unsigned long long); break;
          default: v = va_arg(ap, unsigned); break;
        }
        unsigned base = conv == 'u' ? 10 : conv == 'o' ? 8 : 16;
        Integer(out, spec, v, false, false, base, conv == 'X');
        break;
      }
      case 'p': {
        // At least the 8 digits of a 32-bit pointer; a 64-bit one gets all of its.
        uintptr_t v = reinterpret_cast<uintptr_t>(va_arg(ap, void*));
        Spec p = spec;
        // Replaces any given precision and thereby turns off '0' padding; width and '-' still
        // count. 0x1234 prints as 00001234.
        p.precision = 8;
        p.alt = false;
        Integer(out, p, v, false, false, 16, true);
        break;
      }
      case 'c':
      case 'C': {
        int ch = va_arg(ap, int);
        if (conv == 'C' || wide) {
          ch = Cp1252FromWide(static_cast<uint16_t>(ch));
          if (ch < 0) break;  // no such character in the code page: nothing
        }
        char c = static_cast<char>(ch);
        PlainField(out, spec, &c, 1);
        break;
      }
      case 's':
      case 'S': {
        if (conv == 'S' || wide) {
          const char16_t* text = va_arg(ap, const char16_t*);
          if (text)
            WideString(out, spec, text, SIZE_MAX, false);
          else
            NarrowString(out, spec, kNullText, sizeof kNullText - 1);
        } else {
          const char* text = va_arg(ap, const char*);
          // The limit leaves out the terminator of kNullText, and a precision shortens this text
          // too: "%.3s" with null prints "(nu".
          NarrowString(out, spec, text ? text : kNullText, text ? SIZE_MAX : sizeof kNullText - 1);
        }
        break;
      }
      case 'Z': {
        const CountedString* record = va_arg(ap, const CountedString*);
        if (!record || !record->Buffer) {
          NarrowString(out, spec, kNullText, sizeof kNullText - 1);
        } else if (wide) {
          WideString(out, spec, record->Buffer, record->Length / 2, true);
        } else {
          // PlainField is used instead of NarrowString because the length alone ends the text:
          // zero bytes inside it are printed and no terminator is needed.
          size_t n = record->Length;
          if (spec.precision >= 0 && size_t(spec.precision) < n) n = size_t(spec.precision);
          PlainField(out, spec, static_cast<const char*>(record->Buffer), n);
        }
        break;
      }
      case 'e':
      case 'E':
      case 'f':
      case 'g':
      case 'G': {
        // A long double is shown at double precision, as the old run-time
        // (whose long double was a double) showed it.
        double v = spec.size == Size::kBig ? double(va_arg(ap, long double)) : va_arg(ap, double);
        Float(out, spec, char(conv), v);
        break;
      }
      case 'n': {
        void* target = va_arg(ap, void*);
        if (!target) break;
        // Counts the characters accepted so far, padding included. The int target saturates, while
        // the char and short ones keep only the low bits.
        int64_t count = out.count;
        switch (spec.size) {
          case Size::kChar: *static_cast<signed char*>(target) = static_cast<signed char>(count); break;
          case Size::kShort: *static_cast<short*>(target) = static_cast<short>(count); break;
          case Size::kLong: *static_cast<long*>(target) = long(count); break;
          case Size::k64:
          case Size::kBig: *static_cast<long long*>(target) = count; break;
          default: *static_cast<int*>(target) = Saturated(count); break;
        }
        break;
      }
      default:
        // An unknown conversion prints its own character and takes no argument, which is also how
        // "%%" prints '%'.
        out.Put(conv);
        break;
    }
  }
  va_end(ap);
  // Also reached when the format ended inside a conversion. The call bypasses Put, so the 0 is not
  // counted and the sink's answer is ignored.
  if (!out.stopped) sink(0, context);
  return Saturated(out.count);
}
