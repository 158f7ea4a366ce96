// The QZV player: its playback thread, the sound ring, and drawing.
#include "engine/media/qzv_player.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <new>

#include "engine/media/media_facade.h"
#include "engine/media/qzv_format.h"
#include "engine/media/qzv_frames.h"
#include "engine/media/qzv_sound.h"
#include "engine/media/sound_bank.h"
#include "platform/file_mapping.h"
#include "platform/win32.h"

namespace {

// Plays a QZV file on a playback thread of its own and draws its current picture when the caller
// asks. The thread moves a shared position forward, from the sound sample's play cursor or from a
// frame-rate tick, and refills the sound ring; Draw, on the caller's side, turns that position
// into a frame, decodes it and converts it into the target image. Both sides share one heap
// session: atomics carry the position, step and loop settings, a critical section covers file
// reads, and three events carry quit, commands and answers. The caller must Open before Play or
// Draw, and each command waits for the thread's answer, so the settings are written while the
// thread is idle. Close ends the thread before it frees what the thread uses.
constexpr uint32_t kRingSeconds = 4;
// Two for each ring block: one at the block's end, one at the place where the sound's last sample
// would fall in it.
constexpr int kNotificationCount = 2 * kRingSeconds;
// How long Close gives the thread to end.
constexpr DWORD kCloseBoundMs = 5000;
// The bound of the waits that have none of their own: the idle thread's and
// the caller's wait for an answer. Each looks again when it passes.
constexpr DWORD kWaitBoundMs = 1000;
// A sound-only file has no frame clock: its end is looked for this often.
constexpr DWORD kSoundOnlyPollMs = 5;
// The thread's result after an exception.
constexpr DWORD kThreadExceptionCode = static_cast<DWORD>(-34);

// The word that carries a command also carries the reply: Answer overwrites it with 0 or a
// negative error, which SendCommand returns.
enum PlayerCommand : int32_t {
  kCommandNone = 0,
  kCommandPlay = 1,
  kCommandStop = 2,
};

// How a stretch of play ended.
enum class PlayEnd { kQuit, kStopped, kEnd };

// Holds the section for a scope, so early returns and exceptions release it too.
struct Guard {
  explicit Guard(CRITICAL_SECTION* section) : section(section) { EnterCriticalSection(section); }
  ~Guard() { LeaveCriticalSection(section); }
  Guard(const Guard&) = delete;
  Guard& operator=(const Guard&) = delete;
  CRITICAL_SECTION* section;
};

}  // namespace

// The thread keeps a pointer to this object, so it must stay at one address and outlive the
// thread.
struct QZVPlayerSession {
  CQZVFile file;
  CQZVFrameDecoder frames;
  CQZVSoundDecoder sound;
  QZVHeader header{};
  bool video = false;
  bool audio = false;
  uint8_t palette[kQZVPaletteSize] = {};
  // In sound samples when sound is enabled, otherwise in frames; position uses the same unit.
  uint32_t length = 0;

  // Guards the playing flag's changes, every read of the file and the
  // volume table.
  CRITICAL_SECTION lock{};
  bool lockReady = false;
  HANDLE thread = nullptr;
  HANDLE quit = nullptr;     // manual reset
  HANDLE command = nullptr;  // auto reset
  HANDLE answer = nullptr;   // manual reset
  std::atomic<int32_t> commandWord{kCommandNone};
  // Written by the caller while the thread is idle, read by the thread.
  std::atomic<int> loop{0};
  // Frames moved per tick, negative for backward play. Sound is heard only at exactly 1; other
  // steps run silently on the tick clock.
  std::atomic<int> step{0};
  std::atomic<int> rewind{1};
  // Written by the thread (and by the caller while it is idle).
  std::atomic<int> playing{0};
  std::atomic<uint32_t> position{0};

  // The sound ring: four one-second blocks of the streaming sample, the
  // second each holds, and the block the next refill writes.
  SampleHandle sample = -1;
  HANDLE endOfBlock = nullptr;  // auto reset: a block has finished playing
  HANDLE endOfSound = nullptr;  // auto reset: the sound's end inside a block
  uint32_t bytesPerSecond = 0;
  std::vector<uint8_t> second;
  // The ring repeats every four seconds, so the play cursor alone does not tell the time; this
  // table gives the missing whole seconds.
  uint32_t blockSecond[kRingSeconds] = {};
  uint32_t nextBlock = 0;
  uint32_t lastRefilled = 0;
  // 256 entries for 8-bit sound, 65536 (by the 16-bit pattern) for 16-bit.
  std::vector<uint16_t> volumeTable;
  std::atomic<uint32_t> refills{0};
  std::atomic<uint32_t> starts{0};
};

