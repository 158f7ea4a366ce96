// The game's eight bitmap fonts, large and small in four colours, rendered
// from the DejaVu face: every glyph has a dark ring one pixel wide so the
// letters read on any background, and the face's coverage picks one of 16
// shades from the ring's colour to the font's.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tools/font_writer.h"
#include "tools/sample_data/text_raster.h"

struct GameFontFile {
  std::string name;  // "GFX\LetrasAmarillas.FNT", ...
  std::vector<uint8_t> bytes;
};

// The characters every font holds: printable ASCII and the cp1252 letters
// of Portuguese and Spanish texts.
const std::string& GameFontCharacters();

[[nodiscard]] bool BuildGameFonts(TextRaster* raster, std::vector<GameFontFile>* out);
