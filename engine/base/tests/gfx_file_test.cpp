// The image archive reader over archives laid out here by hand.
#include "engine/base/gfx_file.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/drives.h"
#include "tests/support/temp_folder.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Stores the low 16 bits, low byte first, and ignores the rest of v. Both bytes must already
// exist, since nothing here makes the vector grow.
void Put16At(Bytes& b, size_t at, uint32_t v) {
  b[at] = static_cast<uint8_t>(v);
  b[at + 1] = static_cast<uint8_t>(v >> 8);
}
void Put32At(Bytes& b, size_t at, uint32_t v) {
  Put16At(b, at, v & 0xFFFF);
  Put16At(b, at + 2, v >> 16);
}
void Add(Bytes& b, const void* p, size_t n) { b.insert(b.end(), static_cast<const uint8_t*>(p), static_cast<const uint8_t*>(p) + n); }

// 2 and 3 are written into the header as the version number; the old layout has no version field,
// so its 0 is never stored.
enum Layout { kOld = 0, kV2 = 2, kV3 = 3 };

// Builds the 47-byte information block, zero except for the fields set here. The two 32-bit sizes
// differ by default, so a test can tell which of them a reader returned, and the marked last byte
// shows whether the block was copied to its end.
Bytes Info(int flags, uint32_t packed = 0x11223344u, uint32_t raw = 0x55667788u) {
  Bytes info(47);
  Put16At(info, 0, 16);
  Put16At(info, 2, 8);
  info[4] = 8;
  info[5] = static_cast<uint8_t>(flags);
  Put32At(info, 15, packed);
  Put32At(info, 19, raw);
  info[46] = 0x99;
  return info;
}

// The flags in info are independent of palette, so an entry can claim a palette that it does not
// have.
struct Entry {
  std::string name;
  Bytes info;
  Bytes palette;  // empty: no "pal " chunk
  Bytes data;
};

// The step of 5 wraps at 256 and goes through all 256 byte values before it repeats, so data read
// from a slightly wrong offset does not match.
Bytes Sequence(size_t n, uint8_t start) {
  Bytes b(n);
  for (size_t i = 0; i < n; ++i) b[i] = static_cast<uint8_t>(start + i * 5);
  return b;
}

// Writes the signature and header, then a directory of names and offsets, then the entries in the
// same order. The offsets are worked out before the entries are written, so a change to what the
// last loop writes needs the same change in the sums above it.
Bytes MakeGFX(Layout layout, const std::vector<Entry>& entries) {
  Bytes b;
  Add(b, "GFX Data File.\x1A", 15);
  // The old header is the 15-byte signature and a 16-bit count. The newer one puts a marker at 15,
  // the version at 17 and the count at 19.
  b.resize(layout == kOld ? 17 : 21);
  if (layout == kOld) {
    Put16At(b, 15, static_cast<uint32_t>(entries.size()));
  } else {
    Put16At(b, 15, 0xAFE1);
    Put16At(b, 17, layout);
    Put16At(b, 19, static_cast<uint32_t>(entries.size()));
  }
  // The two earlier layouts store names in fixed fields; the third writes a 16-bit length and then
  // the bare name.
  const size_t field = layout == kOld ? 32 : 64;
  size_t offset = b.size();
  // The first entry begins where the directory ends: a single entry lies at 17 + 32 + 4 = 53 in
  // the old layout and at 21 + 64 + 4 = 89 in version 2.
  for (const Entry& e : entries) offset += (layout == kV3 ? 2 + e.name.size() : field) + 4;
  for (const Entry& e : entries) {
    if (layout == kV3) {
      b.resize(b.size() + 2);
      Put16At(b, b.size() - 2, static_cast<uint32_t>(e.name.size()));
      Add(b, e.name.data(), e.name.size());
    } else {
      Bytes name(field, 0);
      // The name may fill the field, leaving no terminator, but must not be longer, because the
      // copy takes its length from the name.
      std::memcpy(name.data(), e.name.data(), e.name.size());
      Add(b, name.data(), field);
    }
    b.resize(b.size() + 4);
    Put32At(b, b.size() - 4, static_cast<uint32_t>(offset));
    // Tag and length, the block, the optional palette with its tag, then the data with its tag. An
    // entry with 20 data bytes and no palette takes 8 + 47 + 4 + 20 = 79.
    offset += 8 + 47 + (e.palette.empty() ? 0 : 4 + 1024) + 4 + e.data.size();
  }
  for (const Entry& e : entries) {
    // The tag and its length as a little-endian 32-bit number, 0x2F being 47. The explicit count
    // is needed because the literal contains zeros.
    Add(b, "info\x2F\0\0\0", 8);
    Add(b, e.info.data(), 47);
    if (!e.palette.empty()) {
      Add(b, "pal ", 4);
      Add(b, e.palette.data(), 1024);
    }
    // No length follows this tag, so the archive does not say where an entry's picture ends.
    Add(b, "data", 4);
    Add(b, e.data.data(), e.data.size());
  }
  return b;
}