namespace {

using Session = QZVPlayerSession;

// At volume 100 both tables give back their input. At 50, 8-bit sound shrinks towards its middle
// value 128: 0 becomes 64 and 255 becomes 191. For 16-bit sound the index is the raw bit pattern,
// so 0x8000 (-32768) becomes -16384, stored as 0xC000.
void BuildVolumeTable(Session& s, int volume) {
  Guard guard(&s.lock);
  if (s.header.soundBits == 8) {
    s.volumeTable.resize(256);
    for (int i = 0; i < 256; ++i) s.volumeTable[size_t(i)] = uint16_t((i - 128) * volume / 100 + 128);
  } else {
    s.volumeTable.resize(65536);
    for (int i = 0; i < 65536; ++i) s.volumeTable[size_t(i)] = uint16_t(int16_t(uint16_t(i)) * volume / 100);
  }
}

// Every sample of the second through the volume table; under the lock.
void ApplyVolume(Session& s, uint8_t* data, uint32_t bytes) {
  if (s.header.soundBits == 8) {
    for (uint32_t i = 0; i < bytes; ++i) data[i] = uint8_t(s.volumeTable[data[i]]);
  } else {
    // Sixteen-bit samples are stored low byte first; an odd last byte would be left as it is.
    for (uint32_t i = 0; i + 1 < bytes; i += 2) {
      const uint16_t v = s.volumeTable[size_t(data[i] | data[i + 1] << 8)];
      data[i] = uint8_t(v);
      data[i + 1] = uint8_t(v >> 8);
    }
  }
}

// Writes one second of sound into the next block of the ring. A block that
// cannot be locked keeps what it held; a second past the end, or one that
// cannot be read, is silence.
void RefillSoundBlock(Session& s, uint32_t second) {
  const uint32_t rate = s.header.soundRate;
  // The ring state moves on before the lock is tried. A failed lock then costs one block of stale
  // sound, while later seconds still land in their own blocks.
  const uint32_t block = s.nextBlock;
  s.blockSecond[block] = second;
  s.nextBlock = (block + 1) % kRingSeconds;
  s.lastRefilled = second;
  SampleLock lock{};
  // Offset and length are in samples: at 22050 Hz, block 3 starts at 66150.
  if (LockSample(&lock, s.sample, int32_t(block * rate), int32_t(rate)) < 0) return;
  {
    // Draw may be reading the same file for a frame, and SetVolume may be rebuilding the table.
    Guard guard(&s.lock);
    if (s.sound.DecodeSecond(second, s.second.data()) > 0) ApplyVolume(s, s.second.data(), s.bytesPerSecond);
  }
  // A lock can come back in two pieces, so the second is split between them. Capping the first
  // piece at bytesPerSecond keeps the subtraction for the other from wrapping.
  const uint32_t first = std::min(lock.Length1, s.bytesPerSecond);
  if (lock.Pointer1) std::memcpy(lock.Pointer1, s.second.data(), first);
  if (lock.Pointer2) std::memcpy(lock.Pointer2, s.second.data() + first, std::min(lock.Length2, s.bytesPerSecond - first));
  (void)UnlockSample(s.sample);
  s.refills.fetch_add(1);
}

// The sound sample the play cursor is at.
uint32_t GetSoundPosition(Session& s) {
  int32_t cursor = GetSamplePosition(s.sample, 1);
  if (cursor < 0) cursor = 0;
  // A cursor at or past the ring's end counts as the last block, which keeps the index into
  // blockSecond in range.
  const uint32_t block = std::min(uint32_t(cursor) / s.bytesPerSecond, kRingSeconds - 1);
  const uint32_t within = uint32_t(cursor) - block * s.bytesPerSecond;
  const uint32_t rate = s.header.soundRate;
  // With 44100 bytes a second at 22050 Hz, cursor 100000 is in block 2, 11800 bytes in, or 5900
  // samples. If that block holds second 6, the result is 6 * 22050 + 5900 = 138200. The product is
  // 64-bit because bytes times rate can pass 32 bits.
  return uint32_t(uint64_t{within} * rate / s.bytesPerSecond) + s.blockSecond[block] * rate;
}

// Fills the ring from the position's second and plays it from there.
bool StartSound(Session& s) {
  const uint32_t rate = s.header.soundRate;
  std::fill(std::begin(s.blockSecond), std::end(s.blockSecond), 0u);
  s.nextBlock = 0;
  const uint32_t position = s.position.load();
  // Two blocks are filled before play starts, so each later refill writes the block after the one
  // about to play. At 22050 Hz, position 50000 puts seconds 2 and 3 in blocks 0 and 1 and starts
  // 5900 samples into block 0.
  RefillSoundBlock(s, position / rate);
  RefillSoundBlock(s, position / rate + 1);
  // A signal left from an earlier play would cause a refill too early, so both events are cleared
  // before the sample starts.
  ResetEvent(s.endOfBlock);
  ResetEvent(s.endOfSound);
  if (PlaySample(s.sample, kSamplePlayLooping, nullptr, int32_t(position % rate), 1.0f) < 0) return false;
  s.starts.fetch_add(1);
  return true;
}

// IsPlaying and GetPlayStep read the flag under the same lock. A change can therefore wait for a
// frame that Draw is decoding.
void SetPlaying(Session& s, int playing) {
  Guard guard(&s.lock);
  s.playing.store(playing);
}

// The result is stored before the event is set, because SendCommand reads it as soon as it wakes.
void Answer(Session& s, int32_t result) {
  s.commandWord.store(result);
  SetEvent(s.answer);
}

// Plays until quit, a command or the end; the sound (in sound mode) is
// stopped when it returns.
PlayEnd PlayUntilEnd(Session& s, bool soundMode) {
  const uint32_t rate = s.header.soundRate;
  const uint32_t fps = std::max<uint32_t>(s.header.framesPerSecond, 1);
  const int step = s.step.load();
  // When several handles are signalled the wait reports the lowest index, so quit comes before a
  // command, and a command before the sound events.
  const HANDLE handles[4] = {s.quit, s.command, s.endOfBlock, s.endOfSound};
  // Silent play leaves the sound events out: in a session without sound they are null, and a null
  // handle would make the wait fail.
  const DWORD count = soundMode ? 4 : 2;
  const DWORD timeout = soundMode && !s.video ? kSoundOnlyPollMs : 1000 / fps;
  // Without the sound's clock a tick moves one frame: a frame's worth of
  // samples when positions count samples.
  const int64_t perTick = int64_t{step} * (s.audio ? std::max<uint32_t>(rate / fps, 1) : 1);
  for (;;) {
    const DWORD woken = WaitForMultipleObjects(count, handles, FALSE, timeout);
    PlayEnd end = PlayEnd::kEnd;
    bool ended = false;
    if (woken == WAIT_OBJECT_0 || woken == WAIT_FAILED) {
      end = PlayEnd::kQuit;
      ended = true;
    } else if (woken == WAIT_OBJECT_0 + 1) {
      end = PlayEnd::kStopped;
      ended = true;
    } else if (soundMode) {
      // The position comes from the play cursor at every wake, timeouts included, so a late wake
      // does not let the picture drift from the sound.
      const uint32_t position = GetSoundPosition(s);
      s.position.store(position);
      if (woken == WAIT_OBJECT_0 + 2) {
        // A block has just finished. While sound remains, the second after the last one written
        // goes into the next block, keeping the ring one block ahead of the cursor.
        ended = position >= s.length;
        if (!ended) RefillSoundBlock(s, s.lastRefilled + 1);
      } else {
        // On a timeout or an end-of-sound signal, the last tenth of a second counts as the end: at
        // 22050 Hz a length of 100000 ends from 97795. A length below that tenth is tested first,
        // since the subtraction would wrap.
        ended = s.length < rate / 10 || position >= s.length - rate / 10;
      }
    } else {
      const int64_t position = s.position.load();
      // Forward play ends when the next tick would reach the length: with length 100 and step 1,
      // frame 99 is the last. Backward play ends when the next tick would go below 0. Step 0 moves
      // nothing and runs until a command or quit.
      if (step >= 1) {
        ended = position + perTick >= s.length;
      } else {
        ended = position < -perTick;
      }
      if (!ended) s.position.store(uint32_t(position + perTick));
    }
    if (ended) {
      // Quit, stop and end all leave through here, so the looping sample is stopped whichever way
      // play ends.
      if (soundMode) (void)StopSample(s.sample, 0);
      return end;
    }
  }
}

// The outer loop is the idle state, waiting for a command; the inner loop is one play with its
// looped repeats. It returns on quit or on a failed wait.
DWORD ThreadLoop(Session& s) {
  const HANDLE idle[2] = {s.quit, s.command};
  for (;;) {
    const DWORD woken = WaitForMultipleObjects(2, idle, FALSE, kWaitBoundMs);
    if (woken == WAIT_TIMEOUT) continue;
    if (woken != WAIT_OBJECT_0 + 1) return 0;
    // A stop that crossed the end of play finds the thread stopped already.
    if (s.commandWord.load() != kCommandPlay) {
      Answer(s, 0);
      continue;
    }
    // Only the first pass has a caller waiting in SendCommand. Looped passes must not answer, or
    // their result would overwrite the command word while no one asked.
    bool answering = true;
    for (;;) {
      const bool soundMode = s.audio && s.step.load() == 1;
      if (soundMode && !StartSound(s)) {
        SetPlaying(s, 0);
        if (answering) Answer(s, kVideoSoundNotStarted);
        break;
      }
      // The flag is set before the answer, so IsPlaying is already true when Play returns; a stop
      // clears it before answering for the same reason.
      SetPlaying(s, 1);
      if (answering) Answer(s, 0);
      answering = false;
      const PlayEnd end = PlayUntilEnd(s, soundMode);
      if (end == PlayEnd::kQuit) {
        SetPlaying(s, 0);
        return 0;
      }
      if (end == PlayEnd::kStopped) {
        SetPlaying(s, 0);
        Answer(s, 0);
        break;
      }
      const bool forward = s.step.load() > 0;
      const uint32_t last = s.length - 1;
      // A looped play goes on at once, still counted as playing.
      if (s.loop.load()) {
        s.position.store(forward ? 0 : last);
        continue;
      }
      // The position first: once play shows as ended, the caller may seek.
      if (s.rewind.load())
        s.position.store(forward ? 0 : last);
      else
        s.position.store(forward ? last : 0);
      SetPlaying(s, 0);
      break;
    }
  }
}

// An exception must not leave the thread function. Returning ends the thread and signals its
// handle, which lets a caller waiting in SendCommand give up.
DWORD ThreadEntry(void* parameter) {
  try {
    return ThreadLoop(*static_cast<Session*>(parameter));
  } catch (...) {
    return kThreadExceptionCode;
  }
}

void CloseIfOpen(HANDLE* handle) {
  if (*handle) CloseHandle(*handle);
  *handle = nullptr;
}

// Frees what the session holds; its thread has ended or never started.
void FreeSession(Session* s) {
  CloseIfOpen(&s->thread);
  CloseIfOpen(&s->answer);
  CloseIfOpen(&s->command);
  CloseIfOpen(&s->quit);
  if (s->sample > 0) (void)FreeSample(&s->sample);
  // The sample is freed first because its notifications were given these two events. Likewise the
  // decoders close before the file they read through.
  CloseIfOpen(&s->endOfSound);
  CloseIfOpen(&s->endOfBlock);
  s->sound.Close();
  s->frames.Close();
  s->file.Close();
  if (s->lockReady) DeleteCriticalSection(&s->lock);
  delete s;
}

// Sets up the file, sound and thread; 0 or a VideoPlayerError.
int32_t OpenSession(Session& s, const char* fileName, int wantVideo, int wantAudio, int rewind) {
  // A failing return leaves the session half built, and the caller hands it to FreeSession, which
  // tests each handle. The lock comes first because BuildVolumeTable needs it.
  InitializeCriticalSection(&s.lock);
  s.lockReady = true;
  int32_t r = s.file.Open(fileName, wantVideo, wantAudio);
  if (r != 0) return r;
  s.header = s.file.Header();
  // What the file really enabled counts from here on, not what the caller asked for.
  s.video = s.file.VideoEnabled();
  s.audio = s.file.SoundEnabled();
  std::memcpy(s.palette, s.file.Palette(), kQZVPaletteSize);
  if (s.video && (r = s.frames.Open(&s.file)) != 0) return r;
  const QZVHeader& h = s.header;
  if (s.audio) {
    if ((r = s.sound.Open(&s.file)) != 0) return r;
    s.bytesPerSecond = s.sound.BytesPerSecond();
    try {
      s.second.resize(s.bytesPerSecond);
    } catch (const std::bad_alloc&) {
      return kVideoOutOfMemory;
    }
    s.sample = CreateStreamingSample(int32_t(kRingSeconds), h.soundRate, h.soundBits, h.soundChannels, 0);
    if (s.sample < 0) return kVideoStreamingSampleFailed;
    s.endOfBlock = CreateEventA(nullptr, FALSE, FALSE, nullptr);
    s.endOfSound = CreateEventA(nullptr, FALSE, FALSE, nullptr);
    if (!s.endOfBlock || !s.endOfSound) return kVideoEventFailed;
    BuildVolumeTable(s, 100);
    s.length = h.soundLength;
    if (s.video && !s.file.Frames().empty()) {
      // The last frame must stay up for its full time even if the sound ends sooner. At 22050 Hz
      // and 15 frames a second, a last frame at sample 100000 stretches the length to at least
      // 101470; the ring plays silence for the excess.
      const uint64_t last = uint64_t{h.soundRate} / std::max<uint16_t>(h.framesPerSecond, 1) +
                            s.file.Frames().back().soundPosition;
      if (last > s.length) s.length = uint32_t(std::min<uint64_t>(last, UINT32_MAX));
    }
    SampleNotification notes[kNotificationCount];
    for (uint32_t k = 0; k < kRingSeconds; ++k) {
      // Positions are samples within the ring. At 22050 Hz with a sound of 100000 samples, the
      // block ends are 22049, 44099 and so on, and the sound's end falls 11800 into a block. Each
      // block gets that mark because the starting position decides which block holds the last
      // second, so PlayUntilEnd checks the position when it fires.
      notes[2 * k] = {(k + 1) * h.soundRate - 1, s.endOfBlock};
      notes[2 * k + 1] = {k * h.soundRate + h.soundLength % h.soundRate, s.endOfSound};
    }
    // Without its notifications the ring would never be refilled.
    if (SetSampleNotifications(s.sample, kNotificationCount, notes) < 0) return kVideoStreamingSampleFailed;
  } else {
    s.length = h.frames;
  }
  s.rewind.store(rewind);
  // Quit is manual-reset so it stays signalled for whichever wait the thread reaches next; the
  // command event resets itself so one command wakes the thread once.
  s.quit = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  s.command = CreateEventA(nullptr, FALSE, FALSE, nullptr);
  s.answer = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  if (!s.quit || !s.command || !s.answer) return kVideoEventFailed;
  // Created last, when all the thread reads is in place, so no earlier failure has a running
  // thread to end.
  s.thread = CreateThread(nullptr, 0, ThreadEntry, &s, 0, nullptr);
  if (!s.thread) return kVideoQZVThreadFailed;
  return 0;
}

// A channel value of `from` bits as `to` bits, at its place.
uint32_t Channel(uint32_t value, uint32_t from, uint32_t to, uint32_t shift) {
  // Narrowing drops low bits: 255 from 8 to 5 bits is 31, and at shift 11 gives 0xF800. Widening
  // fills with zeros: 31 from 5 to 8 bits is 248, not 255. A shift of 32 or more is undefined in
  // C++, so it gives 0.
  if (to == 0) return 0;
  const uint32_t scaled = to >= from ? value << (to - from) : value >> (from - to);
  return shift < 32 ? scaled << shift : 0;
}

// One- and two-byte pixels index the table directly. Three-byte pixels join three 256-entry
// tables, one per byte, which works because each channel fills its own bits of the result.
template <int SourceBytes>
inline uint32_t Lookup(const uint32_t* table, const uint8_t* p) {
  if constexpr (SourceBytes == 1) {
    return table[p[0]];
  } else if constexpr (SourceBytes == 2) {
    return table[p[0] | p[1] << 8];
  } else {
    return table[p[0]] | table[256 + p[1]] | table[512 + p[2]];
  }
}

// One source row into one target row (twice as wide when doubled).
template <int SourceBytes, int TargetBytes, bool Doubled>
void ConvertRow(const uint32_t* table, const uint8_t* source, uint8_t* target, int width) {
  for (int x = 0; x < width; ++x, source += SourceBytes) {
    const uint32_t pixel = Lookup<SourceBytes>(table, source);
    if constexpr (TargetBytes == 2) {
      // The entry holds the pixel twice.
      if constexpr (Doubled) {
        std::memcpy(target, &pixel, 4);
        target += 4;
      } else {
        const uint16_t one = uint16_t(pixel);
        std::memcpy(target, &one, 2);
        target += 2;
      }
    } else {
      for (int copy = 0; copy < (Doubled ? 2 : 1); ++copy) {
        if constexpr (TargetBytes == 3) {
          // Written byte by byte: a four-byte store would run past the end of the row at its last
          // pixel.
          target[0] = uint8_t(pixel);
          target[1] = uint8_t(pixel >> 8);
          target[2] = uint8_t(pixel >> 16);
        } else {
          std::memcpy(target, &pixel, 4);
        }
        target += TargetBytes;
      }
    }
  }
}

using RowConverter = void (*)(const uint32_t*, const uint8_t*, uint8_t*, int);

// Picks the converter once per draw, so the pixel loop carries no tests of format or doubling. Any
// target size other than 2 or 3 is taken as 4 bytes.
template <int SourceBytes>
RowConverter ChooseConverter(int targetBytes, bool doubled) {
  switch (targetBytes) {
    case 2:
      return doubled ? ConvertRow<SourceBytes, 2, true> : ConvertRow<SourceBytes, 2, false>;
    case 3:
      return doubled ? ConvertRow<SourceBytes, 3, true> : ConvertRow<SourceBytes, 3, false>;
    default:
      return doubled ? ConvertRow<SourceBytes, 4, true> : ConvertRow<SourceBytes, 4, false>;
  }
}

// Indices are copied without the palette; Draw turns away 8-bit targets unless the picture is
// 8-bit too.
void CopyIndexRow(const uint8_t* source, uint8_t* target, int width, bool doubled) {
  if (!doubled) {
    std::memcpy(target, source, size_t(width));
    return;
  }
  for (int x = 0; x < width; ++x) target[2 * x] = target[2 * x + 1] = source[x];
}

// Width and height are left out, because the colour tables depend only on the pixel format and a
// resized target need not rebuild them.
bool SameFormat(const MediaImageInfo& a, const MediaImageInfo& b) {
  return a.bits == b.bits && a.redBits == b.redBits && a.redShift == b.redShift && a.greenBits == b.greenBits &&
         a.greenShift == b.greenShift && a.blueBits == b.blueBits && a.blueShift == b.blueShift;
}

}  // namespace

