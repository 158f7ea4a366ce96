// Skins: the fonts and picture pieces every widget, popup menu and the caret
// are drawn with, read from the member "LAYOUT.INF" of a general archive
// whose other members are the fonts and pictures it names.
//
// Rules of this interface:
// - Four skin slots (0..3). Element indexes follow the key tables
// (skin_keys.h): 31 font elements, 300 image elements.
// - A slot that holds no skin is all zeros, and an element whose handle is
//   below 1 or whose rectangle is under 1 pixel wide or high draws nothing:
//   drawing never needs to know whether a slot is loaded. UnloadSkin zeroes
//   the slot and lets every widget re-read its skin.
// - The accessors take the skin index that a widget or menu carries, and
//   answer zeros for an index outside 0..3 or a stopped toolkit.
// - LoadSkin and UnloadSkin leave their GUIError as the last error.
#pragma once

#include <cstddef>
#include <cstdint>

#include "engine/graphics/driver_slots.h"

class CGUIObject;

constexpr int kSkinSlots = 4;
constexpr int kSkinFontElements = 31;
constexpr int kSkinImageElements = 300;
// ReadSkinValue's value buffer.
constexpr size_t kSkinValueSize = 1020;

struct SkinImageElement {
  ImageHandle image;
  int32_t rect[4];  // x, y, w, h in the picture's pixels
};

struct SkinRecord {
  int32_t loaded;
  FontHandle* fontHandles;  // the fonts this skin loaded
  int32_t fontCount;
  ImageHandle* imageHandles;  // the pictures this skin loaded
  int32_t imageCount;
  FontHandle fontElements[kSkinFontElements];
  SkinImageElement imageElements[kSkinImageElements];
};

// ReadSkinValue's answers.
enum SkinValueResult : int {
  kSkinValueFound = 1,
  kSkinValueMissing = 0,
  kSkinValueControlByte = -1,  // a byte below 32 in a section or key name
  kSkinValueNameTooLong = -2,  // a name of 256 bytes or more
  kSkinValueAfterHeader = -3,  // something other than a comment after "]"
  kSkinValueNoEquals = -4,     // no "=" after a key name
};

// Looks key up in section of the NUL-terminated text; value (size bytes)
// receives the trimmed value, or "" when not found.
[[nodiscard]] int ReadSkinValue(const char* text, const char* section, const char* key, char* value, size_t size);

// The value grammars (the tokenizer's tokens, free blanks between them,
// anything after the closing parenthesis ignored): fontN;(R,G,B) with
// 1 <= N <= entries and channels 0..255, the colour R | G << 8 | B << 16;
// imageN;(X,Y,W,H) with 1 <= N <= entries (the rectangle is checked
// against its picture by the load); and X,Y for a key colour point. Only
// unsigned decimal integers are taken.
[[nodiscard]] bool ParseSkinFontValue(const char* value, int entries, int* n, uint32_t* colour);
[[nodiscard]] bool ParseSkinImageValue(const char* value, int entries, int* n, int rect[4]);
[[nodiscard]] bool ParseSkinKeyColourPoint(const char* value, int* x, int* y);

// The slot (0..3) or a GUIError.
[[nodiscard]] int LoadSkin(const char* archivePath, uint32_t loadFlags);
// 0 or a GUIError; on success *skin becomes -1.
[[nodiscard]] int UnloadSkin(int* skin);
[[nodiscard]] int IsSkinLoaded(int skin);
[[nodiscard]] FontHandle GetSkinFont(int skin, int fontElement);
[[nodiscard]] ImageHandle GetSkinImage(int skin, int imageElement);
// The element's {x, y, w, h}; a zero rectangle outside the ranges.
[[nodiscard]] const int* GetSkinImageRect(int skin, int imageElement);
// The font of the font element with that key (any case), or -1.
[[nodiscard]] FontHandle GetSkinFontByName(int skin, const char* key);

// Draws that rectangle of the picture with its corner at (x, y); 0 and
// nothing drawn for a handle below 1 or an empty rectangle, else the
// driver's status.
int DrawSkinImage(ImageHandle image, int x, int y, const int rect[4], float alpha);
// Repeats the rectangle over the area, starting offsetX and offsetY pixels
// into the tile; the height covered (0 for an empty area or tile).
int DrawSkinImageTiled(ImageHandle image, int x, int y, int width, int height, int offsetX, int offsetY,
                       const int rect[4], float alpha);

// ApplySkin on first, its children, then its next siblings, in that order.
void ApplySkinToTree(CGUIObject* first);
