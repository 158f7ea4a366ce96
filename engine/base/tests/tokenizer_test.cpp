/*
 * Runs the tokenizer over short texts and compares codes, token text and positions with tables
 * written by hand. Tokenize gathers the whole result of one input as a list, which the symbol test
 * and the large table compare in one step. The other tests call CTokenizer directly, because they
 * check what a call leaves behind: the cursor, the column and the bytes of the caller's buffer.
 * Most codes are written as plain numbers, so renumbering the constants makes these tests fail.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "engine/base/tokenizer.h"

namespace {

// One result of NextToken. Line and column are where the token starts, or where reading stopped if
// the code is negative; equality covers all four fields.
struct Token {
  int32_t code;
  std::string text;
  int32_t line;
  int32_t column;
  bool operator==(const Token&) const = default;
};

// Googletest finds this operator through the argument's namespace and uses it to print tokens when
// a comparison fails.
std::ostream& operator<<(std::ostream& out, const Token& t) {
  return out << "{" << t.code << " \"" << t.text << "\" " << t.line << ":" << t.column << "}";
}

// Every token up to and including the first negative result.
std::vector<Token> Tokenize(const char* input, uint32_t flags = 0) {
  CTokenizer tokenizer;
  tokenizer.Attach(input);
  std::vector<Token> tokens;
  // The bound ends the test if the tokenizer stops advancing. The longest input here, the symbol
  // list, needs 37 rounds, counting the end.
  for (int i = 0; i < 100; ++i) {
    char text[64];
    // Starting at -1 makes a position that NextToken did not report visible in the comparison.
    int32_t line = -1, column = -1;
    int32_t code = tokenizer.NextToken(text, sizeof text, flags, &line, &column);
    tokens.push_back({code, text, line, column});
    if (code < 0) break;
  }
  return tokens;
}

// Columns count from 1, a tab counts as two, and names and hexadecimal digits come back in upper
// case. Tokens need no blank between them: "10x" is the integer 10 at column 17 and the name X at
// 19. A failure is the last entry of its row, since Tokenize stops at the first negative code.
TEST(Tokenizer, GivesEachTokenWithItsPositionAndRefusesStrayCharacters) {
  struct Case {
    // C++ resolves one level of escapes first, so "\"\\x41\"" hands the tokenizer six characters,
    // which puts the end at column 7. "a\x1A" "b" is split in two because the b would otherwise be
    // read as a further hexadecimal digit.
    const char* input;
    uint32_t flags;
    std::vector<Token> expected;
  } cases[] = {
      {"a<<=b", 0, {{105, "A", 1, 1}, {23, "<<=", 1, 2}, {105, "B", 1, 5}, {-2, "", 1, 6}}},
      {"a<b", 0, {{105, "A", 1, 1}, {28, "<", 1, 2}, {105, "B", 1, 3}, {-2, "", 1, 4}}},
      {"{ }", 0, {{3, "{", 1, 1}, {3, "}", 1, 3}, {-2, "", 1, 4}}},
      {"x = 0x1f", 0, {{105, "X", 1, 1}, {17, "=", 1, 3}, {102, "1F", 1, 5}, {-2, "", 1, 9}}},
      {"0x", 0, {{-5, "", 1, 1}}},
      {"0xg", 0, {{-5, "", 1, 1}}},
      {"1.", 0, {{-5, "", 1, 1}}},
      {"1.5e3", 0, {{101, "1.5", 1, 1}, {105, "E3", 1, 4}, {-2, "", 1, 6}}},
      {"007 12.50 0XaBc 10x -5", 0,
       {{100, "007", 1, 1}, {101, "12.50", 1, 5}, {102, "ABC", 1, 11}, {100, "10", 1, 17},
        {105, "X", 1, 19}, {8, "-", 1, 21}, {100, "5", 1, 22}, {-2, "", 1, 23}}},
      {"ImagenFondo _a1", 0, {{105, "IMAGENFONDO", 1, 1}, {105, "_A1", 1, 13}, {-2, "", 1, 16}}},
      {"A\xF1o", 0, {{105, "A", 1, 1}, {-5, "", 1, 2}}},
      {"a/b /= c", 0,
       {{105, "A", 1, 1}, {10, "/", 1, 2}, {105, "B", 1, 3}, {21, "/=", 1, 5}, {105, "C", 1, 8}, {-2, "", 1, 9}}},
      // Strings and character constants.
      {"\"\\x41\"", 0, {{104, "A", 1, 1}, {-2, "", 1, 7}}},
      {"\"\\x100\"", 0, {{-9, "", 1, 1}}},
      {"\"\\x1234\"", 0, {{-9, "", 1, 1}}},
      {"\"\\x\"", 0, {{-9, "", 1, 1}}},
      {"\"\\q\"", 0, {{-9, "", 1, 1}}},
      {"\"it's\"", 0, {{-5, "", 1, 1}}},
      {"\"\\\"\\'\\\\\\n\\N\\r\\R\\t\\T\\0\\x0\\X7e\"", 0,
       {{104, "\"'\\\n\n\r\r\t\t\\0\\0~", 1, 1}, {-2, "", 1, 30}}},
      {"\"\" \"a\tb\" x", 0, {{104, "", 1, 1}, {104, "a\tb", 1, 4}, {105, "X", 1, 11}, {-2, "", 1, 12}}},
      {"'a' '\\0' '\\x5a' '\\''", 0,
       {{103, "a", 1, 1}, {103, "\\0", 1, 5}, {103, "Z", 1, 10}, {103, "'", 1, 17}, {-2, "", 1, 21}}},
      {"''", 0, {{-8, "", 1, 1}}},
      {"'ab'", 0, {{-8, "", 1, 1}}},
      {"'\\\\'", 0, {{-8, "", 1, 1}}},
      {"'a\"", 0, {{-5, "", 1, 1}}},
      {"\"abc", 0, {{-7, "", 1, 1}}},
      {"x \"ab\ncd\"", 0, {{105, "X", 1, 1}, {-6, "", 1, 3}}},
      {"'a\r'", 0, {{-6, "", 1, 1}}},
      // Line ends, blanks, positions.
      {"a\nb", kTokenFlagLineEnds, {{105, "A", 1, 1}, {39, "\n", 1, 2}, {105, "B", 2, 1}, {-2, "", 2, 2}}},
      {"a\nb", 0, {{105, "A", 1, 1}, {105, "B", 2, 1}, {-2, "", 2, 2}}},
      {"a // c\nb", kTokenFlagLineEnds, {{105, "A", 1, 1}, {39, "\n", 1, 7}, {105, "B", 2, 1}, {-2, "", 2, 2}}},
      {"\tx", 0, {{105, "X", 1, 3}, {-2, "", 1, 4}}},
      {"a\r\n\r b", 0, {{105, "A", 1, 1}, {105, "B", 2, 2}, {-2, "", 2, 3}}},
      {"x /* a\n\tb */ y", 0, {{105, "X", 1, 1}, {105, "Y", 2, 8}, {-2, "", 2, 9}}},
      {"x /* a\nb */ y", kTokenFlagLineEnds, {{105, "X", 1, 1}, {105, "Y", 2, 6}, {-2, "", 2, 7}}},
      // Comments and the end of the text.
      {"/* never closed", 0, {{-2, "", 1, 16}}},
      {"a /* never\nclosed", 0, {{105, "A", 1, 1}, {-2, "", 2, 7}}},
      {"a // last line", 0, {{105, "A", 1, 1}, {-2, "", 1, 15}}},
      {"a /* c */", 0, {{105, "A", 1, 1}, {-2, "", 1, 10}}},
      {"// only\n", 0, {{-2, "", 2, 1}}},
      {"a\x1A" "b", 0, {{105, "A", 1, 1}, {-2, "", 1, 2}}},
      {"", 0, {{-2, "", 1, 1}}},
      // Characters that start no token, and control characters.
      {"a \x01", 0, {{105, "A", 1, 1}, {-3, "", 1, 3}}},
      {"\x7F", 0, {{-5, "", 1, 1}}},
      {"#", 0, {{-5, "", 1, 1}}},
      {". $ : ? \\ ~ @ `", 0, {{-5, "", 1, 1}}},
  };
  for (const Case& c : cases) EXPECT_EQ(Tokenize(c.input, c.flags), c.expected) << "input: " << c.input;
}

