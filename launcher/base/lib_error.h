// The launcher base library's error word: one per thread, 0 after every call
// that succeeds, else one of these codes, grouped by facility.
#pragma once

#include <cstdint>

namespace kestrova {

enum LibError : int32_t {
  kLibOk = 0,
  // general
  kLibNoMemory = -1,
  kLibNullArgument = -3,
  kLibEmptyString = -4,
  kLibBadTextType = -5,
  kLibNullOutput = -6,
  kLibZeroLength = -7,
  kLibTextConversion = -18,
  // files
  kLibFileNoName = -0x20001,
  kLibFileBadMode = -0x20002,
  kLibFileOpen = -0x20004,
  kLibFileNotOpen = -0x20005,
  kLibFileSeek = -0x20006,
  kLibFilePosition = -0x20007,
  kLibFileFlush = -0x20008,
  kLibFileSize = -0x20009,
  kLibFileSetEnd = -0x2000A,
  kLibFileLock = -0x2000B,
  kLibFileUnlock = -0x2000C,
  kLibFileRead = -0x20010,
  kLibFileWrite = -0x20011,
  kLibFileTooLarge = -0x20012,
  // read result
  kLibNothingRead = -0x70002,
  // registry
  kLibKeyNotOpen = -0x80001,
  kLibKeyOpen = -0x80006,
  kLibKeyQuery = -0x80008,
  kLibKeyNotText = -0x8000A,
  // settings text
  kLibIniInvalid = -0xA0001,
  kLibIniNotLoaded = -0xA0003,
  kLibIniEmptySection = -0xA0004,
  kLibIniNoSection = -0xA0005,
  kLibIniEmptyKey = -0xA0006,
  kLibIniNoKey = -0xA0007,
};

LibError GetLibError();
void SetLibError(LibError code);

}  // namespace kestrova
