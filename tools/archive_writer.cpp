// Archive writers, field by field and little-endian.
#include "tools/archive_writer.h"

#include <zlib.h>

#include <cstdio>
#include <cstring>

#include "engine/base/compression.h"
#include "engine/base/crc32.h"

namespace {

// Sized exactly, with no closing NUL, so sizeof gives the bytes to write: 16 here and 15 below.
constexpr char kFastMagic[16] = {'F', 'a', 's', 't', ' ', 'D', 'a', 't', 'a', ' ', 'F', 'i', 'l', 'e', '.', 0x1A};
constexpr char kGFXMagic[15] = {'G', 'F', 'X', ' ', 'D', 'a', 't', 'a', ' ', 'F', 'i', 'l', 'e', '.', 0x1A};
constexpr uint64_t kMax32 = 0xFFFFFFFFu;

// Appends the low 16 bits, low byte first; higher bits are dropped.
void Put16(std::vector<uint8_t>& out, uint32_t v) {
  out.push_back(static_cast<uint8_t>(v));
  out.push_back(static_cast<uint8_t>(v >> 8));
}

// Low half first: 0x11223344 is appended as 44 33 22 11.
void Put32(std::vector<uint8_t>& out, uint32_t v) {
  Put16(out, v & 0xFFFF);
  Put16(out, v >> 16);
}

// Overwrites bytes in place. Working bytewise needs no alignment, which the odd offsets in
// MakeGFXInfo rely on.
void Set16(uint8_t* p, uint32_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
}

void Set32(uint8_t* p, uint32_t v) {
  Set16(p, v & 0xFFFF);
  Set16(p + 2, v >> 16);
}

void PutBytes(std::vector<uint8_t>& out, const void* data, size_t size) {
  // An empty vector's data() may be null, so it is kept away from the pointer arithmetic.
  if (size == 0) return;
  const uint8_t* p = static_cast<const uint8_t*>(data);
  out.insert(out.end(), p, p + size);
}

// Replaces an existing file; a null path counts as a failure. fclose is checked too, because
// buffered bytes may only be written then.
int32_t WriteBytes(const char* path, const std::vector<uint8_t>& bytes) {
  FILE* f = path ? std::fopen(path, "wb") : nullptr;
  if (!f) return kArchiveWriteFailed;
  bool ok = bytes.empty() || std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  if (std::fclose(f) != 0) ok = false;
  return ok ? 0 : kArchiveWriteFailed;
}

}  // namespace

// The first pass checks names and adds up sizes in 64 bits, so each offset and size written by the
// second is known to fit 32 bits. Bytes gather in a local vector and reach *out only on success.
int32_t BuildFastArchive(const std::vector<FastArchiveMember>& members, uint32_t key, std::vector<uint8_t>* out) {
  out->clear();
  if (members.size() > 0xFFFF) return kArchiveTooManyMembers;
  uint64_t directorySize = 0, dataSize = 0;
  for (const FastArchiveMember& m : members) {
    // Names are stored NUL-terminated, so an inner NUL would end the name early and misplace the
    // fields after it.
    if (m.name.empty() || m.name.find('\0') != std::string::npos) return kArchiveBadName;
    directorySize += m.name.size() + 1 + 8;
    dataSize += m.data.size();
  }
  // The header is 26 bytes: 16 of magic, three 16-bit fields and the 4-byte key. One member "a"
  // with 3 data bytes has a directory of 1 + 1 + 8 = 10, so its data starts at 36 and the total is
  // 26 + 10 + 3 + 4 = 43.
  const uint64_t total = 26 + directorySize + dataSize + 4;
  if (total > kMax32) return kArchiveTooLarge;

  std::vector<uint8_t> bytes;
  bytes.reserve(static_cast<size_t>(total));
  PutBytes(bytes, kFastMagic, sizeof kFastMagic);
  Put16(bytes, 0x6B54);
  Put16(bytes, 2);
  Put16(bytes, static_cast<uint32_t>(members.size()));
  Put32(bytes, key);
  uint64_t offset = 26 + directorySize;
  for (const FastArchiveMember& m : members) {
    PutBytes(bytes, m.name.c_str(), m.name.size() + 1);
    Put32(bytes, static_cast<uint32_t>(offset));
    Put32(bytes, static_cast<uint32_t>(m.data.size()));
    offset += m.data.size();
  }
  const uint8_t keyBytes[4] = {static_cast<uint8_t>(key), static_cast<uint8_t>(key >> 8),
                               static_cast<uint8_t>(key >> 16), static_cast<uint8_t>(key >> 24)};
  // The key position restarts with each member, so a member can be decoded without the ones before
  // it. With key 0x11223344 the first five bytes meet 44, 33, 22, 11 and 44 again.
  for (const FastArchiveMember& m : members)
    for (size_t i = 0; i < m.data.size(); ++i) bytes.push_back(m.data[i] ^ keyBytes[i & 3]);
  // Covers all bytes so far, with member data in its XORed form, so it has to come last.
  Put32(bytes, Crc32(0, bytes.data(), bytes.size()));
  *out = std::move(bytes);
  return 0;
}

