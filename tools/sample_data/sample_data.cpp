/*
 * Builds a complete sample installation from a folder of text recipes and source files, and
 * optionally a CD tree and a contact sheet. BuildSampleData runs the stages in turn: each reads
 * its recipe, turns it into bytes in memory, packs those where the game wants an archive, and
 * writes the result below the program folder. One TextRaster serves the drawing stages, so its
 * face has to open first. The CD stage copies finished folders out of the program folder and
 * therefore has to follow everything that fills them. The first failure ends the run with a code,
 * leaving the files already written.
 */
#include "tools/sample_data/sample_data.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <vector>

#include "engine/graphics/decoders/jpeg_memory.h"
#include "tools/archive_writer.h"
#include "tools/sample_data/contact_sheet.h"
#include "tools/sample_data/game_fonts.h"
#include "tools/sample_data/media.h"
#include "tools/sample_data/media_list.h"
#include "tools/sample_data/pictures.h"
#include "tools/sample_data/sounds.h"
#include "tools/sample_data/text_raster.h"

namespace fs = std::filesystem;

namespace {

using Bytes = std::vector<uint8_t>;

bool ReadFile(const fs::path& path, Bytes* out) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    std::fprintf(stderr, "make_sample_data: cannot read %s\n", path.c_str());
    return false;
  }
  out->assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return true;
}

bool ReadText(const fs::path& path, std::string* out) {
  Bytes bytes;
  if (!ReadFile(path, &bytes)) return false;
  out->assign(bytes.begin(), bytes.end());
  return true;
}

bool WriteFile(const fs::path& path, const Bytes& bytes) {
  std::error_code error;
  // The error is ignored on purpose: if the folder could not be made, opening the file fails too
  // and the stream state reports it below.
  fs::create_directories(path.parent_path(), error);
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
  // Closing before the test flushes the buffered bytes, so a full disk shows up in the stream
  // state and not after success was returned.
  out.close();
  if (!out) {
    std::fprintf(stderr, "make_sample_data: cannot write %s\n", path.c_str());
    return false;
  }
  return true;
}

// Windows-form names ("GFX\GFX.DAT") as host paths under a folder.
fs::path HostPath(const fs::path& folder, const std::string& name) {
  std::string relative = name;
  std::replace(relative.begin(), relative.end(), '\\', '/');
  return folder / relative;
}

// Directory iteration has no defined order, so sorting by file name keeps the member order of the
// archives the same from run to run. A folder that cannot be opened yields an empty list instead
// of an exception, which callers see as an empty folder.
std::vector<fs::path> SortedEntries(const fs::path& folder) {
  std::vector<fs::path> entries;
  std::error_code error;
  for (const fs::directory_entry& e : fs::directory_iterator(folder, error)) entries.push_back(e.path());
  std::sort(entries.begin(), entries.end(), [](const fs::path& a, const fs::path& b) {
    return a.filename().string() < b.filename().string();
  });
  return entries;
}

// Keyed pictures become the key colour where they are mostly transparent
// and never take the key colour where they are drawn; the key point (0, 0)
// is always the key.
void SettleTransparency(Picture* p) {
  Canvas& c = p->canvas;
  for (int y = 0; y < c.Height(); ++y)
    for (int x = 0; x < c.Width(); ++x) {
      // Alpha is reduced to a yes or no here, with 100 as the limit: in a keyed picture alpha 99
      // turns into the key and alpha 100 into a solid pixel. The other storages have no key, so
      // their pixels just become opaque with the colour unchanged.
      Rgba v = c.At(x, y);
      if (p->storage != PictureStorage::kKeyed24 || AlphaOf(v) >= 100) {
        // Close to the key in 16 bits as well: move green off it.
        if (p->storage == PictureStorage::kKeyed24 && RedOf(v) >= 248 && GreenOf(v) < 4 && BlueOf(v) >= 248)
          v = MakeRgba(RedOf(v), 8, BlueOf(v));
        c.Set(x, y, v | 0xFF000000u);
      } else {
        c.Set(x, y, kKeyColour);
      }
    }
  // Done after the loop because a solid pixel may have been drawn in the corner, and the key is
  // looked up at this point.
  if (p->storage == PictureStorage::kKeyed24) c.Set(0, 0, kKeyColour);
}

