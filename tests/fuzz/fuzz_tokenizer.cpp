// Tokenizes arbitrary text with small output buffers, checking that every
// token fits its buffer and that peeking agrees with reading.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "engine/base/tokenizer.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  const uint32_t flags = data[0];
  const size_t textSize = 1 + data[1] % 24;
  std::vector<char> text(data + 2, data + size);
  text.push_back(0);

  CTokenizer tokenizer;
  tokenizer.Attach(text.data());
  const size_t lineSize = textSize < 2 ? 2 : textSize;
  std::vector<char> token(textSize), peeked(textSize), raw(lineSize);
  for (size_t step = 0; step < 4 * size + 16; ++step) {
    int32_t peekLine = 0, peekColumn = 0, line = 0, column = 0;
    int32_t peek = tokenizer.PeekToken(peeked.data(), textSize, flags, &peekLine, &peekColumn);
    int32_t code = tokenizer.NextToken(token.data(), textSize, flags, &line, &column);
    if (peek != code || peekLine != line || peekColumn != column || std::strcmp(peeked.data(), token.data()) != 0)
      std::abort();
    if (std::strlen(token.data()) >= textSize || line < 1 || column < 1) std::abort();
    if (code == kTokenEnd) break;
    if (code >= 0) continue;
    // The cursor stays on a failure: read the raw line, and when that fails
    // too, step over one character.
    int32_t lineCode = tokenizer.ReadLine(raw.data(), lineSize, nullptr, nullptr);
    if (std::strlen(raw.data()) >= lineSize) std::abort();
    if (lineCode == 0) continue;
    if (lineCode == kTokenEnd) break;
    const char* rest = tokenizer.RemainingText();
    if (!rest) break;
    tokenizer.Attach(rest + 1);
  }
  return 0;
}
