// The sound bank: loading, voices, playing, the setters, locks,
// notifications, groups, deferred loads, lost buffers and its error codes.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "engine/base/fast_file.h"
#include "engine/media/sound_bank.h"
#include "engine/media/tests/sound_fixture.h"
#include "platform/directsound.h"
#include "platform/file_mapping.h"
#include "platform/files.h"
#include "platform/hostctl.h"
#include "platform/resources.h"
#include "tests/support/test_files.h"
#include "tools/archive_writer.h"
#include "tests/support/temp_folder.h"

namespace {

// Mono frames that all hold the same value, so a test can tell from one rendered frame whether the
// sample plays.
std::vector<uint8_t> Constant16(int frames, int16_t value) { return Bytes16(std::vector<int16_t>(size_t(frames), value)); }

// A plain test rather than the fixture, whose setup would already have started the bank. It resets
// the host and chooses the manual output itself, and does so again after each case so that no
// library state or pending failure reaches the next one.
TEST(SoundBankStart, LibraryDeviceAndLevelFailuresGiveTheirCodes) {
  HostResetDirectSound();
  HostSetAudioOutput(kHostAudioManual);
  // Nothing has written this path, so the check for a started bank has to win over the one for a
  // missing file.
  EXPECT_EQ(LoadSampleFromFile("C:\\x.wav", 1, 0), kSoundNotStarted);
  EXPECT_EQ(CreateStreamingSample(1, 22050, 16, 1, 0), kSoundNotStarted);
  EXPECT_EQ(LoadNextDeferredSample(), kSoundNotStarted);
  struct {
    int library;
    int failCall;
    int32_t expected;
  } cases[] = {{0, -1, kSoundLibraryMissing},
               {1, -1, kSoundEntryMissing},
               {2, kHostDSCreate, kSoundNoDevice},
               {2, kHostDSSetCooperativeLevel, kSoundCooperativeLevel}};
  // The first two rows fail on the library state alone and use -1 to inject nothing. The last two
  // have a working library and make one DirectSound call fail.
  for (const auto& c : cases) {
    HostSetDirectSoundLibrary(c.library);
    if (c.failCall >= 0) HostFailDirectSoundCalls(c.failCall, DSERR_GENERIC, 1);
    EXPECT_EQ(InitSound(), c.expected);
    EXPECT_EQ(GetSoundError(), c.expected);
    // This holds for the cooperative level row too, where creating the device was not the call
    // that failed.
    EXPECT_EQ(GetSoundDevice(), nullptr);
    HostResetDirectSound();
    HostSetAudioOutput(kHostAudioManual);
  }
  ASSERT_EQ(InitSound(), 0);
  IDirectSound8* device = GetSoundDevice();
  EXPECT_EQ(InitSound(), 0);
  EXPECT_EQ(GetSoundDevice(), device);  // the second start changes nothing
  ShutdownSound();
  EXPECT_EQ(GetSoundDevice(), nullptr);
  HostResetDirectSound();
}

TEST_F(SoundBankTest, VoicesGoRoundRobinAndTheMixIsTheirSum) {
  TempFolder folder("bank");
  std::string path = folder.Write("effect.wav", MakeWave(44100, 16, 1, Bytes16({1000, -2000, 3000, 4000})));
  SampleHandle h = LoadSampleFromFile(path.c_str(), 3, 0);
  ASSERT_EQ(h, 1);
  int32_t voices[4] = {};
  // Voice 0 lets the bank choose. With three voices the fourth play comes back to voice 1 and
  // restarts it instead of adding a fourth sound.
  for (int32_t& v : voices) ASSERT_EQ(PlaySample(h, 0, &v, 0, 1.0f), 0);
  EXPECT_EQ(voices[0], 1);
  EXPECT_EQ(voices[1], 2);
  EXPECT_EQ(voices[2], 3);
  EXPECT_EQ(voices[3], 1);
  // Voices 1 (restarted), 2 and 3 sound together: three times each frame.
  std::vector<int16_t> mix = RenderMix(5);
  // The sample has the output's rate, so one sample frame gives one output frame, and mono reaches
  // both sides alike. Three voices make 3 * 1000 = 3000, and the largest sum, 12000, stays within
  // 16 bits. The fifth frame is past the end of a sample that does not loop, hence 0.
  const int16_t expected[] = {3000, -6000, 9000, 12000, 0};
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(mix[size_t(2 * i)], expected[i]) << i;
    EXPECT_EQ(mix[size_t(2 * i + 1)], expected[i]) << i;
  }
  SampleInfo info = {};
  ASSERT_EQ(GetSampleInfo(h, &info), 0);
  EXPECT_EQ(info.DataBytes, 8u);
  EXPECT_EQ(info.VoiceCount, 3u);
  // Four plays over three voices leave the counter wrapped to 1.
  EXPECT_EQ(info.NextVoice, 1u);