TEST(Tokenizer, EverySymbol) {
  const char* text =
      "[ ] ( ) + - * / % << >> | & ^ = += -= *= /= %= <<= >>= |= &= ^= < > == != <= >= || && ! ; ,";
  std::vector<int32_t> codes;
  std::string joined;
  for (const Token& t : Tokenize(text)) {
    codes.push_back(t.code);
    if (t.code > 0) joined += t.text + " ";
  }
  // The text lists the symbols in the order of their codes: the brackets are 1 and 2, and the
  // parentheses start at 5. Both braces share code 3 and are covered by the table above.
  std::vector<int32_t> expected = {1, 2};
  for (int32_t code = 5; code <= 38; ++code) expected.push_back(code);
  expected.push_back(-2);
  EXPECT_EQ(codes, expected);
  EXPECT_EQ(joined, std::string(text) + " ");
}

TEST(Tokenizer, FailureLeavesCursorAtToken) {
  CTokenizer tokenizer;
  tokenizer.Attach("a  # b");
  char text[16];
  int32_t line = 0, column = 0;
  EXPECT_EQ(tokenizer.NextToken(text, sizeof text, 0, nullptr, nullptr), 105);
  // The second round must repeat the first, which shows that a refused character is not skipped.
  // The blanks before it are consumed, so the remaining text starts at "#".
  for (int i = 0; i < 2; ++i) {
    EXPECT_EQ(tokenizer.NextToken(text, sizeof text, 0, &line, &column), -5);
    EXPECT_EQ(column, 4);
    EXPECT_STREQ(tokenizer.RemainingText(), "# b");
  }
  // A broken literal moves only the column, to where it broke.
  tokenizer.Attach("x \"abc");
  EXPECT_EQ(tokenizer.NextToken(text, sizeof text, 0, nullptr, nullptr), 105);
  EXPECT_EQ(tokenizer.NextToken(text, sizeof text, 0, &line, &column), -7);
  EXPECT_EQ(column, 3);
  // The call reported column 3, where the literal starts, but the stored column is now 7: the
  // quote at 3, three letters, then the end of the text.
  EXPECT_EQ(tokenizer.GetPosition(&line, &column), 0);
  EXPECT_EQ(line, 1);
  EXPECT_EQ(column, 7);
  EXPECT_STREQ(tokenizer.RemainingText(), "\"abc");
  // At the end every read gives -2 and nothing remains.
  tokenizer.Attach("z // tail");
  EXPECT_EQ(tokenizer.NextToken(text, sizeof text, 0, nullptr, nullptr), 105);
  EXPECT_EQ(tokenizer.NextToken(text, sizeof text, 0, nullptr, nullptr), -2);
  EXPECT_EQ(tokenizer.NextToken(text, sizeof text, 0, nullptr, nullptr), -2);
  EXPECT_EQ(tokenizer.RemainingText(), nullptr);
}