int32_t WriteFastArchive(const char* path, const std::vector<FastArchiveMember>& members, uint32_t key) {
  std::vector<uint8_t> bytes;
  // A build error returns before the file is opened, so an existing file at path is left alone.
  if (int32_t code = BuildFastArchive(members, key, &bytes)) return code;
  return WriteBytes(path, bytes);
}

void MakeGFXInfo(const GFXImageDescription& d, bool hasPalette, uint32_t packedSize, uint32_t rawSize,
                 uint8_t info[47]) {
  // Byte 6 and bytes 23 to 46 are not set below and stay zero.
  std::memset(info, 0, 47);
  Set16(info + 0, d.width);
  Set16(info + 2, d.height);
  info[4] = d.bits;
  // A palette with zlib coding gives 1 | 2 << 3 = 17.
  info[5] = static_cast<uint8_t>((hasPalette ? 1 : 0) | (d.coding & 3) << 3);
  // Negative coordinates are stored in two's complement: -1 becomes FF FF.
  Set16(info + 7, static_cast<uint16_t>(d.hotX));
  Set16(info + 9, static_cast<uint16_t>(d.hotY));
  Set16(info + 11, static_cast<uint16_t>(d.keyX));
  Set16(info + 13, static_cast<uint16_t>(d.keyY));
  Set32(info + 15, packedSize);
  Set32(info + 19, rawSize);
}

// *out is reset first, so a failure leaves a blank entry. The name is not checked here;
// BuildGFXArchive does that.
int32_t MakeGFXEntry(const std::string& name, const GFXImageDescription& d, const std::vector<uint8_t>& payload,
                     const uint8_t* palette, GFXArchiveEntry* out) {
  *out = GFXArchiveEntry{};
  if (d.bits != 8 && d.bits != 16 && d.bits != 24 && d.bits != 32) return kArchiveBadEntry;
  if (payload.size() > kMax32) return kArchiveTooLarge;
  // This is the size of the whole picture: 10 x 4 at 24 bits is 120 bytes. The 64-bit start keeps
  // the largest sizes from overflowing.
  const uint64_t rowBytes = uint64_t(d.width) * d.height * d.bits / 8;
  std::vector<uint8_t> data;
  switch (d.coding) {
    case kGFXCodingRaw:
      if (payload.size() != rowBytes) return kArchiveBadEntry;
      data = payload;
      break;
    case kGFXCodingZlib: {
      if (payload.size() != rowBytes) return kArchiveBadEntry;
      uLong bound = compressBound(static_cast<uLong>(payload.size()));
      if (bound > kMax32) return kArchiveTooLarge;
      data.resize(bound ? bound : 1);
      // Passes the buffer's capacity in and brings the packed size back, to which data is then
      // cut.
      uint32_t length = static_cast<uint32_t>(data.size());
      if (CompressZlib(data.data(), &length, payload.data(), static_cast<uint32_t>(payload.size())) < 0)
        return kArchiveCodingFailed;
      data.resize(length);
      break;
    }
    case kGFXCodingJPEG:
      // Only the two opening bytes of a JPEG stream are checked; its own dimensions are not
      // compared with the description.
      if (payload.size() < 4 || payload[0] != 0xFF || payload[1] != 0xD8) return kArchiveBadEntry;
      data = payload;
      break;
    default:
      return kArchiveBadEntry;
  }
  out->name = name;
  // The two sizes differ only for zlib: 120 bytes packed to 50 are stored as 50 and 120, while a
  // raw picture stores 120 twice.
  MakeGFXInfo(d, palette != nullptr, static_cast<uint32_t>(data.size()),
              d.coding == kGFXCodingZlib ? static_cast<uint32_t>(payload.size()) : static_cast<uint32_t>(data.size()),
              out->info);
  if (palette) out->palette.assign(palette, palette + 1024);
  out->data = std::move(data);
  return 0;
}

