// The AVI player. Timer mode: a tick every 1000 / fps ms moves the position
// by the step. Sound mode (sound enabled, step 1): a tick every 100 ms reads
// the sound's play cursor; the block it plays tells the elapsed second, and
// when that changes the block after it is refilled, so a refill never lands
// in the block being played.
#include "engine/media/avi_player.h"

#include <algorithm>
#include <cstring>
#include <thread>

namespace {

// Plays the video stream of an AVI file, with its PCM sound if wanted, through Video for Windows
// and a multimedia timer. Open sets up the streams, Play starts the timer, and each tick moves
// position_ on the timer's thread until StopAtEnd halts or restarts play. Draw picks the current
// frame and paints it into the image given to SetTarget, reaching the display through the imported
// functions, which must be set before SetTarget or Draw can succeed. The tick and the methods that
// change playback share lock_, which must be recursive because these methods call one another
// while holding it.
struct ImportsState {
  AVIPlayerImports imports{};
};

ImportsState imports;

// Each block holds one second. Play fills blocks 0 and 1; when the cursor enters block 1, block 2
// is filled, and when it enters block 2, block 0 is filled again.
constexpr int kSoundBlocks = 3;
constexpr UINT kSoundTickMs = 100;
constexpr UINT kTimerResolutionMs = 5;

}  // namespace

// Null puts back an empty set, after which SetTarget and Draw fail on their pointer checks.
void SetAVIPlayerImports(const AVIPlayerImports* given) { imports.imports = given ? *given : AVIPlayerImports{}; }

CVideoPlayer* CreateAVIPlayer() { return new (std::nothrow) CAVIPlayer; }

CAVIPlayer::CAVIPlayer() {
  AVIFileInit();
  SetDefaultPalette();
}

CAVIPlayer::~CAVIPlayer() {
  // The streams have to be released before AVIFileExit gives up the library.
  Close();
  AVIFileExit();
}

// Returns 0, the failure value of the public methods, so a caller can store the code and return in
// one statement.
int CAVIPlayer::Fail(int32_t code) {
  lastError_ = code;
  return 0;
}

// Treats the index as bits rrrgggbb and spreads each part over 0..255. Index 36 is 001 001 00 and
// becomes red 36, green 36, blue 0.
void CAVIPlayer::SetDefaultPalette() {
  for (int i = 0; i < 256; ++i) {
    palette_[i] = VideoPaletteEntry{uint8_t((i >> 5) * 255 / 7), uint8_t(((i >> 2) & 7) * 255 / 7),
                                    uint8_t((i & 3) * 255 / 3), 0};
  }
}

// Needs soundFormat_ and volume_ set. RefillSoundBlock then looks up each sample instead of
// multiplying.
void CAVIPlayer::BuildVolumeTable() {
  if (soundFormat_.wBitsPerSample == 8) {
    volumeTable_.resize(256);
    // 8-bit samples are unsigned around 128, so the distance from 128 is scaled: at volume 50, 255
    // becomes 191 and 0 becomes 64.
    for (int i = 0; i < 256; ++i) volumeTable_[size_t(i)] = int16_t((i - 128) * volume_ / 100 + 128);
  } else {
    volumeTable_.resize(65536);
    // The index is the sample's raw bits, read back as signed: at volume 50, index 0x8000 is
    // -32768 and becomes -16384.
    for (int i = 0; i < 65536; ++i) volumeTable_[size_t(i)] = int16_t(int(int16_t(uint16_t(i))) * volume_ / 100);
  }
}

// Also clears up after a half-finished Open, so each handle is tested first. Play stops before
// anything is released because a tick uses the streams and the sample, and the frame decoder is
// closed before the video stream it reads from.
int CAVIPlayer::Close() {
  std::lock_guard guard(lock_);
  (void)Stop();  // -12 when not playing is of no interest here
  if (sample_ >= 0) (void)FreeSample(&sample_);
  sample_ = -1;
  if (sound_) AVIStreamRelease(sound_);
  sound_ = nullptr;
  if (frames_) (void)AVIStreamGetFrameClose(frames_);
  frames_ = nullptr;
  frames565_ = 0;
  if (drawDib_) DrawDibClose(drawDib_);
  drawDib_ = nullptr;
  if (video_) AVIStreamRelease(video_);
  video_ = nullptr;
  open_ = false;
  hasSound_ = soundEnabled_ = false;
  SetDefaultPalette();
  volume_ = 100;
  lastDrawn_ = 0x7FFFFFFF;
  lastError_ = 0;
  return 1;
}

