// CD audio tracks from WAVE and Ogg Vorbis files. The WAVE chunks are read
// field by field, and a data chunk that claims more than the file holds is
// cut to what is there.
#include "winmm/mci_track_file.h"

#include <vorbis/vorbisfile.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <vector>

namespace mci {

namespace {

// Nothing here resamples, so both openers refuse a file at another rate.
constexpr uint32_t kTrackRate = 44100;

// Shifts make the result independent of the host's byte order and of alignment: 44 AC 00 00 gives
// 0xAC44, which is 44100. Four bytes must be readable at p, two for Le16.
uint32_t Le32(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }
uint16_t Le16(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }

// Lowers the characters of s but not the suffix, so the suffix must be given in lower case;
// "A.OGG" then matches ".ogg".
bool HasSuffix(const std::string& s, const char* suffix) {
  size_t n = std::strlen(suffix);
  if (s.size() < n) return false;
  for (size_t i = 0; i < n; ++i)
    if (std::tolower(static_cast<unsigned char>(s[s.size() - n + i])) != suffix[i]) return false;
  return true;
}

}  // namespace

TrackFile::~TrackFile() {
  // Once vorbis_ is set the stream state owns file_, and closing both would close the FILE twice.
  if (vorbis_) {
    ov_clear(static_cast<OggVorbis_File*>(vorbis_));  // closes file_
    delete static_cast<OggVorbis_File*>(vorbis_);
  } else if (file_) {
    std::fclose(file_);
  }
}

// An opener may fail halfway and just return false: dropping the track runs the destructor, which
// releases whatever was set by then. A name without the .ogg ending is tried as a WAVE.
std::unique_ptr<TrackFile> TrackFile::Open(const std::string& path) {
  std::unique_ptr<TrackFile> track(new TrackFile);
  bool ok = HasSuffix(path, ".ogg") ? track->OpenVorbis(path) : track->OpenWave(path);
  if (!ok) return nullptr;
  return track;
}

bool TrackFile::OpenWave(const std::string& path) {
  file_ = std::fopen(path.c_str(), "rb");
  if (!file_) return false;
  if (std::fseek(file_, 0, SEEK_END) != 0) return false;
  long size = std::ftell(file_);
  // Also catches the -1 that ftell gives on failure, before size is cast to unsigned.
  if (size < 12 || std::fseek(file_, 0, SEEK_SET) != 0) return false;
  uint8_t riff[12];
  if (std::fread(riff, 1, 12, file_) != 12 || std::memcmp(riff, "RIFF", 4) != 0 || std::memcmp(riff + 8, "WAVE", 4) != 0)
    return false;
  uint64_t offset = 12;
  bool haveFormat = false;
  // The 64-bit offset cannot wrap on a 32-bit chunk length, so an oversized chunk simply ends the
  // loop. The test also keeps size - body below from going under zero.
  while (offset + 8 <= uint64_t(size)) {
    uint8_t head[8];
    if (std::fseek(file_, long(offset), SEEK_SET) != 0 || std::fread(head, 1, 8, file_) != 8) return false;
    const uint64_t chunk = Le32(head + 4);
    const uint64_t body = offset + 8;
    if (std::memcmp(head, "fmt ", 4) == 0) {
      uint8_t fmt[16];
      if (chunk < 16 || std::fread(fmt, 1, 16, file_) != 16) return false;
      const uint16_t tag = Le16(fmt), channels = Le16(fmt + 2), bits = Le16(fmt + 14);
      const uint32_t rate = Le32(fmt + 4);
      // What passes leaves a frame of 1, 2 or 4 bytes, so the division for frames_ is never by
      // zero.
      if ((tag != 1 && tag != 0xFFFE) || (channels != 1 && channels != 2) || (bits != 8 && bits != 16) ||
          rate != kTrackRate)
        return false;
      channels_ = channels;
      bits_ = bits;
      haveFormat = true;
    } else if (std::memcmp(head, "data", 4) == 0) {
      if (!haveFormat) return false;
      // With a size of 1044, a body at 44 and a claim of 5000 bytes, 1000 are present: 250 frames
      // of 16-bit stereo. The division drops a partial last frame.
      const uint64_t present = std::min<uint64_t>(chunk, uint64_t(size) - body);
      dataOffset_ = body;
      frames_ = present / uint64_t(channels_ * bits_ / 8);
      return Seek(0);
    }
    // Chunks are padded to an even length: one of 5 bytes at offset 12 has its body at 20 and the
    // next header at 26.
    offset = body + chunk + (chunk & 1);
  }
  return false;
}

bool TrackFile::OpenVorbis(const std::string& path) {
  FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return false;
  auto* vf = new OggVorbis_File;
  // A failed open leaves the FILE with the caller, so it is closed here; the members are set after
  // success, and the destructor never clears a stream that did not open.
  if (ov_open_callbacks(f, vf, nullptr, 0, OV_CALLBACKS_DEFAULT) != 0) {
    std::fclose(f);
    delete vf;
    return false;
  }
  vorbis_ = vf;
  file_ = f;
  const vorbis_info* info = ov_info(vf, -1);
  const ogg_int64_t total = ov_pcm_total(vf, -1);
  // A negative total is the library's error result and must be refused before the cast to
  // unsigned.
  if (!info || info->rate != long(kTrackRate) || (info->channels != 1 && info->channels != 2) || total < 0) return false;
  channels_ = info->channels;
  frames_ = uint64_t(total);
  return true;
}

// A position past the end becomes the end. cursor_ changes once the file has moved, and never
// exceeds frames_, which the subtraction in Read relies on.
bool TrackFile::Seek(uint64_t frame) {
  frame = std::min(frame, frames_);
  if (vorbis_) {
    if (ov_pcm_seek(static_cast<OggVorbis_File*>(vorbis_), ogg_int64_t(frame)) != 0) return false;
  } else {
    const uint64_t at = dataOffset_ + frame * uint64_t(channels_ * bits_ / 8);
    if (std::fseek(file_, long(at), SEEK_SET) != 0) return false;
  }
  cursor_ = frame;
  return true;
}

int TrackFile::Read(float* out, int frames) {
  // A negative request becomes 0, and the rest is capped at what is left: at frame 990 of 1000,
  // asking for 64 gives 10. For a WAVE this keeps chunks behind the data from being played as
  // sound.
  frames = int(std::min<uint64_t>(uint64_t(std::max(frames, 0)), frames_ - cursor_));
  int done = 0;
  if (vorbis_) {
    auto* vf = static_cast<OggVorbis_File*>(vorbis_);
    std::vector<char> bytes(4096);
    while (done < frames) {
      // ov_read may return less than asked, hence the loop. The size is a whole number of frames,
      // at most 1024 in stereo or 2048 in mono, as little-endian signed 16-bit samples.
      const int want = std::min(int(bytes.size()) / (2 * channels_), frames - done) * 2 * channels_;
      int section = 0;
      long got = ov_read(vf, bytes.data(), want, 0, 2, 1, &section);
      if (got <= 0) break;
      const int n = int(got) / (2 * channels_);
      for (int i = 0; i < n; ++i) {
        const auto* p = reinterpret_cast<const uint8_t*>(bytes.data()) + size_t(i) * size_t(2 * channels_);
        float l = float(int16_t(Le16(p)));
        out[2 * (done + i)] = l;
        out[2 * (done + i) + 1] = channels_ == 2 ? float(int16_t(Le16(p + 2))) : l;
      }
      done += n;
    }
  } else {
    const int frameBytes = channels_ * bits_ / 8;
    // Room for at least one frame, so that the buffer exists even when nothing is to be read.
    std::vector<uint8_t> bytes(size_t(std::max(frames, 1)) * size_t(frameBytes));
    done = int(std::fread(bytes.data(), size_t(frameBytes), size_t(frames), file_));
    for (int i = 0; i < done; ++i) {
      const uint8_t* p = bytes.data() + size_t(i) * size_t(frameBytes);
      float l, r;
      if (bits_ == 16) {
        l = float(int16_t(Le16(p)));
        r = channels_ == 2 ? float(int16_t(Le16(p + 2))) : l;
      } else {
        // 8-bit WAVE samples are unsigned around 128: 0 becomes -32768, 128 becomes 0 and 255
        // becomes 32512.
        l = float((int(p[0]) - 128) * 256);
        r = channels_ == 2 ? float((int(p[1]) - 128) * 256) : l;
      }
      out[2 * i] = l;
      out[2 * i + 1] = r;
    }
  }
  cursor_ += uint64_t(done);
  return done;
}

}  // namespace mci