// Checks all entries and sizes the directory first, because data offsets are written before the
// data itself. The offset sums must match the chunks the last loop writes, or the directory would
// point to the wrong places.
int32_t BuildGFXArchive(GFXArchiveLayout layout, const std::vector<GFXArchiveEntry>& entries,
                        std::vector<uint8_t>* out) {
  out->clear();
  if (entries.empty()) return kArchiveNoMembers;
  if (entries.size() > 28671) return kArchiveTooManyMembers;
  const size_t field = layout == GFXArchiveLayout::kOld ? 32 : 64;
  uint64_t directorySize = 0;
  for (const GFXArchiveEntry& e : entries) {
    if (e.name.empty() || e.name.find('\0') != std::string::npos) return kArchiveBadName;
    if (layout == GFXArchiveLayout::kVersion3) {
      if (e.name.size() > 2040) return kArchiveBadName;
      directorySize += 2 + e.name.size() + 4;
    } else {
      // A name may fill the field exactly, and then no zero byte follows it.
      if (e.name.size() > field) return kArchiveBadName;
      directorySize += field + 4;
    }
    // A palette chunk the info flags do not announce would stand where the
    // reader looks for "data".
    if (!e.palette.empty() && (e.palette.size() != 1024 || !(e.info[5] & 1))) return kArchiveBadEntry;
    if (layout != GFXArchiveLayout::kVersion3 && ((e.info[5] >> 3) & 3) == kGFXCodingZlib) return kArchiveBadEntry;
  }

  std::vector<uint8_t> bytes;
  PutBytes(bytes, kGFXMagic, sizeof kGFXMagic);
  if (layout == GFXArchiveLayout::kOld) {
    Put16(bytes, static_cast<uint32_t>(entries.size()));
  } else {
    // The old layout has its count in this position. Counts stop at 28671, below 0xAFE1 (45025),
    // so the two cannot be equal.
    Put16(bytes, 0xAFE1);
    Put16(bytes, layout == GFXArchiveLayout::kVersion2 ? 2 : 3);
    Put16(bytes, static_cast<uint32_t>(entries.size()));
  }
  // bytes holds just the header here: 17 bytes in the old layout, 21 in the others. A version-3
  // archive with the single name "ab" has a directory of 2 + 2 + 4 = 8, so its entry starts at 29.
  uint64_t offset = bytes.size() + directorySize;
  for (const GFXArchiveEntry& e : entries) {
    if (offset > kMax32) return kArchiveTooLarge;
    if (layout == GFXArchiveLayout::kVersion3) {
      Put16(bytes, static_cast<uint32_t>(e.name.size()));
      PutBytes(bytes, e.name.data(), e.name.size());
    } else {
      PutBytes(bytes, e.name.data(), e.name.size());
      bytes.insert(bytes.end(), field - e.name.size(), 0);
    }
    Put32(bytes, static_cast<uint32_t>(offset));
    // With 100 data bytes and no palette an entry takes 8 + 47 + 4 + 100 = 159 bytes; a palette
    // adds 1028.
    offset += 8 + 47 + (e.palette.empty() ? 0 : 4 + 1024) + 4 + e.data.size();
  }
  for (const GFXArchiveEntry& e : entries) {
    PutBytes(bytes, "info", 4);
    Put32(bytes, 47);
    PutBytes(bytes, e.info, 47);
    if (!e.palette.empty()) {
      PutBytes(bytes, "pal ", 4);
      PutBytes(bytes, e.palette.data(), e.palette.size());
    }
    // No length follows this tag, unlike "info"; the data size is found in the info block that
    // MakeGFXInfo fills.
    PutBytes(bytes, "data", 4);
    PutBytes(bytes, e.data.data(), e.data.size());
  }
  *out = std::move(bytes);
  return 0;
}

int32_t WriteGFXArchive(const char* path, GFXArchiveLayout layout, const std::vector<GFXArchiveEntry>& entries) {
  std::vector<uint8_t> bytes;
  if (int32_t code = BuildGFXArchive(layout, entries, &bytes)) return code;
  return WriteBytes(path, bytes);
}
