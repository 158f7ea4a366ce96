// The writers against archives laid out by hand from the formats' tables,
// with zlib's own CRC-32 and inflate as the oracles.
#include <gtest/gtest.h>
#include <zlib.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "engine/base/fast_file.h"
#include "engine/base/gfx_file.h"
#include "tests/support/child_process.h"
#include "tests/support/temp_folder.h"
#include "tools/archive_writer.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Keeps only the low byte of each value, so callers can pass plain ints and XOR results.
void Add(Bytes& b, std::initializer_list<int> values) {
  for (int v : values) b.push_back(static_cast<uint8_t>(v));
}
// The size is explicit so that a caller can take in the literal's closing zero ("a.txt", 6) or
// leave it out ("info", 4).
void AddText(Bytes& b, const char* text, size_t size) { b.insert(b.end(), text, text + size); }
// Appends the CRC-32 of everything already in b, low byte first, so it has to be the last thing
// added.
void AddCrc(Bytes& b) {
  uLong crc = crc32(0L, b.data(), static_cast<uInt>(b.size()));
  Add(b, {int(crc & 0xFF), int(crc >> 8 & 0xFF), int(crc >> 16 & 0xFF), int(crc >> 24 & 0xFF)});
}

// A file that cannot be opened reads as empty, which then shows up as a mismatch in the
// comparison.
Bytes ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), {});
}

// Checks the whole archive byte for byte, then the smallest one. With the order header, directory,
// data and checksum, a shifted offset, a wrong key byte or a wrong CRC each breaks the equality.
TEST(FastArchiveWriter, MatchesHandLaidBytes) {
  std::vector<FastArchiveMember> members = {{"a.txt", {'h', 'e', 'l', 'l', 'o'}}, {"SFX\\B", {1, 2, 3}}};
  Bytes expected;
  AddText(expected, "Fast Data File.\x1A", 16);
  // The second 02 00 is the member count, which is 0 in the empty archive below. The key
  // 0x11223344 follows low byte first, and the same byte order drives the XOR of the data.
  Add(expected, {0x54, 0x6B, 0x02, 0x00, 0x02, 0x00, 0x44, 0x33, 0x22, 0x11});
  AddText(expected, "a.txt", 6);
  Add(expected, {54, 0, 0, 0, 5, 0, 0, 0});  // data right after the 26 + 28 bytes of header and directory
  AddText(expected, "SFX\\B", 6);
  // The second member starts where the first ends: 54 + 5 = 59.
  Add(expected, {59, 0, 0, 0, 3, 0, 0, 0});
  // Each member restarts the key at its own first byte.
  Add(expected, {'h' ^ 0x44, 'e' ^ 0x33, 'l' ^ 0x22, 'l' ^ 0x11, 'o' ^ 0x44, 1 ^ 0x44, 2 ^ 0x33, 3 ^ 0x22});
  AddCrc(expected);

  Bytes built;
  ASSERT_EQ(BuildFastArchive(members, 0x11223344u, &built), 0);
  EXPECT_EQ(built, expected);

  // No members still makes a valid archive: the 26 header bytes and the 4 of the checksum.
  Bytes empty;
  AddText(empty, "Fast Data File.\x1A", 16);
  Add(empty, {0x54, 0x6B, 2, 0, 0, 0, 0, 0, 0, 0});
  AddCrc(empty);
  ASSERT_EQ(BuildFastArchive({}, 0, &built), 0);
  EXPECT_EQ(built, empty);
}

TEST(FastArchiveWriter, RefusesWhatTheFormatCannotHold) {
  // Starts non-empty so that the check after the first refusal proves that a failed build clears
  // the output.
  Bytes out{1};
  EXPECT_EQ(BuildFastArchive({{"", {1}}}, 0, &out), kArchiveBadName);
  EXPECT_TRUE(out.empty());
  // The length is given because a plain literal would stop at the zero. Names are stored
  // zero-terminated, so one with a zero inside would come back cut short.
  EXPECT_EQ(BuildFastArchive({{std::string("a\0b", 3), {1}}}, 0, &out), kArchiveBadName);
  // The count field has 16 bits: 65536 members are refused and 65535 are accepted. All of them are
  // called "x", so this also shows that the writer lets duplicate names through.
  std::vector<FastArchiveMember> many(65536, FastArchiveMember{"x", {}});
  EXPECT_EQ(BuildFastArchive(many, 0, &out), kArchiveTooManyMembers);
  many.pop_back();
  EXPECT_EQ(BuildFastArchive(many, 0, &out), 0);
}

