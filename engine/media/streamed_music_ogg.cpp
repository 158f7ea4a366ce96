// The Ogg Vorbis body of the decode thread: vorbisfile over the platform's
// file, 1152 sample frames to an output buffer call.
#include <vorbis/vorbisfile.h>

#include <cstdio>
#include <new>
#include <vector>

#include "engine/media/streamed_music.h"
#include "platform/files.h"

namespace {

constexpr int kReadBytes = 2304;
constexpr int kFramesPerCall = 1152;

size_t ReadCallback(void* data, size_t size, size_t count, void* source) {
  return std::fread(data, size, count, static_cast<FILE*>(source));
}

int SeekCallback(void* source, ogg_int64_t offset, int whence) {
  return std::fseek(static_cast<FILE*>(source), long(offset), whence);
}

long TellCallback(void* source) { return std::ftell(static_cast<FILE*>(source)); }

bool Playable(const vorbis_info* info) {
  return info && (info->rate == 44100 || info->rate == 22050 || info->rate == 11025) &&
         (info->channels == 1 || info->channels == 2);
}

// One pass over the file. Before the output exists the codes are the start
// codes; after it, 0 at the end, 1 on the stop, -6 on a read error.
struct Pass {
  DecodeContext& context;
  std::unique_ptr<CPCMOutput>& output;
  int& channels;
  long& rate;
  bool& ready;

  int Run(std::vector<char>& buffer) {
    FILE* file = HostOpenFile(context.fileName.c_str(), "rb");
    if (!file) return -1;
    OggVorbis_File vf;
    // The close callback stays null: the file is closed here.
    const ov_callbacks callbacks = {ReadCallback, SeekCallback, nullptr, TellCallback};
    if (ov_open_callbacks(file, &vf, nullptr, 0, callbacks) != 0) {
      std::fclose(file);
      return -2;
    }
    const int result = Decode(vf, buffer);
    ov_clear(&vf);
    std::fclose(file);
    return result;
  }

  int Decode(OggVorbis_File& vf, std::vector<char>& buffer) {
    // The first link's format (for a chained file the open leaves the
    // current link at the last one).
    const vorbis_info* info = ov_info(&vf, ov_seekable(&vf) ? 0 : -1);
    if (!Playable(info)) return -3;
    if (!output || info->channels != channels || info->rate != rate) {
      output.reset();
      output = context.MakeOutput(info, info->channels == 1 ? 3 : 0, false, OggVorbisFrameSize);
      if (!output) return -4;
      if (!output->IsOpen()) {
        output.reset();
        return -5;
      }
      channels = info->channels;
      rate = info->rate;
      context.GiveVolume(*output);
    }
    if (!ready) {
      SetEvent(context.ready);
      ready = true;
    }
    int current = -1;
    int frames = 0;
    for (;;) {
      if (context.StopRequested()) {
        output->Stop();
        return 1;
      }
      context.ApplyVolumeChange(*output);
      int stream = current;
      const long got = ov_read(&vf, buffer.data(), kReadBytes, 0, 2, 1, &stream);
      if (got == OV_HOLE) continue;  // a gap in the data: the next page goes on
      if (got < 0) return -6;
      if (got == 0) break;
      if (stream != current) {
        // A chained file whose next link plays in another format ends here:
        // the output cannot change its rate or channels.
        const vorbis_info* next = ov_info(&vf, stream);
        if (!next || next->channels != channels || next->rate != rate) break;
        current = stream;
        context.progress.store(stream, std::memory_order_relaxed);
      }
      const auto* samples = reinterpret_cast<const int16_t*>(buffer.data());
      const long count = got / (2 * channels);
      for (long f = 0; f < count; ++f) {
        for (int c = 0; c < channels; ++c) output->Append(c, samples[f * channels + c]);
        if (++frames == kFramesPerCall) {
          output->WriteBuffer(0);
          frames = 0;
        }
      }
    }
    if (frames > 0) {
      for (; frames < kFramesPerCall; ++frames)
        for (int c = 0; c < channels; ++c) output->Append(c, 0);
      output->WriteBuffer(0);
    }
    return 0;
  }
};

}  // namespace

PCMFrameSize OggVorbisFrameSize(const void* info, int channels) {
  const auto* vi = static_cast<const vorbis_info*>(info);
  return {channels * 73728, int(vi->rate)};
}

int OggVorbisDecodeBody(DecodeContext& context) {
  std::vector<char> buffer;
  try {
    buffer.resize(kReadBytes);
  } catch (...) {
    return -1;
  }
  std::unique_ptr<CPCMOutput> output;
  int channels = 0;
  long rate = 0;
  bool ready = false;
  Pass pass{context, output, channels, rate, ready};
  for (;;) {
    const int result = pass.Run(buffer);
    // A code before the ready event is the start's; after it the thread
    // just ends with it.
    if (result < 0) return result;
    if (result == 1 || !context.loop || context.StopRequested()) return 0;
  }
}