// On failure it leaves whatever it has opened in the members; Open saves the error code and calls
// Close to release them.
int CAVIPlayer::OpenVideo(const char* fileName) {
  if (AVIStreamOpenFromFileA(&video_, fileName, streamtypeVIDEO, 0, OF_READ, nullptr) != AVIERR_OK) {
    video_ = nullptr;
    return Fail(kVideoAVIVideoStreamFailed);
  }
  LONG size = 0;
  // With no buffer the call gives just the format's size. The format may be longer than the
  // header, for example with a palette behind it, so it is read whole into a vector and only the
  // header is kept.
  if (AVIStreamReadFormat(video_, 0, nullptr, &size) != AVIERR_OK || size < LONG(sizeof(BITMAPINFOHEADER))) {
    return Fail(kVideoAVIVideoStreamFailed);
  }
  std::vector<uint8_t> format;
  try {
    format.resize(size_t(size));
  } catch (...) {
    return Fail(kVideoAVIVideoFormatMemory);
  }
  if (AVIStreamReadFormat(video_, 0, format.data(), &size) != AVIERR_OK) return Fail(kVideoAVIVideoStreamFailed);
  std::memcpy(&videoFormat_, format.data(), sizeof videoFormat_);
  width_ = videoFormat_.biWidth;
  // A negative height marks a top-down picture; the size drawn needs the positive value.
  height_ = videoFormat_.biHeight < 0 ? -videoFormat_.biHeight : videoFormat_.biHeight;
  if (AVIStreamInfoA(video_, &videoInfo_, sizeof videoInfo_) != AVIERR_OK) return Fail(kVideoAVIVideoStreamFailed);
  // The frame rate divides the timer period and the time conversions: a
  // stream that cannot be timed is refused here rather than divided by.
  if (videoInfo_.dwScale == 0 || videoInfo_.dwRate == 0) return Fail(kVideoAVIVideoStreamFailed);
  uint32_t fps = videoInfo_.dwRate / videoInfo_.dwScale;
  // The division drops the fraction, so 30000 / 1001 counts as 29. The upper limit keeps the timer
  // period 1000 / fps at 1 ms or more.
  if (fps < 1 || fps > 1000) return Fail(kVideoAVIVideoStreamFailed);
  drawDib_ = DrawDibOpen();
  if (!drawDib_) return Fail(kVideoAVIDrawContextFailed);
  frames_ = AVIStreamGetFrameOpen(video_, nullptr);
  if (!frames_) return Fail(kVideoAVIDecoderFailed);
  length_ = AVIStreamLength(video_);
  // At least one frame is required, so length_ - 1 is a valid frame wherever positions are
  // clamped.
  if (length_ <= 0) return Fail(kVideoAVIVideoStreamFailed);
  fps_ = int32_t(fps);
  return 1;
}

