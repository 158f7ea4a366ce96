/*
 * Turns the 32-bit MPEG audio frame header into fields and derives from them the sizes, subband
 * limits and timing that the layer decoders need. Reading a header finds the sync word, decodes
 * it, fetches the frame by the size just derived and takes the checksum, in that order. At 44.1
 * and 22.05 kHz it also counts padded frames, which seeking needs to turn a frame number into a
 * byte offset.
 */
#include "engine/media/mpeg_header.h"

#include <algorithm>

namespace {

// kbit/s by version (0 LSF, 1 MPEG-1), layer (1..3) and index.
constexpr int kBitrates[2][3][16] = {
    {{0, 32, 48, 56, 64, 80, 96, 112, 128, 144, 160, 176, 192, 224, 256, 0},
     {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160, 0},
     {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160, 0}},
    {{0, 32, 64, 96, 128, 160, 192, 224, 256, 288, 320, 352, 384, 416, 448, 0},
     {0, 32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384, 0},
     {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 0}},
};
constexpr int kSampleRates[2][3] = {{22050, 24000, 16000}, {44100, 48000, 32000}};

}  // namespace

// Leaves f untouched when it answers false. For 0xFFFB9064 it gives MPEG-1, Layer III, no
// checksum, bitrate index 9 (128 kbit/s), 44.1 kHz, no padding and joint stereo.
bool ParseMPEGHeader(uint32_t word, MPEGHeaderFields& f) {
  if ((word & 0xFFF00000u) != 0xFFF00000u) return false;
  const int layerBits = static_cast<int>((word >> 17) & 3u);
  const int bitrateIndex = static_cast<int>((word >> 12) & 15u);
  const int frequencyIndex = static_cast<int>((word >> 10) & 3u);
  if (layerBits == 0 || bitrateIndex == 0 || bitrateIndex == 15 || frequencyIndex == 3) return false;
  f.version = static_cast<int>((word >> 19) & 1u);
  // The layer bits count backwards: 3 is Layer I, 2 is Layer II and 1 is Layer III.
  f.layer = 4 - layerBits;
  f.protection = static_cast<int>((word >> 16) & 1u);
  f.bitrateIndex = bitrateIndex;
  f.frequencyIndex = frequencyIndex;
  f.padding = static_cast<int>((word >> 9) & 1u);
  f.mode = static_cast<int>((word >> 6) & 3u);
  f.modeExtension = static_cast<int>((word >> 4) & 3u);
  f.copyright = static_cast<int>((word >> 3) & 1u);
  f.original = static_cast<int>((word >> 2) & 1u);
  return true;
}

int MPEGBitrate(const MPEGHeaderFields& f) {
  return kBitrates[f.version & 1][(f.layer - 1) % 3][f.bitrateIndex & 15] * 1000;
}

int MPEGSampleRate(const MPEGHeaderFields& f) { return kSampleRates[f.version & 1][f.frequencyIndex % 3]; }

int MPEGFrameSize(const MPEGHeaderFields& f) {
  const int bitrate = MPEGBitrate(f);
  const int rate = MPEGSampleRate(f);
  if (f.layer == 1) return (12 * bitrate / rate + f.padding) * 4;
  // Only Layer III's LSF frames hold half the samples; LSF Layer II frames
  // hold 1152 like MPEG-1's.
  const int factor = (f.layer == 3 && f.version == 0) ? 72 : 144;
  // Layer III at 128 kbit/s and 44.1 kHz: 144 * 128000 / 44100 gives 417, or 418 with padding.
  return factor * bitrate / rate + f.padding;
}

void CMPEGHeader::Decode(uint32_t word) {
  word_ = word;
  (void)ParseMPEGHeader(word, f_);
  // In joint stereo the extension 0..3 gives the bounds 4, 8, 12 and 16.
  intensityBound_ = f_.mode == kMPEGJointStereo ? f_.modeExtension * 4 + 4 : 0;
  if (f_.layer == 1) {
    subbandLimit_ = 32;
  } else if (f_.version == 0) {
    allocationTable_ = 4;
    subbandLimit_ = 30;
  } else {
    // The allocation table follows the bitrate per channel.
    const int perChannel = MPEGBitrate(f_) / (f_.mode == kMPEGSingleChannel ? 1 : 2) / 1000;
    // Layer II stereo at 192 kbit/s has 96 a channel: table 1 with 30 subbands at 44.1 kHz, but
    // table 0 with 27 at 48 kHz.
    if (perChannel <= 48) {
      allocationTable_ = f_.frequencyIndex == 2 ? 3 : 2;
      subbandLimit_ = f_.frequencyIndex == 2 ? 12 : 8;
    } else if (f_.frequencyIndex == 1 || perChannel <= 80) {
      allocationTable_ = 0;
      subbandLimit_ = 27;
    } else {
      allocationTable_ = 1;
      subbandLimit_ = 30;
    }
  }
  // Overrides the limit chosen above for Layer II, and must come before the bound is clamped to
  // it.
  if (f_.layer == 3) subbandLimit_ = 32;
  intensityBound_ = std::min(intensityBound_, subbandLimit_);
  frameSize_ = MPEGFrameSize(f_);
  const int side = f_.version == 1 ? (f_.mode == kMPEGSingleChannel ? 17 : 32) : (f_.mode == kMPEGSingleChannel ? 9 : 17);
  // Takes off the side information, the 2 checksum bytes if present and the 4 header bytes: 417 -
  // 32 - 4 = 381 for an unprotected MPEG-1 stereo frame.
  mainDataSize_ = std::max(0, frameSize_ - side - (f_.protection ? 0 : 2) - 4);
}

