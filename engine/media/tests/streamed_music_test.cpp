// Streamed music: the device outputs, the decode thread and the two music
// classes, heard on the manual output of the mixer and compared with the
// MPEG decoder's direct decode and with oggdec.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

#include "engine/media/mpeg_decode.h"
#include "engine/media/pcm_stream_output.h"
#include "engine/media/sound_bank.h"
#include "engine/media/streamed_music.h"
#include "engine/media/tests/mpeg_fixture.h"
#include "engine/media/tests/sound_fixture.h"
#include "platform/hostctl.h"
#include "tests/support/scoped_env.h"
#include "tests/support/test_files.h"

namespace {

using Clock = std::chrono::steady_clock;

// The parentheses group the four lookups so that the redirection covers them all, and && makes one
// missing tool fail the whole. twolame is not among them: the tests that need it look for it
// themselves and skip alone.
bool ToolsPresent() {
  return RunTool("(command -v lame && command -v oggenc && command -v oggdec && command -v sox) >/dev/null 2>&1") == 0;
}

// Mixes the manual output on a thread of its own, about ten times faster
// than real time, and keeps what it mixed.
class Pump {
 public:
  Pump() : thread_([this] { Run(); }) {}
  ~Pump() { Finish(); }
  // May run twice: the destructor calls it again after a test has, and joinable() is false by
  // then. Once it returns, the mix no longer changes.
  void Finish() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
  }
  // Hands out a copy made under the lock, since Run may grow and move the vector at the same
  // moment.
  std::vector<int16_t> Mixed() {
    std::lock_guard<std::mutex> guard(lock_);
    return mixed_;
  }
  size_t Frames() {
    std::lock_guard<std::mutex> guard(lock_);
    return mixed_.size() / 2;
  }

