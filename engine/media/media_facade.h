// CVideoAudioFile: the one object through which every video, music and
// voice file is played. It tells a file's kind from its first bytes, makes
// the matching player and forwards the player operations to it.
//
// Rules: with a player, an operation is the player's, its result returned
// unchanged and the player's last error copied into the facade's; without
// one, it sets kVideoNotOpen and answers 0. Open first deletes the current
// player (which closes its file), so a failed Open leaves the facade
// without a player; Close deletes it and answers 1, also without one.
// Players join through SetVideoPlayerFactory: a kind without a factory is
// answered as a player that could not be made (kVideoOutOfMemory). Main
// thread only.
#pragma once

#include <cstdint>

#include "engine/base/collector.h"
#include "engine/media/video_player.h"

enum MediaFileKind : int32_t {
  kMediaFileUnknown = 0,
  kMediaFileAVI = 1,
  kMediaFileQZV = 2,
};

// Makes a closed player with the ordinary allocator; null when it cannot.
using VideoPlayerFactory = CVideoPlayer* (*)();

// Sets the factory for kMediaFileAVI or kMediaFileQZV (null removes it) and
// answers the one it replaces.
VideoPlayerFactory SetVideoPlayerFactory(MediaFileKind kind, VideoPlayerFactory factory);

class CVideoAudioFile : public CGCObject {
 public:
  GC_RUNTIME_CLASS(CVideoAudioFile)

  CVideoAudioFile() = default;
  ~CVideoAudioFile() override;

  // "RIFF" at 0 and "AVI " at 8 of the first 12 bytes: AVI; else the 13-byte
  // QZV magic: QZV; else unknown. Each test opens and closes the file.
  [[nodiscard]] static MediaFileKind DetectFileKind(const char* fileName);

  [[nodiscard]] int32_t GetLastError() const { return lastError_; }
  int Open(const char* fileName, int wantVideo, int wantAudio);
  int Close();
  int Play(int loop, int step);
  int Stop();
  int IsPlaying();
  int GetPlayStep();
  int SetRewindOnEnd(int flag);
  int GetPalette(VideoPaletteEntry entries[256]);
  int SetTarget(VideoImageHandle image);
  int Draw(int x, int y, int updatePalette, int doubleSize);
  uint32_t GetLength();
  uint32_t GetPosition();
  int Seek(int position);
  int SetVolume(int volume);
  int GetVolume();
  int HasVideo();
  int HasAudio();
  int IsVideoEnabled();
  int IsAudioEnabled();

 private:
  template <class Result, class Call>
  Result Forward(Call call);

  int32_t lastError_ = 0;
  CVideoPlayer* player_ = nullptr;
};