  // The start frame: inside the sample it is where play starts, outside it
  // play starts at the beginning.
  struct {
    int32_t start;
    int16_t first;
  } starts[] = {{2, 3000}, {3, 4000}, {4, 1000}, {-1, 1000}, {1 << 30, 1000}};
  // Start 4 equals the frame count and is already outside. 1 << 30 frames of 2 bytes would be 2^31
  // bytes, which no int32_t offset can hold, so the range has to be checked without such a
  // product.
  for (const auto& c : starts) {
    // Stopping voice 0 stops them all. A play from frame 2 still has frame 3 left after one
    // rendered frame, and without the stop that 4000 would be added to the next row.
    ASSERT_EQ(StopSample(h, 0), 0);
    ASSERT_EQ(PlaySample(h, 0, nullptr, c.start, 1.0f), 0);
    EXPECT_EQ(RenderMix(1)[0], c.first) << c.start;
  }
}

TEST_F(SoundBankTest, VolumePanAndFrequencyFollowTheirLaws) {
  TempFolder folder("bank");
  // 441 Hz at 22050 Hz is 50 frames a cycle, and one second holds 441 whole cycles, so the loop
  // joins without a step that would disturb the peak or the crossings.
  std::string path = folder.Write("tone.wav", MakeWave(22050, 16, 1, Bytes16(SineSamples(22050, 441, 22050, 16000))));
  SampleHandle h = LoadSampleFromFile(path.c_str(), 1, 0);
  ASSERT_GT(h, 0);
  ASSERT_EQ(PlaySample(h, kSamplePlayLooping, nullptr, 0, 1.0f), 0);
  std::vector<int16_t> full = RenderMix(44100);
  const double peak = PeakOf(full, 0);
  ASSERT_GT(peak, 15000);
  // One second of output holds 441 cycles with two crossings each, 882. This count and the peak
  // are the references for the checks below.
  const int crossings = ZeroCrossingsOf(full, 0);
  EXPECT_NEAR(crossings, 882, 2);

  ASSERT_EQ(SetSampleVolume(h, 0, 50), 0);
  // Volume 50 is 15 dB down, a ratio of about 0.178. The 4410 frames span some 44 cycles, enough
  // to catch a peak.
  EXPECT_NEAR(PeakOf(RenderMix(4410), 0) / peak, std::pow(10.0, -15.0 / 20), 2e-3);
  struct {
    int32_t volume;
    double ratio;
  } volumes[] = {{0, 0.0}, {-5, 0.0}, {1, 0.0}, {150, 1.0}, {100, 1.0}};
  // Volumes of 0 and below are silent, 1 is silent within the tolerance, and 150 acts as 100. The
  // row for 100 comes last so that the pan checks start from full level.
  for (const auto& v : volumes) {
    ASSERT_EQ(SetSampleVolume(h, 1, v.volume), 0);
    EXPECT_NEAR(PeakOf(RenderMix(4410), 0) / peak, v.ratio, 2e-3) << v.volume;
  }

  ASSERT_EQ(SetSamplePan(h, 0, 20), 0);  // 20 dB off the left side
  std::vector<int16_t> panned = RenderMix(4410);
  EXPECT_NEAR(PeakOf(panned, 0) / peak, 0.1, 2e-3);
  EXPECT_NEAR(PeakOf(panned, 1) / peak, 1.0, 2e-3);
  ASSERT_EQ(SetSamplePan(h, 0, -250), 0);  // clamped: the right side silent
  std::vector<int16_t> left = RenderMix(4410);
  EXPECT_EQ(PeakOf(left, 1), 0);
  EXPECT_NEAR(PeakOf(left, 0) / peak, 1.0, 2e-3);
  ASSERT_EQ(SetSamplePan(h, 0, 0), 0);

  // The argument is a factor on the sample's own rate: 2.0 plays 22050 Hz at 44100 Hz and doubles
  // the crossings in the same second of output.
  ASSERT_EQ(SetSampleFrequency(h, 0, 2.0f), 0);
  EXPECT_NEAR(ZeroCrossingsOf(RenderMix(44100), 0), 2 * crossings, 4);
  EXPECT_EQ(SetSampleFrequency(h, 0, 100.0f), kSoundFrequencyNotSet);  // 2205000 Hz is refused
  EXPECT_EQ(GetSoundError(), kSoundFrequencyNotSet);
  // Each injected failure is good for one call, so the volume failure is used up before the pan
  // call is tested.
  HostFailDirectSoundCalls(kHostDSSetVolume, DSERR_GENERIC, 1);
  EXPECT_EQ(SetSampleVolume(h, 1, 10), kSoundVolumeNotSet);
  HostFailDirectSoundCalls(kHostDSSetPan, DSERR_GENERIC, 1);
  EXPECT_EQ(SetSamplePan(h, 0, 10), kSoundPanNotSet);
  StopSample(h, 0);
  EXPECT_EQ(PeakOf(RenderMix(100), 0), 0);
}

