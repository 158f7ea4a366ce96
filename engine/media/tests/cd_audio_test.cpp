// CD audio on a disc folder of tracks made by sox: the track table, play,
// pause and resume measured in the manual output's mix, the codes before
// open, and the faults of a scripted device.
#include "engine/media/cd_audio.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "engine/media/audio_mixer.h"
#include "engine/media/tests/sound_fixture.h"
#include "platform/directsound.h"
#include "platform/drives.h"
#include "platform/hostctl.h"
#include "platform/winmm.h"
#include "tests/support/temp_folder.h"
#include "tests/support/test_files.h"

namespace {

// Compares what the CD calls play with the very samples the tracks were made from. The disc is a
// folder mapped as drive D:, MakeDisc fills it and keeps the samples of the first two tracks, and
// Slice cuts out the part that RenderMix should give. The manual output advances as RenderMix
// pulls samples, so a test knows exactly where play stands. The device, the mixer, the sound
// output and the drive map are shared by the process, so the fixture resets them around each test.
// CD positions count 75 frames a second.
constexpr int kFrameSamples = 588;  // one CD frame at 44100 Hz

// A disc in drive D:; the folder starts empty (no disc).
class CDAudioTest : public ::testing::Test {
 protected:
  void SetUp() override {
    HostResetDirectSound();
    HostResetMixer();
    HostResetMci();
    HostSetAudioOutput(kHostAudioManual);
    ASSERT_TRUE(disc.Made());
    // E: is the same folder as a fixed disk, so when E: is refused the kind of drive is the only
    // reason.
    HostSetDriveMap(("D=cdrom:" + disc.Host() + ";E=fixed:" + disc.Host()).c_str());
  }
  void TearDown() override {
    // The device is closed while its drive is still mapped, and the resets follow.
    CloseCDAudio(1);
    HostSetDriveMap(nullptr);
    HostResetMci();
    HostResetDirectSound();
    HostResetMixer();
  }
  // A track of sox's sine tones; its samples, stereo pairs, from the raw
  // file that the track is made from.
  std::vector<int16_t> MakeTrack(const char* name, const char* seconds, const char* tones) {
    const std::string raw = disc.HostPath("tones.raw");
    const std::string format = "-r 44100 -b 16 -c 2 -e signed-integer";
    // The tones are made once, as raw samples, and the track is then wrapped around those bytes.
    // The samples returned are therefore the track's own, and the mix can be compared with them
    // for equality.
    EXPECT_EQ(RunTool("sox -n " + format + " -t raw " + raw + " synth " + seconds + " " + tones + " vol 0.4"), 0);
    EXPECT_EQ(RunTool("sox " + format + " -t raw " + raw + " " + disc.HostPath(name)), 0);
    std::vector<uint8_t> bytes = ReadBytes(raw);
    // The raw file was written into the disc folder, so it is removed once read to leave only
    // tracks there.
    std::remove(raw.c_str());
    std::vector<int16_t> samples(bytes.size() / 2);
    std::memcpy(samples.data(), bytes.data(), samples.size() * 2);
    return samples;
  }
  // Three tracks: 1.2 s, 2 s and an Ogg one of 0.4 s.
  void MakeDisc() {
    if (RunTool("sox --version") != 0) GTEST_SKIP() << "sox is needed";
    // In CD frames the tracks are 90, 150 and 30 long. Their names differ in case on purpose,
    // since all three have to be found. Left and right have different tones, so swapped sides
    // would show.
    track1 = MakeTrack("Track01.wav", "1.2", "sine 300 sine 350");
    track2 = MakeTrack("TRACK02.WAV", "2", "sine 500 square 700");
    ASSERT_EQ(RunTool("sox -n -r 44100 -c 2 " + disc.HostPath("track03.ogg") + " synth 0.4 sine 900"), 0);
  }

