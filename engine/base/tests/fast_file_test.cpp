// The general archive reader over archives laid out here by hand, with
// zlib's CRC-32 as the check value.
#include "engine/base/fast_file.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "platform/drives.h"
#include "platform/resources.h"
#include "tests/support/temp_folder.h"

namespace {

using Bytes = std::vector<uint8_t>;

// One entry as the test wants to read it back: the data is plain, and MakeArchive applies the key.
struct Member {
  std::string name;
  Bytes data;
};

// Stores the low byte first whatever the host's byte order, so 0x6B54 becomes 54 6B. The two bytes
// must already exist in the vector.
void Put16At(Bytes& b, size_t at, uint32_t v) {
  b[at] = static_cast<uint8_t>(v);
  b[at + 1] = static_cast<uint8_t>(v >> 8);
}
void Put32At(Bytes& b, size_t at, uint32_t v) {
  Put16At(b, at, v & 0xFFFF);
  Put16At(b, at + 2, v >> 16);
}
// Grows the vector first, because Put32At only overwrites bytes that are there.
void Add32(Bytes& b, uint32_t v) {
  b.resize(b.size() + 4);
  Put32At(b, b.size() - 4, v);
}
// Rewrites the trailer so that a damaged field is what gets checked.
void FixCrc(Bytes& b) {
  // Without room for a trailer the bytes stay as they are; the test also keeps size - 4 from
  // wrapping for the shortest cuts of the sweep. The CRC covers everything before the trailer.
  if (b.size() < 4) return;
  Put32At(b, b.size() - 4, static_cast<uint32_t>(crc32(0L, b.data(), static_cast<uInt>(b.size() - 4))));
}

// Lays out a 26-byte header, the directory, the members' data and a 4-byte CRC trailer. For
// members "a" of 8 bytes and "b" of 4, the directory takes 2 * 10 bytes, the data starts at 46 and
// 54, the trailer at 58, and the archive has 62 bytes.
Bytes MakeArchive(const std::vector<Member>& members, uint32_t key = 0) {
  Bytes b(26);
  // Fifteen characters and the 0x1A end byte make 16; the literal's closing zero is not copied.
  std::memcpy(b.data(), "Fast Data File.\x1A", 16);
  Put16At(b, 16, 0x6B54);
  Put16At(b, 18, 2);
  Put16At(b, 20, static_cast<uint32_t>(members.size()));
  Put32At(b, 22, key);
  size_t offset = 26;
  // Offsets count from the start of the archive, so the directory's full length is needed before
  // its first entry is written. Each entry is the name plus 9 bytes: a closing zero, the offset
  // and the size.
  for (const Member& m : members) offset += m.name.size() + 9;
  for (const Member& m : members) {
    b.insert(b.end(), m.name.begin(), m.name.end());
    b.push_back(0);
    Add32(b, static_cast<uint32_t>(offset));
    Add32(b, static_cast<uint32_t>(m.data.size()));
    offset += m.data.size();
  }
  for (const Member& m : members)
    for (size_t i = 0; i < m.data.size(); ++i) b.push_back(m.data[i] ^ static_cast<uint8_t>(key >> (8 * (i % 4))));
  // Makes room for the trailer, which FixCrc then fills in.
  b.resize(b.size() + 4);
  FixCrc(b);
  return b;
}

// Steps of 3 make neighbouring bytes differ, so a read that is off by one shows up: Sequence(10,
// 100) runs 100, 103, up to 127. Larger values wrap at 256.
Bytes Sequence(size_t n, uint8_t start = 0) {
  Bytes b(n);
  for (size_t i = 0; i < n; ++i) b[i] = static_cast<uint8_t>(start + i * 3);
  return b;
}

// Tests pick entries by index, so the order matters. The set includes an empty member, both kinds
// of separator and a name with a byte above 0x7F.
const std::vector<Member> kMembers = {
    {"SFX\\Disparo.wav", Sequence(40)}, {"menu/fondo.txt", Sequence(10, 100)}, {"LEEME.TXT", Sequence(1, 7)},
    {"vacio.txt", {}},                  {"\xC1rbol.txt", Sequence(5, 9)},
};

// Learns the size by seeking to the end and asking for the position, then goes back and reads
// everything in one call.
Bytes ReadWhole(CFastFile& archive, const char* name) {
  FastFileMember h = archive.OpenMember(name);
  EXPECT_GT(h, 0) << name;
  if (h <= 0) return {};
  EXPECT_EQ(archive.Seek(h, 0, 2), 1);
  Bytes out(archive.Tell(h));
  EXPECT_EQ(archive.Seek(h, 0, 0), 1);
  // A read of 0 bytes counts as a failure, so an empty member is not read at all.
  if (!out.empty()) {
    EXPECT_EQ(archive.Read(h, out.data(), static_cast<uint32_t>(out.size())), 1);
  }
  // Frees the slot, so that even an archive with one slot can be read member after member.
  archive.CloseMember(h);
  return out;
}

TEST(FastFile, OpensAFileAndReadsEveryMember) {
  TempFolder folder("fastfile");
  // Key 0 covers data stored plain; the other key has four different bytes, so using them in the
  // wrong order would spoil the data.
  for (uint32_t key : {0u, 0xA5C3017Eu}) {
    SCOPED_TRACE(::testing::Message() << "key " << std::hex << key);
    const std::string path = folder.Write("SFX.DAT", MakeArchive(kMembers, key));
    CFastFile archive;
    ASSERT_EQ(archive.Open(path.c_str(), 4), 0);
    EXPECT_EQ(archive.GetLastError(), 0);
    EXPECT_STREQ(archive.GetName(), path.c_str());
    for (const Member& m : kMembers) EXPECT_EQ(ReadWhole(archive, m.name.c_str()), m.data) << m.name << " " << key;
    EXPECT_EQ(archive.Close(), 0);
    EXPECT_STREQ(archive.GetName(), "");
    EXPECT_EQ(archive.OpenMember("LEEME.TXT"), kFastFileNotOpen);
  }
  EXPECT_STREQ(CFastFile().GetRuntimeClass()->ClassName, "CFastFile");
}

TEST(FastFile, FilesThatAreNotArchives) {
  TempFolder folder("fastfile");
  // With write false no file is made and the open meets a path that does not exist.
  struct Case {
    const char* name;
    Bytes bytes;
    bool write;
    int32_t code;
  };
  Bytes lastByte = MakeArchive(kMembers);
  // One bit of the trailer is flipped while everything it covers stays right, so only the CRC
  // check can refuse this file.
  lastByte.back() ^= 1;
  Bytes seven = MakeArchive({});
  // Too short for even the 16 bytes of magic text, though long enough to hold a trailer.
  seven.resize(7);
  const Case cases[] = {
      {"missing.dat", {}, false, kFastFileOpenFailed},
      {"empty.dat", {}, true, kFastFileBadArchive},
      {"seven.dat", seven, true, kFastFileBadArchive},
      {"crc.dat", lastByte, true, kFastFileBadArchive},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = c.write ? folder.Write(c.name, c.bytes) : folder.WindowsPath(c.name);
    CFastFile archive;
    EXPECT_EQ(archive.Open(path.c_str(), 2), c.code) << c.name;
    EXPECT_EQ(archive.GetLastError(), c.code) << c.name;
    EXPECT_STREQ(archive.GetName(), "") << c.name;
    EXPECT_EQ(archive.OpenMember("LEEME.TXT"), kFastFileNotOpen) << c.name;
  }
}

TEST(FastFile, DamagedHeaderOrDirectoryIsRefused) {
  // This archive has 62 bytes, with data at 46 and 54; the damage below is worked out from these
  // positions.
  const Bytes good = MakeArchive({{"a", Sequence(8)}, {"b", Sequence(4)}});
  // Directory: "a" at 26 (offset field 28, size 32), "b" at 36 (offset 38, size 42).
  struct Case {
    const char* what;
    void (*damage)(Bytes&);
  };
  // The two wrapping rows catch a check that adds in 32 bits: 0xFFFFFFF0 + 0x20 gives 0x10 and 2 +
  // 0xFFFFFFFF gives 1, both seemingly inside the file. In the last two rows the trailer starts at
  // 30: one has a name with no closing zero before it, the other has only two bytes of the offset
  // field at 28.
  const Case cases[] = {
      {"magic text", [](Bytes& b) { b[3] = 'T'; }},
      {"magic end byte", [](Bytes& b) { b[15] = 0x1B; }},
      {"marker", [](Bytes& b) { Put16At(b, 16, 0x6B55); }},
      {"version 1", [](Bytes& b) { Put16At(b, 18, 1); }},
      {"version 3", [](Bytes& b) { Put16At(b, 18, 3); }},
      {"count beyond the directory", [](Bytes& b) { Put16At(b, 20, 0xFFFF); }},
      {"offset past the end", [](Bytes& b) { Put32At(b, 28, static_cast<uint32_t>(b.size())); }},
      {"size past the end", [](Bytes& b) { Put32At(b, 32, static_cast<uint32_t>(b.size())); }},
      {"offset + size wraps 32 bits", [](Bytes& b) { Put32At(b, 28, 0xFFFFFFF0u), Put32At(b, 32, 0x20); }},
      {"size wraps 32 bits", [](Bytes& b) { Put32At(b, 38, 2), Put32At(b, 42, 0xFFFFFFFFu); }},
      {"header cut before the key", [](Bytes& b) { b.resize(24); }},
      {"name runs into the trailer", [](Bytes& b) { b.resize(30), std::memset(&b[26], 'x', 4), b.resize(34); }},
      {"entry fields cut by the trailer", [](Bytes& b) { b.resize(34); }},
  };
  TempFolder folder("fastfile");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Bytes damaged = good;
    c.damage(damaged);
    // The damaged archive gets a matching CRC, so the refusal must come from the check of the
    // field itself.
    FixCrc(damaged);
    CFastFile archive;
    EXPECT_EQ(archive.OpenMemory("x", damaged.data(), static_cast<uint32_t>(damaged.size()), 2), kFastFileBadArchive)
        << c.what;
    EXPECT_STREQ(archive.GetName(), "") << c.what;
    EXPECT_EQ(archive.FindFirst("*"), nullptr) << c.what;
    EXPECT_EQ(archive.GetLastError(), kFastFileNotOpen) << c.what;
    // A file is checked through reads of its own: the same verdicts.
    const std::string path = folder.Write("DAMAGED.DAT", damaged);
    EXPECT_EQ(archive.Open(path.c_str(), 2), kFastFileBadArchive) << c.what << " (file)";
    EXPECT_STREQ(archive.GetName(), "") << c.what;
  }
  // A member that ends exactly at the end of the archive is inside it.
  Bytes edge = good;
  // In the 62-byte archive this puts "b" at 58 with size 4, ending at 62. The limit is the end of
  // the archive, so a member may overlap the trailer.
  Put32At(edge, 38, static_cast<uint32_t>(edge.size() - 4)), Put32At(edge, 42, 4);
  FixCrc(edge);
  CFastFile archive;
  EXPECT_EQ(archive.OpenMemory("x", edge.data(), static_cast<uint32_t>(edge.size()), 2), 0);
}

