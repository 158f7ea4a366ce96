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
// - A wave-out handle's mixer is that one (see the wave-out part below).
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
// WAVERR_STILLPLAYING while written blocks have not been played or reset.
MMRESULT waveOutClose(HWAVEOUT waveOut);

// ---- wave out: blocks played through the sound mixer ---------------------------
//
// Rules of this part:
// - An open wave-out handle is a voice of the program's sound mixer under
//   the wave line; from its first write until it closes it holds a sound
//   object, so the mixer's output runs (platform/directsound.h). Written blocks play in order, resampled
//   linearly to the mixer's rate; a block is done (WHDR_DONE) once its last
//   frame has been mixed.
// - With CALLBACK_FUNCTION the callback gets WOM_DONE for each block on the
//   mixer's thread, under the mixer's lock: it may only note the block (set
//   a flag, signal an event) and must call no wave-out or sound function.
//   WOM_OPEN and WOM_CLOSE come on the caller's thread.
// - waveOutReset marks every queued block done (with its WOM_DONE) at once.
typedef void (*LPWAVECALLBACK)(HWAVEOUT waveOut, UINT message, DWORD_PTR instance, DWORD_PTR param1,
                               DWORD_PTR param2);

#define WAVERR_STILLPLAYING 33u
#define WAVERR_UNPREPARED 34u

#define WOM_OPEN 0x3BB
#define WOM_CLOSE 0x3BC
#define WOM_DONE 0x3BD

#define WHDR_DONE 0x00000001u
#define WHDR_PREPARED 0x00000002u
#define WHDR_BEGINLOOP 0x00000004u
#define WHDR_ENDLOOP 0x00000008u
#define WHDR_INQUEUE 0x00000010u

struct WAVEHDR {
  char* lpData;
  DWORD dwBufferLength;  // bytes, whole frames
  DWORD dwBytesRecorded;
  DWORD_PTR dwUser;
  DWORD dwFlags;
  DWORD dwLoops;
  WAVEHDR* lpNext;
  DWORD_PTR reserved;
};

MMRESULT waveOutPrepareHeader(HWAVEOUT waveOut, WAVEHDR* header, UINT size);
// WAVERR_STILLPLAYING while the block is queued.
MMRESULT waveOutUnprepareHeader(HWAVEOUT waveOut, WAVEHDR* header, UINT size);
// Queues a prepared block; WAVERR_UNPREPARED when it is not.
MMRESULT waveOutWrite(HWAVEOUT waveOut, WAVEHDR* header, UINT size);
MMRESULT waveOutReset(HWAVEOUT waveOut);

// ---- the media control interface: CD audio and the MIDI sequencer ----------
//
// Rules of this part:
// - Two kinds of device open by type id: the cdaudio device (516) plays the
//   audio tracks of a CD drive's folder (HOST_DRIVES): files TrackNN.wav or
//   TrackNN.ogg, 44100 Hz, 16-bit (or 8-bit WAVE), one or two channels,
//   stand for track NN; a number up to the highest one without such a file
//   is a data track (TrackNN.iso or .bin gives its length, 2048 bytes a
//   sector), and so is a track file that cannot be played (another rate or
//   format). A drive whose folder is missing or empty has no disc. The
//   sequencer (523) plays a Standard MIDI File through the synthesizer
//   library with a General MIDI soundfont (HOST_SOUNDFONT, platform/hostctl.h).
// - Both play into the program's sound mixer (platform/directsound.h): the
//   CD under the compact-disc mixer line, the sequencer under the
//   synthesizer line. A device holds a sound object while open, so its
//   output runs even when nothing else plays.
// - Positions and lengths follow the device's time format: milliseconds,
//   MSF (minute in the lowest byte, 75 frames a second) or, on the CD, TMSF
//   (track in the lowest byte, relative to that track). Lengths asked for in
//   TMSF come back in MSF. A CD's first track starts at 00:02:00. The
//   sequencer keeps milliseconds and plays from the start (MCI_FROM 0) or on
//   from a pause, to the file's end.
// - Play is never waited for; MCI_NOTIFY is refused (MCIERR_UNSUPPORTED_FUNCTION).
// - Results are 0 or an MCIERR_ code. Any thread may call them.
typedef UINT MCIDEVICEID;
typedef DWORD MCIERROR;