CQZVPlayer::CQZVPlayer() = default;

CQZVPlayer::~CQZVPlayer() { Close(); }

CVideoPlayer* CQZVPlayer::Create() { return new (std::nothrow) CQZVPlayer; }

void RegisterQZVPlayer() { (void)SetVideoPlayerFactory(kMediaFileQZV, &CQZVPlayer::Create); }

// Returns 0 so a caller can record the error and return in one statement. For GetLength and
// GetPosition 0 is also a valid value, and lastError_ tells the two apart.
int CQZVPlayer::Fail(int32_t code) {
  lastError_ = code;
  return 0;
}

// The session becomes visible in session_ only once it is complete. A failed open has still closed
// the file that was open before.
int CQZVPlayer::Open(const char* fileName, int wantVideo, int wantAudio) {
  Close();
  Session* s = new (std::nothrow) Session;
  if (!s) return Fail(kVideoOutOfMemory);
  const int32_t r = OpenSession(*s, fileName, wantVideo, wantAudio, rewindOnEnd_);
  if (r != 0) {
    FreeSession(s);
    return Fail(r);
  }
  session_ = s;
  volume_ = 100;
  // The target may have been set before this file was opened, and the tables depend on the file's
  // palette and pixel size as well.
  BuildColorTables();
  lastError_ = 0;
  return 1;
}

