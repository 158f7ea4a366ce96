// The sample data set: the same bytes from every run, every file read by the
// engine's own readers, container headers checked against bytes laid out by
// hand from the formats' tables (zlib's CRC-32 and inflate as the oracles),
// and the texts naming only pictures, archives and videos that exist.
#include "tools/sample_data/sample_data.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "engine/base/drive_files.h"
#include "engine/base/fast_file.h"
#include "engine/base/gfx_file.h"
#include "engine/graphics/decoders/image_decode.h"
#include "engine/graphics/driver_table.h"
#include "engine/graphics/fonts.h"
#include "engine/graphics/graphics_state.h"
#include "engine/media/media_imports.h"
#include "engine/media/qzv_format.h"
#include "engine/media/qzv_player.h"
#include "engine/media/sound_bank.h"
#include "engine/media/wave_parse.h"
#include "platform/drives.h"
#include "platform/hostctl.h"
#include "tests/support/recording_driver.h"
#include "tests/support/temp_folder.h"
#include "tools/sample_data/game_fonts.h"
#include "tools/sample_data/media.h"
#include "tools/sample_data/media_list.h"
#include "tools/sample_data/pictures.h"
#include "tools/sample_data/sounds.h"
#include "tools/sample_data/text_raster.h"

namespace fs = std::filesystem;

namespace {

using Bytes = std::vector<uint8_t>;

Bytes ReadBytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), {});
}

uint32_t U16(const Bytes& b, size_t at) { return b[at] | b[at + 1] << 8; }
uint32_t U32(const Bytes& b, size_t at) { return U16(b, at) | U16(b, at + 2) << 16; }

Bytes Expect(std::initializer_list<int> values) {
  Bytes b;
  for (int v : values) b.push_back(uint8_t(v));
  return b;
}
Bytes Text(const char* text) { return Bytes(text, text + std::strlen(text)); }
Bytes Slice(const Bytes& b, size_t at, size_t size) {
  return at + size <= b.size() ? Bytes(b.begin() + long(at), b.begin() + long(at + size)) : Bytes{};
}

// Every file under a folder by its relative path.
std::map<std::string, Bytes> Tree(const fs::path& root) {
  std::map<std::string, Bytes> files;
  for (const fs::directory_entry& e : fs::recursive_directory_iterator(root))
    if (e.is_regular_file()) files[fs::relative(e.path(), root).string()] = ReadBytes(e.path());
  return files;
}

// The members of a general archive, read with CFastFile.
std::map<std::string, std::string> Members(const std::string& windowsPath) {
  std::map<std::string, std::string> members;
  CFastFile archive;
  EXPECT_EQ(archive.Open(windowsPath.c_str(), 4), 0) << windowsPath;
  for (const char* name = archive.FindFirst("*.*"); name; name = archive.FindNext()) {
    const std::string member = name;
    FastFileMember m = archive.OpenMember(member.c_str());
    EXPECT_GT(m, 0) << member;
    EXPECT_EQ(archive.Seek(m, 0, 2), 1);
    const uint32_t size = archive.Tell(m);
    EXPECT_EQ(archive.Seek(m, 0, 0), 1);
    std::string text(size, '\0');
    EXPECT_EQ(archive.Read(m, text.data(), size), 1) << member;
    archive.CloseMember(m);
    members[member] = text;
  }
  archive.Close();
  return members;
}

// key=value lines of a game text, comments and sections dropped.
std::vector<std::pair<std::string, std::string>> KeyLines(const std::string& text, std::vector<std::string>* plain) {
  std::vector<std::pair<std::string, std::string>> keys;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(start, end - start);
    start = end + 1;
    if (size_t c = line.find("//"); c != std::string::npos) line.erase(c);
    while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.pop_back();
    while (!line.empty() && line.front() == ' ') line.erase(0, 1);
    if (line.empty() || line[0] == '[') continue;
    const size_t eq = line.find('=');
    if (eq == std::string::npos) {
      if (plain) plain->push_back(line);
      continue;
    }
    std::string key = line.substr(0, eq), value = line.substr(eq + 1);
    while (!key.empty() && key.back() == ' ') key.pop_back();
    while (!value.empty() && value.front() == ' ') value.erase(0, 1);
    keys.emplace_back(key, value);
  }
  return keys;
}

std::vector<std::string> Fields(const std::string& value) {
  std::vector<std::string> fields;
  std::string field;
  bool quoted = false;
  for (char c : value) {
    if (c == '"') {
      quoted = !quoted;
    } else if (c == ',' && !quoted) {
      fields.push_back(field);
      field.clear();
    } else {
      field += c;
    }
  }
  fields.push_back(field);
  for (std::string& f : fields) {
    while (!f.empty() && (f.back() == ' ' || f.back() == '\t')) f.pop_back();
    while (!f.empty() && (f.front() == ' ' || f.front() == '\t')) f.erase(0, 1);
  }
  return fields;
}

std::string Lower(std::string s) {
  for (char& c : s) c = char(std::tolower(uint8_t(c)));
  return s;
}

std::set<std::string> ListedMedia() {
  const Bytes bytes = ReadBytes(RUKALDO_SOURCE_DIR "/data/qzv.txt");
  std::vector<MediaFile> media;
  EXPECT_TRUE(ParseMediaList(std::string(bytes.begin(), bytes.end()), &media));
  std::set<std::string> paths;
  for (const MediaFile& m : media) paths.insert(Lower(m.path));
  return paths;
}

// The set the build made beside the program (the sample_data target runs
// before these tests are built): the tests read it where the game does.
class SampleData : public ::testing::Test {
 protected:
  static std::string Root() { return RUKALDO_BINARY_DIR; }
  static std::string Host(const std::string& name) { return Root() + "/program/" + name; }
  static std::string Windows(const std::string& name) {
    return WindowsPathFromHost((Root() + "/program").c_str()) + "\\" + name;
  }

  // Entry name to its information block, from the engine's reader.
  static std::map<std::string, ImageInfoBlock> Entries() {
    std::map<std::string, ImageInfoBlock> entries;
    CGFXFile archive;
    EXPECT_EQ(archive.Open(Windows("GFX\\GFX.DAT").c_str()), 1);
    for (const char* name = archive.FirstImage(); name; name = archive.NextImage()) {
      uint8_t block[kImageInfoBlockBytes];
      EXPECT_EQ(archive.GetImageInfo(block), 1);
      ImageInfoBlock info;
      ReadImageInfoBlock(block, &info);
      std::string key = name;
      std::replace(key.begin(), key.end(), '/', '\\');
      entries[Lower(key)] = info;
    }
    archive.Close();
    return entries;
  }
};