// The info block the writer should produce, built independently of it. Offsets: 0 width, 2 height,
// 4 bits, 5 flags, 7 hot spot, 11 colour key, 15 packed size, 19 unpacked size; the rest up to 47
// is zero. Numbers are little-endian.
Bytes InfoBlock(int width, int height, int bits, int flags, uint32_t packed, uint32_t raw) {
  Bytes info;
  Add(info, {width & 0xFF, width >> 8, height & 0xFF, height >> 8, bits, flags, 0});
  Add(info, {0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF});  // hot spot 0,0; no colour key
  Add(info, {int(packed & 0xFF), int(packed >> 8 & 0xFF), int(packed >> 16 & 0xFF), int(packed >> 24)});
  Add(info, {int(raw & 0xFF), int(raw >> 8 & 0xFF), int(raw >> 16 & 0xFF), int(raw >> 24)});
  info.resize(47, 0);
  return info;
}

// Each field gets a value of its own, so that swapped fields or bytes show.
TEST(GFXArchiveWriter, InfoBlockFields) {
  GFXImageDescription d;
  d.width = 0x0123;
  d.height = 2;
  d.bits = 8;
  d.coding = kGFXCodingZlib;
  d.hotX = 1;
  d.hotY = -2;
  d.keyX = 5;
  d.keyY = -1;
  uint8_t info[47];
  MakeGFXInfo(d, true, 0x0A0B0C0D, 6, info);
  Bytes expected;
  // The flags 0x11 join the palette bit 0x01 and the zlib bit 0x10. Negative coordinates are
  // 16-bit two's complement: -2 is FE FF and -1 is FF FF.
  Add(expected, {0x23, 0x01, 0x02, 0x00, 8, 0x11, 0, 0x01, 0x00, 0xFE, 0xFF, 0x05, 0x00, 0xFF, 0xFF});
  Add(expected, {0x0D, 0x0C, 0x0B, 0x0A, 6, 0, 0, 0});
  expected.resize(47, 0);
  EXPECT_EQ(Bytes(info, info + 47), expected);
}

