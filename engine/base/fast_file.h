// The general archive: one read-only file (or program resource) of named
// members, with a CRC-32 trailer checked at open and member data optionally
// scrambled with a 4-byte key. A file is checked whole at open and its
// members are then read from it with positioned reads; resources and
// archives in memory are read in place.
//
// Layout (little-endian): "Fast Data File." 0x1A, u16 marker 0x6B54,
// u16 version 2, u16 member count, u32 key, then per member a NUL-terminated
// name, u32 data offset and u32 data size, then the data, and last the
// CRC-32 of every byte before it. Byte i of a member is stored XORed with key
// byte (i mod 4), the lowest byte first; key 0 stores members plain.
//
// Rules: operations answer 0, a handle, or a negative FastFileError, which
// also becomes the last error; Read and Seek answer 1 or 0 and Tell the
// position (0 on failure), with the cause in the last error. A damaged
// archive is refused whole at open, so reads never meet bad data; a file
// that another process shortens while it is open fails the reads of what it
// lost with kFastFileReadFailed. Member
// handles run 1..N for the N slots given to Open and die with the archive.
// Names returned by the search stay valid until Close. Main thread only.
#pragma once

#include <cstdint>

#include "engine/base/collector.h"
#include "platform/win32.h"

typedef int32_t FastFileMember;

enum FastFileError : int32_t {
  kFastFileNotOpen = -1,
  kFastFileResourceLock = -2,
  kFastFileOpenFailed = -3,
  kFastFileMappingFailed = -4,
  kFastFileViewFailed = -5,
  kFastFileBadName = -6,
  kFastFileNoFreeSlot = -7,
  kFastFileNotFound = -8,
  kFastFileBadHandle = -9,
  kFastFileZeroRead = -10,
  kFastFileReadPastEnd = -11,
  kFastFileSeekOutside = -12,
  kFastFileBadOrigin = -13,
  kFastFileNoPattern = -14,
  kFastFileNoMatch = -15,
  kFastFileNoMemory = -16,
  kFastFileBadArchive = -17,
  kFastFileReadFailed = -18,  // the file no longer holds the bytes (shortened since it opened)
};

// Program resources of this type named like the archive are used in
// preference to the file.
constexpr int kFastFileResourceType = 10;

constexpr uint16_t kFastFileMarker = 0x6B54;
constexpr uint16_t kFastFileVersion = 2;
constexpr uint32_t kFastFileHeaderSize = 26;

// Member names compare equal (0) when, after one leading '/' or '\' on each
// side, neither is empty and they agree with case folded by CharToUpper and
// any run of separators matching any other run. Non-zero otherwise.
[[nodiscard]] int CompareMemberNames(const char* a, const char* b);

class CFastFile : public CGCObject {
 public:
  GC_RUNTIME_CLASS(CFastFile)

  CFastFile();
  ~CFastFile() override;

  // Opens the archive with memberSlots member handles (0 allowed).
  [[nodiscard]] int32_t Open(const char* name, int32_t memberSlots);
  // The same over an archive already in memory; the bytes are the caller's
  // and must outlive the archive. name is only kept for GetName.
  [[nodiscard]] int32_t OpenMemory(const char* name, const void* data, uint32_t size, int32_t memberSlots);
  // Releases everything; always 0.
  int32_t Close();

  // The name given to Open while open, else "".
  [[nodiscard]] const char* GetName() const;
  [[nodiscard]] int32_t GetLastError() const { return m_lastError; }

  [[nodiscard]] FastFileMember OpenMember(const char* name);
  int32_t CloseMember(FastFileMember member);
  // A null buffer is treated as a read of zero bytes.
  [[nodiscard]] int32_t Read(FastFileMember member, void* buffer, uint32_t count);
  // origin 0: offset from the start; 1: from the current position; 2: offset
  // back from the end (position = size - offset).
  [[nodiscard]] int32_t Seek(FastFileMember member, int32_t offset, int32_t origin);
  [[nodiscard]] uint32_t Tell(FastFileMember member);

  // Wildcard search over the directory in stored order; null at the end.
  [[nodiscard]] const char* FindFirst(const char* pattern);
  [[nodiscard]] const char* FindNext();

 private:
  struct MemberSlot {
    bool inUse;
    uint32_t position;
    uint32_t size;
    uint32_t dataOffset;
  };
  struct DirectoryEntry {
    const char* name;  // inside m_names
    uint32_t nameLength;
    uint32_t dataOffset;
    uint32_t dataSize;
  };

  int32_t Fail(int32_t code);
  int32_t Begin(const char* name, int32_t memberSlots);
  bool IsOpen() const { return m_base || m_file; }
  // count bytes at offset from the archive's start, from memory or the file.
  bool ReadAt(uint64_t offset, void* buffer, uint32_t count);
  int32_t ReadDirectory();
  int32_t ReadFileDirectory();
  int32_t ParseDirectory(const uint8_t* bytes, uint64_t available);
  MemberSlot* SlotFor(FastFileMember member);

  HANDLE m_file = nullptr;  // a file archive; its bytes are not in memory
  int32_t m_lastError = 0;
  char* m_pattern = nullptr;
  int32_t m_searchIndex = -1;
  char* m_name = nullptr;
  MemberSlot* m_slots = nullptr;
  int32_t m_slotCount = 0;
  const uint8_t* m_base = nullptr;  // a resource or memory archive
  DirectoryEntry* m_directory = nullptr;
  char* m_names = nullptr;
  uint32_t m_size = 0;
  uint32_t m_key = 0;
  int32_t m_memberCount = 0;
  uint16_t m_version = 0;
};
