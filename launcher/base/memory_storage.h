// A storage over bytes in memory, read-only: for texts that are not files
// (tests, the fuzz target of the settings reader).
#pragma once

#include <cstdint>
#include <vector>

#include "launcher/base/storage.h"

namespace kestrova {

extern const CRuntimeClassInfo kMemoryStorageClass;

class CMemoryStorage : public CBaseStorage {
 public:
  CMemoryStorage(const uint8_t* data, size_t size) : bytes_(data, data + size) {}
  const CRuntimeClassInfo* GetRuntimeClass() const override { return &kMemoryStorageClass; }
  int Close() override { return 1; }
  uint64_t Read(void* buffer, uint64_t count) override;
  uint64_t Write(const void* buffer, uint64_t count) override;
  int IsReady() override { return 1; }
  int Seek(int64_t distance, int origin) override;
  int GetPosition(uint64_t* position) override;
  int IsEOF() override { return at_ >= bytes_.size() ? 1 : 0; }
  int Flush() override { return 1; }
  int Lock(uint64_t, uint64_t) override { return 1; }
  int Unlock(uint64_t, uint64_t) override { return 1; }
  int SetLength(uint64_t length) override;
  int GetLength(uint64_t* length) override;

 private:
  std::vector<uint8_t> bytes_;
  uint64_t at_ = 0;
};

}  // namespace kestrova