// Turns a settled canvas into pixel bytes, top row first, and describes them for MakeGFXEntry.
// Alpha is not stored, so SettleTransparency must have run before. Returns 0 on success; -1 means
// the JPEG encoder failed or a palette picture has too many colours.
int32_t EncodeEntry(const Picture& p, GFXArchiveEntry* entry) {
  const Canvas& c = p.canvas;
  GFXImageDescription d;
  d.width = uint16_t(c.Width());
  d.height = uint16_t(c.Height());
  d.coding = kGFXCodingZlib;
  d.hotX = int16_t(p.hotX);
  d.hotY = int16_t(p.hotY);
  Bytes payload;
  if (p.storage == PictureStorage::kJPEG) {
    d.bits = 24;
    d.coding = kGFXCodingJPEG;
    Bytes rgb;
    rgb.reserve(size_t(c.Width()) * c.Height() * 3);
    for (int y = 0; y < c.Height(); ++y)
      for (int x = 0; x < c.Width(); ++x) {
        const Rgba v = c.At(x, y);
        rgb.insert(rgb.end(), {uint8_t(RedOf(v)), uint8_t(GreenOf(v)), uint8_t(BlueOf(v))});
      }
    uint8_t* stream = nullptr;
    int size = 0;
    if (EncodeJPEGToMemory(rgb.data(), c.Width(), c.Height(), 90, &stream, &size) != kJPEGEncodeOK) return -1;
    payload.assign(stream, stream + size);
    // The encoder allocated the stream and leaves it to the caller, so it is released once the
    // payload holds a copy.
    std::free(stream);
    return MakeGFXEntry(p.name, d, payload, nullptr, entry);
  }
  if (p.storage == PictureStorage::kPalette8) {
    // The picture's colours in the order they first appear.
    d.bits = 8;
    std::vector<Rgba> colours;
    uint8_t palette[1024] = {};
    payload.reserve(size_t(c.Width()) * c.Height());
    for (int y = 0; y < c.Height(); ++y)
      for (int x = 0; x < c.Width(); ++x) {
        // Alpha is masked off so that equal colours compare equal whatever their top byte holds.
        const Rgba v = c.At(x, y) & 0xFFFFFF;
        // The position in the list is the palette index: pixels red, blue, red give the list red,
        // blue and the indices 0, 1, 0.
        size_t index = std::find(colours.begin(), colours.end(), v) - colours.begin();
        if (index == colours.size()) {
          // An index has to fit one byte, so a 257th colour fails the picture rather than being
          // matched to a near one.
          if (colours.size() == 256) return -1;
          colours.push_back(v);
          // Palette entries are four bytes, red first, with the fourth left at zero; the 24-bit
          // pixels further down go blue first.
          palette[index * 4] = uint8_t(RedOf(v));
          palette[index * 4 + 1] = uint8_t(GreenOf(v));
          palette[index * 4 + 2] = uint8_t(BlueOf(v));
        }
        payload.push_back(uint8_t(index));
      }
    return MakeGFXEntry(p.name, d, payload, palette, entry);
  }
  if (p.storage == PictureStorage::kOpaque16) {
    d.bits = 16;
    payload.reserve(size_t(c.Width()) * c.Height() * 2);
    for (int y = 0; y < c.Height(); ++y)
      for (int x = 0; x < c.Width(); ++x) {
        const Rgba v = c.At(x, y);
        // Five bits of red, six of green, five of blue: (255, 128, 0) gives 0xF800 | 0x0400 =
        // 0xFC00, stored low byte first as 00 FC.
        const uint16_t word = uint16_t((RedOf(v) >> 3) << 11 | (GreenOf(v) >> 2) << 5 | (BlueOf(v) >> 3));
        payload.push_back(uint8_t(word));
        payload.push_back(uint8_t(word >> 8));
      }
  } else {
    d.bits = 24;
    // Matches the corner pixel that SettleTransparency sets to the key colour.
    if (p.storage == PictureStorage::kKeyed24) d.keyX = d.keyY = 0;
    payload.reserve(size_t(c.Width()) * c.Height() * 3);
    for (int y = 0; y < c.Height(); ++y)
      for (int x = 0; x < c.Width(); ++x) {
        const Rgba v = c.At(x, y);
        payload.push_back(uint8_t(BlueOf(v)));
        payload.push_back(uint8_t(GreenOf(v)));
        payload.push_back(uint8_t(RedOf(v)));
      }
  }
  return MakeGFXEntry(p.name, d, payload, nullptr, entry);
}

