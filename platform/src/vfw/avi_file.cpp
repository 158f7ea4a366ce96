// The RIFF AVI reader and the stream calls. The whole file is read into
// memory once per stream; every chunk is checked to lie inside its parent
// before anything in it is read.
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "platform/files.h"
#include "platform/hostctl.h"
#include "vfw_internal.h"

namespace {

// Turns the bytes of a RIFF AVI file into a stream object and answers calls on it. Opening from a
// path or from memory ends in HostParseAviStream, which walks the chunk tree into a Parsed, picks
// the first stream of the wanted type and has BuildStream copy its headers and list its data
// chunks, from the index when that fits and otherwise by scanning the movie list. The chunk list
// holds offsets into the file bytes, which the stream shares ownership of, so later reads copy
// straight from memory. Streams are counted by reference and go with the last release.
struct VfwState {
  int initCount = 0;
};

VfwState state;

constexpr uint64_t kMaxFileBytes = uint64_t(1) << 31;
constexpr uint32_t kStreamHeaderBytes = 48;  // through dwSampleSize

uint32_t Rd32(const uint8_t* p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
uint16_t Rd16(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }

constexpr uint32_t Id(const char (&s)[5]) { return mmioFOURCC(s[0], s[1], s[2], s[3]); }

// A chunk or list inside [begin, end): its data and the position after it
// (padded to even). False when its header or data runs past end.
struct Span {
  uint32_t id = 0;
  uint64_t data = 0;
  uint64_t size = 0;
  uint64_t next = 0;
};

// Sizes are 32-bit but the sums are done in 64, so they cannot wrap. A chunk at 100 with size 5
// has its data at 108 and next at 114; if the parent ends at 113, without the pad byte, next
// becomes 113 and the caller's loop still stops.
bool ReadSpan(const std::vector<uint8_t>& f, uint64_t at, uint64_t end, Span* out) {
  if (at + 8 > end) return false;
  out->id = Rd32(&f[at]);
  out->size = Rd32(&f[at + 4]);
  out->data = at + 8;
  if (out->data + out->size > end) return false;
  out->next = std::min(end, out->data + out->size + (out->size & 1));
  return true;
}

struct StreamHeaders {
  std::vector<uint8_t> strh;
  std::vector<uint8_t> strf;
};

struct Parsed {
  std::vector<StreamHeaders> streams;
  uint64_t movi = 0;  // position of the 'movi' list type
  uint64_t moviEnd = 0;
  bool hasMovi = false;
  uint64_t idx = 0, idxSize = 0;
  bool hasIdx = false;
};

// A repeated strh or strf replaces the earlier one. A missing one leaves its vector empty, which
// the size tests in HostParseAviStream and BuildStream catch.
bool ParseStrl(const std::vector<uint8_t>& f, uint64_t begin, uint64_t end, StreamHeaders* out) {
  for (uint64_t at = begin; at < end;) {
    Span c;
    if (!ReadSpan(f, at, end, &c)) return false;
    if (c.id == Id("strh")) out->strh.assign(f.begin() + long(c.data), f.begin() + long(c.data + c.size));
    if (c.id == Id("strf")) out->strf.assign(f.begin() + long(c.data), f.begin() + long(c.data + c.size));
    at = c.next;
  }
  return true;
}

bool ParseHdrl(const std::vector<uint8_t>& f, uint64_t begin, uint64_t end, Parsed* p) {
  for (uint64_t at = begin; at < end;) {
    Span c;
    if (!ReadSpan(f, at, end, &c)) return false;
    if (c.id == Id("LIST") && c.size >= 4 && Rd32(&f[c.data]) == Id("strl")) {
      StreamHeaders s;
      if (!ParseStrl(f, c.data + 4, c.data + c.size, &s)) return false;
      // Pushed even when a header is missing: the position in this vector is the stream number
      // that the data chunk ids carry.
      p->streams.push_back(std::move(s));
    }
    at = c.next;
  }
  return true;
}

bool ParseRiff(const std::vector<uint8_t>& f, Parsed* p) {
  Span riff;
  // Bytes after the first RIFF chunk are not walked, but that chunk must fit in the file whole.
  if (!ReadSpan(f, 0, f.size(), &riff) || riff.id != Id("RIFF") || riff.size < 4) return false;
  if (Rd32(&f[riff.data]) != Id("AVI ")) return false;
  uint64_t end = riff.data + riff.size;
  for (uint64_t at = riff.data + 4; at < end;) {
    Span c;
    if (!ReadSpan(f, at, end, &c)) return false;
    if (c.id == Id("LIST") && c.size >= 4) {
      uint32_t type = Rd32(&f[c.data]);
      if (type == Id("hdrl") && !ParseHdrl(f, c.data + 4, c.data + c.size, p)) return false;
      // The first movie list and the first index win; later ones are passed over.
      if (type == Id("movi") && !p->hasMovi) {
        p->movi = c.data;
        p->moviEnd = c.data + c.size;
        p->hasMovi = true;
      }
    } else if (c.id == Id("idx1") && !p->hasIdx) {
      p->idx = c.data;
      p->idxSize = c.size;
      p->hasIdx = true;
    }
    at = c.next;
  }
  return p->hasMovi;
}

// The two-digit stream number and type of a data chunk id ("01wb").
bool ChunkOfStream(uint32_t id, int stream) {
  // A FOURCC keeps its first character in the low byte, so "01wb" gives hi 0 and lo 1, stream 1.
  // An id such as "ix01" starts with no digit, gives -1 and matches no stream.
  auto digit = [](uint32_t c) { return c >= '0' && c <= '9' ? int(c - '0') : -1; };
  int hi = digit(id & 0xFF), lo = digit((id >> 8) & 0xFF);
  return hi >= 0 && lo >= 0 && hi * 10 + lo == stream;
}

// Palette changes carry the stream's number too; counted as frames they would shift the position
// of every frame after them.
bool IsPaletteChange(uint32_t id) { return ((id >> 16) & 0xFFFF) == ('p' | 'c' << 8); }

// The index entries of the stream, checked against the chunks they name;
// false when the index does not fit the file (the caller scans instead).
bool ChunksFromIndex(const std::vector<uint8_t>& f, const Parsed& p, int stream, std::vector<AviChunk>* out) {
  uint64_t entries = p.idxSize / 16;
  if (entries == 0) return false;
  // Offsets count from the 'movi' list type, or (some writers) from the file's start.
  uint64_t base = 0;
  bool found = false;
  for (uint64_t candidate : {p.movi, uint64_t(0)}) {
    uint64_t at = candidate + Rd32(&f[p.idx + 4 * 2]);
    // The first entry settles the base for all of them. With the list type at 2048 and an entry
    // offset of 4, a header with the same id must stand at 2052; if not, the offset is tried from
    // the start of the file.
    if (at + 8 <= f.size() && Rd32(&f[at]) == Rd32(&f[p.idx])) {
      base = candidate;
      found = true;
      break;
    }
  }
  if (!found) return false;
  for (uint64_t k = 0; k < entries; ++k) {
    const uint8_t* e = &f[p.idx + 16 * k];
    uint32_t id = Rd32(e);
    if (!ChunkOfStream(id, stream) || IsPaletteChange(id)) continue;
    uint64_t at = base + Rd32(e + 8);
    uint32_t size = Rd32(e + 12);
    // The size used is the index's, which may be smaller than the chunk's own but not larger. On
    // false, out may already hold some entries; BuildStream clears them before it scans.
    if (at < p.movi || at + 8 + uint64_t(size) > p.moviEnd) return false;
    if (Rd32(&f[at]) != id || Rd32(&f[at + 4]) < size) return false;
    out->push_back(AviChunk{at + 8, size, (Rd32(e + 4) & AVIIF_KEYFRAME) != 0, 0});
  }
  return true;
}

// Appends the stream's chunks in file order. Lists are entered down to two levels below the movie
// list; a deeper one is skipped, since its id has no stream digits.
bool ScanMovi(const std::vector<uint8_t>& f, uint64_t begin, uint64_t end, int stream, int depth,
              std::vector<AviChunk>* out) {
  for (uint64_t at = begin; at < end;) {
    Span c;
    if (!ReadSpan(f, at, end, &c)) return false;
    if (c.id == Id("LIST") && c.size >= 4 && depth < 2) {
      if (!ScanMovi(f, c.data + 4, c.data + c.size, stream, depth + 1, out)) return false;
    } else if (ChunkOfStream(c.id, stream) && !IsPaletteChange(c.id) && c.size <= UINT32_MAX) {
      // Without an index only the first frame is known to be a key frame.
      out->push_back(AviChunk{c.data, uint32_t(c.size), out->empty(), 0});
    }
    at = c.next;
  }
  return true;
}

// Needs a strh of at least kStreamHeaderBytes, which the caller has checked, because the fixed
// offsets below are read without a test. *out is set only on success; until then owner frees the
// stream on every return.
HRESULT BuildStream(std::shared_ptr<const std::vector<uint8_t>> file, const Parsed& p, int index,
                    const StreamHeaders& h, PAVISTREAM* out) {
  // Refers to the vector itself, so it stays valid after the pointer is moved into the stream
  // below.
  const std::vector<uint8_t>& f = *file;
  auto* s = new (std::nothrow) HostAVIStream;
  if (!s) return AVIERR_MEMORY;
  std::unique_ptr<HostAVIStream> owner(s);
  s->file = std::move(file);
  const uint8_t* r = h.strh.data();
  AVISTREAMINFOA& i = s->info;
  i.fccType = Rd32(r);
  i.fccHandler = Rd32(r + 4);
  i.dwFlags = Rd32(r + 8);
  i.wPriority = Rd16(r + 12);
  i.wLanguage = Rd16(r + 14);
  i.dwInitialFrames = Rd32(r + 16);
  i.dwScale = Rd32(r + 20);
  i.dwRate = Rd32(r + 24);
  i.dwStart = Rd32(r + 28);
  // The length at byte 32 of the header is skipped: dwLength is set at the end from the chunks
  // really found.
  i.dwSuggestedBufferSize = Rd32(r + 36);
  i.dwQuality = Rd32(r + 40);
  i.dwSampleSize = Rd32(r + 44);
  if (h.strh.size() >= 56) {
    i.rcFrame = RECT{int16_t(Rd16(r + 48)), int16_t(Rd16(r + 50)), int16_t(Rd16(r + 52)), int16_t(Rd16(r + 54))};
  }
  s->format = h.strf;
  bool sound = i.fccType == streamtypeAUDIO;
  if (sound) {
    // 16 bytes cover the block alignment at 12. A zero there would be a division by zero in the
    // sample counts.
    if (s->format.size() < 16) return AVIERR_BADFORMAT;
    s->blockAlign = Rd16(&s->format[12]);
    if (s->blockAlign == 0) return AVIERR_BADFORMAT;
  } else if (s->format.size() < sizeof(BITMAPINFOHEADER)) {
    return AVIERR_BADFORMAT;
  }
  bool indexed = p.hasIdx && ChunksFromIndex(f, p, index, &s->chunks);
  if (!indexed) {
    s->chunks.clear();
    if (!ScanMovi(f, p.movi + 4, p.moviEnd, index, 0, &s->chunks)) return AVIERR_BADFORMAT;
  }
  if (sound) {
    // Only whole blocks count as samples. With blockAlign 4, chunks of 4096 and 2050 bytes give
    // 1024 and 512 samples: the second starts at sample 1024, its last two bytes are dropped, and
    // a third would start at 1536.
    for (AviChunk& c : s->chunks) {
      c.firstSample = s->samples;
      s->samples += c.size / s->blockAlign;
    }
  } else {
    s->samples = s->chunks.size();
    if (!s->chunks.empty()) s->chunks[0].key = true;  // decoding always starts somewhere
  }
  // Positions and lengths are passed as LONG, so a longer stream could not be addressed.
  if (s->samples > uint64_t(INT32_MAX)) return AVIERR_BADFORMAT;
  i.dwLength = DWORD(s->samples);
  *out = owner.release();
  return AVIERR_OK;
}

}  // namespace

void AVIFileInit() { ++state.initCount; }

void AVIFileExit() {
  // Stops at zero, so an unmatched exit does not cancel a later init.
  if (state.initCount > 0) --state.initCount;
}

HRESULT HostParseAviStream(std::shared_ptr<const std::vector<uint8_t>> file, DWORD fccType, PAVISTREAM* stream) {
  Parsed p;
  if (!ParseRiff(*file, &p)) return AVIERR_BADFORMAT;
  // Chunk ids have two digits, so streams from 100 on cannot be named. One with a short header is
  // passed over but still takes up its number.
  for (size_t k = 0; k < p.streams.size() && k < 100; ++k) {
    const StreamHeaders& h = p.streams[k];
    if (h.strh.size() < kStreamHeaderBytes || Rd32(h.strh.data()) != fccType) continue;
    return BuildStream(std::move(file), p, int(k), h, stream);
  }
  return AVIERR_NODATA;
}

HRESULT AVIStreamOpenFromFileA(PAVISTREAM* stream, const char* fileName, DWORD fccType, LONG param, UINT, void*) {
  if (!stream) return AVIERR_BADPARAM;
  *stream = nullptr;
  if (!fileName || param != 0) return AVIERR_BADPARAM;
  FILE* fp = HostOpenFile(fileName, "rb");
  if (!fp) return AVIERR_FILEOPEN;
  auto bytes = std::make_shared<std::vector<uint8_t>>();
  HRESULT result = AVIERR_OK;
  if (std::fseek(fp, 0, SEEK_END) != 0) result = AVIERR_FILEREAD;
  // Stays -1 after a failed seek, so the next test catches both failures.
  long size = result == AVIERR_OK ? std::ftell(fp) : -1;
  if (size < 0 || uint64_t(size) > kMaxFileBytes || std::fseek(fp, 0, SEEK_SET) != 0) {
    result = AVIERR_FILEREAD;
  } else {
    try {
      bytes->resize(size_t(size));
    } catch (...) {
      result = AVIERR_MEMORY;
    }
    // An empty file skips the read and is refused later by the parser as a bad format.
    if (result == AVIERR_OK && size > 0 && std::fread(bytes->data(), 1, size_t(size), fp) != size_t(size)) {
      result = AVIERR_FILEREAD;
    }
  }
  std::fclose(fp);
  if (result != AVIERR_OK) return result;
  return HostParseAviStream(std::move(bytes), fccType, stream);
}

HRESULT AVIStreamReadFormat(PAVISTREAM stream, LONG, void* format, LONG* size) {
  if (!stream || !size) return AVIERR_BADPARAM;
  LONG have = LONG(stream->format.size());
  if (!format) {
    *size = have;
    return AVIERR_OK;
  }
  // A short buffer gets the first bytes and still succeeds, with *size telling how many; a
  // negative size copies nothing.
  LONG n = std::clamp<LONG>(*size, 0, have);
  std::memcpy(format, stream->format.data(), size_t(n));
  *size = n;
  return AVIERR_OK;
}

HRESULT AVIStreamInfoA(PAVISTREAM stream, AVISTREAMINFOA* info, LONG size) {
  if (!stream || !info || size < 0) return AVIERR_BADPARAM;
  // A caller with a shorter structure gets only the fields that fit.
  std::memcpy(info, &stream->info, std::min(size_t(size), sizeof(AVISTREAMINFOA)));
  return AVIERR_OK;
}

LONG AVIStreamLength(PAVISTREAM stream) { return stream ? LONG(stream->samples) : -1; }

HRESULT AVIStreamRead(PAVISTREAM stream, LONG start, LONG samples, void* buffer, LONG bufferSize, LONG* bytes,
                      LONG* samplesRead) {
  // Cleared before the checks, so a failed call reports zero bytes and zero samples.
  if (bytes) *bytes = 0;
  if (samplesRead) *samplesRead = 0;
  if (!stream || start < 0 || samples < 0 || bufferSize < 0) return AVIERR_BADPARAM;
  const std::vector<uint8_t>& f = *stream->file;
  if (stream->info.fccType != streamtypeAUDIO) {
    // For a stream that is not audio, one call gives one whole frame whatever samples asks for;
    // without a buffer it only reports the frame's size.
    if (uint64_t(start) >= stream->chunks.size()) return AVIERR_NODATA;
    const AviChunk& c = stream->chunks[size_t(start)];
    if (buffer) {
      if (uint64_t(bufferSize) < c.size) return AVIERR_BUFFERTOOSMALL;
      std::memcpy(buffer, &f[c.offset], c.size);
    }
    if (bytes) *bytes = LONG(c.size);
    if (samplesRead) *samplesRead = 1;
    return AVIERR_OK;
  }
  uint64_t first = uint64_t(start);
  uint64_t last = std::min<uint64_t>(stream->samples, first + uint64_t(samples));
  if (first >= last) return AVIERR_OK;
  const uint64_t align = stream->blockAlign;
  // Cut to whole samples that fit: at align 4, a 1000-byte buffer takes 250 samples even if 500
  // were asked for. Without a buffer the full request is measured.
  if (buffer) last = std::min(last, first + uint64_t(bufferSize) / align);
  if (buffer && last == first) return AVIERR_BUFFERTOOSMALL;
  if (buffer) {
    // Finds the chunk after the one that holds first, so it - 1 is the one to read. If chunks 0 to
    // 1023 and 1024 to 1535 are stored, 250 samples from 1000 take 24 from the first and 226 from
    // the second.
    auto it = std::upper_bound(stream->chunks.begin(), stream->chunks.end(), first,
                               [](uint64_t s, const AviChunk& c) { return s < c.firstSample; });
    auto* out = static_cast<uint8_t*>(buffer);
    for (uint64_t at = first; at < last && it != stream->chunks.begin();) {
      const AviChunk& c = *(it - 1);
      uint64_t inChunk = c.size / align;
      uint64_t from = at - c.firstSample;
      uint64_t n = std::min(inChunk - from, last - at);
      std::memcpy(out, &f[c.offset + from * align], n * align);
      out += n * align;
      at += n;
      ++it;
    }
  }
  if (bytes) *bytes = LONG((last - first) * align);
  if (samplesRead) *samplesRead = LONG(last - first);
  return AVIERR_OK;
}

LONG AVIStreamSampleToTime(PAVISTREAM stream, LONG sample) {
  if (!stream || stream->info.dwRate == 0) return -1;
  // Rate over scale is samples per second: sample 30 at rate 30000 and scale 1001 falls at 1001
  // ms. The fraction is dropped.
  return LONG(int64_t(sample) * int64_t(stream->info.dwScale) * 1000 / int64_t(stream->info.dwRate));
}

LONG AVIStreamTimeToSample(PAVISTREAM stream, LONG milliseconds) {
  if (!stream || stream->info.dwScale == 0) return -1;
  // Rounds down as well, so a round trip can lose a sample: at rate 30000 and scale 1001, sample 1
  // is at 33 ms, and 33 ms gives sample 0.
  return LONG(int64_t(milliseconds) * int64_t(stream->info.dwRate) / (int64_t(stream->info.dwScale) * 1000));
}

DWORD AVIStreamRelease(PAVISTREAM stream) {
  if (!stream) return 0;
  // An open frame decoder holds a reference of its own, so the stream can outlive its opener's
  // release.
  if (--stream->refs > 0) return stream->refs;
  delete stream;
  return 0;
}

int32_t HostOpenAviStreamFromMemory(HostAVIStream** stream, const uint8_t* bytes, size_t size, uint32_t fccType) {
  if (!stream) return AVIERR_BADPARAM;
  *stream = nullptr;
  if (!bytes && size) return AVIERR_BADPARAM;
  std::shared_ptr<std::vector<uint8_t>> copy;
  try {
    // The copy lets the caller free its bytes once this returns.
    copy = std::make_shared<std::vector<uint8_t>>(bytes, bytes + size);
  } catch (...) {
    return AVIERR_MEMORY;
  }
  return HostParseAviStream(std::move(copy), fccType, stream);
}