int CQZVPlayer::Close() {
  if (Session* s = session_) {
    // Play is stopped first, so the thread is back in its idle wait, where quit ends it directly.
    if (IsPlaying()) (void)Stop();
    session_ = nullptr;
    SetEvent(s->quit);
    if (WaitForSingleObject(s->thread, kCloseBoundMs) == WAIT_OBJECT_0) {
      FreeSession(s);
    } else {
      // The thread cannot be ended from outside: what it uses stays its own.
      std::fprintf(stderr, "QZV: the playback thread did not end; its file stays open\n");
    }
  }
  colorTable_ = {};
  tableInfo_ = {};
  volume_ = 100;
  lastError_ = 0;
  return 1;
}

// The old answer is cleared before the command goes out, or the wait could return at once with a
// stale result. The word is stored before the event because the thread reads it on waking. It
// needs an open session.
int32_t CQZVPlayer::SendCommand(int32_t command) {
  Session& s = *session_;
  ResetEvent(s.answer);
  s.commandWord.store(command);
  SetEvent(s.command);
  const HANDLE waits[2] = {s.answer, s.thread};
  for (;;) {
    const DWORD woken = WaitForMultipleObjects(2, waits, FALSE, kWaitBoundMs);
    if (woken == WAIT_OBJECT_0) return s.commandWord.load();
    // A thread that has ended will never answer.
    if (woken != WAIT_TIMEOUT) return kVideoQZVThreadFailed;
  }
}