TEST_F(SampleData, TwoRunsGiveTheSameBytes) {
  std::map<std::string, Bytes> runs[2];
  for (std::map<std::string, Bytes>& run : runs) {
    TempFolder folder("sample-data");
    SampleDataPaths paths{RUKALDO_SOURCE_DIR "/data", folder.HostPath("program"), folder.HostPath("cd"),
                          folder.HostPath("sheet.png"), ""};
    ASSERT_EQ(BuildSampleData(paths), 0);
    run = Tree(folder.Host());
  }
  ASSERT_EQ(runs[0].size(), runs[1].size());
  ASSERT_GT(runs[0].size(), 20u);
  size_t total = 0, program = 0;
  for (const auto& [name, bytes] : runs[0]) {
    SCOPED_TRACE(name);
    auto it = runs[1].find(name);
    ASSERT_NE(it, runs[1].end());
    EXPECT_TRUE(bytes == it->second);
    total += bytes.size();
    if (name.rfind("program/", 0) == 0) program += bytes.size();
  }
  // Small enough for CI to build every time: the program folder, and with
  // it the CD's copy of its data.
  EXPECT_LT(program, 5u << 20);
  EXPECT_LT(total, 10u << 20);
}

TEST_F(SampleData, GeneralArchiveHeadersMatchTheFormatTable) {
  struct Case {
    const char* file;
    uint32_t members;
    uint32_t key;
  } cases[] = {{"SFX/SFX.DAT", 14, 0}, {"NIVELES/Cajas_Info.DAT", 6, 0}, {"NIVELES/Nivel11_Info.DAT", 2, 0x5A17C3E1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    const Bytes b = ReadBytes(Host(c.file));
    ASSERT_GT(b.size(), 30u);
    Bytes header = Text("Fast Data File.\x1A");
    for (int v : {0x54, 0x6B, 2, 0, int(c.members), 0, int(c.key & 0xFF), int(c.key >> 8 & 0xFF),
                  int(c.key >> 16 & 0xFF), int(c.key >> 24)})
      header.push_back(uint8_t(v));
    EXPECT_EQ(Slice(b, 0, 26), header);
    // The trailer is the CRC-32 of every byte before it.
    EXPECT_EQ(U32(b, b.size() - 4), uint32_t(crc32(0, b.data(), uInt(b.size() - 4))));
    // The first member's data starts right after the directory.
    size_t at = 26;
    for (uint32_t i = 0; i < c.members; ++i) at += std::strlen(reinterpret_cast<const char*>(b.data() + at)) + 1 + 8;
    const size_t firstName = std::strlen(reinterpret_cast<const char*>(b.data() + 26)) + 1;
    EXPECT_EQ(U32(b, 26 + firstName), at);
  }
  // Scrambled members read back as the plain text through the reader.
  const auto members = Members(Windows("NIVELES\\Nivel11_Info.DAT"));
  ASSERT_EQ(members.count("InfoPista.txt"), 1u);
  EXPECT_EQ(members.at("InfoPista.txt").find("[General]"), members.at("InfoPista.txt").find('['));
  EXPECT_NE(members.at("InfoPista.txt").find("BARCO"), std::string::npos);
}

TEST_F(SampleData, ImageArchiveHeaderAndFirstEntryMatchTheFormatTable) {
  const Bytes b = ReadBytes(Host("GFX/GFX.DAT"));
  ASSERT_GT(b.size(), 100u);
  Bytes header = Text("GFX Data File.\x1A");
  for (int v : {0xE1, 0xAF, 3, 0}) header.push_back(uint8_t(v));
  EXPECT_EQ(Slice(b, 0, 19), header);
  const uint32_t count = U16(b, 19);
  EXPECT_EQ(count, Entries().size());
  // Directory of version 3: u16 length, the name, u32 offset.
  const char* pointer = "interfaces\\puntero_mouse";
  ASSERT_EQ(U16(b, 21), std::strlen(pointer));
  EXPECT_EQ(Slice(b, 23, std::strlen(pointer)), Text(pointer));
  const uint32_t offset = U32(b, 23 + std::strlen(pointer));
  EXPECT_EQ(Slice(b, offset, 8), Expect({'i', 'n', 'f', 'o', 47, 0, 0, 0}));
  // 32 x 32, 24 bits, zlib coding (2 in bits 3-4), hot spot (1, 1), key point (0, 0).
  EXPECT_EQ(Slice(b, offset + 8, 15), Expect({32, 0, 32, 0, 24, 0x10, 0, 1, 0, 1, 0, 0, 0, 0, 0}));
  const uint32_t packed = U32(b, offset + 8 + 15), raw = U32(b, offset + 8 + 19);
  EXPECT_EQ(raw, 32u * 32 * 3);
  EXPECT_EQ(Slice(b, offset + 55, 4), Text("data"));
  Bytes pixels(raw);
  uLongf length = raw;
  ASSERT_EQ(uncompress(pixels.data(), &length, b.data() + offset + 59, packed), Z_OK);
  EXPECT_EQ(length, raw);
  // The key point holds the key colour (blue, green, red order), and the tip
  // of the pointer is drawn.
  EXPECT_EQ(Slice(pixels, 0, 3), Expect({255, 0, 255}));
  EXPECT_NE(Slice(pixels, (3 * 32 + 2) * 3, 3), Expect({255, 0, 255}));
}

TEST_F(SampleData, FontAndWaveHeadersMatchTheFormatTables) {
  const Bytes font = ReadBytes(Host("GFX/LetrasVerdes.FNT"));
  ASSERT_GT(font.size(), 790u);
  EXPECT_EQ(Slice(font, 0, 13), Text("Archivo FNT.\x1A"));
  EXPECT_EQ(U32(font, 13), GameFontCharacters().size());
  EXPECT_EQ(font[21], 0);                                 // key index
  EXPECT_EQ(Slice(font, 22, 3), Expect({255, 0, 255}));  // its colour
  EXPECT_EQ(font[790], ' ');                              // the first glyph's character

  const auto sounds = Members(Windows("SFX\\SFX.DAT"));
  const Bytes click(sounds.at("boton_click.wav").begin(), sounds.at("boton_click.wav").end());
  Bytes header = Text("RIFF");
  const uint32_t riff = uint32_t(click.size() - 8), data = uint32_t(click.size() - 44);
  for (uint32_t v : {riff}) header.insert(header.end(), {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)});
  for (uint8_t v : Text("WAVEfmt ")) header.push_back(v);
  for (int v : {16, 0, 0, 0, 1, 0, 1, 0, 0x22, 0x56, 0, 0, 0x44, 0xAC, 0, 0, 2, 0, 16, 0}) header.push_back(uint8_t(v));
  for (uint8_t v : Text("data")) header.push_back(v);
  header.insert(header.end(), {uint8_t(data), uint8_t(data >> 8), uint8_t(data >> 16), uint8_t(data >> 24)});
  EXPECT_EQ(Slice(click, 0, 44), header);
}