int CAVIPlayer::OpenSound(const char* fileName) {
  if (AVIStreamOpenFromFileA(&sound_, fileName, streamtypeAUDIO, 0, OF_READ, nullptr) != AVIERR_OK) {
    sound_ = nullptr;
    return Fail(kVideoAVISoundStreamFailed);
  }
  LONG size = 0;
  if (AVIStreamReadFormat(sound_, 0, nullptr, &size) != AVIERR_OK || size < 16) {
    return Fail(kVideoAVISoundFormatUnusable);
  }
  std::vector<uint8_t> format;
  try {
    // A plain PCM format may be 16 bytes, shorter than WAVEFORMATEX. The zero padding keeps the
    // copy below inside the buffer.
    format.resize(std::max<size_t>(size_t(size), sizeof(WAVEFORMATEX)), 0);
  } catch (...) {
    return Fail(kVideoAVISoundFormatUnusable);
  }
  if (AVIStreamReadFormat(sound_, 0, format.data(), &size) != AVIERR_OK) return Fail(kVideoAVISoundFormatUnusable);
  std::memcpy(&soundFormat_, format.data(), sizeof soundFormat_);
  if (AVIStreamInfoA(sound_, &soundInfo_, sizeof soundInfo_) != AVIERR_OK) return Fail(kVideoAVISoundStreamFailed);
  // Only PCM is copied as it is (A-law would play as noise), and the rates
  // divide the refill and the position.
  if (soundFormat_.wFormatTag != WAVE_FORMAT_PCM || soundFormat_.nSamplesPerSec == 0 ||
      soundFormat_.nAvgBytesPerSec == 0 || soundInfo_.dwScale == 0 || soundInfo_.dwRate == 0) {
    return Fail(kVideoAVISoundFormatUnusable);
  }
  samplesPerSecond_ = int32_t(soundFormat_.nSamplesPerSec);
  bytesPerSecond_ = int32_t(soundFormat_.nAvgBytesPerSec);
  const int64_t samples = AVIStreamLength(sound_);
  // Rounded up so that a last part-second is still played: 100000 samples at 44100 Hz make 3
  // seconds.
  soundSeconds_ = int32_t((samples + samplesPerSecond_ - 1) / samplesPerSecond_);
  sample_ =
      CreateStreamingSample(kSoundBlocks, samplesPerSecond_, soundFormat_.wBitsPerSample, soundFormat_.nChannels, 0);
  if (sample_ < 0) {
    sample_ = -1;
    return Fail(kVideoStreamingSampleFailed);
  }
  // The sample's own second may differ from the stated byte rate: refills
  // go by the sample's frames.
  SampleInfo info{};
  if (GetSampleInfo(sample_, &info) == 0 && info.Rate > 0) {
    bytesPerSecond_ = int32_t(info.Rate * (info.Bits / 8) * info.Channels);
  }
  soundEnabled_ = true;
  return 1;
}

int CAVIPlayer::Open(const char* fileName, int wantVideo, int wantAudio) {
  std::lock_guard guard(lock_);
  // Runs before the arguments are checked, so even a refused call closes the file that was open.
  Close();
  if (!wantVideo) return Fail(kVideoNothingWanted);
  soundEnabled_ = playing_ = false;
  if (!OpenVideo(fileName)) {
    // Close sets lastError_ to 0, so the code is saved first and stored again afterwards.
    int32_t code = lastError_;
    Close();
    return Fail(code);
  }
  PAVISTREAM probe = nullptr;
  if (AVIStreamOpenFromFileA(&probe, fileName, streamtypeAUDIO, 0, OF_READ, nullptr) == AVIERR_OK) {
    // Records that the file has sound even when the caller did not ask for it. When sound is asked
    // for and cannot be opened, the whole Open fails.
    hasSound_ = true;
    AVIStreamRelease(probe);
  }
  if (wantAudio && !OpenSound(fileName)) {
    int32_t code = lastError_;
    Close();
    return Fail(code);
  }
  volume_ = 100;
  position_ = tickCounter_ = 0;
  if (soundEnabled_) BuildVolumeTable();
  lastError_ = 0;
  open_ = true;
  return 1;
}