TEST_F(SoundBankTest, NotificationsFireAtTheirFramesWithWrap) {
  SampleHandle h = CreateStreamingSample(1, 11025, 16, 2, 0);
  ASSERT_GT(h, 0);
  // Both events reset themselves when a wait succeeds. That is why the later wait on b can time
  // out again after its first signal.
  HANDLE a = CreateEventA(nullptr, FALSE, FALSE, nullptr);
  HANDLE b = CreateEventA(nullptr, FALSE, FALSE, nullptr);
  // The positions are sample frames and are listed out of order on purpose of coverage: 1000 must
  // still fire before 8000.
  const SampleNotification list[] = {{8000, a}, {1000, b}};
  ASSERT_EQ(SetSampleNotifications(h, 2, list), 0);
  ASSERT_EQ(PlaySample(h, kSamplePlayLooping, nullptr, 0, 1.0f), 0);
  // The output runs at 44100 Hz: four output frames per sample frame.
  RenderMix(4 * 1000 - 4);
  // 3996 output frames are 999 sample frames, one short of b's position. The next four output
  // frames reach it.
  EXPECT_EQ(WaitForSingleObject(b, 0), WAIT_TIMEOUT);
  RenderMix(4);
  EXPECT_EQ(WaitForSingleObject(b, 0), WAIT_OBJECT_0);
  RenderMix(4 * 7000);
  EXPECT_EQ(WaitForSingleObject(a, 0), WAIT_OBJECT_0);
  RenderMix(4 * (11025 - 8000 + 1000) - 4);  // across the end, just short of 1000
  EXPECT_EQ(WaitForSingleObject(b, 0), WAIT_TIMEOUT);
  RenderMix(4);
  EXPECT_EQ(WaitForSingleObject(b, 0), WAIT_OBJECT_0);
  // The position is in bytes: frame 1000 of 16-bit stereo, at 4 bytes a frame.
  EXPECT_EQ(GetSamplePosition(h, 1), 1000 * 4);
  // DirectSound takes notification positions only while the buffer is stopped, so the play ends
  // before the list is set again.
  StopSample(h, 0);
  std::vector<SampleNotification> tooMany(257, SampleNotification{0, a});
  EXPECT_EQ(SetSampleNotifications(h, 257, tooMany.data()), kSoundBadCount);
  HostFailDirectSoundCalls(kHostDSSetNotify, DSERR_GENERIC, 1);
  EXPECT_EQ(SetSampleNotifications(h, 1, list), kSoundNotificationsNotSet);
  EXPECT_EQ(SetSampleNotifications(h, 0, nullptr), 0);
  CloseHandle(a);
  CloseHandle(b);
}

