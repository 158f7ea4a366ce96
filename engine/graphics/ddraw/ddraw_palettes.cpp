// The DirectDraw driver's palette slots: the 3-3-2 default, palettes read
// from bitmap resources, BMP files, RIFF "PAL data" files, general-archive
// members and image-archive entries, and the driver's 256 entries with the
// display palette they are applied to.
//
// Every loader fills a local 256-entry palette (entries past the source's
// colours stay 0) and stores it whole with SetPaletteEntries; none touches
// the display palette, which only ApplyPalette sets.
#include <cstring>

#include "engine/base/fast_file.h"
#include "engine/base/gfx_file.h"
#include "engine/graphics/ddraw/ddraw_driver.h"
#include "engine/graphics/ddraw/ddraw_images.h"
#include "engine/graphics/graphics.h"
#include "platform/file_mapping.h"
#include "platform/resources.h"

namespace {

// The file header comes only in BMP files; a bitmap resource starts directly at the information
// header. Offsets such as 14 (bits per pixel) and 32 (colours used) below count from the
// information header.
constexpr int kBitmapFileHeaderBytes = 14;
constexpr int kBitmapInfoHeaderBytes = 40;
constexpr int kPalFileHeaderBytes = 20;  // "RIFF", size, "PAL data", chunk size

// Both readers assemble little-endian values byte by byte, so the pointer needs no alignment. The
// bytes 00 03 read as 0x300.
uint16_t ReadU16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }
uint32_t ReadU32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
         static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
}

// Packs red into the low byte, then green and blue, leaving the top byte 0: Entry(255, 128, 0) is
// 0x000080FF.
uint32_t Entry(uint8_t red, uint8_t green, uint8_t blue) {
  return static_cast<uint32_t>(red) | static_cast<uint32_t>(green) << 8 |
         static_cast<uint32_t>(blue) << 16;
}

// Bitmap colour entries are blue, green, red, unused.
void ConvertBitmapEntries(const uint8_t* source, int count, uint32_t (&entries)[256]) {
  // Writes only the first count entries, so a caller with fewer than 256 must have zeroed the
  // array beforehand. The source must hold 4 * count bytes.
  for (int i = 0; i < count; ++i) {
    entries[i] = Entry(source[4 * i + 2], source[4 * i + 1], source[4 * i]);
  }
}

// The colour count of a bitmap information header: colours used, or
// 1 << bits when 0; never more than a palette holds.
int BitmapColourCount(const uint8_t* infoHeader) {
  // Callers refuse more than 8 bits before asking, which keeps the shift in range. With 4 bits and
  // 0 colours used the count is 16; a stated 300 is cut to 256.
  const uint32_t bits = ReadU16(infoHeader + 14);
  uint32_t used = ReadU32(infoHeader + 32);
  if (used == 0) used = 1u << bits;
  return used > 256 ? 256 : static_cast<int>(used);
}

// The common end of the loaders. It stores through the driver table's slot, and any failure there
// is reported as kGraphicsPaletteNotSet, whatever the slot's own code was.
int StorePalette(const uint32_t (&entries)[256]) {
  if (GraphicsDriverTable.SetPaletteEntries(0, 256, entries) != 0) return SetGraphicsLastError(kGraphicsPaletteNotSet);
  return SetGraphicsLastError(0);
}

// The RIFF palette after its 20 header bytes: version 0x300, 256 entries
// of red, green, blue, flags. readMore reads exactly count bytes or fails.
template <typename Reader>
int ReadRiffPalette(const uint8_t (&header)[kPalFileHeaderBytes], Reader readMore) {
  // The second comparison covers two adjacent four-byte tags at once, the form type "PAL " and the
  // chunk name "data".
  if (std::memcmp(header, "RIFF", 4) != 0 || std::memcmp(header + 8, "PAL data", 8) != 0) {
    return SetGraphicsLastError(kGraphicsBadFileFormat);
  }
  // Two 16-bit values: the version, then the entry count. Palettes of any other length are
  // refused, so the loop below always has 256 entries to convert.
  uint8_t counts[4];
  if (!readMore(counts, sizeof counts)) return SetGraphicsLastError(kGraphicsReadFailed);
  if (ReadU16(counts) != 0x300 || ReadU16(counts + 2) != 256) return SetGraphicsLastError(kGraphicsBadFileFormat);
  uint8_t raw[kGFXPaletteBytes];
  if (!readMore(raw, sizeof raw)) return SetGraphicsLastError(kGraphicsReadFailed);
  uint32_t entries[256];
  // Red comes first here, unlike in bitmaps, and the fourth byte, the flags, is dropped.
  for (int i = 0; i < 256; ++i) entries[i] = Entry(raw[4 * i], raw[4 * i + 1], raw[4 * i + 2]);
  return StorePalette(entries);
}

