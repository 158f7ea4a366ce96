/*
 * Checks a printf-style formatter that hands its output to a callback one character at a time and
 * ends with a call carrying 0. Many of the tests format the same arguments twice, through Ours and
 * through the C library's vsnprintf in Libc, and compare the texts, with Grid supplying
 * combinations of flags, widths and precisions. Where the two are meant to differ, the expected
 * texts are written out by hand. The last tests replace the collecting sink with ones that refuse
 * a character, and check how many characters were counted and what had been delivered by then.
 */
#include <gtest/gtest.h>

#include <cfloat>
#include <climits>
#include <cmath>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "engine/base/format_print.h"

namespace {

// Every call a sink that accepts everything received.
int CaptureSink(int ch, void* context) {
  // The final 0 is stored like any character, which lets Ours check that it came and then remove
  // it.
  static_cast<std::string*>(context)->push_back(char(ch));
  return 1;
}

struct Formatted {
  std::string text;
  int result;
};

// Formats through the engine and checks the complete-run contract on the way:
// the last call carries 0, and the result counts the characters before it.
Formatted Ours(const char* format, ...) {
  std::string calls;
  va_list args;
  va_start(args, format);
  int result = FormatToCallback(CaptureSink, &calls, format, args);
  va_end(args);
  // Testing for an empty string first keeps back() from being called on one. The failure does not
  // end the test; the text goes back as it came.
  if (calls.empty() || calls.back() != 0) {
    ADD_FAILURE() << "no final 0 for " << format;
    return {calls, result};
  }
  // The final 0 must go before the count is compared: "ab" arrives as 'a', 'b' and 0, and its
  // result is 2.
  calls.pop_back();
  EXPECT_EQ(result, int(calls.size())) << format;
  return {calls, result};
}

// Formats in two passes: the first has no buffer and only returns the length, the second fills a
// string of that size. A negative length, the sign of an error, becomes 0. Zeros inside the text
// survive, because the size comes from the count and not from a search for the terminator.
std::string Libc(const char* format, ...) {
  va_list args, again;
  va_start(args, format);
  // The first vsnprintf uses up args, so the second pass needs a copy taken before it.
  va_copy(again, args);
  int n = std::vsnprintf(nullptr, 0, format, args);
  std::string text(size_t(n > 0 ? n : 0), '\0');
  // The extra 1 lets the terminator fall on the string's own closing zero; without it the last
  // character would be cut off.
  std::vsnprintf(text.data(), text.size() + 1, format, again);
  va_end(again);
  va_end(args);
  return text;
}

// Every combination of the five flags, with widths and precisions, in front
// of `tail` (size and conversion).
std::vector<std::string> Grid(const std::string& tail, const std::vector<std::string>& widths,
                              const std::vector<std::string>& precisions, const char* flagSet = "-+ #0") {
  std::vector<std::string> formats;
  size_t nflags = std::strlen(flagSet);
  // Each bit of mask switches one flag on: with the default set, mask 5 has bits 0 and 2 and gives
  // "- ". Five flags make 32 sets, so four widths and six precisions yield 32 x 4 x 6 = 768
  // formats.
  for (unsigned mask = 0; mask < (1u << nflags); ++mask) {
    std::string flags;
    for (size_t i = 0; i < nflags; ++i)
      if (mask & (1u << i)) flags += flagSet[i];
    // The brackets make padding at either end visible in a failure message, as in "[%-6.4d]".
    for (const auto& w : widths)
      for (const auto& p : precisions) formats.push_back("[%" + flags + w + p + tail + "]");
  }
  return formats;
}

// Compares the engine with the C library over formats x values; reports the
// first few differences only.
template <class T>
void CompareWithLibc(const std::vector<std::string>& formats, const std::vector<T>& values) {
  int failures = 0;
  size_t checked = 0;
  for (const auto& f : formats)
    for (T v : values) {
      // The value passes through the variable arguments as a T, so T must be the promoted type
      // that the conversion reads: int for %hd, double for %f.
      std::string expected = Libc(f.c_str(), v);
      Formatted got = Ours(f.c_str(), v);
      ++checked;
      // The counter goes up on mismatches after the tenth too, so the closing check gives the full
      // number although only ten are printed.
      if (got.text != expected && ++failures <= 10)
        ADD_FAILURE() << "format " << f << " value " << v << ": got \"" << got.text << "\" expected \""
                      << expected << "\"";
    }
  EXPECT_EQ(failures, 0) << "of " << checked;
}

const std::vector<std::string> kWidths = {"", "1", "6", "12"};
// A lone "." means precision 0, so it has to print the same as ".0". With precision 0 the value 0
// prints no digits at all.
const std::vector<std::string> kIntPrecisions = {"", ".", ".0", ".1", ".4", ".10"};

TEST(FormatToCallback, IntegersMatchLibc) {
  // The magnitude of INT_MIN is one more than INT_MAX, so negating it as an int would overflow.
  const std::vector<int> ints = {0, 1, -1, 7, 42, -255, 4096, INT_MAX, INT_MIN};
  const std::vector<unsigned> uints = {0u, 1u, 7u, 8u, 255u, 0xDEADBEEFu, UINT_MAX};
  // 'h' and 'hh' receive promoted ints, so values beyond their range show truncation.
  const std::vector<int> shorts = {0, -1, 127, 128, 255, 256, 32767, 32768, 70000, -70000};
  // 65536 becomes 0 under 'h'; 70000 becomes 4464 under 'h' and 112 under 'hh'.
  const std::vector<unsigned> ushorts = {0u, 127u, 128u, 255u, 256u, 65535u, 65536u, 70000u, UINT_MAX};
  // These values need a 64-bit long; with a narrower one the braces would reject 5000000000 at
  // compile time.
  const std::vector<long> longs = {0L, -1L, 5000000000L, -5000000000L, LONG_MAX, LONG_MIN};
  const std::vector<unsigned long> ulongs = {0UL, 1UL, 0x123456789ABCDEF0UL, ULONG_MAX};
  const std::vector<long long> llongs = {0LL, -42LL, LLONG_MIN, LLONG_MAX};
  // 077 is an octal literal, 63, so %o prints it as 77.
  const std::vector<unsigned long long> ullongs = {0ULL, 077ULL, ULLONG_MAX};
  for (const char* conv : {"d", "i"}) {
    SCOPED_TRACE(::testing::Message() << "%" << conv);
    CompareWithLibc(Grid(conv, kWidths, kIntPrecisions), ints);
    CompareWithLibc(Grid(std::string("h") + conv, kWidths, kIntPrecisions), shorts);
    CompareWithLibc(Grid(std::string("hh") + conv, kWidths, kIntPrecisions), shorts);
    CompareWithLibc(Grid(std::string("l") + conv, kWidths, kIntPrecisions), longs);
    CompareWithLibc(Grid(std::string("ll") + conv, kWidths, kIntPrecisions), llongs);
  }
  for (const char* conv : {"u", "o", "x", "X"}) {
    SCOPED_TRACE(::testing::Message() << "%" << conv);
    CompareWithLibc(Grid(conv, kWidths, kIntPrecisions), uints);
    CompareWithLibc(Grid(std::string("h") + conv, kWidths, kIntPrecisions), ushorts);
    CompareWithLibc(Grid(std::string("hh") + conv, kWidths, kIntPrecisions), ushorts);
    CompareWithLibc(Grid(std::string("l") + conv, kWidths, kIntPrecisions), ulongs);
    CompareWithLibc(Grid(std::string("ll") + conv, kWidths, kIntPrecisions), ullongs);
  }
}

TEST(FormatToCallback, FloatsMatchLibc) {
  // 0.5 and 2.5 are exact halves, which show the rounding rule at precision 0. 9.9999995 at three
  // decimals carries into a new leading digit, 10.000. 1e-4 and 1e-5 lie on either side of the
  // point where %g changes to an exponent.
  const std::vector<double> values = {0.0,    -0.0,  1.0,     -1.5,   3.14159,   0.5,      2.5,
                                      1e-5,   1e-4,  123456.0, 1e15,  9.9999995, 1e300,    -1e-300,
                                      5e-324, DBL_MAX, INFINITY, -INFINITY, NAN,   0.000123456};
  const std::vector<std::string> widths = {"", "8", "20"};
  const std::vector<std::string> precisions = {"", ".", ".0", ".1", ".3", ".10", ".17"};
  for (const char* conv : {"e", "E", "f", "g", "G"}) {
    SCOPED_TRACE(::testing::Message() << "%" << conv);
    CompareWithLibc(Grid(conv, widths, precisions), values);
    // 'l' changes nothing for a double, so a small grid is enough here.
    CompareWithLibc(Grid(std::string("l") + conv, {"", "9"}, {"", ".2"}), values);
  }
}

TEST(FormatToCallback, CharactersAndStringsMatchLibc) {
  // The 0 reaches the sink in the middle of a run, as an ordinary character of "[%c]"; only the
  // last call counts as the end.
  const std::vector<int> chars = {'a', ' ', '%', 0xE1, 0x80, 0};
  // The literal is split after \xE1 because the f that follows is a hex digit and would be read as
  // part of the escape.
  const std::vector<const char*> strings = {"", "a", "hello world", "gr\xE1" "fico", "\x80\xFF"};
  const std::vector<std::string> precisions = {"", ".", ".0", ".1", ".4", ".20"};
  CompareWithLibc(Grid("c", kWidths, {""}), chars);
  CompareWithLibc(Grid("s", kWidths, precisions), strings);
}

TEST(FormatToCallback, StarArgumentsMatchLibc) {
  // A negative width means the '-' flag with the positive width, and a negative precision counts
  // as none: -8 and -1 print -42 as "[-42     ]".
  for (int width : {-8, -1, 0, 3, 9})
    for (int precision : {-5, -1, 0, 2, 7}) {
      SCOPED_TRACE(::testing::Message() << "width " << width << ", precision " << precision);
      EXPECT_EQ(Ours("[%*.*d]", width, precision, -42).text, Libc("[%*.*d]", width, precision, -42));
      // A precision switches the 0 flag off for integers, and a negative one leaves it on: width 9
      // gives "[00000beef]" with precision -1, but "[     beef]" with 2.
      EXPECT_EQ(Ours("[%0*.*x]", width, precision, 0xBEEFu).text, Libc("[%0*.*x]", width, precision, 0xBEEFu));
      EXPECT_EQ(Ours("[%*.*f]", width, precision, 2.71828).text, Libc("[%*.*f]", width, precision, 2.71828));
      EXPECT_EQ(Ours("[%*.*s]", width, precision, "string").text, Libc("[%*.*s]", width, precision, "string"));
    }
}

// Fields far larger than any fixed buffer: long paddings, long precisions and
// floats whose digits run past the engine's own precision limit.
TEST(FormatToCallback, LongFieldsMatchLibc) {
  EXPECT_EQ(Ours("%5000d|", 7).text, Libc("%5000d|", 7));
  EXPECT_EQ(Ours("%-3000s|", "x").text, Libc("%-3000s|", "x"));
  EXPECT_EQ(Ours("%.3000x", 255u).text, Libc("%.3000x", 255u));
  // The 3000 digits already begin with 0, so '#' has nothing to add.
  EXPECT_EQ(Ours("%#.3000o", 8u).text, Libc("%#.3000o", 8u));
  // DBL_MAX has 309 digits before the point, and 5e-324 needs 1074 decimals to be written out
  // exactly. The last format's precision is 1 behind a run of zeros.
  const struct {
    const char* format;
    double value;
  } floats[] = {{"%.1500f", 1e-300},   {"%.1500f", DBL_MAX},     {"%.1100f", 5e-324},  {"%.1500e", 1.0 / 3},
                {"%.1500E", 5e-324},   {"%#.1500g", 1e-10},      {"%#.1500g", 123.25}, {"%.1500g", 0.1},
                {"%#.1200G", 1e300},   {"%3000.1200f", -2.5},    {"%-3000.2e|", 1.0},  {"%03000.1e", -1.0},
                {"%.5000f", INFINITY}, {"%#.0000000000001f", 1.0}};
  for (const auto& c : floats) EXPECT_EQ(Ours(c.format, c.value).text, Libc(c.format, c.value)) << c.format;
}

// Conversions and sizes the C library lacks or treats otherwise, and the
// choices made where the two differ.
TEST(FormatToCallback, ExtensionsPrintAsSpecified) {
  // Wide text comes out as one byte a character in Windows-1252: U+00E1 as 0xE1 and U+20AC as
  // 0x80.
  const char16_t wideText[] = u"gr\u00E1" "fico \u20AC";
  // U+4E2D has no byte in that code page; the expected output of the string ends there and "cd" is
  // lost.
  const char16_t unconvertible[] = u"ab\u4E2D" "cd";
  const char narrow[] = "abcdef";
  const char unterminated[3] = {'x', 'y', 'z'};  // a precision reads no further
  // The first number is the length in bytes and bounds the text: 3 takes "abc" out of "abcdef".
  const CountedString counted = {3, 8, narrow};
  const char16_t hi[] = u"hi!\u2122";
  const CountedString wideCounted = {8, 10, hi};
  // Five bytes hold two whole 16-bit characters and half of a third, which is dropped: "hi".
  const CountedString oddLength = {5, 10, hi};
  const CountedString noBuffer = {4, 4, nullptr};
  // The Ours calls run while the table is built, before the loop compares anything. An unknown
  // conversion prints its letter alone, without flags or width, so "%-5k" gives "k"; an 'I'
  // without 64 after it is treated the same way. A specification cut off by the end of the format
  // prints nothing. %p pads to eight uppercase digits, and longer values keep all of theirs. A %C
  // that cannot be converted prints nothing, not even its padding.
  const struct {
    Formatted got;
    const char* expected;
  } cases[] = {
      {Ours("%5.2f", 3.14159), " 3.14"},
      {Ours("%-4d|", 7), "7   |"},
      {Ours("%04X", 255), "00FF"},
      {Ours("%#x", 255), "0xff"},
      {Ours("%#o", 8), "010"},
      {Ours("%*d", -6, 42), "42    "},
      {Ours("%I64d", int64_t(-5000000000)), "-5000000000"},
      {Ours("%I64u", UINT64_MAX), "18446744073709551615"},
      {Ours("%#I64X|%d", uint64_t(0x123456789ABCDEF0), 9), "0X123456789ABCDEF0|9"},
      {Ours("%I5"), "I5"},
      {Ours("%-8Ix|"), "Ix|"},
      {Ours("tail%I"), "tailI"},
      {Ours("%Ld", -5LL), "-5"},
      {Ours("%Lf", 2.5L), "2.500000"},
      {Ours("%wd", 12), "12"},
      {Ours("%p", reinterpret_cast<void*>(0x1234)), "00001234"},
      {Ours("%p", reinterpret_cast<void*>(0xABCDEF0123ull)), "ABCDEF0123"},
      {Ours("%#10p|%-10p|", reinterpret_cast<void*>(0x1234), reinterpret_cast<void*>(0xff)),
       "  00001234|000000FF  |"},
      {Ours("%p", nullptr), "00000000"},
      {Ours("%s", static_cast<const char*>(nullptr)), "(null)"},
      {Ours("%.3s", static_cast<const char*>(nullptr)), "(nu"},
      {Ours("%8s|", static_cast<const char*>(nullptr)), "  (null)|"},
      {Ours("%.3s", narrow), "abc"},
      {Ours("%.3s|%-5.*s|", unterminated, 2, unterminated), "xyz|xy   |"},
      {Ours("%C%lc%wc", u'\u20AC', u'\u00E1', u'A'), "\x80\xE1" "A"},
      {Ours("[%5C]", u'\u4E2D'), "[]"},
      {Ours("[%C]", u'\u0081'), "[]"},
      {Ours("[%-3C]", u'\u0160'), "[\x8A  ]"},
      {Ours("%S", wideText), "gr\xE1" "fico \x80"},
      {Ours("%ls|", unconvertible), "ab|"},
      {Ours("%.2ws|%5S|", unconvertible, u"ab"), "ab|   ab|"},
      {Ours("%S", static_cast<const char16_t*>(nullptr)), "(null)"},
      {Ours("%Z", &counted), "abc"},
      {Ours("%-6Z|%.2Z", &counted, &counted), "abc   |ab"},
      {Ours("%wZ", &wideCounted), "hi!\x99"},
      {Ours("%lZ", &oddLength), "hi"},
      {Ours("%Z|%wZ", static_cast<const CountedString*>(nullptr), &noBuffer), "(null)|(null)"},
      {Ours("%%|%k|%-5k|%5.3y"), "%|k|k|y"},
      {Ours("%zu", 5u), "zu"},
      {Ours("abc%"), "abc"},
      {Ours("abc%-5"), "abc"},
      {Ours("[%05s|%-05c]", "ab", 'x'), "[   ab|x    ]"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.got.text, c.expected) << "case " << (&c - cases);
}

TEST(FormatToCallback, CountStoredByN) {
  int asInt = -1;
  short asShort = -1;
  long asLong = -1;
  long long asLongLong = -1;
  signed char asChar = -1;
  // "ab" makes 2, "cd" makes 4 and the five-wide field makes 9. %n itself prints nothing, so the
  // last three stores agree.
  EXPECT_EQ(Ours("ab%ncd%hn%5d%ln%lln%hhn", &asInt, &asShort, 1, &asLong, &asLongLong, &asChar).text, "abcd    1");
  EXPECT_EQ(asInt, 2);
  EXPECT_EQ(asShort, 4);
  EXPECT_EQ(asLong, 9);
  EXPECT_EQ(asLongLong, 9);
  EXPECT_EQ(asChar, 9);
  // A 'h' store leaves the neighbouring bytes alone.
  short pair[2] = {-1, -1};
  Ours("xyz%hn", &pair[0]);
  EXPECT_EQ(pair[0], 3);
  EXPECT_EQ(pair[1], -1);
  // A null target is skipped and the text goes on.
  EXPECT_EQ(Ours("a%nb", static_cast<int*>(nullptr)).text, "ab");
}

// A sink that records every call and stops on a chosen one.
struct Stopper {
  int stopAt = 0;  // 1-based call that answers 0; 0 never
  int calls = 0;
  std::string seen;
  bool sawFinal = false;
};

int StopperSink(int ch, void* context) {
  Stopper* s = static_cast<Stopper*>(context);
  ++s->calls;
  // The 0 is noted before the refusal below, so refusing the final call still shows that it came.
  if (ch == 0) s->sawFinal = true;
  if (s->calls == s->stopAt) return 0;
  if (ch) s->seen += char(ch);
  return 1;
}

// Makes no check of its own, unlike Ours, because a stopped run has no final 0.
int RunStopper(Stopper& s, const char* format, ...) {
  va_list args;
  va_start(args, format);
  int result = FormatToCallback(StopperSink, &s, format, args);
  va_end(args);
  return result;
}

TEST(FormatToCallback, SinkEndsTheRun) {
  // 29 characters, just what a sink refusing its 30th call has accepted.
  const std::string ones = "1." + std::string(27, '0');
  // The result counts accepted characters only: stopping "abcdef" on call 3 gives 2 and "ab". A
  // null format behaves like an empty one, with just the final 0.
  const struct {
    int stopAt;
    int result;
    std::string seen;
    bool sawFinal;
    int (*run)(Stopper&);
  } cases[] = {
      {3, 2, "ab", false, [](Stopper& s) { return RunStopper(s, "abcdef"); }},
      {0, 6, "abcdef", true, [](Stopper& s) { return RunStopper(s, "abcdef"); }},
      // refusing the final 0 changes nothing
      {7, 6, "abcdef", true, [](Stopper& s) { return RunStopper(s, "abc%s", "def"); }},
      {0, 0, "", true, [](Stopper& s) { return RunStopper(s, ""); }},
      {0, 0, "", true, [](Stopper& s) { return RunStopper(s, nullptr); }},
      {10, 9, std::string(9, ' '), false, [](Stopper& s) { return RunStopper(s, "%100d", 5); }},
      {4, 3, "abc", false, [](Stopper& s) { return RunStopper(s, "%-100s%d", "abcdef", 1); }},
      {6, 5, "0.000", false, [](Stopper& s) { return RunStopper(s, "%.1500f", 1e-300); }},
      // a saturated width, stopped in its padding
      {50, 49, std::string(49, ' '), false, [](Stopper& s) { return RunStopper(s, "%99999999999d", 1); }},
      {30, 29, ones, false, [](Stopper& s) { return RunStopper(s, "%.99999999999e", 1.0); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << "case " << (&c - cases) << ", stop at " << c.stopAt);
    Stopper s;
    s.stopAt = c.stopAt;
    EXPECT_EQ(c.run(s), c.result) << c.seen;
    // After a refusal no further call may come, not even the final 0. A run that is not stopped
    // makes one call more than its result: seven for "abcdef".
    EXPECT_EQ(s.calls, c.stopAt ? c.stopAt : c.result + 1) << c.seen;
    EXPECT_EQ(s.seen, c.seen);
    EXPECT_EQ(s.sawFinal, c.sawFinal) << c.seen;
  }
}

// A fixed buffer as a console line or a caller's text store keeps it: it
// takes characters while there is room for the terminator, then stops.
struct BoundedBuffer {
  char* data;
  size_t size;
  size_t used = 0;
};

int BoundedSink(int ch, void* context) {
  BoundedBuffer* b = static_cast<BoundedBuffer*>(context);
  // One place is kept for the terminator: with size 16 the sixteenth character is refused and the
  // 0 goes to data[15]. Adding to used, rather than subtracting from size, keeps a size of 0 from
  // wrapping round.
  if (ch == 0 || b->used + 1 >= b->size) {
    if (b->size) b->data[b->used] = 0;
    return 0;
  }
  b->data[b->used++] = char(ch);
  return 1;
}

// Returns the number of characters kept, not the full length that snprintf would report.
int FormatToBuffer(char* data, size_t size, const char* format, ...) {
  BoundedBuffer b{data, size};
  va_list args;
  va_start(args, format);
  int result = FormatToCallback(BoundedSink, &b, format, args);
  va_end(args);
  return result;
}

TEST(FormatToCallback, LongOutputIsCutAtTheSinksBuffer) {
  const char* format = "%s: %08d %-20s %.1200f %S|";
  std::string full = Ours(format, "Jugador", 42, "gr\xE1" "fico", 1.0 / 7, u"\u20AC\u20AC").text;
  ASSERT_GT(full.size(), 1200u);
  // The whole text has 1245 characters. Size 1 keeps only the terminator, full.size() loses the
  // closing bar, and full.size() + 1 is the smallest that holds everything.
  for (size_t size : {size_t(1), size_t(2), size_t(16), size_t(40), size_t(1300), full.size(), full.size() + 1,
                      full.size() + 50}) {
    SCOPED_TRACE(::testing::Message() << "buffer of " << size);
    const unsigned char kGuard = 0xA5;
    // The buffer sits between two 32-byte guards, so a write just before or after it changes a
    // guard byte.
    std::vector<char> memory(size + 64, char(kGuard));
    char* buffer = memory.data() + 32;
    int result = FormatToBuffer(buffer, size, format, "Jugador", 42, "gr\xE1" "fico", 1.0 / 7, u"\u20AC\u20AC");
    size_t kept = std::min(full.size(), size - 1);
    EXPECT_EQ(result, int(kept)) << size;
    // Reading up to the first zero also proves that the terminator is in the right place.
    EXPECT_EQ(std::string(buffer), full.substr(0, kept)) << size;
    for (size_t i = 0; i < 32; ++i) {
      EXPECT_EQ((unsigned char)memory[i], kGuard) << size;
      EXPECT_EQ((unsigned char)memory[32 + size + i], kGuard) << size;
    }
  }
}

}  // namespace