  TempFolder disc{"cd-disc"};
  std::vector<int16_t> track1, track2;
};

// The positions here are stereo sample pairs at 44100 Hz, not CD frames, hence the factor of 2.
// The caller has to stay within the track.
std::vector<int16_t> Slice(const std::vector<int16_t>& samples, int firstFrame, int frames) {
  return std::vector<int16_t>(samples.begin() + 2 * firstFrame, samples.begin() + 2 * (firstFrame + frames));
}

bool Silent(const std::vector<int16_t>& mix) {
  for (int16_t s : mix)
    if (s != 0) return false;
  return true;
}

int32_t Status() {
  int32_t state = -1;
  // The state comes back both as the result and through the pointer, and the two must agree.
  // EXPECT_EQ takes its arguments by reference, so state is compared after the call has filled it.
  EXPECT_EQ(GetCDAudioStatus(&state), state);
  return state;
}

TEST_F(CDAudioTest, TrackTableGivesStartsAndLengthsInMSFEvenAfterAPlayLeftTheDeviceInTMSF) {
  MakeDisc();
  ASSERT_EQ(OpenCDAudio('D'), 0);
  int32_t count = 0;
  EXPECT_EQ(GetCDTrackCount(&count), 3);
  EXPECT_EQ(count, 3);
  ASSERT_EQ(PlayCDTrack(3), 0);  // leaves the device in TMSF
  struct Case {
    int32_t track;
    int32_t start[3], length[3];
  };
  // Track 1 starts at 2 seconds, which is frame 150. Adding its 90 frames gives 240, or 3 seconds
  // and 15 frames. The 150 of track 2 make 390, or 5 seconds and 15 frames.
  const Case cases[] = {
      {1, {0, 2, 0}, {0, 1, 15}},   // 90 frames from 00:02:00
      {2, {0, 3, 15}, {0, 2, 0}},   // 150 frames
      {3, {0, 5, 15}, {0, 0, 30}},  // the Ogg track, 30 frames
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.track);
    int32_t m = -1, s = -1, f = -1;
    EXPECT_EQ(GetCDTrackStart(c.track, &m, &s, &f), 0);
    EXPECT_EQ((std::vector<int32_t>{m, s, f}), (std::vector<int32_t>{c.start[0], c.start[1], c.start[2]}));
    EXPECT_EQ(GetCDTrackLength(c.track, &m, &s, &f), 0);
    EXPECT_EQ((std::vector<int32_t>{m, s, f}), (std::vector<int32_t>{c.length[0], c.length[1], c.length[2]}));
    int32_t audio = -1;
    EXPECT_EQ(IsCDTrackAudio(c.track, &audio), 0);
    EXPECT_EQ(audio, 1);
  }
  int32_t m, s, f;
  EXPECT_EQ(GetCDTrackLength(4, &m, &s, &f), kSoundCDCommandFailed);
  EXPECT_EQ(GetSoundError(), kSoundCDCommandFailed);
}

TEST_F(CDAudioTest, PlayOfTrackTwoGivesItsSamplesAndPauseKeepsThePositionThatResumeContinuesFrom) {
  MakeDisc();
  ASSERT_EQ(OpenCDAudio('D'), 0);
  EXPECT_EQ(Status(), kCDAudioStopped);
  ASSERT_EQ(PlayCDTrack(2), 0);
  EXPECT_EQ(Status(), kCDAudioPlaying);
  EXPECT_EQ(RenderMix(4410), Slice(track2, 0, 4410));

  ASSERT_EQ(PauseCDAudio(), 0);
  EXPECT_EQ(Status(), kCDAudioPaused);
  EXPECT_TRUE(Silent(RenderMix(2000)));
  // 4410 samples are 7 whole frames in: the kept position.
  ASSERT_EQ(ResumeCDAudio(), 0);
  EXPECT_EQ(Status(), kCDAudioPlaying);
  // 4410 / 588 is 7.5, and the kept position is 7 frames, or 4116 samples. The last 294 samples
  // before the pause are therefore heard again.
  EXPECT_EQ(RenderMix(4410), Slice(track2, 7 * kFrameSamples, 4410));

  // To the end of track 2, not into track 3.
  const int rest = 2 * 44100 - 7 * kFrameSamples - 4410;
  // What is left is 88200 - 4116 - 4410 = 79674 samples, so this render ends exactly on the last
  // sample of the track.
  EXPECT_EQ(RenderMix(rest), Slice(track2, 7 * kFrameSamples + 4410, rest));
  EXPECT_TRUE(Silent(RenderMix(1000)));
  EXPECT_EQ(Status(), kCDAudioStopped);
  EXPECT_EQ(GetSoundError(), 0);
}

TEST_F(CDAudioTest, PauseAndResumeWithoutAKeptPositionDoNothing) {
  MakeDisc();
  ASSERT_EQ(OpenCDAudio(0), 0);  // the default drive: the first CD drive
  ASSERT_EQ(PlayCDTrack(1), 0);
  EXPECT_EQ(ResumeCDAudio(), 0);  // no pause before: playing goes on
  EXPECT_EQ(RenderMix(1000), Slice(track1, 0, 1000));
  ASSERT_EQ(PauseCDAudio(), 0);
  ASSERT_EQ(PauseCDAudio(), 0);  // not playing: the kept position is forgotten
  EXPECT_EQ(ResumeCDAudio(), 0);
  // The forgotten position makes the resume answer 0 without starting anything, so the device
  // stays paused.
  EXPECT_EQ(Status(), kCDAudioPaused);
  EXPECT_TRUE(Silent(RenderMix(1000)));
  ASSERT_EQ(StopCDAudio(), 0);
  EXPECT_EQ(Status(), kCDAudioStopped);
}