TEST_F(SampleData, EveryPictureDecodesWithTheEngineDecoder) {
  CGFXFile archive;
  ASSERT_EQ(archive.Open(Windows("GFX\\GFX.DAT").c_str()), 1);
  std::vector<std::string> names;
  for (const char* name = archive.FirstImage(); name; name = archive.NextImage()) names.push_back(name);
  ASSERT_GT(names.size(), 250u);
  std::set<int> codings;  // coding x 100 + bits
  for (const std::string& name : names) {
    SCOPED_TRACE(name);
    uint8_t* pixels = nullptr;
    int format = 0;
    uint8_t palette[kGFXPaletteBytes];
    ImageInfoBlock info;
    ASSERT_EQ(DecodeGFXEntry(&archive, name.c_str(), &pixels, &format, palette, &info, 0), 1);
    const int coding = GetImageDataCoding(info);
    codings.insert(coding * 100 + info.bits);
    if (coding == kImageCodingJPEG) {
      EXPECT_EQ(format, kGFXFormatRGB24);
    } else {
      EXPECT_EQ(coding, kImageCodingZlib);
      EXPECT_EQ(format, info.bits == 8 ? kGFXFormatPalette8 : info.bits == 16 ? kGFXFormatRGB565 : kGFXFormatBGR24);
    }
    if (info.keyX >= 0) {
      // The key point is the key colour, and the picture is not all key.
      const size_t key = (size_t(info.keyY) * info.width + info.keyX) * 3;
      EXPECT_TRUE(pixels[key] == 255 && pixels[key + 1] == 0 && pixels[key + 2] == 255);
      // Drawn pixels never turn into the key on the 16-bit display either.
      size_t drawn = 0, keyIn16Bits = 0;
      for (size_t i = 0; i < size_t(info.width) * info.height; ++i) {
        const uint8_t* p = pixels + i * 3;
        if (p[0] == 255 && p[1] == 0 && p[2] == 255) continue;
        ++drawn;
        if (p[0] >> 3 == 31 && p[1] >> 2 == 0 && p[2] >> 3 == 31) ++keyIn16Bits;
      }
      EXPECT_GT(drawn, 0u);
      EXPECT_EQ(keyIn16Bits, 0u);
    }
    std::free(pixels);
  }
  archive.Close();
  // zlib pictures of 8 (with a palette), 16 and 24 bits, and JPEG streams.
  EXPECT_EQ(codings, (std::set<int>{208, 216, 224, 124}));
}

TEST_F(SampleData, TheFixedEntriesHaveTheSizesAndLooksTheScreensUse) {
  const auto entries = Entries();
  struct Fixed {
    std::string name;
    int minWidth, minHeight;
    bool keyed;
  };
  std::vector<Fixed> fixed = {{"interfaces\\puntero_mouse", 16, 16, true},
                              {"interfaces\\pant_cargando2", 400, 20, false},
                              {"interfaces\\popup_salir_menu_portugues", 250, 160, true},
                              {"interfaces\\popup_salir_portugues", 250, 160, true},
                              {"interfaces\\popup_desafio_ok_portugues", 200, 100, true},
                              {"interfaces\\popup_desafio_wrong_portugues", 200, 100, true},
                              {"efectos\\cristal_roto", 640, 480, true},
                              {"objetos\\llegada_portugues", 100, 30, true},
                              {"objetos\\laserplayer", 4, 8, true},
                              {"objetos\\laserplayer2", 4, 8, true},
                              {"efectos\\disparo1", 4, 4, true},
                              {"efectos\\disparo2", 4, 4, true},
                              {"interfaces\\enjuego\\vidas_icon", 10, 10, true},
                              {"interfaces\\enjuego\\vel2puntos", 20, 28, true},
                              {"interfaces\\enjuego\\velbarra", 16, 20, true},
                              {"interfaces\\enjuego\\velkmh_portugues", 30, 12, true},
                              {"interfaces\\enjuego\\nivelcompleto_portugues", 200, 60, true},
                              {"interfaces\\enjuego\\perdiste_2vidas_portugues", 200, 60, true},
                              {"interfaces\\enjuego\\perdiste_1vida_portugues", 200, 60, true},
                              {"interfaces\\enjuego\\gameover_portugues", 200, 60, true},
                              {"interfaces\\botones\\boton_videodesliz_normal", 10, 16, true},
                              {"interfaces\\botones\\boton_videodesliz_over", 10, 16, true}};
  for (const char* screen : {"aviso", "menuprincipal", "creditos", "ganaste_a", "ganaste_b", "cargando", "seleccioncaja",
                             "seleccioncaja_construir", "desafiogame", "reproductorvideo", "reproductorvideo_enjuego"})
    fixed.push_back({std::string("interfaces\\pant_") + screen + "_portugues", 640, 480, false});
  struct Button {
    const char* name;
    bool suffixed;
    int width, height;
  } buttons[] = {{"seguir", true, 86, 37},        {"volver", true, 86, 37},        {"jugar", true, 315, 316},
                 {"construir", true, 245, 213},   {"popup_si", true, 82, 35},      {"popup_no", true, 82, 35},
                 {"salir", false, 30, 28},        {"creditos", false, 81, 38},     {"selector_izq", false, 32, 109},
                 {"selector_der", false, 32, 109}, {"prev", false, 68, 32},        {"rew", false, 66, 32},
                 {"play", false, 65, 32},         {"pause", false, 65, 32},        {"ff", false, 66, 32},
                 {"next", false, 67, 32}};
  for (const Button& b : buttons)
    for (const char* look : {"_normal", "_over", "_click"})
      fixed.push_back({std::string("interfaces\\botones\\") + b.name + look + (b.suffixed ? "_portugues" : ""), b.width,
                       b.height, true});
  for (int i = 1; i <= 21; ++i) fixed.push_back({"efectos\\explosion" + std::to_string(i), 16, 16, true});
  for (int i = 0; i <= 9; ++i) fixed.push_back({"interfaces\\enjuego\\vel" + std::to_string(i), 20, 28, true});
  for (int i = 1; i <= 9; ++i) fixed.push_back({"interfaces\\enjuego\\veloc" + std::to_string(i), 20, 10, true});
  for (int i = 1; i <= 3; ++i)
    for (const char* base : {"burbuja", "flotador_izq", "flotador_der"})
      fixed.push_back({std::string("interfaces\\enjuego\\") + base + std::to_string(i), 8, 8, true});
  for (int i = 1; i <= 4; ++i) fixed.push_back({"interfaces\\enjuego\\rayito" + std::to_string(i), 8, 8, true});

  for (const Fixed& f : fixed) {
    SCOPED_TRACE(f.name);
    auto it = entries.find(Lower(f.name));
    ASSERT_NE(it, entries.end());
    EXPECT_GE(it->second.width, f.minWidth);
    EXPECT_GE(it->second.height, f.minHeight);
    EXPECT_EQ(it->second.keyX >= 0, f.keyed);
  }
  // The pointer's hot spot is its tip, inside the picture.
  const ImageInfoBlock& pointer = entries.at("interfaces\\puntero_mouse");
  EXPECT_EQ(pointer.hotX, 1);
  EXPECT_EQ(pointer.hotY, 1);
}