bool CMPEGHeader::ReadHeader(CMPEGStream& stream, CMPEGCrc16** crc) {
  if (crc) *crc = nullptr;
  uint32_t word = 0;
  if (!stream.FindSync(word, stream.HasFirstHeader())) return false;
  if (!stream.HasFirstHeader()) stream.SetFirstHeader(word);
  // Must come before ReadFrame, whose length is the frame size computed here.
  Decode(word);
  if (!stream.ReadFrame(static_cast<size_t>(FrameDataSize()))) return false;
  if (!f_.protection) {
    // The checksum comes first after the header, so it has to be taken before a layer decoder
    // reads on.
    storedChecksum_ = static_cast<uint16_t>(stream.ReadBits(16));
    crc_.Reset();
    crc_.AddBits(word & 0xFFFFu, 16);
    if (crc) *crc = &crc_;
  }
  // At the other rates the bitrates divide into whole frame sizes, so no running count is needed.
  if (f_.frequencyIndex == 0) {
    // Grows with the frames: a VBR file outnumbers its first frame's count.
    const int current = stream.CurrentFrame();
    if (current >= 0 && static_cast<size_t>(current) >= paddingTable_.size())
      paddingTable_.resize(static_cast<size_t>(current) + 1, 0);
    // Only the furthest frame adds to the sum, so reading an earlier frame again after a seek
    // changes nothing. Padding bits 0, 1, 1 give the entries 0, 1, 2.
    if (current > 0 && current == stream.HighestFrame())
      paddingTable_[current] = paddingTable_[current - 1] + static_cast<uint32_t>(f_.padding);
    else if (current == 0)
      paddingTable_[0] = static_cast<uint32_t>(f_.padding);
  }
  return true;
}

// Works from the size of the last header read, so offsets hold for a constant bitrate.
bool CMPEGHeader::SeekToFrame(CMPEGStream& stream, int frame) {
  if (frame < 0 || frameSize_ <= 0) return false;
  const int64_t unpadded = frameSize_ - f_.padding;
  // This path only positions the stream; the padded ones below also read the header of the frame
  // they reach.
  if (f_.frequencyIndex != 0) return stream.SeekFixed(int64_t{frameSize_} * frame, frame);
  auto padded = [&](int k) -> int64_t {
    if (k < 0 || static_cast<size_t>(k) >= paddingTable_.size()) return 0;
    return paddingTable_[static_cast<size_t>(k)];
  };
  if (frame > stream.HighestFrame()) {
    // The table ends at the highest frame read, so go to the one after it and read forward,
    // filling the table until the wanted frame is in.
    const int highest = stream.HighestFrame();
    if (!stream.SeekPadded((highest + 1) * unpadded + padded(highest), highest + 1)) return false;
    while (stream.HighestFrame() < frame)
      if (!ReadHeader(stream, nullptr)) return false;
    return true;
  }
  // Only the padding of earlier frames counts: with entries 0, 1, 2 and 417 unpadded bytes, frame
  // 3 lies at 3 * 417 + 2 = 1253. For frame 0 the lookup of -1 gives 0.
  if (!stream.SeekPadded(frame * unpadded + padded(frame - 1), frame)) return false;
  return ReadHeader(stream, nullptr);
}

// Takes every frame as unpadded, MinFrameCount every frame as one byte longer: 1000000 bytes at
// 417 give 2398 and 2392.
int CMPEGHeader::MaxFrameCount(const CMPEGStream& stream) const {
  const int unpadded = frameSize_ - f_.padding;
  return unpadded > 0 ? static_cast<int>(stream.GetFileSize() / unpadded) : 0;
}

int CMPEGHeader::MinFrameCount(const CMPEGStream& stream) const {
  const int unpadded = frameSize_ - f_.padding;
  return unpadded > 0 ? static_cast<int>(stream.GetFileSize() / (unpadded + 1)) : 0;
}

int CMPEGHeader::SamplesPerFrame() const {
  if (f_.layer == 1) return 384;
  return (f_.layer == 3 && f_.version == 0) ? 576 : 1152;
}

// 1152 samples at 44.1 kHz last about 26.12 ms.
float CMPEGHeader::MsPerFrame() const {
  return static_cast<float>(SamplesPerFrame()) * 1000.0f / static_cast<float>(SampleRate());
}

float CMPEGHeader::TotalMs(const CMPEGStream& stream) const {
  return MsPerFrame() * static_cast<float>(MaxFrameCount(stream));
}

const char* CMPEGHeader::LayerName() const {
  static const char* const kNames[] = {"I", "II", "III"};
  // Maps layers 1, 2, 3 to 0, 1, 2; layer 0, before a header is read, stays in range and names
  // "III".
  return kNames[(f_.layer + 2) % 3];
}

const char* CMPEGHeader::SampleRateName() const {
  static const char* const kNames[2][3] = {{"22.05 kHz", "24 kHz", "16 kHz"}, {"44.1 kHz", "48 kHz", "32 kHz"}};
  return kNames[f_.version & 1][f_.frequencyIndex % 3];
}

const char* CMPEGHeader::ModeName() const {
  static const char* const kNames[] = {"Stereo", "Joint stereo", "Dual channel", "Single channel"};
  return kNames[f_.mode & 3];
}

const char* CMPEGHeader::VersionName() const { return f_.version ? "MPEG-1" : "MPEG-2 LSF"; }
