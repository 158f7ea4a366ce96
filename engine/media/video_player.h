// The abstract video and sound player, and the codes of every player.
//
// Rules: every operation sets the player's last error (0 on success). On a
// player that is not open, Play, Stop, Seek, Draw, GetPalette, GetLength and
// GetPosition set kVideoNotOpen and answer 0; IsPlaying, GetPlayStep,
// HasVideo, HasAudio, IsVideoEnabled and IsAudioEnabled answer 0 with last
// error 0; SetTarget, SetRewindOnEnd, SetVolume and GetVolume work at any
// time. The target and the rewind flag stay across files; the volume goes
// back to 100 at every Open and Close. Positions count video frames, or
// sound samples for a file opened with sound (the player says which).
// Players are called from the main thread only.
#pragma once

#include <cstdint>

enum VideoPlayerError : int32_t {
  kVideoQZVNotOpened = -1,           // the file did not open
  kVideoQZVReadFailed = -2,          // a read failed, or a chunk runs past the end
  kVideoQZVBadChunk = -3,            // chunk missing or of the wrong size, bad magic, bad field
  kVideoGraphicsNotOpen = -4,        // SetTarget without graphics
  kVideoOutOfMemory = -6,            // also: the facade could not create the player
  kVideoStreamingSampleFailed = -8,  // the streaming sound sample was not created
  kVideoNotOpen = -10,               // no file open, or the facade has no player
  kVideoAlreadyPlaying = -11,
  kVideoNotPlaying = -12,
  kVideoEventFailed = -13,            // a timer or event was not created
  kVideoSoundNotStarted = -14,
  kVideoNoVideo = -16,                // frame count 0, or video not enabled
  kVideoNoSound = -17,                // no sound in the file
  kVideoTargetNotLocked = -18,        // or its drawing context not obtained
  kVideoFrameNotDrawn = -19,          // e.g. a 16- or 24-bit picture into an 8-bit target
  kVideoNoTarget = -21,               // graphics not open or no target set
  kVideoStepNeedsVideo = -22,         // a step other than 1 without pictures
  kVideoUnknownFileKind = -23,        // the facade knows no player for the file
  kVideoNothingWanted = -24,          // neither pictures nor sound wanted (or, AVI, no pictures)
  kVideoAVIVideoStreamFailed = -25,
  kVideoAVIVideoFormatMemory = -26,
  kVideoAVIDrawContextFailed = -27,
  kVideoAVIDecoderFailed = -28,
  kVideoAVISoundStreamFailed = -29,
  kVideoAVISoundFormatUnusable = -30,  // under 16 bytes, or no memory for it
  kVideoQZVUnknownCodec = -31,         // an unknown video codec
  kVideoQZVThreadFailed = -33,
};

// What a player's GetPalette hands out.
struct VideoPaletteEntry {
  uint8_t red;
  uint8_t green;
  uint8_t blue;
  uint8_t unused;
};

// A graphics image handle, as the graphics driver table gives them.
using VideoImageHandle = int;

class CVideoPlayer {
 public:
  CVideoPlayer() = default;
  CVideoPlayer(const CVideoPlayer&) = delete;
  CVideoPlayer& operator=(const CVideoPlayer&) = delete;
  // An implementation closes its file first.
  virtual ~CVideoPlayer() = default;

  [[nodiscard]] virtual int32_t GetLastError() const = 0;
  // 1 opened, 0 failed; closes a file already open first.
  virtual int Open(const char* fileName, int wantVideo, int wantAudio) = 0;
  // 1; the player can open again.
  virtual int Close() = 0;
  // step: positions per tick, 1 normal speed, 0 holds, negative backwards.
  virtual int Play(int loop, int step) = 0;
  virtual int Stop() = 0;
  virtual int IsPlaying() = 0;
  virtual int GetPlayStep() = 0;
  virtual int SetRewindOnEnd(int flag) = 0;
  virtual int GetPalette(VideoPaletteEntry entries[256]) = 0;
  virtual int SetTarget(VideoImageHandle image) = 0;
  virtual int Draw(int x, int y, int updatePalette, int doubleSize) = 0;
  virtual uint32_t GetLength() = 0;
  virtual uint32_t GetPosition() = 0;
  // Negative positions become 0, positions at or above the length length - 1.
  virtual int Seek(int position) = 0;
  // Clamped to 0..100.
  virtual int SetVolume(int volume) = 0;
  virtual int GetVolume() = 0;
  virtual int HasVideo() = 0;
  virtual int HasAudio() = 0;
  virtual int IsVideoEnabled() = 0;
  virtual int IsAudioEnabled() = 0;
};
