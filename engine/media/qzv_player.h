// CQZVPlayer: the player of QZV files (qzv_format.h), the video, music and
// voice files of the game.
//
// Each open player owns a playback thread that keeps time and streams the
// sound, one second at a time, into a four-second streaming sample of the
// sound bank, two seconds ahead of the play cursor; the sound bank's
// position notifications (the end of each second, and the end of the sound
// inside a second) wake it. Pictures are decoded on the caller's thread
// when drawn, from the last decoded frame or the key frame before the one
// wanted. Play and Stop reach the thread through a command word, a command
// event and an acknowledgement; one critical section guards the playing
// flag and every read of the file, which both threads share.
//
// Rules beyond the player interface (video_player.h):
// - With sound enabled and step 1 the sound's play cursor drives the
//   position (in sound samples), and play ends 100 ms (rate / 10 samples)
//   before the sound does. Any other step is silent and timed by the frame
//   rate; on a file opened with sound a tick then moves the position by
//   step frames' worth of samples.
// - A looped play restarts at its start without an acknowledgement; the
//   playing flag stays set across the restart, so a Play or Stop at that
//   moment is answered as for a playing player.
// - Draw converts the current frame into the target at x, y (doubled when
//   asked) through colour tables built for the target's format, and clips
//   it at all four edges of the target; the front buffer takes x, y in the
//   window's client area. 16- and 24-bit pictures cannot go into an 8-bit
//   target (kVideoFrameNotDrawn). Graphics comes in through the drawing
//   imports (media_imports.h).
// - Every wait of the thread includes its quit request and has a bound, and
//   Play and Stop also stop waiting when the thread has ended
//   (kVideoQZVThreadFailed). Close gives the thread 5000 ms; a thread that
//   has not ended by then cannot be killed, so what it uses is left to it
//   (not freed) and the player closes all the same.
// - Main thread only, as every player.
#pragma once

#include <cstdint>

#include <vector>

#include "engine/media/media_imports.h"
#include "engine/media/video_player.h"

struct QZVPlayerSession;

class CQZVPlayer : public CVideoPlayer {
 public:
  CQZVPlayer();
  ~CQZVPlayer() override;

  [[nodiscard]] int32_t GetLastError() const override { return lastError_; }
  int Open(const char* fileName, int wantVideo, int wantAudio) override;
  int Close() override;
  int Play(int loop, int step) override;
  int Stop() override;
  int IsPlaying() override;
  int GetPlayStep() override;
  int SetRewindOnEnd(int flag) override;
  int GetPalette(VideoPaletteEntry entries[256]) override;
  int SetTarget(VideoImageHandle image) override;
  int Draw(int x, int y, int updatePalette, int doubleSize) override;
  uint32_t GetLength() override;
  uint32_t GetPosition() override;
  int Seek(int position) override;
  int SetVolume(int volume) override;
  int GetVolume() override;
  int HasVideo() override;
  int HasAudio() override;
  int IsVideoEnabled() override;
  int IsAudioEnabled() override;

  // For tests watching the thread: seconds of sound written into the
  // streaming sample, and sound starts (a play, a seek or a loop restart),
  // since the file opened.
  [[nodiscard]] uint32_t GetSoundRefills() const;
  [[nodiscard]] uint32_t GetSoundStarts() const;

  // The factory for SetVideoPlayerFactory(kMediaFileQZV, ...).
  static CVideoPlayer* Create();

 private:
  int Fail(int32_t code);
  int32_t SendCommand(int32_t command);
  void BuildColorTables();
  uint32_t GetCurrentFrame();
  void DrawPicture(const MediaImageLock& lock, int x, int y, int doubleSize);

  int32_t lastError_ = 0;
  int volume_ = 100;
  int rewindOnEnd_ = 1;
  VideoImageHandle target_ = -100;
  MediaImageInfo targetInfo_{};
  // Everything that belongs to the open file, the thread's data included;
  // null while closed.
  QZVPlayerSession* session_ = nullptr;
  // Target pixels by source colour: 8-bit video by palette index, 16-bit by
  // its RGB565 value, 24-bit as three tables (blue, green, red) or-ed. For
  // 15- and 16-bit targets each entry holds the pixel twice, so that one
  // 32-bit store writes a doubled pair. Empty for 8-bit targets.
  std::vector<uint32_t> colorTable_;
  MediaImageInfo tableInfo_{};  // the format the tables were built for
};

// Registers CQZVPlayer::Create for QZV files with the media facade.
void RegisterQZVPlayer();
