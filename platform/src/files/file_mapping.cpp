// Read-only files and mappings over POSIX descriptors and mmap.
#include "platform/file_mapping.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <map>
#include <mutex>
#include <set>
#include <string>

#include "host_internal.h"
#include "platform/drives.h"

namespace {

// Carries the Win32 calls for reading and mapping files over to POSIX. An opened file yields a
// mapping and a mapping yields a view, and each holds its own resource, so closing an earlier one
// leaves the later ones working. Handles are heap records listed in one set, and a call finds its
// handle there before it reads the record. One mutex guards that set and the table of views; the
// file operations themselves run outside it.
enum class HandleKind { kFile, kMapping };

struct HostFileHandle {
  HandleKind kind;
  int fd;
  uint64_t size;  // mappings only: the file's size when the mapping was made
};

struct FileMappingState {
  std::mutex lock;
  std::set<HostFileHandle*> handles;
  // Length of each view by its base address: munmap needs the length, but UnmapViewOfFile is given
  // only the address.
  std::map<const void*, size_t> views;
};

// Allocated once and never deleted, so calls made from static destructors at exit still find it.
FileMappingState& State() {
  static auto* state = new FileMappingState;
  return *state;
}

// The live handle of that kind, or null (with ERROR_INVALID_HANDLE).
HostFileHandle* Lookup(HANDLE handle, HandleKind kind) {
  FileMappingState& s = State();
  std::lock_guard<std::mutex> guard(s.lock);
  // Only the pointer's value is compared here; the kind is read after the handle is found, so a
  // foreign value such as INVALID_HANDLE_VALUE is not dereferenced.
  auto it = s.handles.find(static_cast<HostFileHandle*>(handle));
  if (it == s.handles.end() || (*it)->kind != kind) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  return *it;
}

// Takes over the descriptor, which CloseHandle later closes together with the record.
HANDLE Register(HandleKind kind, int fd, uint64_t size) {
  HostFileHandle* h = new HostFileHandle{kind, fd, size};
  FileMappingState& s = State();
  std::lock_guard<std::mutex> guard(s.lock);
  s.handles.insert(h);
  return h;
}

DWORD ErrorFromErrno(int error) {
  switch (error) {
    case ENOENT:
    case ENOTDIR:
      return ERROR_FILE_NOT_FOUND;
    case EACCES:
    case EPERM:
    case EISDIR:
      return ERROR_ACCESS_DENIED;
    case ENOMEM:
      return ERROR_NOT_ENOUGH_MEMORY;
    default:
      return ERROR_INVALID_PARAMETER;
  }
}

}  // namespace

// Opens existing files for reading only; the share mode, security and template arguments are
// ignored. Failure gives INVALID_HANDLE_VALUE, unlike CreateFileMappingA, which gives null.
HANDLE CreateFileA(const char* name, DWORD access, DWORD, void*, DWORD creation, DWORD flags, HANDLE) {
  if (!name || access != GENERIC_READ || creation != OPEN_EXISTING) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return INVALID_HANDLE_VALUE;
  }
  std::string path = HostPathFromWindows(name);
  if (path.empty()) {
    SetLastError(ERROR_FILE_NOT_FOUND);
    return INVALID_HANDLE_VALUE;
  }
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    SetLastError(ErrorFromErrno(errno));
    return INVALID_HANDLE_VALUE;
  }
  struct stat st;
  // open with O_RDONLY succeeds on a directory, so directories have to be turned away here.
  if (fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
    close(fd);
    SetLastError(ERROR_ACCESS_DENIED);
    return INVALID_HANDLE_VALUE;
  }
  if (flags & FILE_FLAG_RANDOM_ACCESS) posix_fadvise(fd, 0, 0, POSIX_FADV_RANDOM);
  SetLastError(ERROR_SUCCESS);
  return Register(HandleKind::kFile, fd, 0);
}

DWORD GetFileSize(HANDLE file, DWORD* high) {
  HostFileHandle* h = Lookup(file, HandleKind::kFile);
  struct stat st;
  if (!h || fstat(h->fd, &st) != 0) return INVALID_FILE_SIZE;
  uint64_t size = static_cast<uint64_t>(st.st_size);
  // A file of 5 GiB gives high 1 and low 1073741824. Without a place for the high half, a size of
  // 4 GiB or more is an error, not a truncated number.
  if (high) {
    *high = static_cast<DWORD>(size >> 32);
  } else if (size >> 32) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return INVALID_FILE_SIZE;
  }
  // A valid low half can equal INVALID_FILE_SIZE; the cleared error tells the caller it is a size.
  SetLastError(ERROR_SUCCESS);
  return static_cast<DWORD>(size);
}

BOOL ReadFile(HANDLE file, void* buffer, DWORD count, DWORD* read, void*) {
  if (read) *read = 0;
  HostFileHandle* h = Lookup(file, HandleKind::kFile);
  if (!h) return FALSE;
  if (count && !buffer) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  DWORD done = 0;
  // read may return less than asked, so it is repeated until the count is met or the file ends.
  // Success with a short count therefore means end of file.
  while (done < count) {
    ssize_t n = ::read(h->fd, static_cast<char*>(buffer) + done, count - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      SetLastError(ErrorFromErrno(errno));
      if (read) *read = done;
      return FALSE;
    }
    if (n == 0) break;
    done += static_cast<DWORD>(n);
  }
  if (read) *read = done;
  return TRUE;
}

