// Command-line front end of the font writer: a glyph sheet in, an
// "Archivo FNT." file out.
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "tools/font_writer.h"

namespace {

const char kUsage[] =
    "usage:\n"
    "  make_font OUT.FNT SHEET.PGM --cell WxH (--chars TEXT | --range FIRST-LAST) [options]\n"
    "      SHEET.PGM is a binary greyscale PGM (P5, maxval 255 or less) whose\n"
    "      grey values are the palette indices of the glyphs. It is cut into\n"
    "      cells of W x H pixels, read left to right and top to bottom, one per\n"
    "      character: TEXT gives the characters as bytes, or FIRST-LAST a range\n"
    "      of character codes (decimal, 1 to 255). The font's height is H.\n"
    "  options:\n"
    "    --key N          the transparent palette index (default 0)\n"
    "    --palette FILE   768 bytes: 256 x (red, green, blue); the default is a\n"
    "                     grey ramp (index i is i, i, i)\n"
    "    --proportional   each glyph is as wide as its last column holding a\n"
    "                     pixel other than the key\n"
    "    --space N        with --proportional, the width of an empty cell\n"
    "                     (default W / 2)\n";

// Returns the exit status, so main can print the problem and leave in one statement. A null
// problem prints the usage text alone.
int Usage(const char* problem) {
  if (problem) std::fprintf(stderr, "make_font: %s\n", problem);
  std::fputs(kUsage, stderr);
  return 1;
}

// Appends to *out without clearing it, so callers must pass an empty vector. It prints nothing;
// the caller words the message.
bool ReadWholeFile(const char* path, std::vector<uint8_t>* out) {
  std::FILE* file = std::fopen(path, "rb");
  if (!file) return false;
  uint8_t buffer[65536];
  size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, file)) > 0) out->insert(out->end(), buffer, buffer + n);
  bool ok = !std::ferror(file);
  std::fclose(file);
  return ok;
}

// One header number of a PGM, skipping white space and comments.
bool PgmNumber(const std::vector<uint8_t>& bytes, size_t* at, uint32_t* value) {
  // Loops because blanks and comments may alternate. A comment is skipped up to its newline, which
  // the next turn takes as white space.
  while (*at < bytes.size()) {
    if (bytes[*at] == '#') {
      while (*at < bytes.size() && bytes[*at] != '\n') ++*at;
    } else if (std::isspace(bytes[*at])) {
      ++*at;
    } else {
      break;
    }
  }
  uint64_t number = 0;
  size_t start = *at;
  // The bound stops the loop before the value can leave 32 bits: the largest number that may still
  // grow is 268435455, and one more digit makes at most 2684354559. Such a result ends the loop
  // and is refused below.
  while (*at < bytes.size() && std::isdigit(bytes[*at]) && number < 0x10000000) {
    number = number * 10 + (bytes[*at] - '0');
    ++*at;
  }
  *value = uint32_t(number);
  return *at > start && number < 0x10000000;
}

// Reads width, height and maxval in that order, then takes one byte per pixel. For "P5 4 2 255"
// and a newline, at is 10 after maxval and 11 at the first pixel, so 8 more bytes must follow.
bool ReadPgm(const char* path, std::vector<uint8_t>* pixels, uint32_t* width, uint32_t* height) {
  std::vector<uint8_t> bytes;
  if (!ReadWholeFile(path, &bytes) || bytes.size() < 2 || bytes[0] != 'P' || bytes[1] != '5') return false;
  size_t at = 2;
  uint32_t maxval = 0;
  if (!PgmNumber(bytes, &at, width) || !PgmNumber(bytes, &at, height) || !PgmNumber(bytes, &at, &maxval))
    return false;
  // A maxval above 255 would mean two bytes per pixel. The test on at makes sure the separator
  // byte exists, so the subtraction below cannot go negative.
  if (maxval == 0 || maxval > 255 || at >= bytes.size()) return false;
  ++at;  // the single white-space byte before the pixels
  // The 64-bit product cannot overflow, as both factors are below 2^28. Bytes after the pixels are
  // ignored. A zero side passes here and is refused by CutGlyphSheet, which then finds no cells.
  uint64_t size = uint64_t(*width) * *height;
  if (bytes.size() - at < size) return false;
  pixels->assign(bytes.begin() + long(at), bytes.begin() + long(at + size));
  return true;
}