std::vector<Entry> SampleEntries() {
  return {
      {"MENU\\FONDO", Info(1), Sequence(1024, 1), Sequence(300, 2)},
      {"menu\\boton_ok", Info(0), {}, Sequence(20, 3)},
      {"boton_salir", Info(0x10), {}, Sequence(7, 4)},
  };
}

TEST(GFXFile, ReadsEachLayoutFromAFile) {
  TempFolder folder("gfxfile");
  const std::vector<Entry> entries = SampleEntries();
  for (Layout layout : {kOld, kV2, kV3}) {
    SCOPED_TRACE(::testing::Message() << "layout " << int(layout));
    const std::string path = folder.Write("GFX.DAT", MakeGFX(layout, entries));
    CGFXFile archive;
    ASSERT_EQ(archive.Open(path.c_str()), 1) << layout;
    EXPECT_STREQ(archive.GetName(), path.c_str());
    ASSERT_EQ(archive.SelectImage("menu\\fondo"), 1) << layout;
    EXPECT_EQ(archive.GetLastError(), 0);
    uint8_t info[kGFXInfoSize], palette[kGFXPaletteSize];
    ASSERT_EQ(archive.GetImageInfo(info), 1);
    Bytes expected = entries[0].info;
    // Old archives keep one size: the second reads as a copy of the first.
    if (layout != kV3) std::memcpy(&expected[19], &expected[15], 4);
    EXPECT_EQ(Bytes(info, info + 47), expected) << layout;
    ASSERT_EQ(archive.GetPalette(palette), 1);
    EXPECT_EQ(Bytes(palette, palette + 1024), entries[0].palette);
    uint8_t data[200];
    // Reads follow on from each other: the second call starts at byte 100 of the picture.
    ASSERT_EQ(archive.ReadImageData(data, 100), 1);
    ASSERT_EQ(archive.ReadImageData(data + 100, 100), 1);
    EXPECT_EQ(Bytes(data, data + 200), Bytes(entries[0].data.begin(), entries[0].data.begin() + 200));

    // Case, the kind of slash and a leading slash make no difference: the stored name is
    // "menu\\boton_ok".
    ASSERT_EQ(archive.SelectImage("/MENU/BOTON_OK"), 1);
    EXPECT_EQ(archive.GetPalette(palette), 0);
    EXPECT_EQ(archive.GetLastError(), kGFXFileNoPalette);
    // The buffer still held the first entry's colours, so this shows that a failed call clears it.
    EXPECT_EQ(Bytes(palette, palette + 1024), Bytes(1024, 0));
    ASSERT_EQ(archive.ReadImageData(data, 20), 1);
    EXPECT_EQ(Bytes(data, data + 20), entries[1].data);

    // The beginning of a stored name is not a match. The failed search also drops the earlier
    // selection, which is why the calls below report that nothing is selected.
    EXPECT_EQ(archive.SelectImage("menu\\fond"), 0);
    EXPECT_EQ(archive.GetLastError(), kGFXFileNotFound);
    EXPECT_EQ(archive.GetImageInfo(info), 0);
    EXPECT_EQ(archive.GetLastError(), kGFXFileNoSelection);
    EXPECT_EQ(archive.ReadImageData(data, 1), 0);
    EXPECT_EQ(archive.GetLastError(), kGFXFileNoSelection);
  }
}

