// The toolkit's sample skin: its LAYOUT.INF (data/skin/LAYOUT.INF, written
// by hand) packed into a general archive with the pictures and fonts it
// names, all drawn here, byte for byte the same on every run.
//
// Members: "LAYOUT.INF"; "SKIN.BMP", 256 x 128, 24 bits: row band 0..7 and
// the columns right of 160 are the key colour (its corner pixel keys the
// picture) and element i is a flat 8 x 8 cell at ((i mod 20) x 8,
// 8 + (i div 20) x 8) in SkinElementColour (i); "CARET.BMP", 8 x 16: in
// columns 0..3 the top (rows 0..2), middle (3..8) and bottom (9..11) in the
// caret colours, the rest keyed; "FONT5X8.FNT" and "FONT6X10.FNT", fixed
// width fonts of the characters 32 to 126 (palette index 0 transparent, 1
// white). Both pictures have power-of-two sides, as the OpenGL driver needs.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

constexpr int kSkinPictureWidth = 256;
constexpr int kSkinPictureHeight = 128;
constexpr uint32_t kSkinKeyColour = 0xFF00FF;  // 0xRRGGBB
constexpr int kCaretPictureWidth = 8, kCaretPictureHeight = 16;
constexpr uint32_t kCaretTopColour = 0xF80000, kCaretMiddleColour = 0x00FC00, kCaretBottomColour = 0x0000F8;

// Element i's colour as 0xRRGGBB; every one survives 16-bit pixels exactly.
[[nodiscard]] uint32_t SkinElementColour(int element);

[[nodiscard]] std::vector<uint8_t> BuildSkinPicture();
[[nodiscard]] std::vector<uint8_t> BuildCaretPicture();
// Fixed-width glyphs width x height; 0 or a FontWriterError.
int32_t BuildFixedFont(uint32_t width, uint32_t height, std::vector<uint8_t>* out);

// The archive of layout and the pieces; 0, or a negative writer code.
int32_t BuildSkinArchive(const std::string& layout, std::vector<uint8_t>* out);
int32_t WriteSkinArchive(const char* path, const std::string& layout);