TEST(Tokenizer, OverLongTokensAreRefusedWhole) {
  struct Case {
    const char* input;
    // This counts the terminator and the text as stored, not as written: "0xFFFF" needs 5 because
    // the prefix is dropped, and "\0" in quotes needs 3 because it is stored as a backslash and a
    // zero digit.
    size_t fits;  // the smallest buffer that takes the token
    int32_t code;
  } cases[] = {
      {"ABCDEFGH", 9, 105}, {"\"abc\"", 4, 104}, {"\"\\0\"", 3, 104}, {"123.45", 7, 101},
      {"0xFFFF", 5, 102},   {"<<=", 4, 23},      {"'x'", 2, 103},     {"\n", 2, 39},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.input);
    char text[32];
    std::memset(text, 'Z', sizeof text);
    CTokenizer tokenizer;
    tokenizer.Attach(c.input);
    int32_t line = 0, column = 0;
    EXPECT_EQ(tokenizer.NextToken(text, c.fits - 1, kTokenFlagLineEnds, &line, &column), kTokenTooLong) << c.input;
    EXPECT_EQ(text[0], 0) << c.input;
    // Bytes from the given size onward must still hold the fill. Those before it may hold part of
    // the refused token behind the leading zero.
    for (size_t i = c.fits - 1; i < sizeof text; ++i) ASSERT_EQ(text[i], 'Z') << c.input << " byte " << i;
    // This compares addresses, not text: the cursor must still point at the first character of the
    // input.
    EXPECT_EQ(tokenizer.RemainingText(), c.input) << c.input;
    tokenizer.GetPosition(&line, &column);
    EXPECT_EQ(column, 1);
    // One more byte is enough for the same token, so the refusal above consumed nothing.
    EXPECT_EQ(tokenizer.NextToken(text, c.fits, kTokenFlagLineEnds, nullptr, nullptr), c.code) << c.input;
    EXPECT_EQ(std::strlen(text), c.fits - 1) << c.input;
  }
  CTokenizer tokenizer;
  tokenizer.Attach("a");
  char text[4];
  EXPECT_EQ(tokenizer.NextToken(nullptr, 4, 0, nullptr, nullptr), kTokenNoBuffer);
  EXPECT_EQ(tokenizer.NextToken(text, 0, 0, nullptr, nullptr), kTokenNoBuffer);
}

