// Compliance: files from lame, twolame, ffmpeg and the Layer I generator,
// decoded by us and by mpg123 (itself checked against ffmpeg's float
// decoders), meet the full-accuracy bounds: float RMS below 2^-15/sqrt(12)
// and maximum below 2^-14 of full scale; 16-bit output within 1 LSB of
// clamp(trunc(32768 ref)) with RMS at most 1/sqrt(12) LSB; equal counts.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <memory>
#include <string>

#include "engine/media/tests/mpeg_fixture.h"
#include "tests/support/test_files.h"

namespace {

constexpr double kMaxFloatLsb = 2.0;                  // 2^-14 of full scale
const double kMaxRmsLsb = 1.0 / std::sqrt(12.0);      // 2^-15 / sqrt(12) of full scale
constexpr double kReferenceSplitLsb = 0.25;

struct Case {
  const char* name;
  const char* source;   // sweep, noise or clip, with rate and channels
  const char* command;  // %1 the source, %2 the file made
  int layer;
};

// The sources: sox signals of 1.5 s (a 20 Hz-10 kHz sweep at -20 dB FS,
// white noise, a sine driven into clipping).
std::string SourceCommand(const std::string& source) {
  const size_t dash = source.find('-');
  const std::string kind = source.substr(0, dash);
  const std::string rest = source.substr(dash + 1);  // "44100-2"
  const std::string rate = rest.substr(0, rest.find('-'));
  const std::string channels = rest.substr(rest.find('-') + 1);
  std::string signal = kind == "sweep"   ? "synth 1.5 sine 20-10000 vol -20dB"
                       : kind == "noise" ? "synth 1.5 whitenoise vol 0.5"
                                         : "synth 1.5 sine 440 gain -n 6";
  return "sox -R -n -r " + rate + " -c " + channels + " -b 16 %2 " + signal + " 2>/dev/null";
}

class MPEGCompliance : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { folder_ = std::make_unique<TempFolder>("mpeg-compliance"); }
  static void TearDownTestSuite() { folder_.reset(); }
  void SetUp() override {
    if (!MPEGToolsPresent()) GTEST_SKIP() << "lame, twolame, sox, ffmpeg and mpg123 are needed";
  }

  static std::string Source(const std::string& source) {
    const std::string path = folder_->HostPath(source + ".wav");
    if (!made_[source]) made_[source] = MakeWith(SourceCommand(source), "", path);
    return path;
  }

  // Checks one file against the reference; the file is a host path inside
  // the suite's folder.
  static void Check(const std::string& name, int layer) {
    const std::string host = folder_->HostPath(name);
    const std::vector<float> ref = ReferenceFloats(host);
    ASSERT_FALSE(ref.empty());
    const std::vector<float> other = FfmpegFloats(host, layer);
    ASSERT_EQ(other.size(), ref.size()) << "the reference decoders disagree on the length";
    ASSERT_LE(FloatDifference(other, ref, 1, -1).maxLsb, kReferenceSplitLsb) << "the reference decoders disagree";

    const MPEGDecoded ours = DecodeFile(folder_->WindowsPath(name));
    ASSERT_EQ(ours.result, kMPEGFinished);
    ASSERT_EQ(ours.pcm.size(), ref.size());
    ASSERT_EQ(ours.unscaled.size(), ref.size());
    for (int c = -1; c < ours.channels; ++c) {
      SCOPED_TRACE(c < 0 ? "whole" : "channel " + std::to_string(c));
      const Difference f = FloatDifference(ours.unscaled, ref, ours.channels, c);
      EXPECT_LT(f.maxLsb, kMaxFloatLsb);
      EXPECT_LT(f.rmsLsb, kMaxRmsLsb);
      const Difference p = PcmDifference(ours.pcm, ref, ours.channels, c);
      EXPECT_LE(p.maxLsb, 1.0);
      EXPECT_LE(p.rmsLsb, kMaxRmsLsb);
    }
  }

  static std::unique_ptr<TempFolder> folder_;
  static std::map<std::string, bool> made_;
};

