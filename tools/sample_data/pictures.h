// The picture recipes of data/pictures.txt and the art they draw.
//
// Recipe lines (cp1252 text; '#' starts a comment line; words are split at
// blanks, double quotes group a word): a kind word, the entry name (or base
// name) and the kind's arguments. A line starting with '+' adds a decoration
// to the last "screen" or "picture" line. The kinds, and the entries each
// makes, are listed at the top of data/pictures.txt.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tools/sample_data/canvas.h"
#include "tools/sample_data/text_raster.h"

enum class PictureStorage {
  kOpaque24,  // 24-bit, no colour key
  kKeyed24,   // 24-bit with the key colour at the key point (0, 0)
  kOpaque16,  // RGB565, no key (road textures, read raw by the road drawing)
  kJPEG,      // a progressive JPEG stream, no key
  kPalette8,  // 8-bit indices with a palette of the picture's own colours, no key
};

struct Picture {
  std::string name;  // the image-archive entry, '\' separated
  Canvas canvas;
  PictureStorage storage = PictureStorage::kOpaque24;
  int hotX = 0, hotY = 0;
};

// The key colour of every keyed picture.
constexpr Rgba kKeyColour = MakeRgba(255, 0, 255);

// The pieces the videos share with the pictures. A backdrop fills the
// canvas: theme "sea", "space", "night" or anything else for the
// countryside, horizon the row where sky meets ground. A vehicle fills its
// canvas, seen from behind: kind car, f1, boat, plane or ship; lean -2..2.
void DrawBackdrop(Canvas* canvas, const std::string& theme, uint32_t seed, int horizon);
void DrawVehicleSprite(Canvas* canvas, const std::string& kind, Rgba body, int lean);

// Draws every recipe of the text; false with the line's number and reason
// on standard error when a line is not understood.
[[nodiscard]] bool DrawPictureRecipes(const std::string& text, TextRaster* raster, std::vector<Picture>* out);
