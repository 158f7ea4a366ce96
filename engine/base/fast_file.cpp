// The general archive reader.
#include "engine/base/fast_file.h"

#include <cstring>
#include <new>

#include "engine/base/crc32.h"
#include "engine/base/strings.h"
#include "platform/file_mapping.h"
#include "platform/resources.h"

namespace {

constexpr char kMagic[16] = {'F', 'a', 's', 't', ' ', 'D', 'a', 't', 'a', ' ', 'F', 'i', 'l', 'e', '.', 0x1A};
// A file is checked through a window of this size, and its directory read
// from a head that starts at this size and doubles until the directory fits.
constexpr uint32_t kReadWindow = 64 * 1024;
// ParseDirectory: the directory runs past the bytes given.
constexpr int32_t kNeedMore = 1;

// Built from single bytes, so the position need not be aligned and the host's byte order does not
// matter: 54 6B gives 0x6B54.
uint16_t U16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }
uint32_t U32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
         static_cast<uint32_t>(p[3]) << 24;
}

bool IsSeparator(char c) { return c == '/' || c == '\\'; }

char* CopyString(const char* s) {
  size_t length = std::strlen(s);
  char* copy = new (std::nothrow) char[length + 1];
  if (copy) std::memcpy(copy, s, length + 1);
  return copy;
}

}  // namespace

// Only tells equal from different, so it cannot be used for sorting. "a//b" equals "A\b", but
// "//x" differs from "x", since just one leading separator is dropped.
int CompareMemberNames(const char* a, const char* b) {
  if (!a || !b) return 1;
  if (IsSeparator(*a)) ++a;
  if (IsSeparator(*b)) ++b;
  if (!*a || !*b) return 1;
  while (*a && *b) {
    if (IsSeparator(*a) || IsSeparator(*b)) {
      if (!IsSeparator(*a) || !IsSeparator(*b)) return 1;
      while (IsSeparator(*a)) ++a;
      while (IsSeparator(*b)) ++b;
      continue;
    }
    if (CharToUpper(*a) != CharToUpper(*b)) return 1;
    ++a;
    ++b;
  }
  // Both names must end together: "dir/" and "dir" differ, while "dir/" and "dir\" are equal.
  return (*a || *b) ? 1 : 0;
}

CFastFile::CFastFile() = default;

CFastFile::~CFastFile() { Close(); }

// Puts every field back to its initial state, so it can be called repeatedly or on an archive that
// never opened. It also clears the last error.
int32_t CFastFile::Close() {
  delete[] m_slots;
  m_slots = nullptr;
  m_slotCount = 0;
  // m_file is either null or a real handle: Open tests for INVALID_HANDLE_VALUE before storing it.
  if (m_file) CloseHandle(m_file);
  m_file = nullptr;
  m_base = nullptr;
  delete[] m_directory;
  m_directory = nullptr;
  delete[] m_names;
  m_names = nullptr;
  delete[] m_pattern;
  m_pattern = nullptr;
  delete[] m_name;
  m_name = nullptr;
  m_searchIndex = -1;
  m_size = 0;
  m_key = 0;
  m_memberCount = 0;
  m_version = 0;
  m_lastError = 0;
  return 0;
}

// Close clears the last error, so the code has to be stored after it. A failed open therefore
// leaves nothing allocated and only the error to read.
int32_t CFastFile::Fail(int32_t code) {
  Close();
  m_lastError = code;
  return code;
}

// Closes what was open, keeps the name and makes the member table.
int32_t CFastFile::Begin(const char* name, int32_t memberSlots) {
  Close();
  if (memberSlots < 0) return Fail(kFastFileNoMemory);
  m_name = CopyString(name ? name : "");
  // One spare slot keeps a table of 0 slots from looking like a failed
  // allocation.
  m_slots = new (std::nothrow) MemberSlot[static_cast<size_t>(memberSlots) + 1]();
  if (!m_name || !m_slots) return Fail(kFastFileNoMemory);
  m_slotCount = memberSlots;
  return 0;
}