// Every truncation and every changed byte (with the trailer made to match)
// is either refused or gives members that read whole.
TEST(FastFile, CorruptionSweep) {
  const Bytes good = MakeArchive({{"a\\b", Sequence(9)}, {"c", Sequence(3)}}, 0x01020304u);
  // An ASSERT inside the lambda leaves only the lambda, so the sweep goes on with the next damaged
  // archive.
  auto check = [](const Bytes& bytes, const std::string& what) {
    Bytes exact(bytes);  // exactly sized, so any read beyond it is caught
    CFastFile archive;
    // There is a single slot, so each member must open as 1 and be closed before the next.
    int32_t code = archive.OpenMemory("x", exact.data(), static_cast<uint32_t>(exact.size()), 1);
    if (code != 0) {
      EXPECT_EQ(code, kFastFileBadArchive) << what;
      return;
    }
    std::vector<std::string> names;
    for (const char* n = archive.FindFirst("*"); n; n = archive.FindNext()) names.push_back(n);
    for (const std::string& n : names) {
      FastFileMember h = archive.OpenMember(n.c_str());
      if (h == kFastFileBadName) continue;  // an empty stored name
      ASSERT_EQ(h, 1) << what;
      ASSERT_EQ(archive.Seek(h, 0, 2), 1);
      // The extra byte keeps the buffer from being empty for a member of size 0 and gives the
      // one-byte read past the end somewhere to point.
      Bytes data(archive.Tell(h) + 1);
      ASSERT_EQ(archive.Seek(h, 0, 0), 1);
      if (data.size() > 1) {
        EXPECT_EQ(archive.Read(h, data.data(), static_cast<uint32_t>(data.size() - 1)), 1) << what;
      }
      // The position is at the member's end here, whether or not there was data to read, so one
      // more byte must be refused.
      EXPECT_EQ(archive.Read(h, data.data(), 1), 0);
      archive.CloseMember(h);
    }
  };
  for (size_t length = 0; length < good.size(); ++length) {
    Bytes cut(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(length));
    FixCrc(cut);
    check(cut, "cut at " + std::to_string(length));
  }
  // Stops before the trailer, because FixCrc would overwrite a change made there.
  for (size_t at = 0; at + 4 < good.size(); ++at) {
    // 0x00 can end a name early, 0xFF makes a field as large as that byte allows, and 0x80 sets
    // just the top bit. Where the byte already had the value, the archive is the good one and must
    // open.
    for (uint8_t value : {0x00, 0xFF, 0x80}) {
      SCOPED_TRACE(::testing::Message() << "value " << int(value));
      Bytes changed = good;
      changed[at] = value;
      FixCrc(changed);
      check(changed, "byte " + std::to_string(at));
    }
  }
}

