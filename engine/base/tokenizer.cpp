/*
 * Splits a text into tokens or whole lines while keeping one cursor with its line and column.
 * NextToken skips blanks and comments, reports the position, then lets ReadToken choose by the
 * first character; quoted text goes on to ReadLiteral. ReadLine moves the same cursor, so both
 * kinds of reading can be mixed. A refused token leaves the cursor at its start, so the caller can
 * retry with a larger buffer. Attach keeps a pointer and no copy: the text must end in a zero or
 * 0x1A byte and outlive its use here.
 */
#include "engine/base/tokenizer.h"

#include <cstring>

namespace {

struct Symbol {
  const char* text;
  size_t length;
  int32_t code;
};

// Longest first, so that "<<=" wins over "<<", "<=" and "<".
constexpr Symbol kSymbols[] = {
    {"<<=", 3, kTokenShiftLeftAssign}, {">>=", 3, kTokenShiftRightAssign},
    {"<<", 2, kTokenShiftLeft},        {">>", 2, kTokenShiftRight},
    {"+=", 2, kTokenPlusAssign},       {"-=", 2, kTokenMinusAssign},
    {"*=", 2, kTokenStarAssign},       {"/=", 2, kTokenSlashAssign},
    {"%=", 2, kTokenPercentAssign},    {"|=", 2, kTokenBitOrAssign},
    {"&=", 2, kTokenBitAndAssign},     {"^=", 2, kTokenBitXorAssign},
    {"==", 2, kTokenEqual},            {"!=", 2, kTokenNotEqual},
    {"<=", 2, kTokenLessEqual},        {">=", 2, kTokenGreaterEqual},
    {"||", 2, kTokenLogicalOr},        {"&&", 2, kTokenLogicalAnd},
    {"[", 1, kTokenOpenBracket},       {"]", 1, kTokenCloseBracket},
    {"{", 1, kTokenBrace},             {"}", 1, kTokenBrace},
    {"(", 1, kTokenOpenParen},         {")", 1, kTokenCloseParen},
    {"+", 1, kTokenPlus},              {"-", 1, kTokenMinus},
    {"*", 1, kTokenStar},              {"/", 1, kTokenSlash},
    {"%", 1, kTokenPercent},           {"|", 1, kTokenBitOr},
    {"&", 1, kTokenBitAnd},            {"^", 1, kTokenBitXor},
    {"=", 1, kTokenAssign},            {"<", 1, kTokenLess},
    {">", 1, kTokenGreater},           {"!", 1, kTokenNot},
    {";", 1, kTokenSemicolon},         {",", 1, kTokenComma},
};

// 0x1A, the old DOS end-of-text mark, ends the text like a zero; characters after it are not read.
bool IsEnd(unsigned char c) { return c == 0 || c == 0x1A; }
bool IsDigit(unsigned char c) { return c >= '0' && c <= '9'; }
bool IsLetter(unsigned char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_'; }
bool IsHexDigit(unsigned char c) { return IsDigit(c) || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f'); }
// Valid only after IsHexDigit. Setting bit 0x20 turns upper case into lower case: 'F' becomes 'f',
// and 'f' - 'a' + 10 is 15.
int HexValue(unsigned char c) { return IsDigit(c) ? c - '0' : (c | 0x20) - 'a' + 10; }
// ASCII only: the data files' other letters start no name.
char ToUpper(unsigned char c) { return static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c); }

// Builds a token's text within the caller's buffer, counting what would not
// fit so that an over-long token is refused whole.
struct TextOut {
  char* buffer;
  size_t capacity;
  size_t length = 0;

  // Stores a character only while a byte remains for the terminator, but counts it in any case.
  // With capacity 4 the fourth character is dropped and length becomes 4, so Fits turns false and
  // Terminate empties the text.
  void Put(char c) {
    if (length + 1 < capacity) buffer[length] = c;
    ++length;
  }
  bool Fits() const { return length < capacity; }
  void Terminate() { buffer[Fits() ? length : 0] = 0; }
  void Clear() { buffer[0] = 0; }
};

// The end of the text is told apart from a skipped comment so that callers stop at once, both for
// an unclosed block and for a line comment on the last line.
enum class Comment { kNone, kSkipped, kEndOfText };

// Skips one comment starting at p, counting lines and columns. At the end of
// the text p is left on the terminator.
Comment SkipComment(const char*& p, int32_t& line, int32_t& column) {
  if (p[0] != '/' || (p[1] != '/' && p[1] != '*')) return Comment::kNone;
  if (p[1] == '/') {
    // The line end itself is left unread, because the caller must still count it or return it as a
    // token.
    while (*p != '\n') {
      if (IsEnd(static_cast<unsigned char>(*p))) return Comment::kEndOfText;
      ++p;
      ++column;
    }
    return Comment::kSkipped;
  }
  p += 2;
  column += 2;
  for (;;) {
    unsigned char c = static_cast<unsigned char>(*p);
    if (IsEnd(c)) return Comment::kEndOfText;
    if (c == '*' && p[1] == '/') {
      p += 2;
      column += 2;
      return Comment::kSkipped;
    }
    ++p;
    if (c == '\n') {
      ++line;
      column = 1;
    } else if (c == '\t') {
      column += 2;
    } else if (c != '\r') {
      ++column;
    }
  }
}

}  // namespace

int32_t CTokenizer::Attach(const char* text) {
  textStart_ = text;
  cursor_ = text;
  line_ = text ? 1 : 0;
  column_ = text ? 1 : 0;
  return 0;
}

int32_t CTokenizer::NextToken(char* text, size_t textSize, uint32_t flags, int32_t* line, int32_t* column) {
  if (!textStart_) return kTokenNotAttached;
  auto report = [&] {
    if (line) *line = line_;
    if (column) *column = column_;
  };
  if (!text || textSize == 0) {
    report();
    return kTokenNoBuffer;
  }
  text[0] = 0;
  for (;;) {
    // Without the cast a byte such as 0xF1 could be negative and pass the test for control
    // characters below.
    unsigned char c = static_cast<unsigned char>(*cursor_);
    if (c == ' ') {
      ++cursor_;
      ++column_;
    } else if (c == '\t') {
      ++cursor_;
      column_ += 2;
    } else if (c == '\r') {
      ++cursor_;
    } else if (c == '\n') {
      if (flags & kTokenFlagLineEnds) {
        report();
        // Checked before the cursor moves, so a retry with two bytes still finds the line end.
        if (textSize < 2) return kTokenTooLong;
        text[0] = '\n';
        text[1] = 0;
        ++cursor_;
        ++line_;
        column_ = 1;
        return kTokenLineEnd;
      }
      ++cursor_;
      ++line_;
      column_ = 1;
    } else if (IsEnd(c)) {
      report();
      return kTokenEnd;
    } else if (c < 0x20) {
      report();
      return kTokenControl;
    } else {
      Comment comment = SkipComment(cursor_, line_, column_);
      if (comment == Comment::kEndOfText) {
        report();
        return kTokenEnd;
      }
      if (comment == Comment::kNone) break;
    }
  }
  // The position must be reported now, because ReadToken moves the column past the token.
  report();
  return ReadToken(text, textSize);
}

// Runs a full NextToken and then restores the cursor, line and column, which also undoes the
// skipping of blanks and comments. The caller still receives the token's own position.
int32_t CTokenizer::PeekToken(char* text, size_t textSize, uint32_t flags, int32_t* line, int32_t* column) {
  const int32_t savedLine = line_;
  const int32_t savedColumn = column_;
  const char* savedCursor = cursor_;
  int32_t result = NextToken(text, textSize, flags, line, column);
  line_ = savedLine;
  column_ = savedColumn;
  cursor_ = savedCursor;
  return result;
}

int32_t CTokenizer::ReadToken(char* text, size_t textSize) {
  const unsigned char* p = reinterpret_cast<const unsigned char*>(cursor_);
  TextOut out{text, textSize};
  // Moves past a token of n characters once its text is known to fit.
  auto commit = [&](int32_t code, size_t n) -> int32_t {
    out.Terminate();
    if (!out.Fits()) return kTokenTooLong;
    cursor_ += n;
    column_ += static_cast<int32_t>(n);
    return code;
  };

  if (*p == '"' || *p == '\'') return ReadLiteral(text, textSize);

  if (IsDigit(*p)) {
    size_t n = 0;
    if (p[0] == '0' && (p[1] == 'x' || p[1] == 'X')) {
      n = 2;
      while (IsHexDigit(p[n])) out.Put(ToUpper(p[n++]));
      // No digit followed the prefix, as in "0x" or "0xg". Otherwise the stored text omits the
      // prefix while n includes it: "0x1f" gives "1F" and moves four columns.
      if (n == 2) {
        out.Clear();
        return kTokenBad;
      }
      return commit(kTokenHex, n);
    }
    while (IsDigit(p[n])) out.Put(static_cast<char>(p[n++]));
    if (p[n] != '.') return commit(kTokenInteger, n);
    // A point needs a digit after it. The digits before it are already in the buffer, so they are
    // cleared before "1." is refused.
    if (!IsDigit(p[n + 1])) {
      out.Clear();
      return kTokenBad;
    }
    out.Put('.');
    ++n;
    while (IsDigit(p[n])) out.Put(static_cast<char>(p[n++]));
    return commit(kTokenDecimal, n);
  }

  if (IsLetter(*p)) {
    size_t n = 0;
    while (IsLetter(p[n]) || IsDigit(p[n])) out.Put(ToUpper(p[n++]));
    return commit(kTokenName, n);
  }

  for (const Symbol& symbol : kSymbols) {
    if (std::strncmp(cursor_, symbol.text, symbol.length) != 0) continue;
    for (size_t i = 0; i < symbol.length; ++i) out.Put(symbol.text[i]);
    return commit(symbol.code, symbol.length);
  }
  return kTokenBad;
}

// A string or character constant. The content runs to the first quote of
// either kind; the kind of the closing quote decides whether it is valid.
int32_t CTokenizer::ReadLiteral(char* text, size_t textSize) {
  const unsigned char* p = reinterpret_cast<const unsigned char*>(cursor_);
  const unsigned char open = *p;
  TextOut out{text, textSize};
  int32_t column = column_ + 1;
  size_t n = 1;
  int characters = 0;
  bool lastWasBackslash = false;
  // For a literal cut off by a line end or the end of the text: the stored column moves to the
  // break, but the cursor stays at the opening quote. The other failures go through fail, which
  // leaves both alone.
  auto broken = [&](int32_t code) -> int32_t {
    out.Clear();
    column_ = column;  // where the literal broke, for the caller's message
    return code;
  };
  auto fail = [&](int32_t code) -> int32_t {
    out.Clear();
    return code;
  };
  unsigned char close = 0;
  for (;;) {
    unsigned char c = p[n];
    if (IsEnd(c)) return broken(kTokenEndInLiteral);
    if (c == '\n' || c == '\r') return broken(kTokenLineInLiteral);
    // Either kind of quote ends the content, so "it's" in double quotes closes at the apostrophe
    // and is refused below; inside a literal a quote must be escaped.
    if (c == '"' || c == '\'') {
      close = c;
      ++n;
      ++column;
      break;
    }
    ++characters;
    lastWasBackslash = false;
    if (c != '\\') {
      out.Put(static_cast<char>(c));
      ++n;
      column += c == '\t' ? 2 : 1;
      continue;
    }
    unsigned char e = p[n + 1];
    size_t used = 2;
    switch (e) {
      case '"':
      case '\'':
      case '\\':
        out.Put(static_cast<char>(e));
        lastWasBackslash = e == '\\';
        break;
      case 'n':
      case 'N':
        out.Put('\n');
        break;
      case 'r':
      case 'R':
        out.Put('\r');
        break;
      case 't':
      case 'T':
        out.Put('\t');
        break;
      // A real zero byte would end the caller's text early, so the zero escape stays as two
      // characters, a backslash and '0'.
      case '0':
        out.Put('\\');
        out.Put('0');
        break;
      case 'x':
      case 'X': {
        int digits = 0;
        int value = 0;
        while (digits < 4 && IsHexDigit(p[n + 2 + digits])) {
          value = value * 16 + HexValue(p[n + 2 + digits]);
          ++digits;
        }
        // One to three digits are taken, up to 255: \x5a is 5 * 16 + 10 = 90, 'Z', while \x100 is
        // 256 and is refused. The fourth digit is read just to refuse the escape.
        if (digits == 0 || digits == 4 || value > 255) return fail(kTokenBadEscape);
        used += static_cast<size_t>(digits);
        if (value == 0) {
          out.Put('\\');
          out.Put('0');
        } else {
          out.Put(static_cast<char>(value));
          lastWasBackslash = value == '\\';
        }
        break;
      }
      default:
        // A backslash at the break of a literal is reported as that break.
        column += 1;
        if (IsEnd(e)) return broken(kTokenEndInLiteral);
        if (e == '\n' || e == '\r') return broken(kTokenLineInLiteral);
        return fail(kTokenBadEscape);
    }
    n += used;
    column += static_cast<int32_t>(used);
  }

  if (open == '"') {
    if (close != '"') return fail(kTokenBad);
  } else {
    if (close != '\'') return fail(kTokenBad);
    // A lone backslash byte would read as the start of the zero escape.
    if (characters != 1 || lastWasBackslash) return fail(kTokenBadChar);
  }
  out.Terminate();
  if (!out.Fits()) return kTokenTooLong;
  cursor_ += n;
  column_ = column;
  return open == '"' ? kTokenString : kTokenChar;
}

int32_t CTokenizer::ReadLine(char* buffer, size_t size, int32_t* line, int32_t* column) {
  if (!textStart_) return kTokenNotAttached;
  auto report = [&] {
    if (line) *line = line_;
    if (column) *column = column_;
  };
  if (!buffer || size < 2) {
    report();
    return kTokenNoBuffer;
  }
  size_t used = 0;
  int32_t result = 0;
  for (;;) {
    unsigned char c = static_cast<unsigned char>(*cursor_);
    if (IsEnd(c)) {
      // Text gathered before the end is returned as a last line with 0; the next call then gives
      // kTokenEnd.
      result = used > 0 ? 0 : kTokenEnd;
      break;
    }
    if (c == '\n') {
      // The line end is consumed but not stored, and the result stays 0, so an empty line differs
      // from the end of the text.
      ++cursor_;
      ++line_;
      column_ = 1;
      break;
    }
    if (c == '\r') {
      ++cursor_;
      continue;
    }
    Comment comment = SkipComment(cursor_, line_, column_);
    if (comment == Comment::kEndOfText) {
      result = used > 0 ? 0 : kTokenEnd;
      break;
    }
    if (comment == Comment::kSkipped) continue;
    if (c == '\t') {
      // Both blanks and the terminator must fit: with size 4 and two characters stored, the tab is
      // refused and stays unread.
      if (used + 2 >= size) {
        result = kTokenLineTooLong;
        break;
      }
      buffer[used++] = ' ';
      buffer[used++] = ' ';
      ++cursor_;
      column_ += 2;
      continue;
    }
    if (c < 0x20) {
      result = kTokenControl;
      break;
    }
    // The character that does not fit stays unread, so another call continues the same line from
    // there.
    if (used + 1 >= size) {
      result = kTokenLineTooLong;
      break;
    }
    buffer[used++] = static_cast<char>(c);
    ++cursor_;
    ++column_;
  }
  buffer[used] = 0;
  // Reported after reading, so the caller gets the position behind the line, not its start as with
  // NextToken.
  report();
  return result;
}

int32_t CTokenizer::GetPosition(int32_t* line, int32_t* column) const {
  if (!textStart_) return kTokenNotAttached;
  if (line) *line = line_;
  if (column) *column = column_;
  return 0;
}

// Returns a pointer into the attached text, not a copy. Null means either no text or nothing left.
const char* CTokenizer::RemainingText() const {
  if (!textStart_ || IsEnd(static_cast<unsigned char>(*cursor_))) return nullptr;
  return cursor_;
}
