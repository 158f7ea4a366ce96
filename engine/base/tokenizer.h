// CTokenizer: a small C-like lexer over a NUL-terminated text in memory, under
// every INI-like data file (box catalogue, challenges, levels, skins).
//
// Rules: the tokenizer never copies, changes or frees the text; the caller
// keeps it alive and NUL-terminated while attached. The byte 0x1A also ends
// the text. Lines and columns count from 1; a tab counts two columns and a
// carriage return none. Blanks and both kinds of C comments are skipped
// between tokens. Every output buffer comes with its size: a token or line
// that does not fit is refused, never cut, and the cursor stays in front of
// it. On any negative result other than the end of the text the cursor stays
// where the failing token starts, so the same call fails again.
#pragma once

#include <cstddef>
#include <cstdint>

enum TokenCode : int32_t {
  kTokenOpenBracket = 1,   // [
  kTokenCloseBracket = 2,  // ]
  kTokenBrace = 3,         // { or }: the text tells which
  kTokenOpenParen = 5,
  kTokenCloseParen = 6,
  kTokenPlus = 7,
  kTokenMinus = 8,
  kTokenStar = 9,
  kTokenSlash = 10,
  kTokenPercent = 11,
  kTokenShiftLeft = 12,
  kTokenShiftRight = 13,
  kTokenBitOr = 14,
  kTokenBitAnd = 15,
  kTokenBitXor = 16,
  kTokenAssign = 17,
  kTokenPlusAssign = 18,
  kTokenMinusAssign = 19,
  kTokenStarAssign = 20,
  kTokenSlashAssign = 21,
  kTokenPercentAssign = 22,
  kTokenShiftLeftAssign = 23,
  kTokenShiftRightAssign = 24,
  kTokenBitOrAssign = 25,
  kTokenBitAndAssign = 26,
  kTokenBitXorAssign = 27,
  kTokenLess = 28,
  kTokenGreater = 29,
  kTokenEqual = 30,
  kTokenNotEqual = 31,
  kTokenLessEqual = 32,
  kTokenGreaterEqual = 33,
  kTokenLogicalOr = 34,
  kTokenLogicalAnd = 35,
  kTokenNot = 36,
  kTokenSemicolon = 37,
  kTokenComma = 38,
  kTokenLineEnd = 39,  // only with kTokenFlagLineEnds; the text is "\n"
  kTokenInteger = 100,
  kTokenDecimal = 101,
  kTokenHex = 102,     // the digits after "0x", upper-cased
  kTokenChar = 103,    // one character, or the zero escape "\\0"
  kTokenString = 104,  // escapes resolved; \0 and \x0 give "\\0"
  kTokenName = 105,    // upper-cased

  kTokenNotAttached = -1,
  kTokenEnd = -2,            // also when the text ends inside a comment
  kTokenControl = -3,        // a control character between tokens
  kTokenNoBuffer = -4,       // no output buffer, or one too small to be used
  kTokenBad = -5,            // starts no token, or a literal closed by the other quote
  kTokenLineInLiteral = -6,  // line feed or carriage return inside a literal
  kTokenEndInLiteral = -7,
  kTokenBadChar = -8,        // empty or longer character constant
  kTokenBadEscape = -9,
  kTokenLineTooLong = -10,   // ReadLine: the line does not fit the buffer
  kTokenTooLong = -11,       // NextToken: the token's text does not fit the buffer
};

// NextToken flags; other bits are ignored.
constexpr uint32_t kTokenFlagLineEnds = 1;

class CTokenizer {
 public:
  CTokenizer() = default;

  // Starts at line 1, column 1 of text; a null text leaves it not attached.
  int32_t Attach(const char* text);

  // Reads the next token into text (textSize bytes, NUL included; an empty
  // string on any negative result) and returns its TokenCode. line and
  // column, either of which may be null, receive where the token starts (or
  // where the failure was found).
  [[nodiscard]] int32_t NextToken(char* text, size_t textSize, uint32_t flags, int32_t* line, int32_t* column);
  // The same result as NextToken, leaving the position unchanged.
  [[nodiscard]] int32_t PeekToken(char* text, size_t textSize, uint32_t flags, int32_t* line, int32_t* column);

  // Copies the raw rest of the current line, comments removed, carriage
  // returns dropped, a tab as two spaces; 0 or a negative TokenCode. The line
  // and column given back are the position after the call (the start of the
  // next line when a line feed ended it). On kTokenControl and
  // kTokenLineTooLong the buffer keeps what was copied before the refused
  // character.
  [[nodiscard]] int32_t ReadLine(char* buffer, size_t size, int32_t* line, int32_t* column);

  // 0, or kTokenNotAttached.
  int32_t GetPosition(int32_t* line, int32_t* column) const;
  // The cursor, or null when not attached or at the end of the text.
  [[nodiscard]] const char* RemainingText() const;

 private:
  int32_t ReadToken(char* text, size_t textSize);
  int32_t ReadLiteral(char* text, size_t textSize);

  int32_t line_ = 0;
  int32_t column_ = 0;
  const char* textStart_ = nullptr;
  const char* cursor_ = nullptr;
};
