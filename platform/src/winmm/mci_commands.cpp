// The MCI command table: device ids, aliases, the sound object each open
// device holds, and the scripted answers of the tests. The commands
// themselves are the devices' (mci_cdaudio.cpp, mci_sequencer.cpp).
#include <cctype>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "platform/directsound.h"
#include "platform/hostctl.h"
#include "platform/winmm.h"
#include "winmm/mci_device.h"

namespace {

// Owns one reference to the sound object, which Close releases after the device is gone.
struct OpenDevice {
  std::unique_ptr<mci::Device> device;
  std::string alias;  // upper case; empty when none
  IDirectSound8* sound = nullptr;
};

// The lock is recursive, so a device that asks for SynthLibraryName while a command holds it on
// the same thread does not block itself.
struct MciState {
  std::recursive_mutex lock;
  std::map<MCIDEVICEID, OpenDevice> devices;
  MCIDEVICEID nextId = 1;
  // 0 matches every message that reaches TakeFailure.
  uint32_t failMessage = 0;
  MCIERROR failError = 0;
  int failCount = 0;
  // 0 means no scripted answer, and the device is asked.
  DWORD modeAnswer = 0;
  std::string synthLibrary;
};

// Never deleted, so it can still be used while the program exits.
MciState& Mci() {
  static auto* s = new MciState;
  return *s;
}

using Guard = std::lock_guard<std::recursive_mutex>;

// Aliases are stored in this form, so they compare without regard to case.
std::string Upper(const char* text) {
  std::string s = text ? text : "";
  for (char& c : s) c = char(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

// The device keeps the mixer's output running while it is open.
IDirectSound8* OpenSoundObject() {
  DirectSoundCreate8Proc create = GetDirectSoundEntry(LoadDirectSoundLibrary("DSOUND.DLL"), "DirectSoundCreate8");
  IDirectSound8* sound = nullptr;
  if (!create || create(nullptr, &sound, nullptr) != DS_OK) return nullptr;
  return sound;
}

// The device is made before the sound object and the table entry comes last, so a failure on the
// way leaves no id behind.
MCIERROR Open(DWORD flags, MCI_OPEN_PARMSA* parms) {
  if (!parms) return MCIERR_NULL_PARAMETER_BLOCK;
  if (flags & MCI_NOTIFY) return MCIERR_UNSUPPORTED_FUNCTION;
  if (!(flags & MCI_OPEN_TYPE) || !(flags & MCI_OPEN_TYPE_ID)) return MCIERR_INVALID_DEVICE_NAME;
  // With MCI_OPEN_TYPE_ID the pointer field holds a number, with the type in its low word.
  const auto type = uintptr_t(parms->lpstrDeviceType) & 0xFFFFu;
  const char* element = (flags & MCI_OPEN_ELEMENT) ? parms->lpstrElementName : nullptr;
  if ((flags & MCI_OPEN_ELEMENT) && !element) return MCIERR_MISSING_PARAMETER;
  std::string alias;
  if (flags & MCI_OPEN_ALIAS) {
    if (!parms->lpstrAlias || !*parms->lpstrAlias) return MCIERR_MISSING_PARAMETER;
    alias = Upper(parms->lpstrAlias);
  }
  MciState& s = Mci();
  Guard guard(s.lock);
  // Devices without an alias all store an empty one, which must not count as a duplicate.
  if (!alias.empty())
    for (const auto& [id, open] : s.devices)
      if (open.alias == alias) return MCIERR_DUPLICATE_ALIAS;
  // Stands for an unknown type and for a sequencer without an element; otherwise the opener may
  // replace it.
  MCIERROR error = MCIERR_INVALID_DEVICE_NAME;
  std::unique_ptr<mci::Device> device;
  if (type == MCI_DEVTYPE_CD_AUDIO)
    device = mci::OpenCDAudioDevice(element, &error);
  else if (type == MCI_DEVTYPE_SEQUENCER)
    device = element ? mci::OpenSequencerDevice(element, &error) : nullptr;
  if (!device) return error;
  IDirectSound8* sound = OpenSoundObject();
  // The device is destroyed on this return by its unique_ptr.
  if (!sound) return MCIERR_HARDWARE;
  MCIDEVICEID id = s.nextId++;
  // After wrapping round, the count skips 0, so no device gets that id.
  if (s.nextId == 0) s.nextId = 1;
  s.devices[id] = OpenDevice{std::move(device), alias, sound};
  parms->wDeviceID = id;
  return 0;
}

// The entry is taken out under the lock and torn down after it is released; from then on the id is
// unknown to other commands.
MCIERROR Close(MCIDEVICEID id) {
  MciState& s = Mci();
  OpenDevice closing;
  {
    Guard guard(s.lock);
    auto it = s.devices.find(id);
    if (it == s.devices.end()) return MCIERR_INVALID_DEVICE_ID;
    closing = std::move(it->second);
    s.devices.erase(it);
  }
  closing.device.reset();  // its voice leaves the mixer before the output may close
  if (closing.sound) closing.sound->Release();
  return 0;
}

// Uses up one scripted failure for each matching command. The error is written only when the
// answer is true.
bool TakeFailure(MciState& s, UINT message, MCIERROR* error) {
  if (s.failCount <= 0 || (s.failMessage != 0 && s.failMessage != message)) return false;
  --s.failCount;
  *error = s.failError;
  return true;
}

}  // namespace

namespace mci {

std::string SynthLibraryName() {
  Guard guard(Mci().lock);
  return Mci().synthLibrary.empty() ? "libfluidsynth.so.3" : Mci().synthLibrary;
}

}  // namespace mci

MCIERROR mciSendCommandA(MCIDEVICEID id, UINT message, DWORD_PTR flags, DWORD_PTR param) {
  const auto f = DWORD(flags);
  // Open and close are handled before the scripted failures, which therefore do not touch them.
  if (message == MCI_OPEN) return Open(f, reinterpret_cast<MCI_OPEN_PARMSA*>(param));
  if (message == MCI_CLOSE) return Close(id);
  MciState& s = Mci();
  // Held through the device's call, so a Close on another thread cannot destroy the device in the
  // middle of a command.
  Guard guard(s.lock);
  auto it = s.devices.find(id);
  if (it == s.devices.end()) return MCIERR_INVALID_DEVICE_ID;
  mci::Device* device = it->second.device.get();
  if (f & MCI_NOTIFY) return MCIERR_UNSUPPORTED_FUNCTION;
  MCIERROR failure;
  // Reached with a valid id and no MCI_NOTIFY; commands refused earlier do not lower the count.
  if (TakeFailure(s, message, &failure)) return failure;
  switch (message) {
    case MCI_STATUS: {
      auto* parms = reinterpret_cast<MCI_STATUS_PARMS*>(param);
      if (!parms) return MCIERR_NULL_PARAMETER_BLOCK;
      // Replaces just the mode, so tests can set it without anything playing; other items go to
      // the device.
      if (s.modeAnswer && (f & MCI_STATUS_ITEM) && parms->dwItem == MCI_STATUS_MODE) {
        parms->dwReturn = s.modeAnswer;
        return 0;
      }
      return device->Status(f, parms);
    }
    case MCI_SET:
      if (!param) return MCIERR_NULL_PARAMETER_BLOCK;
      return device->Set(f, reinterpret_cast<const MCI_SET_PARMS*>(param));
    case MCI_PLAY:
      // Plain play needs no block, since CDAudio::Play reads it only under these two flags.
      if (!param && (f & (MCI_FROM | MCI_TO))) return MCIERR_NULL_PARAMETER_BLOCK;
      return device->Play(f, reinterpret_cast<const MCI_PLAY_PARMS*>(param));
    case MCI_STOP:
      return device->Stop();
    case MCI_PAUSE:
      return device->Pause();
    default:
      return MCIERR_UNRECOGNIZED_COMMAND;
  }
}

// A message of 0 with a count of 2 makes the next two commands to open devices fail, whatever they
// are. A new call replaces the previous script.
void HostFailMciCommands(uint32_t message, uint32_t error, int count) {
  MciState& s = Mci();
  Guard guard(s.lock);
  s.failMessage = message;
  s.failError = error;
  s.failCount = count;
}

void HostSetMciModeAnswer(uint32_t mode) {
  Guard guard(Mci().lock);
  Mci().modeAnswer = mode;
}

void HostSetSynthLibrary(const char* name) {
  Guard guard(Mci().lock);
  Mci().synthLibrary = name ? name : "";
}

// Clears the scripted state alone; open devices and the id count stay as they are.
void HostResetMci() {
  MciState& s = Mci();
  Guard guard(s.lock);
  s.failMessage = 0;
  s.failError = 0;
  s.failCount = 0;
  s.modeAnswer = 0;
  s.synthLibrary.clear();
}