TEST(FastFile, MemberNamesIgnoreCaseAndSeparators) {
  struct Case {
    const char* stored;
    const char* asked;
    bool equal;
  };
  // A run of separators inside a name counts as one, and either kind matches the other. Two empty
  // names do not match. The literal "\xD1" "and\xFA" is split because the a would otherwise be
  // taken as another hex digit of the escape.
  const Case cases[] = {
      {"SFX\\Disparo.wav", "/sfx/disparo.wav", true},
      {"SFX\\Disparo.wav", "sfx//DISPARO.WAV", true},
      {"SFX\\Disparo.wav", "\\SFX\\/\\disparo.wav", true},
      {"/SFX/Disparo.wav", "SFX\\Disparo.wav", true},
      {"\xC1rbol.txt", "\xE1RBOL.TXT", true},
      {"\xD1" "and\xFA", "\xF1" "AND\xDA", true},
      {"SFX\\Disparo.wav", "//SFX/Disparo.wav", false},  // only one leading separator is skipped
      {"SFX\\Disparo.wav", "SFXDisparo.wav", false},
      {"SFX\\Disparo.wav", "SFX\\Disparo.wa", false},
      {"SFX\\Disparo.wav", "SFX\\Disparo.wav/", false},
      {"a", "/", false},
      {"", "", false},
      {"\xC0", "\xE0", false},  // no case outside the Spanish letters
  };
  for (const Case& c : cases)
    EXPECT_EQ(CompareMemberNames(c.stored, c.asked) == 0, c.equal) << c.stored << " / " << c.asked;

  const Bytes bytes = MakeArchive(kMembers);
  CFastFile archive;
  ASSERT_EQ(archive.OpenMemory("x", bytes.data(), static_cast<uint32_t>(bytes.size()), 8), 0);
  EXPECT_EQ(ReadWhole(archive, "/sfx/disparo.wav"), kMembers[0].data);
  EXPECT_EQ(ReadWhole(archive, "MENU\\FONDO.TXT"), kMembers[1].data);
  EXPECT_EQ(ReadWhole(archive, "\xE1RBOL.TXT"), kMembers[4].data);
  // The folder is part of the name: the bare file name does not find a member stored under SFX.
  EXPECT_EQ(archive.OpenMember("disparo.wav"), kFastFileNotFound);
  EXPECT_EQ(archive.OpenMember(""), kFastFileBadName);
  // An empty or null name has an error of its own, apart from a name that is not in the directory.
  EXPECT_EQ(archive.OpenMember(nullptr), kFastFileBadName);
  EXPECT_EQ(archive.GetLastError(), kFastFileBadName);
}