TEST(GFXFile, NamesFillingTheOldFields) {
  const std::string old32(32, 'o'), v64(64, 'v');
  // A name that fills its field has no zero after it, so the reader must stop at 32 or 64 bytes or
  // it would run into the offset. The second entry shows that the walk still finds its place.
  for (auto [layout, name] : {std::pair{kOld, old32}, std::pair{kV2, v64}}) {
    SCOPED_TRACE(::testing::Message() << "layout " << int(layout));
    const Bytes bytes = MakeGFX(layout, {{name, Info(0), {}, {1}}, {"b", Info(0), {}, {2}}});
    CGFXFile archive;
    ASSERT_EQ(archive.OpenMemory("x", bytes.data(), static_cast<uint32_t>(bytes.size())), 1);
    EXPECT_EQ(archive.FirstImage(), name);
    EXPECT_STREQ(archive.NextImage(), "b");
  }
}

TEST(GFXFile, WalkAndSearch) {
  const Bytes bytes = MakeGFX(kV3, SampleEntries());
  CGFXFile archive;
  ASSERT_EQ(archive.OpenMemory("x", bytes.data(), static_cast<uint32_t>(bytes.size())), 1);
  std::vector<std::string> walked;
  for (const char* n = archive.FirstImage(); n; n = archive.NextImage()) walked.push_back(n);
  // Names come back with forward slashes but keep the case in which they were stored.
  EXPECT_EQ(walked, (std::vector<std::string>{"MENU/FONDO", "menu/boton_ok", "boton_salir"}));
  EXPECT_EQ(archive.GetLastError(), kGFXFileNoMoreEntries);
  uint8_t info[kGFXInfoSize];
  EXPECT_EQ(archive.GetImageInfo(info), 0);  // the walk's end leaves nothing selected
  EXPECT_EQ(archive.GetLastError(), kGFXFileNoSelection);

  EXPECT_EQ(archive.FindNext(), nullptr);
  EXPECT_EQ(archive.GetLastError(), kGFXFileNoPattern);
  EXPECT_STREQ(archive.FindFirst("*boton*"), "menu/boton_ok");
  uint8_t data[20];
  ASSERT_EQ(archive.ReadImageData(data, 20), 1);  // each match is selected
  EXPECT_EQ(Bytes(data, data + 20), SampleEntries()[1].data);
  EXPECT_STREQ(archive.FindNext(), "boton_salir");
  // Running out of matches also ends the search: this call reports that there are no more entries,
  // and the next one that there is no pattern.
  EXPECT_EQ(archive.FindNext(), nullptr);
  EXPECT_EQ(archive.GetLastError(), kGFXFileNoMoreEntries);
  EXPECT_EQ(archive.FindNext(), nullptr);
  EXPECT_EQ(archive.GetLastError(), kGFXFileNoPattern);
  // Patterns follow the same rules as names for case and slashes, and two stars work like one.
  EXPECT_STREQ(archive.FindFirst("MENU\\**"), "MENU/FONDO");
  EXPECT_STREQ(archive.FindNext(), "menu/boton_ok");
}

