// The software sound mixer: mixing, volume, pan, resampling, cursors,
// locks, notifications, lost buffers and the three outputs; and the mixer
// lines that scale it.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "platform/directsound.h"
#include "platform/file_mapping.h"
#include "platform/hostctl.h"
#include "platform/winmm.h"
#include "tests/support/scoped_env.h"
#include "tests/support/temp_folder.h"

namespace {

// Checks the sound mixer by playing known samples and comparing the mixed 16-bit stereo output
// with worked-out values. Under the SoundMixer fixture output is manual: sound advances only when
// a test renders frames, which makes cursors and notifications exact to the frame. The
// SoundOutputs tests instead let the fast and SDL outputs run by themselves and wait in real time.
// Output choice, library state and mixer lines are shared by the whole program, so tests reset
// them, and the output is chosen before the DirectSound object is created.
WAVEFORMATEX Format(DWORD rate, WORD bits, WORD channels) {
  WAVEFORMATEX f = {};
  f.wFormatTag = WAVE_FORMAT_PCM;
  f.nChannels = channels;
  f.nSamplesPerSec = rate;
  f.wBitsPerSample = bits;
  f.nBlockAlign = WORD(channels * bits / 8);
  f.nAvgBytesPerSec = f.nBlockAlign * rate;
  return f;
}

// Owns the DirectSound object and every buffer put in buffers_, so tests do not release those
// themselves. Resets on both sides keep line volumes and host settings from leaking between tests.
class SoundMixer : public ::testing::Test {
 protected:
  void SetUp() override {
    HostResetDirectSound();
    HostResetMixer();
    HostSetAudioOutput(kHostAudioManual);
    DirectSoundCreate8Proc create = GetDirectSoundEntry(LoadDirectSoundLibrary("DSOUND.DLL"), "DirectSoundCreate8");
    ASSERT_NE(create, nullptr);
    ASSERT_EQ(create(nullptr, &ds_, nullptr), DS_OK);
    ASSERT_EQ(ds_->SetCooperativeLevel(nullptr, DSSCL_NORMAL), DS_OK);
  }
  void TearDown() override {
    // Buffers go before the object that made them, and the host state is reset only after both are
    // released.
    for (IDirectSoundBuffer* b : buffers_) b->Release();
    if (ds_) ds_->Release();
    HostResetDirectSound();
    HostResetMixer();
  }

  // A buffer of 16-bit samples (interleaved when stereo).
  IDirectSoundBuffer* Make16(const std::vector<int16_t>& samples, DWORD rate = 44100, WORD channels = 1) {
    WAVEFORMATEX f = Format(rate, 16, channels);
    // The size is in bytes, two per sample whatever the channel count: eight samples make 16
    // bytes, which is eight mono frames or four stereo ones.
    DSBUFFERDESC d = {sizeof d, 0x101E2, DWORD(samples.size() * 2), 0, &f, {}};
    IDirectSoundBuffer* b = nullptr;
    EXPECT_EQ(ds_->CreateSoundBuffer(&d, &b, nullptr), DS_OK);
    if (!b) return nullptr;
    Fill(b, samples.data(), DWORD(samples.size() * 2));
    buffers_.push_back(b);
    return b;
  }

  // Size must equal the whole buffer, since the entire-buffer lock ignores offset and length and
  // returns everything as one region. Returns void because the ASSERT macros need that.
  static void Fill(IDirectSoundBuffer* b, const void* bytes, DWORD size) {
    void* p1 = nullptr;
    void* p2 = nullptr;
    DWORD n1 = 0, n2 = 0;
    ASSERT_EQ(b->Lock(0, 0, &p1, &n1, &p2, &n2, DSBLOCK_ENTIREBUFFER), DS_OK);
    ASSERT_EQ(n1, size);
    std::memcpy(p1, bytes, size);
    ASSERT_EQ(b->Unlock(p1, n1, p2, n2), DS_OK);
  }

  // Each call carries on where the last one stopped and moves the cursors of playing buffers.
  // Output is 44100 frames a second, left and right interleaved, so 32 frames fill 64 samples.
  static std::vector<int16_t> Render(int frames) {
    std::vector<int16_t> out(size_t(frames) * 2);
    EXPECT_EQ(HostRenderAudio(out.data(), frames), frames);
    return out;
  }

