/*
 * Checks the text helpers (case folding, comparison, bounded copies, fields and words, number
 * parsing, wildcards) and the byte helpers that fill, move and compare memory. Most tests walk a
 * table whose rows hold the input and the expected result, with a trace naming the row that
 * failed. Two go further: one runs the writers at small buffer sizes against guard bytes, and one
 * compares the wildcard matcher with a simple recursive one on random patterns. The tests share no
 * changing state, so they can run in any order.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <random>
#include <string>

#include "engine/base/strings.h"

namespace {

// The letters with case in code page 1252, upper then lower.
constexpr unsigned char kUpperLetters[] = {0xC1, 0xC9, 0xCD, 0xD1, 0xD3, 0xDA, 0xDC};
// Entry k here is the lower case of entry k in kUpperLetters. Both arrays must keep the same order
// and length, and the loop below counts the 7 pairs by hand.
constexpr unsigned char kLowerLetters[] = {0xE1, 0xE9, 0xED, 0xF1, 0xF3, 0xFA, 0xFC};

TEST(CaseFolding, EveryByteFollowsTheLetterPairs) {
  // Both expected values start as the byte itself, so a byte without a pair has to come back
  // unchanged. The counter is an int because an unsigned char would never reach 256.
  for (int i = 0; i < 256; ++i) {
    char c = static_cast<char>(i);
    char upper = c;
    char lower = c;
    if (i >= 'a' && i <= 'z') upper = static_cast<char>(i - 'a' + 'A');
    if (i >= 'A' && i <= 'Z') lower = static_cast<char>(i - 'A' + 'a');
    for (int k = 0; k < 7; ++k) {
      // Compares the int i, not c: where char is signed, c would be negative for these codes and
      // never equal the table entry.
      if (i == kLowerLetters[k]) upper = static_cast<char>(kUpperLetters[k]);
      if (i == kUpperLetters[k]) lower = static_cast<char>(kLowerLetters[k]);
    }
    EXPECT_EQ(CharToUpper(c), upper) << "byte " << i;
    EXPECT_EQ(CharToLower(c), lower) << "byte " << i;
  }
  // Letters a locale would fold but the data files keep apart.
  for (unsigned char c : {0xC0, 0xE0, 0xC7, 0xE7, 0x8A, 0x9A, 0xFF, 0xD7, 0xF7})
    EXPECT_EQ(CharToUpper(static_cast<char>(c)), static_cast<char>(c)) << int(c);
}

TEST(CaseFolding, WholeStringsInPlace) {
  // \xE0 has no pair and stays as it is in both directions. Some literals are split because the
  // letter after the escape would be read as another hex digit.
  char text[] = "\xE1rbol \xF1" "and\xFA ping\xFC" "ino \xE9\xED\xF3 \xE0 [z]";
  EXPECT_STREQ(StringToUpper(text), "\xC1RBOL \xD1" "AND\xDA PING\xDCINO \xC9\xCD\xD3 \xE0 [Z]");
  EXPECT_STREQ(StringToLower(text), "\xE1rbol \xF1" "and\xFA ping\xFC" "ino \xE9\xED\xF3 \xE0 [z]");
}

TEST(Compare, ExactAndCaseFoldedWithTheAccentedLetterPairs) {
  // A count of 0 compares nothing, so x equals y. Equal strings that end before the count are
  // equal, as ab and ab with 5, but ab and abc differ at the third place. The pairs [ { and @ `
  // lie 0x20 apart just as upper and lower case do, so folding by that distance alone would
  // wrongly join them.
  struct Case {
    const char* a;
    const char* b;
    int n;  // -1: whole strings
    bool equal;
    bool equalNoCase;
  } cases[] = {
      {"\xC1RBOL", "\xE1rbol", -1, false, true},
      {"\xC0" "B", "\xE0" "b", -1, false, false},  // no pair for this letter
      {"NI\xD1O", "ni\xF1o", -1, false, true},
      {"PING\xDCINO", "ping\xFCino", -1, false, true},
      {"\xC9\xCD\xD3\xDA", "\xE9\xED\xF3\xFA", -1, false, true},
      {"\xD1", "N", -1, false, false},
      {"[", "{", 1, false, false},  // only letters fold
      {"@", "`", -1, false, false},
      {"abc", "abc", -1, true, true},
      {"abc", "abcd", -1, false, false},
      {"", "", -1, true, true},
      {"abc", "abd", 2, true, true},
      {"abc", "abd", 3, false, false},
      {"ab", "abc", 3, false, false},
      {"ab", "ab", 5, true, true},
      {"ABx", "aby", 2, false, true},
      {"x", "y", 0, true, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.a) + " / " + c.b + " n=" + std::to_string(c.n));
    if (c.n < 0) {
      EXPECT_EQ(CompareStrings(c.a, c.b) == 0, c.equal);
      EXPECT_EQ(CompareNoCase(c.a, c.b) == 0, c.equalNoCase);
      // The swapped call checks that folding is applied to both arguments.
      EXPECT_EQ(CompareNoCase(c.b, c.a) == 0, c.equalNoCase);
    } else {
      EXPECT_EQ(CompareN(c.a, c.b, c.n) == 0, c.equal);
      EXPECT_EQ(CompareNoCaseN(c.a, c.b, c.n) == 0, c.equalNoCase);
    }
  }
}

TEST(Copies, LeftRightAndMidStayInsideTheString) {
  char out[64];
  // Counts and positions out of range are brought back into range: a negative count copies
  // nothing, and InsertString puts its text at the start for -4 and at the end for 99. StringMid
  // from -3 with a count of 2 gives ab, so the start moves to 0 without using up the count.
  struct Case {
    std::function<char*(char*, size_t)> run;
    const char* expected;
  } cases[] = {
      {[](char* d, size_t s) { return StringLeft(d, s, "abcdef", 3); }, "abc"},
      {[](char* d, size_t s) { return StringLeft(d, s, "abc", 9); }, "abc"},
      {[](char* d, size_t s) { return StringLeft(d, s, "abc", -2); }, ""},
      {[](char* d, size_t s) { return StringRight(d, s, "abc", 2); }, "bc"},
      {[](char* d, size_t s) { return StringRight(d, s, "abc", 5); }, "abc"},
      {[](char* d, size_t s) { return StringRight(d, s, "abc", 0); }, ""},
      {[](char* d, size_t s) { return StringRight(d, s, "abc", -1); }, ""},
      {[](char* d, size_t s) { return StringMid(d, s, "abcdef", 2, 3); }, "cde"},
      {[](char* d, size_t s) { return StringMid(d, s, "abcdef", 4, 9); }, "ef"},
      {[](char* d, size_t s) { return StringMid(d, s, "abcdef", -3, 2); }, "ab"},
      {[](char* d, size_t s) { return StringMid(d, s, "abcdef", 9, 2); }, ""},
      {[](char* d, size_t s) { return StringMid(d, s, "abcdef", 1, -1); }, ""},
      {[](char* d, size_t s) { return InsertString(d, s, "abcd", "XY", 2); }, "abXYcd"},
      {[](char* d, size_t s) { return InsertString(d, s, "abcd", "XY", 99); }, "abcdXY"},
      {[](char* d, size_t s) { return InsertString(d, s, "abcd", "XY", -4); }, "XYabcd"},
      {[](char* d, size_t s) { return InsertString(d, s, "", "", 0); }, ""},
      {[](char* d, size_t s) { return ReplaceControlChars(d, s, "a\tb\x01\x1F\x7F\r\n\xE1"); }, "a b  \x7F  \xE1"},
      {[](char* d, size_t s) { return TrimString(d, s, " \t \xF1 \t"); }, "\xF1"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << "case " << (&c - cases) << ", expected " << c.expected);
    std::memset(out, '#', sizeof out);
    // Each of these functions returns its destination, so a call can be used directly as a string.
    EXPECT_EQ(c.run(out, sizeof out), out);
    EXPECT_STREQ(out, c.expected);
  }
  const char* s = "abc";
  EXPECT_EQ(StringEnd(s), s + 3);
}

// Here the source overlaps the destination completely. StringRight and StringMid have to move text
// towards the front, and InsertString has to move the tail away before it writes the new text over
// it.
TEST(Copies, DestinationMayBeTheSource) {
  char left[] = "abcdef";
  EXPECT_STREQ(StringLeft(left, sizeof left, left, 2), "ab");
  char right[] = "abcdef";
  EXPECT_STREQ(StringRight(right, sizeof right, right, 4), "cdef");
  char mid[] = "abcdef";
  EXPECT_STREQ(StringMid(mid, sizeof mid, mid, 1, 3), "bcd");
  char control[] = "x\ty\n";
  EXPECT_STREQ(ReplaceControlChars(control, sizeof control, control), "x y ");
  char insert[16] = "abcd";
  EXPECT_STREQ(InsertString(insert, sizeof insert, insert, "XYZ", 1), "aXYZbcd");
  // Position 7 is the length of aXYZbcd, so this insert appends.
  EXPECT_STREQ(InsertString(insert, sizeof insert, insert, "-", 7), "aXYZbcd-");
  // Cut to the buffer while growing in place.
  char tight[8] = "abcdef";
  // The full result abXYZcdef has 9 characters, but 8 bytes hold 7 and the terminator, so the tail
  // is cut.
  EXPECT_STREQ(InsertString(tight, sizeof tight, tight, "XYZ", 2), "abXYZcd");
}

// Every writer, at every buffer size from 0 up, stays inside its buffer and
// leaves a terminated string shorter than the size.
TEST(Copies, BoundedWritesNeverOverrun) {
  // Longer than the largest buffer tried below, with outer blanks, quotes, a comma and a control
  // character, so trimming, quoting and replacing also run while the text is being cut.
  const char* longText = " \t\"alpha, beta\" gamma\x01 delta epsilon \t";
  std::function<char*(char*, size_t)> writers[] = {
      [&](char* d, size_t s) { return StringLeft(d, s, longText, 30); },
      [&](char* d, size_t s) { return StringRight(d, s, longText, 30); },
      [&](char* d, size_t s) { return StringMid(d, s, longText, 3, 30); },
      [&](char* d, size_t s) { return TrimString(d, s, longText); },
      [&](char* d, size_t s) { return ReplaceControlChars(d, s, longText); },
      [&](char* d, size_t s) { return InsertString(d, s, longText, "INSERTED", 2); },
      [&](char* d, size_t s) { return InsertString(d, s, "ab", longText, 1); },
      [&](char* d, size_t s) { return GetStringField(d, s, longText, 1, ",", "\"", " \t", 1); },
      [&](char* d, size_t s) { return GetStringField(d, s, longText, 1, ";", "", "", 0); },
      [&](char* d, size_t s) { return GetWord(d, s, longText, 1); },
      [&](char* d, size_t s) { return GetWord(d, s, longText, 3); },
  };
  // Bytes kept beyond the largest size tried, 12, so that an overrun lands in storage that can be
  // checked.
  constexpr size_t kGuard = 16;
  for (size_t w = 0; w < std::size(writers); ++w) {
    for (size_t size = 0; size <= 12; ++size) {
      unsigned char storage[12 + kGuard];
      std::memset(storage, 0xA5, sizeof storage);
      char* buffer = reinterpret_cast<char*>(storage);
      writers[w](buffer, size);
      // Starts at size and not at 12, so even one byte too many shows at each size. With size 0
      // the whole storage must stay untouched.
      for (size_t i = size; i < sizeof storage; ++i)
        ASSERT_EQ(storage[i], 0xA5) << "writer " << w << " size " << size << " byte " << i;
      // With size 0 there is no room for a terminator, so strlen would have nothing to stop at.
      if (size > 0) {
        EXPECT_LT(std::strlen(buffer), size) << "writer " << w;
      }
    }
  }
}

TEST(GetStringField, SplitsAtSeparatorsAndKeepsQuotedFieldsWhole) {
  // Fields count from 1, 0 also gives the first, and one past the last is empty. Quotes are
  // removed but protect what they hold: in x, "b, c" ,d field 2 is b, c and field 3 is d. Ignored
  // characters go everywhere outside quotes, or only at the ends when trimOnly is 1. Null lists
  // act as empty ones.
  struct Case {
    const char* src;
    int field;
    const char* separators;
    const char* quotes;
    const char* ignored;
    int trimOnly;
    const char* expected;
  } cases[] = {
      {"a,b,c", 5, ",", "\"", "", 0, ""},
      {"a,b,c", 2, ",", "\"", "", 0, "b"},
      {"a,b,c", 3, ",", "\"", "", 0, "c"},
      {"a,,c", 2, ",", "\"", "", 0, ""},
      {"x, \"b, c\" ,d", 2, ",", "\"", " \t", 1, "b, c"},
      {"x, \"b, c\" ,d", 3, ",", "\"", " \t", 1, "d"},  // quoted comma is not a separator
      {"\"a,b\",c", 2, ",", "\"", "", 0, "c"},
      {" a b c ", 1, ",", "", " ", 0, "abc"},            // ignored dropped everywhere
      {" \ta b c\t ", 1, ",", "", " \t", 1, "a b c"},    // only trimmed
      {"\" x \",y", 1, ",", "\"", " ", 0, " x "},        // kept inside quotes
      {"pre\"mid\"post;z", 1, ";", "\"", "", 0, "premidpost"},
      {"a;b,c", 2, ";,", "", "", 0, "b"},
      {"a;b,c", 3, ";,", "", "", 0, "c"},
      {"abc", 1, nullptr, nullptr, nullptr, 0, "abc"},
      {"", 1, ",", "\"", "", 0, ""},
      {"a,b", 0, ",", "\"", "", 0, "a"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << "source " << c.src << ", field " << c.field);
    char out[32];
    EXPECT_STREQ(GetStringField(out, sizeof out, c.src, c.field, c.separators, c.quotes, c.ignored, c.trimOnly),
                 c.expected)
        << c.src << " field " << c.field;
  }
  char small[4];
  EXPECT_STREQ(GetStringField(small, sizeof small, "abcdef,g", 1, ",", "", "", 0), "abc");
}

TEST(GetWord, WordsAndTheirLimit) {
  char out[600];
  EXPECT_STREQ(GetWord(out, sizeof out, "bind \"say hola\" x", 2), "say hola");
  EXPECT_STREQ(GetWord(out, sizeof out, "bind \"say hola\" x", 3), "x");
  EXPECT_STREQ(GetWord(out, sizeof out, "bind  x", 2), "");  // two spaces make an empty word
  std::string huge(700, 'w');
  GetWord(out, sizeof out, huge.c_str(), 1);
  // The 700 letters are cut to exactly kWordMaxLength, which must stay below the 600 bytes of out
  // for this to hold.
  EXPECT_EQ(std::strlen(out), kWordMaxLength);
}

TEST(ParseNumbers, ReadsDecimalHexAndCharacterCodes) {
  // Both parsers read the same text. A leading zero does not mean octal, so 010 is 10. 4294967297
  // is 2^32 + 1 and wraps to 1 as an integer, while the real number keeps it. The byte \xE1 is
  // 225, which as a signed byte is 225 - 256 = -31. In 1.2.3 the digits form 123, and one digit
  // after the last point makes it 12.3.
  struct Case {
    const char* text;
    int32_t integer;
    double real;
  } cases[] = {
      {"-0x1F", -31, -31.0},
      {"0XfF", 255, 255.0},
      {"'A", 65, 65.0},
      {"-'A", -65, -65.0},
      {"'\xE1", -31, -31.0},  // the code is a signed byte
      {"12ab", 12, 12.0},
      {"x", 0, 0.0},
      {"", 0, 0.0},
      {"010", 10, 10.0},
      {" 5", 0, 0.0},  // no blanks are skipped
      {"-", 0, 0.0},
      {"0x", 0, 0.0},
      {"2147483647", 2147483647, 2147483647.0},
      {"4294967297", 1, 4294967297.0},  // 32-bit wrap
      {"0x80000000", INT32_MIN, 2147483648.0},
      {"1.25", 1, 1.25},
      {"-.5", 0, -0.5},
      {"3.", 3, 3.0},
      {"1.2.3", 1, 12.3},  // scaled by the digits after the last point
      {"2e3", 2, 2.0},     // no exponent
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(ParseInteger(c.text), c.integer) << c.text;
    EXPECT_DOUBLE_EQ(ParseFloat(c.text), c.real) << c.text;
  }
  EXPECT_EQ(ParseInteger(nullptr), 0);
}

TEST(Wildcard, Normalize) {
  struct Case {
    const char* in;
    const char* out;
  } cases[] = {{"a??*b", "a*b"}, {"*?x", "*x"}, {"**", "*"}, {"a??b", "a??b"}, {"?*?", "*"},
               {"*.wav", "*.wav"}, {"", ""}, {"a*?b?*c??", "a*b*c??"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.in);
    char pattern[32];
    // NormalizeWildcard works in place, so it needs a writable copy and not the literal.
    std::strcpy(pattern, c.in);
    NormalizeWildcard(pattern);
    EXPECT_STREQ(pattern, c.out) << c.in;
  }
}

TEST(Wildcard, StarsAndQuestionMarksMatchWithoutCase) {
  struct Case {
    const char* pattern;
    const char* name;
    int match;
  } cases[] = {
      {"*.wav", "SFX/Disparo.WAV", 1},
      {"*.wav", "SFX/Disparo.WAV.bak", 0},
      {"a?c", "ac", 0},
      {"a?c", "abc", 1},
      {"", "", 1},
      {"", "a", 0},
      {"*", "", 1},
      {"*", "anything", 1},
      {"?", "", 0},
      {"abc", "ABC", 1},
      {"abc", "abcd", 0},
      {"abcd", "abc", 0},
      {"\xC1rbol*", "\xE1RBOL.TXT", 1},  // accented letters fold too
      {"\xC0*", "\xE0x", 0},
      {"a*b*c", "aXbYbZc", 1},
      {"a*b*c", "aXbYbZ", 0},
      {"*ab", "aab", 1},     // needs a retry of the first find
      {"*a*b", "xaybab", 1},
      {"*aab", "aaab", 1},
      {"GFX\\*.TGA", "gfx\\coche.tga", 1},
  };
  for (const auto& c : cases) EXPECT_EQ(WildcardMatch(c.pattern, c.name), c.match) << c.pattern << " / " << c.name;
}

// Beside a '*', each '?' still takes exactly one character.
TEST(Wildcard, QuestionMarksBesideAStarEachTakeOneCharacter) {
  // For *?a*? and the name aa, the first '?' takes one a and the letter takes the other, so
  // nothing is left for the last '?' and the answer is 0.
  struct Case {
    const char* pattern;
    const char* name;
    int match;
  } cases[] = {
      {"*?", "", 0},       {"*?", "a", 1},       {"*??", "", 0},       {"*??", "a", 0},
      {"*??", "ab", 1},    {"*??", "abcd", 1},   {"?*?", "a", 0},      {"?*?", "ab", 1},
      {"??*", "a", 0},     {"??*", "ab", 1},     {"*?*", "", 0},       {"**?", "x", 1},
      {"*??b", "ab", 0},   {"*??b", "aab", 1},   {"*??b", "xbbb", 1},  {"a*?c", "ac", 0},
      {"a*?c", "abc", 1},  {"a*?c", "abcc", 1},  {"*?a*?", "aa", 0},   {"*?a*?", "xaay", 1},
  };
  for (const auto& c : cases) EXPECT_EQ(WildcardMatch(c.pattern, c.name), c.match) << c.pattern << " / " << c.name;
}

TEST(Wildcard, RetryLimit) {
  auto starsAndLetters = [](int stars) {
    std::string pattern;
    for (int i = 0; i < stars; ++i) pattern += "*a";
    return pattern;
  };
  std::string name(80, 'a');
  EXPECT_EQ(WildcardMatch(starsAndLetters(64).c_str(), name.c_str()), 1);
  // The 80 letters would satisfy 65 stars as well, so this 0 comes from the limit and not from a
  // mismatch.
  EXPECT_EQ(WildcardMatch(starsAndLetters(65).c_str(), name.c_str()), 0);
}

// Plain recursive matcher to check the backtracking against.
bool ReferenceMatch(const char* p, const char* n) {
  if (*p == 0) return *n == 0;
  // The star either ends here, taking nothing more, or takes one character and stays in force.
  // Trying both ways is slow for long input, but the names below have at most 8 characters.
  if (*p == '*') return ReferenceMatch(p + 1, n) || (*n && ReferenceMatch(p, n + 1));
  if (*n == 0) return false;
  // Compares letters exactly, without folding case, so the alphabet used with it has to stay in
  // one case.
  return (*p == '?' || *p == *n) && ReferenceMatch(p + 1, n + 1);
}

TEST(Wildcard, AgreesWithReferenceOnRandomPatterns) {
  // The fixed seed gives the same patterns on every run, so a failing round can be repeated.
  std::mt19937 random(1234);
  const char alphabet[] = "ab*?";
  for (int round = 0; round < 20000; ++round) {
    char pattern[10] = {};
    char name[10] = {};
    // Lengths run from 0 to 8, so the zero-filled arrays of 10 keep a terminator.
    int patternLength = static_cast<int>(random() % 9);
    int nameLength = static_cast<int>(random() % 9);
    for (int i = 0; i < patternLength; ++i) pattern[i] = alphabet[random() % 4];
    // Picks only from the first two letters of the alphabet, so names hold a and b but no wildcard
    // characters.
    for (int i = 0; i < nameLength; ++i) name[i] = alphabet[random() % 2];
    char normal[10];
    std::strcpy(normal, pattern);
    NormalizeWildcard(normal);
    // The normalized pattern is judged by its own meaning and not against the original, because
    // normalizing can change what matches: *? refuses an empty name and * accepts it.
    ASSERT_EQ(WildcardMatch(normal, name), ReferenceMatch(normal, name) ? 1 : 0) << normal << " / " << name;
    ASSERT_EQ(WildcardMatch(pattern, name), ReferenceMatch(pattern, name) ? 1 : 0) << pattern << " / " << name;
  }
}

TEST(Memory, FillBytes) {
  unsigned char buffer[24];
  for (int offset : {0, 1, 3, 4}) {
    // The offsets and counts cover starts off a 4-byte boundary and lengths that are no multiple
    // of 4. A count of -1 must write nothing.
    for (int count : {-1, 0, 1, 7, 8, 16}) {
      SCOPED_TRACE(::testing::Message() << "offset " << offset << ", count " << count);
      std::memset(buffer, 0, sizeof buffer);
      // Only the low byte of the value is stored, so 0x1AB fills with 0xAB.
      FillBytes(buffer + offset, 0x1AB, count);
      for (int i = 0; i < int(sizeof buffer); ++i) {
        // The furthest fill ends at 4 + 16 = 20 of the 24 bytes, so there are bytes behind each
        // fill that must stay 0.
        bool inside = i >= offset && i < offset + count;
        ASSERT_EQ(buffer[i], inside ? 0xAB : 0) << offset << "+" << count << " at " << i;
      }
    }
  }
}

TEST(Memory, MoveBytesHandlesOverlap) {
  // Overlaps in both directions: with the destination above the source the copy has to run from
  // the end, and below it from the start, or bytes are overwritten before they are read. Equal
  // places, a count of 0 and a negative count must change nothing.
  struct Case {
    int dst;
    int src;
    int count;
  } cases[] = {{0, 4, 16}, {4, 0, 16}, {1, 0, 17}, {0, 3, 13}, {2, 2, 8}, {8, 0, 0}, {8, 0, -5}, {0, 12, 8}};
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << "dst " << c.dst << ", src " << c.src << ", count " << c.count);
    unsigned char actual[32];
    unsigned char expected[32];
    // Multiplying by 7 gives all 32 bytes different values, so a byte copied from the wrong place
    // shows.
    for (int i = 0; i < 32; ++i) actual[i] = expected[i] = static_cast<unsigned char>(i * 7 + 1);
    MoveBytes(actual + c.dst, actual + c.src, c.count);
    // A negative count turned into size_t would be huge, so the reference copy is skipped for it.
    if (c.count > 0) std::memmove(expected + c.dst, expected + c.src, size_t(c.count));
    EXPECT_EQ(std::memcmp(actual, expected, sizeof actual), 0) << c.dst << " " << c.src << " " << c.count;
  }
}

// The answer is 1 for equal and 0 for different, the other way round from memcmp, where 0 means
// equal.
TEST(Memory, CompareBytesAnswersOneForEqual) {
  unsigned char a[20];
  unsigned char b[20];
  for (int i = 0; i < 20; ++i) a[i] = b[i] = static_cast<unsigned char>(i);
  EXPECT_EQ(CompareBytes(a, b, 20), 1);
  EXPECT_EQ(CompareBytes(a + 1, b + 1, 13), 1);
  // Changes only byte 16. A count of 16 stops just before it and still finds equality, while 17
  // reaches it.
  b[16] ^= 1;
  EXPECT_EQ(CompareBytes(a, b, 16), 1);
  EXPECT_EQ(CompareBytes(a, b, 17), 0);
  // Bytes 3 to 16 are compared, so the difference lies in the very last one, read from a start off
  // the 4-byte boundary.
  EXPECT_EQ(CompareBytes(a + 3, b + 3, 14), 0);
  // a and b + 1 differ from their first byte, so the 1 shows that a count of 0 or less compares
  // nothing.
  EXPECT_EQ(CompareBytes(a, b + 1, 0), 1);
  EXPECT_EQ(CompareBytes(a, b + 1, -3), 1);
}

}  // namespace