// Starts from position_, so play resumes where Stop or Seek left it. A step below 1 runs in timer
// mode, and a negative one plays backwards.
int CAVIPlayer::Play(int loop, int step) {
  std::lock_guard guard(lock_);
  if (!open_) return Fail(kVideoNotOpen);
  if (playing_) return Fail(kVideoAlreadyPlaying);
  loop_ = loop;
  step_ = step;
  lastDrawn_ = 0x7FFFFFFF;
  soundMode_ = soundEnabled_ && step == 1;
  int32_t offset = 0;
  if (soundMode_) {
    std::fill(std::begin(blockSecond_), std::end(blockSecond_), 0);
    // Turns the video frame into a sound sample by way of its time. Sample 100000 at 44100 Hz lies
    // in second 2 at offset 11800, so block 0 gets second 2 and the sample starts 11800 frames
    // into it.
    LONG time = AVIStreamSampleToTime(video_, position_);
    LONG sample = std::max<LONG>(0, AVIStreamTimeToSample(sound_, time));
    int32_t second = sample / samplesPerSecond_;
    offset = sample % samplesPerSecond_;
    nextBlock_ = 0;
    playingBlock_ = 0;
    // tickCounter_ counts seconds in sound mode and frames in timer mode.
    tickCounter_ = second;
    RefillSoundBlock(second);
    RefillSoundBlock(second + 1);
    timerPeriod_ = kSoundTickMs;
  } else {
    timerPeriod_ = UINT(1000 / fps_);
    tickCounter_ = position_;
  }
  // Set before the timer exists, since a first tick may come at once and would return if it found
  // this false. That tick then waits for the lock held here, so it does not run before playing_ is
  // set.
  timerWanted_ = true;
  timerId_ = timeSetEvent(timerPeriod_, kTimerResolutionMs, TimerCallback, DWORD_PTR(this), TIME_PERIODIC);
  if (timerId_ == 0) {
    timerWanted_ = false;
    return Fail(kVideoEventFailed);
  }
  if (soundMode_ && PlaySample(sample_, kSamplePlayLooping, nullptr, offset, 1.0f) != 0) {
    // Cleared before the kill for the same reason as in Stop: a tick waiting for the lock must be
    // able to leave.
    timerWanted_ = false;
    (void)timeKillEvent(timerId_);
    timerId_ = 0;
    return Fail(kVideoSoundNotStarted);
  }
  playing_ = true;
  lastError_ = 0;
  return 1;
}

int CAVIPlayer::Stop() {
  std::lock_guard guard(lock_);
  if (!open_) return Fail(kVideoNotOpen);
  if (!playing_) return Fail(kVideoNotPlaying);
  if (soundMode_) (void)StopSample(sample_, 0);
  // A tick waiting for the lock sees this and returns, so the kill (which
  // waits for the timer's thread unless called from it) cannot deadlock.
  timerWanted_ = false;
  (void)timeKillEvent(timerId_);
  timerId_ = 0;
  playing_ = false;
  lastError_ = 0;
  return 1;
}

void CAVIPlayer::TimerCallback(UINT, UINT, DWORD_PTR user, DWORD_PTR, DWORD_PTR) {
  auto* player = reinterpret_cast<CAVIPlayer*>(user);
  try {
    // A plain lock would block here while Stop holds the lock and waits for this thread to finish.
    // Polling lets the tick notice that it is no longer wanted.
    while (!player->lock_.try_lock()) {
      if (!player->timerWanted_) return;
      std::this_thread::yield();
    }
    std::lock_guard guard(player->lock_, std::adopt_lock);
    // Tested again, because play may have been stopped just before the lock was won.
    if (player->timerWanted_) player->OnTimer();
  } catch (...) {
    // A tick never takes the timer's thread down.
  }
}

void CAVIPlayer::OnTimer() {
  if (!playing_) return;
  bool end = false;
  if (!soundMode_) {
    tickCounter_ += step_;
    position_ = tickCounter_;
    // Forward play ends past the last frame, backward play below frame 0. A step of 0 stays on its
    // frame and does not end.
    end = step_ >= 1 ? tickCounter_ >= length_ : tickCounter_ < 0;
  } else {
    // The block under the play cursor holds the second being heard.
    int32_t cursor = GetSamplePosition(sample_, 1);
    // The cursor is in bytes: 400000 at 176400 bytes a second is block 2. A negative cursor counts
    // as block 0.
    int block = std::clamp(cursor / bytesPerSecond_, 0, kSoundBlocks - 1);
    bool moved = false;
    while (playingBlock_ != block) {
      playingBlock_ = (playingBlock_ + 1) % kSoundBlocks;
      tickCounter_ = blockSecond_[playingBlock_];
      moved = true;
    }
    position_ = GetSoundFrame();
    // Both streams must be over. With 25 fps, 250 frames and 12 seconds of sound, the picture is
    // done at second 10 but play goes on to second 12.
    end = int64_t(fps_) * tickCounter_ >= length_ && tickCounter_ >= soundSeconds_;
    if (!end && moved) RefillSoundBlock(tickCounter_ + 1);
  }
  if (end) StopAtEnd();
}