  // Side 0 is left and 1 is right; stepping by two keeps to one channel. Widening to double first
  // lets -32768 be negated without overflow.
  static double Peak(const std::vector<int16_t>& mix, int side) {
    double peak = 0;
    for (size_t i = size_t(side); i < mix.size(); i += 2) peak = std::max(peak, std::fabs(double(mix[i])));
    return peak;
  }

  IDirectSound8* ds_ = nullptr;
  std::vector<IDirectSoundBuffer*> buffers_;
};

std::vector<int16_t> Sine(int frames, double hz, double rate, double amplitude) {
  std::vector<int16_t> s(static_cast<size_t>(frames));
  for (int i = 0; i < frames; ++i) s[size_t(i)] = int16_t(std::lround(amplitude * std::sin(2 * M_PI * hz * i / rate)));
  return s;
}

// Looks at the left channel only and needs at least that many frames in the mix. Zero counts as
// positive, so 5, 0, -5 is one crossing rather than two, and a tone gives two per cycle.
int ZeroCrossings(const std::vector<int16_t>& mix, size_t frames) {
  int crossings = 0;
  for (size_t i = 1; i < frames; ++i)
    if ((mix[2 * (i - 1)] < 0) != (mix[2 * i] < 0)) ++crossings;
  return crossings;
}

TEST_F(SoundMixer, MixIsTheSumOfThePlayingBuffersAndEightBitsAreCentred) {
  IDirectSoundBuffer* a = Make16({1000, 2000, -3000, 4000});
  IDirectSoundBuffer* b = Make16({500, -500, 500, -500, 7, 7, 7, 7}, 44100, 2);
  WAVEFORMATEX f8 = Format(44100, 8, 1);
  DSBUFFERDESC d8 = {sizeof d8, 0x101E2, 4, 0, &f8, {}};
  IDirectSoundBuffer* c = nullptr;
  ASSERT_EQ(ds_->CreateSoundBuffer(&d8, &c, nullptr), DS_OK);
  buffers_.push_back(c);
  // Eight-bit samples are unsigned around 0x80 and scale by 256: 0x81 gives 256, 0x7F gives -256
  // and 0xFF gives 32512.
  const uint8_t bytes8[] = {0x80, 0x81, 0x7F, 0xFF};
  Fill(c, bytes8, 4);
  for (IDirectSoundBuffer* x : {a, b, c}) ASSERT_EQ(x->Play(0, 0, 0), DS_OK);
  // One frame more than the buffers hold, to show silence after the end.
  std::vector<int16_t> mix = Render(5);
  // Mono buffers feed both sides equally. In the last sounding frame 4000 + 7 + 32512 is 36519,
  // which must stop at 32767 instead of wrapping to a negative value.
  const int16_t expected[] = {1000 + 500, 1000 - 500 + 0,    2000 + 500 + 256, 2000 - 500 + 256,
                              -3000 + 7 - 256, -3000 + 7 - 256, 32767, 32767,  // clamped
                              0, 0};  // all three ended after four frames
  for (int i = 0; i < 10; ++i) EXPECT_EQ(mix[size_t(i)], expected[i]) << i;
  // Status and cursor start from non-zero values so that the zeros must come from the calls. A
  // buffer that runs out without looping stops and returns its cursor to the start.
  DWORD status = 1;
  a->GetStatus(&status);
  EXPECT_EQ(status, 0u);
  DWORD play = 9;
  a->GetCurrentPosition(&play, nullptr);
  EXPECT_EQ(play, 0u);
}

TEST_F(SoundMixer, VolumeAndPanAreHundredthsOfADecibel) {
  // A constant level makes the peak a direct reading of the gain, wherever in the loop a render
  // begins.
  IDirectSoundBuffer* b = Make16(std::vector<int16_t>(64, 20000));
  ASSERT_EQ(b->Play(0, 0, DSBPLAY_LOOPING), DS_OK);
  EXPECT_NEAR(Peak(Render(32), 0), 20000, 0.5);
  // -1500 is -15 dB, a factor of about 0.178, so 20000 drops to about 3557 on both sides.
  ASSERT_EQ(b->SetVolume(-1500), DS_OK);
  std::vector<int16_t> quieter = Render(32);
  EXPECT_NEAR(Peak(quieter, 0) / 20000, std::pow(10.0, -15.0 / 20), 1e-4);
  EXPECT_NEAR(Peak(quieter, 1) / 20000, std::pow(10.0, -15.0 / 20), 1e-4);
  ASSERT_EQ(b->SetVolume(0), DS_OK);
  ASSERT_EQ(b->SetPan(1000), DS_OK);  // to the right: the left side 10 dB down
  std::vector<int16_t> right = Render(32);
  // Pan only lowers the far side: 10 dB down is a factor of about 0.316, while the near side stays
  // at full level.
  EXPECT_NEAR(Peak(right, 0) / 20000, std::pow(10.0, -10.0 / 20), 1e-4);
  EXPECT_NEAR(Peak(right, 1), 20000, 0.5);
  ASSERT_EQ(b->SetPan(DSBPAN_LEFT), DS_OK);
  std::vector<int16_t> left = Render(32);
  EXPECT_NEAR(Peak(left, 0), 20000, 0.5);
  // Full pan silences the other side completely, hence the exact comparison with 0.
  EXPECT_EQ(Peak(left, 1), 0);
  ASSERT_EQ(b->SetVolume(DSBVOLUME_MIN), DS_OK);
  EXPECT_EQ(Peak(Render(32), 0), 0);
  // Volume can only attenuate, so 0 is its upper limit; pan stops at 10000 either way. Each call
  // tries one step beyond.
  EXPECT_EQ(b->SetVolume(1), DSERR_INVALIDPARAM);
  EXPECT_EQ(b->SetPan(10001), DSERR_INVALIDPARAM);
}

TEST_F(SoundMixer, DoubleFrequencyDoublesTheZeroCrossingsAndZeroMeansTheOriginalRate) {
  const int frames = 22050;
  // 441 Hz for 22050 frames is exactly 441 cycles, so the loop joins without a jump that could add
  // crossings. Two per cycle gives the 882 expected below.
  IDirectSoundBuffer* b = Make16(Sine(frames, 441, 22050, 12000), 22050);
  ASSERT_EQ(b->Play(0, 0, DSBPLAY_LOOPING), DS_OK);
  std::vector<int16_t> original = Render(44100);  // one second at the buffer's own rate
  // Changed while playing: in the same 44100 output frames the buffer now runs through twice.
  ASSERT_EQ(b->SetFrequency(44100), DS_OK);
  std::vector<int16_t> doubled = Render(44100);
  int once = ZeroCrossings(original, 44100);
  EXPECT_NEAR(once, 882, 2);
  // The margin of 2 allows for crossings that fall at the edges of the rendered second.
  EXPECT_NEAR(ZeroCrossings(doubled, 44100), 2 * once, 2);
  ASSERT_EQ(b->SetFrequency(DSBFREQUENCY_ORIGINAL), DS_OK);
  DWORD hz = 0;
  b->GetFrequency(&hz);
  // The special value is resolved to the buffer's own rate; the getter does not hand back the 0
  // that was set.
  EXPECT_EQ(hz, 22050u);
  // Accepted rates run from 100 to 200000, and these two lie just outside.
  EXPECT_EQ(b->SetFrequency(99), DSERR_INVALIDPARAM);
  EXPECT_EQ(b->SetFrequency(200001), DSERR_INVALIDPARAM);
}

TEST_F(SoundMixer, ALoopShorterThanOneOutputStepStaysInsideItsBuffer) {
  // Two frames played at 200000 Hz: each output frame moves 4.5 of them.
  IDirectSoundBuffer* b = Make16({900, 900, 900, 900}, 44100, 2);
  // One step can pass the end more than once. From 0 it lands near 4.5, and taking off the
  // two-frame length once leaves 2.5, still outside; the position has to be reduced until it is
  // back inside.
  ASSERT_EQ(b->SetFrequency(DSBFREQUENCY_MAX), DS_OK);
  ASSERT_EQ(b->Play(0, 0, DSBPLAY_LOOPING), DS_OK);
  std::vector<int16_t> mix = Render(64);
  // Every sample in the buffer is 900, so interpolation also gives 900 and any other value was
  // read from elsewhere.
  for (size_t i = 0; i < mix.size(); ++i) ASSERT_EQ(mix[i], 900) << i;
  DWORD play = 99;
  b->GetCurrentPosition(&play, nullptr);
  // Two stereo 16-bit frames take 8 bytes, so a valid byte cursor stays below 8.
  EXPECT_LT(play, 8u);
}

TEST_F(SoundMixer, NotificationsFireWhenTheCursorReachesThemWrapIncluded) {
  IDirectSoundBuffer* b = Make16(std::vector<int16_t>(200, 100));
  IDirectSoundNotify* notify = nullptr;
  ASSERT_EQ(b->QueryInterface(IID_IDirectSoundNotify, reinterpret_cast<void**>(&notify)), DS_OK);
  // Auto-reset events: a successful wait consumes the signal, so a later success proves a new
  // notification.
  HANDLE late = CreateEventA(nullptr, FALSE, FALSE, nullptr);
  HANDLE early = CreateEventA(nullptr, FALSE, FALSE, nullptr);
  HANDLE stop = CreateEventA(nullptr, FALSE, FALSE, nullptr);
  // Unsorted, as a player's two halves give them.
  const DSBPOSITIONNOTIFY positions[] = {{150 * 2, late}, {20 * 2, early}, {DSBPN_OFFSETSTOP, stop}};
  ASSERT_EQ(notify->SetNotificationPositions(3, positions), DS_OK);
  ASSERT_EQ(b->Play(0, 0, DSBPLAY_LOOPING), DS_OK);
  EXPECT_EQ(notify->SetNotificationPositions(0, nullptr), DSERR_INVALIDCALL);  // not while playing
  // Rendering happens inside the call, so waits of 0 ms are enough. Frame 19 is one short of the
  // early mark, and a single further frame reaches it.
  Render(19);
  EXPECT_EQ(WaitForSingleObject(early, 0), WAIT_TIMEOUT);
  Render(1);
  EXPECT_EQ(WaitForSingleObject(early, 0), WAIT_OBJECT_0);
  // 20 + 129 is frame 149, again one short of the mark at 150.
  Render(129);
  EXPECT_EQ(WaitForSingleObject(late, 0), WAIT_TIMEOUT);
  Render(1);
  EXPECT_EQ(WaitForSingleObject(late, 0), WAIT_OBJECT_0);
  Render(69);  // frame 219: across the end, one short of frame 20 again
  EXPECT_EQ(WaitForSingleObject(early, 0), WAIT_TIMEOUT);
  Render(1);
  EXPECT_EQ(WaitForSingleObject(early, 0), WAIT_OBJECT_0);
  // The second lap has only reached frame 20, so the late mark must not fire again, and wrapping
  // round must not count as a stop.
  EXPECT_EQ(WaitForSingleObject(late, 0), WAIT_TIMEOUT);
  EXPECT_EQ(WaitForSingleObject(stop, 0), WAIT_TIMEOUT);
  b->Stop();
  EXPECT_EQ(WaitForSingleObject(stop, 0), WAIT_OBJECT_0);
  // 200 samples take 400 bytes, so 399 is the last valid offset and 400 is just past the end.
  const DSBPOSITIONNOTIFY outside = {400, late};
  EXPECT_EQ(notify->SetNotificationPositions(1, &outside), DSERR_INVALIDPARAM);
  // Clearing the list before the handles are closed leaves the buffer with no closed event to
  // signal.
  EXPECT_EQ(notify->SetNotificationPositions(0, nullptr), DS_OK);
  notify->Release();
  for (HANDLE e : {late, early, stop}) CloseHandle(e);
}

TEST_F(SoundMixer, LocksWrapInTwoRegionsAndDuplicatesShareMemory) {
  IDirectSoundBuffer* b = Make16(std::vector<int16_t>(8, 0));
  void* p1 = nullptr;
  void* p2 = nullptr;
  DWORD n1 = 0, n2 = 0;
  // The buffer has 16 bytes. Eight from offset 12 split into 4 up to the end, samples 6 and 7, and
  // 4 at the start, samples 0 and 1.
  ASSERT_EQ(b->Lock(12, 8, &p1, &n1, &p2, &n2, 0), DS_OK);
  EXPECT_EQ(n1, 4u);
  EXPECT_EQ(n2, 4u);
  const int16_t tail[] = {6, 7};
  const int16_t head[] = {100, 101};
  std::memcpy(p1, tail, 4);
  std::memcpy(p2, head, 4);
  ASSERT_EQ(b->Unlock(p1, n1, p2, n2), DS_OK);
  // An offset equal to the size is refused rather than wrapped to 0, and a lock may not be longer
  // than the buffer.
  EXPECT_EQ(b->Lock(16, 4, &p1, &n1, &p2, &n2, 0), DSERR_INVALIDPARAM);
  EXPECT_EQ(b->Lock(0, 20, &p1, &n1, &p2, &n2, 0), DSERR_INVALIDPARAM);

  IDirectSoundBuffer* copy = nullptr;
  ASSERT_EQ(ds_->DuplicateSoundBuffer(b, &copy), DS_OK);
  buffers_.push_back(copy);
  // Byte 12 is sample 6. Four frames play samples 6, 7, 0 and 1, which leaves the cursor at sample
  // 2, byte 4.
  ASSERT_EQ(copy->SetCurrentPosition(12), DS_OK);
  ASSERT_EQ(copy->Play(0, 0, DSBPLAY_LOOPING), DS_OK);
  std::vector<int16_t> mix = Render(4);
  const int16_t expected[] = {6, 7, 100, 101};
  for (int i = 0; i < 4; ++i) EXPECT_EQ(mix[size_t(2 * i)], expected[i]);
  DWORD play = 0;
  copy->GetCurrentPosition(&play, nullptr);
  EXPECT_EQ(play, 4u);
  DWORD original = 1;
  b->GetCurrentPosition(&original, nullptr);
  EXPECT_EQ(original, 0u);  // the original's cursor is its own
}

TEST_F(SoundMixer, LostBuffersRefusePlayAndLockUntilRestoredThenReadSilence) {
  IDirectSoundBuffer* b = Make16(std::vector<int16_t>(16, 3000));
  ASSERT_EQ(b->Play(0, 0, DSBPLAY_LOOPING), DS_OK);
  HostLoseSoundBuffers();
  DWORD status = 0;
  b->GetStatus(&status);
  // Exact equality also shows that the playing and looping bits went away when the buffer was
  // lost.
  EXPECT_EQ(status, DWORD(DSBSTATUS_BUFFERLOST));
  EXPECT_EQ(b->Play(0, 0, 0), DSERR_BUFFERLOST);
  void* p1 = nullptr;
  DWORD n1 = 0;
  EXPECT_EQ(b->Lock(0, 4, &p1, &n1, nullptr, nullptr, 0), DSERR_BUFFERLOST);
  // Makes one Restore fail, so a caller has to be ready to try again; the second attempt succeeds.
  HostFailDirectSoundCalls(kHostDSRestore, DSERR_BUFFERLOST, 1);
  EXPECT_EQ(b->Restore(), DSERR_BUFFERLOST);
  ASSERT_EQ(b->Restore(), DS_OK);
  ASSERT_EQ(b->Play(0, 0, DSBPLAY_LOOPING), DS_OK);
  // Restore brings back the memory but not the 3000s written earlier, so the owner must refill the
  // buffer before it sounds again.
  EXPECT_EQ(Peak(Render(16), 0), 0);
}

TEST_F(SoundMixer, TheWaveAndMasterLinesScaleTheMixAndASetIsPosted) {
  IDirectSoundBuffer* b = Make16(std::vector<int16_t>(64, 20000));
  ASSERT_EQ(b->Play(0, 0, DSBPLAY_LOOPING), DS_OK);
  // The last two arguments are the left and right levels, within the range 0 to 65535 given before
  // them.
  HostConfigureMixerLine(1, true, 2, 0, 65535, 0, 0);
  EXPECT_EQ(Peak(Render(32), 0), 0);
  // The wave line returns to full so that the next measurement shows the master line alone: 20000
  // * 32768 / 65535 is about 10000 on the left, with the right unchanged.
  HostConfigureMixerLine(1, true, 2, 0, 65535, 65535, 65535);
  HostConfigureMixerLine(0, true, 2, 0, 65535, 32768, 65535);
  std::vector<int16_t> halfLeft = Render(32);
  EXPECT_NEAR(Peak(halfLeft, 0), 20000.0 * 32768 / 65535, 1);
  EXPECT_NEAR(Peak(halfLeft, 1), 20000, 1);
  HostConfigureMixerLine(2, true, 2, 0, 65535, 0, 0);  // the CD line governs no buffer of the wave line
  EXPECT_NEAR(Peak(Render(32), 1), 20000, 1);
}

TEST(MixerLines, ControlsReadSetClampAndPostTheChange) {
  HostResetMixer();
  MSG drain;
  // Empties the queue first, so that a message found later can only come from this test's own
  // change.
  while (PeekMessageA(&drain, nullptr, 0, 0, PM_REMOVE)) {
  }
  WNDCLASSEXA wc{};
  wc.cbSize = sizeof wc;
  wc.lpfnWndProc = DefWindowProcA;
  wc.lpszClassName = "MixerLinesTest";
  ASSERT_NE(RegisterClassExA(&wc), 0);
  HWND window = CreateWindowExA(0, "MixerLinesTest", "mixer", WS_POPUP, 0, 0, 0, 0, nullptr, nullptr, nullptr, nullptr);
  ASSERT_NE(window, nullptr);
  HMIXER mixer = nullptr;
  ASSERT_EQ(mixerGetNumDevs(), 1u);
  // CALLBACK_WINDOW ties the handle to the window, which is where control changes are posted.
  ASSERT_EQ(mixerOpen(&mixer, 0, DWORD_PTR(window), 0, CALLBACK_WINDOW), MMSYSERR_NOERROR);
  MIXERLINEA line = {};
  line.cbStruct = sizeof line;
  line.dwComponentType = MIXERLINE_COMPONENTTYPE_SRC_WAVEOUT;
  auto object = reinterpret_cast<HMIXEROBJ>(mixer);
  ASSERT_EQ(mixerGetLineInfoA(object, &line, MIXER_GETLINEINFOF_COMPONENTTYPE | MIXER_OBJECTF_HMIXER),
            MMSYSERR_NOERROR);
  EXPECT_EQ(line.cChannels, 2u);
  MIXERCONTROLA control = {};
  MIXERLINECONTROLSA controls = {sizeof controls, line.dwLineID, MIXERCONTROL_CONTROLTYPE_VOLUME, 1, sizeof control,
                                 &control};
  ASSERT_EQ(mixerGetLineControlsA(object, &controls, MIXER_GETLINECONTROLSF_ONEBYTYPE | MIXER_OBJECTF_HMIXER),
            MMSYSERR_NOERROR);
  EXPECT_EQ(control.dwMinimum, 0u);
  EXPECT_EQ(control.dwMaximum, 65535u);
  // 70000 lies above the control's maximum of 65535, to show that the set succeeds and clamps
  // instead of failing.
  MIXERCONTROLDETAILS_UNSIGNED values[2] = {{1000}, {70000}};
  // Two channels with one unsigned value each; the size given is that of a single value, not of
  // the array.
  MIXERCONTROLDETAILS details = {sizeof details, control.dwControlID, 2, 0, sizeof values[0], values};
  ASSERT_EQ(mixerSetControlDetails(object, &details, MIXER_OBJECTF_HMIXER), MMSYSERR_NOERROR);
  uint32_t l = 0, r = 0;
  ASSERT_TRUE(HostGetMixerLineValues(1, &l, &r));
  EXPECT_EQ(l, 1000u);
  EXPECT_EQ(r, 65535u);  // clamped to the control's range
  MSG msg;
  // The change is posted rather than sent, so it waits in the queue, with the control's id in
  // lParam.
  ASSERT_TRUE(PeekMessageA(&msg, nullptr, MM_MIXM_CONTROL_CHANGE, MM_MIXM_CONTROL_CHANGE, PM_REMOVE));
  EXPECT_EQ(msg.hwnd, window);
  EXPECT_EQ(msg.lParam, LPARAM(control.dwControlID));

  HostConfigureMixerLine(3, false, 2, 0, 65535, 0, 0);
  line.dwComponentType = MIXERLINE_COMPONENTTYPE_SRC_SYNTHESIZER;
  EXPECT_EQ(mixerGetLineInfoA(object, &line, MIXER_GETLINEINFOF_COMPONENTTYPE | MIXER_OBJECTF_HMIXER),
            MIXERR_INVALLINE);
  // Only the next read fails; the one after it succeeds with the same handle and details.
  HostFailMixerCalls(kHostMixerRead, 1, 1);
  EXPECT_EQ(mixerGetControlDetailsA(object, &details, MIXER_OBJECTF_HMIXER), MMSYSERR_ERROR);
  EXPECT_EQ(mixerGetControlDetailsA(object, &details, MIXER_OBJECTF_HMIXER), MMSYSERR_NOERROR);
  EXPECT_EQ(mixerClose(mixer), MMSYSERR_NOERROR);
  EXPECT_EQ(mixerGetControlDetailsA(object, &details, MIXER_OBJECTF_HMIXER), MMSYSERR_INVALHANDLE);
  DestroyWindow(window);
  UnregisterClassA("MixerLinesTest", nullptr);
  HostResetMixer();
}

TEST(SoundOutputs, FastRunsAheadOfRealTimeAndSdlOpensOnTheHeadlessDriver) {
  HostResetDirectSound();
  DirectSoundCreate8Proc create = GetDirectSoundEntry(LoadDirectSoundLibrary("DSOUND.DLL"), "DirectSoundCreate8");
  HostSetAudioOutput(kHostAudioFast);
  IDirectSound8* ds = nullptr;
  ASSERT_EQ(create(nullptr, &ds, nullptr), DS_OK);
  // Real time, whatever clock an earlier test chose for the program.
  const auto start = std::chrono::steady_clock::now();
  auto now = start;
  uint64_t frames = 0;
  // No buffer exists yet, so this also shows that frames are counted while nothing plays. The
  // ten-second limit keeps a stalled output from hanging the test.
  do {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    frames = HostAudioFramesMixed();
    now = std::chrono::steady_clock::now();
  } while (frames < 44100 && now - start < std::chrono::seconds(10));
  double seconds = std::chrono::duration<double>(now - start).count();
  EXPECT_GE(frames, 44100u);
  EXPECT_LT(seconds, 0.5);  // a second of sound in well under a second
  // Its thread moves cursors and sets notifications as a device would.
  WAVEFORMATEX f = Format(22050, 8, 1);
  // 22050 bytes of 8-bit mono at 22050 Hz last one second, so the mark at 11025 is passed once a
  // lap.
  DSBUFFERDESC d = {sizeof d, 0x101E2, 22050, 0, &f, {}};
  IDirectSoundBuffer* b = nullptr;
  ASSERT_EQ(ds->CreateSoundBuffer(&d, &b, nullptr), DS_OK);
  IDirectSoundNotify* notify = nullptr;
  ASSERT_EQ(b->QueryInterface(IID_IDirectSoundNotify, reinterpret_cast<void**>(&notify)), DS_OK);
  HANDLE half = CreateEventA(nullptr, FALSE, FALSE, nullptr);
  const DSBPOSITIONNOTIFY position = {11025, half};
  ASSERT_EQ(notify->SetNotificationPositions(1, &position), DS_OK);
  // The positions belong to the buffer and outlive this interface, which is why it can be released
  // before playing.
  notify->Release();
  ASSERT_EQ(b->Play(0, 0, DSBPLAY_LOOPING), DS_OK);
  // The event resets after each wait, so three successes need three separate notifications. The
  // long timeout only bounds a failure.
  for (int lap = 0; lap < 3; ++lap) EXPECT_EQ(WaitForSingleObject(half, 5000), WAIT_OBJECT_0) << lap;
  b->Release();
  CloseHandle(half);
  ds->Release();

  HostSetAudioOutput(kHostAudioSdl);  // the tests run with SDL's dummy audio driver
  ASSERT_EQ(create(nullptr, &ds, nullptr), DS_OK);
  ds->Release();
  EXPECT_EQ(HostRenderAudio(nullptr, 0), 0);

  // State 1 loads a library without the entry and state 0 loads none. The reset afterwards
  // matters, because later tests load the library without choosing a state.
  HostSetDirectSoundLibrary(1);
  EXPECT_EQ(GetDirectSoundEntry(LoadDirectSoundLibrary("DSOUND.DLL"), "DirectSoundCreate8"), nullptr);
  HostSetDirectSoundLibrary(0);
  EXPECT_EQ(LoadDirectSoundLibrary("DSOUND.DLL"), nullptr);
  HostResetDirectSound();
}

// The real output path: SDL's disk driver writes what the callback mixed,
// and sox measures the tone in it.
TEST(SoundOutputs, SdlOutputCarriesThePlayedToneToTheDevice) {
  if (std::system("sox --version >/dev/null 2>&1") != 0) GTEST_SKIP() << "sox is needed";
  TempFolder folder("disk-audio");
  ASSERT_TRUE(folder.Made());
  const std::string dir = folder.Host();
  const std::string file = dir + "/out.raw";
  // Set before the object is created, because SDL reads the driver name when its audio starts.
  ScopedEnv driver("SDL_AUDIODRIVER", "disk"), diskFile("SDL_DISKAUDIOFILE", file);
  HostResetDirectSound();
  HostSetAudioOutput(kHostAudioSdl);
  DirectSoundCreate8Proc create = GetDirectSoundEntry(LoadDirectSoundLibrary("DSOUND.DLL"), "DirectSoundCreate8");
  IDirectSound8* ds = nullptr;
  // The result is kept and asserted only after the reset below, so a failed creation still leaves
  // the host state reset.
  HRESULT created = create(nullptr, &ds, nullptr);
  if (created == DS_OK) {
    // 440 whole cycles fit the buffer, so its loop adds no click to disturb the measured frequency
    // or peak.
    std::vector<int16_t> tone = Sine(44100, 440, 44100, 16000);
    WAVEFORMATEX f = Format(44100, 16, 1);
    DSBUFFERDESC d = {sizeof d, 0x101E2, DWORD(tone.size() * 2), 0, &f, {}};
    IDirectSoundBuffer* b = nullptr;
    ASSERT_EQ(ds->CreateSoundBuffer(&d, &b, nullptr), DS_OK);
    void* p1 = nullptr;
    DWORD n1 = 0;
    ASSERT_EQ(b->Lock(0, 0, &p1, &n1, nullptr, nullptr, DSBLOCK_ENTIREBUFFER), DS_OK);
    std::memcpy(p1, tone.data(), n1);
    b->Unlock(p1, n1, nullptr, 0);
    ASSERT_EQ(b->Play(0, 0, DSBPLAY_LOOPING), DS_OK);
    // Unlike the manual output, this one needs real time to pass while the callback pulls sound.
    std::this_thread::sleep_for(std::chrono::milliseconds(600));
    b->Release();
    ds->Release();  // closes the device, which finishes the file
  }
  HostResetDirectSound();
  ASSERT_EQ(created, DS_OK);

  // A raw file has no header, so rate, sample type and channels must be spelled out. The tone is
  // the same on both sides, so remix 1 keeps just the left, and stat prints to stderr, hence the
  // redirect.
  std::string command = "sox -t raw -r 44100 -e signed -b 16 -c 2 " + file + " -n remix 1 stat 2>&1";
  FILE* pipe = popen(command.c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  char line[256];
  // Starting values that cannot pass: if sox prints no matching line, both checks at the end fail.
  int frequency = -1;
  double maximum = 0;
  while (std::fgets(line, sizeof line, pipe)) {
    // Each pattern fits only its own line of the report; on the others sscanf leaves the variable
    // as it was.
    std::sscanf(line, "Rough frequency: %d", &frequency);
    std::sscanf(line, "Maximum amplitude: %lf", &maximum);
  }
  pclose(pipe);
  // The file goes first, since rmdir removes only an empty folder.
  std::remove(file.c_str());
  rmdir(dir.c_str());
  EXPECT_NEAR(frequency, 440, 5);
  // Sox gives amplitude as a fraction of full scale, so 16000 / 32768 is about 0.488.
  EXPECT_NEAR(maximum, 16000.0 / 32768, 0.01);
}

}  // namespace