DWORD SetFilePointer(HANDLE file, LONG distance, LONG* high, DWORD method) {
  HostFileHandle* h = Lookup(file, HandleKind::kFile);
  if (!h) return INVALID_SET_FILE_POINTER;
  // The low half goes through uint32_t so that its sign does not spill over the high half: high -1
  // with low -16 makes -16. Without high, the distance is itself signed.
  int64_t move = high ? static_cast<int64_t>((static_cast<uint64_t>(static_cast<uint32_t>(*high)) << 32) |
                                             static_cast<uint32_t>(distance))
                      : static_cast<int64_t>(distance);
  int whence = method == FILE_BEGIN ? SEEK_SET : method == FILE_CURRENT ? SEEK_CUR : method == FILE_END ? SEEK_END : -1;
  if (whence < 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return INVALID_SET_FILE_POINTER;
  }
  off_t base = 0;
  if (whence == SEEK_CUR) base = lseek(h->fd, 0, SEEK_CUR);
  if (whence == SEEK_END) {
    struct stat st;
    base = fstat(h->fd, &st) == 0 ? st.st_size : -1;
  }
  // Refused before the seek, so the position stays put. From base 100 a move of -100 reaches 0,
  // and -101 fails.
  if (base < 0 || (move < 0 && -move > base)) {
    SetLastError(ERROR_NEGATIVE_SEEK);
    return INVALID_SET_FILE_POINTER;
  }
  off_t at = lseek(h->fd, base + move, SEEK_SET);
  if (at < 0) {
    SetLastError(ErrorFromErrno(errno));
    return INVALID_SET_FILE_POINTER;
  }
  uint64_t position = static_cast<uint64_t>(at);
  if (high) *high = static_cast<LONG>(position >> 32);
  SetLastError(ERROR_SUCCESS);
  return static_cast<DWORD>(position);
}

HANDLE CreateFileMappingA(HANDLE file, void*, DWORD protect, DWORD maxHigh, DWORD maxLow, const char* name) {
  HostFileHandle* h = Lookup(file, HandleKind::kFile);
  if (!h) return nullptr;
  if (protect != PAGE_READONLY || maxHigh || maxLow || name) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  struct stat st;
  if (fstat(h->fd, &st) != 0) {
    SetLastError(ErrorFromErrno(errno));
    return nullptr;
  }
  // mmap rejects a length of zero, so an empty file is refused before a mapping exists.
  if (st.st_size == 0) {
    SetLastError(ERROR_FILE_INVALID);
    return nullptr;
  }
  // The mapping gets its own descriptor and stays usable after the file handle is closed.
  int fd = fcntl(h->fd, F_DUPFD_CLOEXEC, 0);
  if (fd < 0) {
    SetLastError(ErrorFromErrno(errno));
    return nullptr;
  }
  SetLastError(ERROR_SUCCESS);
  return Register(HandleKind::kMapping, fd, static_cast<uint64_t>(st.st_size));
}

void* MapViewOfFile(HANDLE mapping, DWORD access, DWORD offsetHigh, DWORD offsetLow, size_t bytes) {
  HostFileHandle* h = Lookup(mapping, HandleKind::kMapping);
  if (!h) return nullptr;
  // Only the whole file can be viewed: bytes is 0 or exactly the size recorded with the mapping.
  // The SIZE_MAX test matters where size_t has 32 bits.
  if (access != FILE_MAP_READ || offsetHigh || offsetLow || (bytes && bytes != h->size) ||
      h->size > SIZE_MAX) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  size_t length = static_cast<size_t>(h->size);
  void* base = mmap(nullptr, length, PROT_READ, MAP_PRIVATE, h->fd, 0);
  if (base == MAP_FAILED) {
    SetLastError(ErrorFromErrno(errno));
    return nullptr;
  }
  madvise(base, length, MADV_RANDOM);
  FileMappingState& s = State();
  std::lock_guard<std::mutex> guard(s.lock);
  s.views[base] = length;
  SetLastError(ERROR_SUCCESS);
  return base;
}

BOOL UnmapViewOfFile(const void* base) {
  FileMappingState& s = State();
  size_t length = 0;
  {
    std::lock_guard<std::mutex> guard(s.lock);
    auto it = s.views.find(base);
    if (it == s.views.end()) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return FALSE;
    }
    length = it->second;
    // The entry goes before the memory does. In the other order, another thread could map a new
    // view at the freed address and lose its entry here.
    s.views.erase(it);
  }
  munmap(const_cast<void*>(base), length);
  return TRUE;
}

// Leaving the set under the lock makes one caller the owner, so two closes cannot both free the
// record. Views outlive their mapping handle until they are unmapped.
BOOL CloseHandle(HANDLE handle) {
  FileMappingState& s = State();
  HostFileHandle* h = nullptr;
  {
    std::lock_guard<std::mutex> guard(s.lock);
    auto it = s.handles.find(static_cast<HostFileHandle*>(handle));
    if (it != s.handles.end()) {
      h = *it;
      s.handles.erase(it);
    }
  }
  if (!h) return HostCloseSyncHandle(handle);  // events and threads
  close(h->fd);
  delete h;
  return TRUE;
}