void CAVIPlayer::StopAtEnd() {
  const int loop = loop_, step = step_;
  (void)Stop();
  if (loop) {
    // Backward play starts again from the last frame, other play from frame 0. The new position
    // must be set before Play, which starts from it.
    position_ = (!soundMode_ && step <= 0) ? length_ - 1 : 0;
    (void)Play(loop, step);
    return;
  }
  const bool forward = step >= 1;
  // Without rewind, play rests at the end it reached: the last frame going forward, frame 0 going
  // backward. With rewind it goes to the opposite end.
  position_ = (forward != (rewindOnEnd_ != 0)) ? length_ - 1 : 0;
}

// Writes one second of sound into the block at nextBlock_, scaled by the volume table, and notes
// which second it holds. The blocks are filled in turn, so callers must ask for seconds in playing
// order.
void CAVIPlayer::RefillSoundBlock(int32_t second) {
  SampleLock region{};
  const int block = nextBlock_;
  // Position and length are in sample frames. A block lies wholly inside the buffer, so the locked
  // range does not wrap and the first region is enough.
  if (LockSample(&region, sample_, block * samplesPerSecond_, samplesPerSecond_) == 0) {
    auto* out = static_cast<uint8_t*>(region.Pointer1);
    const uint32_t want = region.Length1;
    LONG got = 0;
    if (second >= 0) {
      (void)AVIStreamRead(sound_, second * samplesPerSecond_, samplesPerSecond_, out, LONG(want), &got, nullptr);
    }
    const bool eight = soundFormat_.wBitsPerSample == 8;
    // A read past the end of the stream comes back short, and the rest is filled with silence. The
    // volume table maps 128 to 128 for 8-bit sound and 0 to 0 for 16-bit sound, so it stays silent
    // after scaling.
    if (uint32_t(got) < want) std::memset(out + got, eight ? 0x80 : 0, want - uint32_t(got));
    if (eight) {
      for (uint32_t k = 0; k < want; ++k) out[k] = uint8_t(volumeTable_[out[k]]);
    } else {
      for (uint32_t k = 0; k + 1 < want; k += 2) {
        uint16_t v = uint16_t(out[k] | out[k + 1] << 8);
        auto scaled = uint16_t(volumeTable_[v]);
        out[k] = uint8_t(scaled);
        out[k + 1] = uint8_t(scaled >> 8);
      }
    }
    (void)UnlockSample(sample_);
  }
  // Recorded even when the lock fails, so that the elapsed seconds keep advancing.
  blockSecond_[block] = second;
  nextBlock_ = (nextBlock_ + 1) % kSoundBlocks;
}

// Finds the frame from the sound being heard, so the picture follows the sound. At 176400 bytes
// and 44100 samples a second, cursor 220500 is block 1 plus 11025 samples; if that block holds
// second 5, the time is 5.25 s, which is frame 131 at 25 fps.
int32_t CAVIPlayer::GetSoundFrame() {
  int32_t cursor = GetSamplePosition(sample_, 1);
  if (cursor < 0) cursor = 0;
  const int block = std::clamp(cursor / bytesPerSecond_, 0, kSoundBlocks - 1);
  const int64_t within = cursor % bytesPerSecond_;
  const int64_t sample =
      within * samplesPerSecond_ / bytesPerSecond_ + int64_t(blockSecond_[block]) * samplesPerSecond_;
  LONG time = AVIStreamSampleToTime(sound_, LONG(std::min<int64_t>(sample, INT32_MAX)));
  LONG frame = AVIStreamTimeToSample(video_, time);
  // The upper bound is length_ itself, one past the last frame; Draw clamps again before it
  // fetches a frame.
  return std::clamp<int32_t>(frame, 0, length_);
}

int CAVIPlayer::IsPlaying() {
  std::lock_guard guard(lock_);
  lastError_ = 0;
  return open_ && playing_ ? 1 : 0;
}

