// The cdaudio device below the engine: play across a track boundary,
// positions in each time format, and the command table's refusals.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/directsound.h"
#include "platform/drives.h"
#include "platform/hostctl.h"
#include "platform/winmm.h"
#include "tests/support/temp_folder.h"

namespace {

// A 16-bit stereo WAVE file of `frames` frames, every sample `value`.
void WriteTrack(const std::string& path, int frames, int16_t value) {
  std::vector<uint8_t> w;
  // Appends the low byte first, as WAVE files need: 44100 is 0xAC44, so put(44100, 4) writes 44 AC
  // 00 00.
  auto put = [&w](uint32_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) w.push_back(uint8_t(v >> (8 * i)));
  };
  auto id = [&w](const char* s) { w.insert(w.end(), s, s + 4); };
  // A frame is two samples of two bytes, so 44100 frames make 176400 bytes.
  const uint32_t data = uint32_t(frames) * 4;
  id("RIFF");
  // The RIFF size leaves out its own 8-byte header: 4 for "WAVE", 24 for the fmt chunk and 8 for
  // the data header make 36, plus the samples.
  put(36 + data, 4);
  id("WAVE");
  id("fmt ");
  // The 16 bytes of the fmt body follow: PCM, two channels, frame rate, bytes per second, bytes
  // per frame, bits per sample.
  put(16, 4);
  put(1, 2);
  put(2, 2);
  put(44100, 4);
  put(44100 * 4, 4);
  put(4, 2);
  put(16, 2);
  id("data");
  put(data, 4);
  for (int i = 0; i < 2 * frames; ++i) put(uint16_t(value), 2);
  FILE* f = std::fopen(path.c_str(), "wb");
  ASSERT_NE(f, nullptr);
  std::fwrite(w.data(), 1, w.size(), f);
  std::fclose(f);
}

// With MCI_OPEN_TYPE_ID the device type is a number carried in the pointer field, hence the cast.
// A null element or alias also drops its flag. The id is stored on failure too, and stays 0 unless
// the call filled it in.
MCIERROR Open(const char* element, const char* alias, MCIDEVICEID* id, DWORD type = MCI_DEVTYPE_CD_AUDIO) {
  MCI_OPEN_PARMSA open = {};
  open.lpstrDeviceType = reinterpret_cast<const char*>(uintptr_t(type));
  open.lpstrElementName = element;
  open.lpstrAlias = alias;
  DWORD flags = MCI_OPEN_TYPE | MCI_OPEN_TYPE_ID | MCI_OPEN_SHAREABLE | (element ? MCI_OPEN_ELEMENT : 0u) |
                (alias ? MCI_OPEN_ALIAS : 0u);
  MCIERROR e = mciSendCommandA(0, MCI_OPEN, flags, reinterpret_cast<DWORD_PTR>(&open));
  *id = open.wDeviceID;
  return e;
}

// Track 0 leaves out MCI_TRACK, so the question concerns the device as a whole. The block starts
// zeroed, so the answer is 0 if the call writes none.
MCIERROR Status(MCIDEVICEID id, DWORD item, DWORD_PTR* answer, DWORD track = 0) {
  MCI_STATUS_PARMS status = {};
  status.dwItem = item;
  status.dwTrack = track;
  MCIERROR e =
      mciSendCommandA(id, MCI_STATUS, MCI_STATUS_ITEM | (track ? MCI_TRACK : 0u), reinterpret_cast<DWORD_PTR>(&status));
  *answer = status.dwReturn;
  return e;
}

// The format set here governs both the positions passed to MCI_PLAY and those that Status returns.
MCIERROR SetFormat(MCIDEVICEID id, DWORD format) {
  MCI_SET_PARMS set = {};
  set.dwTimeFormat = format;
  return mciSendCommandA(id, MCI_SET, MCI_SET_TIME_FORMAT, reinterpret_cast<DWORD_PTR>(&set));
}

