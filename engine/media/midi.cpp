// MIDI music through the sequencer device of the media control interface.
#include "engine/media/midi.h"

#include "platform/winmm.h"

namespace {

struct MidiModule {
  MCIDEVICEID device = 0;  // 0: not open
};

MidiModule state;

// Stores the code in the shared error word, so one return statement both records and reports it.
int32_t Result(int32_t value) { return SetSoundError(value); }

// Speaks to the open device, so callers test state.device first. OpenMIDI calls MCI directly,
// having no device number yet.
bool Command(UINT message, DWORD flags, void* parms) {
  return mciSendCommandA(state.device, message, flags, reinterpret_cast<DWORD_PTR>(parms)) == 0;
}

}  // namespace

int32_t OpenMIDI(const char* file) {
  if (state.device) return Result(kSoundMIDIAlreadyOpen);
  if (!file) return Result(kSoundMIDICommandFailed);
  MCI_OPEN_PARMSA open = {};
  // MCI_OPEN_TYPE_ID makes MCI read this pointer field as a numeric device type, not as a string.
  open.lpstrDeviceType = reinterpret_cast<const char*>(uintptr_t(MCI_DEVTYPE_SEQUENCER));
  open.lpstrElementName = file;
  if (mciSendCommandA(0, MCI_OPEN, MCI_OPEN_TYPE | MCI_OPEN_TYPE_ID | MCI_OPEN_ELEMENT,
                      reinterpret_cast<DWORD_PTR>(&open)) != 0)
    return Result(kSoundMIDICommandFailed);
  // Set only after success, so a failed open leaves 0 and OpenMIDI can be tried again.
  state.device = open.wDeviceID;
  return Result(kSoundOk);
}

void CloseMIDI() {
  if (!state.device) return;
  MCI_GENERIC_PARMS close = {};
  (void)Command(MCI_CLOSE, MCI_WAIT, &close);
  // Forgotten even if the close was refused, so that a later OpenMIDI is not turned away.
  state.device = 0;
  SetSoundError(kSoundOk);
}

int32_t PlayMIDI() {
  if (!state.device) return Result(kSoundMIDINotOpen);
  MCI_PLAY_PARMS play = {};
  // Counts only because MCI_FROM is passed; without that flag play would go on from the current
  // position.
  play.dwFrom = 0;
  return Result(Command(MCI_PLAY, MCI_FROM, &play) ? kSoundOk : kSoundMIDICommandFailed);
}

int32_t StopMIDI() {
  if (!state.device) return Result(kSoundMIDINotOpen);
  MCI_GENERIC_PARMS stop = {};
  return Result(Command(MCI_STOP, MCI_WAIT, &stop) ? kSoundOk : kSoundMIDICommandFailed);
}

int32_t GetMIDIStatus(int32_t* out) {
  if (!state.device) return Result(kSoundMIDINotOpen);
  MCI_STATUS_PARMS status = {};
  status.dwItem = MCI_STATUS_MODE;
  if (!Command(MCI_STATUS, MCI_STATUS_ITEM, &status)) return Result(kSoundMIDICommandFailed);
  const DWORD_PTR mode = status.dwReturn;
  const int32_t s = mode == MCI_MODE_STOP ? kCDAudioStopped
                    : mode == MCI_MODE_PLAY ? kCDAudioPlaying
                    : mode == MCI_MODE_PAUSE ? kCDAudioPaused
                                             : kCDAudioOther;
  if (out) *out = s;
  // The answer is a state, not an error code, so the word is cleared separately.
  SetSoundError(kSoundOk);
  return s;
}