#define MCI_OPEN 0x0803u
#define MCI_CLOSE 0x0804u
#define MCI_PLAY 0x0806u
#define MCI_STOP 0x0808u
#define MCI_PAUSE 0x0809u
#define MCI_SET 0x080Du
#define MCI_STATUS 0x0814u

#define MCI_NOTIFY 0x00000001u
#define MCI_WAIT 0x00000002u
#define MCI_FROM 0x00000004u
#define MCI_TO 0x00000008u
#define MCI_TRACK 0x00000010u

#define MCI_OPEN_SHAREABLE 0x00000100u
#define MCI_OPEN_ELEMENT 0x00000200u
#define MCI_OPEN_ALIAS 0x00000400u
#define MCI_OPEN_TYPE_ID 0x00001000u
#define MCI_OPEN_TYPE 0x00002000u

#define MCI_STATUS_ITEM 0x00000100u
#define MCI_SET_TIME_FORMAT 0x00000400u

#define MCI_STATUS_LENGTH 0x00000001u
#define MCI_STATUS_POSITION 0x00000002u
#define MCI_STATUS_NUMBER_OF_TRACKS 0x00000003u
#define MCI_STATUS_MODE 0x00000004u
#define MCI_STATUS_MEDIA_PRESENT 0x00000005u
#define MCI_STATUS_TIME_FORMAT 0x00000006u
#define MCI_STATUS_READY 0x00000007u
#define MCI_STATUS_CURRENT_TRACK 0x00000008u
#define MCI_CDA_STATUS_TYPE_TRACK 0x00004001u
#define MCI_CDA_TRACK_AUDIO 1088u
#define MCI_CDA_TRACK_OTHER 1089u

#define MCI_MODE_NOT_READY 524u
#define MCI_MODE_STOP 525u
#define MCI_MODE_PLAY 526u
#define MCI_MODE_RECORD 527u
#define MCI_MODE_SEEK 528u
#define MCI_MODE_PAUSE 529u
#define MCI_MODE_OPEN 530u

#define MCI_FORMAT_MILLISECONDS 0u
#define MCI_FORMAT_MSF 2u
#define MCI_FORMAT_TMSF 10u

#define MCI_DEVTYPE_CD_AUDIO 516u
#define MCI_DEVTYPE_SEQUENCER 523u

#define MCIERR_BASE 256u
#define MCIERR_INVALID_DEVICE_ID (MCIERR_BASE + 1)
#define MCIERR_UNRECOGNIZED_COMMAND (MCIERR_BASE + 5)
#define MCIERR_HARDWARE (MCIERR_BASE + 6)
#define MCIERR_INVALID_DEVICE_NAME (MCIERR_BASE + 7)
#define MCIERR_OUT_OF_MEMORY (MCIERR_BASE + 8)
#define MCIERR_CANNOT_LOAD_DRIVER (MCIERR_BASE + 10)
#define MCIERR_MISSING_PARAMETER (MCIERR_BASE + 17)
#define MCIERR_UNSUPPORTED_FUNCTION (MCIERR_BASE + 18)
#define MCIERR_FILE_NOT_FOUND (MCIERR_BASE + 19)
#define MCIERR_DEVICE_NOT_READY (MCIERR_BASE + 20)
#define MCIERR_OUTOFRANGE (MCIERR_BASE + 26)
#define MCIERR_FLAGS_NOT_COMPATIBLE (MCIERR_BASE + 28)
#define MCIERR_DUPLICATE_ALIAS (MCIERR_BASE + 33)
#define MCIERR_BAD_TIME_FORMAT (MCIERR_BASE + 37)
#define MCIERR_INVALID_FILE (MCIERR_BASE + 40)
#define MCIERR_NULL_PARAMETER_BLOCK (MCIERR_BASE + 41)
#define MCIERR_DEVICE_NOT_INSTALLED (MCIERR_BASE + 50)