// Packs each subfolder of the source into one archive named after it; loose files beside them,
// such as keys.txt, are skipped. keys.txt is optional and holds pairs of archive name and key. A
// name without a key after it fails the whole step.
bool PackNiveles(const fs::path& source, const fs::path& programFolder) {
  std::string keysText;
  std::vector<std::pair<std::string, uint32_t>> keys;
  if (fs::exists(source / "keys.txt")) {
    if (!ReadText(source / "keys.txt", &keysText)) return false;
    std::istringstream lines(keysText);
    std::string name, key;
    while (lines >> name) {
      if (name[0] == '#') {
        std::getline(lines, key);
        continue;
      }
      if (!(lines >> key)) return false;
      // Base 0 lets the prefix choose the notation: "0x10" is 16, "010" is 8 and "10" is ten.
      keys.emplace_back(name, uint32_t(std::strtoul(key.c_str(), nullptr, 0)));
    }
  }
  for (const fs::path& folder : SortedEntries(source)) {
    if (!fs::is_directory(folder)) continue;
    std::vector<FastArchiveMember> members;
    for (const fs::path& file : SortedEntries(folder)) {
      FastArchiveMember m{file.filename().string(), {}};
      if (!ReadFile(file, &m.data)) return false;
      members.push_back(std::move(m));
    }
    const std::string name = folder.filename().string();
    uint32_t key = 0;
    // There is no early exit, so the last of several lines for one archive wins; an archive
    // without a line keeps key 0.
    for (const auto& [archive, value] : keys)
      if (archive == name) key = value;
    Bytes bytes;
    if (BuildFastArchive(members, key, &bytes) != 0) {
      std::fprintf(stderr, "make_sample_data: cannot pack NIVELES\\%s.DAT\n", name.c_str());
      return false;
    }
    if (!WriteFile(programFolder / "NIVELES" / (name + ".DAT"), bytes)) return false;
  }
  return true;
}

// Copies recursively, replacing files of the same name and leaving other files in the target
// alone. Folders come into being only through WriteFile, so an empty source folder is not
// recreated.
bool CopyTree(const fs::path& from, const fs::path& to) {
  for (const fs::path& entry : SortedEntries(from)) {
    if (fs::is_directory(entry)) {
      if (!CopyTree(entry, to / entry.filename())) return false;
      continue;
    }
    Bytes bytes;
    if (!ReadFile(entry, &bytes) || !WriteFile(to / entry.filename(), bytes)) return false;
    // The setup program and the uninstaller are scripts: keep them runnable.
    std::error_code error;
    fs::permissions(to / entry.filename(), fs::status(entry).permissions(), error);
  }
  return true;
}

// A bottom-up 24-bit BMP (BITMAPFILEHEADER, BITMAPINFOHEADER, rows padded
// to four bytes), as the launcher loads its product picture.
Bytes EncodeBMP(const Canvas& c) {
  // Rounds the row up to a multiple of four: a width of 5 needs 15 bytes and takes 16, while 640
  // needs 1920 and gets no padding.
  const uint32_t row = (uint32_t(c.Width()) * 3 + 3) & ~3u, pixels = row * uint32_t(c.Height());
  Bytes out;
  // Appends the low bytes of a value, lowest first: put(24, 2) adds 18 00.
  auto put = [&](uint32_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) out.push_back(uint8_t(v >> (8 * i)));
  };
  out.push_back('B'), out.push_back('M');
  // 54 is the 14-byte file header plus the 40-byte info header, so it is also the offset of the
  // pixels. A 640 by 480 picture makes a file of 921654 bytes.
  put(54 + pixels, 4), put(0, 4), put(54, 4);
  put(40, 4), put(uint32_t(c.Width()), 4), put(uint32_t(c.Height()), 4), put(1, 2), put(24, 2);
  put(0, 4), put(pixels, 4), put(2835, 4), put(2835, 4), put(0, 4), put(0, 4);
  // A positive height in the header means the bottom row is stored first.
  for (int y = c.Height() - 1; y >= 0; --y) {
    for (int x = 0; x < c.Width(); ++x) {
      const Rgba v = c.At(x, y);
      out.insert(out.end(), {uint8_t(BlueOf(v)), uint8_t(GreenOf(v)), uint8_t(RedOf(v))});
    }
    out.resize(out.size() + (row - uint32_t(c.Width()) * 3), 0);
  }
  return out;
}

// The launcher's product picture: the game's country road with its car and
// its name.
Canvas ProductPicture(TextRaster* raster) {
  Canvas c(640, 480, MakeRgba(0, 0, 0));
  // "country" is none of the named themes and so selects the countryside. The layers are painted
  // back to front: scenery, car, then lettering.
  DrawBackdrop(&c, "country", 7, 300);
  Canvas car(220, 138, 0);
  DrawVehicleSprite(&car, "car", MakeRgba(220, 40, 40), 0);
  c.Draw(car, 330, 320);
  raster->DrawText(&c, "Rukaldo", 440, 190, 72, MakeRgba(250, 210, 40), TextAlign::kCentre, 4);
  raster->DrawText(&c, "Monte e corra!", 440, 240, 30, MakeRgba(255, 255, 255), TextAlign::kCentre, 2);
  return c;
}

}  // namespace

