// Command-line front end of the QZV writer.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "tools/qzv_writer.h"

namespace {

const char kUsage[] =
    "usage: make_qzv OUT.QZV [VIDEO] [SOUND]\n"
    "  VIDEO: --frames FILE --size WxH [--bits 8|16|24] [--fps N]\n"
    "         [--codec zlib|lzw|theora] [--palette FILE] [--key N] [--quality Q]\n"
    "      FILE holds the frames one after the other, W*H*bits/8 bytes each,\n"
    "      rows top first: 8 bits palette indices (--palette: 768 bytes of red,\n"
    "      green, blue), 16 bits RGB565 little-endian, 24 bits B,G,R (ffmpeg's\n"
    "      rawvideo bgr24 and rgb565le). Defaults: 16 bits, 15 fps, zlib, a key\n"
    "      frame every 16 frames, Theora quality 48 (0..63; Theora takes 24 bits).\n"
    "  SOUND: --sound FILE.WAV [--sound-codec pcm|vorbis] [--vorbis-quality Q]\n"
    "      PCM WAV of 8 or 16 bits, 1 or 2 channels, 11025, 22050 or 44100 Hz.\n"
    "      Vorbis quality -0.1..1 (default 0.4).\n";

// Returns the exit status 1, which the failures in main use as well; the message tells them apart.
int Usage(const char* problem) {
  if (problem) std::fprintf(stderr, "make_qzv: %s\n", problem);
  std::fputs(kUsage, stderr);
  return 1;
}

// Clears *out first, so old content never mixes with the file's. An empty file counts as success,
// and callers that need data must test for it.
bool ReadWholeFile(const std::string& path, std::vector<uint8_t>* out) {
  FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) {
    std::fprintf(stderr, "make_qzv: cannot read %s: %s\n", path.c_str(), std::strerror(errno));
    return false;
  }
  out->clear();
  uint8_t chunk[65536];
  size_t n;
  while ((n = std::fread(chunk, 1, sizeof chunk, f)) > 0) out->insert(out->end(), chunk, chunk + n);
  const bool ok = !std::ferror(f);
  std::fclose(f);
  if (!ok) std::fprintf(stderr, "make_qzv: cannot read %s\n", path.c_str());
  return ok;
}

// Numbers are decimal only: 010 is 10, and 0x10 is refused because the x is left over. *out
// changes only on success.
bool ParseNumber(const char* text, long min, long max, long* out) {
  char* end = nullptr;
  // Cleared first because strtol reports overflow through errno but leaves it alone on success.
  errno = 0;
  const long v = std::strtol(text, &end, 10);
  if (errno || end == text || *end || v < min || v > max) return false;
  *out = v;
  return true;
}

bool ParseFloat(const char* text, float min, float max, float* out) {
  char* end = nullptr;
  errno = 0;
  const float v = std::strtof(text, &end);
  // The range test is written as a negated "inside" so that NaN is refused: both comparisons are
  // false for it, and testing for "outside" would let it through.
  if (errno || end == text || *end || !(v >= min && v <= max)) return false;
  *out = v;
  return true;
}

}  // namespace