TEST(FastFile, MemberSlotsAndHandles) {
  const Bytes bytes = MakeArchive(kMembers);
  CFastFile archive;
  // Two slots are asked for; handles count from 1, and 0 or less is never a valid handle.
  ASSERT_EQ(archive.OpenMemory("x", bytes.data(), static_cast<uint32_t>(bytes.size()), 2), 0);
  EXPECT_EQ(archive.OpenMember("LEEME.TXT"), 1);
  EXPECT_EQ(archive.OpenMember("leeme.txt"), 2);  // the same member twice, each with its own position
  EXPECT_EQ(archive.OpenMember("vacio.txt"), kFastFileNoFreeSlot);
  EXPECT_EQ(archive.CloseMember(1), 0);
  // The slot just freed is handed out again under the same number.
  EXPECT_EQ(archive.OpenMember("vacio.txt"), 1);
  EXPECT_EQ(archive.CloseMember(1), 0);
  EXPECT_EQ(archive.CloseMember(1), 0);  // closing a free slot is allowed
  uint8_t byte = 0;
  // Slot 2 is still open here. -1, 0 and 3 lie outside the two slots, while 1 is in range but
  // closed.
  for (FastFileMember bad : {-1, 0, 1, 3}) {
    SCOPED_TRACE(::testing::Message() << "member " << bad);
    EXPECT_EQ(archive.Read(bad, &byte, 1), 0) << bad;
    EXPECT_EQ(archive.GetLastError(), kFastFileBadHandle);
    EXPECT_EQ(archive.Seek(bad, 0, 0), 0) << bad;
    // A position of 0 is also a valid answer, so only the last error tells a bad handle from the
    // start of a member.
    EXPECT_EQ(archive.Tell(bad), 0u);
    EXPECT_EQ(archive.GetLastError(), kFastFileBadHandle);
  }
  // CloseMember returns the error code itself, where Read and Seek return 0 for failure and 1 for
  // success.
  EXPECT_EQ(archive.CloseMember(0), kFastFileBadHandle);
  EXPECT_EQ(archive.CloseMember(3), kFastFileBadHandle);

  // No slots at all is a usable archive whose members cannot be opened.
  ASSERT_EQ(archive.OpenMemory("x", bytes.data(), static_cast<uint32_t>(bytes.size()), 0), 0);
  // The name is in the directory, so the error is about the missing slot and not about the member.
  EXPECT_EQ(archive.OpenMember("LEEME.TXT"), kFastFileNoFreeSlot);
}