TEST(GFXFile, DamagedHeadersAndDirectories) {
  // The cases below rely on these positions: count at 19, first name length at 21, the name at 23,
  // its offset at 25, and the second name length at 29.
  const Bytes good = MakeGFX(kV3, {{"ab", Info(0), {}, {1}}, {"cd", Info(0), {}, {2}}});
  struct Case {
    const char* what;
    Bytes bytes;
    int32_t code;
  };
  // Damages a copy, so the cases do not affect one another.
  auto with = [&](const Bytes& base, void (*damage)(Bytes&)) {
    Bytes b = base;
    damage(b);
    return b;
  };
  const Bytes old = MakeGFX(kOld, {{"ab", Info(0), {}, {1}}});
  // Bytes that are missing give a read failure, while bytes that are present but wrong give a
  // format, version or count error. Pairs of cases mark the limits: a name length of 2040 passes
  // the check and then runs off the end, but 2041 is refused outright; an old count of 28671 gets
  // as far as the cut directory, but 28672 does not. An old directory entry takes 32 + 4 = 36
  // bytes, so that cut leaves room for three.
  const Case cases[] = {
      {"empty", {}, kGFXFileReadFailed},
      {"ten bytes", Bytes(good.begin(), good.begin() + 10), kGFXFileReadFailed},
      {"magic only", Bytes(good.begin(), good.begin() + 15), kGFXFileReadFailed},
      {"no version", Bytes(good.begin(), good.begin() + 17), kGFXFileReadFailed},
      {"no count", Bytes(good.begin(), good.begin() + 19), kGFXFileReadFailed},
      {"magic", with(good, [](Bytes& b) { b[0] = 'g'; }), kGFXFileBadFormat},
      {"magic end byte", with(good, [](Bytes& b) { b[14] = 0; }), kGFXFileBadFormat},
      {"version 4", with(good, [](Bytes& b) { Put16At(b, 17, 4); }), kGFXFileBadVersion},
      {"version 1", with(good, [](Bytes& b) { Put16At(b, 17, 1); }), kGFXFileBadVersion},
      {"name length 0", with(good, [](Bytes& b) { Put16At(b, 21, 0); }), kGFXFileBadFormat},
      {"name length 2041", with(good, [](Bytes& b) { Put16At(b, 21, 2041); }), kGFXFileBadFormat},
      {"name length past the end", with(good, [](Bytes& b) { Put16At(b, 21, 2040); }), kGFXFileReadFailed},
      {"second name length 0", with(good, [](Bytes& b) { Put16At(b, 29, 0); }), kGFXFileBadFormat},
      {"count 0x8000", with(good, [](Bytes& b) { Put16At(b, 19, 0x8000); }), kGFXFileBadCount},
      {"count -1", with(good, [](Bytes& b) { Put16At(b, 19, 0xFFFF); }), kGFXFileBadCount},
      {"count 0", with(good, [](Bytes& b) { Put16At(b, 19, 0); }), kGFXFileBadCount},
      {"old count 0", with(old, [](Bytes& b) { Put16At(b, 15, 0); }), kGFXFileBadCount},
      {"old count 28672", with(old, [](Bytes& b) { Put16At(b, 15, 28672); }), kGFXFileBadCount},
      {"old directory cut", with(old, [](Bytes& b) { Put16At(b, 15, 28671), b.resize(17 + 36 * 3); }),
       kGFXFileReadFailed},
      {"offset cut", Bytes(good.begin(), good.begin() + 21 + 2 + 2 + 2), kGFXFileReadFailed},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CGFXFile archive;
    EXPECT_EQ(archive.OpenMemory("x", c.bytes.data(), static_cast<uint32_t>(c.bytes.size())), 0) << c.what;
    EXPECT_EQ(archive.GetLastError(), c.code) << c.what;
    // A failed open leaves the archive closed, with no name, and later calls say that it is not
    // open.
    EXPECT_STREQ(archive.GetName(), "") << c.what;
    EXPECT_EQ(archive.SelectImage("ab"), 0) << c.what;
    EXPECT_EQ(archive.GetLastError(), kGFXFileNotOpen) << c.what;
  }
  TempFolder folder("gfxfile");
  CGFXFile archive;
  EXPECT_EQ(archive.Open(folder.WindowsPath("none.dat").c_str()), 0);
  EXPECT_EQ(archive.GetLastError(), kGFXFileOpenFailed);
}