std::unique_ptr<TempFolder> MPEGCompliance::folder_;
std::map<std::string, bool> MPEGCompliance::made_;

TEST_F(MPEGCompliance, EncodedFilesMatchTheReference) {
  const Case cases[] = {
      {"lame-s.mp3", "sweep-44100-2", "lame --quiet -t --cbr -b 128 -m s %1 %2", 3},
      {"lame-j.mp3", "noise-44100-2", "lame --quiet -t --cbr -b 128 -m j %1 %2", 3},
      {"lame-m.mp3", "noise-44100-1", "lame --quiet -t --cbr -b 64 -m m %1 %2", 3},
      {"lame-d.mp3", "noise-44100-2", "lame --quiet -t --cbr -b 192 -m d %1 %2", 3},
      {"lame-vbr.mp3", "noise-44100-2", "lame --quiet -t -V 2 %1 %2", 3},
      {"lame-crc.mp3", "sweep-44100-2", "lame --quiet -t -p --cbr -b 128 %1 %2", 3},
      {"lame-clip.mp3", "clip-44100-2", "lame --quiet -t --cbr -b 128 %1 %2", 3},
      {"lame-32k.mp3", "sweep-32000-2", "lame --quiet -t --cbr -b 96 %1 %2", 3},
      {"lame-48k.mp3", "noise-48000-2", "lame --quiet -t --cbr -b 160 %1 %2", 3},
      {"lame-16k.mp3", "noise-16000-2", "lame --quiet -t --cbr -b 48 %1 %2", 3},
      {"lame-22k.mp3", "sweep-22050-2", "lame --quiet -t --cbr -b 64 %1 %2", 3},
      {"lame-24k.mp3", "noise-24000-1", "lame --quiet -t --cbr -b 32 %1 %2", 3},
      {"twolame-s.mp2", "sweep-44100-2", "twolame --quiet -m s -b 192 %1 %2", 2},
      {"twolame-j.mp2", "noise-44100-2", "twolame --quiet -m j -b 128 %1 %2", 2},
      {"twolame-d.mp2", "noise-44100-2", "twolame --quiet -m d -b 192 %1 %2", 2},
      {"twolame-m.mp2", "noise-44100-1", "twolame --quiet -m m -b 64 %1 %2", 2},
      {"twolame-crc.mp2", "clip-44100-2", "twolame --quiet -p -b 192 %1 %2", 2},
      {"twolame-32k.mp2", "sweep-32000-2", "twolame --quiet -b 64 %1 %2", 2},
      {"twolame-48k.mp2", "noise-48000-2", "twolame --quiet -b 160 %1 %2", 2},
      {"twolame-16k.mp2", "noise-16000-2", "twolame --quiet -b 64 %1 %2", 2},
      {"ffmpeg-44k.mp2", "noise-44100-2", "ffmpeg -v quiet -y -i %1 -c:a mp2 -b:a 160k %2", 2},
      {"ffmpeg-22k.mp2", "sweep-22050-2", "ffmpeg -v quiet -y -i %1 -c:a mp2 -b:a 64k %2", 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(MakeWith(c.command, Source(c.source), folder_->HostPath(c.name)));
    Check(c.name, c.layer);
  }
}

TEST_F(MPEGCompliance, GeneratedLayerIFramesMatchTheReference) {
  const struct {
    const char* name;
    int mode;
  } cases[] = {{"stereo.mp1", 0}, {"joint.mp1", 1}, {"mono.mp1", 3}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    WriteBytes(folder_->HostPath(c.name), MakeLayerIFrames(40, c.mode, 1234u + static_cast<uint32_t>(c.mode)));
    Check(c.name, 1);
  }
}

// Mixed blocks (long subbands below short ones), which no encoder here
// writes, beside the other block kinds.
TEST_F(MPEGCompliance, GeneratedLayerIIIFramesOfEveryBlockKindMatchTheReference) {
  WriteBytes(folder_->HostPath("blocks.mp3"), MakeLayerIIIFrames(40, 99));
  Check("blocks.mp3", 3);
}

}  // namespace