int CAVIPlayer::GetPlayStep() {
  std::lock_guard guard(lock_);
  lastError_ = 0;
  return open_ && playing_ ? step_ : 0;
}

int CAVIPlayer::SetRewindOnEnd(int flag) {
  std::lock_guard guard(lock_);
  rewindOnEnd_ = flag;
  lastError_ = 0;
  return 1;
}

int CAVIPlayer::GetPalette(VideoPaletteEntry entries[256]) {
  std::lock_guard guard(lock_);
  if (!open_) return Fail(kVideoNotOpen);
  std::memcpy(entries, palette_, sizeof palette_);
  lastError_ = 0;
  return 1;
}

// A 5-6-5 target takes 5-6-5 frames, which the decoder converts once;
// streams that cannot give them (palettised ones) keep the default frames.
bool CAVIPlayer::ChooseFrameForm(bool want565) {
  if ((frames565_ != 0) == want565 && frames_) return true;
  // BI_BITFIELDS needs the three colour masks directly behind the header, so both sit in one
  // struct and the decoder gets the header's address.
  struct {
    BITMAPINFOHEADER header{sizeof(BITMAPINFOHEADER), 0, 0, 1, 16, BI_BITFIELDS, 0, 0, 0, 0, 0};
    uint32_t masks[3] = {0xF800, 0x07E0, 0x001F};
  } wanted;
  PGETFRAME frames = want565 ? AVIStreamGetFrameOpen(video_, &wanted.header) : nullptr;
  const bool got565 = frames != nullptr;
  // The default form is opened when 5-6-5 frames are being given up or nothing is open. If 5-6-5
  // is refused while default frames are open, those are kept.
  if (!frames && (frames565_ != 0 || !frames_)) frames = AVIStreamGetFrameOpen(video_, nullptr);
  if (!frames) return frames_ != nullptr;  // the frames open stay
  // The old decoder is closed only once the new one is open, so a failed change still leaves
  // frames to draw.
  if (frames_) (void)AVIStreamGetFrameClose(frames_);
  frames_ = frames;
  frames565_ = got565 ? 1 : 0;
  return true;
}

int CAVIPlayer::SetTarget(VideoImageHandle image) {
  std::lock_guard guard(lock_);
  const AVIPlayerImports& g = imports.imports;
  if (!g.GetDisplayKind || g.GetDisplayKind() == 0) return Fail(kVideoGraphicsNotOpen);
  if (!g.CheckImage || g.CheckImage(image) != 0) return Fail(kVideoNoTarget);
  // The frame form is chosen here and not in Open, so a target set before Open is drawn from
  // default frames until SetTarget is called again.
  if (open_ && !ChooseFrameForm(g.IsImage565 && g.IsImage565(image) == 1)) return Fail(kVideoAVIDecoderFailed);
  target_ = image;
  lastError_ = 0;
  return 1;
}

