// The image archive reader.
#include "engine/base/gfx_file.h"

#include <cstring>
#include <new>

#include "engine/base/fast_file.h"
#include "engine/base/strings.h"
#include "platform/file_mapping.h"

namespace {

constexpr char kMagic[15] = {'G', 'F', 'X', ' ', 'D', 'a', 't', 'a', ' ', 'F', 'i', 'l', 'e', '.', 0x1A};
// Both distances run from the start of an entry: 4 + 4 + 47 bytes, and then 4 + 1024 more when a
// palette chunk is present.
constexpr uint32_t kDataAfterInfo = 55;       // "info", length, info block
constexpr uint32_t kDataAfterPalette = 1083;  // the same, then "pal " and the palette

uint16_t U16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }
// Low byte first, whatever the machine's own order. The casts come before the shifts because a
// byte of 0x80 or more shifted by 24 would not fit in int.
uint32_t U32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
         static_cast<uint32_t>(p[3]) << 24;
}

char* CopyString(const char* s) {
  size_t length = std::strlen(s);
  char* copy = new (std::nothrow) char[length + 1];
  if (copy) std::memcpy(copy, s, length + 1);
  return copy;
}

void SlashesForward(char* s) {
  for (; *s; ++s)
    if (*s == '\\') *s = '/';
}

}  // namespace

CGFXFile::CGFXFile() = default;

CGFXFile::~CGFXFile() { Close(); }

// Works on an object that is already closed. The data given to OpenMemory stays the caller's and
// is only forgotten here, while the name strings are freed, so pointers returned earlier by
// GetName or the image searches end with this call.
int32_t CGFXFile::Close() {
  if (m_file) CloseHandle(m_file);
  m_file = nullptr;
  m_memory = nullptr;
  m_memorySize = 0;
  m_memoryPosition = 0;
  delete[] m_directory;
  m_directory = nullptr;
  delete[] m_names;
  m_names = nullptr;
  delete[] m_name;
  m_name = nullptr;
  delete[] m_pattern;
  m_pattern = nullptr;
  m_entryCount = 0;
  m_layout = GFXFileLayout::kOld;
  m_searchCount = -1;
  m_searchIndex = -1;
  Unselect();
  m_lastError = 0;
  return 1;
}

void CGFXFile::Unselect() {
  m_selected = -1;
  m_selectedName = nullptr;
  m_hasPalette = false;
  std::memset(m_info, 0, sizeof m_info);
  std::memset(m_palette, 0, sizeof m_palette);
}

// For failures while opening: everything is released. The code is stored after Close, which resets
// m_lastError.
int32_t CGFXFile::Fail(int32_t code) {
  Close();
  m_lastError = code;
  return 0;
}

// For failures on an open archive, which stays open. Returning 0 lets callers write the error and
// the return in one statement.
int32_t CGFXFile::SetError(int32_t code) {
  m_lastError = code;
  return 0;
}

// True only when all count bytes arrived; got receives the number that did. A failed ReadFile
// counts as 0 bytes, and a file that ends early succeeds with fewer, so the comparison at the end
// is what detects both.
bool CGFXFile::ReadExact(void* buffer, uint32_t count, uint32_t* got) {
  uint32_t done = 0;
  if (m_file) {
    DWORD read = 0;
    if (!ReadFile(m_file, buffer, count, &read, nullptr)) read = 0;
    done = read;
  } else if (m_memory) {
    // SeekTo accepts a memory position past the end, so the subtraction must not run there: it
    // would wrap to a huge remainder.
    const uint64_t left = m_memoryPosition < m_memorySize ? m_memorySize - m_memoryPosition : 0;
    done = left < count ? static_cast<uint32_t>(left) : count;
    if (done) std::memcpy(buffer, m_memory + m_memoryPosition, done);
    m_memoryPosition += done;
  }
  if (got) *got = done;
  return done == count;
}

bool CGFXFile::SeekTo(uint64_t position) {
  if (m_memory) {
    m_memoryPosition = position;
    return true;
  }
  LONG high = static_cast<LONG>(position >> 32);
  DWORD low = SetFilePointer(m_file, static_cast<LONG>(static_cast<uint32_t>(position)), &high, FILE_BEGIN);
  // 0xFFFFFFFF can also be the low half of a valid position, so only the error code tells failure
  // from success.
  return !(low == INVALID_SET_FILE_POINTER && ::GetLastError() != ERROR_SUCCESS);
}