// Both halves are decimal and must use up the text: 32-126 gives 32 and 126. Zero is accepted
// here, so callers that need at least 1 check it themselves.
bool ParsePair(const char* text, char separator, uint32_t* a, uint32_t* b) {
  char* end = nullptr;
  unsigned long first = std::strtoul(text, &end, 10);
  if (end == text || *end != separator) return false;
  const char* second = end + 1;
  unsigned long last = std::strtoul(second, &end, 10);
  if (end == second || *end != 0 || first > 0xFFFF || last > 0xFFFF) return false;
  *a = uint32_t(first);
  *b = uint32_t(last);
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) return Usage(nullptr);
  const char* outPath = argv[1];
  const char* sheetPath = argv[2];
  uint32_t cellWidth = 0, cellHeight = 0, space = 0;
  bool proportional = false, haveSpace = false;
  std::string characters;
  FontDescription font;
  // The grey ramp is set before the options are read, so --palette can replace it as a whole.
  for (int i = 0; i < 256; i++) font.palette[i * 3] = font.palette[i * 3 + 1] = font.palette[i * 3 + 2] = uint8_t(i);
  for (int i = 3; i < argc; i++) {
    std::string option = argv[i];
    // An option that lacks its value matches no branch below and ends in the last one, whose
    // message therefore covers both cases.
    bool hasValue = i + 1 < argc;
    if (option == "--cell" && hasValue) {
      if (!ParsePair(argv[++i], 'x', &cellWidth, &cellHeight)) return Usage("bad --cell");
    } else if (option == "--chars" && hasValue) {
      characters = argv[++i];
    } else if (option == "--range" && hasValue) {
      uint32_t first = 0, last = 0;
      if (!ParsePair(argv[++i], '-', &first, &last) || first < 1 || last > 255 || first > last)
        return Usage("bad --range");
      // --range and --chars each replace the whole list, so the last one given wins.
      characters.clear();
      // The counter is wider than a byte, so a range ending at 255 still terminates. CutGlyphSheet
      // casts each char back to uint8_t, which restores codes above 127.
      for (uint32_t c = first; c <= last; c++) characters.push_back(char(c));
    } else if (option == "--key" && hasValue) {
      long key = std::strtol(argv[++i], nullptr, 10);
      if (key < 0 || key > 255) return Usage("bad --key");
      font.keyIndex = uint8_t(key);
    } else if (option == "--palette" && hasValue) {
      std::vector<uint8_t> palette;
      // The exact size check keeps the memcpy below within both buffers.
      if (!ReadWholeFile(argv[++i], &palette) || palette.size() != sizeof font.palette)
        return Usage("the palette file must hold 768 bytes");
      std::memcpy(font.palette, palette.data(), sizeof font.palette);
    } else if (option == "--proportional") {
      proportional = true;
    } else if (option == "--space" && hasValue) {
      space = uint32_t(std::strtoul(argv[++i], nullptr, 10));
      haveSpace = true;
    } else {
      return Usage(("unknown or incomplete option " + option).c_str());
    }
  }
  if (cellWidth == 0 || cellHeight == 0) return Usage("--cell is required");
  if (characters.empty()) return Usage("--chars or --range is required");
  std::vector<uint8_t> sheet;
  uint32_t sheetWidth = 0, sheetHeight = 0;
  if (!ReadPgm(sheetPath, &sheet, &sheetWidth, &sheetHeight)) return Usage("the sheet is not a readable P5 PGM");
  // The default space is worked out here because --cell may follow --space on the command line; a
  // cell 9 wide gives 4. haveSpace keeps an explicit 0 apart from no option at all. font must
  // already hold the key index.
  int32_t r = CutGlyphSheet(sheet, sheetWidth, sheetHeight, cellWidth, cellHeight, characters, proportional,
                            haveSpace ? space : cellWidth / 2, &font);
  // Character 0 cannot come from argv or --range, and ReadPgm matched the pixels to the sheet
  // size, so too few cells is the cause left.
  if (r < 0) return Usage("the sheet does not hold a cell for every character");
  r = WriteFont(outPath, font);
  if (r < 0) {
    std::fprintf(stderr, "make_font: cannot write %s\n", outPath);
    return 1;
  }
  return 0;
}