TEST(GFXFile, DamagedEntries) {
  // One entry at offset 21 + 2 + 1 + 4 = 28: "info" at 28, length at 32,
  // block at 36..82, then "pal " or "data" at 83.
  const Entry plain{"a", Info(0), {}, Sequence(10, 0)};
  // The palette moves the data tag from 83 to 83 + 4 + 1024 = 1111.
  const Entry paletted{"a", Info(1), Sequence(1024, 9), Sequence(10, 0)};
  struct Case {
    const char* what;
    Bytes bytes;
    int32_t code;
  };
  auto with = [&](const Entry& e, void (*damage)(Bytes&)) {
    Bytes b = MakeGFX(kV3, {e});
    damage(b);
    return b;
  };
  // The entry's offset is stored at 24, after the header, the name length and the one-letter name.
  // Cutting at 85 leaves only two bytes of the data tag. An offset of 0xFFFFFFF0 plus the 55 bytes
  // of tag, length and block would come to 39 in 32-bit arithmetic, back inside the archive, so
  // the sum must not be allowed to wrap.
  const Case cases[] = {
      {"info tag", with(plain, [](Bytes& b) { b[28] = 'I'; }), kGFXFileBadFormat},
      {"info length 46", with(plain, [](Bytes& b) { Put32At(b, 32, 46); }), kGFXFileBadFormat},
      {"info length 47 + 2^32", with(plain, [](Bytes& b) { b[35] = 1; }), kGFXFileBadFormat},
      {"cut in the info block", with(plain, [](Bytes& b) { b.resize(60); }), kGFXFileReadFailed},
      {"cut before the data tag", with(plain, [](Bytes& b) { b.resize(85); }), kGFXFileReadFailed},
      {"data tag", with(plain, [](Bytes& b) { b[83] = 'D'; }), kGFXFileBadFormat},
      {"offset past the end", with(plain, [](Bytes& b) { Put32At(b, 24, static_cast<uint32_t>(b.size())); }),
       kGFXFileReadFailed},
      {"offset near 4 GiB", with(paletted, [](Bytes& b) { Put32At(b, 24, 0xFFFFFFF0u); }), kGFXFileReadFailed},
      {"cut in the palette", with(paletted, [](Bytes& b) { b.resize(600); }), kGFXFileReadFailed},
      {"tag after the palette", with(paletted, [](Bytes& b) { b[83 + 4 + 1024] = 'x'; }), kGFXFileBadFormat},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CGFXFile archive;
    // Opening succeeds in spite of the damage: an entry, its offset included, is only checked when
    // it is selected.
    ASSERT_EQ(archive.OpenMemory("x", c.bytes.data(), static_cast<uint32_t>(c.bytes.size())), 1) << c.what;
    EXPECT_EQ(archive.SelectImage("a"), 0) << c.what;
    EXPECT_EQ(archive.GetLastError(), c.code) << c.what;
    uint8_t info[kGFXInfoSize];
    // The filling makes it visible that the failed call writes zeros over the block.
    std::memset(info, 0xEE, sizeof info);
    EXPECT_EQ(archive.GetImageInfo(info), 0) << c.what;
    EXPECT_EQ(archive.GetLastError(), kGFXFileNoSelection) << c.what;
    EXPECT_EQ(Bytes(info, info + 47), Bytes(47, 0)) << c.what;
    // Walking selects the entry as well, so it fails with the same code as the search by name.
    EXPECT_EQ(archive.FirstImage(), nullptr) << c.what;
    EXPECT_EQ(archive.GetLastError(), c.code) << c.what;
  }
}

TEST(GFXFile, PaletteFlagWithoutAPaletteChunk) {
  // Bit 0 announces a palette, yet the data tag comes straight after the block.
  Entry e{"a", Info(1 | 0x10), {}, Sequence(10, 40)};
  const Bytes bytes = MakeGFX(kV2, {e});
  CGFXFile archive;
  ASSERT_EQ(archive.OpenMemory("x", bytes.data(), static_cast<uint32_t>(bytes.size())), 1);
  ASSERT_EQ(archive.SelectImage("A"), 1);
  uint8_t info[kGFXInfoSize], palette[kGFXPaletteSize];
  ASSERT_EQ(archive.GetImageInfo(info), 1);
  EXPECT_EQ(info[5], 0x10);  // the flag is dropped, the coding kept
  std::memset(palette, 0xEE, sizeof palette);
  EXPECT_EQ(archive.GetPalette(palette), 0);
  EXPECT_EQ(archive.GetLastError(), kGFXFileNoPalette);
  EXPECT_EQ(Bytes(palette, palette + 1024), Bytes(1024, 0));
  uint8_t data[10];
  // The picture has to start after the tag found where the palette was announced, with no bytes
  // skipped for the absent palette.
  ASSERT_EQ(archive.ReadImageData(data, 10), 1);
  EXPECT_EQ(Bytes(data, data + 10), e.data);
}