int CQZVPlayer::Play(int loop, int step) {
  if (!session_) return Fail(kVideoNotOpen);
  Session& s = *session_;
  if (IsPlaying()) return Fail(kVideoAlreadyPlaying);
  if (!s.video && step != 1) return Fail(kVideoStepNeedsVideo);
  // A Seek may have moved the position far away. Forgetting the frame makes GetCurrentFrame search
  // from the beginning instead of from near the old picture.
  s.frames.ForgetDecodedFrame();
  // Loop and step must be in place before the command, since the thread reads them when it starts
  // to play.
  s.loop.store(loop);
  s.step.store(step);
  const int32_t answer = SendCommand(kCommandPlay);
  lastError_ = answer;
  return answer == 0 ? 1 : 0;
}

int CQZVPlayer::Stop() {
  if (!session_) return Fail(kVideoNotOpen);
  if (!IsPlaying()) return Fail(kVideoNotPlaying);
  const int32_t answer = SendCommand(kCommandStop);
  lastError_ = answer;
  return answer == 0 ? 1 : 0;
}

// Clears lastError_ even when called from inside the class, so Play, Stop and Seek set their own
// error after calling it.
int CQZVPlayer::IsPlaying() {
  lastError_ = 0;
  if (!session_) return 0;
  Guard guard(&session_->lock);
  return session_->playing.load();
}