TEST(FastFile, ReadsStopAtTheMemberEnd) {
  const Bytes bytes = MakeArchive(kMembers, 0x11223344u);
  CFastFile archive;
  ASSERT_EQ(archive.OpenMemory("x", bytes.data(), static_cast<uint32_t>(bytes.size()), 1), 0);
  FastFileMember h = archive.OpenMember("menu/fondo.txt");  // 10 bytes
  ASSERT_EQ(h, 1);
  uint8_t buffer[16];
  // A known fill shows whether a refused read wrote to the buffer.
  std::memset(buffer, 0xEE, sizeof buffer);
  ASSERT_EQ(archive.Seek(h, 5, 2), 1);  // size - 5
  // Five bytes are left and ten are asked for: the read is refused as a whole instead of giving
  // the five.
  EXPECT_EQ(archive.Read(h, buffer, 10), 0);
  EXPECT_EQ(archive.GetLastError(), kFastFileReadPastEnd);
  EXPECT_EQ(buffer[0], 0xEE);
  EXPECT_EQ(archive.Tell(h), 5u);
  // 5 + 0xFFFFFFFF is 4 in 32 bits, which a plain sum would accept as inside the 10 bytes.
  EXPECT_EQ(archive.Read(h, buffer, 0xFFFFFFFFu), 0);  // position + count would wrap 32 bits
  EXPECT_EQ(archive.GetLastError(), kFastFileReadPastEnd);
  EXPECT_EQ(archive.Read(h, buffer, 0), 0);
  EXPECT_EQ(archive.GetLastError(), kFastFileZeroRead);
  // The refused reads left the position at 5, so exactly the remaining five bytes still read. The
  // key is not zero, so this also checks decoding from the middle of a member.
  EXPECT_EQ(archive.Read(h, buffer, 5), 1);
  EXPECT_EQ(Bytes(buffer, buffer + 5), Bytes(kMembers[1].data.begin() + 5, kMembers[1].data.end()));
  EXPECT_EQ(archive.Tell(h), 10u);
  EXPECT_EQ(archive.Read(h, buffer, 1), 0);
  EXPECT_EQ(archive.GetLastError(), kFastFileReadPastEnd);
}