// Packs the same two entries, one with a palette and one without, in all three layouts. The entry
// bytes are identical in each; only the header, the directory and therefore the offsets differ.
TEST(GFXArchiveWriter, EachLayoutMatchesHandLaidBytes) {
  const Bytes pixels = {10, 20, 30, 40, 50, 60};  // 3 x 2 at 8 bits
  Bytes palette(1024);
  for (size_t i = 0; i < palette.size(); ++i) palette[i] = static_cast<uint8_t>(i * 7);
  GFXImageDescription d;
  d.width = 3;
  d.height = 2;
  d.bits = 8;
  GFXArchiveEntry withPalette, plain;
  ASSERT_EQ(MakeGFXEntry("Menu\\Fondo", d, pixels, palette.data(), &withPalette), 0);
  ASSERT_EQ(MakeGFXEntry("boton", d, pixels, nullptr, &plain), 0);
  const Bytes infoPal = InfoBlock(3, 2, 8, 1, 6, 6);
  const Bytes infoPlain = InfoBlock(3, 2, 8, 0, 6, 6);
  // Only the "info" tag is followed by a length. The palette is a fixed 1024 bytes, and the size
  // of the pixel data stands in the info block.
  auto addEntry = [&](Bytes& b, const Bytes& info, bool pal) {
    AddText(b, "info", 4);
    Add(b, {47, 0, 0, 0});
    b.insert(b.end(), info.begin(), info.end());
    if (pal) {
      AddText(b, "pal ", 4);
      b.insert(b.end(), palette.begin(), palette.end());
    }
    AddText(b, "data", 4);
    b.insert(b.end(), pixels.begin(), pixels.end());
  };
  // Comes to 1093 bytes, the distance from the first entry to the second in each layout.
  const uint32_t palEntrySize = 8 + 47 + 4 + 1024 + 4 + 6;

  struct Case {
    GFXArchiveLayout layout;
    Bytes header;
    size_t field;  // 0: counted names
  };
  Bytes oldHeader, v2Header, v3Header;
  AddText(oldHeader, "GFX Data File.\x1A", 15);
  Add(oldHeader, {2, 0});
  AddText(v2Header, "GFX Data File.\x1A", 15);
  // The newer layouts put a two-byte mark and a version number before the count; the old one has
  // the count alone.
  Add(v2Header, {0xE1, 0xAF, 2, 0, 2, 0});
  AddText(v3Header, "GFX Data File.\x1A", 15);
  Add(v3Header, {0xE1, 0xAF, 3, 0, 2, 0});
  for (const Case& c : {Case{GFXArchiveLayout::kOld, oldHeader, 32}, Case{GFXArchiveLayout::kVersion2, v2Header, 64},
                        Case{GFXArchiveLayout::kVersion3, v3Header, 0}}) {
    SCOPED_TRACE(::testing::Message() << "layout " << int(c.layout));
    Bytes expected = c.header;
    // The directory takes 2 x 36 = 72 bytes in the old layout, 2 x 68 = 136 in version 2 and 16 +
    // 11 = 27 in version 3. The first entry therefore starts at 17 + 72 = 89, 21 + 136 = 157 and
    // 21 + 27 = 48.
    const uint32_t directory = c.field ? 2 * uint32_t(c.field + 4) : (2 + 10 + 4) + (2 + 5 + 4);
    const uint32_t first = uint32_t(c.header.size()) + directory;
    const uint32_t second = first + palEntrySize;
    auto addName = [&](const char* name, uint32_t offset) {
      size_t length = std::strlen(name);
      if (c.field) {
        AddText(expected, name, length);
        // The size here already includes the name, so this pads with zeros up to the field's
        // width.
        expected.resize(expected.size() + c.field - length, 0);
      } else {
        Add(expected, {int(length), 0});
        AddText(expected, name, length);
      }
      // Two bytes are enough for the offsets of this test, the largest being 157 + 1093 = 1250;
      // the upper two are written as zero.
      Add(expected, {int(offset & 0xFF), int(offset >> 8), 0, 0});
    };
    addName("Menu\\Fondo", first);
    addName("boton", second);
    addEntry(expected, infoPal, true);
    addEntry(expected, infoPlain, false);
    Bytes built;
    ASSERT_EQ(BuildGFXArchive(c.layout, {withPalette, plain}, &built), 0);
    EXPECT_EQ(built, expected) << int(c.layout);
  }
}