TEST_F(SampleData, ButtonsHaveTransparentCornersInsideTheirHitRectangle) {
  CGFXFile archive;
  ASSERT_EQ(archive.Open(Windows("GFX\\GFX.DAT").c_str()), 1);
  for (const char* name : {"interfaces\\botones\\seguir_normal_portugues", "interfaces\\botones\\jugar_normal_portugues",
                           "interfaces\\botones\\salir_normal", "interfaces\\botones\\prev_normal"}) {
    SCOPED_TRACE(name);
    uint8_t* pixels = nullptr;
    int format = 0;
    uint8_t palette[kGFXPaletteBytes];
    ImageInfoBlock info;
    ASSERT_EQ(DecodeGFXEntry(&archive, name, &pixels, &format, palette, &info, 0), 1);
    auto isKey = [&](int x, int y) {
      const uint8_t* p = pixels + (size_t(y) * info.width + x) * 3;
      return p[0] == 255 && p[1] == 0 && p[2] == 255;
    };
    EXPECT_TRUE(isKey(1, 1));
    EXPECT_TRUE(isKey(info.width - 2, 1));
    EXPECT_FALSE(isKey(info.width / 2, info.height / 2));
    std::free(pixels);
  }
  archive.Close();
}

// What the race drawing assumes of its pictures: sky panels drawn upward
// from their bottom-left corner (no taller than the screen), vehicles
// standing on their bottom centre, road textures in the display's 16 bits
// and 64 rows a band, elements narrow enough for their lanes.
TEST_F(SampleData, RaceEntriesHaveTheShapesTheRaceDrawingNeeds) {
  int skies = 0, vehicles = 0, roads = 0, elements = 0;
  for (const auto& [name, info] : Entries()) {
    SCOPED_TRACE(name);
    if (name.rfind("pistas\\", 0) == 0 && name.find("\\fondo") != std::string::npos) {
      ++skies;
      EXPECT_EQ(info.width, 640);
      EXPECT_LE(info.height, 480);  // as tall as the screen, for a horizon at its last row
      EXPECT_EQ(info.hotX, 0);
      EXPECT_EQ(info.hotY, info.height - 1);
    } else if (name.rfind("objetos\\", 0) == 0 && (name.find("_jogador") != std::string::npos ||
                                                   name.find("_rival") != std::string::npos ||
                                                   name.find("_azul") != std::string::npos ||
                                                   name.find("_verde") != std::string::npos)) {
      ++vehicles;
      EXPECT_EQ(info.hotX, info.width / 2);
      EXPECT_EQ(info.hotY, info.height - 1);
    } else if (name.rfind("pistas\\", 0) == 0 && name.find("briefing") == std::string::npos) {
      ++roads;
      EXPECT_EQ(info.bits, 16);
      EXPECT_EQ(info.height % 64, 0);
      EXPECT_EQ(info.keyX, -1);
    } else if (name.rfind("objetos\\", 0) == 0 && name.find("laser") == std::string::npos &&
               name.find("llegada") == std::string::npos) {
      ++elements;
      EXPECT_LT(info.width, 100);
      EXPECT_EQ(info.hotY, info.height - 1);
    }
  }
  EXPECT_EQ(skies, 12);
  EXPECT_EQ(vehicles, 11 * 5);
  EXPECT_EQ(roads, 5 * 5);
  EXPECT_GT(elements, 20);
}

// Every picture, archive and video that a box, challenge or level text names
// exists, so no screen can fail for want of data.
TEST_F(SampleData, TheTextsNameOnlyWhatTheSetHolds) {
  const auto entries = Entries();
  auto has = [&](const std::string& name) { return entries.count(Lower(name)) == 1; };
  const std::set<std::string> listed = ListedMedia();
  auto needVideo = [&](const std::string& file) {
    EXPECT_EQ(listed.count(Lower(file)), 1u) << file << " is not in data/qzv.txt";
  };
  auto needArchive = [&](const std::string& name) {
    EXPECT_TRUE(fs::exists(Host("NIVELES/" + name + "_Info.DAT"))) << name;
  };
  // Element and group frames: the name, or the name with 1 appended, then
  // the frames numbered with as many digits as the name ends in.
  auto needFrames = [&](std::string name) {
    if (!name.empty() && !std::isdigit(uint8_t(name.back())) && has(name + "1")) name += "1";
    size_t digits = 0;
    while (digits < name.size() && std::isdigit(uint8_t(name[name.size() - 1 - digits]))) ++digits;
    if (digits == 0) {
      EXPECT_TRUE(has(name)) << name;
      return;
    }
    char first[64];
    std::snprintf(first, sizeof first, "%s%0*d", name.substr(0, name.size() - digits).c_str(), int(digits), 1);
    EXPECT_TRUE(has(first)) << first;
  };
  auto needFive = [&](const std::string& base) {
    for (int n = 1; n <= 5; ++n)
      EXPECT_TRUE(has(base + std::to_string(n)) || has(base + "_" + std::to_string(n))) << base << n;
  };

  const auto boxes = Members(Windows("NIVELES\\Cajas_Info.DAT"));
  ASSERT_EQ(boxes.size(), 6u);
  int withChallenge = 0, withoutConstruction = 0, mostIcons = 0;
  std::set<std::string> levels;
  for (const auto& [member, text] : boxes) {
    SCOPED_TRACE(member);
    std::vector<std::string> plain;
    int icons = 0;
    for (const auto& [key, value] : KeyLines(text, &plain)) {
      if (key.rfind("Imagen", 0) == 0) {
        EXPECT_TRUE(has(value)) << value;
      }
      if (key == "ImagenIcono") ++icons;
      if (key == "Desafio" && value != "NOHAY") needArchive(value), ++withChallenge;
      if (key == "JugarNivel" || key == "JugarNivelOculto") needArchive(value), levels.insert(value);
      if (key == "MostrarVideo" || key == "MostrarVideoOculto") needVideo(value);
      if (key == "Video" && text.find("[Construccion]") > text.find(value)) needVideo(Fields(value).at(1));
    }
    if (std::find(plain.begin(), plain.end(), "NOHAY") != plain.end()) ++withoutConstruction;
    mostIcons = std::max(mostIcons, icons);
  }
  EXPECT_EQ(withChallenge, 1);
  EXPECT_GE(withoutConstruction, 2);
  EXPECT_EQ(mostIcons, 10);

  const auto challenge = Members(Windows("NIVELES\\Desafio1_Info.DAT"));
  for (const auto& [key, value] : KeyLines(challenge.at("InfoDesafio.TXT"), nullptr)) {
    if (key == "PantallaIntroduccion" || key == "ImagenFondo") {
      EXPECT_TRUE(has(value + "_portugues")) << value;
    }
    if (key.rfind("ImagenRespuesta", 0) == 0) {
      EXPECT_TRUE(has(value)) << value;
    }
    if (key == "Audio_Portugues") needVideo(value);
    if (key == "Video_Portugues") needVideo(Fields(value).at(1));
  }

  std::set<std::string> kinds;
  bool timedOut = false, killGoal = false;
  for (const std::string& level : levels) {
    SCOPED_TRACE(level);
    const auto members = Members(Windows("NIVELES\\" + level + "_Info.DAT"));
    std::string section;
    const std::string& info = members.at("InfoPista.txt");
    size_t start = 0;
    std::vector<std::string> groups;
    while (start < info.size()) {
      size_t end = info.find('\n', start);
      if (end == std::string::npos) end = info.size();
      std::string line = info.substr(start, end - start);
      start = end + 1;
      if (size_t c = line.find("//"); c != std::string::npos) line.erase(c);
      while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.pop_back();
      if (line.empty()) continue;
      if (line[0] == '[') {
        section = line;
        continue;
      }
      const size_t eq = line.find('=');
      const std::string key = eq == std::string::npos ? "" : line.substr(0, eq);
      const std::string value = eq == std::string::npos ? line : line.substr(eq + 1);
      if (section == "[General]") {
        if (key == "ImagenFondo") {
          for (int n = 1; n <= 3; ++n) EXPECT_TRUE(has(value + "\\fondo" + std::to_string(n))) << value;
        }
        if (key == "EfectoAceleracion" || key == "EfectoArrastreEnTierra") {
          for (int n = 1; n <= 3; ++n) EXPECT_TRUE(has(value + std::to_string(n))) << value;
        }
        if (key == "AutoJugador") {
          needFive(Fields(value).at(0));
          kinds.insert(Lower(Fields(value).at(4)));
        }
        if (key == "AudioFondo") needVideo(value);
        if (key == "LimiteTiempo" && value == "5") timedOut = true;
        if (key == "CantidadEnemigosAMatar" && std::atoi(value.c_str()) > 0) killGoal = true;
      } else if (section == "[Presentacion]") {
        if (key == "ImagenFondo") {
          EXPECT_TRUE(has(value + "_portugues")) << value;
        }
        if (key == "Video_Portugues" || key == "Audio_Portugues") needVideo(value);
      } else if (section == "[ElementosEnPista]") {
        needFrames(Fields(value).at(0));
      } else if (section == "[Pistas]" || section == "[AutosMalos]") {
        needFive(Fields(value).at(0));
      } else if (section == "[Grupos]") {
        groups.push_back(value);
      }
    }
    ASSERT_FALSE(groups.empty());
    for (const std::string& group : groups) {
      SCOPED_TRACE(group);
      ASSERT_EQ(members.count(group + ".TXT"), 1u);
      for (const auto& [key, value] : KeyLines(members.at(group + ".TXT"), nullptr))
        if (key == "imagen") needFrames(Fields(value).at(0));
    }
  }
  EXPECT_EQ(kinds, (std::set<std::string>{"auto", "autof1", "barco", "avion", "nave"}));
  EXPECT_TRUE(timedOut);
  EXPECT_TRUE(killGoal);
}