int32_t CGFXFile::Begin(const char* name) {
  Close();
  m_name = CopyString(name ? name : "");
  if (!m_name) return Fail(kGFXFileNoMemory);
  return 1;
}

int32_t CGFXFile::Open(const char* name) {
  if (!Begin(name)) return 0;
  HANDLE file = CreateFileA(m_name, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_FLAG_RANDOM_ACCESS,
                            nullptr);
  if (file == INVALID_HANDLE_VALUE) return Fail(kGFXFileOpenFailed);
  m_file = file;
  return ReadHeaderAndDirectory();
}

// The data is not copied: it must stay in place and unchanged until Close.
int32_t CGFXFile::OpenMemory(const char* name, const void* data, uint32_t size) {
  if (!Begin(name)) return 0;
  static const uint8_t kNothing = 0;
  if (!data && size) return Fail(kGFXFileOpenFailed);
  // Null data of size 0 counts as an empty archive: it gets a non-null pointer, and the header
  // read then fails with kGFXFileReadFailed.
  m_memory = data ? static_cast<const uint8_t*>(data) : &kNothing;
  m_memorySize = size;
  m_memoryPosition = 0;
  return ReadHeaderAndDirectory();
}

// Checks the header, then walks the directory twice, first to check and measure it, then to fill
// m_directory and m_names. Failures go through Fail, which frees partial results. Image offsets
// are not checked here; ReadEntry finds a bad one when it reads there.
int32_t CGFXFile::ReadHeaderAndDirectory() {
  uint8_t header[15];
  if (!ReadExact(header, sizeof header)) return Fail(kGFXFileReadFailed);
  if (std::memcmp(header, kMagic, sizeof kMagic) != 0) return Fail(kGFXFileBadFormat);
  uint8_t word[2];
  if (!ReadExact(word, 2)) return Fail(kGFXFileReadFailed);
  int32_t count = U16(word);
  m_layout = GFXFileLayout::kOld;
  // In the old layout this word is the count itself. The marker value means that a version and
  // then the real count follow.
  if (count == kGFXExtendedHeader) {
    if (!ReadExact(word, 2)) return Fail(kGFXFileReadFailed);
    const uint16_t version = U16(word);
    if (version == 2) {
      m_layout = GFXFileLayout::kVersion2;
    } else if (version == 3) {
      m_layout = GFXFileLayout::kVersion3;
    } else {
      return Fail(kGFXFileBadVersion);
    }
    if (!ReadExact(word, 2)) return Fail(kGFXFileReadFailed);
    // Read as signed, so 0xFFFF becomes -1 and fails the range check below.
    count = static_cast<int16_t>(U16(word));
  }
  if (count < 1 || count > kGFXMaxEntries) return Fail(kGFXFileBadCount);
  // The header takes 15 + 2 bytes in the old layout and 15 + 2 + 2 + 2 in the others. The second
  // walk seeks back to this position.
  const uint64_t directoryStart = m_layout == GFXFileLayout::kOld ? 17 : 21;
  const uint32_t field = m_layout == GFXFileLayout::kOld ? kGFXOldNameField : kGFXVersion2NameField;

  // Reads one directory entry into name (NUL-terminated) and offset; 0 or
  // the failure code.
  char name[kGFXMaxNameLength + 1];
  auto readEntry = [&](uint32_t* length, uint32_t* offset) -> int32_t {
    uint8_t raw[4];
    if (m_layout == GFXFileLayout::kVersion3) {
      if (!ReadExact(raw, 2)) return kGFXFileReadFailed;
      *length = U16(raw);
      if (*length == 0 || *length > kGFXMaxNameLength) return kGFXFileBadFormat;
      if (!ReadExact(name, *length)) return kGFXFileReadFailed;
    } else {
      // A fixed field may be filled to its last byte without a terminator, hence strnlen and the 0
      // added below. The field must not be longer than kGFXMaxNameLength, or it would overrun
      // name.
      if (!ReadExact(name, field)) return kGFXFileReadFailed;
      *length = static_cast<uint32_t>(strnlen(name, field));
    }
    name[*length] = 0;
    if (!ReadExact(raw, 4)) return kGFXFileReadFailed;
    *offset = U32(raw);
    return 0;
  };

  // The first walk sizes the copy, so a directory that claims more than the
  // file holds fails before anything large is allocated.
  size_t nameBytes = 0;
  for (int32_t i = 0; i < count; ++i) {
    uint32_t length = 0, offset = 0;
    if (int32_t code = readEntry(&length, &offset)) return Fail(code);
    nameBytes += length + 1;
  }
  m_directory = new (std::nothrow) DirectoryEntry[static_cast<size_t>(count)];
  m_names = new (std::nothrow) char[nameBytes];
  // Either allocation may have succeeded alone; Fail releases whichever did.
  if (!m_directory || !m_names) return Fail(kGFXFileNoMemory);
  if (!SeekTo(directoryStart)) return Fail(kGFXFileReadFailed);
  char* out = m_names;
  // Must meet the same lengths as the first walk, since m_names was sized from them. Names are
  // packed one after another, each with its terminator, and the entries point into that block.
  for (int32_t i = 0; i < count; ++i) {
    uint32_t length = 0, offset = 0;
    if (int32_t code = readEntry(&length, &offset)) return Fail(code);
    std::memcpy(out, name, length + 1);
    for (uint32_t k = 0; k < length; ++k)
      if (out[k] == '\\') out[k] = '/';
    m_directory[i] = DirectoryEntry{length, out, offset};
    out += length + 1;
  }
  // Set last, so the lookups see no entries until the directory is complete.
  m_entryCount = count;
  m_lastError = 0;
  return 1;
}