// A file's directory is read in growing pieces; one far larger than the
// first piece, with names across every border, comes whole.
TEST(FastFile, DirectoryLargerThanTheFirstReadOfTheFile) {
  std::vector<Member> members;
  // The running number at the end keeps the names unique, and their changing lengths move the
  // entries to ever different places relative to any fixed read size. The data is 0 to 4 bytes
  // long, so the directory makes up nearly all of the file.
  for (int i = 0; i < 1500; ++i)
    members.push_back({std::string(150 + i % 97, char('a' + i % 26)) + std::to_string(i), Sequence(i % 5, uint8_t(i))});
  const Bytes bytes = MakeArchive(members, 0x5A5A1234u);
  ASSERT_GT(bytes.size(), 4u * 64 * 1024);
  TempFolder folder("fastfile");
  const std::string path = folder.Write("BIG.DAT", bytes);
  CFastFile archive;
  ASSERT_EQ(archive.Open(path.c_str(), 1), 0);
  for (const Member& m : members) EXPECT_EQ(ReadWhole(archive, m.name.c_str()), m.data) << m.name;
  // The directory cut short by the trailer is refused, not read past.
  Bytes cut(bytes.begin(), bytes.begin() + 100000);
  FixCrc(cut);
  // The directory needs at least 1500 * 160 = 240000 bytes, so a cut at 100000 falls inside it.
  // The CRC was made to match, which leaves the directory check to refuse the file.
  EXPECT_EQ(archive.Open(folder.Write("CUT.DAT", cut).c_str(), 1), kFastFileBadArchive);
}

// Another process may shorten the file while the archive is open: reads of
// what is gone fail, what is left still reads, and nothing faults.
TEST(FastFile, FileShortenedWhileOpenGivesReadErrors) {
  TempFolder folder("fastfile");
  // The data of "head" lies at 52 to 151, well inside the 4096 bytes that are kept; "tail" starts
  // at 152 and loses all but its first 3944 bytes.
  const std::vector<Member> members = {{"head", Sequence(100, 1)}, {"tail", Sequence(256 * 1024, 2)}};
  for (uint32_t key : {0u, 0x01020304u}) {
    const std::string path = folder.Write("SHORT.DAT", MakeArchive(members, key));
    CFastFile archive;
    // Two slots, because "tail" is still open when "head" is read at the end.
    ASSERT_EQ(archive.Open(path.c_str(), 2), 0);
    // The file is cut only after the open has succeeded; cut earlier, it would fail the checks
    // made on opening.
    std::filesystem::resize_file(HostPathFromWindows(path.c_str()), 4096);
    FastFileMember tail = archive.OpenMember("tail");
    ASSERT_GT(tail, 0);
    Bytes buffer(8192, 0xEE);
    // The seek still succeeds, since 64 KiB is inside the size recorded in the directory; it is
    // the read that meets the missing bytes.
    ASSERT_EQ(archive.Seek(tail, 64 * 1024, 0), 1);
    EXPECT_EQ(archive.Read(tail, buffer.data(), 8192), 0) << key;
    EXPECT_EQ(archive.GetLastError(), kFastFileReadFailed);
    EXPECT_EQ(archive.Tell(tail), 64u * 1024) << "a failed read leaves the position";
    ASSERT_EQ(archive.Seek(tail, 0, 0), 1);
    // The first 3944 bytes are still there, but a read of 8192 crosses the cut and fails as a
    // whole.
    EXPECT_EQ(archive.Read(tail, buffer.data(), 8192), 0) << "cut inside the read";
    EXPECT_EQ(ReadWhole(archive, "head"), members[0].data) << key;
  }
}