// Compressed entries are checked through their meaning, by inflating them with zlib, rather than
// against fixed bytes, which may differ between zlib builds.
TEST(GFXArchiveWriter, ZlibAndJPEGEntries) {
  Bytes rows(64 * 4 * 3);
  // Runs of 16 equal bytes, so the rows really shrink and the packed and unpacked sizes cannot be
  // mistaken for each other.
  for (size_t i = 0; i < rows.size(); ++i) rows[i] = static_cast<uint8_t>(i / 16);
  GFXImageDescription d;
  d.width = 64;
  d.height = 4;
  d.coding = kGFXCodingZlib;
  GFXArchiveEntry entry;
  ASSERT_EQ(MakeGFXEntry("z", d, rows, nullptr, &entry), 0);
  EXPECT_EQ(entry.info[5], 0x10);
  // The top byte is widened to unsigned before the shift; as a promoted int, a value of 0x80 or
  // more would run into the sign bit.
  uint32_t packed = entry.info[15] | entry.info[16] << 8 | entry.info[17] << 16 | uint32_t(entry.info[18]) << 24;
  uint32_t raw = entry.info[19] | entry.info[20] << 8 | entry.info[21] << 16 | uint32_t(entry.info[22]) << 24;
  EXPECT_EQ(packed, entry.data.size());
  EXPECT_EQ(raw, rows.size());
  Bytes inflated(rows.size());
  uLongf length = inflated.size();
  ASSERT_EQ(uncompress(inflated.data(), &length, entry.data.data(), entry.data.size()), Z_OK);
  EXPECT_EQ(inflated, rows);

  // A zlib entry needs the unpacked size that only version 3 keeps.
  Bytes out;
  EXPECT_EQ(BuildGFXArchive(GFXArchiveLayout::kOld, {entry}, &out), kArchiveBadEntry);
  EXPECT_EQ(BuildGFXArchive(GFXArchiveLayout::kVersion2, {entry}, &out), kArchiveBadEntry);
  EXPECT_EQ(BuildGFXArchive(GFXArchiveLayout::kVersion3, {entry}, &out), 0);

  // Only a start marker, a header fragment and an end marker: the writer takes the bytes as they
  // are, without decoding them or comparing them with width x height. At 13 bytes the size fits in
  // the low byte, so looking at info[15] and info[19] is enough.
  const Bytes jpeg = {0xFF, 0xD8, 0xFF, 0xE0, 0, 16, 'J', 'F', 'I', 'F', 0, 0xFF, 0xD9};
  d.coding = kGFXCodingJPEG;
  ASSERT_EQ(MakeGFXEntry("j", d, jpeg, nullptr, &entry), 0);
  EXPECT_EQ(entry.info[5], 0x08);
  EXPECT_EQ(entry.data, jpeg);
  EXPECT_EQ(entry.info[15], jpeg.size());
  EXPECT_EQ(entry.info[19], jpeg.size());
}

// Tries each limit from both sides where it can, so that a check that is off by one fails. The
// entries are copies of one good entry with a single thing changed, which ties each refusal to
// that change.
TEST(GFXArchiveWriter, RefusesWhatTheLayoutCannotHold) {
  GFXImageDescription d;
  d.width = 1;
  d.height = 1;
  d.bits = 8;
  GFXArchiveEntry good;
  ASSERT_EQ(MakeGFXEntry("a", d, {7}, nullptr, &good), 0);
  auto named = [&](std::string name) {
    GFXArchiveEntry e = good;
    e.name = std::move(name);
    return e;
  };
  // The palette bit and the palette must agree: the first entry announces one but holds 1000 bytes
  // instead of 1024, the second holds a full one without announcing it.
  GFXArchiveEntry shortPalette = good, unannouncedPalette = good;
  shortPalette.info[5] |= 1;
  shortPalette.palette.assign(1000, 0);
  unannouncedPalette.palette.assign(1024, 0);
  struct Case {
    GFXArchiveLayout layout;
    std::vector<GFXArchiveEntry> entries;
    int32_t code;
  };
  // A name may fill its fixed field completely, 32 or 64 characters, with no closing zero. Version
  // 3 counts its names and takes up to 2040 characters. Unlike the fast archive, an empty list is
  // refused here.
  const Case cases[] = {
      {GFXArchiveLayout::kVersion3, {}, kArchiveNoMembers},
      {GFXArchiveLayout::kOld, {named(std::string(32, 'n'))}, 0},
      {GFXArchiveLayout::kOld, {named(std::string(33, 'n'))}, kArchiveBadName},
      {GFXArchiveLayout::kVersion2, {named(std::string(64, 'n'))}, 0},
      {GFXArchiveLayout::kVersion2, {named(std::string(65, 'n'))}, kArchiveBadName},
      {GFXArchiveLayout::kVersion3, {named(std::string(2040, 'n'))}, 0},
      {GFXArchiveLayout::kVersion3, {named(std::string(2041, 'n'))}, kArchiveBadName},
      {GFXArchiveLayout::kVersion3, {named("")}, kArchiveBadName},
      {GFXArchiveLayout::kVersion3, {shortPalette}, kArchiveBadEntry},
      {GFXArchiveLayout::kVersion3, {unannouncedPalette}, kArchiveBadEntry},
      {GFXArchiveLayout::kVersion3, std::vector<GFXArchiveEntry>(28672, good), kArchiveTooManyMembers},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "case " << (&c - cases) << ", " << c.entries.size() << " entries");
    Bytes out;
    EXPECT_EQ(BuildGFXArchive(c.layout, c.entries, &out), c.code) << c.entries.size();
  }

  GFXArchiveEntry e;
  // One pixel at 8 bits is one byte, but two are given.
  EXPECT_EQ(MakeGFXEntry("a", d, {1, 2}, nullptr, &e), kArchiveBadEntry);  // not width x height x bits / 8
  d.bits = 12;
  EXPECT_EQ(MakeGFXEntry("a", d, {1, 2}, nullptr, &e), kArchiveBadEntry);
  d.bits = 24;
  d.coding = kGFXCodingJPEG;
  EXPECT_EQ(MakeGFXEntry("a", d, {1, 2, 3, 4}, nullptr, &e), kArchiveBadEntry);  // no JPEG start marker
}