TEST_F(SoundBankTest, LocksWrapClampTheirStartAndAreOneAtATime) {
  SampleHandle h = CreateStreamingSample(1, 11025, 8, 1, 0);
  ASSERT_GT(h, 0);
  SampleLock lock = {};
  // One second of 8-bit mono is 11025 bytes. From 11000 only 25 remain, so the other 25 of the 50
  // wrap to the start as the second part.
  ASSERT_EQ(LockSample(&lock, h, 11000, 50), 0);
  EXPECT_EQ(lock.Length1, 25u);
  EXPECT_EQ(lock.Length2, 25u);
  EXPECT_EQ(lock.Rate, 11025u);
  EXPECT_EQ(lock.Bits, 8u);
  EXPECT_EQ(static_cast<uint8_t*>(lock.Pointer1)[0], 0x80);  // silence for 8 bits
  // The two parts get different marks so that the later lock of the whole buffer can show the
  // first landed at 11000 and the second at 0.
  std::memset(lock.Pointer1, 0xFF, lock.Length1);
  std::memset(lock.Pointer2, 0x00, lock.Length2);
  SampleLock second = {};
  EXPECT_EQ(LockSample(&second, h, 0, 1), kSoundAlreadyLocked);
  EXPECT_EQ(UnlockSample(h), 0);
  // Unlocking a sample that holds no lock is not an error.
  EXPECT_EQ(UnlockSample(h), 0);
  ASSERT_EQ(LockSample(&lock, h, 11025, 20000), 0);  // start at the end: from 0; length at most the whole
  EXPECT_EQ(lock.Length1, 11025u);
  EXPECT_EQ(lock.Length2, 0u);
  EXPECT_EQ(static_cast<uint8_t*>(lock.Pointer1)[0], 0x00);
  EXPECT_EQ(static_cast<uint8_t*>(lock.Pointer1)[11000], 0xFF);
  UnlockSample(h);

  // A lost streaming buffer is restored inside the lock; a second refusal fails it.
  HostLoseSoundBuffers();
  ASSERT_EQ(LockSample(&lock, h, 0, 10), 0);
  UnlockSample(h);
  HostFailDirectSoundCalls(kHostDSLock, DSERR_GENERIC, 2);
  EXPECT_EQ(LockSample(&lock, h, 0, 10), kSoundLockFailed);
  // The failed lock left nothing held.
  EXPECT_EQ(UnlockSample(h), 0);
  HostFailDirectSoundCalls(kHostDSCreateBuffer, DSERR_OUTOFMEMORY, 1);
  EXPECT_EQ(CreateStreamingSample(1, 22050, 16, 1, 0), kSoundBufferNotCreated);
  // A new streaming buffer is filled through a lock, so one refused lock surfaces as a fill
  // failure rather than a lock failure.
  HostFailDirectSoundCalls(kHostDSLock, DSERR_GENERIC, 1);
  EXPECT_EQ(CreateStreamingSample(1, 22050, 16, 1, 0), kSoundBufferNotFilled);
  EXPECT_EQ(CreateStreamingSample(1, 22050, 16, 1, 0), h + 1);  // the failures kept no slot
}

