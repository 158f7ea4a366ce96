// Rebuilding a QZV file's pictures: the block codecs (8 x 8 blocks with a
// changed-block bitmap, packed with zlib or the engine's LZW) and Theora.
//
// The picture buffer always holds the last frame decoded, or black. Frame f
// is rebuilt from the last key frame at or before it (frame 0 serves without
// the flag), or from the frame after the one decoded last when that lies
// between; a frame of size 0 keeps the picture. A frame that cannot be read
// or unpacked (a short stream, a bad kind byte, a Theora packet longer than
// its record, a decoded picture of another size) turns the picture black
// and forgets the decoded frame, so the next request starts again from a
// key frame. Block frames whose block count is not a multiple of 8 take the
// flags of their last blocks from the byte after the bitmap, as the format
// lays them out; a flag byte the frame does not hold counts as clear.
//
// Rules: Open answers 0 or a negative VideoPlayerError (kVideoQZVBadChunk for
// Theora headers that do not describe a 4:2:0 stream of the file's padded
// size). The decoder reads through the file it is given; one thread at a
// time (the LZW and Theora decoders keep state).
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "engine/media/qzv_format.h"

inline constexpr uint32_t kQZVNoFrame = 0x7FFFFFFF;

class CQZVFrameDecoder {
 public:
  CQZVFrameDecoder();
  ~CQZVFrameDecoder();
  CQZVFrameDecoder(const CQZVFrameDecoder&) = delete;
  CQZVFrameDecoder& operator=(const CQZVFrameDecoder&) = delete;

  // The file must be open with video enabled and outlive the decoder's use.
  [[nodiscard]] int32_t Open(CQZVFile* file);
  void Close();

  // True when the picture holds frame f; false when it is black.
  bool DecodeVideoFrame(uint32_t frame);
  [[nodiscard]] uint32_t LastDecodedFrame() const { return lastDecoded_; }
  void ForgetDecodedFrame() { lastDecoded_ = kQZVNoFrame; }

  // The picture: 1 (palette index), 2 (RGB565) or 3 (B, G, R) bytes a pixel,
  // rows top first; the file's width and height are its top-left part. A
  // Theora picture is converted from the decoder's planes when first asked.
  const uint8_t* Picture() const;
  uint32_t PicturePitch() const { return pitch_; }
  uint32_t PictureBytesPerPixel() const { return bytesPerPixel_; }

  // The file's width x height pixels as RGB565 into dst (dstPitch pixels a
  // row); 8-bit pictures through palette (768 bytes of red, green, blue).
  void ConvertTo565(const uint8_t* palette, uint16_t* dst, size_t dstPitch) const;

  // True when the picture is a Theora frame still held in the decoder's
  // planes: TheoraRowTo565 then gives count pixels of a row from x straight
  // from them, the same as Picture() through RGB565, and TheoraRectTo565 a
  // rectangle of the picture into rows dstPitch pixels apart (row pairs
  // share their chroma work).
  [[nodiscard]] bool HasTheoraPlanes() const;
  void TheoraRowTo565(uint32_t row, uint32_t x, uint32_t count, uint16_t* out) const;
  void TheoraRectTo565(uint32_t x, uint32_t y, uint32_t width, uint32_t height, uint16_t* dst, size_t dstPitch) const;

 private:
  bool ApplyFrame(uint32_t frame);
  bool ApplyBlockFrame(uint32_t unpacked);
  bool ApplyTheoraFrame(uint32_t size);
  void ConvertTheoraPicture() const;
  void Blacken();

  struct TheoraState;
  CQZVFile* file_ = nullptr;
  QZVHeader header_;
  uint32_t lastDecoded_ = kQZVNoFrame;
  // Mutable: a Theora picture is converted from its planes when first read.
  mutable std::vector<uint8_t> picture_;
  mutable bool pictureBehind_ = false;
  uint32_t pitch_ = 0;
  uint32_t bytesPerPixel_ = 0;
  std::vector<uint8_t> read_;
  std::vector<uint8_t> unpack_;
  uint32_t blocksAcross_ = 0;
  uint32_t blocks_ = 0;
  uint32_t bitmapBytes_ = 0;
  TheoraState* theora_ = nullptr;
};
