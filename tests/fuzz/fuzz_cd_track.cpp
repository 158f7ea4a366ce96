// Reads arbitrary bytes as a CD's audio track: written as Track01.ogg when
// they begin as an Ogg stream, else as Track01.wav, in a folder that stands
// for drive D:, then opened, measured and played by the cdaudio device into
// the sound mixer (manual output).
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "platform/directsound.h"
#include "platform/drives.h"
#include "platform/hostctl.h"
#include "platform/winmm.h"

namespace {

std::string disc;

void RemoveDisc() {
  for (const char* name : {"/Track01.wav", "/Track01.ogg"}) std::remove((disc + name).c_str());
  rmdir(disc.c_str());
}

const std::string& Disc() {
  if (disc.empty()) {
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/rukaldo-fuzz-cd-XXXXXX";
    if (!mkdtemp(pattern.data())) std::abort();
    disc = pattern;
    std::atexit(RemoveDisc);
    HostSetAudioOutput(kHostAudioManual);
    HostSetDriveMap(("D=cdrom:" + disc).c_str());
  }
  return disc;
}

DWORD Status(MCIDEVICEID id, DWORD item, DWORD track) {
  MCI_STATUS_PARMS status = {};
  status.dwItem = item;
  status.dwTrack = track;
  mciSendCommandA(id, MCI_STATUS, MCI_STATUS_ITEM | (track ? MCI_TRACK : 0u), reinterpret_cast<DWORD_PTR>(&status));
  return DWORD(status.dwReturn);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 20)) return 0;
  const bool ogg = size >= 4 && std::memcmp(data, "OggS", 4) == 0;
  const std::string& folder = Disc();
  for (const char* name : {"/Track01.wav", "/Track01.ogg"}) std::remove((folder + name).c_str());
  FILE* f = std::fopen((folder + (ogg ? "/Track01.ogg" : "/Track01.wav")).c_str(), "wb");
  if (!f) std::abort();
  if (size) std::fwrite(data, 1, size, f);
  std::fclose(f);

  MCI_OPEN_PARMSA open = {};
  open.lpstrDeviceType = reinterpret_cast<const char*>(uintptr_t(MCI_DEVTYPE_CD_AUDIO));
  open.lpstrElementName = "D:";
  if (mciSendCommandA(0, MCI_OPEN, MCI_OPEN_TYPE | MCI_OPEN_TYPE_ID | MCI_OPEN_ELEMENT,
                      reinterpret_cast<DWORD_PTR>(&open)) != 0)
    std::abort();  // a folder that holds a file is a disc
  const MCIDEVICEID id = open.wDeviceID;
  if (Status(id, MCI_STATUS_NUMBER_OF_TRACKS, 0) != 1) std::abort();
  (void)Status(id, MCI_STATUS_LENGTH, 1);
  MCI_SET_PARMS set = {};
  set.dwTimeFormat = MCI_FORMAT_TMSF;
  mciSendCommandA(id, MCI_SET, MCI_SET_TIME_FORMAT, reinterpret_cast<DWORD_PTR>(&set));
  MCI_PLAY_PARMS play = {};
  play.dwFrom = MCI_MAKE_TMSF(1, 0, 0, size % 7);
  mciSendCommandA(id, MCI_PLAY, MCI_FROM, reinterpret_cast<DWORD_PTR>(&play));
  int16_t out[2 * 1024];
  for (int i = 0; i < 4; ++i) HostRenderAudio(out, 1024);
  mciSendCommandA(id, MCI_CLOSE, 0, 0);
  return 0;
}