int32_t BuildSampleData(const SampleDataPaths& paths) {
  const fs::path data = paths.dataFolder, program = paths.programFolder;
  TextRaster raster;
  if (!raster.Open(paths.fontFile.empty() ? kDefaultFontFile : paths.fontFile)) return kSampleDataNoFace;

  // Pictures.
  std::string recipes;
  if (!ReadText(data / "pictures.txt", &recipes)) return kSampleDataBadSource;
  std::vector<Picture> pictures;
  if (!DrawPictureRecipes(recipes, &raster, &pictures)) return kSampleDataBadSource;
  // Runs parallel to pictures: entry i is encoded from picture i.
  std::vector<GFXArchiveEntry> entries(pictures.size());
  for (size_t i = 0; i < pictures.size(); ++i) {
    SettleTransparency(&pictures[i]);
    if (EncodeEntry(pictures[i], &entries[i]) != 0) {
      std::fprintf(stderr, "make_sample_data: cannot encode %s\n", pictures[i].name.c_str());
      return kSampleDataWriterFailed;
    }
  }
  Bytes gfx;
  if (BuildGFXArchive(GFXArchiveLayout::kVersion3, entries, &gfx) != 0) return kSampleDataWriterFailed;
  if (!WriteFile(program / "GFX" / "GFX.DAT", gfx)) return kSampleDataWriteFailed;

  // Fonts.
  std::vector<GameFontFile> fonts;
  if (!BuildGameFonts(&raster, &fonts)) return kSampleDataWriterFailed;
  for (const GameFontFile& font : fonts)
    if (!WriteFile(HostPath(program, font.name), font.bytes)) return kSampleDataWriteFailed;

  // Sound effects.
  std::string soundRecipes;
  if (!ReadText(data / "sounds.txt", &soundRecipes)) return kSampleDataBadSource;
  std::vector<SoundFile> sounds;
  if (!SynthesiseSounds(soundRecipes, &sounds)) return kSampleDataBadSource;
  std::vector<FastArchiveMember> soundMembers;
  // The wave data is moved out, so sounds holds only names after this loop.
  for (SoundFile& s : sounds) soundMembers.push_back(FastArchiveMember{s.name, std::move(s.wave)});
  Bytes sfx;
  if (BuildFastArchive(soundMembers, 0, &sfx) != 0) return kSampleDataWriterFailed;
  if (!WriteFile(program / "SFX" / "SFX.DAT", sfx)) return kSampleDataWriteFailed;

  // Box, challenge and level texts.
  if (!PackNiveles(data / "NIVELES", program)) return kSampleDataBadSource;

  // Videos, music and voices.
  std::string mediaText;
  std::vector<MediaFile> media;
  if (!ReadText(data / "qzv.txt", &mediaText) || !ParseMediaList(mediaText, &media)) return kSampleDataBadSource;
  std::vector<MediaOutput> made;
  // Separates a fault in the source text from a missing voice; any other nonzero code counts as a
  // writer failure.
  switch (MakeMediaFiles(media, &raster, &made)) {
    case 0: break;
    case kMediaBadScene: return kSampleDataBadSource;
    case kMediaNoVoice: return kSampleDataNoVoice;
    default: return kSampleDataWriterFailed;
  }
  for (const MediaOutput& file : made)
    if (!WriteFile(HostPath(program, file.path), file.bytes)) return kSampleDataWriteFailed;

  // The CD: its own files, and the product folder holding the installed
  // program and a copy of the data.
  if (!paths.cdFolder.empty()) {
    const fs::path cd = paths.cdFolder, product = cd / kCdProductFolder;
    if (!CopyTree(data / "cd", cd)) return kSampleDataWriteFailed;
    if (!WriteFile(cd / "FONDO.BMP", EncodeBMP(ProductPicture(&raster)))) return kSampleDataWriteFailed;
    // Holds just "#!" and a newline, no program code.
    if (!WriteFile(product / "EXE_Portugues" / "Rukaldo.exe", Bytes{'#', '!', '\n'})) return kSampleDataWriteFailed;
    // Copied from the program folder, not the data folder, so the CD carries the same packed
    // archives as the installation, along with anything else lying in these folders.
    for (const char* folder : {"GFX", "SFX", "NIVELES", "video"})
      if (!CopyTree(program / folder, product / folder)) return kSampleDataWriteFailed;
  }

  if (!paths.contactSheet.empty()) {
    // The pictures were settled in place earlier, so keyed ones appear on the sheet with their key
    // colour. An empty result from EncodePNG counts as a failed write.
    const Bytes png = EncodePNG(DrawContactSheet(pictures, &raster));
    if (png.empty() || !WriteFile(paths.contactSheet, png)) return kSampleDataWriteFailed;
  }
  return 0;
}