#define MCI_MAKE_MSF(m, s, f) ((DWORD)(((BYTE)(m) | ((WORD)(s) << 8)) | (((DWORD)(BYTE)(f)) << 16)))
#define MCI_MSF_MINUTE(msf) ((BYTE)(msf))
#define MCI_MSF_SECOND(msf) ((BYTE)(((WORD)(msf)) >> 8))
#define MCI_MSF_FRAME(msf) ((BYTE)((msf) >> 16))
#define MCI_MAKE_TMSF(t, m, s, f) \
  ((DWORD)(((BYTE)(t) | ((WORD)(m) << 8)) | (((DWORD)(BYTE)(s) | ((WORD)(f) << 8)) << 16)))
#define MCI_TMSF_TRACK(tmsf) ((BYTE)(tmsf))
#define MCI_TMSF_MINUTE(tmsf) ((BYTE)(((WORD)(tmsf)) >> 8))
#define MCI_TMSF_SECOND(tmsf) ((BYTE)((tmsf) >> 16))
#define MCI_TMSF_FRAME(tmsf) ((BYTE)((tmsf) >> 24))

struct MCI_GENERIC_PARMS {
  DWORD_PTR dwCallback;
};

// lpstrDeviceType holds the type id itself with MCI_OPEN_TYPE_ID.
struct MCI_OPEN_PARMSA {
  DWORD_PTR dwCallback;
  MCIDEVICEID wDeviceID;  // the opened device's id
  const char* lpstrDeviceType;
  const char* lpstrElementName;  // a drive ("D:" or "D:\") or a file, Windows form
  const char* lpstrAlias;
};

struct MCI_STATUS_PARMS {
  DWORD_PTR dwCallback;
  DWORD_PTR dwReturn;
  DWORD dwItem;
  DWORD dwTrack;
};

struct MCI_SET_PARMS {
  DWORD_PTR dwCallback;
  DWORD dwTimeFormat;
  DWORD dwAudio;
};

struct MCI_PLAY_PARMS {
  DWORD_PTR dwCallback;
  DWORD dwFrom;
  DWORD dwTo;
};

// param points at the command's record (MCI_OPEN_PARMSA for MCI_OPEN, ...).
MCIERROR mciSendCommandA(MCIDEVICEID device, UINT message, DWORD_PTR flags, DWORD_PTR param);

// ---- multimedia timers ------------------------------------------------------
// Each timer has a thread of its own that calls the callback at the period
// (TIME_PERIODIC) or once (TIME_ONESHOT). The resolution is not used.
// - timeKillEvent from the timer's own callback only marks the timer dead:
//   its thread ends after the callback returns. From any other thread it
//   returns after the thread ended, so no callback runs after it.
// - Under the virtual clock ticks fall due by virtual time: a clock advance
//   (a sleep, a wait, a pump) returns after every tick it made due has run.
#define TIME_ONESHOT 0x0000u
#define TIME_PERIODIC 0x0001u
#define TIMERR_NOERROR 0u

typedef void (*LPTIMECALLBACK)(UINT timerId, UINT message, DWORD_PTR user, DWORD_PTR reserved1, DWORD_PTR reserved2);

// The timer's id, or 0 when it was not made (period 0, no callback).
MMRESULT timeSetEvent(UINT delayMs, UINT resolutionMs, LPTIMECALLBACK callback, DWORD_PTR user, UINT flags);
// TIMERR_NOERROR, or MMSYSERR_INVALPARAM for an unknown or dead timer.
MMRESULT timeKillEvent(UINT timerId);