int32_t CFastFile::Open(const char* name, int32_t memberSlots) {
  if (int32_t code = Begin(name, memberSlots)) return code;
  if (const HostResource* r = HostFindResource(kFastFileResourceType, m_name)) {
    if (!r->data) return Fail(kFastFileResourceLock);
    m_base = r->data;
    m_size = r->size;
    return ReadDirectory();
  }
  HANDLE file = CreateFileA(m_name, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_FLAG_RANDOM_ACCESS,
                            nullptr);
  if (file == INVALID_HANDLE_VALUE) return Fail(kFastFileOpenFailed);
  m_file = file;
  DWORD high = 0;
  DWORD size = GetFileSize(file, &high);
  // 0xFFFFFFFF can also be the low half of a real size, so the system error decides. The :: is
  // needed because the class has its own GetLastError.
  if (size == INVALID_FILE_SIZE && ::GetLastError() != ERROR_SUCCESS) return Fail(kFastFileOpenFailed);
  // Sizes are 32-bit: a larger file is simply not an archive.
  if (high || size < 8) return Fail(kFastFileBadArchive);
  // Members are read from the file, not from a mapped view: a view of a file
  // that another process shortens faults on the lost pages, where a read
  // only comes up short.
  m_size = size;
  return ReadFileDirectory();
}

int32_t CFastFile::OpenMemory(const char* name, const void* data, uint32_t size, int32_t memberSlots) {
  if (int32_t code = Begin(name, memberSlots)) return code;
  static const uint8_t kNothing = 0;
  if (!data && size) return Fail(kFastFileOpenFailed);
  // m_base must not be null, since that is how IsOpen and ReadAt recognise an archive in memory.
  // Null data with size 0 thus reaches ReadDirectory and is refused there as a bad archive.
  m_base = data ? static_cast<const uint8_t*>(data) : &kNothing;
  m_size = size;
  return ReadDirectory();
}

// All or nothing: false when any of the bytes are out of reach, in which case the buffer's
// contents must not be used.
bool CFastFile::ReadAt(uint64_t offset, void* buffer, uint32_t count) {
  if (m_base) {
    if (offset + count > m_size) return false;
    std::memcpy(buffer, m_base + offset, count);
    return true;
  }
  // The offset is split into two halves because a low half above 0x7FFFFFFF, passed alone, would
  // be taken as a negative distance.
  LONG high = static_cast<LONG>(offset >> 32);
  DWORD low = SetFilePointer(m_file, static_cast<LONG>(static_cast<uint32_t>(offset)), &high, FILE_BEGIN);
  if (low == INVALID_SET_FILE_POINTER && ::GetLastError() != ERROR_SUCCESS) return false;
  DWORD read = 0;
  // ReadFile succeeds with a smaller count at the end of a file, so the count is compared too.
  return ReadFile(m_file, buffer, count, &read, nullptr) && read == count;
}

// Checks the whole archive in memory and copies its directory.
int32_t CFastFile::ReadDirectory() {
  // Keeps m_size - 4 from wrapping below zero.
  if (m_size < 8) return Fail(kFastFileBadArchive);
  const uint64_t end = m_size - 4;  // the trailer starts here
  if (Crc32(0, m_base, end) != U32(m_base + end)) return Fail(kFastFileBadArchive);
  return ParseDirectory(m_base, end);
}

// The same over the file, through a window; bytes that cannot be read (the
// file shortened meanwhile) make it no archive.
int32_t CFastFile::ReadFileDirectory() {
  // Open has already refused files under 8 bytes, so this cannot wrap.
  const uint64_t end = m_size - 4;
  uint8_t* window = new (std::nothrow) uint8_t[kReadWindow];
  if (!window) return Fail(kFastFileNoMemory);
  uint32_t crc = 0;
  bool complete = true;
  for (uint64_t at = 0; at < end && complete; at += kReadWindow) {
    const uint32_t n = static_cast<uint32_t>(end - at < kReadWindow ? end - at : kReadWindow);
    complete = ReadAt(at, window, n);
    crc = Crc32(crc, window, n);
  }
  uint8_t trailer[4];
  complete = complete && ReadAt(end, trailer, 4);
  delete[] window;
  if (!complete || crc != U32(trailer)) return Fail(kFastFileBadArchive);
  // The head doubles but never passes the trailer: with end = 200000 it is 65536, 131072, then
  // 200000. The last size always settles the matter, because ParseDirectory returns kNeedMore only
  // while the head is shorter than end.
  for (uint64_t want = end < kReadWindow ? end : kReadWindow;; want = end - want < want ? end : want * 2) {
    uint8_t* head = new (std::nothrow) uint8_t[want];
    if (!head) return Fail(kFastFileNoMemory);
    const int32_t code =
        ReadAt(0, head, static_cast<uint32_t>(want)) ? ParseDirectory(head, want) : Fail(kFastFileBadArchive);
    delete[] head;
    if (code != kNeedMore) return code;
  }
}