int CQZVPlayer::GetPlayStep() {
  lastError_ = 0;
  if (!session_) return 0;
  Guard guard(&session_->lock);
  return session_->playing.load() ? session_->step.load() : 0;
}

// The flag is kept in the player as well, so it carries over to files opened later.
int CQZVPlayer::SetRewindOnEnd(int flag) {
  rewindOnEnd_ = flag;
  if (session_) session_->rewind.store(flag);
  lastError_ = 0;
  return 1;
}

int CQZVPlayer::GetPalette(VideoPaletteEntry entries[256]) {
  if (!session_) return Fail(kVideoNotOpen);
  for (int i = 0; i < 256; ++i) {
    const uint8_t* rgb = &session_->palette[i * 3];
    entries[i] = {rgb[0], rgb[1], rgb[2], 0};
  }
  lastError_ = 0;
  return 1;
}

// Nothing is changed until the image's format has been read, so a failed call keeps the earlier
// target. It works without an open file; Open then builds the tables.
int CQZVPlayer::SetTarget(VideoImageHandle image) {
  const MediaDrawImports& g = GetMediaDrawImports();
  if (!g.GetDisplayKind || g.GetDisplayKind() == 0) return Fail(kVideoGraphicsNotOpen);
  MediaImageInfo info{};
  if (!g.GetImageInfo || g.GetImageInfo(image, &info) != 0) return Fail(kVideoNoTarget);
  target_ = image;
  targetInfo_ = info;
  BuildColorTables();
  lastError_ = 0;
  return 1;
}

void CQZVPlayer::BuildColorTables() {
  colorTable_ = {};
  // Recorded even when no table gets built, so Draw does not try again on every call for the same
  // format.
  tableInfo_ = targetInfo_;
  if (!session_ || !session_->video || target_ < 0) return;
  const MediaImageInfo& t = targetInfo_;
  if (t.bits != 15 && t.bits != 16 && t.bits != 24 && t.bits != 32) return;
  const bool twice = t.bits <= 16;
  auto pixel = [&](uint32_t red, uint32_t redBits, uint32_t green, uint32_t greenBits, uint32_t blue,
                   uint32_t blueBits) {
    const uint32_t p = Channel(red, redBits, t.redBits, t.redShift) |
                       Channel(green, greenBits, t.greenBits, t.greenShift) |
                       Channel(blue, blueBits, t.blueBits, t.blueShift);
    // For 15- and 16-bit targets the pixel sits in both halves, 0xF800 as 0xF800F800, so a doubled
    // pixel is one four-byte copy.
    return twice ? (p & 0xFFFF) | (p << 16) : p;
  };
  switch (session_->frames.PictureBytesPerPixel()) {
    case 1:
      colorTable_.resize(256);
      for (uint32_t i = 0; i < 256; ++i) {
        const uint8_t* rgb = &session_->palette[i * 3];
        colorTable_[i] = pixel(rgb[0], 8, rgb[1], 8, rgb[2], 8);
      }
      break;
    case 2:
      colorTable_.resize(65536);
      // Splits each RGB565 value into its channels: 0xFFE0 gives red 31, green 63, blue 0.
      for (uint32_t i = 0; i < 65536; ++i) colorTable_[i] = pixel(i >> 11, 5, (i >> 5) & 63, 6, i & 31, 5);
      break;
    default:
      colorTable_.resize(768);
      for (uint32_t i = 0; i < 256; ++i) {
        // Picture bytes come as blue, green, red, so the first 256 entries are blue, the next
        // green, the last red.
        colorTable_[i] = pixel(0, 8, 0, 8, i, 8);
        colorTable_[256 + i] = pixel(0, 8, i, 8, 0, 8);
        colorTable_[512 + i] = pixel(i, 8, 0, 8, 0, 8);
      }
      break;
  }
}

