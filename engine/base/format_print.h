// Formatted-print engine shared by the console, the bitmap fonts and the
// drivers' text output.
//
// Rules of this interface:
// - FormatToCallback interprets a printf-style format and hands every produced
//   character, in order, to the caller's FormatSink. Nothing is buffered: a
//   sink that stores characters owns its buffer and its bound, and answers 0
//   when it wants no more (full, or done drawing); the engine then stops at
//   once and makes no further call.
// - A complete run ends with one extra call with the character 0, which is not
//   counted. A run stopped by the sink gets no such call.
// - The result is the number of characters the sink accepted.
// - The format must be the program's own text: %n writes through an argument.
//   Outside text (names from data files, typed input) is always passed as an
//   argument of "%s".
// - Argument types on this 64-bit build: no size reads int; 'h' short; 'hh'
//   signed char; 'l' long (64 bits here, 32 on the old 32-bit run-time, so
//   callers pass long); 'll', "I64" and 'L' (for integers) 64-bit; 'L' with
//   e/f/g reads a long double, formatted at double precision. Wide characters
//   are 16-bit (char16_t, read as a promoted int) and become code page 1252.
// - %p prints at least 8 upper-case hexadecimal digits, more when the pointer
//   needs them (a 64-bit pointer does not fit in 8).
// - Reentrant: all working state lives in the call.
#pragma once

#include <cstdarg>
#include <cstdint>

// Receives one character (0 for the end of a complete run) and the caller's
// context; 0 stops the engine, anything else accepts the character.
typedef int (*FormatSink)(int ch, void* context);

// The record printed by %Z. Length is in bytes, so a wide record (%lZ, %wZ)
// holds Length / 2 characters. On this build Buffer is a full pointer, so the
// record is 16 bytes, not the 8 of the 32-bit layout.
struct CountedString {
  uint16_t Length;
  uint16_t Capacity;
  const void* Buffer;
};

int FormatToCallback(FormatSink sink, void* context, const char* format, va_list args)
    __attribute__((format(printf, 3, 0)));
