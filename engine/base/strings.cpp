/*
 * Text and byte helpers that work on caller buffers: cutting, inserting, case folding, comparing,
 * splitting into fields, number parsing and wildcard matching. The functions that write to a sized
 * buffer return early when it is null or of size 0, and otherwise cut the result to fit and
 * terminate it. Most inputs pass through OrEmpty, so null reads as an empty text. Case folding
 * goes through one constant table, which the comparisons and WildcardMatch share, so they agree on
 * which letters are equal. Characters are single bytes throughout.
 */
#include "engine/base/strings.h"

#include <cstring>

namespace {

// Upper and lower case of every byte, built once from the letter pairs; a
// locale's toupper would fold letters the data files treat as distinct.
struct CaseTables {
  unsigned char Upper[256];
  unsigned char Lower[256];
};

constexpr CaseTables BuildCaseTables() {
  CaseTables t{};
  // Every byte first maps to itself, so only the pairs below change case.
  for (int i = 0; i < 256; ++i) {
    t.Upper[i] = static_cast<unsigned char>(i);
    t.Lower[i] = static_cast<unsigned char>(i);
  }
  for (int i = 'a'; i <= 'z'; ++i) {
    t.Upper[i] = static_cast<unsigned char>(i - 'a' + 'A');
    t.Lower[i - 'a' + 'A'] = static_cast<unsigned char>(i);
  }
  // The acute vowels, N with tilde and U with diaeresis.
  constexpr unsigned char kUpper[] = {0xC1, 0xC9, 0xCD, 0xD1, 0xD3, 0xDA, 0xDC};
  constexpr unsigned char kLower[] = {0xE1, 0xE9, 0xED, 0xF1, 0xF3, 0xFA, 0xFC};
  // The two lists pair up by position: 0xC9 and 0xE9 are the second of each. A letter added to one
  // needs its partner at the same place in the other, and the loop's 7 must grow with them.
  for (int i = 0; i < 7; ++i) {
    t.Upper[kLower[i]] = kUpper[i];
    t.Lower[kUpper[i]] = kLower[i];
  }
  return t;
}

constexpr CaseTables kCase = BuildCaseTables();

// Without the cast a byte from 0x80 up would be a negative index where char is signed.
unsigned char Up(char c) { return kCase.Upper[static_cast<unsigned char>(c)]; }
unsigned char Low(char c) { return kCase.Lower[static_cast<unsigned char>(c)]; }

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// strchr would also find the terminator, so a NUL is never in a set.
bool InSet(const char* set, char c) {
  if (!set || c == 0) return false;
  for (; *set; ++set)
    if (*set == c) return true;
  return false;
}

const char* OrEmpty(const char* s) { return s ? s : ""; }

// Copies length bytes from `from` (which may overlap dst) and terminates,
// cut to the buffer.
char* CopyBounded(char* dst, size_t dstSize, const char* from, size_t length) {
  // dstSize must be at least 1, or the subtraction wraps; the callers test that first.
  if (length > dstSize - 1) length = dstSize - 1;
  std::memmove(dst, from, length);
  dst[length] = 0;
  return dst;
}

// Turns a signed position or count into a valid offset: -3 gives 0, and 9 in a text of 5 gives 5.
size_t ClampToLength(int value, size_t length) {
  if (value <= 0) return 0;
  return static_cast<size_t>(value) > length ? length : static_cast<size_t>(value);
}

// Compares byte by byte through Fold and returns the difference at the first unequal pair. Fold
// yields unsigned values, so bytes from 0x80 up sort after ASCII. A shorter text meets its
// terminator first and sorts lower: "a" against "ab" gives -98.
template <unsigned char (*Fold)(char)>
int CompareFolded(const char* a, const char* b, size_t limit) {
  a = OrEmpty(a);
  b = OrEmpty(b);
  for (size_t i = 0; i < limit; ++i) {
    int ca = Fold(a[i]);
    int cb = Fold(b[i]);
    if (ca != cb) return ca - cb;
    // Both texts end here; going on would read past them.
    if (ca == 0) return 0;
  }
  return 0;
}

unsigned char Same(char c) { return static_cast<unsigned char>(c); }

bool IsWild(char c) { return c == '*' || c == '?'; }

}  // namespace

char* StringLeft(char* dst, size_t dstSize, const char* src, int n) {
  if (!dst || dstSize == 0) return dst;
  src = OrEmpty(src);
  return CopyBounded(dst, dstSize, src, ClampToLength(n, std::strlen(src)));
}

