// Storage objects: an abstract byte store with 64-bit positions, and its
// file implementation.
//
// Operations answer 1 (or a count) on success and 0 on failure, leaving the
// code in the thread's LibError. Files are reached through the drive map,
// as Windows-form paths. The sharing bits of an open mode are checked but
// not enforced: the host has no sharing modes. Locking a range and setting
// a file's length are not offered by this host's file access and fail with
// their codes.
#pragma once

#include <cstdint>
#include <cstdio>

#include "launcher/base/runtime_class.h"

namespace kestrova {

extern const CRuntimeClassInfo kBaseStorageClass;
extern const CRuntimeClassInfo kFileStorageClass;

class CBaseStorage : public CGCObject {
 public:
  ~CBaseStorage() override;
  const CRuntimeClassInfo* GetRuntimeClass() const override { return &kBaseStorageClass; }
  virtual int Close() = 0;
  virtual uint64_t Read(void* buffer, uint64_t count) = 0;
  virtual uint64_t Write(const void* buffer, uint64_t count) = 0;
  virtual int IsReady() = 0;
  virtual int Seek(int64_t distance, int origin) = 0;
  virtual int GetPosition(uint64_t* position) = 0;
  virtual int IsEOF() = 0;
  virtual int Flush() = 0;
  virtual int Lock(uint64_t offset, uint64_t length) = 0;
  virtual int Unlock(uint64_t offset, uint64_t length) = 0;
  virtual int SetLength(uint64_t length) = 0;
  virtual int GetLength(uint64_t* length) = 0;
  // The name, or "" when it has none.
  const char* GetName() const { return name_ ? name_ : ""; }

 protected:
  // Replaces the name with a copy (null clears it); false without memory.
  bool SetName(const char* name);
  char* name_ = nullptr;
};

enum StorageOrigin { kSeekStart = 0, kSeekCurrent = 1, kSeekEnd = 2 };

// Open modes: the low nibble is the access, bits 4-7 the sharing.
enum FileMode : uint32_t {
  kFileRead = 0x0,
  kFileWrite = 0x1,
  kFileReadWrite = 0x2,
  kFileShareNone = 0x00,
  kFileShareReadWrite = 0x10,
  kFileShareRead = 0x20,
  kFileShareWrite = 0x30,
  kFileKeepHandle = 0x200,
};

class CFileStorage : public CBaseStorage {
 public:
  CFileStorage() = default;
  ~CFileStorage() override;
  const CRuntimeClassInfo* GetRuntimeClass() const override { return &kFileStorageClass; }
  // Opens an existing file; closes what was open first.
  [[nodiscard]] int Open(const char* name, uint32_t mode);
  int Close() override;
  [[nodiscard]] uint64_t Read(void* buffer, uint64_t count) override;
  [[nodiscard]] uint64_t Write(const void* buffer, uint64_t count) override;
  int IsReady() override { return 1; }
  [[nodiscard]] int Seek(int64_t distance, int origin) override;
  [[nodiscard]] int GetPosition(uint64_t* position) override;
  int IsEOF() override;
  [[nodiscard]] int Flush() override;
  [[nodiscard]] int Lock(uint64_t offset, uint64_t length) override;
  [[nodiscard]] int Unlock(uint64_t offset, uint64_t length) override;
  [[nodiscard]] int SetLength(uint64_t length) override;
  [[nodiscard]] int GetLength(uint64_t* length) override;
  bool IsOpen() const { return file_ != nullptr; }

 private:
  std::FILE* file_ = nullptr;
  uint32_t mode_ = 0;
};

}  // namespace kestrova