// ReadFile succeeds at the end of a file while delivering fewer bytes, so the count is compared as
// well. The reader only borrows the handle; the function that opened it closes it.
struct FileReader {
  HANDLE file;
  bool operator()(void* buffer, DWORD count) const {
    DWORD got = 0;
    return ReadFile(file, buffer, count, &got, nullptr) && got == count;
  }
};

// A null path gives the same value as a failed open, so callers need a single test.
HANDLE OpenForReading(const char* path) {
  if (path == nullptr) return INVALID_HANDLE_VALUE;
  return CreateFileA(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
}

}  // namespace

// Uses the same 3-3-2 formula as the driver's open, so setting the default brings back the
// starting colours. Index 28 (binary 000 111 00) is full green; index 255 is white.
void FillDefaultPaletteEntries(uint32_t (&entries)[256]) {
  for (uint32_t i = 0; i < 256; ++i) {
    entries[i] = Entry(static_cast<uint8_t>(((i >> 5) & 7) * 255 / 7),
                       static_cast<uint8_t>(((i >> 2) & 7) * 255 / 7),
                       static_cast<uint8_t>((i & 3) * 255 / 3));
  }
}

int DDSetDefaultPalette() {
  uint32_t entries[256];
  FillDefaultPaletteEntries(entries);
  return StorePalette(entries);
}

// Reads the colour table in place from the resource's memory. The checks run from the outside in:
// the fixed header must fit, then the stated header size, then the colours after it.
int DDLoadPaletteFromResource(const char* bitmapName) {
  const HostResource* resource =
      bitmapName != nullptr ? HostFindResource(HOST_RT_BITMAP, bitmapName) : nullptr;
  if (resource == nullptr) return SetGraphicsLastError(kGraphicsResourceNotFound);
  if (resource->data == nullptr || resource->size < kBitmapInfoHeaderBytes) {
    return SetGraphicsLastError(kGraphicsResourceEmpty);
  }
  const uint8_t* data = resource->data;
  const uint32_t headerSize = ReadU32(data);
  // The upper bound also keeps the unsigned subtraction below from wrapping around.
  if (headerSize < kBitmapInfoHeaderBytes || headerSize > resource->size) {
    return SetGraphicsLastError(kGraphicsBadBitmapHeader);
  }
  if (ReadU16(data + 14) > 8) return SetGraphicsLastError(kGraphicsPaletteSourceTooDeep);
  // The count is capped at 256 and the entries must lie inside the resource.
  const int count = BitmapColourCount(data);
  // Dividing the remaining bytes avoids multiplying the count. A 1064-byte resource with a 40-byte
  // header leaves 1024 bytes, just enough for 256 entries.
  if ((resource->size - headerSize) / 4 < static_cast<uint32_t>(count)) {
    return SetGraphicsLastError(kGraphicsBadBitmapHeader);
  }
  uint32_t entries[256] = {};
  ConvertBitmapEntries(data + headerSize, count, entries);
  return StorePalette(entries);
}

// After the file is open each failure only sets result, so every path reaches the one CloseHandle.
int DDLoadPaletteFromBMP(const char* path) {
  HANDLE file = OpenForReading(path);
  if (file == INVALID_HANDLE_VALUE) return SetGraphicsLastError(kGraphicsFileNotOpened);
  const FileReader read{file};
  uint8_t headers[kBitmapFileHeaderBytes + kBitmapInfoHeaderBytes];
  int result = 0;
  uint8_t raw[kGFXPaletteBytes];
  const uint8_t* info = headers + kBitmapFileHeaderBytes;
  if (!read(headers, sizeof headers)) {
    result = kGraphicsReadFailed;
  } else if (ReadU32(info) != kBitmapInfoHeaderBytes) {
    // The header must be exactly 40 bytes, because the colours are read straight on from byte 54
    // without a seek.
    result = kGraphicsBadBitmapHeader;
  } else if (ReadU16(info + 14) > 8) {
    result = kGraphicsPaletteSourceTooDeep;
  } else {
    const int count = BitmapColourCount(info);
    // The count is at most 256, so at most 1024 bytes are read.
    if (!read(raw, static_cast<DWORD>(4 * count))) {
      result = kGraphicsReadFailed;
    } else {
      uint32_t entries[256] = {};
      ConvertBitmapEntries(raw, count, entries);
      result = StorePalette(entries);
    }
  }
  CloseHandle(file);
  // Records the result again after the handle is closed, so the last error matches the returned
  // code.
  return SetGraphicsLastError(result);
}