char* StringRight(char* dst, size_t dstSize, const char* src, int n) {
  if (!dst || dstSize == 0) return dst;
  src = OrEmpty(src);
  size_t length = std::strlen(src);
  size_t take = ClampToLength(n, length);
  // Takes the last n characters, then cuts at the end: 4 of "abcdef" are "cdef", and a dst of 3
  // bytes receives "cd".
  return CopyBounded(dst, dstSize, src + length - take, take);
}

char* StringMid(char* dst, size_t dstSize, const char* src, int start, int count) {
  if (!dst || dstSize == 0) return dst;
  src = OrEmpty(src);
  size_t length = std::strlen(src);
  // start counts from 0. A negative start becomes 0 without shortening count, and one past the end
  // leaves nothing to copy.
  size_t from = ClampToLength(start, length);
  return CopyBounded(dst, dstSize, src + from, ClampToLength(count, length - from));
}

char* TrimString(char* dst, size_t dstSize, const char* src) {
  if (!dst || dstSize == 0) return dst;
  const char* start = OrEmpty(src);
  while (IsBlank(*start)) ++start;
  // Measured after the leading blanks are skipped, so a text of blanks alone has length 0 here and
  // the loop below does not run.
  size_t length = std::strlen(start);
  while (length > 0 && IsBlank(start[length - 1])) --length;
  return CopyBounded(dst, dstSize, start, length);
}

char* ReplaceControlChars(char* dst, size_t dstSize, const char* src) {
  if (!dst || dstSize == 0) return dst;
  src = OrEmpty(src);
  size_t i = 0;
  // Forward, one byte at a time: safe when dst is src.
  for (; i < dstSize - 1 && src[i]; ++i) {
    unsigned char c = static_cast<unsigned char>(src[i]);
    dst[i] = (c >= 0x01 && c <= 0x1F) ? ' ' : src[i];
  }
  dst[i] = 0;
  return dst;
}

// When the buffer is short, the text before the position has first claim, then the insert, then
// the tail. With dstSize 8, "XY" put into "abcdef" at 2 has prefix 2, keepInsert 2 and room 3,
// giving "abXYcde". dst may be src, but insert must not lie inside dst, since the tail is moved
// before insert is read.
char* InsertString(char* dst, size_t dstSize, const char* src, const char* insert, int position) {
  if (!dst || dstSize == 0) return dst;
  src = OrEmpty(src);
  insert = OrEmpty(insert);
  const size_t limit = dstSize - 1;
  const size_t length = std::strlen(src);
  const size_t insertLength = std::strlen(insert);
  const size_t at = ClampToLength(position, length);
  const size_t prefix = at < limit ? at : limit;
  const size_t keepInsert = insertLength < limit - prefix ? insertLength : limit - prefix;
  const size_t room = limit - prefix - keepInsert;
  const size_t keepTail = length - at < room ? length - at : room;
  // The tail goes first: when dst is src it moves right over bytes the
  // prefix does not need.
  std::memmove(dst + prefix + keepInsert, src + at, keepTail);
  std::memmove(dst, src, prefix);
  std::memmove(dst + prefix, insert, keepInsert);
  dst[prefix + keepInsert + keepTail] = 0;
  return dst;
}

// Unlike most functions here, this one needs a non-null text.
char* StringEnd(char* s) { return s + std::strlen(s); }
const char* StringEnd(const char* s) { return s + std::strlen(s); }

char CharToUpper(char c) { return static_cast<char>(Up(c)); }
char CharToLower(char c) { return static_cast<char>(Low(c)); }

char* StringToUpper(char* s) {
  if (s)
    for (char* p = s; *p; ++p) *p = CharToUpper(*p);
  return s;
}

char* StringToLower(char* s) {
  if (s)
    for (char* p = s; *p; ++p) *p = CharToLower(*p);
  return s;
}

int CompareStrings(const char* a, const char* b) { return CompareFolded<Same>(a, b, SIZE_MAX); }

int CompareN(const char* a, const char* b, int n) {
  return n <= 0 ? 0 : CompareFolded<Same>(a, b, static_cast<size_t>(n));
}

// Folding to upper case also fixes the order: '_' (0x5F) sorts after every ASCII letter, where
// lower case would put it before them.
int CompareNoCase(const char* a, const char* b) { return CompareFolded<Up>(a, b, SIZE_MAX); }

int CompareNoCaseN(const char* a, const char* b, int n) {
  return n <= 0 ? 0 : CompareFolded<Up>(a, b, static_cast<size_t>(n));
}

