/*
 * Serves reads from its own bytes through the storage interface. Read and Seek share one position,
 * which Seek may set past the end; the next Read then finds nothing. Write and SetLength refuse
 * with their codes, so the content stays as constructed.
 */
#include "launcher/base/memory_storage.h"

#include <cstring>

#include "launcher/base/lib_error.h"

namespace kestrova {

const CRuntimeClassInfo kMemoryStorageClass = {"CMemoryStorage", sizeof(CMemoryStorage), 0, &kBaseStorageClass};

uint64_t CMemoryStorage::Read(void* buffer, uint64_t count) {
  if (!buffer) {
    SetLibError(kLibNullOutput);
    return 0;
  }
  // Tested before subtracting, as the numbers are unsigned: 3 bytes with the position at 5 leave
  // 0, not a huge count.
  uint64_t left = at_ < bytes_.size() ? bytes_.size() - at_ : 0;
  uint64_t n = count < left ? count : left;
  // A count of 0 passes as success, so only the error code tells it from the end.
  if (n == 0 && count > 0) {
    SetLibError(kLibNothingRead);
    return 0;
  }
  if (n) std::memcpy(buffer, bytes_.data() + at_, size_t(n));
  at_ += n;
  SetLibError(kLibOk);
  return n;
}

uint64_t CMemoryStorage::Write(const void*, uint64_t) {
  SetLibError(kLibFileWrite);
  return 0;
}

int CMemoryStorage::Seek(int64_t distance, int origin) {
  int64_t base = origin == 0 ? 0 : origin == 2 ? int64_t(bytes_.size()) : int64_t(at_);
  if (origin < 0 || origin > 2) distance = 0;
  if (base + distance < 0) {
    SetLibError(kLibFileSeek);
    return 0;
  }
  at_ = uint64_t(base + distance);
  SetLibError(kLibOk);
  return 1;
}

int CMemoryStorage::GetPosition(uint64_t* position) {
  if (!position) {
    SetLibError(kLibNullOutput);
    return 0;
  }
  *position = at_;
  SetLibError(kLibOk);
  return 1;
}

int CMemoryStorage::SetLength(uint64_t) {
  SetLibError(kLibFileSetEnd);
  return 0;
}

int CMemoryStorage::GetLength(uint64_t* length) {
  if (!length) {
    SetLibError(kLibNullOutput);
    return 0;
  }
  *length = bytes_.size();
  SetLibError(kLibOk);
  return 1;
}

}  // namespace kestrova
