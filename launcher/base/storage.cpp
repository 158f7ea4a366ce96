/*
 * Implements the file storage over C stdio streams, and the name handling that storages share.
 * Open sets the stream, name and mode together, and Close clears all three. The operations on an
 * open file test the stream first, then leave their outcome in the thread's error code. Read and
 * Write return counts, so a caller needs that code to tell a short success from a failure part
 * way.
 */
#include "launcher/base/storage.h"

#include <cstdlib>
#include <cstring>

#include "launcher/base/lib_error.h"
#include "launcher/base/paths.h"
#include "platform/files.h"

namespace kestrova {

const CRuntimeClassInfo kBaseStorageClass = {"CBaseStorage", sizeof(CBaseStorage), 0, &kGCObjectClass};
const CRuntimeClassInfo kFileStorageClass = {"CFileStorage", sizeof(CFileStorage), 0, &kBaseStorageClass};

namespace {
// The most bytes handed to one fread or fwrite. A read of 200000 takes three full pieces and a
// last one of 3392.
constexpr uint64_t kPiece = 65536;
}  // namespace

CBaseStorage::~CBaseStorage() { std::free(name_); }

bool CBaseStorage::SetName(const char* name) {
  std::free(name_);
  name_ = nullptr;
  if (!name) return true;
  name_ = StrDup(name, false);
  return name_ != nullptr;
}

// Close has already cleared the name when the base destructor runs, so that one frees null, which
// does nothing.
CFileStorage::~CFileStorage() { Close(); }

int CFileStorage::Open(const char* name, uint32_t mode) {
  // Runs before the arguments are checked, so even a refused call leaves the storage closed.
  Close();
  if (!name || !*name) {
    SetLibError(kLibFileNoName);
    return 0;
  }
  // Splits the mode: 0x22 gives access 2 and sharing 0x20. Bits above the low byte, such as
  // kFileKeepHandle, are not looked at.
  uint32_t access = mode & 0xF;
  uint32_t share = mode & 0xF0;
  if (access > kFileReadWrite || share > kFileShareWrite) {
    SetLibError(kLibFileBadMode);
    return 0;
  }
  if (!SetName(name)) {
    SetLibError(kLibNoMemory);
    return 0;
  }
  // "r" and "r+" both open only a file that exists, as the storage must.
  file_ = HostOpenFile(name, access == kFileRead ? "rb" : "r+b");
  if (!file_) {
    // The name was stored before the open, so it is taken back here; a closed storage has none.
    SetName(nullptr);
    SetLibError(kLibFileOpen);
    return 0;
  }
  mode_ = mode;
  SetLibError(kLibOk);
  return 1;
}

int CFileStorage::Close() {
  if (file_) std::fclose(file_);
  file_ = nullptr;
  mode_ = 0;
  SetName(nullptr);
  return 1;
}

uint64_t CFileStorage::Read(void* buffer, uint64_t count) {
  if (!file_) {
    SetLibError(kLibFileNotOpen);
    return 0;
  }
  if (!buffer) {
    SetLibError(kLibNullOutput);
    return 0;
  }
  auto* out = static_cast<unsigned char*>(buffer);
  uint64_t done = 0;
  while (done < count) {
    size_t want = size_t(count - done < kPiece ? count - done : kPiece);
    size_t got = std::fread(out + done, 1, want, file_);
    // A short count alone may just be the end of the file; only the stream's error flag makes it a
    // failure.
    if (got < want && std::ferror(file_)) {
      std::clearerr(file_);
      SetLibError(kLibFileRead);
      // Counts the bytes that arrived before the error, so a nonzero result can come with
      // kLibFileRead.
      return done + got;
    }
    done += got;
    // Only a read that got no bytes at all reports kLibNothingRead. With 65536 bytes left and
    // 70000 asked for, the second pass gets 0, but done is 65536 and the call succeeds.
    if (got == 0 && done == 0) {
      SetLibError(kLibNothingRead);
      return 0;
    }
    if (got < want) break;
  }
  SetLibError(kLibOk);
  return done;
}

uint64_t CFileStorage::Write(const void* buffer, uint64_t count) {
  if (!file_) {
    SetLibError(kLibFileNotOpen);
    return 0;
  }
  if (!buffer) {
    SetLibError(kLibNullArgument);
    return 0;
  }
  const auto* in = static_cast<const unsigned char*>(buffer);
  uint64_t done = 0;
  while (done < count) {
    size_t want = size_t(count - done < kPiece ? count - done : kPiece);
    size_t put = std::fwrite(in + done, 1, want, file_);
    done += put;
    if (put < want) {
      // The count of bytes accepted so far goes back with the error.
      SetLibError(kLibFileWrite);
      return done;
    }
  }
  SetLibError(kLibOk);
  return done;
}

int CFileStorage::Seek(int64_t distance, int origin) {
  if (!file_) {
    SetLibError(kLibFileNotOpen);
    return 0;
  }
  int whence = SEEK_CUR;
  if (origin == kSeekStart) whence = SEEK_SET;
  if (origin == kSeekEnd) whence = SEEK_END;
  // Any other origin moves nothing from the current position.
  if (origin != kSeekStart && origin != kSeekCurrent && origin != kSeekEnd) distance = 0;
  if (fseeko(file_, off_t(distance), whence) != 0) {
    SetLibError(kLibFileSeek);
    return 0;
  }
  SetLibError(kLibOk);
  return 1;
}

int CFileStorage::GetPosition(uint64_t* position) {
  if (!file_) {
    SetLibError(kLibFileNotOpen);
    return 0;
  }
  if (!position) {
    SetLibError(kLibNullOutput);
    return 0;
  }
  off_t at = ftello(file_);
  if (at < 0) {
    SetLibError(kLibFilePosition);
    return 0;
  }
  *position = uint64_t(at);
  SetLibError(kLibOk);
  return 1;
}

int CFileStorage::GetLength(uint64_t* length) {
  if (!file_) {
    SetLibError(kLibFileNotOpen);
    return 0;
  }
  if (!length) {
    SetLibError(kLibNullOutput);
    return 0;
  }
  off_t at = ftello(file_);
  off_t end = -1;
  // Measures by seeking to the end, then returns to the saved position so that the next Read or
  // Write carries on where it was. Failing to get back counts as failure too.
  if (at >= 0 && fseeko(file_, 0, SEEK_END) == 0) end = ftello(file_);
  if (at < 0 || end < 0 || fseeko(file_, at, SEEK_SET) != 0) {
    SetLibError(kLibFileSize);
    return 0;
  }
  *length = uint64_t(end);
  SetLibError(kLibOk);
  return 1;
}

// 1 also when the answer cannot be had, with the reason in LibError.
int CFileStorage::IsEOF() {
  if (!file_) {
    SetLibError(kLibFileNotOpen);
    return 1;
  }
  uint64_t at = 0, size = 0;
  if (!GetPosition(&at)) {
    SetLibError(kLibFilePosition);
    return 1;
  }
  if (!GetLength(&size)) {
    SetLibError(kLibFileSize);
    return 1;
  }
  SetLibError(kLibOk);
  // Compares positions, as feof turns true only after a read has run into the end. This answers 1
  // once the last byte is read, and at once for an empty file.
  return at >= size ? 1 : 0;
}

int CFileStorage::Flush() {
  if (!file_) {
    SetLibError(kLibFileNotOpen);
    return 0;
  }
  if (std::fflush(file_) != 0) {
    SetLibError(kLibFileFlush);
    return 0;
  }
  SetLibError(kLibOk);
  return 1;
}

int CFileStorage::Lock(uint64_t, uint64_t) {
  // Fails in either state; the code tells a closed storage from an open one.
  SetLibError(file_ ? kLibFileLock : kLibFileNotOpen);
  return 0;
}

int CFileStorage::Unlock(uint64_t, uint64_t) {
  SetLibError(file_ ? kLibFileUnlock : kLibFileNotOpen);
  return 0;
}

int CFileStorage::SetLength(uint64_t) {
  SetLibError(file_ ? kLibFileSetEnd : kLibFileNotOpen);
  return 0;
}

}  // namespace kestrova
