/*
 * Plays music through one decode thread per object: each Open hands its decode body to OpenWith,
 * which replaces the held thread, and the other methods act on that thread.
 */
#include "engine/media/streamed_music.h"

#include <new>

#include "engine/media/sound_bank.h"

CStreamedMusicFile::~CStreamedMusicFile() { (void)Close(); }

int CStreamedMusicFile::Close() {
  if (thread_) {
    thread_->Stop();
    thread_.reset();
  }
  lastError_ = 0;
  return 0;
}

int CStreamedMusicFile::IsPlaying() {
  lastError_ = 0;
  return thread_ ? thread_->IsRunning() : 0;
}

void CStreamedMusicFile::SetVolume(int volume) {
  // Stored without a thread too, so OpenWith can pass it to the next one; 150 becomes 100.
  volume_ = volume < 0 ? 0 : (volume > 100 ? 100 : volume);
  if (thread_) thread_->SetVolume(volume_);
}

// Close runs first, so a failed open still ends the old music and leaves thread_ null.
int CStreamedMusicFile::OpenWith(DecodeBody body, const char* fileName, int loop) {
  (void)Close();
  IDirectSound8* device = GetSoundDevice();
  if (!device) return lastError_ = -2;
  std::unique_ptr<CDecodeThread> thread(new (std::nothrow) CDecodeThread(body));
  if (!thread) return lastError_ = -1;
  thread->SetVolume(volume_);
  const int c = thread->Start(device, fileName, loop);
  if (c != 0) {
    thread->Stop();
    return lastError_ = c - 10;
  }
  thread_ = std::move(thread);
  lastError_ = 0;
  return 0;
}

int CMP3File::Open(const char* fileName, int loop) { return OpenWith(MPEGDecodeBody, fileName, loop); }

int COggVorbisFile::Open(const char* fileName, int loop) { return OpenWith(OggVorbisDecodeBody, fileName, loop); }