TEST_F(SoundBankTest, DeferredLoadsKeepTheirHandleAndAFailedReloadFreesTheSlot) {
  TempFolder folder("bank");
  std::string path = folder.Write("later.wav", MakeWave(44100, 16, 1, Constant16(4, 500)));
  SampleHandle first = LoadSampleFromFile(path.c_str(), 2, kSampleLoadDeferred | 7);
  SampleHandle second = LoadSampleFromFile(path.c_str(), 1, kSampleLoadDeferred);
  ASSERT_EQ(first, 1);
  ASSERT_EQ(second, 2);
  int32_t count = -1;
  // The count comes back both as the result and through the pointer, which may be null.
  EXPECT_EQ(CountDeferredSamples(&count), 2);
  EXPECT_EQ(count, 2);
  // Not loaded yet: the operations that need buffers refuse it.
  EXPECT_EQ(PlaySample(first, 0, nullptr, 0, 1.0f), kSoundBadWave);
  SampleLock lock;
  EXPECT_EQ(LockSample(&lock, first, 0, 1), kSoundBadWave);
  // One call loads one sample, here the first handle. The handle stays the same and now has its
  // two voices and 4 * 2 = 8 data bytes.
  ASSERT_EQ(LoadNextDeferredSample(), 0);
  EXPECT_EQ(CountDeferredSamples(nullptr), 1);
  SampleInfo info = {};
  ASSERT_EQ(GetSampleInfo(first, &info), 0);
  EXPECT_EQ(info.VoiceCount, 2u);
  EXPECT_EQ(info.DataBytes, 8u);
  ASSERT_EQ(PlaySample(first, 0, nullptr, 0, 1.0f), 0);
  EXPECT_EQ(RenderMix(1)[0], 500);

  // The second one's file is emptied before its turn comes.
  FILE* f = HostOpenFile(path.c_str(), "wb");
  ASSERT_NE(f, nullptr);
  std::fclose(f);  // now empty: too short to be a WAVE image
  // Both handles name this file, but the first was loaded before it was emptied. The failed load
  // gives up the second slot, so its handle is refused from here on and nothing deferred remains.
  EXPECT_EQ(LoadNextDeferredSample(), kSoundBadWave);
  EXPECT_EQ(PlaySample(second, 0, nullptr, 0, 1.0f), kSoundBadWave);
  EXPECT_EQ(StopSample(second, 0), kSoundBadWave);
  EXPECT_EQ(SetSampleVolume(second, 0, 50), kSoundBadWave);
  EXPECT_EQ(CountDeferredSamples(nullptr), 0);
  EXPECT_EQ(LoadNextDeferredSample(), kSoundNoDeferredSample);
}

TEST_F(SoundBankTest, ALostVoiceIsReloadedFromTheArchiveAndPlays) {
  TempFolder folder("bank");
  std::vector<uint8_t> archive;
  // The entry is stored and asked for in different letter case, so the lookup has to ignore case.
  ASSERT_EQ(BuildFastArchive({{"SFX\\Bocina.wav", MakeWave(44100, 16, 1, Bytes16({111, 222, 333, 444}))}}, 0x1234,
                             &archive),
            0);
  std::string name = folder.Write("SFX.DAT", archive);
  CFastFile file;
  ASSERT_EQ(file.Open(name.c_str(), 5), 0);
  SampleHandle h = LoadSampleFromArchive(&file, "sfx\\bocina.WAV", 2, 0);
  ASSERT_GT(h, 0);
  // Closed before the buffers are lost, so the refill cannot lean on the caller's open archive and
  // has to reach the data again by itself.
  file.Close();
  HostLoseSoundBuffers();
  int32_t voice = 0;
  EXPECT_EQ(PlaySample(h, 0, &voice, 0, 1.0f), 0);  // restored, refilled and playing
  std::vector<int16_t> mix = RenderMix(4);
  EXPECT_EQ(mix[0], 111);
  // Index 6 is the left side of frame 3, the last of the sample.
  EXPECT_EQ(mix[6], 444);
  HostFailDirectSoundCalls(kHostDSRestore, DSERR_GENERIC, 1);
  HostLoseSoundBuffers();
  // A refused restore has its own code and leaves the handle usable: the next play gets past the
  // restore and fails only at the refill.
  EXPECT_EQ(PlaySample(h, 0, nullptr, 0, 1.0f), kSoundBufferLost);
  FILE* f = HostOpenFile(name.c_str(), "wb");  // the archive is gone: nothing to refill from
  ASSERT_NE(f, nullptr);
  std::fclose(f);
  HostLoseSoundBuffers();
  EXPECT_EQ(PlaySample(h, 0, nullptr, 0, 1.0f), kSoundRefillFailed);
}

}  // namespace
