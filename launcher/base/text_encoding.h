// Text encodings of settings texts and their conversion to ANSI text (code
// page 1252) with CR LF line ends.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace kestrova {

// Low nibble: the character encoding; high nibble: the line-end style of the
// text's first line end.
enum TextEncoding : uint8_t {
  kTextAnsi = 0x01,
  kTextUtf8 = 0x02,
  kTextUtf16Le = 0x03,
  kTextUtf16Be = 0x04,
  kTextLineCrLf = 0x00,
  kTextLineLf = 0x10,
  kTextLineCr = 0x20,
  kTextLineLfCr = 0x30,
};

// The byte-order mark decides the encoding (EF BB BF, FF FE, FE FF; none:
// ANSI); the first line end after it decides the style.
uint8_t DetectTextEncoding(const uint8_t* bytes, size_t length);

// Converts input (after its byte-order mark) to ANSI text; line ends of the
// detected style become CR LF, others pass unchanged. encoding 0 detects it.
// With out null only *outLength is set (the size needed). Failure: false
// with -3 (no input), -4 (empty), -5 (encoding out of range) or -18 (a
// decoding error); success sets LibError 0.
[[nodiscard]] bool ConvertTextToAnsi(std::string* out, size_t* outLength, const uint8_t* input, size_t inputLength,
                                     uint8_t encoding);

// Converts 16-bit characters to code page 1252; a character that it lacks
// becomes '?', as the system's conversion without best-fit mapping does.
void ConvertWideToAnsi(std::string* out, const uint16_t* wide, size_t count);

}  // namespace kestrova