TEST(Tokenizer, PeekThenNextGiveTheSameToken) {
  CTokenizer tokenizer;
  tokenizer.Attach("  [Pistas]\n  Nombre = \"x\"");
  char peeked[16], read[16];
  int32_t peekLine = 0, peekColumn = 0, line = 0, column = 0;
  std::vector<int32_t> codes;
  for (;;) {
    // Peek and read must use the same flags; otherwise one would return the line end and the other
    // skip it.
    int32_t peek = tokenizer.PeekToken(peeked, sizeof peeked, kTokenFlagLineEnds, &peekLine, &peekColumn);
    EXPECT_EQ(tokenizer.PeekToken(peeked, sizeof peeked, kTokenFlagLineEnds, nullptr, nullptr), peek);
    int32_t next = tokenizer.NextToken(read, sizeof read, kTokenFlagLineEnds, &line, &column);
    EXPECT_EQ(peek, next);
    EXPECT_STREQ(peeked, read);
    EXPECT_EQ(peekLine, line);
    EXPECT_EQ(peekColumn, column);
    codes.push_back(next);
    if (next < 0) break;
  }
  EXPECT_EQ(codes, (std::vector<int32_t>{1, 105, 2, 39, 105, 17, 104, -2}));
}

TEST(Tokenizer, NotAttached) {
  CTokenizer tokenizer;
  char text[8];
  // The value 5 shows that calls without a text leave the caller's position variables alone.
  int32_t line = 5;
  EXPECT_EQ(tokenizer.NextToken(text, sizeof text, 0, &line, nullptr), -1);
  EXPECT_EQ(tokenizer.PeekToken(text, sizeof text, 0, nullptr, nullptr), -1);
  EXPECT_EQ(tokenizer.ReadLine(text, sizeof text, nullptr, nullptr), -1);
  EXPECT_EQ(tokenizer.GetPosition(&line, nullptr), -1);
  EXPECT_EQ(line, 5);
  EXPECT_EQ(tokenizer.RemainingText(), nullptr);
  // Attaching again starts over.
  tokenizer.Attach("a\nb");
  EXPECT_EQ(tokenizer.NextToken(text, sizeof text, 0, nullptr, nullptr), 105);
  EXPECT_EQ(tokenizer.NextToken(text, sizeof text, 0, nullptr, nullptr), 105);
  tokenizer.Attach("c");
  int32_t column = 0;
  EXPECT_EQ(tokenizer.NextToken(text, sizeof text, 0, &line, &column), 105);
  EXPECT_STREQ(text, "C");
  EXPECT_EQ(line, 1);
  EXPECT_EQ(column, 1);
}

// One result of ReadLine. Unlike Token, the position is the one after reading: "abc" ends at 1:4,
// and a line closed by a line end reports column 1 of the next.
struct LineResult {
  int32_t code;
  std::string text;
  int32_t line;
  int32_t column;
  bool operator==(const LineResult&) const = default;
};

