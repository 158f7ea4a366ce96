// Decodes an MPEG audio file to raw interleaved samples: 16-bit little-endian
// PCM, or with --float the 32-bit float values before truncation.
//   mpeg_decode [--float] <input> <output>
// Both are host paths; the frame counts go to stderr.
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include "engine/media/mpeg_decode.h"
#include "engine/media/pcm_output.h"

int main(int argc, char** argv) {
  bool asFloat = false;
  int arg = 1;
  if (arg < argc && std::strcmp(argv[arg], "--float") == 0) {
    asFloat = true;
    ++arg;
  }
  // Exactly two paths must remain after the optional flag. A wrong command line exits with 2, a
  // failure after this point with 1.
  if (argc - arg != 2) {
    std::fprintf(stderr, "usage: mpeg_decode [--float] <input> <output>\n");
    return 2;
  }
  FILE* in = std::fopen(argv[arg], "rb");
  if (!in) {
    std::fprintf(stderr, "mpeg_decode: cannot open %s\n", argv[arg]);
    return 1;
  }
  std::vector<uint8_t> data;
  uint8_t block[65536];
  size_t got;
  while ((got = std::fread(block, 1, sizeof(block), in)) > 0) data.insert(data.end(), block, block + got);
  std::fclose(in);

  CMPEGStream stream;
  // data stays in scope until main returns, so the bytes handed over here exist for the whole
  // decode.
  if (!stream.OpenMemory(data.data(), data.size())) return 1;
  std::unique_ptr<CPCMOutput> output;
  MPEGLoopCounts counts;
  const MPEGDecodeResult r = DecodeMPEGStream(
      stream,
      [&](int channels, int) { return std::make_unique<CMemoryPCMOutput>(channels, 1152, asFloat); }, output,
      &counts);
  // Only a negative result stops the tool; any other value goes on to write what was decoded.
  if (r < 0) {
    std::fprintf(stderr, "mpeg_decode: no MPEG audio (%d)\n", static_cast<int>(r));
    return 1;
  }
  // The cast holds because the factory lambda above makes nothing but CMemoryPCMOutput, with
  // asFloat passed on to it.
  auto* memory = static_cast<CMemoryPCMOutput*>(output.get());
  FILE* out = std::fopen(argv[arg + 1], "wb");
  if (!out) return 1;
  bool ok;
  // fwrite counts elements, not bytes, so the result is compared with the number of samples.
  if (asFloat)
    ok = std::fwrite(memory->Unscaled().data(), sizeof(float), memory->Unscaled().size(), out) ==
         memory->Unscaled().size();
  else
    ok = std::fwrite(memory->Samples().data(), sizeof(int16_t), memory->Samples().size(), out) ==
         memory->Samples().size();
  // fclose stands first in the condition so that the file is closed even after a short write, and
  // a failed flush also clears ok.
  ok = std::fclose(out) == 0 && ok;
  std::fprintf(stderr, "frames %d decoded %d checksum-failed %d channels %d\n", counts.frames, counts.decoded,
               counts.checksumFailed, memory->Channels());
  return ok ? 0 : 1;
}