int CAVIPlayer::Draw(int x, int y, int updatePalette, int doubleSize) {
  std::lock_guard guard(lock_);
  if (!open_) return Fail(kVideoNotOpen);
  // In sound mode position_ can be a whole tick old, so the frame is worked out afresh from the
  // play cursor.
  int32_t frame = playing_ && soundMode_ ? GetSoundFrame() : position_;
  frame = std::clamp(frame, 0, length_ - 1);
  const AVIPlayerImports& g = imports.imports;
  if (!g.GetDisplayKind || !g.GetImageDC || !g.ReleaseImageDC || g.GetDisplayKind() == 0 || target_ < 0) {
    return Fail(kVideoNoTarget);
  }
  // The front buffer takes screen coordinates, so the window's client origin is added; other
  // images use x and y as given.
  if (target_ == kAVIFrontBuffer && g.GetClientOriginX && g.GetClientOriginY) {
    x += g.GetClientOriginX();
    y += g.GetClientOriginY();
  }
  lastDrawn_ = frame;
  HDC dc = nullptr;
  // From here on the device context must be released on both the failing and the succeeding path.
  if (g.GetImageDC(&dc, target_) != 0 || !dc) return Fail(kVideoTargetNotLocked);
  auto* dib = static_cast<BITMAPINFOHEADER*>(AVIStreamGetFrame(frames_, frame));
  const int scale = doubleSize ? 2 : 1;
  // Only the destination size is doubled; the source stays the whole frame, so DrawDib does the
  // stretching.
  if (!dib || !DrawDibDraw(drawDib_, dc, x, y, width_ * scale, height_ * scale, dib, nullptr, 0, 0, width_, height_,
                           updatePalette ? DDF_BACKGROUNDPAL : 0)) {
    (void)g.ReleaseImageDC(dc, target_);
    return Fail(kVideoFrameNotDrawn);
  }
  // Read after drawing, when DrawDib holds the palette of this frame. Entries it does not supply
  // stay black.
  if (updatePalette) {
    PALETTEENTRY entries[256] = {};
    (void)GetPaletteEntries(DrawDibGetPalette(drawDib_), 0, 256, entries);
    uint32_t packed[256];
    for (int i = 0; i < 256; ++i) {
      palette_[i] = VideoPaletteEntry{entries[i].peRed, entries[i].peGreen, entries[i].peBlue, 0};
      // Red goes in the lowest byte: red 0x10, green 0x20 and blue 0x30 pack to 0x00302010.
      packed[i] = uint32_t(entries[i].peRed) | uint32_t(entries[i].peGreen) << 8 | uint32_t(entries[i].peBlue) << 16;
    }
    if (g.SetPaletteEntries) (void)g.SetPaletteEntries(0, 256, packed);
  }
  (void)g.ReleaseImageDC(dc, target_);
  lastError_ = 0;
  return 1;
}

// An open file has at least one frame, so 0 here means that nothing is open.
uint32_t CAVIPlayer::GetLength() {
  std::lock_guard guard(lock_);
  if (!open_) return uint32_t(Fail(kVideoNotOpen));
  lastError_ = 0;
  return uint32_t(length_);
}

uint32_t CAVIPlayer::GetPosition() {
  std::lock_guard guard(lock_);
  // 0 is also the first frame, so lastError_ is what tells a closed player from one at the start.
  if (!open_) return uint32_t(Fail(kVideoNotOpen));
  lastError_ = 0;
  return uint32_t(position_);
}

int CAVIPlayer::Seek(int position) {
  std::lock_guard guard(lock_);
  if (!open_) return Fail(kVideoNotOpen);
  position = position < 0 ? 0 : position >= length_ ? length_ - 1 : position;
  // Play is stopped and started again so that the sound blocks and the timer's counter are set up
  // from the new position. If the restart fails, the player stays stopped at that position.
  if (playing_) {
    const int loop = loop_, step = step_;
    (void)Stop();
    position_ = position;
    return Play(loop, step);
  }
  position_ = position;
  lastError_ = 0;
  return 1;
}

// Close and Open set the volume back to 100, so it has to be set after Open. The block being heard
// and the one after it are already scaled, so a change is heard from the next refilled block, one
// to two seconds later.
int CAVIPlayer::SetVolume(int volume) {
  std::lock_guard guard(lock_);
  volume_ = std::clamp(volume, 0, 100);
  if (open_ && soundEnabled_) BuildVolumeTable();
  lastError_ = 0;
  return 1;
}

int CAVIPlayer::GetVolume() {
  lastError_ = 0;
  return volume_;
}

int CAVIPlayer::HasVideo() {
  lastError_ = 0;
  return open_ ? 1 : 0;
}

// Tells whether the file has a sound stream; IsAudioEnabled tells whether that stream was opened
// for play.
int CAVIPlayer::HasAudio() {
  lastError_ = 0;
  return open_ && hasSound_ ? 1 : 0;
}

// Matches HasVideo, because Open refuses to open a file without its video.
int CAVIPlayer::IsVideoEnabled() {
  lastError_ = 0;
  return open_ ? 1 : 0;
}

int CAVIPlayer::IsAudioEnabled() {
  lastError_ = 0;
  return open_ && soundEnabled_ ? 1 : 0;
}
