/*
 * Turns one stored block of sound into one second of playable samples, by a plain copy for PCM and
 * through libvorbis for the compressed kind. Open copies the file's header, sizes the read buffer
 * and, for Vorbis, feeds the stored headers to libvorbis. DecodeSecond then reads a block into
 * that buffer, and DecodeVorbis walks the packets in place. Each call overwrites the buffer and
 * restarts the Vorbis decoder, so seconds can be asked for in any order.
 */
#include "engine/media/qzv_sound.h"

#include <vorbis/codec.h>

#include <algorithm>
#include <cstring>
#include <new>

#include "engine/media/video_player.h"

namespace {

// Corrupt packets can decode to any float, NaN included; these keep the
// integer conversions defined.
int To16(float value) {
  // The negated comparison also catches NaN, which compares false with everything and becomes 0;
  // other values down here saturate.
  if (!(value > -2.f)) return value != value ? 0 : -32768;
  if (value > 2.f) return 32767;
  // What reaches the cast is at most 2 * 32767 = 65534 in size, which fits an int; 1.5 gives 49150
  // and is then clamped to 32767.
  return std::clamp(static_cast<int>(value * 32767.f), -32768, 32767);
}
uint8_t To8(float value) {
  if (!(value > -2.f)) return value != value ? 128 : 0;
  if (value > 2.f) return 255;
  // Unsigned 8-bit sound rests at 128, so 1.0 gives 255 and -1.0 gives 1.
  return static_cast<uint8_t>(std::clamp(static_cast<int>(value * 127.f) + 128, 0, 255));
}

}  // namespace

struct CQZVSoundDecoder::VorbisState {
  vorbis_info info;
  vorbis_comment comment;
  vorbis_dsp_state dsp;
  vorbis_block block;
  bool dspReady = false;
  bool blockReady = false;

  VorbisState() {
    vorbis_info_init(&info);
    vorbis_comment_init(&comment);
  }
  // Tears down in the reverse order of setup, since the block refers to the dsp state and that to
  // the info. The flags keep the clear calls away from parts that Open did not get to initialise.
  ~VorbisState() {
    if (blockReady) vorbis_block_clear(&block);
    if (dspReady) vorbis_dsp_clear(&dsp);
    vorbis_comment_clear(&comment);
    vorbis_info_clear(&info);
  }
};

CQZVSoundDecoder::CQZVSoundDecoder() = default;
CQZVSoundDecoder::~CQZVSoundDecoder() { Close(); }

// Also Open's way back from a failure: with file_ null, Seconds and DecodeSecond answer 0.
void CQZVSoundDecoder::Close() {
  delete vorbis_;
  vorbis_ = nullptr;
  file_ = nullptr;
  header_ = QZVHeader{};
  bytesPerSecond_ = bytesPerFrame_ = 0;
  read_ = {};
}

uint32_t CQZVSoundDecoder::Seconds() const {
  return file_ ? static_cast<uint32_t>(file_->SoundBlocks().size()) : 0;
}

int32_t CQZVSoundDecoder::Open(CQZVFile* file) {
  Close();
  if (!file || !file->SoundEnabled()) return kVideoNoSound;
  file_ = file;
  header_ = file->Header();
  // 16-bit stereo gives 2 * 2 = 4 bytes a frame, and at 22050 Hz 88200 bytes a second.
  bytesPerFrame_ = header_.soundBits / 8u * header_.soundChannels;
  bytesPerSecond_ = bytesPerFrame_ * header_.soundRate;
  try {
    read_.resize(file->LargestSoundBlock());
    if (header_.soundCodec != kQZVAudioVorbis) return 0;
    vorbis_ = new VorbisState;
  } catch (const std::bad_alloc&) {
    Close();
    return kVideoOutOfMemory;
  }
  const std::vector<QZVBytes>& headers = file->SoundHeaders();
  for (size_t i = 0; i < headers.size(); ++i) {
    ogg_packet packet{};
    packet.packet = const_cast<unsigned char*>(headers[i].data());
    packet.bytes = static_cast<long>(headers[i].size());
    // libvorbis accepts the identification header only from a packet marked as the beginning of
    // the stream, so the first one alone carries the mark.
    packet.b_o_s = i == 0;
    packet.packetno = static_cast<ogg_int64_t>(i);
    if (vorbis_synthesis_headerin(&vorbis_->info, &vorbis_->comment, &packet) != 0) {
      Close();
      return kVideoQZVBadChunk;
    }
  }
  // The conversion interleaves the file's channel count from the decoder's
  // planes, so both must agree.
  if (headers.size() != 3 || vorbis_->info.channels != header_.soundChannels ||
      vorbis_->info.rate != header_.soundRate || vorbis_synthesis_init(&vorbis_->dsp, &vorbis_->info) != 0) {
    Close();
    return kVideoQZVBadChunk;
  }
  vorbis_->dspReady = true;
  if (vorbis_block_init(&vorbis_->dsp, &vorbis_->block) != 0) {
    Close();
    return kVideoOutOfMemory;
  }
  vorbis_->blockReady = true;
  return 0;
}

