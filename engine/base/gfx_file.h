// The image archive: a file of named picture entries read with positioned
// reads; only its directory is kept in memory.
//
// Layout (little-endian): "GFX Data File." 0x1A, then u16 A. A other than
// 0xAFE1 is the entry count of the old layout (32-byte names); 0xAFE1 is
// followed by a u16 version (2: 64-byte names; 3: u16 length and that many
// bytes) and a signed u16 count, 1..28671 in every layout. Each directory
// entry ends with the u32 file offset of its entry: "info", u32 47, the
// 47-byte info block, then "pal " and 1024 palette bytes when bit 0 of info
// byte 5 says so, then "data" and the picture data. Old and version-2
// archives store one size only: info bytes 19..22 are read as a copy of
// bytes 15..18.
//
// Rules: operations answer 1 (or a name) on success and 0 (or null) on
// failure, with the GFXFileError in the last error. One entry is selected at
// a time; selecting reads its info and palette and leaves the file at its
// picture data, which ReadImageData then reads piece by piece. A read that
// cannot deliver every byte asked for fails, on the header, the chunks and
// the picture data alike. Names returned point into the directory copy and
// stay valid until Close; '\' in stored names reads as '/'. Main thread
// only; one load at a time per object.
#pragma once

#include <cstdint>

#include "engine/base/collector.h"
#include "platform/win32.h"

enum GFXFileError : int32_t {
  kGFXFileOpenFailed = -1,
  kGFXFileReadFailed = -2,
  kGFXFileBadFormat = -3,
  kGFXFileBadVersion = -4,
  kGFXFileNotFound = -5,
  kGFXFileNotOpen = -6,
  kGFXFileBadCount = -7,
  kGFXFileNoPattern = -8,
  kGFXFileNoMoreEntries = -9,
  kGFXFileNoMemory = -10,
  kGFXFileNoSelection = -11,
  kGFXFileNoPalette = -12,
};

enum class GFXFileLayout { kOld, kVersion2, kVersion3 };

constexpr uint32_t kGFXInfoSize = 47;
constexpr uint32_t kGFXPaletteSize = 1024;
constexpr uint16_t kGFXExtendedHeader = 0xAFE1;
constexpr int32_t kGFXMaxEntries = 28671;
constexpr uint32_t kGFXMaxNameLength = 2040;  // version 3
constexpr uint32_t kGFXOldNameField = 32;
constexpr uint32_t kGFXVersion2NameField = 64;

class CGFXFile : public CGCObject {
 public:
  GC_RUNTIME_CLASS(CGFXFile)

  CGFXFile();
  ~CGFXFile() override;

  [[nodiscard]] int32_t Open(const char* name);
  // The same over an archive already in memory; the bytes are the caller's
  // and must outlive the archive. name is only kept for GetName.
  [[nodiscard]] int32_t OpenMemory(const char* name, const void* data, uint32_t size);
  // Releases everything; always 1.
  int32_t Close();

  [[nodiscard]] const char* GetName() const;
  [[nodiscard]] int32_t GetLastError() const { return m_lastError; }

  [[nodiscard]] int32_t SelectImage(const char* name);
  // Walk every entry in stored order, selecting each.
  [[nodiscard]] const char* FirstImage();
  [[nodiscard]] const char* NextImage();
  // The same over the entries that match a wildcard pattern.
  [[nodiscard]] const char* FindFirst(const char* pattern);
  [[nodiscard]] const char* FindNext();

  // The selected entry's blocks; on failure the block is filled with zeros.
  [[nodiscard]] int32_t GetImageInfo(uint8_t info[kGFXInfoSize]);
  [[nodiscard]] int32_t GetPalette(uint8_t palette[kGFXPaletteSize]);
  // The next count bytes of the picture data. Fewer bytes left than count
  // fails with kGFXFileReadFailed, and the part of the buffer not read is
  // zeroed.
  [[nodiscard]] int32_t ReadImageData(void* buffer, uint32_t count);

 private:
  struct DirectoryEntry {
    uint32_t nameLength;
    char* name;  // inside m_names
    uint32_t offset;
  };

  int32_t Fail(int32_t code);
  int32_t SetError(int32_t code);
  int32_t Begin(const char* name);
  int32_t ReadHeaderAndDirectory();
  int32_t ReadEntry(int32_t index);
  void Unselect();
  // Reads exactly count bytes at the current position.
  bool ReadExact(void* buffer, uint32_t count, uint32_t* got = nullptr);
  bool SeekTo(uint64_t position);

  HANDLE m_file = nullptr;
  const uint8_t* m_memory = nullptr;  // an archive opened from memory
  uint32_t m_memorySize = 0;
  uint64_t m_memoryPosition = 0;
  int32_t m_lastError = 0;
  int32_t m_entryCount = 0;
  GFXFileLayout m_layout = GFXFileLayout::kOld;
  char* m_name = nullptr;
  char* m_pattern = nullptr;
  int32_t m_searchCount = -1;
  int32_t m_searchIndex = -1;  // entry of the last match returned
  int32_t m_selected = -1;
  const char* m_selectedName = nullptr;
  bool m_hasPalette = false;
  uint8_t m_info[kGFXInfoSize] = {};
  uint8_t m_palette[kGFXPaletteSize] = {};
  DirectoryEntry* m_directory = nullptr;
  char* m_names = nullptr;
};