 private:
  void Run() {
    // 2048 samples are 1024 stereo frames, 23 ms of sound at 44.1 kHz, against a sleep of 2 ms
    // after each chunk.
    std::vector<int16_t> chunk(2048);
    while (!stop_) {
      // A chunk that did not come back whole is dropped, so the mix grows by exactly 1024 frames
      // at a time and chunks start at even frame numbers.
      if (HostRenderAudio(chunk.data(), 1024) == 1024) {
        std::lock_guard<std::mutex> guard(lock_);
        mixed_.insert(mixed_.end(), chunk.begin(), chunk.end());
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
  }
  std::atomic<bool> stop_{false};
  std::mutex lock_;
  std::vector<int16_t> mixed_;
  // Declared last because members are initialised in declaration order: the thread enters Run at
  // once, and the flag, the lock and the vector must exist by then.
  std::thread thread_;
};

// Gives the index of the left sample of the first frame that sounds, or size() for silence. A
// first nonzero sample at index 7 is a right one, so clearing the low bit gives 6 and keeps the
// sides aligned.
size_t FirstSound(const std::vector<int16_t>& samples) {
  for (size_t i = 0; i < samples.size(); ++i)
    if (samples[i] != 0) return i & ~size_t(1);
  return samples.size();
}

// The mix holds expected from its first sounding frame on, and silence after.
void ExpectHeard(const std::vector<int16_t>& mix, const std::vector<int16_t>& expected) {
  const size_t start = FirstSound(mix);
  // Leading silence in the decode looks the same as the mixer's silence before the start, so
  // neither length is compared: both are lined up at their first sounding frame.
  const size_t lead = FirstSound(expected);
  ASSERT_LT(lead, expected.size()) << "the expected sound is silent";
  // For a silent mix start equals mix.size(), the difference is 0 and this fails. It also keeps
  // the index in the loop below inside the mix. A failed ASSERT leaves only this helper; the
  // calling test goes on.
  ASSERT_GE(mix.size() - start, expected.size() - lead) << "the mix ended early";
  for (size_t i = lead; i < expected.size(); ++i)
    if (mix[start + i - lead] != expected[i]) {
      ADD_FAILURE() << "first difference at sample " << i << " of " << expected.size() << ": heard "
                    << mix[start + i - lead] << ", decoded " << expected[i];
      // One failure is enough: a shift by a single frame would otherwise report nearly every later
      // sample.
      return;
    }
  for (size_t i = start + expected.size() - lead; i < mix.size(); ++i)
    if (mix[i] != 0) {
      ADD_FAILURE() << "sound after the end at sample " << i - start;
      return;
    }
}

// The condition is tested before the clock, so it is looked at once even with a wait of 0. A
// missed deadline only gives false; callers wrap the call in EXPECT or ASSERT.
bool WaitUntil(const std::function<bool()>& done, int ms) {
  const auto end = Clock::now() + std::chrono::milliseconds(ms);
  while (!done()) {
    if (Clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

// Takes the bytes in host order, which on a little-endian machine matches what oggdec is asked for
// below. An odd last byte is dropped.
std::vector<int16_t> ReadPcm(const std::string& hostPath) {
  const std::vector<uint8_t> bytes = ReadBytes(hostPath);
  std::vector<int16_t> pcm(bytes.size() / 2);
  std::memcpy(pcm.data(), bytes.data(), pcm.size() * 2);
  return pcm;
}

class StreamedMusicTest : public SoundBankTest {
 protected:
  void SetUp() override {
    if (!ToolsPresent()) GTEST_SKIP() << "lame, oggenc, oggdec and sox are needed";
    SoundBankTest::SetUp();
  }
  void TearDown() override {
    // A test that ended early with the mixer paused would otherwise pass that state on to the next
    // one.
    HostPauseAudioMixer(false);
    SoundBankTest::TearDown();
  }
  // A stereo 44.1 kHz test signal of that length, as a WAVE file.
  std::string Signal(const char* name, const char* seconds, const char* rate = "44100", int channels = 2) {
    // With two channels the left sweeps from 300 to 2000 Hz while the right holds 440 Hz, so a
    // shift in time or swapped sides show up as differing samples.
    const std::string wav = folder.folder.HostPath(name);
    EXPECT_EQ(RunTool(std::string("sox -n -r ") + rate + " -c " + std::to_string(channels) + " -b 16 '" + wav +
                      "' synth " + seconds + " sine 300-2000 sine 440 vol 0.5"),
              0);
    return wav;
  }
  std::string Mp3(const char* name, const char* seconds) {
    // signal.wav is overwritten by each call, here and in Ogg, so it has to be encoded before the
    // next signal is made.
    const std::string wav = Signal("signal.wav", seconds);
    EXPECT_TRUE(MakeWith("lame --quiet -b 128 %1 %2", wav, folder.folder.HostPath(name)));
    return name;
  }
  // serial: the stream's serial number (oggenc's own comes from the clock,
  // the same for two files made within a second).
  std::string Ogg(const char* name, const char* seconds, const char* rate = "44100", int channels = 2, int serial = 1) {
    const std::string wav = Signal("signal.wav", seconds, rate, channels);
    EXPECT_TRUE(
        MakeWith("oggenc --quiet -s " + std::to_string(serial) + " -o %2 %1", wav, folder.folder.HostPath(name)));
    return name;
  }
  // oggdec's samples, padded to whole groups of 1152 frames.
  std::vector<int16_t> OggReference(const std::string& name, int channels) {
    const std::string raw = folder.folder.HostPath("reference.raw");
    EXPECT_TRUE(MakeWith("oggdec --quiet -R -b 16 -e 0 -s 1 -o %2 %1", folder.folder.HostPath(name), raw));
    std::vector<int16_t> pcm = ReadPcm(raw);
    // Rounds up: 5000 stereo samples with a group of 2304 become 3 * 2304 = 6912, the added ones
    // zero. A length that is already whole stays as it is.
    const size_t group = size_t(1152 * channels);
    pcm.resize((pcm.size() + group - 1) / group * group, 0);
    return pcm;
  }
  // Plays the file to its end and gives what was heard.
  template <class Music>
  std::vector<int16_t> PlayThrough(const std::string& name) {
    // The pump must run before the music opens, as it is what draws sound from the manual output
    // here. Declared first, it is also destroyed after the music.
    Pump pump;
    Music music;
    EXPECT_EQ(music.Open(folder.folder.WindowsPath(name).c_str(), 0), 0);
    EXPECT_TRUE(WaitUntil([&] { return music.IsPlaying() == 0; }, 60000));
    // More than 8192 further frames are mixed after the music reports its end, to catch what may
    // still be queued and to give ExpectHeard a stretch of silence to check.
    const size_t end = pump.Frames();
    EXPECT_TRUE(WaitUntil([&] { return pump.Frames() > end + 8192; }, 10000));
    pump.Finish();
    return pump.Mixed();
  }
  ToolFolder folder;
};

// MP3 is lossy, so the sox signal cannot serve as the reference. The direct decode can, and it has
// to match sample for sample.
TEST_F(StreamedMusicTest, AnMP3IsHeardAsItsDirectDecode) {
  const std::string name = Mp3("music.mp3", "3");
  const MPEGDecoded direct = DecodeFile(folder.folder.WindowsPath(name));
  ASSERT_EQ(direct.result, kMPEGFinished);
  ExpectHeard(PlayThrough<CMP3File>(name), direct.pcm);
}

TEST_F(StreamedMusicTest, AnOggIsHeardAsOggdecDecodesIt) {
  // 2.5 s are 110250 frames, or 95.7 groups of 1152, so the reference is padded to 96 groups.
  const std::string name = Ogg("music.ogg", "2.5");
  ExpectHeard(PlayThrough<COggVorbisFile>(name), OggReference(name, 2));
}

TEST_F(StreamedMusicTest, ALoopedFileIsItsDecodeTwiceBackToBack) {
  const std::string name = Mp3("loop.mp3", "1.5");
  const MPEGDecoded direct = DecodeFile(folder.folder.WindowsPath(name));
  ASSERT_EQ(direct.result, kMPEGFinished);
  // The seam is compared too: a gap or a lost block between the passes shifts the second copy and
  // fails the match.
  std::vector<int16_t> twice = direct.pcm;
  twice.insert(twice.end(), direct.pcm.begin(), direct.pcm.end());
  Pump pump;
  CMP3File music;
  ASSERT_EQ(music.Open(folder.folder.WindowsPath(name).c_str(), 1), 0);
  // Past the second pass's end from the first sound on, playing all along
  // (the silence before the start lasts as long as the first segments take
  // to decode).
  const size_t wanted = twice.size() + 2 * 44100;
  bool playing = true;
  EXPECT_TRUE(WaitUntil(
      [&] {
        // Latches: a single poll that finds the music stopped leaves the flag false for good, even
        // if it plays again later.
        playing = playing && music.IsPlaying() == 1;
        const std::vector<int16_t> mix = pump.Mixed();
        // While the mix is silent FirstSound gives its size, so the difference is 0 and cannot
        // wrap. The wanted length is both passes plus one second of stereo samples.
        return mix.size() - FirstSound(mix) > wanted;
      },
      60000));
  EXPECT_TRUE(playing);
  EXPECT_EQ(music.Close(), 0);
  pump.Finish();
  std::vector<int16_t> mix = pump.Mixed();
  const size_t start = FirstSound(mix);
  const size_t lead = FirstSound(twice);
  // Must hold before the resize, which would append zeros to a shorter mix instead of cutting it.
  ASSERT_GE(mix.size() - start, twice.size() - lead);
  mix.resize(start + twice.size() - lead);  // the third pass is cut off
  ExpectHeard(mix, twice);
}

TEST_F(StreamedMusicTest, AChainedOggStopsWhereTheFormatChanges) {
  const std::string first = Ogg("first.ogg", "1.2");
  const std::vector<int16_t> expected = OggReference(first, 2);
  // The second file differs in rate, channels and serial number. Laid end to end the two form a
  // chained Ogg stream, and ExpectHeard's check for silence after the end shows that none of the
  // second is heard.
  const std::string second = Ogg("second.ogg", "1", "22050", 1, 2);
  std::vector<uint8_t> chained = ReadBytes(folder.folder.HostPath(first));
  const std::vector<uint8_t> next = ReadBytes(folder.folder.HostPath(second));
  chained.insert(chained.end(), next.begin(), next.end());
  (void)folder.folder.Write("chained.ogg", chained);
  ExpectHeard(PlayThrough<COggVorbisFile>("chained.ogg"), expected);
}

TEST_F(StreamedMusicTest, AVolumeWhilePlayingReachesTheOutputClamped) {
  const std::string name = Mp3("music.mp3", "2");
  Pump pump;
  CMP3File music;
  music.SetVolume(30);
  // Looped, so that the file cannot run out during the waits below.
  ASSERT_EQ(music.Open(folder.folder.WindowsPath(name).c_str(), 1), 0);
  // The volume set before Open has to survive it. The output is polled because the value may reach
  // it later, whereas GetVolume must show the clamped value at once.
  EXPECT_TRUE(WaitUntil([&] { return music.OutputVolume() == 30; }, 5000));
  music.SetVolume(250);
  EXPECT_EQ(music.GetVolume(), 100);
  EXPECT_TRUE(WaitUntil([&] { return music.OutputVolume() == 100; }, 5000));
  music.SetVolume(-5);
  EXPECT_TRUE(WaitUntil([&] { return music.OutputVolume() == 0; }, 5000));
}

TEST_F(StreamedMusicTest, OpenFailuresGiveTheirCodes) {
  (void)Ogg("high.ogg", "0.5", "48000");
  // These bytes hold no 0xFF, so no MPEG frame header can be found in them.
  folder.folder.Write("text.mp3", std::vector<uint8_t>(2000, 'a'));
  // MPEG 2.5 frames (version bits 00): 8 kHz Layer III, 8 kbit/s, 144 bytes.
  std::vector<uint8_t> lowest;
  for (int f = 0; f < 20; ++f) {
    const uint8_t header[4] = {0xFF, 0xE3, 0x18, 0xC4};
    lowest.insert(lowest.end(), header, header + 4);
    lowest.resize(lowest.size() + 140, 0);
  }
  folder.folder.Write("lowest.mp3", lowest);
  struct Case {
    const char* label;
    bool ogg;
    const char* name;
    int code;
  } cases[] = {
      {"missing MP3", false, "none.mp3", -22}, {"missing Ogg", true, "none.ogg", -21},
      {"48 kHz Ogg", true, "high.ogg", -23},   {"MPEG 2.5", false, "lowest.mp3", -23},
      {"text as MP3", false, "text.mp3", -23},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    const std::string path = folder.folder.WindowsPath(c.name);
    // New objects for each case, so an error code left by an earlier case cannot pass for this
    // one's.
    CMP3File mp3;
    COggVorbisFile ogg;
    // The cast gives both arms the base type, so the reference binds to the object itself; without
    // it the two classes have no common type.
    CStreamedMusicFile& music = c.ogg ? static_cast<CStreamedMusicFile&>(ogg) : mp3;
    EXPECT_EQ(c.ogg ? ogg.Open(path.c_str(), 0) : mp3.Open(path.c_str(), 0), c.code);
    EXPECT_EQ(music.GetLastError(), c.code);
    EXPECT_EQ(music.IsPlaying(), 0);
  }
}

TEST_F(StreamedMusicTest, OpenBeforeTheBankStartsGivesMinusTwo) {
  const std::string name = Mp3("music.mp3", "0.5");
  // The file exists, so the code must come from the stopped sound and not from a missing file,
  // which gives -22.
  ShutdownSound();
  CMP3File music;
  EXPECT_EQ(music.Open(folder.folder.WindowsPath(name).c_str(), 0), -2);
  EXPECT_EQ(music.GetLastError(), -2);
  EXPECT_EQ(music.IsPlaying(), 0);
  EXPECT_EQ(music.OutputVolume(), -1);  // no decode thread
}

TEST_F(StreamedMusicTest, CloseWithTheMixerStoppedReturnsWithinItsBound) {
  const std::string name = Mp3("music.mp3", "4");
  for (const bool loop : {false, true}) {
    SCOPED_TRACE(loop ? "looping" : "once");
    Pump pump;
    CMP3File music;
    ASSERT_EQ(music.Open(folder.folder.WindowsPath(name).c_str(), loop), 0);
    // 20000 frames are about 0.45 s of a 4 s file: playing is under way, and most of the file is
    // still to come when the mixer stops.
    ASSERT_TRUE(WaitUntil([&] { return pump.Frames() > 20000; }, 10000));
    // From here on the mixer consumes no queued sound, so Close cannot count on the buffers
    // playing out. The sleep leaves the decode thread time to run up against them.
    HostPauseAudioMixer(true);
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    const auto before = Clock::now();
    EXPECT_EQ(music.Close(), 0);
    EXPECT_LT(Clock::now() - before, std::chrono::milliseconds(CDecodeThread::kStopWaitMs));
    EXPECT_EQ(music.IsPlaying(), 0);
    // The next pass needs a running mixer to reach its first 20000 frames.
    HostPauseAudioMixer(false);
  }
}

TEST_F(StreamedMusicTest, ReopenSetVolumeAndCloseRepeated) {
  const std::string mp3 = Mp3("music.mp3", "1");
  const std::string ogg = Ogg("music.ogg", "1");
  Pump pump;
  CMP3File a;
  COggVorbisFile b;
  // The same two objects are reused, with looping alternating between them. The sleep grows from 0
  // to 100 ms, so the first pass closes right after opening and the last after roughly a second of
  // sound at the pump's pace, near the natural end of the files.
  for (int i = 0; i < 6; ++i) {
    SCOPED_TRACE(i);
    ASSERT_EQ(a.Open(folder.folder.WindowsPath(mp3).c_str(), i % 2), 0);
    ASSERT_EQ(b.Open(folder.folder.WindowsPath(ogg).c_str(), 1 - i % 2), 0);
    a.SetVolume(10 * i);
    b.SetVolume(100 - 10 * i);
    std::this_thread::sleep_for(std::chrono::milliseconds(20 * i));
    EXPECT_EQ(a.Close(), 0);
    EXPECT_EQ(b.Close(), 0);
  }
}

// Layer II at 22.05 kHz keeps 1152 samples a frame: its buffers are not
// halved, so every sample is heard.
TEST_F(StreamedMusicTest, AnLSFLayerIIFileIsHeardWhole) {
  if (RunTool("command -v twolame >/dev/null 2>&1") != 0) GTEST_SKIP() << "twolame is needed";
  const std::string wav = Signal("low.wav", "2", "22050");
  ASSERT_TRUE(MakeWith("twolame --quiet -b 96 %1 %2", wav, folder.folder.HostPath("low.mp2")));
  const MPEGDecoded direct = DecodeFile(folder.folder.WindowsPath("low.mp2"));
  ASSERT_EQ(direct.result, kMPEGFinished);
  // The mixer doubles 22.05 kHz exactly: every even frame of its output (a
  // buffer starts on a chunk boundary) is one of the file's.
  const std::vector<int16_t> mix = PlayThrough<CMP3File>("low.mp2");
  std::vector<int16_t> even;
  // Four samples are two stereo frames: samples 0 and 1, 4 and 5, 8 and 9 are kept, and the frames
  // the mixer put between them are left out.
  for (size_t i = 0; i + 1 < mix.size(); i += 4) even.insert(even.end(), {mix[i], mix[i + 1]});
  ExpectHeard(even, direct.pcm);
}

// Layer I frames (384 samples) then Layer II frames (1152) in one stream:
// the buffers were sized by the first frame, and the longer frames must
// not write past them.
TEST_F(StreamedMusicTest, ALayerChangeStaysInsideTheBuffers) {
  if (RunTool("command -v twolame >/dev/null 2>&1") != 0) GTEST_SKIP() << "twolame is needed";
  const std::string wav = Signal("high.wav", "1", "48000");
  ASSERT_TRUE(MakeWith("twolame --quiet -b 192 %1 %2", wav, folder.folder.HostPath("high.mp2")));
  std::vector<uint8_t> mixed = MakeLayerIFrames(60, 0, 7);
  const std::vector<uint8_t> layer2 = ReadBytes(folder.folder.HostPath("high.mp2"));
  mixed.insert(mixed.end(), layer2.begin(), layer2.end());
  (void)folder.folder.Write("mixed.mp2", mixed);
  const std::vector<int16_t> heard = PlayThrough<CMP3File>("mixed.mp2");
  // No samples are compared here: the test asks that playing reaches its end without a crash and
  // that something is heard.
  EXPECT_LT(FirstSound(heard), heard.size());
}

// Real sound at real pace: SDL's disk driver writes what the mixer plays,
// and sox measures the tone.
TEST_F(StreamedMusicTest, A440HzMP3IsHeardAt440HzThroughSDL) {
  const std::string wav = folder.folder.HostPath("tone.wav");
  ASSERT_EQ(RunTool("sox -n -r 44100 -c 2 -b 16 '" + wav + "' synth 1.5 sine 440 vol 0.5"), 0);
  ASSERT_TRUE(MakeWith("lame --quiet -b 128 %1 %2", wav, folder.folder.HostPath("tone.mp3")));
  const std::string raw = folder.folder.HostPath("heard.raw");
  // SDL picks its audio driver from the environment when its audio starts, so the sound has to be
  // down before the variables are set and started again after.
  ShutdownSound();
  {
    ScopedEnv driver("SDL_AUDIODRIVER", "disk");
    ScopedEnv file("SDL_DISKAUDIOFILE", raw);
    HostSetAudioOutput(kHostAudioSdl);
    ASSERT_EQ(InitSound(), 0);
    CMP3File music;
    ASSERT_EQ(music.Open(folder.folder.WindowsPath("tone.mp3").c_str(), 0), 0);
    EXPECT_TRUE(WaitUntil([&] { return music.IsPlaying() == 0; }, 20000));
    // Inside the block, while the variables still hold, and before sox reads the raw file, so that
    // the output is closed by then.
    ShutdownSound();
  }
  HostSetAudioOutput(kHostAudioManual);
  ASSERT_EQ(InitSound(), 0);  // for TearDown
  // The left side with its silence trimmed at both ends (sox measures one
  // channel); in a subshell, as RunTool sends the
  // command's own output away.
  const std::string stat = folder.folder.HostPath("stat.txt");
  // The raw file has no header, so its format is spelled out. This form of silence trims only the
  // front, hence the reversal, the second trim and the reversal back. stat reports on standard
  // error.
  ASSERT_EQ(RunTool("(sox -t raw -r 44100 -e signed -b 16 -c 2 '" + raw +
                    "' -n remix 1 silence 1 0.005 1% reverse silence 1 0.005 1% reverse stat 2> '" + stat + "')"),
            0);
  const std::vector<uint8_t> text = ReadBytes(stat);
  const std::string report(text.begin(), text.end());
  // The three spaces are part of the label as sox prints it; atoi then skips the blanks before the
  // number.
  const size_t at = report.find("Rough   frequency:");
  ASSERT_NE(at, std::string::npos) << report;
  const int hz = std::atoi(report.c_str() + at + std::strlen("Rough   frequency:"));
  EXPECT_NEAR(hz, 440, 10) << report;
  // The whole tone, neither cut short nor stretched (lame adds a frame or
  // two of its own).
  const size_t length = report.find("Length (seconds):");
  ASSERT_NE(length, std::string::npos) << report;
  // One MP3 frame is 1152 / 44100 s, or 26 ms, so two extra frames add 52 ms and stay within the
  // tolerance.
  EXPECT_NEAR(std::atof(report.c_str() + length + std::strlen("Length (seconds):")), 1.5, 0.1) << report;
}

// ---- the outputs on their own ----------------------------------------------------

PCMFrameSize FullFrames(const void*, int channels) { return {channels * 73728, 44100}; }

// Frames of 1152 stereo samples counting up from 1 (never 0, so every
// sample is heard), as the decoder would append them.
std::vector<int16_t> Ramp(int frames) {
  std::vector<int16_t> samples(size_t(frames) * 1152 * 2);
  // Runs from -10001 up to 9998 and starts over every 20000 samples. The first sample is not zero,
  // so the start lines up exactly, and as the period is no multiple of 2304, a lost or repeated
  // frame changes the values.
  for (size_t i = 0; i < samples.size(); ++i) samples[i] = int16_t(int(i % 20000) - 10001);
  return samples;
}

void Feed(CPCMOutput& output, const std::vector<int16_t>& samples) {
  // 2304 samples are 1152 for each side. Samples beyond the last whole frame would be left out,
  // but Ramp makes whole frames only.
  for (size_t f = 0; f < samples.size() / 2304; ++f) {
    for (size_t i = 0; i < 1152; ++i) {
      output.Append(0, samples[f * 2304 + 2 * i]);
      output.Append(1, samples[f * 2304 + 2 * i + 1]);
    }
    output.WriteBuffer(0);
  }
}

TEST_F(StreamedMusicTest, WaveOutPlaysShortStreamsAndTheLastPartialBuffer) {
  for (const int frames : {40, 100}) {
    SCOPED_TRACE(frames);
    const std::vector<int16_t> samples = Ramp(frames);
    Pump pump;
    {
      PCMOutputRequest request;
      request.frameSize = FullFrames;
      std::unique_ptr<CPCMOutput> output = CreateWaveOutOutput(request);
      ASSERT_TRUE(output && output->IsOpen());
      Feed(*output, samples);
    }
    // The output was destroyed at the end of the block without a call to Stop, yet every sample
    // fed to it has to be in the mix. The extra frames supply the silence checked after it.
    const size_t end = pump.Frames();
    ASSERT_TRUE(WaitUntil([&] { return pump.Frames() > end + 4096; }, 10000));
    pump.Finish();
    ExpectHeard(pump.Mixed(), samples);
  }
}

TEST_F(StreamedMusicTest, WaveOutVolumeScalesSamplesTowardZero) {
  std::vector<int16_t> samples = Ramp(40);
  Pump pump;
  {
    PCMOutputRequest request;
    request.frameSize = FullFrames;
    std::unique_ptr<CPCMOutput> output = CreateWaveOutOutput(request);
    ASSERT_TRUE(output && output->IsOpen());
    // Set before the first sample is fed, so the whole stream is expected at half volume.
    output->SetVolume(50);
    Feed(*output, samples);
  }
  const size_t end = pump.Frames();
  ASSERT_TRUE(WaitUntil([&] { return pump.Frames() > end + 4096; }, 10000));
  pump.Finish();
  // Integer division drops the fraction: -10001 * 50 / 100 gives -5000, where rounding down would
  // give -5001.
  for (int16_t& s : samples) s = int16_t(s * 50 / 100);
  ExpectHeard(pump.Mixed(), samples);
}

TEST_F(StreamedMusicTest, DSoundVolumeIsAThousandTimesTheLogarithm) {
  PCMOutputRequest request;
  request.device = GetSoundDevice();
  request.frameSize = FullFrames;
  std::unique_ptr<CPCMOutput> output = CreateDSoundOutput(request);
  ASSERT_TRUE(output && output->IsOpen());
  auto* dsound = static_cast<CDSoundOutput*>(output.get());
  // 1000 * log10(volume / 100), fraction dropped: 50 gives -301.03, kept as -301, and 99 gives
  // -4.36, kept as -4. Volume 0 has no logarithm and takes DirectSound's minimum, -10000.
  const struct {
    int volume;
    int kept;
    LONG centibels;
  } cases[] = {{50, 50, -301}, {0, 0, -10000}, {100, 100, 0}, {250, 100, 0}, {1, 1, -2000}, {99, 99, -4}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.volume);
    output->SetVolume(c.volume);
    EXPECT_EQ(output->GetVolume(), c.kept);
    // No case expects 1, so a GetVolume that leaves the variable alone is noticed.
    LONG volume = 1;
    ASSERT_EQ(dsound->Buffer()->GetVolume(&volume), DS_OK);
    EXPECT_EQ(volume, c.centibels);
  }
  output->Stop();  // nothing queued to wait for
}

TEST_F(StreamedMusicTest, DSoundPlaysAnOddFrameCountToTheEnd) {
  const std::vector<int16_t> samples = Ramp(7);  // the last staging block half full
  Pump pump;
  {
    PCMOutputRequest request;
    request.device = GetSoundDevice();
    request.frameSize = FullFrames;
    std::unique_ptr<CPCMOutput> output = CreateDSoundOutput(request);
    ASSERT_TRUE(output && output->IsOpen());
    // Stop is not called: destroying the output at the end of the block has to play out the rest.
    Feed(*output, samples);
  }
  const size_t end = pump.Frames();
  ASSERT_TRUE(WaitUntil([&] { return pump.Frames() > end + 4096; }, 10000));
  pump.Finish();
  ExpectHeard(pump.Mixed(), samples);
}

}  // namespace
