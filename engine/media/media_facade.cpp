/*
 * Picks a player for a media file by the file's first bytes and passes later calls on to it. The
 * players come from factories kept in one record for the whole program, so a factory has to be
 * registered before Open needs it. CVideoAudioFile owns its player: a new Open, a failed Open and
 * Close delete it. Calls to an open player go through Forward, which copies the player's error
 * into lastError_ after each one.
 */
#include "engine/media/media_facade.h"

#include <cstdio>
#include <cstring>

#include "engine/media/qzv_format.h"
#include "platform/files.h"

namespace {

struct FacadeState {
  VideoPlayerFactory aviFactory = nullptr;
  VideoPlayerFactory qzvFactory = nullptr;
};
FacadeState g_facade;

// The first size bytes of the file, or false when it does not open or is
// shorter.
bool ReadFileStart(const char* fileName, uint8_t* out, size_t size) {
  if (!fileName) return false;
  FILE* file = HostOpenFile(fileName, "rb");
  if (!file) return false;
  const bool read = std::fread(out, 1, size, file) == size;
  std::fclose(file);
  return read;
}

}  // namespace

// Returns the factory that was set before, so a caller can put it back. A kind without a slot
// changes nothing and gives null.
VideoPlayerFactory SetVideoPlayerFactory(MediaFileKind kind, VideoPlayerFactory factory) {
  VideoPlayerFactory* slot = kind == kMediaFileAVI   ? &g_facade.aviFactory
                             : kind == kMediaFileQZV ? &g_facade.qzvFactory
                                                     : nullptr;
  if (!slot) return nullptr;
  VideoPlayerFactory previous = *slot;
  *slot = factory;
  return previous;
}

CVideoAudioFile::~CVideoAudioFile() { Close(); }

MediaFileKind CVideoAudioFile::DetectFileKind(const char* fileName) {
  uint8_t start[kQZVMagicSize];
  // Bytes 4 to 7 hold the RIFF size and are not compared. A WAV file also starts with RIFF but
  // differs at byte 8, so it is not taken for AVI.
  if (ReadFileStart(fileName, start, 12) && std::memcmp(start, "RIFF", 4) == 0 &&
      std::memcmp(start + 8, "AVI ", 4) == 0)
    return kMediaFileAVI;
  // Opens the file anew, so this test reads from byte 0 whatever the first one consumed.
  if (ReadFileStart(fileName, start, kQZVMagicSize) && std::memcmp(start, kQZVMagic, kQZVMagicSize) == 0)
    return kMediaFileQZV;
  return kMediaFileUnknown;
}

int CVideoAudioFile::Open(const char* fileName, int wantVideo, int wantAudio) {
  // Done before the new file is looked at: when this Open fails, the earlier player is gone too.
  Close();
  VideoPlayerFactory factory = nullptr;
  switch (DetectFileKind(fileName)) {
    case kMediaFileAVI:
      factory = g_facade.aviFactory;
      break;
    case kMediaFileQZV:
      factory = g_facade.qzvFactory;
      break;
    default:
      lastError_ = kVideoUnknownFileKind;
      return 0;
  }
  // A kind with no registered factory ends like a factory that returned null, with
  // kVideoOutOfMemory.
  player_ = factory ? factory() : nullptr;
  if (!player_) {
    lastError_ = kVideoOutOfMemory;
    return 0;
  }
  if (player_->Open(fileName, wantVideo, wantAudio)) {
    lastError_ = 0;
    return 1;
  }
  // Has to be read before the delete, since the error is kept in the player.
  lastError_ = player_->GetLastError();
  delete player_;
  player_ = nullptr;
  return 0;
}

int CVideoAudioFile::Close() {
  delete player_;
  player_ = nullptr;
  lastError_ = 0;
  return 1;
}

// Result is named by the caller because it cannot be deduced from the call. Without a player the
// answer is 0, the same as a real 0 from a player; only kVideoNotOpen in lastError_ tells them
// apart.
template <class Result, class Call>
Result CVideoAudioFile::Forward(Call call) {
  if (!player_) {
    lastError_ = kVideoNotOpen;
    return Result{0};
  }
  Result result = call(*player_);
  lastError_ = player_->GetLastError();
  return result;
}

int CVideoAudioFile::Play(int loop, int step) {
  return Forward<int>([&](CVideoPlayer& p) { return p.Play(loop, step); });
}
int CVideoAudioFile::Stop() {
  return Forward<int>([](CVideoPlayer& p) { return p.Stop(); });
}
int CVideoAudioFile::IsPlaying() {
  return Forward<int>([](CVideoPlayer& p) { return p.IsPlaying(); });
}
int CVideoAudioFile::GetPlayStep() {
  return Forward<int>([](CVideoPlayer& p) { return p.GetPlayStep(); });
}
int CVideoAudioFile::SetRewindOnEnd(int flag) {
  return Forward<int>([&](CVideoPlayer& p) { return p.SetRewindOnEnd(flag); });
}
int CVideoAudioFile::GetPalette(VideoPaletteEntry entries[256]) {
  return Forward<int>([&](CVideoPlayer& p) { return p.GetPalette(entries); });
}
int CVideoAudioFile::SetTarget(VideoImageHandle image) {
  return Forward<int>([&](CVideoPlayer& p) { return p.SetTarget(image); });
}
int CVideoAudioFile::Draw(int x, int y, int updatePalette, int doubleSize) {
  return Forward<int>([&](CVideoPlayer& p) { return p.Draw(x, y, updatePalette, doubleSize); });
}
uint32_t CVideoAudioFile::GetLength() {
  return Forward<uint32_t>([](CVideoPlayer& p) { return p.GetLength(); });
}
uint32_t CVideoAudioFile::GetPosition() {
  return Forward<uint32_t>([](CVideoPlayer& p) { return p.GetPosition(); });
}
int CVideoAudioFile::Seek(int position) {
  return Forward<int>([&](CVideoPlayer& p) { return p.Seek(position); });
}
// The volume is not kept here: set before Open it only gives kVideoNotOpen, and a new Open starts
// with a new player that has not received it.
int CVideoAudioFile::SetVolume(int volume) {
  return Forward<int>([&](CVideoPlayer& p) { return p.SetVolume(volume); });
}
int CVideoAudioFile::GetVolume() {
  return Forward<int>([](CVideoPlayer& p) { return p.GetVolume(); });
}
// Plain questions like this one replace lastError_ as well, so the error of an earlier call must
// be read before asking.
int CVideoAudioFile::HasVideo() {
  return Forward<int>([](CVideoPlayer& p) { return p.HasVideo(); });
}
int CVideoAudioFile::HasAudio() {
  return Forward<int>([](CVideoPlayer& p) { return p.HasAudio(); });
}
int CVideoAudioFile::IsVideoEnabled() {
  return Forward<int>([](CVideoPlayer& p) { return p.IsVideoEnabled(); });
}
int CVideoAudioFile::IsAudioEnabled() {
  return Forward<int>([](CVideoPlayer& p) { return p.IsAudioEnabled(); });
}