const char* CGFXFile::GetName() const { return (m_file || m_memory) && m_name ? m_name : ""; }

// Reads the entry's chunks and selects it; 0 or the failure code, after
// which nothing is selected.
int32_t CGFXFile::ReadEntry(int32_t index) {
  // Clearing first means that a failure further down leaves no selection. On success the read
  // position stands just behind the "data" tag, where ReadImageData goes on.
  Unselect();
  const uint64_t offset = m_directory[index].offset;
  uint8_t chunk[8];
  if (!SeekTo(offset) || !ReadExact(chunk, 8)) return kGFXFileReadFailed;
  if (std::memcmp(chunk, "info", 4) != 0 || U32(chunk + 4) != kGFXInfoSize) return kGFXFileBadFormat;
  uint8_t info[kGFXInfoSize];
  if (!ReadExact(info, kGFXInfoSize)) return kGFXFileReadFailed;
  // The older layouts get bytes 15 to 18 repeated at 19 to 22, so the info block handed out has
  // those bytes filled for each layout.
  if (m_layout != GFXFileLayout::kVersion3) std::memcpy(info + 19, info + 15, 4);
  uint64_t dataAt = offset + kDataAfterInfo;
  bool hasPalette = (info[5] & 1) != 0;
  if (hasPalette) {
    if (!ReadExact(chunk, 4)) return kGFXFileReadFailed;
    if (std::memcmp(chunk, "pal ", 4) == 0) {
      // The palette goes straight into the member, so each later failure has to clear it again.
      // The info block waits in a local copy until all checks have passed.
      if (!ReadExact(m_palette, kGFXPaletteSize)) {
        std::memset(m_palette, 0, sizeof m_palette);
        return kGFXFileReadFailed;
      }
      dataAt = offset + kDataAfterPalette;
    } else {
      // The flag promised a palette but another chunk follows. The bit is cleared so that
      // GetImageInfo agrees with GetPalette.
      hasPalette = false;
      info[5] &= static_cast<uint8_t>(~1u);
    }
  }
  // The seek is needed because the 4 bytes just tested for "pal " may already have been the "data"
  // tag.
  if (!SeekTo(dataAt) || !ReadExact(chunk, 4)) {
    std::memset(m_palette, 0, sizeof m_palette);
    return kGFXFileReadFailed;
  }
  if (std::memcmp(chunk, "data", 4) != 0) {
    std::memset(m_palette, 0, sizeof m_palette);
    return kGFXFileBadFormat;
  }
  std::memcpy(m_info, info, sizeof m_info);
  m_hasPalette = hasPalette;
  m_selected = index;
  m_selectedName = m_directory[index].name;
  return 0;
}

// The first entry with a matching name wins. If it cannot be read, the search ends with that error
// instead of trying later ones.
int32_t CGFXFile::SelectImage(const char* name) {
  if (!m_file && !m_memory) return SetError(kGFXFileNotOpen);
  for (int32_t i = 0; i < m_entryCount; ++i) {
    if (CompareMemberNames(m_directory[i].name, name) != 0) continue;
    if (int32_t code = ReadEntry(i)) return SetError(code);
    m_lastError = 0;
    return 1;
  }
  Unselect();
  return SetError(kGFXFileNotFound);
}