// Without sound the position is the frame number itself. With sound it is the first frame whose
// start is not before the position: with starts 0, 1470 and 2940, position 1500 gives frame 2. The
// result can equal the frame count when the position is past them all. The caller must have
// checked session_.
uint32_t CQZVPlayer::GetCurrentFrame() {
  Session& s = *session_;
  const std::vector<QZVFrameEntry>& frames = s.file.Frames();
  const uint32_t count = uint32_t(frames.size());
  const uint32_t position = s.position.load();
  if (!s.audio) return std::min(position, count);
  uint32_t frame = 0;
  const uint32_t fps = s.header.framesPerSecond;
  const uint32_t decoded = s.frames.LastDecodedFrame();
  // While playing the picture moves on from where it was, a second back;
  // a start that is already past the position looks from the beginning.
  if (IsPlaying() && decoded != kQZVNoFrame && decoded > fps && decoded - fps < count &&
      frames[decoded - fps].soundPosition < position)
    frame = decoded - fps;
  while (frame < count && frames[frame].soundPosition < position) ++frame;
  return frame;
}

int CQZVPlayer::Draw(int x, int y, int, int doubleSize) {
  if (!session_) return Fail(kVideoNotOpen);
  Session& s = *session_;
  if (!s.video) return Fail(kVideoNoVideo);
  const MediaDrawImports& g = GetMediaDrawImports();
  const int displayKind = g.GetDisplayKind ? g.GetDisplayKind() : 0;
  if (displayKind == 0 || target_ < 0) return Fail(kVideoNoTarget);
  // The target's format may have changed with the display since SetTarget.
  MediaImageInfo info{};
  if (!g.GetImageInfo || g.GetImageInfo(target_, &info) != 0) return Fail(kVideoNoTarget);
  if (!SameFormat(info, tableInfo_)) {
    targetInfo_ = info;
    BuildColorTables();
  }
  targetInfo_ = info;
  const uint32_t frame = GetCurrentFrame();
  {
    // The playback thread reads sound from the same file. The result is dropped because a frame
    // that cannot be decoded leaves a black picture, which is drawn like any other.
    Guard guard(&s.lock);
    (void)s.frames.DecodeVideoFrame(frame);
  }
  MediaImageLock lock{};
  if (!g.LockImage || !g.UnlockImage || g.LockImage(target_, &lock) != 0 || !lock.pixels)
    return Fail(kVideoTargetNotLocked);
  // The front buffer is addressed in screen coordinates, so the window's client origin is added.
  if (target_ == kMediaFrontBuffer) {
    x += g.GetClientOriginX ? g.GetClientOriginX() : 0;
    y += g.GetClientOriginY ? g.GetClientOriginY() : 0;
  }
  if (displayKind == 1 && info.bits <= 8 && g.SetDisplayPalette) {
    uint32_t entries[256];
    for (int i = 0; i < 256; ++i) {
      const uint8_t* rgb = &s.palette[i * 3];
      // Red goes in the low byte: 16, 32, 48 packs to 0x302010.
      entries[i] = uint32_t(rgb[0]) | uint32_t(rgb[1]) << 8 | uint32_t(rgb[2]) << 16;
    }
    (void)g.SetDisplayPalette(entries);
  }
  // No conversion from RGB to palette indices exists here. The image is locked by now, so it must
  // be unlocked before failing.
  if (info.bits == 8 && s.frames.PictureBytesPerPixel() != 1) {
    g.UnlockImage(target_);
    return Fail(kVideoFrameNotDrawn);
  }
  DrawPicture(lock, x, y, doubleSize);
  g.UnlockImage(target_);
  lastError_ = 0;
  return 1;
}