std::ostream& operator<<(std::ostream& out, const LineResult& r) {
  return out << "{" << r.code << " \"" << r.text << "\" " << r.line << ":" << r.column << "}";
}

// The size includes the terminator, so "abcd" with size 4 gives "abc" and -10. A tab becomes two
// blanks or is refused whole. A block comment that spans a line end joins both lines into one
// result, and quotes do not protect "//", since ReadLine knows no strings.
TEST(Tokenizer, ReadLineDropsCommentsExpandsTabsAndRefusesOverflow) {
  struct Case {
    const char* input;
    size_t size;
    std::vector<LineResult> expected;  // up to the first non-zero result
  } cases[] = {
      {"abcd", 4, {{-10, "abc", 1, 4}}},
      {"abc", 4, {{0, "abc", 1, 4}, {-2, "", 1, 4}}},
      {"a\tb\n", 16, {{0, "a  b", 2, 1}, {-2, "", 2, 1}}},
      {"ab\tc", 4, {{-10, "ab", 1, 3}}},
      {"Titulo = Hola mundo // note\nnext", 32, {{0, "Titulo = Hola mundo ", 2, 1}, {0, "next", 2, 5}, {-2, "", 2, 5}}},
      {"x /* multi\nline */ y\nz", 32, {{0, "x  y", 3, 1}, {0, "z", 3, 2}, {-2, "", 3, 2}}},
      {"a\r\n\r\nb", 8, {{0, "a", 2, 1}, {0, "", 3, 1}, {0, "b", 3, 2}, {-2, "", 3, 2}}},
      {"a\x02" "b", 8, {{-3, "a", 1, 2}}},
      {"ab /* open", 8, {{0, "ab ", 1, 11}, {-2, "", 1, 11}}},
      {"// c", 8, {{-2, "", 1, 5}}},
      {"", 8, {{-2, "", 1, 1}}},
      {"\"a // b\"", 16, {{0, "\"a ", 1, 9}, {-2, "", 1, 9}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.input);
    CTokenizer tokenizer;
    tokenizer.Attach(c.input);
    std::vector<LineResult> results;
    for (int i = 0; i < 10; ++i) {
      char buffer[64];
      std::memset(buffer, 'Z', sizeof buffer);
      int32_t line = 0, column = 0;
      int32_t code = tokenizer.ReadLine(buffer, c.size, &line, &column);
      // The buffer is larger than any size in the table, so a write past the given size would
      // overwrite the fill.
      for (size_t k = c.size; k < sizeof buffer; ++k) ASSERT_EQ(buffer[k], 'Z') << c.input;
      results.push_back({code, buffer, line, column});
      if (code != 0) break;
    }
    EXPECT_EQ(results, c.expected) << "input: " << c.input;
  }
}

TEST(Tokenizer, ReadLineRefusalKeepsCursorAndMixesWithTokens) {
  CTokenizer tokenizer;
  tokenizer.Attach("Nombre = abcdef\n[Grupos]");
  char text[8];
  EXPECT_EQ(tokenizer.NextToken(text, sizeof text, 0, nullptr, nullptr), 105);
  EXPECT_EQ(tokenizer.NextToken(text, sizeof text, 0, nullptr, nullptr), 17);
  // Size 5 takes the blank and "abc" and leaves the cursor on "d". The next call therefore returns
  // the rest of the same line, and the token read after it starts on the following line.
  EXPECT_EQ(tokenizer.ReadLine(text, 5, nullptr, nullptr), -10);
  EXPECT_STREQ(text, " abc");
  EXPECT_STREQ(tokenizer.RemainingText(), "def\n[Grupos]");
  EXPECT_EQ(tokenizer.ReadLine(text, sizeof text, nullptr, nullptr), 0);
  EXPECT_STREQ(text, "def");
  EXPECT_EQ(tokenizer.NextToken(text, sizeof text, 0, nullptr, nullptr), 1);
  EXPECT_EQ(tokenizer.ReadLine(nullptr, 8, nullptr, nullptr), -4);
  // One byte could hold the terminator alone, so no line could ever advance; this is refused like
  // a null buffer.
  EXPECT_EQ(tokenizer.ReadLine(text, 1, nullptr, nullptr), -4);
}

}  // namespace
