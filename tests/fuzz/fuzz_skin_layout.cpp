// The skin layout's reader on any bytes: every lookup a skin load makes
// (the font and picture lists, every key of both tables) and the value
// grammars on whatever it finds stay inside the text and the value buffer.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "engine/windowkit/skin.h"
#include "engine/windowkit/skin_keys.h"

namespace {

void LookUpTable(const char* text, const SkinKeyEntry* table, int entries, bool fonts) {
  const char* section = "";
  char value[kSkinValueSize];
  for (int i = 0; i < entries; ++i) {
    if (table[i].section) {
      section = table[i].name;
      continue;
    }
    if (ReadSkinValue(text, section, table[i].name, value, sizeof value) != kSkinValueFound) continue;
    int n = 0;
    if (fonts) {
      uint32_t colour = 0;
      (void)ParseSkinFontValue(value, 4, &n, &colour);
    } else {
      int rect[4];
      (void)ParseSkinImageValue(value, 4, &n, rect);
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  char key[64];
  char value[kSkinValueSize];
  for (long n = 1; n <= 4; ++n) {
    std::snprintf(key, sizeof key, "font%ld", n);
    (void)ReadSkinValue(text.c_str(), "Fonts", key, value, sizeof value);
    std::snprintf(key, sizeof key, "image%ldkeycolorcoords", n);
    if (ReadSkinValue(text.c_str(), "Images", key, value, sizeof value) == kSkinValueFound) {
      int x = 0, y = 0;
      (void)ParseSkinKeyColourPoint(value, &x, &y);
    }
  }
  // A small buffer too: the copy stops at its end.
  char small[4];
  (void)ReadSkinValue(text.c_str(), "Windows", "WND_BORDER_TOP", small, sizeof small);
  LookUpTable(text.c_str(), kSkinFontKeys, kSkinFontKeyEntries, true);
  LookUpTable(text.c_str(), kSkinImageKeys, kSkinImageKeyEntries, false);
  return 0;
}