// Converts the picture into the locked target at x, y, cut to the target.
void CQZVPlayer::DrawPicture(const MediaImageLock& lock, int x, int y, int doubleSize) {
  Session& s = *session_;
  const uint32_t bits = targetInfo_.bits;
  const int targetBytes = bits == 8 ? 1 : bits == 15 || bits == 16 ? 2 : bits == 24 ? 3 : bits == 32 ? 4 : 0;
  if (targetBytes == 0 || (targetBytes > 1 && colorTable_.empty())) return;
  const int scale = doubleSize ? 2 : 1;
  const int64_t targetWidth = std::min(lock.width, targetInfo_.width);
  const int64_t targetHeight = std::min(lock.height, targetInfo_.height);
  // Whole source pixels off the left and top edges are skipped.
  int64_t sourceX = 0, sourceY = 0;
  int64_t width = s.header.width, height = s.header.height;
  int64_t left = x, top = y;
  if (left < 0) {
    // Rounds up to whole source pixels. Doubled at x = -3, two source columns are skipped and
    // drawing starts at target column 1; column 0 keeps what it held.
    sourceX = (-left + scale - 1) / scale;
    left += sourceX * scale;
  }
  if (top < 0) {
    sourceY = (-top + scale - 1) / scale;
    top += sourceY * scale;
  }
  width -= sourceX;
  height -= sourceY;
  // Only whole scaled pixels are kept: doubled from column 1 into 640 columns, 320 source columns
  // become 319. A start beyond the edge gives a width below 1, caught just after.
  if (left + width * scale > targetWidth) width = (targetWidth - left) / scale;
  if (top + height * scale > targetHeight) height = (targetHeight - top) / scale;
  if (width < 1 || height < 1) return;
  const int sourceBytes = int(s.frames.PictureBytesPerPixel());
  RowConverter convert = nullptr;
  if (targetBytes > 1) {
    convert = sourceBytes == 1   ? ChooseConverter<1>(targetBytes, doubleSize != 0)
              : sourceBytes == 2 ? ChooseConverter<2>(targetBytes, doubleSize != 0)
                                 : ChooseConverter<3>(targetBytes, doubleSize != 0);
  }
  auto* pixels = static_cast<uint8_t*>(lock.pixels);
  const size_t rowBytes = size_t(width) * size_t(scale) * size_t(targetBytes);
  // RGB565 at its usual places straight from a Theora frame's planes, in one
  // pass: the same pixels as the picture through the colour tables.
  const MediaImageInfo& t = targetInfo_;
  // The direct path does not scale, and it steps rows in 16-bit units, so it needs an undoubled
  // draw and an even pitch.
  if (!doubleSize && t.bits == 16 && t.redBits == 5 && t.redShift == 11 && t.greenBits == 6 && t.greenShift == 5 &&
      t.blueBits == 5 && t.blueShift == 0 && lock.pitch % 2 == 0 && s.frames.HasTheoraPlanes()) {
    s.frames.TheoraRectTo565(uint32_t(sourceX), uint32_t(sourceY), uint32_t(width), uint32_t(height),
                             reinterpret_cast<uint16_t*>(pixels + size_t(top) * lock.pitch + size_t(left) * 2),
                             size_t(lock.pitch) / 2);
    return;
  }
  // Asked for only when the direct path is ruled out, since this call may convert a whole Theora
  // picture.
  const uint8_t* picture = s.frames.Picture();
  const uint32_t pitch = s.frames.PicturePitch();
  for (int64_t row = 0; row < height; ++row) {
    const uint8_t* source = picture + size_t(sourceY + row) * pitch + size_t(sourceX) * size_t(sourceBytes);
    uint8_t* target = pixels + size_t(top + row * scale) * lock.pitch + size_t(left) * size_t(targetBytes);
    if (convert)
      convert(colorTable_.data(), source, target, int(width));
    else
      CopyIndexRow(source, target, int(width), doubleSize != 0);
    // The second line of a doubled row is a copy of the first; it fits because the height was cut
    // to whole pairs of lines.
    if (doubleSize) std::memcpy(target + lock.pitch, target, rowBytes);
  }
}

uint32_t CQZVPlayer::GetLength() {
  if (!session_) return uint32_t(Fail(kVideoNotOpen));
  lastError_ = 0;
  return session_->length;
}

uint32_t CQZVPlayer::GetPosition() {
  if (!session_) return uint32_t(Fail(kVideoNotOpen));
  lastError_ = 0;
  return session_->position.load();
}

int CQZVPlayer::Seek(int position) {
  if (!session_) return Fail(kVideoNotOpen);
  Session& s = *session_;
  uint32_t at = position < 0 ? 0 : uint32_t(position);
  // A position at or past the end becomes the last valid one, or 0 when the length is 0.
  if (at >= s.length) at = s.length > 0 ? s.length - 1 : 0;
  if (IsPlaying()) {
    const int loop = s.loop.load();
    const int step = s.step.load();
    (void)Stop();
    // Stored after the stop, because a playing thread would overwrite it. The restart is needed
    // because the ring is filled from the position only when sound starts.
    s.position.store(at);
    return Play(loop, step);
  }
  s.position.store(at);
  lastError_ = 0;
  return 1;
}

int CQZVPlayer::SetVolume(int volume) {
  volume_ = std::clamp(volume, 0, 100);
  // Volume is applied as blocks are refilled, so sound already in the ring keeps its old level and
  // the change is heard a little later.
  if (session_ && session_->audio) BuildVolumeTable(*session_, volume_);
  lastError_ = 0;
  return 1;
}

int CQZVPlayer::GetVolume() {
  lastError_ = 0;
  return volume_;
}

// Tells what the file contains, even if the caller did not ask for it; IsVideoEnabled tells
// whether it is in use. The sound pair differs in the same way.
int CQZVPlayer::HasVideo() {
  lastError_ = 0;
  return session_ && session_->header.frames > 0 ? 1 : 0;
}

int CQZVPlayer::HasAudio() {
  lastError_ = 0;
  return session_ && session_->header.soundLength > 0 ? 1 : 0;
}

int CQZVPlayer::IsVideoEnabled() {
  lastError_ = 0;
  return session_ && session_->video ? 1 : 0;
}

int CQZVPlayer::IsAudioEnabled() {
  lastError_ = 0;
  return session_ && session_->audio ? 1 : 0;
}

// Counts blocks written, including the two filled at each start but not those whose lock failed.
// The session holds the count, so a new file starts at 0.
uint32_t CQZVPlayer::GetSoundRefills() const { return session_ ? session_->refills.load() : 0; }

uint32_t CQZVPlayer::GetSoundStarts() const { return session_ ? session_->starts.load() : 0; }