// Checks the header and directory held in the archive's first `available`
// bytes and copies the directory; kNeedMore, with nothing changed, when it
// runs past them before the trailer. Positions are kept in 64 bits so that
// no offset + size can wrap.
int32_t CFastFile::ParseDirectory(const uint8_t* bytes, uint64_t available) {
  const uint64_t end = m_size - 4;  // the trailer starts here
  if (end < kFastFileHeaderSize || std::memcmp(bytes, kMagic, sizeof kMagic) != 0) return Fail(kFastFileBadArchive);
  if (U16(bytes + 16) != kFastFileMarker) return Fail(kFastFileBadArchive);
  const uint16_t version = U16(bytes + 18);
  if (version != kFastFileVersion) return Fail(kFastFileBadArchive);
  const int32_t count = U16(bytes + 20);
  const uint32_t key = U32(bytes + 22);

  // First walk: check every entry and size the copy.
  uint64_t pos = kFastFileHeaderSize;
  size_t nameBytes = 0;
  for (int32_t i = 0; i < count; ++i) {
    // pos never exceeds available here, since each step below is checked before pos moves; the
    // subtraction cannot wrap. With no bytes left the search finds nothing and more are requested.
    const void* nul = std::memchr(bytes + pos, 0, static_cast<size_t>(available - pos));
    if (!nul) return available < end ? kNeedMore : Fail(kFastFileBadArchive);
    const uint64_t nameLength = static_cast<uint64_t>(static_cast<const uint8_t*>(nul) - (bytes + pos));
    pos += nameLength + 1;
    // Tested against the trailer before the bytes at hand: an entry that cannot fit in the archive
    // is an error, and one merely beyond the head asks for a longer head.
    if (end - pos < 8) return Fail(kFastFileBadArchive);
    if (available - pos < 8) return kNeedMore;
    const uint64_t offset = U32(bytes + pos);
    const uint64_t size = U32(bytes + pos + 4);
    pos += 8;
    // In 64 bits, offset 0xFFFFFFF0 with size 0x20 gives 0x100000010 and is refused; in 32 bits it
    // would wrap to 0x10 and pass.
    if (offset + size > m_size) return Fail(kFastFileBadArchive);
    nameBytes += static_cast<size_t>(nameLength) + 1;
  }

  m_directory = new (std::nothrow) DirectoryEntry[static_cast<size_t>(count) + 1];
  m_names = new (std::nothrow) char[nameBytes + 1];
  if (!m_directory || !m_names) return Fail(kFastFileNoMemory);

  // Second walk: copy.
  pos = kFastFileHeaderSize;
  char* out = m_names;
  for (int32_t i = 0; i < count; ++i) {
    const char* name = reinterpret_cast<const char*>(bytes + pos);
    // The first walk found a terminator for each name within these bytes, so strlen stays inside
    // them.
    const size_t nameLength = std::strlen(name);
    std::memcpy(out, name, nameLength + 1);
    pos += nameLength + 1;
    // The entry points at the copy in m_names, not into bytes, because ReadFileDirectory deletes
    // its head as soon as this returns.
    m_directory[i] = DirectoryEntry{out, static_cast<uint32_t>(nameLength), U32(bytes + pos), U32(bytes + pos + 4)};
    pos += 8;
    out += nameLength + 1;
  }
  m_version = version;
  m_memberCount = count;
  m_key = key;
  m_lastError = 0;
  return 0;
}

const char* CFastFile::GetName() const { return (IsOpen() && m_name) ? m_name : ""; }

// Handle 1 is slot 0, so zero and the negative error codes are never handles. Whether the slot is
// in use is left to the caller.
CFastFile::MemberSlot* CFastFile::SlotFor(FastFileMember member) {
  if (member < 1 || member > m_slotCount) return nullptr;
  return &m_slots[member - 1];
}

// Searches in stored order, so the first of several equal names wins. Each call takes a slot of
// its own, so one member can be open twice with separate positions.
FastFileMember CFastFile::OpenMember(const char* name) {
  if (!IsOpen()) return m_lastError = kFastFileNotOpen;
  if (!name || !*name) return m_lastError = kFastFileBadName;
  int32_t found = -1;
  for (int32_t i = 0; i < m_memberCount && found < 0; ++i)
    if (CompareMemberNames(m_directory[i].name, name) == 0) found = i;
  if (found < 0) return m_lastError = kFastFileNotFound;
  for (int32_t slot = 0; slot < m_slotCount; ++slot) {
    if (m_slots[slot].inUse) continue;
    m_slots[slot] = MemberSlot{true, 0, m_directory[found].dataSize, m_directory[found].dataOffset};
    m_lastError = 0;
    return slot + 1;
  }
  return m_lastError = kFastFileNoFreeSlot;
}

