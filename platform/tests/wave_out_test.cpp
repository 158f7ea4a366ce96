// Wave out as a voice of the sound mixer: blocks heard in order at the
// mixer's rate, WOM_DONE for each, reset, and the close refused while
// blocks are queued.
#include <gtest/gtest.h>

#include <atomic>
#include <vector>

#include "platform/directsound.h"
#include "platform/hostctl.h"
#include "platform/winmm.h"

namespace {

std::atomic<int> gDone{0};

// Messages other than WOM_DONE are ignored, so opening or closing the device cannot alter the
// count. param1 carries the finished header, whose dwUser tells the test which block ended last.
void Count(HWAVEOUT, UINT message, DWORD_PTR instance, DWORD_PTR param1, DWORD_PTR) {
  if (message != WOM_DONE) return;
  ++gDone;
  auto* last = reinterpret_cast<std::atomic<DWORD_PTR>*>(instance);
  last->store(reinterpret_cast<const WAVEHDR*>(param1)->dwUser);
}

class WaveOut : public ::testing::Test {
 protected:
  void SetUp() override {
    HostResetDirectSound();
    HostResetMixer();
    HostSetAudioOutput(kHostAudioManual);
    gDone = 0;
    // Two channels of 16 bits make 4 bytes a frame, hence 44100 * 4 bytes a second.
    WAVEFORMATEX f = {WAVE_FORMAT_PCM, 2, 44100, 44100 * 4, 4, 16, 0};
    // The device holds the address of last_ from here on, so it must be closed before the fixture
    // goes away; TearDown does that.
    ASSERT_EQ(waveOutOpen(&w_, WAVE_MAPPER, &f, DWORD_PTR(&Count), DWORD_PTR(&last_), CALLBACK_FUNCTION),
              MMSYSERR_NOERROR);
  }
  void TearDown() override {
    // Null when the open failed or the test closed the device itself. The reset comes first
    // because a close is refused while blocks are queued.
    if (w_) {
      (void)waveOutReset(w_);
      EXPECT_EQ(waveOutClose(w_), MMSYSERR_NOERROR);
    }
    HostResetDirectSound();
    HostResetMixer();
  }
  // A block of frames stereo frames, left = base + i, right = -(base + i).
  void Fill(std::vector<int16_t>& data, WAVEHDR& h, int frames, int base, DWORD_PTR user) {
    // The header keeps a raw pointer into data, so the vector must not be resized or destroyed
    // while its block is queued.
    data.resize(size_t(frames) * 2);
    for (int i = 0; i < frames; ++i) {
      data[2 * i] = int16_t(base + i);
      data[2 * i + 1] = int16_t(-(base + i));
    }
    h = {};
    h.lpData = reinterpret_cast<char*>(data.data());
    h.dwBufferLength = DWORD(frames * 4);
    h.dwUser = user;
    ASSERT_EQ(waveOutPrepareHeader(w_, &h, sizeof h), MMSYSERR_NOERROR);
  }
  HWAVEOUT w_ = nullptr;
  std::atomic<DWORD_PTR> last_{0};
};

TEST_F(WaveOut, BlocksPlayInOrderAndEachIsReportedDone) {
  std::vector<int16_t> a, b;
  WAVEHDR ha, hb;
  Fill(a, ha, 300, 1, 1);
  Fill(b, hb, 200, 1001, 2);
  EXPECT_EQ(waveOutWrite(w_, &ha, sizeof ha), MMSYSERR_NOERROR);
  EXPECT_EQ(waveOutWrite(w_, &hb, sizeof hb), MMSYSERR_NOERROR);
  EXPECT_EQ(waveOutClose(w_), WAVERR_STILLPLAYING);
  EXPECT_EQ(waveOutUnprepareHeader(w_, &ha, sizeof ha), WAVERR_STILLPLAYING);
  std::vector<int16_t> mix(1024);
  // Exactly the first block's length, so its end and the second block's start fall in different
  // renders.
  ASSERT_EQ(HostRenderAudio(mix.data(), 300), 300);
  EXPECT_EQ(gDone.load(), 1);  // the first block's last frame went out
  EXPECT_TRUE(ha.dwFlags & WHDR_DONE);
  EXPECT_FALSE(ha.dwFlags & WHDR_INQUEUE);
  EXPECT_EQ(last_.load(), 1u);
  EXPECT_EQ(mix[0], 1);
  // Sample 599 is the right side of frame 299: -(1 + 299) = -300.
  EXPECT_EQ(mix[599], -300);
  // 200 frames of the second block, then 56 with nothing left to play; the block's last right
  // sample is mix[399], -(1001 + 199).
  ASSERT_EQ(HostRenderAudio(mix.data(), 256), 256);
  EXPECT_EQ(gDone.load(), 2);
  EXPECT_EQ(last_.load(), 2u);
  EXPECT_EQ(mix[0], 1001);
  EXPECT_EQ(mix[399], -1200);
  EXPECT_EQ(mix[400], 0);  // nothing queued: silence
  EXPECT_EQ(waveOutUnprepareHeader(w_, &ha, sizeof ha), MMSYSERR_NOERROR);
}

TEST_F(WaveOut, ResetReportsEveryQueuedBlockAndLetsTheCloseGo) {
  std::vector<int16_t> a, b;
  WAVEHDR ha, hb;
  Fill(a, ha, 300, 1, 1);
  Fill(b, hb, 300, 1, 2);
  WAVEHDR unprepared = {};
  unprepared.lpData = ha.lpData;
  unprepared.dwBufferLength = 4;
  EXPECT_EQ(waveOutWrite(w_, &unprepared, sizeof unprepared), WAVERR_UNPREPARED);
  EXPECT_EQ(waveOutWrite(w_, &ha, sizeof ha), MMSYSERR_NOERROR);
  EXPECT_EQ(waveOutWrite(w_, &hb, sizeof hb), MMSYSERR_NOERROR);
  EXPECT_EQ(waveOutReset(w_), MMSYSERR_NOERROR);
  // Nothing has been rendered yet, so both reports come from the reset alone.
  EXPECT_EQ(gDone.load(), 2);
  EXPECT_TRUE(hb.dwFlags & WHDR_DONE);
  std::vector<int16_t> mix(64);
  ASSERT_EQ(HostRenderAudio(mix.data(), 32), 32);
  EXPECT_EQ(mix[0], 0);
  EXPECT_EQ(waveOutClose(w_), MMSYSERR_NOERROR);
  // Keeps TearDown from resetting and closing the handle a second time.
  w_ = nullptr;
}

}  // namespace