TEST(FastFile, SeekFromEachOrigin) {
  const Bytes bytes = MakeArchive(kMembers);
  CFastFile archive;
  ASSERT_EQ(archive.OpenMemory("x", bytes.data(), static_cast<uint32_t>(bytes.size()), 1), 0);
  FastFileMember h = archive.OpenMember("menu/fondo.txt");  // 10 bytes
  // Each row starts at from, makes one seek and names the position expected afterwards; after a
  // refused seek that is from again.
  struct Case {
    uint32_t from;
    int32_t offset, origin;
    int32_t code;  // 0 moved, else the error
    uint32_t to;
  };
  // Origin 2 counts back from the end, so offset 3 in the 10-byte member gives 7 and a negative
  // offset is outside. Position 10, just after the last byte, is allowed and 11 is not. The INT32
  // limits check that the arithmetic cannot wrap into range.
  const Case cases[] = {
      {4, 0, 0, 0, 0},   {4, 10, 0, 0, 10}, {4, 11, 0, kFastFileSeekOutside, 4}, {4, -1, 0, kFastFileSeekOutside, 4},
      {4, 3, 1, 0, 7},   {4, -4, 1, 0, 0},  {4, 6, 1, 0, 10},  {4, -5, 1, kFastFileSeekOutside, 4},
      {4, 7, 1, kFastFileSeekOutside, 4},   {0, -1, 1, kFastFileSeekOutside, 0},
      {4, 0, 2, 0, 10},  {4, 3, 2, 0, 7},   {4, 10, 2, 0, 0},  {4, 11, 2, kFastFileSeekOutside, 4},
      {4, -1, 2, kFastFileSeekOutside, 4},  {4, 0, 3, kFastFileBadOrigin, 4}, {4, 0, -1, kFastFileBadOrigin, 4},
      {4, INT32_MIN, 1, kFastFileSeekOutside, 4}, {4, INT32_MAX, 2, kFastFileSeekOutside, 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "from " << c.from << ", offset " << c.offset << ", origin " << c.origin);
    ASSERT_EQ(archive.Seek(h, static_cast<int32_t>(c.from), 0), 1);
    EXPECT_EQ(archive.Seek(h, c.offset, c.origin), c.code == 0 ? 1 : 0) << c.offset << " " << c.origin;
    // A successful seek must also leave the last error at 0.
    EXPECT_EQ(archive.GetLastError(), c.code) << c.offset << " " << c.origin;
    EXPECT_EQ(archive.Tell(h), c.to) << c.offset << " " << c.origin;
  }
}

TEST(FastFile, KeyFollowsThePositionInTheMember) {
  const Bytes data = Sequence(23, 50);
  const Bytes bytes = MakeArchive({{"first", Sequence(3)}, {"m", data}}, 0xDEADBEEFu);
  // The stored bytes are the data XORed with the key from the member's own start.
  const size_t start = 26 + (6 + 8) + (2 + 8) + 3;
  EXPECT_EQ(bytes[start], data[0] ^ 0xEF);
  // Byte 5 uses key byte 5 % 4 = 1, which is 0xBE.
  EXPECT_EQ(bytes[start + 5], data[5] ^ 0xBE);
  CFastFile archive;
  ASSERT_EQ(archive.OpenMemory("x", bytes.data(), static_cast<uint32_t>(bytes.size()), 1), 0);
  FastFileMember h = archive.OpenMember("m");
  Bytes pieces(data.size());
  ASSERT_EQ(archive.Read(h, pieces.data(), 3), 1);
  // The second read starts at position 3, in the middle of the key, and must go on with its last
  // byte, 0xDE.
  ASSERT_EQ(archive.Read(h, pieces.data() + 3, static_cast<uint32_t>(data.size() - 3)), 1);
  EXPECT_EQ(pieces, data);
  uint8_t two[2];
  // After the seek, decoding must start at key byte 14 % 4 = 2, so the key's place follows the
  // position and not the number of bytes read so far.
  ASSERT_EQ(archive.Seek(h, 14, 0), 1);
  ASSERT_EQ(archive.Read(h, two, 2), 1);
  EXPECT_EQ(two[0], data[14]);
  EXPECT_EQ(two[1], data[15]);
}