TEST_F(SampleData, EverySoundParsesAndTheEnginesLoopWithoutAClick) {
  const auto sounds = Members(Windows("SFX\\SFX.DAT"));
  EXPECT_EQ(sounds.size(), 14u);
  for (const auto& [name, bytes] : sounds) {
    SCOPED_TRACE(name);
    WaveImage wave;
    ASSERT_EQ(ParseWave(reinterpret_cast<const uint8_t*>(bytes.data()), uint32_t(bytes.size()), &wave), 1);
    EXPECT_EQ(wave.FormatTag, 1);
    EXPECT_EQ(wave.Channels, 1);
    EXPECT_EQ(wave.Bits, 16);
    EXPECT_EQ(wave.Rate, 22050u);
    ASSERT_GT(wave.DataBytes, 1000u);
    if (name.rfind("motor_", 0) != 0 && name != "banquina.wav") continue;
    // The step from the last sample back to the first is no larger than the
    // steps inside the sound.
    const uint32_t n = wave.DataBytes / 2;
    auto sample = [&](uint32_t i) { return int(int16_t(wave.Data[i * 2] | wave.Data[i * 2 + 1] << 8)); };
    int largest = 0;
    for (uint32_t i = 1; i < n; ++i) largest = std::max(largest, std::abs(sample(i) - sample(i - 1)));
    EXPECT_LE(std::abs(sample(0) - sample(n - 1)), largest);
  }
}

// Every QZV file the game opens by a fixed name is on the list the QZV
// writer will work from.
TEST_F(SampleData, TheMediaListHoldsEveryFixedVideoMusicAndVoice) {
  const std::set<std::string> listed = ListedMedia();
  std::vector<std::string> fixed = {"video\\logos\\tavimbo.QZV", "video\\logos\\halvorn.QZV", "video\\logos\\brelloc.QZV",
                                    "video\\intro_portugues.QZV", "SFX\\MusicaFondoMenues.QZV", "SFX\\GanaNivel.QZV",
                                    "SFX\\PierdeNivel.QZV"};
  for (const char* voice : {"PantallaAviso", "InstruccionesMenuPrincipal", "SeleccionarModeloJuego",
                            "SeleccionarModeloConstruir", "SeleccionarVideo", "VideoDesafio", "DesafioIntroduccion",
                            "PreguntaSalir", "FinalConConstruccion", "FinalSinConstruccion", "DesafioExito", "DesafioFalla"})
    fixed.push_back(std::string("SFX\\") + voice + "_portugues.QZV");
  for (const std::string& name : fixed) EXPECT_EQ(listed.count(Lower(name)), 1u) << name;
}