TEST_F(CDAudioTest, TheCDLineAtZeroSilencesOnlyTheCDTracks) {
  MakeDisc();
  // The mixer has to be open, or SetCDVolume would answer kMixerNotOpen.
  ASSERT_EQ(OpenMixer(), 0);
  IDirectSound8* ds = nullptr;
  ASSERT_EQ(GetDirectSoundEntry(LoadDirectSoundLibrary("DSOUND.DLL"), "DirectSoundCreate8")(nullptr, &ds, nullptr),
            DS_OK);
  std::vector<int16_t> tone = SineSamples(4410, 1000, 44100, 8000);
  WAVEFORMATEX f = {WAVE_FORMAT_PCM, 1, 44100, 88200, 2, 16, 0};
  DSBUFFERDESC d = {sizeof d, 0x101E2, DWORD(tone.size() * 2), 0, &f, {}};
  IDirectSoundBuffer* b = nullptr;
  ASSERT_EQ(ds->CreateSoundBuffer(&d, &b, nullptr), DS_OK);
  void* p = nullptr;
  DWORD n = 0;
  // DSBLOCK_ENTIREBUFFER makes the lock ignore the size of 0 and give the whole buffer, with its
  // size in n.
  ASSERT_EQ(b->Lock(0, 0, &p, &n, nullptr, nullptr, DSBLOCK_ENTIREBUFFER), DS_OK);
  std::memcpy(p, tone.data(), n);
  b->Unlock(p, n, nullptr, 0);

  ASSERT_EQ(OpenCDAudio('D'), 0);
  ASSERT_EQ(SetCDVolume(0, 0), 0);
  ASSERT_EQ(PlayCDTrack(2), 0);
  ASSERT_EQ(b->Play(0, 0, 0), DS_OK);
  std::vector<int16_t> mix = RenderMix(4410);
  for (int i = 0; i < 4410; ++i) {
    // The mono tone must reach both sides unchanged. Anything left of the CD track would add to
    // it.
    ASSERT_EQ(mix[size_t(2 * i)], tone[size_t(i)]) << i;
    ASSERT_EQ(mix[size_t(2 * i + 1)], tone[size_t(i)]) << i;
  }
  ASSERT_EQ(SetCDVolume(100, 100), 0);
  // The slice starts at 4410 because the track went on while its line was at zero.
  EXPECT_EQ(RenderMix(4410), Slice(track2, 4410, 4410));  // the tone has ended; the CD played on
  b->Release();
  ds->Release();
  CloseMixer();
}

TEST_F(CDAudioTest, EveryCallBeforeOpenGivesNotOpen) {
  int32_t v = 0, m, s, f;
  // The calls run while the list is being built, in the order written, and their results are
  // checked afterwards. The last sound error is therefore the one from GetCDAudioStatus.
  const std::vector<std::pair<const char*, int32_t>> calls = {
      {"GetCDTrackCount", GetCDTrackCount(&v)},          {"GetCDTrackStart", GetCDTrackStart(1, &m, &s, &f)},
      {"GetCDTrackLength", GetCDTrackLength(1, &m, &s, &f)}, {"IsCDTrackAudio", IsCDTrackAudio(1, &v)},
      {"PlayCDTrack", PlayCDTrack(1)},                   {"StopCDAudio", StopCDAudio()},
      {"PauseCDAudio", PauseCDAudio()},                  {"ResumeCDAudio", ResumeCDAudio()},
      {"GetCDAudioStatus", GetCDAudioStatus(&v)},
  };
  for (const auto& [name, result] : calls) {
    SCOPED_TRACE(name);
    EXPECT_EQ(result, kSoundCDNotOpen);
  }
  EXPECT_EQ(GetSoundError(), kSoundCDNotOpen);
  CloseCDAudio(1);  // nothing to close
  EXPECT_EQ(GetSoundError(), kSoundCDNotOpen);
}

TEST_F(CDAudioTest, OpenRefusesASecondOpenAndADriveThatIsNoCD) {
  EXPECT_EQ(OpenCDAudio('E'), kSoundCDCommandFailed);  // a fixed disk
  EXPECT_EQ(OpenCDAudio('Q'), kSoundCDCommandFailed);  // not mapped
  // A drive letter works in either case: d opens the drive mapped as D.
  ASSERT_EQ(OpenCDAudio('d'), 0);
  EXPECT_EQ(OpenCDAudio('D'), kSoundCDAlreadyOpen);
  CloseCDAudio(0);
  // The refused second open had left its code, and a close that succeeds clears it.
  EXPECT_EQ(GetSoundError(), 0);
  HostSetDriveMap("E=fixed:/");
  EXPECT_EQ(OpenCDAudio(0), kSoundCDCommandFailed);  // no CD drive at all
}

