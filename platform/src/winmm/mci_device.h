// What the MCI command table (mci_commands.cpp) asks of each kind of device
// (mci_cdaudio.cpp, mci_sequencer.cpp).
//
// The table calls a device under its own lock, one command at a time. A
// device that plays renders through a pulled voice of the sound mixer
// (sound_internal.h); what that voice reads is guarded by HostSoundLock.
#pragma once

#include <memory>
#include <string>

#include "platform/winmm.h"

namespace mci {

class Device {
 public:
  virtual ~Device() = default;
  virtual MCIERROR Status(DWORD flags, MCI_STATUS_PARMS* parms) = 0;
  virtual MCIERROR Set(DWORD flags, const MCI_SET_PARMS* parms) = 0;
  // parms may be null when neither MCI_FROM nor MCI_TO is given.
  virtual MCIERROR Play(DWORD flags, const MCI_PLAY_PARMS* parms) = 0;
  virtual MCIERROR Stop() = 0;
  virtual MCIERROR Pause() = 0;
};

// element: null (the first CD drive), or "D:" or "D:\".
std::unique_ptr<Device> OpenCDAudioDevice(const char* element, MCIERROR* error);
// element: the MIDI file's Windows-form path.
std::unique_ptr<Device> OpenSequencerDevice(const char* element, MCIERROR* error);

// The synthesizer library's file name (HostSetSynthLibrary).
std::string SynthLibraryName();

}  // namespace mci
