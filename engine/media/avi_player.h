// CAVIPlayer: the player of AVI files, over the platform's video file calls.
// A periodic multimedia timer keeps time; with sound (step 1) the sound
// goes through a three-second streaming sample refilled a second at a time
// and the sound's play cursor drives the position.
//
// Rules beyond the player interface (video_player.h):
// - Open refuses a video stream without frames or whose scale, rate or frame
//   rate (1..1000 per second) cannot be timed (kVideoAVIVideoStreamFailed),
//   and sound that is not PCM or whose rate or byte rate is 0
//   (kVideoAVISoundFormatUnusable).
// - One recursive lock per player is held by every timer tick and by Play,
//   Stop, Seek, Draw, SetVolume and Close; Close returns after the timer's
//   thread ended, so no tick runs after it. End of play (with loop: a new
//   play) happens on the timer's thread, which also refills the sound.
// - Drawing reaches the graphics through the imports below, set by the
//   application layer (media does not call graphics).
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <vector>

#include "engine/media/sound_bank.h"
#include "engine/media/video_player.h"
#include "platform/directsound.h"
#include "platform/vfw.h"
#include "platform/winmm.h"

// What the AVI player needs from the graphics, handed in from above.
struct AVIPlayerImports {
  int (*GetDisplayKind)();       // 0 while graphics is not open
  int (*CheckImage)(int image);  // 0 when the image's information is there
  int (*GetClientOriginX)();     // the window's client area on the screen
  int (*GetClientOriginY)();
  int (*GetImageDC)(HDC* dc, int image);  // 0 on success
  int (*ReleaseImageDC)(HDC dc, int image);
  int (*SetPaletteEntries)(int first, int count, const uint32_t* entries);  // red in the low byte
  // 1 when the image's pixels are 16-bit 5-6-5: frames are then decoded
  // straight into that form, converted once. Null: never.
  int (*IsImage565)(int image);
};

// Copies the record; null forgets it (drawing then finds no graphics).
void SetAVIPlayerImports(const AVIPlayerImports* imports);

// The image handle of the front buffer, whose drawing is relative to the
// window's client area.
constexpr VideoImageHandle kAVIFrontBuffer = 999999999;

class CAVIPlayer final : public CVideoPlayer {
 public:
  CAVIPlayer();
  ~CAVIPlayer() override;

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

 private:
  static void TimerCallback(UINT timerId, UINT message, DWORD_PTR user, DWORD_PTR, DWORD_PTR);
  void OnTimer();
  void RefillSoundBlock(int32_t second);
  [[nodiscard]] int32_t GetSoundFrame();
  void BuildVolumeTable();
  [[nodiscard]] bool ChooseFrameForm(bool want565);
  void SetDefaultPalette();
  int Fail(int32_t code);
  int OpenVideo(const char* fileName);
  int OpenSound(const char* fileName);
  void StopAtEnd();

  std::recursive_mutex lock_;
  std::atomic<bool> timerWanted_{false};  // ticks of a timer being killed return at once

  std::atomic<int32_t> lastError_{0};
  bool open_ = false;
  bool hasSound_ = false;
  bool soundEnabled_ = false;
  bool playing_ = false;
  int loop_ = 0;
  int step_ = 1;
  int rewindOnEnd_ = 1;
  int32_t position_ = 0;
  int32_t tickCounter_ = 0;  // frames in timer mode, the playing second in sound mode
  int32_t lastDrawn_ = 0x7FFFFFFF;
  bool soundMode_ = false;
  VideoPaletteEntry palette_[256] = {};
  UINT timerId_ = 0;
  UINT timerPeriod_ = 0;
  VideoImageHandle target_ = -100;

  int32_t fps_ = 0;
  PAVISTREAM video_ = nullptr;
  AVISTREAMINFOA videoInfo_{};
  int32_t length_ = 0;
  int32_t width_ = 0, height_ = 0;
  HDRAWDIB drawDib_ = nullptr;
  PGETFRAME frames_ = nullptr;
  int frames565_ = 0;  // frames_ gives 16-bit 5-6-5 frames
  BITMAPINFOHEADER videoFormat_{};

  PAVISTREAM sound_ = nullptr;
  AVISTREAMINFOA soundInfo_{};
  int32_t soundSeconds_ = 0;
  WAVEFORMATEX soundFormat_{};
  SampleHandle sample_ = -1;
  int nextBlock_ = 0;
  int playingBlock_ = 0;
  int32_t blockSecond_[3] = {};
  int32_t bytesPerSecond_ = 0;
  int32_t samplesPerSecond_ = 0;

  int volume_ = 100;
  std::vector<int16_t> volumeTable_;
  std::vector<uint8_t> readBuffer_;
};

// The facade's factory for AVI files (SetVideoPlayerFactory).
CVideoPlayer* CreateAVIPlayer();