TEST(FastFile, WildcardSearch) {
  const Bytes bytes = MakeArchive({{"A.TXT", {1}}, {"b.wav", {2}}, {"dir\\c.txt", {3}}, {"D.Txt", {4}}});
  CFastFile archive;
  EXPECT_EQ(archive.FindFirst("*"), nullptr);
  EXPECT_EQ(archive.GetLastError(), kFastFileNotOpen);
  EXPECT_EQ(archive.FindNext(), nullptr);
  EXPECT_EQ(archive.GetLastError(), kFastFileNotOpen);
  ASSERT_EQ(archive.OpenMemory("x", bytes.data(), static_cast<uint32_t>(bytes.size()), 1), 0);
  // The archive is open but no search was started, which is a different error from the closed
  // archive above.
  EXPECT_EQ(archive.FindNext(), nullptr);
  EXPECT_EQ(archive.GetLastError(), kFastFileNoPattern);
  std::vector<std::string> found;
  for (const char* n = archive.FindFirst("*.TXT"); n; n = archive.FindNext()) found.push_back(n);
  // The star also matches separators, so a member inside a folder is found, and case is ignored.
  // Names come back as stored, in directory order.
  EXPECT_EQ(found, (std::vector<std::string>{"A.TXT", "dir\\c.txt", "D.Txt"}));
  EXPECT_EQ(archive.GetLastError(), kFastFileNoMatch);
  // Running out of matches ends the search, so a further call reports a missing pattern and no
  // longer a missing match.
  EXPECT_EQ(archive.FindNext(), nullptr);
  EXPECT_EQ(archive.GetLastError(), kFastFileNoPattern);
  // Stars in a row act as one, and the question mark takes exactly one character, here the b.
  EXPECT_STREQ(archive.FindFirst("**?.wav"), "b.wav");
  EXPECT_EQ(archive.GetLastError(), 0);
  EXPECT_EQ(archive.FindFirst(""), nullptr);
  EXPECT_EQ(archive.GetLastError(), kFastFileNoPattern);

  // An archive without members is valid: a header and a trailer, 30 bytes in all.
  const Bytes none = MakeArchive({});
  // Opens over the archive already in use, with no Close between them.
  ASSERT_EQ(archive.OpenMemory("x", none.data(), static_cast<uint32_t>(none.size()), 1), 0);
  EXPECT_EQ(archive.OpenMember("A.TXT"), kFastFileNotFound);
  EXPECT_EQ(archive.FindFirst("*"), nullptr);
  EXPECT_EQ(archive.GetLastError(), kFastFileNoMatch);
}

TEST(FastFile, ClosedArchiveAndReopening) {
  CFastFile archive;
  uint8_t byte;
  EXPECT_EQ(archive.OpenMember("a"), kFastFileNotOpen);
  EXPECT_EQ(archive.CloseMember(1), kFastFileNotOpen);
  EXPECT_EQ(archive.Read(1, &byte, 1), 0);
  EXPECT_EQ(archive.GetLastError(), kFastFileNotOpen);
  EXPECT_EQ(archive.Seek(1, 0, 0), 0);
  // Tell can only answer 0 here, so the last error carries the failure.
  EXPECT_EQ(archive.Tell(1), 0u);
  EXPECT_EQ(archive.GetLastError(), kFastFileNotOpen);

  TempFolder folder("fastfile");
  const std::string path = folder.Write("A.DAT", MakeArchive(kMembers));
  for (int pass = 0; pass < 2; ++pass) {
    ASSERT_EQ(archive.Open(path.c_str(), 1), 0) << pass;
    // There is one slot and the first pass leaves it open, so getting 1 again shows that opening
    // released the old slots.
    EXPECT_EQ(archive.OpenMember("LEEME.TXT"), 1) << pass;  // the second open started afresh
  }
  // A failed open leaves the object closed, not with the earlier archive.
  EXPECT_EQ(archive.Open(folder.WindowsPath("none.dat").c_str(), 1), kFastFileOpenFailed);
  EXPECT_EQ(archive.OpenMember("LEEME.TXT"), kFastFileNotOpen);
  // The file is good; a negative slot count alone makes the open fail, and it is reported as a
  // lack of memory.
  EXPECT_EQ(archive.Open(path.c_str(), -1), kFastFileNoMemory);
}

TEST(FastFile, ProgramResourceWinsOverTheFile) {
  TempFolder folder("fastfile");
  const std::string path = folder.Write("Cajas_Info.DAT", MakeArchive({{"from_file", {1}}}));
  // Static, like the name below, because the registered entry points at these bytes and they must
  // outlive the test.
  static const Bytes resource = MakeArchive({{"from_resource", {2}}});
  static std::string name;
  // Assigned apart from the declaration because a static's initialiser runs only once, while the
  // path is made anew on each run of the test.
  name = path;
  const HostResource table[] = {{kFastFileResourceType, name.c_str(), resource.data(),
                                 static_cast<uint32_t>(resource.size())}};
  HostRegisterResources(table, 1);
  CFastFile archive;
  ASSERT_EQ(archive.Open(path.c_str(), 1), 0);
  // The two archives hold different member names, so the lookup shows which one was opened.
  EXPECT_EQ(archive.OpenMember("from_file"), kFastFileNotFound);
  EXPECT_EQ(ReadWhole(archive, "from_resource"), Bytes{2});
}

}  // namespace