// Data that ends before the count asked for fails, from a file and from
// memory, and never leaves part of the buffer unset.
TEST(GFXFile, ShortPictureDataIsAFailure) {
  TempFolder folder("gfxfile");
  const Bytes bytes = MakeGFX(kV3, {{"a", Info(0), {}, Sequence(10, 70)}});
  const std::string path = folder.Write("short.dat", bytes);
  for (bool fromFile : {true, false}) {
    SCOPED_TRACE(fromFile ? "from a file" : "from memory");
    CGFXFile archive;
    ASSERT_EQ(fromFile ? archive.Open(path.c_str())
                       : archive.OpenMemory("x", bytes.data(), static_cast<uint32_t>(bytes.size())),
              1);
    ASSERT_EQ(archive.SelectImage("a"), 1);
    uint8_t data[8];
    // Takes eight of the ten bytes, so the next request for eight finds only two.
    ASSERT_EQ(archive.ReadImageData(data, 8), 1);
    std::memset(data, 0xEE, sizeof data);
    EXPECT_EQ(archive.ReadImageData(data, 8), 0) << fromFile;
    EXPECT_EQ(archive.GetLastError(), kGFXFileReadFailed);
    // The two remaining bytes, 110 and 115, are delivered and the rest of the buffer is zeroed,
    // although the call fails.
    const Bytes expected = {Sequence(10, 70)[8], Sequence(10, 70)[9], 0, 0, 0, 0, 0, 0};
    EXPECT_EQ(Bytes(data, data + 8), expected) << fromFile;
    // The failed read used up the last two bytes. A request for no bytes still succeeds at the
    // end.
    EXPECT_EQ(archive.ReadImageData(data, 1), 0);  // nothing left at all
    EXPECT_EQ(archive.ReadImageData(data, 0), 1);
  }
}

// Another process may shorten the file while the archive is open: what is
// gone fails to read, and nothing faults.
TEST(GFXFile, FileShortenedWhileOpenGivesReadErrors) {
  TempFolder folder("gfxfile");
  const std::vector<Entry> entries = {{"small", Info(0), {}, Sequence(10, 1)},
                                      {"large", Info(1), Sequence(1024, 2), Sequence(256 * 1024, 3)},
                                      {"last", Info(0), {}, Sequence(10, 4)}};
  const std::string path = folder.Write("GFX.DAT", MakeGFX(kV3, entries));
  CGFXFile archive;
  ASSERT_EQ(archive.Open(path.c_str()), 1);
  ASSERT_EQ(archive.SelectImage("large"), 1);
  // The directory takes 53 bytes and the small entry 69, so the large one starts at 122 and its
  // picture at 1209. The cut leaves 2887 bytes of that picture: enough for the first read of 1024,
  // not for the 8192 after it. The last entry is gone altogether.
  std::filesystem::resize_file(HostPathFromWindows(path.c_str()), 4096);
  Bytes data(8192);
  ASSERT_EQ(archive.ReadImageData(data.data(), 1024), 1);  // still in the file
  EXPECT_EQ(archive.ReadImageData(data.data(), 8192), 0);
  EXPECT_EQ(archive.GetLastError(), kGFXFileReadFailed);
  EXPECT_EQ(archive.SelectImage("last"), 0);
  EXPECT_EQ(archive.GetLastError(), kGFXFileReadFailed);
  // The earlier failures do not spoil the archive: an entry that is still in the file can be
  // selected and read.
  ASSERT_EQ(archive.SelectImage("small"), 1);
  ASSERT_EQ(archive.ReadImageData(data.data(), 10), 1);
  EXPECT_EQ(Bytes(data.begin(), data.begin() + 10), entries[0].data);
}

