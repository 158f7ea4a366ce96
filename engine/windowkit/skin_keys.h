// The two key tables of "LAYOUT.INF": the font elements (12 sections and 31
// keys) and the image elements (12 sections and 300 keys), in element order.
#pragma once

struct SkinKeyEntry {
  const char* name;
  bool section;  // true: the keys after it live in this section
};

constexpr int kSkinFontKeyEntries = 43;
constexpr int kSkinImageKeyEntries = 312;

extern const SkinKeyEntry kSkinFontKeys[kSkinFontKeyEntries];
extern const SkinKeyEntry kSkinImageKeys[kSkinImageKeyEntries];

// Image elements the core draws.
enum SkinImageElementIndex : int {
  kSkinCaretTop = 204,
  kSkinCaretMiddle = 205,
  kSkinCaretBottom = 206,
};