// Closing a slot that is already free succeeds; only a handle out of range is an error.
int32_t CFastFile::CloseMember(FastFileMember member) {
  if (!IsOpen()) return m_lastError = kFastFileNotOpen;
  MemberSlot* slot = SlotFor(member);
  if (!slot) return m_lastError = kFastFileBadHandle;
  slot->inUse = false;
  return m_lastError = 0;
}

int32_t CFastFile::Read(FastFileMember member, void* buffer, uint32_t count) {
  if (!IsOpen()) return (m_lastError = kFastFileNotOpen), 0;
  MemberSlot* slot = SlotFor(member);
  if (!slot || !slot->inUse) return (m_lastError = kFastFileBadHandle), 0;
  if (count == 0 || !buffer) return (m_lastError = kFastFileZeroRead), 0;
  // A read is never shortened: with size 10 and position 8, asking for 3 bytes fails and the
  // position stays at 8. The sum is 64-bit so that a huge count cannot wrap past the test.
  if (static_cast<uint64_t>(slot->position) + count > slot->size) return (m_lastError = kFastFileReadPastEnd), 0;
  uint8_t* out = static_cast<uint8_t*>(buffer);
  if (!ReadAt(static_cast<uint64_t>(slot->dataOffset) + slot->position, out, count))
    return (m_lastError = kFastFileReadFailed), 0;
  if (m_key) {
    const uint8_t key[4] = {static_cast<uint8_t>(m_key), static_cast<uint8_t>(m_key >> 8),
                            static_cast<uint8_t>(m_key >> 16), static_cast<uint8_t>(m_key >> 24)};
    // The key byte follows the position in the member, not in the buffer, so reads may start
    // anywhere: at position 6 the first byte uses key[2].
    for (uint32_t j = 0; j < count; ++j) out[j] ^= key[(slot->position + j) & 3];
  }
  slot->position += count;
  m_lastError = 0;
  return 1;
}

int32_t CFastFile::Seek(FastFileMember member, int32_t offset, int32_t origin) {
  if (!IsOpen()) return (m_lastError = kFastFileNotOpen), 0;
  MemberSlot* slot = SlotFor(member);
  if (!slot || !slot->inUse) return (m_lastError = kFastFileBadHandle), 0;
  const int64_t size = slot->size;
  int64_t target;
  switch (origin) {
    case 0:
      target = offset;
      break;
    case 1:
      target = static_cast<int64_t>(slot->position) + offset;
      break;
    case 2:
      // The offset counts backwards: size 100 and offset 10 give 90. A negative one would land
      // past the end, so it becomes -1 for the range test below to refuse.
      target = offset < 0 ? -1 : size - offset;
      break;
    default:
      return (m_lastError = kFastFileBadOrigin), 0;
  }
  // The end itself is allowed as a position, though any read from there fails.
  if (target < 0 || target > size) return (m_lastError = kFastFileSeekOutside), 0;
  slot->position = static_cast<uint32_t>(target);
  m_lastError = 0;
  return 1;
}

uint32_t CFastFile::Tell(FastFileMember member) {
  if (!IsOpen()) return (m_lastError = kFastFileNotOpen), 0;
  MemberSlot* slot = SlotFor(member);
  if (!slot || !slot->inUse) return (m_lastError = kFastFileBadHandle), 0;
  // Cleared so that a caller can tell position 0 from a failure.
  m_lastError = 0;
  return slot->position;
}

const char* CFastFile::FindFirst(const char* pattern) {
  if (!IsOpen()) return (m_lastError = kFastFileNotOpen), nullptr;
  delete[] m_pattern;
  m_pattern = CopyString(pattern ? pattern : "");
  if (!m_pattern) return (m_lastError = kFastFileNoMemory), nullptr;
  NormalizeWildcard(m_pattern);
  StringToLower(m_pattern);
  // FindNext advances before it looks, so -1 makes it start at entry 0.
  m_searchIndex = -1;
  return FindNext();
}

const char* CFastFile::FindNext() {
  if (!IsOpen()) return (m_lastError = kFastFileNotOpen), nullptr;
  if (!m_pattern || !*m_pattern) return (m_lastError = kFastFileNoPattern), nullptr;
  for (++m_searchIndex; m_searchIndex < m_memberCount; ++m_searchIndex) {
    if (WildcardMatch(m_pattern, m_directory[m_searchIndex].name)) {
      m_lastError = 0;
      return m_directory[m_searchIndex].name;
    }
  }
  // The search is over and its pattern is freed: this call reports kFastFileNoMatch, and a further
  // one reports kFastFileNoPattern until FindFirst runs again.
  m_searchIndex = m_memberCount;
  delete[] m_pattern;
  m_pattern = nullptr;
  m_lastError = kFastFileNoMatch;
  return nullptr;
}