// Two tracks of one second each: samples 1000, then 2000.
class MciCDTest : public ::testing::Test {
 protected:
  // The resets come first so that nothing from an earlier test plays on. The tracks and the drive
  // map must exist before Open can find a disc in D:. With manual output the test draws the sound
  // itself through HostRenderAudio, so positions follow the frames rendered.
  void SetUp() override {
    HostResetDirectSound();
    HostResetMixer();
    HostResetMci();
    HostSetAudioOutput(kHostAudioManual);
    ASSERT_TRUE(disc.Made());
    WriteTrack(disc.HostPath("Track01.wav"), 44100, 1000);
    WriteTrack(disc.HostPath("Track02.wav"), 44100, 2000);
    HostSetDriveMap(("D=cdrom:" + disc.Host()).c_str());
    ASSERT_EQ(Open("D:\\", nullptr, &id), 0u);
  }
  void TearDown() override {
    // The device is closed while its drive is still mapped.
    mciSendCommandA(id, MCI_CLOSE, 0, 0);
    HostSetDriveMap(nullptr);
    HostResetMci();
    HostResetDirectSound();
    HostResetMixer();
  }
  TempFolder disc{"mci-disc"};
  MCIDEVICEID id = 0;
};

TEST_F(MciCDTest, PlayRunsOnIntoTheNextTrackAndPositionsFollowTheTimeFormat) {
  ASSERT_EQ(SetFormat(id, MCI_FORMAT_TMSF), 0u);
  // A CD second has 75 frames of 588 samples per channel. Frame 70 of track 1 to its end is 5
  // frames, then 5 more of track 2, so each part is 5 * 588 = 2940 sample frames.
  MCI_PLAY_PARMS play = {0, MCI_MAKE_TMSF(1, 0, 0, 70), MCI_MAKE_TMSF(2, 0, 0, 5)};
  ASSERT_EQ(mciSendCommandA(id, MCI_PLAY, MCI_FROM | MCI_TO, reinterpret_cast<DWORD_PTR>(&play)), 0u);
  // Two samples per frame, with 100 frames beyond the end of the play range that must come out
  // silent.
  std::vector<int16_t> mix(2 * (5 * 588 + 5 * 588 + 100));
  // Stops exactly on the track boundary, where the position must already belong to track 2.
  ASSERT_EQ(HostRenderAudio(mix.data(), 5 * 588), 5 * 588);
  struct Case {
    DWORD format, position;
  };
  // MSF and milliseconds count from 2 s before track 1, so 2 s plus one second of track 1 gives
  // 0:03:00 and 3000.
  for (const Case& c : {Case{MCI_FORMAT_TMSF, MCI_MAKE_TMSF(2, 0, 0, 0)}, Case{MCI_FORMAT_MSF, MCI_MAKE_MSF(0, 3, 0)},
                        Case{MCI_FORMAT_MILLISECONDS, 3000}}) {
    SCOPED_TRACE(c.format);
    ASSERT_EQ(SetFormat(id, c.format), 0u);
    DWORD_PTR position = 0;
    EXPECT_EQ(Status(id, MCI_STATUS_POSITION, &position), 0u);
    EXPECT_EQ(position, c.position);
  }
  ASSERT_EQ(HostRenderAudio(mix.data() + 2 * 5 * 588, 5 * 588 + 100), 5 * 588 + 100);
  for (size_t i = 0; i < mix.size(); ++i) {
    // The index counts single samples, not frames: 1000 up to 5880, 2000 up to 11760, then 200
    // zeros.
    const int16_t expected = i < 2 * 5 * 588 ? 1000 : i < 4 * 5 * 588 ? 2000 : 0;
    ASSERT_EQ(mix[i], expected) << i;
  }
  DWORD_PTR mode = 0, track = 0;
  EXPECT_EQ(Status(id, MCI_STATUS_MODE, &mode), 0u);
  EXPECT_EQ(mode, MCI_MODE_STOP);
  EXPECT_EQ(Status(id, MCI_STATUS_CURRENT_TRACK, &track), 0u);
  EXPECT_EQ(track, 2u);
  // Lengths asked for in TMSF come back in MSF: the whole disc is 2 s.
  ASSERT_EQ(SetFormat(id, MCI_FORMAT_TMSF), 0u);
  DWORD_PTR length = 0;
  EXPECT_EQ(Status(id, MCI_STATUS_LENGTH, &length), 0u);
  EXPECT_EQ(length, MCI_MAKE_MSF(0, 2, 0));
}

