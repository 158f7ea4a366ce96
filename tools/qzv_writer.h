// Writer of QZV files (engine/media/qzv_format.h) from frames and sound:
// block frames packed with zlib or LZW, Theora frames, PCM or Vorbis sound.
//
// Block frames: frame 0 and every keyInterval-th frame are key frames of
// kind 0 (every block); the others hold the 8 x 8 blocks that differ from
// the frame before, as kind 1 with a bitmap, or as kind 0 when the block
// count is not a multiple of 8 (the bitmap could not hold the last flags);
// a frame equal to the one before is stored with size 0. The area that
// rounds the picture up to whole blocks is zero.
//
// Vorbis blocks: block n runs from the packet just before the first packet
// whose end granule passes n x rate (that packet primes a restarted
// decoder, and its own end granule is stored as the block's first sample)
// to the first packet whose end granule reaches (n + 1) x rate or the end of
// the sound. A reader that restarts the decoder at every block then gives
// exactly what a decode from the start gives, after a seek or a loop too.
//
// Frames show at sound sample frame x rate / fps when the file has sound,
// at 0 without it.
// Chunks come as FHDR, VPAL, VTBL, ATBL, VHDR, AHDR, DATA (those that
// apply); DATA holds the frames, then the sound blocks.
//
// Rules: functions answer 0 or a negative QZVWriterError and leave *out
// empty on failure.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/media/qzv_format.h"

enum QZVWriterError : int32_t {
  kQZVWriterBadVideo = -1,      // sizes, depth, rate, codec, palette or key interval unusable
  kQZVWriterBadFrame = -2,      // a frame of the wrong size
  kQZVWriterBadSound = -3,      // rate, depth, channels, codec or PCM length unusable
  kQZVWriterCodingFailed = -4,  // a codec refused the data
  kQZVWriterTooLarge = -5,      // an offset or size would not fit 32 bits
  kQZVWriterWriteFailed = -6,
  kQZVWriterNothing = -7,       // neither video nor sound
  kQZVWriterBadInput = -8,      // a WAV or frame file that cannot be used
};

struct QZVVideoInput {
  uint16_t width = 0;
  uint16_t height = 0;
  uint16_t bitsPerPixel = 16;  // 8 (indices into palette), 16 (RGB565), 24 (B, G, R); Theora takes 24
  uint16_t framesPerSecond = 15;
  QZVVideoCodec codec = kQZVVideoZlib;
  std::vector<uint8_t> palette;  // 768 bytes of red, green, blue for 8-bit video
  uint32_t keyInterval = 16;     // 1..4096; a key frame every this many frames
  int theoraQuality = 48;        // 0..63
  // width x height x bits / 8 bytes each, rows top first, 16-bit pixels
  // little-endian.
  std::vector<std::vector<uint8_t>> frames;
};

struct QZVSoundInput {
  uint16_t rate = 22050;  // 11025, 22050 or 44100
  uint8_t bits = 16;      // 8 (unsigned) or 16 (signed)
  uint8_t channels = 1;   // 1 or 2
  QZVAudioCodec codec = kQZVAudioPCM;
  float vorbisQuality = 0.4f;  // -0.1..1
  std::vector<uint8_t> pcm;    // interleaved samples as played, whole frames
};

struct QZVChunk {
  std::string id;  // four characters; written as given (tests write others)
  std::vector<uint8_t> data;
};

// One packet of a Theora or Vorbis stream as the file stores it.
struct QZVPacketRecord {
  std::vector<uint8_t> bytes;
  uint32_t granule = 0;  // the low 32 bits of its granule position
  uint32_t packetNumber = 0;
  bool keyFrame = false;  // Theora
};

// The chunks of a file; video or sound may be null, not both.
int32_t BuildQZVChunks(const QZVVideoInput* video, const QZVSoundInput* sound, std::vector<QZVChunk>* out);
// The magic, then each chunk as {id, u32 size, data}.
std::vector<uint8_t> AssembleQZV(const std::vector<QZVChunk>& chunks);
int32_t BuildQZV(const QZVVideoInput* video, const QZVSoundInput* sound, std::vector<uint8_t>* out);
int32_t WriteQZV(const char* path, const QZVVideoInput* video, const QZVSoundInput* sound);

// The Vorbis stream of the sound: the three header packets and the audio
// packets in order, each with its end granule. Deterministic.
int32_t EncodeQZVVorbis(const QZVSoundInput& sound, std::vector<QZVPacketRecord>* headers,
                        std::vector<QZVPacketRecord>* packets);
// The stored form of one frame of each block codec, as BuildQZVChunks makes
// it: the unpacked block frame of picture against previous (null: a key
// frame).
std::vector<uint8_t> MakeQZVBlockFrame(const QZVVideoInput& video, const std::vector<uint8_t>& picture,
                                       const std::vector<uint8_t>* previous);

// A RIFF WAVE file of PCM (tag 1, 8 or 16 bits, 1 or 2 channels) into rate,
// bits, channels and pcm; codec and quality are left as they are.
int32_t ParseQZVWave(const std::vector<uint8_t>& wave, QZVSoundInput* sound);