int DDLoadPaletteFromPALFile(const char* path) {
  HANDLE file = OpenForReading(path);
  if (file == INVALID_HANDLE_VALUE) return SetGraphicsLastError(kGraphicsFileNotOpened);
  const FileReader read{file};
  uint8_t header[kPalFileHeaderBytes];
  // ReadRiffPalette continues with the same reader, so its first read starts at byte 20, right
  // after the header.
  const int result = read(header, sizeof header) ? ReadRiffPalette(header, read) : kGraphicsReadFailed;
  CloseHandle(file);
  return SetGraphicsLastError(result);
}

// Owns the archive object for this one load. The member loader closes its member before returning,
// so the archive can be deleted straight after.
int DDLoadPaletteFromFastFile(const char* archive, const char* member) {
  CFastFile* file = NewCollected<CFastFile>();
  if (file == nullptr) return SetGraphicsLastError(kGraphicsNoMemory);
  if (file->Open(archive, 1) < 0) {
    delete file;
    return SetGraphicsLastError(kGraphicsArchiveNotOpened);
  }
  const int result = DDLoadPaletteFromFastFileMember(file, member);
  delete file;
  return SetGraphicsLastError(result);
}

// Accepts either a RIFF palette or an 8-bit BMP, told apart by the first bytes. The caller keeps
// the archive; only the member is opened and closed here.
int DDLoadPaletteFromFastFileMember(CFastFile* archive, const char* member) {
  if (archive == nullptr) return SetGraphicsLastError(kGraphicsNoFastFile);
  // A null name becomes -1 and so takes the same exit as a member that cannot be opened.
  const FastFileMember handle = member != nullptr ? archive->OpenMember(member) : -1;
  if (handle <= 0) return SetGraphicsLastError(kGraphicsFileNotOpened);
  auto read = [&](void* buffer, uint32_t count) { return archive->Read(handle, buffer, count) == 1; };
  // Twenty bytes are read before the format is known: exactly the RIFF header, and enough to see
  // the "BM" mark of a bitmap.
  uint8_t header[kPalFileHeaderBytes];
  int result = 0;
  if (!read(header, sizeof header)) {
    result = kGraphicsReadFailed;
  } else if (std::memcmp(header, "RIFF", 4) == 0) {
    result = ReadRiffPalette(header, read);
  } else if (header[0] != 'B' || header[1] != 'M') {
    result = kGraphicsBadFileFormat;
  } else {
    // 20 bytes hold the file header and the first 6 of the information header.
    uint8_t info[kBitmapInfoHeaderBytes];
    std::memcpy(info, header + kBitmapFileHeaderBytes, kPalFileHeaderBytes - kBitmapFileHeaderBytes);
    uint8_t raw[kGFXPaletteBytes];
    // The first read already delivered 20 - 14 = 6 bytes of the information header, so 34 of its
    // 40 are still to come.
    const uint32_t rest = kBitmapInfoHeaderBytes - (kPalFileHeaderBytes - kBitmapFileHeaderBytes);
    if (!read(info + (kPalFileHeaderBytes - kBitmapFileHeaderBytes), rest)) {
      result = kGraphicsReadFailed;
    } else if (ReadU32(info) < kBitmapInfoHeaderBytes || ReadU16(info + 12) != 1 ||
               ReadU16(info + 14) != 8 || (ReadU32(info + 32) != 0 && ReadU32(info + 32) != 256)) {
      // This path is stricter than the BMP file loader: one plane, exactly 8 bits, and a colour
      // count of 0 or 256, so a full table of 256 entries is always read.
      result = kGraphicsBadFileFormat;
    } else if (archive->Seek(handle, kBitmapFileHeaderBytes + static_cast<int32_t>(ReadU32(info)), 0) != 1 ||
               !read(raw, sizeof raw)) {
      // A longer information header is skipped whole: the colours follow it.
      result = kGraphicsReadFailed;
    } else {
      // Needs no zeroing, since all 256 entries are written.
      uint32_t entries[256];
      ConvertBitmapEntries(raw, 256, entries);
      result = StorePalette(entries);
    }
  }
  // Reached by every path once the member is open, whether or not the palette was stored.
  archive->CloseMember(handle);
  return SetGraphicsLastError(result);
}

