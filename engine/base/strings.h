// String and memory utilities on code page 1252 text.
//
// Rules: strings are 8-bit and NUL-terminated. Nothing here allocates; every
// output buffer is the caller's and every function that writes a string takes
// the buffer's size in bytes (terminating NUL included), keeps at most
// size - 1 characters and always terminates when the size is at least 1. A
// size of 0 writes nothing. Where a destination may be its own source, the
// function says so; otherwise the two must not overlap. A null source reads
// as an empty string.
//
// Case: A-Z/a-z and the seven Spanish letters of code page 1252 (the acute
// vowels, N with tilde, U with diaeresis) have case; every other byte is left
// alone by every conversion and comparison, whatever the C locale says.
//
// Comparisons answer 0 for equal and non-zero otherwise; they promise no
// order. CompareBytes is the odd one out: it answers 1 for equal.
#pragma once

#include <cstddef>
#include <cstdint>

// Copies the first n characters of src (n clamped to 0..length); dst may be
// src, which then is only cut.
char* StringLeft(char* dst, size_t dstSize, const char* src, int n);
// Copies the last n characters of src; n above the length takes all, n <= 0
// gives an empty string. dst may be src.
char* StringRight(char* dst, size_t dstSize, const char* src, int n);
// Copies count characters from position start; start is clamped to
// 0..length, count is cut at the end of src and a negative count copies
// nothing. dst may be src.
char* StringMid(char* dst, size_t dstSize, const char* src, int start, int count);

// Copies src without its leading and trailing blanks (space and tab) into
// dst, which may be src itself; at most dstSize - 1 characters are kept.
char* TrimString(char* dst, size_t dstSize, const char* src);

// Copies src with every byte 0x01-0x1F turned into a space; dst may be src.
char* ReplaceControlChars(char* dst, size_t dstSize, const char* src);

// dst becomes the first position characters of src, then insert, then the
// rest of src (position clamped to 0..length). dst may be src; insert must
// not lie inside dst.
char* InsertString(char* dst, size_t dstSize, const char* src, const char* insert, int position);

// Address of the terminating NUL.
[[nodiscard]] char* StringEnd(char* s);
[[nodiscard]] const char* StringEnd(const char* s);

char CharToUpper(char c);
char CharToLower(char c);
// In place; they return s.
char* StringToUpper(char* s);
char* StringToLower(char* s);

[[nodiscard]] int CompareStrings(const char* a, const char* b);
// Compares at most n characters; a string that ends before n characters only
// equals one that ends at the same place. n <= 0 compares equal.
[[nodiscard]] int CompareN(const char* a, const char* b, int n);
[[nodiscard]] int CompareNoCase(const char* a, const char* b);
[[nodiscard]] int CompareNoCaseN(const char* a, const char* b, int n);

// Copies field number `field` (from 1) of a delimited line into out.
// separators, quotes and ignored are sets of characters (null = none).
// Quoted text is copied as it stands, separators included, without its
// quote characters. Ignored characters are dropped everywhere when trimOnly
// is 0; when it is set, only at the start and at the end of the field. A
// field past the last one gives an empty string.
// outSize is the size of the whole out buffer in bytes, the terminator
// included (pass sizeof buffer), not a count of characters: at most
// outSize - 1 characters are copied, then the NUL. Code that was written
// for a character count (a 256-byte buffer given as 255) must pass the
// buffer's size instead.
char* GetStringField(char* out, size_t outSize, const char* src, int field, const char* separators,
                     const char* quotes, const char* ignored, int trimOnly);

// Longest word GetWord copies, whatever the buffer.
constexpr size_t kWordMaxLength = 512;
// Field of a line of words: separated by spaces, grouped by double quotes.
char* GetWord(char* out, size_t outSize, const char* src, int field);

// Optional "-", then "0x"/"0X" and hex digits, or a single quote and one
// character (its code as a signed byte), or decimal digits. No blanks are
// skipped, no octal; 32-bit arithmetic that wraps. No digits give 0.
[[nodiscard]] int32_t ParseInteger(const char* s);
// The same forms; the decimal form may hold points: all digits make one
// number, scaled by 0.1 once per digit after the last point. No exponent.
double ParseFloat(const char* s);

// Every run of '*' and '?' holding at least one '*' becomes one '*'.
void NormalizeWildcard(char* pattern);
// 1 when name matches pattern ('*' any run, '?' one character, letters
// folded), else 0. A pattern that would need more than 64 pending '*'
// retries fails. A '?' beside a '*' still takes one character: "*??" needs
// two (NormalizeWildcard, which the archives' searches run first, drops it).
[[nodiscard]] int WildcardMatch(const char* pattern, const char* name);

// Bulk memory; a count below 1 does nothing.
void FillBytes(void* dst, int value, int count);
// Overlapping areas are fine.
void MoveBytes(void* dst, const void* src, int count);
// 1 when the areas are equal (always for a count below 1), else 0.
[[nodiscard]] int CompareBytes(const void* a, const void* b, int count);
