// Reads arbitrary bytes as a WAVE image; an accepted one must describe PCM
// data that lies wholly inside the bytes, in whole frames. The data is then
// played through the sound mixer (manual output) at a frequency taken from
// the input, so that its resampling meets every format and rate.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "engine/media/wave_parse.h"
#include "platform/directsound.h"
#include "platform/hostctl.h"

namespace {

IDirectSound8* SoundObject() {
  static IDirectSound8* sound = [] {
    HostSetAudioOutput(kHostAudioManual);
    IDirectSound8* ds = nullptr;
    DirectSoundCreate8Proc create = GetDirectSoundEntry(LoadDirectSoundLibrary("DSOUND.DLL"), "DirectSoundCreate8");
    if (!create || create(nullptr, &ds, nullptr) != DS_OK) std::abort();
    return ds;
  }();
  return sound;
}

void Play(const WaveImage& wave, uint32_t frequency, bool looping) {
  WAVEFORMATEX format = {};
  format.wFormatTag = wave.FormatTag;
  format.nChannels = wave.Channels;
  format.nSamplesPerSec = wave.Rate;
  format.nAvgBytesPerSec = wave.AverageBytesPerSecond;
  format.nBlockAlign = wave.BlockAlign;
  format.wBitsPerSample = wave.Bits;
  DSBUFFERDESC desc = {sizeof desc, 0x101E2, wave.DataBytes, 0, &format, {}};
  IDirectSoundBuffer* buffer = nullptr;
  if (SoundObject()->CreateSoundBuffer(&desc, &buffer, nullptr) != DS_OK) return;
  void* p1 = nullptr;
  void* p2 = nullptr;
  DWORD n1 = 0, n2 = 0;
  if (buffer->Lock(0, 0, &p1, &n1, &p2, &n2, DSBLOCK_ENTIREBUFFER) == DS_OK) {
    std::memcpy(p1, wave.Data, n1);
    buffer->Unlock(p1, n1, p2, n2);
  }
  buffer->SetFrequency(frequency);
  buffer->SetCurrentPosition(frequency % wave.DataBytes);
  buffer->Play(0, 0, looping ? DSBPLAY_LOOPING : 0);
  int16_t out[2 * 256];
  for (int i = 0; i < 4; ++i) HostRenderAudio(out, 256);
  buffer->Release();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 20)) return 0;
  // A copy of exactly the input's size, so a read past it is caught.
  std::vector<uint8_t> bytes(data, data + size);
  WaveImage wave;
  if (!ParseWave(bytes.data(), static_cast<uint32_t>(bytes.size()), &wave)) return 0;
  if (wave.FormatTag != 1 || (wave.Channels != 1 && wave.Channels != 2) || (wave.Bits != 8 && wave.Bits != 16))
    std::abort();
  const uint8_t* end = bytes.data() + bytes.size();
  if (wave.Data < bytes.data() || wave.Data + wave.DataBytes > end) std::abort();
  if (wave.DataBytes % (wave.Bits / 8 * wave.Channels) != 0) std::abort();
  // The RIFF size field, unused by the reader, picks the playing frequency.
  const uint32_t choice = uint32_t(data[4]) | uint32_t(data[5]) << 8 | uint32_t(data[6]) << 16;
  Play(wave, choice % 200001, (data[7] & 1) != 0);
  return 0;
}
