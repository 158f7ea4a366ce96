// The sound subsystem's error codes and its one last-error word, shared by
// the sound bank, the mixer and CD audio and MIDI.
//
// Rules: every operation of those modules leaves its result in the word,
// 0 or one of the codes below. The word is read and written as one atomic
// value, since the players' threads call the bank too.
#pragma once

#include <cstdint>

enum SoundError : int32_t {
  kSoundOk = 0,
  // The sound bank.
  kSoundNotStarted = -1,
  kSoundBadCount = -3,  // voices outside 1..128, or notifications outside 0..256
  kSoundResourceNotFound = -4,
  kSoundResourceNotLoaded = -5,
  kSoundResourceNotLocked = -6,
  kSoundBadWave = -8,  // not a usable WAVE image; a bad handle or a free slot
  kSoundNoDevice = -9,
  kSoundCooperativeLevel = -10,
  kSoundRefillFailed = -11,
  kSoundBufferLost = -12,
  kSoundPlayFailed = -13,
  kSoundNoMemory = -14,
  kSoundBufferNotCreated = -15,
  kSoundBufferNotFilled = -16,
  kSoundVoiceNotDuplicated = -17,
  kSoundFileNotOpened = -18,
  // CD audio and MIDI.
  kSoundCDNotOpen = -19,
  kSoundCDAlreadyOpen = -20,
  kSoundCDCommandFailed = -21,
  // The sound bank again.
  kSoundVolumeNotSet = -23,
  kSoundPanNotSet = -24,
  // MIDI.
  kSoundMIDIAlreadyOpen = -25,
  kSoundMIDINotOpen = -26,
  kSoundMIDICommandFailed = -27,
  // The sound bank again.
  kSoundNoArchive = -28,
  kSoundNoFreeSlot = -29,
  kSoundNoDeferredSample = -30,
  kSoundBadStreamFormat = -33,
  kSoundAlreadyLocked = -34,
  kSoundLockFailed = -35,
  kSoundLibraryMissing = -36,
  kSoundEntryMissing = -37,
  kSoundNotificationsNotSet = -38,
  kSoundArchiveNotOpened = -39,
  kSoundFrequencyNotSet = -40,
  // The mixer.
  kMixerAlreadyOpen = -41,
  kMixerNotOpen = -42,
  kMixerNone = -43,
  kMixerOpenMasterNoVolume = -46,
  kMixerNoSpeakersLine = -47,
  kMixerMasterReadFailed = -49,
  kMixerCDReadFailed = -50,
  kMixerWaveReadFailed = -51,
  kMixerSynthReadFailed = -52,
  kMixerMasterWriteFailed = -53,
  kMixerCDWriteFailed = -54,
  kMixerWaveWriteFailed = -55,
  kMixerSynthWriteFailed = -56,
  kMixerMasterNoVolume = -57,
  kMixerWaveNoVolume = -58,
  kMixerCDOrSynthNoVolume = -59,
};

// The last error of the sound bank, the mixer, CD audio and MIDI.
[[nodiscard]] int32_t GetSoundError();
// Sets the word and returns the value, so that a failure reads
// `return SetSoundError(kSoundNoMemory);`.
int32_t SetSoundError(int32_t value);
