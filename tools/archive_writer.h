// Writers for the two archive formats the engine reads: the general archive
// (CFastFile) and the image archive (CGFXFile).
//
// Rules: Build* functions produce the archive's bytes in memory and answer 0
// or a negative ArchiveWriterError, leaving *out empty on failure; Write*
// do the same and then write the bytes to a host path. Members and entries
// keep the order given: the directory lists them in that order and their
// data follows the directory in the same order.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

enum ArchiveWriterError : int32_t {
  kArchiveTooManyMembers = -1,  // above the format's count
  kArchiveNoMembers = -2,       // the image archive needs at least one entry
  kArchiveBadName = -3,         // empty, holds a NUL, or too long for the layout
  kArchiveTooLarge = -4,        // an offset or size would not fit 32 bits
  kArchiveBadEntry = -5,        // inconsistent image entry (palette size, coding)
  kArchiveWriteFailed = -6,
  kArchiveCodingFailed = -7,
};

// ---- general archive ---------------------------------------------------------

struct FastArchiveMember {
  std::string name;  // '/' or '\' separators; stored as given
  std::vector<uint8_t> data;
};

// Header, directory, member data, then the CRC-32 trailer. key 0 stores the
// data plain; otherwise byte i of each member is XORed with key byte (i mod 4).
int32_t BuildFastArchive(const std::vector<FastArchiveMember>& members, uint32_t key, std::vector<uint8_t>* out);
int32_t WriteFastArchive(const char* path, const std::vector<FastArchiveMember>& members, uint32_t key);

// ---- image archive -------------------------------------------------------------

enum class GFXArchiveLayout { kOld, kVersion2, kVersion3 };

// Data codings of info byte 5, bits 3-4.
enum GFXDataCoding : uint8_t { kGFXCodingRaw = 0, kGFXCodingJPEG = 1, kGFXCodingZlib = 2 };

struct GFXArchiveEntry {
  std::string name;
  uint8_t info[47] = {};          // written as it is
  std::vector<uint8_t> palette;   // empty (no "pal " chunk) or 1024 bytes
  std::vector<uint8_t> data;      // the picture data, already coded
};

struct GFXImageDescription {
  uint16_t width = 0;
  uint16_t height = 0;
  uint8_t bits = 24;  // 8, 16, 24 or 32
  GFXDataCoding coding = kGFXCodingRaw;
  int16_t hotX = 0;
  int16_t hotY = 0;
  int16_t keyX = -1;  // colour-key point; -1 none
  int16_t keyY = -1;
};

// The 47-byte info block: sizes, bits, flags (bit 0 palette, bits 3-4
// coding), hot spot, colour-key point, packed and raw data sizes.
void MakeGFXInfo(const GFXImageDescription& description, bool hasPalette, uint32_t packedSize, uint32_t rawSize,
                 uint8_t info[47]);

// A complete entry. For the raw and zlib codings payload holds the pixel
// rows (width x height x bits / 8 bytes, top row first), which zlib packs
// here; for JPEG it is the JFIF stream itself. palette: null or 1024 bytes.
int32_t MakeGFXEntry(const std::string& name, const GFXImageDescription& description,
                     const std::vector<uint8_t>& payload, const uint8_t* palette, GFXArchiveEntry* out);

// Header, directory, then each entry: "info", 47, the info block, "pal " and
// the palette when the entry has one (its info flags must announce it; flags
// that announce a palette the entry lacks are written as they are), "data"
// and the data. The old and
// version-2 layouts keep a single data size, so they refuse zlib entries
// (their reader could not learn the unpacked size).
int32_t BuildGFXArchive(GFXArchiveLayout layout, const std::vector<GFXArchiveEntry>& entries,
                        std::vector<uint8_t>* out);
int32_t WriteGFXArchive(const char* path, GFXArchiveLayout layout, const std::vector<GFXArchiveEntry>& entries);