// Parses all options first and opens files afterwards, so the options may come in any order and a
// bad one is reported before any reading. Repeating an option replaces its earlier value.
int main(int argc, char** argv) {
  if (argc < 3) return Usage(nullptr);
  const char* outPath = argv[1];
  QZVVideoInput video;
  QZVSoundInput sound;
  std::string framesPath, palettePath, wavePath;
  bool haveSize = false;
  for (int i = 2; i < argc; ++i) {
    const std::string option = argv[i];
    // There are no plain switches here: each option takes a value, so a last argument standing
    // alone is an error whatever its name.
    if (i + 1 >= argc) return Usage(("missing value after " + option).c_str());
    const char* value = argv[++i];
    long n = 0;
    if (option == "--frames") {
      framesPath = value;
    } else if (option == "--size") {
      unsigned w = 0, h = 0;
      char tail = 0;
      // The extra %c catches trailing text: 640x480 converts 2 items, 640x480p converts 3 and is
      // refused. The limits are tested on the unsigned values, before the casts to 16 bits could
      // fold a large number into range.
      if (std::sscanf(value, "%ux%u%c", &w, &h, &tail) != 2 || w < 1 || h < 1 || w > 4096 || h > 4096)
        return Usage("--size takes WxH, 1..4096 each");
      video.width = static_cast<uint16_t>(w);
      video.height = static_cast<uint16_t>(h);
      haveSize = true;
    } else if (option == "--bits") {
      // The range alone would admit sizes such as 12, so the three permitted values are tested one
      // by one.
      if (!ParseNumber(value, 8, 24, &n) || (n != 8 && n != 16 && n != 24)) return Usage("--bits takes 8, 16 or 24");
      video.bitsPerPixel = static_cast<uint16_t>(n);
    } else if (option == "--fps") {
      if (!ParseNumber(value, 1, 1000, &n)) return Usage("--fps takes 1..1000");
      video.framesPerSecond = static_cast<uint16_t>(n);
    } else if (option == "--codec") {
      const std::string c = value;
      if (c == "zlib") video.codec = kQZVVideoZlib;
      else if (c == "lzw") video.codec = kQZVVideoLZW;
      else if (c == "theora") video.codec = kQZVVideoTheora;
      else return Usage("--codec takes zlib, lzw or theora");
    } else if (option == "--palette") {
      palettePath = value;
    } else if (option == "--key") {
      if (!ParseNumber(value, 1, 4096, &n)) return Usage("--key takes 1..4096");
      video.keyInterval = static_cast<uint32_t>(n);
    } else if (option == "--quality") {
      if (!ParseNumber(value, 0, 63, &n)) return Usage("--quality takes 0..63");
      video.theoraQuality = static_cast<int>(n);
    } else if (option == "--sound") {
      wavePath = value;
    } else if (option == "--sound-codec") {
      const std::string c = value;
      if (c == "pcm") sound.codec = kQZVAudioPCM;
      else if (c == "vorbis") sound.codec = kQZVAudioVorbis;
      else return Usage("--sound-codec takes pcm or vorbis");
    } else if (option == "--vorbis-quality") {
      if (!ParseFloat(value, -0.1f, 1.f, &sound.vorbisQuality)) return Usage("--vorbis-quality takes -0.1..1");
    } else {
      return Usage(("unknown option " + option).c_str());
    }
  }
  // Either input is enough by itself; the two paths decide from here on which parts are built.
  if (framesPath.empty() && wavePath.empty()) return Usage("give --frames, --sound or both");

  if (!framesPath.empty()) {
    if (!haveSize) return Usage("--frames needs --size");
    std::vector<uint8_t> all;
    if (!ReadWholeFile(framesPath, &all)) return 1;
    // Starting with size_t keeps the product out of int. 320x240 at 16 bits gives 153600 bytes,
    // and the largest frame, 4096x4096 at 24 bits, gives 50331648.
    const size_t frameBytes = size_t{video.width} * video.height * (video.bitsPerPixel / 8u);
    // An empty file would pass the remainder test, as 0 divides evenly, so it is tested
    // separately.
    if (all.empty() || all.size() % frameBytes != 0) {
      std::fprintf(stderr, "make_qzv: %s does not hold whole frames of %zu bytes\n", framesPath.c_str(), frameBytes);
      return 1;
    }
    // Each frame becomes a vector of its own, in file order: 460800 bytes at 153600 each start
    // frames at 0, 153600 and 307200. all stays alive meanwhile, so memory peaks at about twice
    // the file.
    for (size_t at = 0; at < all.size(); at += frameBytes)
      video.frames.emplace_back(all.begin() + static_cast<ptrdiff_t>(at),
                                all.begin() + static_cast<ptrdiff_t>(at + frameBytes));
    if (!palettePath.empty() && !ReadWholeFile(palettePath, &video.palette)) return 1;
  }
  if (!wavePath.empty()) {
    std::vector<uint8_t> wave;
    if (!ReadWholeFile(wavePath, &wave)) return 1;
    // The wave goes into the object that already carries the codec and quality options, so those
    // work whether they stand before or after --sound.
    if (ParseQZVWave(wave, &sound) != 0) {
      std::fprintf(stderr, "make_qzv: %s is not a PCM WAV file\n", wavePath.c_str());
      return 1;
    }
  }
  // A null pointer marks an absent stream. Video options without --frames, or sound options
  // without --sound, are therefore parsed and then have no effect.
  const int32_t result =
      WriteQZV(outPath, framesPath.empty() ? nullptr : &video, wavePath.empty() ? nullptr : &sound);
  if (result != 0) {
    std::fprintf(stderr, "make_qzv: cannot write %s (error %d)\n", outPath, result);
    return 1;
  }
  return 0;
}