// Fields count from 1, and a field below 1 gives the first. Quote characters are dropped and
// protect separators: in a,"b,c",d field 2 is b,c and field 3 is d. A field past the last is
// empty. out must not be src, because its first byte is cleared before src is read.
char* GetStringField(char* out, size_t outSize, const char* src, int field, const char* separators,
                     const char* quotes, const char* ignored, int trimOnly) {
  if (!out || outSize == 0) return out;
  out[0] = 0;
  const char* p = OrEmpty(src);
  bool quoted = false;
  // Skip to the wanted field; separators inside quotes do not count.
  for (int current = 1; current < field && *p; ++p) {
    // Any character of the quotes set closes a quoted stretch, whichever one opened it.
    if (quoted) {
      if (InSet(quotes, *p)) quoted = false;
    } else if (InSet(separators, *p)) {
      ++current;
    } else if (InSet(quotes, *p)) {
      quoted = true;
    }
  }
  size_t copied = 0;
  for (; copied < outSize - 1 && *p; ++p) {
    char c = *p;
    if (quoted) {
      if (InSet(quotes, c))
        quoted = false;
      else
        out[copied++] = c;
      // Quoted characters skip the tests below, so separators and ignored characters between
      // quotes are copied.
      continue;
    }
    if (InSet(separators, c)) break;
    if (InSet(quotes, c)) {
      quoted = true;
      continue;
    }
    // Without trimOnly ignored characters vanish everywhere, so "a b" gives "ab" when the blank is
    // ignored. With it they are dropped only before the first copied character, and the loop after
    // this one takes them off the end.
    if (InSet(ignored, c) && (!trimOnly || copied == 0)) continue;
    out[copied++] = c;
  }
  if (trimOnly)
    while (copied > 0 && InSet(ignored, out[copied - 1])) --copied;
  out[copied] = 0;
  return out;
}

char* GetWord(char* out, size_t outSize, const char* src, int field) {
  // The word limit holds even when the caller's buffer is larger.
  if (outSize > kWordMaxLength + 1) outSize = kWordMaxLength + 1;
  // Each single blank separates, so in "a  b" field 2 is empty and "b" is field 3.
  return GetStringField(out, outSize, src, field, " ", "\"", nullptr, 0);
}

namespace {

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

bool IsHexPrefix(const char* p) { return p[0] == '0' && (p[1] == 'x' || p[1] == 'X'); }

}  // namespace

// Reads an optional minus, then hexadecimal after 0x, a character after an apostrophe, or decimal
// digits, and stops at the first character that does not belong. Leading blanks and a plus sign
// are not skipped, so " 5" gives 0.
int32_t ParseInteger(const char* s) {
  const char* p = OrEmpty(s);
  bool negative = false;
  if (*p == '-') {
    negative = true;
    ++p;
  }
  // Unsigned, so that overflow wraps modulo 2^32 instead of being undefined: "0xFFFFFFFF" gives
  // -1.
  uint32_t value = 0;
  if (IsHexPrefix(p)) {
    for (p += 2; HexDigit(*p) >= 0; ++p) value = value * 16u + static_cast<uint32_t>(HexDigit(*p));
  } else if (*p == '\'') {
    // The character's code as a signed byte: 'A gives 65, and byte 0xE9 gives -23.
    value = static_cast<uint32_t>(static_cast<int32_t>(static_cast<signed char>(p[1])));
  } else {
    for (; IsDigit(*p); ++p) value = value * 10u + static_cast<uint32_t>(*p - '0');
  }
  // Negating while unsigned lets "-2147483648" reach the lowest value without signed overflow.
  if (negative) value = 0u - value;
  return static_cast<int32_t>(value);
}

double ParseFloat(const char* s) {
  const char* p = OrEmpty(s);
  double sign = 1.0;
  if (*p == '-') {
    sign = -1.0;
    ++p;
  }
  double value = 0.0;
  if (IsHexPrefix(p)) {
    for (p += 2; HexDigit(*p) >= 0; ++p) value = value * 16.0 + HexDigit(*p);
  } else if (*p == '\'') {
    value = static_cast<signed char>(p[1]);
  } else {
    int decimals = 0;
    bool afterPoint = false;
    for (; IsDigit(*p) || *p == '.'; ++p) {
      if (*p == '.') {
        afterPoint = true;
        // A further point starts the count again, so "1.2.3" reads the digits 123 with one decimal
        // and gives about 12.3.
        decimals = 0;
        continue;
      }
      value = value * 10.0 + (*p - '0');
      if (afterPoint) ++decimals;
    }
    // "1.25" is 125 scaled twice. 0.1 is not exact in binary, so the last bits can differ from a
    // library conversion, and another way of scaling would change results. Exponents are not read:
    // "1e3" gives 1.
    for (int i = 0; i < decimals; ++i) value *= 0.1;
  }
  return sign * value;
}