// Same ownership as the fast-file loader, but this archive's Open signals success with 1, so
// anything else counts as a failure.
int DDLoadPaletteFromGFXFile(const char* archive, const char* entry) {
  CGFXFile* file = NewCollected<CGFXFile>();
  if (file == nullptr) return SetGraphicsLastError(kGraphicsNoMemory);
  if (file->Open(archive) != 1) {
    delete file;
    return SetGraphicsLastError(kGraphicsArchiveNotOpened);
  }
  const int result = DDLoadPaletteFromGFXEntry(file, entry);
  delete file;
  return SetGraphicsLastError(result);
}

int DDLoadPaletteFromGFXEntry(CGFXFile* archive, const char* entry) {
  if (archive == nullptr) return SetGraphicsLastError(kGraphicsNoGFXFile);
  // The selection must come first: GetPalette takes no name and works on the archive's current
  // image.
  if (entry == nullptr || archive->SelectImage(entry) != 1) return SetGraphicsLastError(kGraphicsFileNotOpened);
  uint8_t raw[kGFXPaletteSize];
  if (archive->GetPalette(raw) != 1) {
    // An entry without a palette is reported separately from a failed read, so a caller can tell
    // the two apart.
    return SetGraphicsLastError(archive->GetLastError() == kGFXFileNoPalette ? kGraphicsEntryHasNoPalette
                                                                           : kGraphicsReadFailed);
  }
  uint32_t entries[256];
  // These entries are stored red first, so ConvertBitmapEntries, which expects blue first, does
  // not fit here.
  for (int i = 0; i < 256; ++i) entries[i] = Entry(raw[4 * i], raw[4 * i + 1], raw[4 * i + 2]);
  return StorePalette(entries);
}

namespace {

// Testing first before count keeps 256 - first between 1 and 256. With first 250 at most 6 entries
// may follow; an empty range is refused.
int CheckPaletteRange(int first, int count) {
  if (first < 0 || first > 255) return kGraphicsBadPaletteFirst;
  if (count < 1 || count > 256 - first) return kGraphicsBadPaletteCount;
  return 0;
}

}  // namespace

// Changes only the driver's own copy; the screen's colours follow when DDApplyPalette is called.
// The range is checked before anything is written, so a refused call leaves the entries as they
// were.
int DDSetPaletteEntries(int first, int count, const uint32_t* entries) {
  const int check = CheckPaletteRange(first, count);
  if (check != 0) return SetGraphicsLastError(check);
  if (entries == nullptr) return SetGraphicsLastError(kGraphicsBadArgument);
  for (int i = 0; i < count; ++i) {
    const uint32_t e = entries[i];
    PALETTEENTRY& out = DDState.paletteEntries[first + i];
    out.peRed = static_cast<BYTE>(e);
    out.peGreen = static_cast<BYTE>(e >> 8);
    out.peBlue = static_cast<BYTE>(e >> 16);
    // The top byte of the caller's value is ignored and the flags are cleared, so no entry reaches
    // DirectDraw with special palette flags.
    out.peFlags = 0;
  }
  return SetGraphicsLastError(0);
}

int DDGetPaletteEntries(int first, int count, uint32_t* entries) {
  const int check = CheckPaletteRange(first, count);
  if (check != 0) return SetGraphicsLastError(check);
  if (entries == nullptr) return SetGraphicsLastError(kGraphicsBadArgument);
  for (int i = 0; i < count; ++i) {
    const PALETTEENTRY& e = DDState.paletteEntries[first + i];
    // Rebuilds the layout that DDSetPaletteEntries takes: red 1, green 2, blue 3 come back as
    // 0x00030201, with the flags in the top byte.
    entries[i] = Entry(e.peRed, e.peGreen, e.peBlue) | static_cast<uint32_t>(e.peFlags) << 24;
  }
  return SetGraphicsLastError(0);
}

// Sends part of the driver's entries to the display palette, which exists only when an 8-bit
// display was opened. That test comes first, so other depths get kGraphicsNoDisplayPalette even
// for a bad range.
int DDApplyPalette(int first, int count) {
  if (DDState.palette == nullptr) return SetGraphicsLastError(kGraphicsNoDisplayPalette);
  const int check = CheckPaletteRange(first, count);
  if (check != 0) return SetGraphicsLastError(check);
  // SetEntries expects its array to begin with the first entry to change, hence the offset
  // pointer: first 16 and count 8 copy entries 16 to 23 to the same indices.
  if (DDState.palette->SetEntries(0, static_cast<DWORD>(first), static_cast<DWORD>(count),
                                  &DDState.paletteEntries[first]) != DD_OK) {
    return SetGraphicsLastError(kGraphicsPaletteNotSet);
  }
  return SetGraphicsLastError(0);
}