TEST_F(CDAudioTest, AnEmptyTrayIsNoDiscWithoutAnError) {
  ASSERT_EQ(OpenCDAudio('D'), 0);
  EXPECT_EQ(Status(), kCDAudioNoDisc);
  EXPECT_EQ(GetSoundError(), 0);
  int32_t count = 0;
  EXPECT_EQ(GetCDTrackCount(&count), kSoundCDCommandFailed);
  EXPECT_EQ(PlayCDTrack(1), kSoundCDCommandFailed);
  // A disc put in is seen at the next call.
  WriteBytes(disc.HostPath("Track01.wav"), MakeWave(44100, 16, 2, std::vector<uint8_t>(4 * 588 * 75, 0)));
  EXPECT_EQ(Status(), kCDAudioStopped);
  EXPECT_EQ(GetCDTrackCount(&count), 1);
}

TEST_F(CDAudioTest, DataTracksAreNotAudio) {
  // A data sector is 2048 bytes and counts as one frame, so 150 of them last two seconds.
  WriteBytes(disc.HostPath("track01.iso"), std::vector<uint8_t>(2048 * 150, 0));  // two seconds of sectors
  WriteBytes(disc.HostPath("Track03.wav"), MakeWave(44100, 16, 1, std::vector<uint8_t>(2 * 588 * 10, 0)));
  WriteBytes(disc.HostPath("Track04.wav"), MakeWave(22050, 16, 1, std::vector<uint8_t>(2 * 588, 0)));
  ASSERT_EQ(OpenCDAudio('D'), 0);
  int32_t count = 0;
  // The count goes up to the highest track number, so the gap at 2 counts as a track, with no
  // length and no audio.
  EXPECT_EQ(GetCDTrackCount(&count), 4);
  struct Case {
    int32_t track, audio, lengthFrames;
  };
  // Track 2 has no file; track 4 is not at the CD's rate.
  for (const Case& c : {Case{1, 0, 150}, Case{2, 0, 0}, Case{3, 1, 10}, Case{4, 0, 0}}) {
    SCOPED_TRACE(c.track);
    int32_t audio = -1, m, s, f;
    EXPECT_EQ(IsCDTrackAudio(c.track, &audio), 0);
    EXPECT_EQ(audio, c.audio);
    EXPECT_EQ(GetCDTrackLength(c.track, &m, &s, &f), 0);
    // A minute is 60 * 75 = 4500 frames, so the three parts add up to a plain frame count.
    EXPECT_EQ(m * 4500 + s * 75 + f, c.lengthFrames);
  }
}

TEST_F(CDAudioTest, ScriptedFaultsGiveTheCommandCodeAndAnUnknownModeIsOther) {
  WriteBytes(disc.HostPath("Track01.wav"), MakeWave(44100, 16, 2, std::vector<uint8_t>(4 * 588 * 75, 0)));
  ASSERT_EQ(OpenCDAudio('D'), 0);
  struct Case {
    const char* name;
    uint32_t message;
    int32_t (*call)();
  };
  // Some rows fail a command that the call sends on the way. PlayCDTrack asks for the track's
  // length before it plays, and PauseCDAudio sets the time format, so a fault in either step has
  // to come out as the call's own failure.
  const Case cases[] = {
      {"play", MCI_PLAY, [] { return PlayCDTrack(1); }},
      {"play's length", MCI_STATUS, [] { return PlayCDTrack(1); }},
      {"stop", MCI_STOP, [] { return StopCDAudio(); }},
      {"pause's format", MCI_SET, [] { return PauseCDAudio(); }},
      {"status", MCI_STATUS, [] { return GetCDAudioStatus(nullptr); }},
      {"count", MCI_STATUS, [] { return GetCDTrackCount(nullptr); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    HostFailMciCommands(c.message, MCIERR_HARDWARE, 1);
    EXPECT_EQ(c.call(), kSoundCDCommandFailed);
    EXPECT_EQ(GetSoundError(), kSoundCDCommandFailed);
    // Takes the scripted fault back, so that one the call did not use up cannot reach the next
    // case.
    HostFailMciCommands(0, 0, 0);
  }
  // A mode that is neither playing, paused nor stopped is reported as other and sets no error.
  HostSetMciModeAnswer(MCI_MODE_SEEK);
  EXPECT_EQ(Status(), kCDAudioOther);
  EXPECT_EQ(GetSoundError(), 0);
}

}  // namespace