void NormalizeWildcard(char* pattern) {
  if (!pattern) return;
  const char* read = pattern;
  char* write = pattern;
  while (*read) {
    if (!IsWild(*read)) {
      *write++ = *read++;
      continue;
    }
    const char* run = read;
    bool star = false;
    for (; IsWild(*read); ++read) star |= *read == '*';
    if (star)
      *write++ = '*';
    else
      while (run < read) *write++ = *run++;
  }
  *write = 0;
}

namespace {

// Bounds the retry stack in WildcardMatch. A slot is taken for each '*' run with a literal behind
// it, and a match that would need more counts as none.
constexpr int kMaxRetries = 64;

// End of the run of wildcards at p, whether it holds a '*', and how many
// '?' it holds: such a run matches any stretch of at least that many
// characters.
const char* WildRunEnd(const char* p, bool* star, int* questions) {
  *star = false;
  *questions = 0;
  for (; IsWild(*p); ++p) {
    *star |= *p == '*';
    *questions += *p == '?';
  }
  return p;
}

}  // namespace

// Matches without regard to case and without recursion. Each '*' run jumps to the next place where
// its following literal occurs and stacks a retry one character further on. For "a*bc" and "abxbc"
// the run first finds the b at 1, then c fails against x; the retry searches from 2, finds the b
// at 3, and c matches.
int WildcardMatch(const char* pattern, const char* name) {
  if (!pattern || !name) return 0;
  if (!*pattern) return *name == 0;
  struct Retry {
    const char* Star;  // the wildcard run to take again
    const char* Name;  // where the next search for its literal starts
  };
  Retry retries[kMaxRetries];
  int pending = 0;
  const char* p = pattern;
  const char* n = name;
  const char* resume = nullptr;  // set when a retry takes a '*' run again
  for (;;) {
    bool mismatch = false;
    bool star = false;
    int questions = 0;
    const char* after = IsWild(*p) ? WildRunEnd(p, &star, &questions) : p;
    // The pattern is used up; characters left in the name mean that an earlier '*' must take more.
    if (*p == 0) {
      if (*n == 0) return 1;
      mismatch = true;
    } else if (star) {
      // The run's '?' take their characters first; a retry starts its
      // search past them already.
      const char* from = resume ? resume : n;
      for (int i = 0; !resume && i < questions && !mismatch; ++i)
        if (*from++ == 0) mismatch = true;
      // Cleared so that later runs start from n and count their own '?'.
      resume = nullptr;
      if (!mismatch) {
        // Nothing follows the run, so it takes the rest of the name.
        if (*after == 0) return 1;
        const unsigned char literal = Low(*after);
        const char* found = from;
        while (*found && Low(*found) != literal) ++found;
        // Retrying an earlier '*' only moves this search further right.
        if (!*found) return 0;
        if (pending == kMaxRetries) return 0;
        retries[pending++] = {p, found + 1};
        p = after + 1;
        n = found + 1;
      }
    } else if (*p == '?') {
      if (*n == 0)
        mismatch = true;
      else
        ++p, ++n;
    } else if (*n != 0 && Low(*p) == Low(*n)) {
      ++p, ++n;
    } else {
      mismatch = true;
    }
    if (mismatch) {
      // Goes back to the latest run first. Its new search starts further right each time, which is
      // why the loop ends.
      if (pending == 0) return 0;
      --pending;
      p = retries[pending].Star;
      n = retries[pending].Name;
      resume = n;
    }
  }
}

void FillBytes(void* dst, int value, int count) {
  if (dst && count > 0) std::memset(dst, value & 0xFF, static_cast<size_t>(count));
}

void MoveBytes(void* dst, const void* src, int count) {
  if (dst && src && count > 0) std::memmove(dst, src, static_cast<size_t>(count));
}

// Answers 1 for equal and 0 for different, the reverse of memcmp's zero for equal. A count below 1
// is equal, and null equals only null.
int CompareBytes(const void* a, const void* b, int count) {
  if (count < 1) return 1;
  if (!a || !b) return a == b;
  return std::memcmp(a, b, static_cast<size_t>(count)) == 0;
}
