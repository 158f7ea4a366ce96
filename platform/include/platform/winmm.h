// The multimedia calls of the program's mixer: the mixer lines and the
// wave-out open that finds the mixer of the wave-out device.
//
// Rules of this interface:
// - There is one mixer, kept inside the program; nothing here touches the
//   desktop's volume. Its speakers destination (the master line) has three
//   sources: wave out, compact disc and synthesizer. Every line is stereo
//   with one volume control of range 0..65535, at 65535 when the program
//   starts (HostConfigureMixerLine changes that for tests).
// - The master line times a source's line scales every sound of that
//   source: the sound buffers (platform/directsound.h) are the wave line's.
// - A set of a control's values posts MM_MIXM_CONTROL_CHANGE (wParam the
//   mixer handle, lParam the control id) to the window given to mixerOpen
//   with CALLBACK_WINDOW, to every such open handle.
// - waveOutOpen only checks the format and gives a handle whose mixer is
//   that one; nothing is played through it.
// - Any thread may call these.
#pragma once

#include <cstdint>

#include "platform/win32.h"

typedef uint32_t MMRESULT;
typedef uintptr_t DWORD_PTR;

struct HostMixer;
struct HostWaveOut;
typedef HostMixer* HMIXER;
typedef void* HMIXEROBJ;
typedef HostWaveOut* HWAVEOUT;

#define MMSYSERR_NOERROR 0u
#define MMSYSERR_ERROR 1u
#define MMSYSERR_BADDEVICEID 2u
#define MMSYSERR_ALLOCATED 4u
#define MMSYSERR_INVALHANDLE 5u
#define MMSYSERR_NODRIVER 6u
#define MMSYSERR_NOMEM 7u
#define MMSYSERR_INVALFLAG 10u
#define MMSYSERR_INVALPARAM 11u
#define MIXERR_INVALLINE 1024u
#define MIXERR_INVALCONTROL 1025u
#define WAVERR_BADFORMAT 32u

#define MM_MIXM_LINE_CHANGE 0x3D0
#define MM_MIXM_CONTROL_CHANGE 0x3D1

#define CALLBACK_NULL 0x00000000u
#define CALLBACK_WINDOW 0x00010000u
#define CALLBACK_FUNCTION 0x00030000u
#define WAVE_ALLOWSYNC 0x0002u
#define WAVE_MAPPER ((UINT)-1)

#define MIXER_OBJECTF_MIXER 0x00000000u
#define MIXER_OBJECTF_HMIXER 0x80000000u
#define MIXER_OBJECTF_WAVEOUT 0x10000000u
#define MIXER_OBJECTF_HWAVEOUT 0x90000000u

#define MIXER_GETLINEINFOF_DESTINATION 0x00000000u
#define MIXER_GETLINEINFOF_SOURCE 0x00000001u
#define MIXER_GETLINEINFOF_LINEID 0x00000002u
#define MIXER_GETLINEINFOF_COMPONENTTYPE 0x00000003u

#define MIXER_GETLINECONTROLSF_ALL 0x00000000u
#define MIXER_GETLINECONTROLSF_ONEBYID 0x00000001u
#define MIXER_GETLINECONTROLSF_ONEBYTYPE 0x00000002u

#define MIXER_GETCONTROLDETAILSF_VALUE 0x00000000u
#define MIXER_SETCONTROLDETAILSF_VALUE 0x00000000u

#define MIXERLINE_COMPONENTTYPE_DST_SPEAKERS 4u
#define MIXERLINE_COMPONENTTYPE_SRC_SYNTHESIZER 0x1004u
#define MIXERLINE_COMPONENTTYPE_SRC_COMPACTDISC 0x1005u
#define MIXERLINE_COMPONENTTYPE_SRC_WAVEOUT 0x1008u
#define MIXERCONTROL_CONTROLTYPE_VOLUME 0x50030001u

#define MAXPNAMELEN 32
#define MIXER_SHORT_NAME_CHARS 16
#define MIXER_LONG_NAME_CHARS 64

struct WAVEFORMATEX;

struct MIXERCAPSA {
  WORD wMid;
  WORD wPid;
  UINT vDriverVersion;
  char szPname[MAXPNAMELEN];
  DWORD fdwSupport;
  DWORD cDestinations;
};

struct MIXERLINEA {
  DWORD cbStruct;
  DWORD dwDestination;
  DWORD dwSource;
  DWORD dwLineID;
  DWORD fdwLine;
  DWORD_PTR dwUser;
  DWORD dwComponentType;
  DWORD cChannels;
  DWORD cConnections;
  DWORD cControls;
  char szShortName[MIXER_SHORT_NAME_CHARS];
  char szName[MIXER_LONG_NAME_CHARS];
};

struct MIXERCONTROLA {
  DWORD cbStruct;
  DWORD dwControlID;
  DWORD dwControlType;
  DWORD fdwControl;
  DWORD cMultipleItems;
  char szShortName[MIXER_SHORT_NAME_CHARS];
  char szName[MIXER_LONG_NAME_CHARS];
  DWORD dwMinimum;  // the control's bounds
  DWORD dwMaximum;
  DWORD cSteps;
};

struct MIXERLINECONTROLSA {
  DWORD cbStruct;
  DWORD dwLineID;
  DWORD dwControl;  // the control type (ONEBYTYPE) or id (ONEBYID)
  DWORD cControls;
  DWORD cbmxctrl;
  MIXERCONTROLA* pamxctrl;
};

struct MIXERCONTROLDETAILS {
  DWORD cbStruct;
  DWORD dwControlID;
  DWORD cChannels;
  DWORD cMultipleItems;
  DWORD cbDetails;
  void* paDetails;
};

struct MIXERCONTROLDETAILS_UNSIGNED {
  DWORD dwValue;
};

UINT mixerGetNumDevs();
// CALLBACK_WINDOW: callback is the window (an HWND) that gets the change
// messages; CALLBACK_NULL: none.
MMRESULT mixerOpen(HMIXER* mixer, UINT id, DWORD_PTR callback, DWORD_PTR instance, DWORD flags);
MMRESULT mixerClose(HMIXER mixer);
MMRESULT mixerGetDevCapsA(UINT id, MIXERCAPSA* caps, UINT size);
// MIXER_OBJECTF_HWAVEOUT: the mixer of a wave-out handle.
MMRESULT mixerGetID(HMIXEROBJ object, UINT* id, DWORD flags);
// By component type, destination or line id; object is an open HMIXER
// (MIXER_OBJECTF_HMIXER) or a mixer id.
MMRESULT mixerGetLineInfoA(HMIXEROBJ object, MIXERLINEA* line, DWORD flags);
MMRESULT mixerGetLineControlsA(HMIXEROBJ object, MIXERLINECONTROLSA* controls, DWORD flags);
// One MIXERCONTROLDETAILS_UNSIGNED per channel (cChannels 1 sets or reads
// both channels as one).
MMRESULT mixerGetControlDetailsA(HMIXEROBJ object, MIXERCONTROLDETAILS* details, DWORD flags);
MMRESULT mixerSetControlDetails(HMIXEROBJ object, MIXERCONTROLDETAILS* details, DWORD flags);

// PCM, 8 or 16 bits, 1 or 2 channels, 8000..48000 Hz.
MMRESULT waveOutOpen(HWAVEOUT* waveOut, UINT device, const WAVEFORMATEX* format, DWORD_PTR callback,
                     DWORD_PTR instance, DWORD flags);
MMRESULT waveOutClose(HWAVEOUT waveOut);
