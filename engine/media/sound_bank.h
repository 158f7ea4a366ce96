// The sound bank: sound effects in a table of 1024 sample slots, each with 1
// to 128 voices (copies of one sound buffer sharing its memory) handed out
// round robin, loaded from the program's "WAVE" resources, from .WAV files
// or from members of a general archive; and the streaming samples into
// which the video players write their sound.
//
// Rules: every operation returns 0 (or a handle, count or position) on
// success and a negative SoundError on failure, and leaves it as the last
// error (sound_error.h). Handles are slot + 1 (1..1024); voices are 1-based,
// voice 0 meaning all of them. An operation on a handle that is not a loaded
// sample (out of range, free, or still deferred) or on a voice that does not
// exist gives kSoundBadWave and touches nothing. The bank needs the main
// window from the imports (media_imports.h) when it starts. The main thread
// makes every call, except that a player's thread locks, unlocks and reads
// the position of its own streaming sample.
#pragma once

#include <cstdint>

#include "engine/media/sound_error.h"
#include "platform/win32.h"

class CFastFile;
struct IDirectSound8;

typedef int32_t SampleHandle;

constexpr int kSampleSlotCount = 1024;
constexpr int kSampleMaxVoices = 128;
constexpr int kSampleMaxNotifications = 256;
// Program resources of this type hold WAVE images.
constexpr int kWaveResourceType = 0x57415645;  // "WAVE"

// Load flags: bits 0-23 are kept for the caller and mean nothing here.
enum SampleLoadFlags : uint32_t {
  kSampleLoadDeferred = 1u << 29,  // register the slot now, make its buffers later
  kSampleLoadGroup = 1u << 30,     // freed by FreeGroupSamples
};

enum SamplePlayFlags : uint32_t {
  kSamplePlayLooping = 1u << 0,
};

enum SampleSource : uint32_t {
  kSampleFromResource = 0,
  kSampleFromFile = 1,
  kSampleFromArchive = 2,
  kSampleStreaming = 3,
};

// The write region of LockSample; lengths in bytes, Length2 0 when the
// region does not wrap.
struct SampleLock {
  void* Pointer1;
  uint32_t Length1;
  void* Pointer2;
  uint32_t Length2;
  uint32_t Rate;
  uint32_t Bits;
  uint32_t Channels;
};

struct SampleInfo {
  uint32_t DataBytes;
  uint32_t VoiceCount;
  uint32_t NextVoice;
  uint32_t Rate;
  uint32_t Bits;
  uint32_t Channels;
};

struct SampleNotification {
  uint32_t Frame;  // offset in sample frames
  HANDLE Event;
};

// 0, also when already started.
[[nodiscard]] int32_t InitSound();
// Frees every sample and the sound object; nothing when not started.
void ShutdownSound();
// The sound object, for the streamed-music output; null when not started.
IDirectSound8* GetSoundDevice();

[[nodiscard]] SampleHandle LoadSampleFromResource(const char* name, int32_t voices, uint32_t flags);
[[nodiscard]] SampleHandle LoadSampleFromFile(const char* fileName, int32_t voices, uint32_t flags);
// Keeps the member's and the archive's names to read the member again.
[[nodiscard]] SampleHandle LoadSampleFromArchive(CFastFile* archive, const char* memberName, int32_t voices, uint32_t flags);
[[nodiscard]] SampleHandle LoadSampleFromArchiveFile(const char* archiveName, const char* memberName, int32_t voices,
                                       uint32_t flags);
// One voice of seconds x rate, filled with silence; rate 11025, 22050 or
// 44100, 8 or 16 bits, 1 or 2 channels.
[[nodiscard]] SampleHandle CreateStreamingSample(int32_t seconds, int32_t rate, int32_t bits, int32_t channels, uint32_t flags);
// Writes -1 into *handle on success.
int32_t FreeSample(SampleHandle* handle);

// Plays the next voice from startFrame (0 when outside the sample) at
// rate x factor; *voice (when given) gets the voice number. A lost voice is
// restored and filled again from its source first.
int32_t PlaySample(SampleHandle handle, uint32_t playFlags, int32_t* voice, int32_t startFrame, float factor);
int32_t StopSample(SampleHandle handle, int32_t voice);
// The voice's play cursor in bytes; 0 when it cannot be read.
int32_t GetSamplePosition(SampleHandle handle, int32_t voice);
// rate x factor, truncated to whole hertz; factor 0 is the sample's rate.
int32_t SetSampleFrequency(SampleHandle handle, int32_t voice, float factor);
// 0..100: 100 is full volume, 50 is 15 dB down, 0 and below silence.
int32_t SetSampleVolume(SampleHandle handle, int32_t voice, int32_t volume);
// -100 (left) .. 100 (right), in whole decibels of the other side.
int32_t SetSamplePan(SampleHandle handle, int32_t voice, int32_t pan);
int32_t LockSample(SampleLock* lock, SampleHandle handle, int32_t startFrame, int32_t frames);
int32_t UnlockSample(SampleHandle handle);
// Sets the notifications of every voice; count 0 clears them.
int32_t SetSampleNotifications(SampleHandle handle, int32_t count, const SampleNotification* notifications);
int32_t GetSampleInfo(SampleHandle handle, SampleInfo* info);

int32_t SetSampleGroup(SampleHandle handle, int32_t on);
int32_t FreeGroupSamples();
// The number of deferred samples, also written through count when given.
int32_t CountDeferredSamples(int32_t* count);
// Makes the buffers of the first deferred sample; its handle stays the same.
int32_t LoadNextDeferredSample();