// The engine's readers take what the writers make, in every layout.
TEST(ArchiveWriters, ReadBackByTheEngine) {
  // The first member is far longer than the four-byte key, so the key has to repeat correctly; the
  // second has a single byte and a forward slash in its name.
  std::vector<FastArchiveMember> members = {{"SFX\\Uno.wav", Bytes(1000, 0x5A)}, {"niveles/a.txt", {'x'}}};
  Bytes fast;
  ASSERT_EQ(BuildFastArchive(members, 0x9E3779B9u, &fast), 0);
  CFastFile archive;
  // The two readers report success differently: this OpenMemory answers 0, the one of CGFXFile
  // below answers 1.
  ASSERT_EQ(archive.OpenMemory("f", fast.data(), static_cast<uint32_t>(fast.size()), 2), 0);
  for (const FastArchiveMember& m : members) {
    SCOPED_TRACE(m.name);
    FastFileMember h = archive.OpenMember(m.name.c_str());
    ASSERT_GT(h, 0);
    Bytes data(m.data.size());
    ASSERT_EQ(archive.Read(h, data.data(), static_cast<uint32_t>(data.size())), 1);
    EXPECT_EQ(data, m.data);
  }

  Bytes rows(8 * 8 * 2);
  for (size_t i = 0; i < rows.size(); ++i) rows[i] = static_cast<uint8_t>(i);
  Bytes palette(1024, 0x42);
  GFXImageDescription d;
  d.width = 8;
  d.height = 8;
  d.bits = 16;
  GFXArchiveEntry raw, packed, withPalette;
  ASSERT_EQ(MakeGFXEntry("raw", d, rows, nullptr, &raw), 0);
  // The description is reused, so the order counts: the zlib entry still has 16 bits, and both
  // coding and bits are set back before the palette entry, whose 64 bytes are 8 x 8 at 8 bits.
  d.coding = kGFXCodingZlib;
  ASSERT_EQ(MakeGFXEntry("Zlib\\Entry", d, rows, nullptr, &packed), 0);
  d.coding = kGFXCodingRaw;
  d.bits = 8;
  ASSERT_EQ(MakeGFXEntry("pal", d, Bytes(64, 3), palette.data(), &withPalette), 0);
  for (GFXArchiveLayout layout : {GFXArchiveLayout::kOld, GFXArchiveLayout::kVersion2, GFXArchiveLayout::kVersion3}) {
    SCOPED_TRACE(::testing::Message() << "layout " << int(layout));
    std::vector<GFXArchiveEntry> entries = {raw, withPalette};
    // The older layouts refuse zlib entries, so the packed one joins for version 3 only.
    if (layout == GFXArchiveLayout::kVersion3) entries.push_back(packed);
    Bytes gfx;
    ASSERT_EQ(BuildGFXArchive(layout, entries, &gfx), 0);
    CGFXFile images;
    ASSERT_EQ(images.OpenMemory("g", gfx.data(), static_cast<uint32_t>(gfx.size())), 1);
    for (const GFXArchiveEntry& e : entries) {
      SCOPED_TRACE(e.name);
      ASSERT_EQ(images.SelectImage(e.name.c_str()), 1) << e.name;
      uint8_t info[47], pal[1024];
      ASSERT_EQ(images.GetImageInfo(info), 1);
      EXPECT_EQ(Bytes(info, info + 47), Bytes(e.info, e.info + 47)) << e.name;
      // An entry without a palette has to answer 0 rather than hand out bytes.
      EXPECT_EQ(images.GetPalette(pal), e.palette.empty() ? 0 : 1) << e.name;
      // Sized and compared by the stored data: for the zlib entry the reader gives back the packed
      // bytes, not the rows.
      Bytes data(e.data.size());
      ASSERT_EQ(images.ReadImageData(data.data(), static_cast<uint32_t>(data.size())), 1);
      EXPECT_EQ(data, e.data) << e.name;
    }
  }
}