const char* CGFXFile::FirstImage() {
  m_selected = -1;
  return NextImage();
}

// Continues from the selected entry, so SelectImage and the pattern search also move this walk.
// Past the last entry nothing is selected, and another call starts again at entry 0.
const char* CGFXFile::NextImage() {
  if (!m_file && !m_memory) return SetError(kGFXFileNotOpen), nullptr;
  const int32_t index = m_selected + 1;
  if (index >= m_entryCount) {
    Unselect();
    return SetError(kGFXFileNoMoreEntries), nullptr;
  }
  if (int32_t code = ReadEntry(index)) return SetError(code), nullptr;
  return m_selectedName;
}

const char* CGFXFile::FindFirst(const char* pattern) {
  // Ends any earlier search before the checks, so a failure here leaves none for FindNext to
  // continue.
  m_searchCount = -1;
  if (!m_file && !m_memory) return SetError(kGFXFileNotOpen), nullptr;
  delete[] m_pattern;
  m_pattern = CopyString(pattern ? pattern : "");
  if (!m_pattern) return SetError(kGFXFileNoMemory), nullptr;
  NormalizeWildcard(m_pattern);
  // Directory names were stored with forward slashes, so the pattern must use them too.
  SlashesForward(m_pattern);
  m_searchCount = 0;
  m_searchIndex = -1;
  return FindNext();
}

const char* CGFXFile::FindNext() {
  if (!m_file && !m_memory) return SetError(kGFXFileNotOpen), nullptr;
  if (!m_pattern || m_searchCount < 0) {
    m_searchCount = -1;
    return SetError(kGFXFileNoPattern), nullptr;
  }
  // Resuming after the last match returns what skipping searchCount matches
  // from the first entry would.
  for (int32_t i = m_searchIndex + 1; i < m_entryCount; ++i) {
    if (!WildcardMatch(m_pattern, m_directory[i].name)) continue;
    if (int32_t code = ReadEntry(i)) {
      m_searchCount = -1;
      return SetError(code), nullptr;
    }
    // The search keeps its own index, so selecting another image between calls does not disturb
    // it.
    m_searchIndex = i;
    ++m_searchCount;
    return m_selectedName;
  }
  // Ends the search: a further call gives kGFXFileNoPattern until FindFirst runs again. The last
  // match stays selected.
  m_searchCount = -1;
  return SetError(kGFXFileNoMoreEntries), nullptr;
}

int32_t CGFXFile::GetImageInfo(uint8_t info[kGFXInfoSize]) {
  // Cleared before the checks, so the caller gets zeros on failure; GetPalette does the same.
  std::memset(info, 0, kGFXInfoSize);
  if (!m_file && !m_memory) return SetError(kGFXFileNotOpen);
  if (m_selected < 0) return SetError(kGFXFileNoSelection);
  std::memcpy(info, m_info, kGFXInfoSize);
  return 1;
}

int32_t CGFXFile::GetPalette(uint8_t palette[kGFXPaletteSize]) {
  std::memset(palette, 0, kGFXPaletteSize);
  if (!m_file && !m_memory) return SetError(kGFXFileNotOpen);
  if (m_selected < 0) return SetError(kGFXFileNoSelection);
  if (!m_hasPalette) return SetError(kGFXFileNoPalette);
  std::memcpy(palette, m_palette, kGFXPaletteSize);
  return 1;
}

// Each call continues where the previous one stopped, so an image can be read in pieces; selecting
// it again returns to its start. No image size is kept here, so the caller must not ask for more
// than belongs to the image.
int32_t CGFXFile::ReadImageData(void* buffer, uint32_t count) {
  if (!m_file && !m_memory) return SetError(kGFXFileNotOpen);
  if (m_selected < 0) return SetError(kGFXFileNoSelection);
  if (count == 0) return 1;
  if (!buffer) return SetError(kGFXFileReadFailed);
  uint32_t got = 0;
  if (!ReadExact(buffer, count, &got)) {
    // The part that could not be read is zeroed, so the buffer is filled completely even when the
    // call fails.
    std::memset(static_cast<uint8_t*>(buffer) + got, 0, count - got);
    return SetError(kGFXFileReadFailed);
  }
  return 1;
}