// Every truncation and every changed byte of a small archive is refused or
// read without touching memory outside the buffers.
TEST(GFXFile, CorruptionSweep) {
  const Bytes good = MakeGFX(kV3, {{"a\\b", Info(1), Sequence(1024, 1), Sequence(12, 2)}, {"c", Info(0), {}, {5}}});
  // Accepts two outcomes: the archive is refused with one of four codes, or it opens and its
  // entries can be walked and read.
  auto check = [](const Bytes& bytes) {
    // The copy has the archive's exact size, so a read past the end leaves the vector's contents,
    // which a memory checker can report.
    Bytes exact(bytes);
    CGFXFile archive;
    if (!archive.OpenMemory("x", exact.data(), static_cast<uint32_t>(exact.size()))) {
      int32_t code = archive.GetLastError();
      EXPECT_TRUE(code == kGFXFileReadFailed || code == kGFXFileBadFormat || code == kGFXFileBadVersion ||
                  code == kGFXFileBadCount)
          << code;
      return;
    }
    // A changed count may promise far more than the two real entries, so the walk is limited to
    // four.
    for (int32_t i = 0; i < 4; ++i) {
      const char* name = i == 0 ? archive.FirstImage() : archive.NextImage();
      if (!name) break;
      uint8_t info[kGFXInfoSize], palette[kGFXPaletteSize], data[16];
      // A name is only returned for an entry that was selected, so its block must be available.
      EXPECT_EQ(archive.GetImageInfo(info), 1);
      // Any answer will do on a cut archive: only a read outside it would fail.
      (void)archive.GetPalette(palette);
      (void)archive.ReadImageData(data, sizeof data);
    }
  };
  for (size_t length = 0; length < good.size(); ++length)
    check(Bytes(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(length)));
  // The header, the directory and the first information block all end before byte 120, so there
  // every byte is changed in turn. Beyond that, where the long palette begins, every 37th is a
  // sample.
  for (size_t at = 0; at < good.size(); at += (at < 120 ? 1 : 37)) {
    for (uint8_t value : {0x00, 0xFF, 0x7F}) {
      SCOPED_TRACE(::testing::Message() << "value " << int(value));
      Bytes changed = good;
      changed[at] = value;
      check(changed);
    }
  }
}

TEST(GFXFile, ClosedArchive) {
  CGFXFile archive;
  EXPECT_STREQ(archive.GetRuntimeClass()->ClassName, "CGFXFile");
  uint8_t info[kGFXInfoSize], palette[kGFXPaletteSize], data[4];
  // On an archive that was never opened, searching, walking and reading all fail, and the code
  // says that it is not open rather than that nothing is selected.
  EXPECT_EQ(archive.SelectImage("a"), 0);
  EXPECT_EQ(archive.GetLastError(), kGFXFileNotOpen);
  EXPECT_EQ(archive.FirstImage(), nullptr);
  EXPECT_EQ(archive.FindFirst("*"), nullptr);
  EXPECT_EQ(archive.FindNext(), nullptr);
  EXPECT_EQ(archive.GetImageInfo(info), 0);
  EXPECT_EQ(archive.GetPalette(palette), 0);
  EXPECT_EQ(archive.ReadImageData(data, 4), 0);
  EXPECT_EQ(archive.GetLastError(), kGFXFileNotOpen);
  EXPECT_STREQ(archive.GetName(), "");

  const Bytes bytes = MakeGFX(kOld, SampleEntries());
  ASSERT_EQ(archive.OpenMemory("GFX\\GFX.DAT", bytes.data(), static_cast<uint32_t>(bytes.size())), 1);
  ASSERT_EQ(archive.SelectImage("boton_salir"), 1);
  // Closing clears the name, the error and the selection; the same object had been opened after
  // those earlier failures.
  EXPECT_EQ(archive.Close(), 1);
  EXPECT_EQ(archive.GetLastError(), 0);
  EXPECT_STREQ(archive.GetName(), "");
  EXPECT_EQ(archive.GetImageInfo(info), 0);
  EXPECT_EQ(archive.GetLastError(), kGFXFileNotOpen);
}

}  // namespace