// Runs the command-line tool as a child process and compares its files with what the library
// builds from the same input, so it covers the reading of arguments and files rather than the
// formats themselves.
TEST(MakeArchiveTool, WritesWhatTheLibraryBuilds) {
  namespace fs = std::filesystem;
  TempFolder folder("make-archive");
  const fs::path dir = folder.Host();
  ASSERT_FALSE(dir.empty());
  const std::string tool = std::string(RUKALDO_BINARY_DIR) + "/tools/make_archive";
  auto write = [&](const char* name, const Bytes& bytes) {
    // The stream is a temporary that closes at the end of the statement, so the file is complete
    // before its path is handed to the tool.
    std::ofstream(dir / name, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    return (dir / name).string();
  };
  const std::string one = write("one.bin", {1, 2, 3, 4, 5});
  const std::string rows = write("rows.bin", {9, 8, 7, 6, 5, 4});
  Bytes paletteBytes(1024, 3);
  const std::string pal = write("pal.bin", paletteBytes);

  auto run = [&](std::vector<std::string> args) {
    ChildProcess child = StartChild(tool, args, {});
    int status = WaitChild(child, 10000);
    return status;
  };
  const std::string fastOut = (dir / "fast.dat").string();
  // Covers both ways to name a member: "name=path" stores the given name, while a bare path
  // becomes the name itself, as the expected archive below shows.
  ASSERT_EQ(run({"fast", fastOut, "--key", "0x01020304", "SFX\\One.wav=" + one, one}), 0);
  Bytes expected;
  ASSERT_EQ(BuildFastArchive({{"SFX\\One.wav", {1, 2, 3, 4, 5}}, {one, {1, 2, 3, 4, 5}}}, 0x01020304u, &expected), 0);
  EXPECT_EQ(ReadFile(fastOut), expected);

  const std::string gfxOut = (dir / "gfx.dat").string();
  ASSERT_EQ(run({"gfx", gfxOut, "--layout", "2", "--entry", "menu\\fondo", "--size", "3x2", "--bits", "8", "--palette",
                 pal, "--hot", "1,2", "--data", rows}),
            0);
  GFXImageDescription d;
  d.width = 3;
  d.height = 2;
  d.bits = 8;
  d.hotX = 1;
  d.hotY = 2;
  GFXArchiveEntry entry;
  ASSERT_EQ(MakeGFXEntry("menu\\fondo", d, {9, 8, 7, 6, 5, 4}, paletteBytes.data(), &entry), 0);
  ASSERT_EQ(BuildGFXArchive(GFXArchiveLayout::kVersion2, {entry}, &expected), 0);
  EXPECT_EQ(ReadFile(gfxOut), expected);

  EXPECT_NE(run({"gfx", gfxOut, "--entry", "x", "--size", "3x2", "--data", rows}), 0);  // 6 bytes are not 3x2x24
  // An input that does not exist and, below, an unknown archive kind must both end in a non-zero
  // status. These runs come after the comparisons, so whatever they do to the output files cannot
  // affect them.
  EXPECT_NE(run({"fast", fastOut, (dir / "missing").string()}), 0);
  EXPECT_NE(run({"zip", fastOut}), 0);
}

}  // namespace