TEST_F(MciCDTest, TheTableRefusesWhatNoDeviceTakes) {
  MCIDEVICEID other = 0;
  // The drive is already open through the fixture; both opens pass MCI_OPEN_SHAREABLE, so a second
  // one succeeds.
  EXPECT_EQ(Open("D:", "Engine", &other), 0u);
  MCIDEVICEID again = 0;
  // Aliases are compared without regard to case.
  EXPECT_EQ(Open(nullptr, "ENGINE", &again), MCIERR_DUPLICATE_ALIAS);
  EXPECT_EQ(mciSendCommandA(other, MCI_CLOSE, 0, 0), 0u);
  EXPECT_EQ(mciSendCommandA(other, MCI_CLOSE, 0, 0), MCIERR_INVALID_DEVICE_ID);
  EXPECT_EQ(Open("D:", nullptr, &again, 999), MCIERR_INVALID_DEVICE_NAME);
  EXPECT_EQ(Open("D:\\X", nullptr, &again), MCIERR_INVALID_DEVICE_NAME);

  DWORD_PTR answer = 0;
  struct Case {
    const char* name;
    MCIERROR expected, got;
  };
  // Track 2 lasts one second, so a stop at 2 s into it lies past the end; the block below names a
  // third track on a disc of two.
  MCI_PLAY_PARMS pastTheEnd = {0, MCI_MAKE_TMSF(1, 0, 0, 0), MCI_MAKE_TMSF(2, 0, 2, 0)};
  MCI_PLAY_PARMS noTrack = {0, MCI_MAKE_TMSF(3, 0, 0, 0), 0};
  MCI_GENERIC_PARMS generic = {};
  // TMSF must be in force before the array is built, because the play positions are in that
  // format. The initialisers run top to bottom and issue the commands, so their order matters; the
  // loop afterwards only compares results.
  const MCIERROR tmsf = SetFormat(id, MCI_FORMAT_TMSF);
  const Case cases[] = {
      {"time format", 0u, tmsf},
      {"unknown time format", MCIERR_BAD_TIME_FORMAT, SetFormat(id, 7)},
      {"track out of range", MCIERR_OUTOFRANGE, Status(id, MCI_STATUS_LENGTH, &answer, 3)},
      {"play past the end", MCIERR_OUTOFRANGE,
       mciSendCommandA(id, MCI_PLAY, MCI_FROM | MCI_TO, reinterpret_cast<DWORD_PTR>(&pastTheEnd))},
      {"play from no track", MCIERR_OUTOFRANGE,
       mciSendCommandA(id, MCI_PLAY, MCI_FROM, reinterpret_cast<DWORD_PTR>(&noTrack))},
      {"notify", MCIERR_UNSUPPORTED_FUNCTION,
       mciSendCommandA(id, MCI_STOP, MCI_NOTIFY, reinterpret_cast<DWORD_PTR>(&generic))},
      {"no status block", MCIERR_NULL_PARAMETER_BLOCK, mciSendCommandA(id, MCI_STATUS, MCI_STATUS_ITEM, 0)},
      {"unknown device", MCIERR_INVALID_DEVICE_ID, mciSendCommandA(id + 100, MCI_STOP, 0, 0)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.got, c.expected);
  }
}

}  // namespace