uint32_t CQZVSoundDecoder::DecodeSecond(uint32_t second, uint8_t* out) {
  if (!file_) return 0;
  const uint8_t silence = header_.soundBits == 8 ? 0x80 : 0;
  uint32_t produced = 0;
  const std::vector<QZVSoundEntry>& blocks = file_->SoundBlocks();
  if (second < blocks.size()) {
    const QZVSoundEntry& block = blocks[second];
    const uint64_t start = uint64_t{second} * header_.soundRate;
    // The last second may be short: 50000 samples at 22050 Hz leave 50000 - 44100 = 5900 for
    // second 2.
    const uint32_t wanted =
        static_cast<uint32_t>(std::min<uint64_t>(header_.soundRate, header_.soundLength - start));
    if (block.size <= read_.size() && file_->ReadAt(block.offset, read_.data(), block.size)) {
      if (header_.soundCodec == kQZVAudioPCM) {
        // The block is at most what is left of the sound in this second.
        produced = std::min(block.size, wanted * bytesPerFrame_);
        // Drops a partial frame at the end, so that with 4-byte frames 1003 bytes become 1000 and
        // the silence starts on a frame boundary.
        produced -= produced % bytesPerFrame_;
        std::memcpy(out, read_.data(), produced);
      } else {
        produced = DecodeVorbis(second, block.size, wanted, out);
      }
    }
  }
  // After a failed read produced is still 0, and the whole second becomes silence.
  std::memset(out + produced, silence, bytesPerSecond_ - produced);
  return produced;
}

uint32_t CQZVSoundDecoder::DecodeVorbis(uint32_t second, uint32_t blockSize, uint32_t wanted, uint8_t* out) {
  VorbisState& v = *vorbis_;
  // A block's packets carry no overlap from the block before it.
  vorbis_synthesis_restart(&v.dsp);
  // Second 3 at 22050 Hz begins at sample 66150; if the block's first granule is 66000, the first
  // 150 decoded samples are dropped.
  const uint64_t first = uint64_t{second} * header_.soundRate;
  const int channels = header_.soundChannels;
  uint64_t sample = 0;
  uint32_t taken = 0;
  uint32_t at = 0;
  bool firstPacket = true;
  while (blockSize - at >= kQZVPacketHeaderSize) {
    const uint8_t* record = read_.data() + at;
    const uint32_t bytes = QZVRead32(record);
    // at never passes blockSize, so this unsigned subtraction cannot wrap, and an oversized length
    // is caught before at moves.
    if (bytes > blockSize - at - kQZVPacketHeaderSize) break;
    if (firstPacket) sample = QZVRead32(record + 4);
    firstPacket = false;
    ogg_packet packet{};
    packet.packet = const_cast<uint8_t*>(record) + kQZVPacketHeaderSize;
    packet.bytes = static_cast<long>(bytes);
    // No granule: the samples are counted here, so libvorbis trims nothing.
    packet.granulepos = -1;
    packet.packetno = QZVRead32(record + 8);
    at += kQZVPacketHeaderSize + bytes;
    // at already points to the next record, so a packet that does not decode is passed over
    // without stalling the loop.
    if (vorbis_synthesis(&v.block, &packet) != 0 || vorbis_synthesis_blockin(&v.dsp, &v.block) != 0) continue;
    float** pcm = nullptr;
    int ready;
    while ((ready = vorbis_synthesis_pcmout(&v.dsp, &pcm)) > 0) {
      for (int i = 0; i < ready && taken < wanted; ++i, ++sample) {
        if (sample < first) continue;
        uint8_t* frame = out + size_t{taken} * bytesPerFrame_;
        for (int c = 0; c < channels; ++c) {
          const float value = pcm[c][i];
          if (header_.soundBits == 16) {
            const int s = To16(value);
            frame[c * 2] = static_cast<uint8_t>(s & 0xFF);
            frame[c * 2 + 1] = static_cast<uint8_t>((s >> 8) & 0xFF);
          } else {
            frame[c] = To8(value);
          }
        }
        ++taken;
      }
      // Hands back all the ready samples, even those beyond wanted; otherwise pcmout would report
      // them again and this loop would not end.
      vorbis_synthesis_read(&v.dsp, ready);
    }
  }
  return taken * bytesPerFrame_;
}