// The contact sheet is a PNG as the PNG format lays it out: signature,
// IHDR, chunks whose CRC covers type and data, and image data that inflates
// to one filter byte and the RGB pixels of each row.
TEST_F(SampleData, TheContactSheetIsAWellFormedPNGOfEveryPicture) {
  const Bytes png = ReadBytes(Root() + "/sample_data_sheet.png");
  ASSERT_GT(png.size(), 33u);
  EXPECT_EQ(Slice(png, 0, 8), Expect({0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'}));
  auto big32 = [&](size_t at) { return uint32_t(png[at]) << 24 | png[at + 1] << 16 | png[at + 2] << 8 | png[at + 3]; };
  size_t at = 8;
  uint32_t width = 0, height = 0;
  Bytes packed;
  std::vector<std::string> types;
  while (at + 12 <= png.size()) {
    const uint32_t length = big32(at);
    ASSERT_LE(at + 12 + length, png.size());
    const std::string type(png.begin() + long(at + 4), png.begin() + long(at + 8));
    types.push_back(type);
    EXPECT_EQ(big32(at + 8 + length), uint32_t(crc32(0, png.data() + at + 4, uInt(length + 4)))) << type;
    if (type == "IHDR") {
      width = big32(at + 8), height = big32(at + 12);
      EXPECT_EQ(Slice(png, at + 16, 5), Expect({8, 2, 0, 0, 0}));
    }
    if (type == "IDAT") packed.insert(packed.end(), png.begin() + long(at + 8), png.begin() + long(at + 8 + length));
    at += 12 + length;
  }
  EXPECT_EQ(at, png.size());
  EXPECT_EQ(types, (std::vector<std::string>{"IHDR", "IDAT", "IEND"}));
  // One cell of 128 x 104 for each picture, twelve to a row.
  EXPECT_EQ(width, 12u * 128);
  EXPECT_EQ(height, (Entries().size() + 11) / 12 * 104);
  Bytes pixels(size_t(width * 3 + 1) * height + 1);
  uLongf length = uLongf(pixels.size());
  ASSERT_EQ(uncompress(pixels.data(), &length, packed.data(), uLong(packed.size())), Z_OK);
  EXPECT_EQ(length, uLongf(width * 3 + 1) * height);
}

// ---- videos, music and voices ------------------------------------------------------

// A 640 x 480 RGB32 memory picture behind the media's drawing imports.
struct MediaTarget {
  static constexpr uint32_t kWidth = 640, kHeight = 480;
  std::vector<uint32_t> pixels = std::vector<uint32_t>(size_t(kWidth) * kHeight, 0);
  bool locked = false;
};
MediaTarget* g_media_target = nullptr;

int TargetKind() { return 1; }
int TargetInfo(int image, MediaImageInfo* out) {
  if (image != kMediaBackBuffer) return -1;
  *out = {MediaTarget::kWidth, MediaTarget::kHeight, 32, 8, 16, 8, 8, 8, 0};
  return 0;
}
int TargetLock(int, MediaImageLock* out) {
  if (g_media_target->locked) return -1;
  g_media_target->locked = true;
  *out = {MediaTarget::kWidth, MediaTarget::kHeight, g_media_target->pixels.data(), MediaTarget::kWidth * 4};
  return 0;
}
int TargetUnlock(int) {
  g_media_target->locked = false;
  return 0;
}
int TargetPalette(const uint32_t*) { return 0; }
int TargetOrigin() { return 0; }

// The player over the sound bank's manual output and the memory target.
class SampleMedia : public SampleData {
 protected:
  void SetUp() override {
    HostResetDirectSound();
    HostResetMixer();
    HostSetAudioOutput(kHostAudioManual);
    SetMediaImports(nullptr);
    ASSERT_EQ(InitSound(), 0);
    g_media_target = &target_;
    const MediaDrawImports draw{TargetKind, TargetInfo, TargetLock, TargetUnlock, TargetPalette, TargetOrigin,
                                TargetOrigin};
    SetMediaDrawImports(&draw);
  }
  void TearDown() override {
    SetMediaDrawImports(nullptr);
    g_media_target = nullptr;
    ShutdownSound();
    HostResetDirectSound();
    HostResetMixer();
  }

  // The distinct colours of the drawn picture's width x height corner.
  size_t Colours(uint32_t width, uint32_t height) const {
    std::set<uint32_t> colours;
    for (uint32_t y = 0; y < height; ++y)
      for (uint32_t x = 0; x < width; ++x) colours.insert(target_.pixels[size_t(y) * MediaTarget::kWidth + x] & 0xFFFFFF);
    return colours.size();
  }

  // Half a second of the output once the player has filled its sound; the
  // largest sample.
  int PlayedPeak(CQZVPlayer* player) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (player->GetSoundRefills() < 2 && std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_GE(player->GetSoundRefills(), 2u);
    std::vector<int16_t> mix(44100);
    EXPECT_EQ(HostRenderAudio(mix.data(), 22050), 22050);
    int peak = 0;
    for (int16_t v : mix) peak = std::max(peak, std::abs(int(v)));
    return peak;
  }

  MediaTarget target_;
};

// Every listed file opens with the engine's reader as its list line says,
// and the player draws its first frames and plays its first half second.
TEST_F(SampleMedia, EveryQZVFileOpensAndPlaysItsFirstFramesAndSound) {
  const Bytes listText = ReadBytes(RUKALDO_SOURCE_DIR "/data/qzv.txt");
  std::vector<MediaFile> media;
  ASSERT_TRUE(ParseMediaList(std::string(listText.begin(), listText.end()), &media));
  ASSERT_EQ(media.size(), 47u);
  std::map<std::string, int> codecs;
  for (const MediaFile& m : media) {
    SCOPED_TRACE(m.path);
    const bool video = m.kind == MediaKind::kVideo || m.kind == MediaKind::kVideoOnly;
    const bool sound = m.kind != MediaKind::kVideoOnly;
    CQZVFile file;
    ASSERT_EQ(file.Open(Windows(m.path).c_str(), video, sound), 0);
    const QZVHeader h = file.Header();
    EXPECT_EQ(file.VideoEnabled(), video);
    EXPECT_EQ(file.SoundEnabled(), sound);
    if (video) {
      const bool big = m.scene.find(",640") != std::string::npos;
      EXPECT_EQ(h.width, big ? 640 : 320);
      EXPECT_EQ(h.height, big ? 480 : 240);
      EXPECT_EQ(h.frames, uint32_t(m.seconds * 10));
      codecs[h.videoCodec == kQZVVideoTheora ? "theora" : h.videoCodec == kQZVVideoZlib ? "zlib" : "other"]++;
    }
    if (sound) {
      // A voice lasts as long as its words; everything else as listed.
      if (m.kind != MediaKind::kVoice) {
        EXPECT_EQ(h.soundLength, uint32_t(m.seconds * h.soundRate));
      }
      EXPECT_GT(h.soundLength, h.soundRate / 2u);
      codecs[h.soundCodec == kQZVAudioVorbis ? "vorbis" : h.soundCodec == kQZVAudioPCM ? "pcm" : "other"]++;
    }
    file.Close();

    CQZVPlayer player;
    ASSERT_EQ(player.Open(Windows(m.path).c_str(), video, sound), 1) << player.GetLastError();
    if (video) {
      ASSERT_EQ(player.SetTarget(kMediaBackBuffer), 1);
      ASSERT_EQ(player.Draw(0, 0, 0, 0), 1) << player.GetLastError();
      EXPECT_FALSE(target_.locked);
      // Drawn art, not a flat picture; and it moves within half a second.
      EXPECT_GT(Colours(h.width, h.height), 16u);
      const std::vector<uint32_t> first = target_.pixels;
      ASSERT_EQ(player.Seek(int(sound ? h.soundRate / 2 : 5)), 1);
      ASSERT_EQ(player.Draw(0, 0, 0, 0), 1);
      EXPECT_NE(target_.pixels, first);
      ASSERT_EQ(player.Seek(0), 1);
    }
    if (sound) {
      ASSERT_EQ(player.Play(0, 1), 1) << player.GetLastError();
      EXPECT_GT(PlayedPeak(&player), 1000);
      EXPECT_EQ(player.Stop(), 1);
    }
    EXPECT_EQ(player.Close(), 1);
  }
  // Most files are zlib frames with PCM sound; one is Theora with Vorbis.
  EXPECT_EQ(codecs["theora"], 1);
  EXPECT_EQ(codecs["other"], 0);
  EXPECT_EQ(codecs["zlib"], 20);
  EXPECT_GT(codecs["pcm"], 3 * codecs["vorbis"]);
  EXPECT_GE(codecs["vorbis"], 2);
}

// The containers laid out by hand from the format's tables: the magic, then
// {id, u32 size, data} chunks in the writer's order, FHDR's fields at their
// offsets, the tables' entries pointing into DATA and zlib's inflate as the
// oracle of a key frame.
TEST_F(SampleData, QZVHeadersMatchTheFormatTable) {
  const Bytes b = ReadBytes(Host("video/caixa1_garagem.QZV"));
  ASSERT_GT(b.size(), 600u);
  EXPECT_EQ(Slice(b, 0, 13), Text("Archivo QZV.\x1A"));
  // 30 frames of 320 x 240 at 16 bits, 10 a second, zlib; 33075 samples of
  // 8-bit mono at 11025 Hz, PCM.
  Bytes fhdr = Text("FHDR");
  for (int v : {32, 0, 0, 0, 30, 0, 0, 0, 0x40, 0x01, 0xF0, 0, 16, 0, 10, 0, 1, 0, 0, 0, 0x33, 0x81, 0, 0, 0x11, 0x2B,
                8, 1, 1, 0, 0, 0, 0, 0, 0, 0})
    fhdr.push_back(uint8_t(v));
  EXPECT_EQ(Slice(b, 13, 40), fhdr);
  const size_t vtbl = 53, atbl = vtbl + 8 + 30 * 16, data = atbl + 8 + 3 * 8;
  EXPECT_EQ(Slice(b, vtbl, 8), Expect({'V', 'T', 'B', 'L', 0xE0, 0x01, 0, 0}));
  EXPECT_EQ(Slice(b, atbl, 8), Expect({'A', 'T', 'B', 'L', 24, 0, 0, 0}));
  EXPECT_EQ(Slice(b, data, 4), Text("DATA"));
  EXPECT_EQ(U32(b, data + 4), b.size() - data - 8);
  // Frame 0 is a key frame at the start of DATA; the sound follows the
  // frames, a second (11025 bytes) a block.
  EXPECT_EQ(U32(b, vtbl + 8), 0u);
  EXPECT_EQ(U32(b, vtbl + 8 + 12), 1u);
  uint32_t frames = 0;
  for (int f = 0; f < 30; ++f) frames += U32(b, vtbl + 8 + f * 16 + 4);
  EXPECT_EQ(U32(b, atbl + 8), frames);
  EXPECT_EQ(U32(b, atbl + 8 + 4), 11025u);
  EXPECT_EQ(U32(b, atbl + 8 + 16 + 4), 33075u - 2 * 11025);
  // Kind 0 (every block), then the 40 x 30 blocks of 8 x 8 RGB565 pixels.
  Bytes key(1 + 40 * 30 * 128 + 16);
  uLongf length = uLongf(key.size());
  ASSERT_EQ(uncompress(key.data(), &length, b.data() + data + 8, U32(b, vtbl + 8 + 4)), Z_OK);
  EXPECT_EQ(length, 1u + 40 * 30 * 128);
  EXPECT_EQ(key[0], 0);

  // A voice: sound only, so FHDR's video fields are zero and ATBL follows it.
  const Bytes voice = ReadBytes(Host("SFX/PreguntaSalir_portugues.QZV"));
  ASSERT_GT(voice.size(), 100u);
  EXPECT_EQ(Slice(voice, 13, 8), Expect({'F', 'H', 'D', 'R', 32, 0, 0, 0}));
  EXPECT_EQ(Slice(voice, 21, 16), Bytes(16, 0));
  EXPECT_EQ(Slice(voice, 41, 8), Expect({0x11, 0x2B, 8, 1, 1, 0, 0, 0}));
  const uint32_t samples = U32(voice, 37), blocks = (samples + 11024) / 11025;
  EXPECT_EQ(Slice(voice, 53, 8), Expect({'A', 'T', 'B', 'L', int(blocks * 8), 0, 0, 0}));
  EXPECT_EQ(Slice(voice, 61 + blocks * 8, 4), Text("DATA"));
  EXPECT_EQ(U32(voice, 65 + blocks * 8), samples);
}

// The menu music loops without a click: the step from its last sample back
// to its first is no larger than the steps inside it.
TEST_F(SampleData, TheMenuMusicLoopsWithoutAClick) {
  CQZVFile file;
  ASSERT_EQ(file.Open(Windows("SFX\\MusicaFondoMenues.QZV").c_str(), 0, 1), 0);
  ASSERT_EQ(file.Header().soundCodec, kQZVAudioPCM);
  ASSERT_EQ(file.Header().soundBits, 16);
  std::vector<int16_t> samples;
  for (const QZVSoundEntry& block : file.SoundBlocks()) {
    Bytes bytes(block.size);
    ASSERT_TRUE(file.ReadAt(block.offset, bytes.data(), block.size));
    for (size_t i = 0; i + 1 < bytes.size(); i += 2) samples.push_back(int16_t(bytes[i] | bytes[i + 1] << 8));
  }
  ASSERT_EQ(samples.size(), file.Header().soundLength);
  int largest = 0;
  for (size_t i = 1; i < samples.size(); ++i) largest = std::max(largest, std::abs(samples[i] - samples[i - 1]));
  EXPECT_LE(std::abs(samples.front() - samples.back()), largest);
  EXPECT_GT(largest, 100);
}

// A recipe the generator cannot follow stops it with the line's number,
// never with a half-made picture.
TEST(SampleDataRecipes, LinesNotUnderstoodAreRefused) {
  TextRaster raster;
  ASSERT_TRUE(raster.Open(kDefaultFontFile));
  struct Case {
    const char* text;
    bool accepted;
  } cases[] = {
      {"button a\\b _portugues 86 37 none green \"Seguir\"\n", true},
      {"screen s sky \"T\"\n+ panel 1 2 30 40 white\nstore s jpeg\n", true},
      {"screen s sky \"T\" slim\n", true},
      {"screen s sky \"T\" wide\n", false},  // only "slim" may follow the title
      {"sky pistas\\c sky 200\n", true},
      {"sky pistas\\c sky 481\n", false},  // taller than the panels
      {"castle a 1 2\n", false},                        // unknown kind
      {"button a - 8x 37 none green \"\"\n", false},  // not a number
      {"button a - 86 37 none mauve \"\"\n", false},  // unknown colour
      {"+ panel 1 2 3 4 white\n", false},               // a decoration without a screen
      {"icon a star red\n+ panel 1 2 3 4 white\n", false},
      {"sprite a cone red 40 40\n", false},             // too few words
      {"icon a star red\nstore a jpeg\n", false},      // a keyed picture cannot be a JPEG
      {"store nothing palette8\n", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    std::vector<Picture> pictures;
    EXPECT_EQ(DrawPictureRecipes(c.text, &raster, &pictures), c.accepted);
  }
  std::vector<SoundFile> sounds;
  EXPECT_TRUE(SynthesiseSounds("# comment\na.wav tone 100 200 0.1\n", &sounds));
  EXPECT_FALSE(SynthesiseSounds("a.wav hum 100 0.1\n", &sounds));
  EXPECT_FALSE(SynthesiseSounds("a.wav engine 100\n", &sounds));
  std::vector<MediaFile> media;
  EXPECT_TRUE(ParseMediaList("SFX\\A.QZV voice 2 \"Ola\"\n", &media));
  ASSERT_EQ(media.size(), 1u);
  EXPECT_EQ(media[0].kind, MediaKind::kVoice);
  EXPECT_FALSE(ParseMediaList("SFX\\A.QZV song 2 \"Ola\"\n", &media));
  EXPECT_FALSE(ParseMediaList("SFX\\A.QZV voice two \"Ola\"\n", &media));
  EXPECT_FALSE(ParseMediaList("SFX\\A.QZV voice 2\n", &media));
  media.clear();
  EXPECT_TRUE(ParseMediaList("video\\A.QZV video 2 \"A car\" road:car \"O carro\"\n", &media));
  ASSERT_EQ(media.size(), 1u);
  EXPECT_EQ(media[0].scene, "road:car");
  EXPECT_EQ(media[0].label, "O carro");
  EXPECT_FALSE(ParseMediaList("video\\A.QZV video 2 \"A car\" road:car \"O carro\n", &media));
  EXPECT_FALSE(ParseMediaList("video\\A.QZV video 2 \"A car\" \"O carro\"\n", &media));
  // A scene the generator does not know stops it.
  std::vector<MediaOutput> made;
  for (const char* line : {"video\\A.QZV video 1 \"x\" road:tractor \"T\"\n", "video\\A.QZV video 1 \"x\"\n",
                           "SFX\\A.QZV music 1 \"x\" music:polka\n", "SFX\\A.QZV voice 1 \"x\" jingle:maybe\n",
                           "video\\A.QZV video 1 \"x\" sea:boat,huge \"T\"\n"}) {
    SCOPED_TRACE(line);
    media.clear();
    ASSERT_TRUE(ParseMediaList(line, &media));
    EXPECT_EQ(MakeMediaFiles(media, &raster, &made), kMediaBadScene);
  }
}

class SampleDataCd : public SampleData {
 protected:
  void TearDown() override { HostSetDriveMap(std::getenv("HOST_DRIVES")); }
};

// Mapped as a CD drive, the CD folder holds the program where the game's CD
// search looks for it, the data under the product's folder, and the
// launcher's files at its root.
TEST_F(SampleDataCd, TheCdFolderHoldsTheProductWhereTheCdSearchLooks) {
  HostSetDriveMap(("E=cdrom:" + Root() + "/cd").c_str());
  ASSERT_TRUE(IsCdRomDrive('E'));
  for (const char* path : {"E:\\program files\\Tavimbo\\Quorvast\\EXE_Portugues\\Rukaldo.exe", "E:\\Kestrova.INI",
                           "E:\\Catalogo\\Index.HTM", "E:\\SETUP.EXE", "E:\\UNINST.EXE", "E:\\FONDO.BMP",
                           "E:\\program files\\Tavimbo\\Quorvast\\video\\logos\\tavimbo.QZV"}) {
    SCOPED_TRACE(path);
    EXPECT_TRUE(FileExists(path));
  }
  CGFXFile images;
  EXPECT_EQ(images.Open("E:\\program files\\Tavimbo\\Quorvast\\GFX\\GFX.DAT"), 1);
  images.Close();
  EXPECT_EQ(Members("E:\\program files\\Tavimbo\\Quorvast\\NIVELES\\Cajas_Info.DAT").size(), 6u);
  EXPECT_EQ(Members("E:\\program files\\Tavimbo\\Quorvast\\SFX\\SFX.DAT").size(), 14u);
}

class SampleDataFonts : public SampleData {
 protected:
  void SetUp() override {
    InstallRecordingDriver();
    SetRecordedAnswer(kGFXSlotCreateImageFromPixels, 77);
    GraphicsState = GraphicsStateRecord{};
    GraphicsState.width = 640;  // the atlas rows are laid out to the display's width
    GraphicsState.height = 480;
    ASSERT_EQ(CreateFontTable(), 0);
  }
  void TearDown() override {
    ReleaseImageAndFontTables();
    GraphicsState = GraphicsStateRecord{};
    FillNullDriverTable();
  }
};

// The eight fonts load with the engine's reader and hold every letter that
// the game's texts and the data's titles use.
TEST_F(SampleDataFonts, TheEightFontsLoadAndHoldEveryLetterTheTextsUse) {
  std::set<uint8_t> used;
  for (const auto& [name, text] : Members(Windows("NIVELES\\Cajas_Info.DAT")))
    for (char c : text)
      if (uint8_t(c) >= 0x20) used.insert(uint8_t(c));
  for (uint8_t c : std::string("TEMPO DO B\xD4NUS Voc\xEA come\xE7" "a Inimigos demolished X 0123456789:")) used.insert(c);
  int heights[8];
  int i = 0;
  for (const char* file : {"LetrasAmarillas", "LetrasAzules", "LetrasRojas", "LetrasVerdes", "LetritasAmarillas",
                           "LetritasAzules", "LetritasRojas", "LetritasVerdes"}) {
    SCOPED_TRACE(file);
    FontHandle font = LoadFontFromFile(Windows(std::string("GFX\\") + file + ".FNT").c_str(), 0);
    ASSERT_GT(font, 0);
    const GFXFont* record = GetFontRecord(font);
    ASSERT_NE(record, nullptr);
    for (uint8_t c : used) EXPECT_GE(FindFontGlyph(*record, c), 0) << "character 0x" << std::hex << int(c);
    heights[i++] = GetFontHeight(font);
    int handle = font;
    EXPECT_EQ(FreeFont(&handle), 0);
  }
  // Large fonts fit the 20-pixel rows of the group list, small ones the
  // 12-pixel rows of the video titles.
  for (int k = 0; k < 4; ++k) EXPECT_LE(heights[k], 20);
  for (int k = 4; k < 8; ++k) EXPECT_LE(heights[k], 12);
  EXPECT_GT(heights[0], heights[4]);
}

}  // namespace
