// DirectSound 8 as the sound bank and the players use it: the sound object,
// static and streaming buffers, duplicates that share their first buffer's
// memory, volume, pan, frequency, the play cursor, locks, position
// notifications and lost buffers.
//
// Rules of this interface:
// - One software mixer in the program plays every buffer. Its output is
//   44100 Hz, 16-bit stereo, chosen by HOST_AUDIO_OUTPUT: "sdl" (the
//   default: SDL audio, real sound), "manual" (nothing plays until a test
//   asks for frames with HostRenderAudio) or "fast" (a thread of its own
//   mixes faster than real time). The output opens with the first sound
//   object and closes with the last one's Release.
// - Buffers hold 8-bit unsigned or 16-bit signed PCM, one or two channels,
//   at any rate from 100 to 200000 Hz; the mixer resamples them linearly.
// - Volume is in hundredths of a decibel, -10000 (silence) to 0. Pan is in
//   hundredths of a decibel too: a positive pan lowers the left side by
//   pan / 100 dB, a negative one the right side. The program's master and
//   wave mixer lines (platform/winmm.h) scale every buffer as well.
// - The play cursor moves as the output takes frames (a chunk at a time with
//   SDL and the fast output). A notification's event is set when the cursor
//   reaches its offset, wrap included; DSBPN_OFFSETSTOP is set on a stop.
// - Lock hands out a copy of the region; Unlock puts it back under the
//   mixer's lock, so the output thread never sees a half-written region.
// - A lost buffer (see HostLoseSoundBuffers) stops and answers
//   DSERR_BUFFERLOST to Play and Lock until Restore; its memory reads as
//   silence after Restore until it is filled again.
// - Methods return DS_OK or a DSERR_ code. Any thread may call them.
#pragma once

#include <cstdint>

#include "platform/directinput.h"  // GUID
#include "platform/win32.h"

// ---- results ----------------------------------------------------------------
#define DS_OK S_OK
#define DSERR_GENERIC ((HRESULT)0x80004005u)
#define DSERR_INVALIDPARAM ((HRESULT)0x80070057u)
#define DSERR_OUTOFMEMORY ((HRESULT)0x8007000Eu)
#define DSERR_NOINTERFACE ((HRESULT)0x80004002u)
#define DSERR_UNSUPPORTED ((HRESULT)0x80004001u)
#define DSERR_ALLOCATED ((HRESULT)0x8878000Au)
#define DSERR_CONTROLUNAVAIL ((HRESULT)0x8878001Eu)
#define DSERR_INVALIDCALL ((HRESULT)0x88780032u)
#define DSERR_PRIOLEVELNEEDED ((HRESULT)0x88780046u)
#define DSERR_BADFORMAT ((HRESULT)0x88780064u)
#define DSERR_NODRIVER ((HRESULT)0x88780078u)
#define DSERR_BUFFERLOST ((HRESULT)0x88780096u)

// ---- cooperative levels -------------------------------------------------------
#define DSSCL_NORMAL 0x00000001u
#define DSSCL_PRIORITY 0x00000002u

// ---- buffer description flags -------------------------------------------------
#define DSBCAPS_PRIMARYBUFFER 0x00000001u
#define DSBCAPS_STATIC 0x00000002u
#define DSBCAPS_LOCHARDWARE 0x00000004u
#define DSBCAPS_LOCSOFTWARE 0x00000008u
#define DSBCAPS_CTRLFREQUENCY 0x00000020u
#define DSBCAPS_CTRLPAN 0x00000040u
#define DSBCAPS_CTRLVOLUME 0x00000080u
#define DSBCAPS_CTRLPOSITIONNOTIFY 0x00000100u
#define DSBCAPS_GLOBALFOCUS 0x00008000u
#define DSBCAPS_GETCURRENTPOSITION2 0x00010000u

#define DSBPLAY_LOOPING 0x00000001u

#define DSBSTATUS_PLAYING 0x00000001u
#define DSBSTATUS_BUFFERLOST 0x00000002u
#define DSBSTATUS_LOOPING 0x00000004u

#define DSBLOCK_FROMWRITECURSOR 0x00000001u
#define DSBLOCK_ENTIREBUFFER 0x00000002u

#define DSBVOLUME_MIN (-10000)
#define DSBVOLUME_MAX 0
#define DSBPAN_LEFT (-10000)
#define DSBPAN_RIGHT 10000
#define DSBFREQUENCY_ORIGINAL 0
#define DSBFREQUENCY_MIN 100
#define DSBFREQUENCY_MAX 200000
#define DSBSIZE_MIN 4
#define DSBSIZE_MAX 0x0FFFFFFF

#define DSBPN_OFFSETSTOP 0xFFFFFFFFu
#define DSBNOTIFICATIONS_MAX 100000

#define WAVE_FORMAT_PCM 1

extern const GUID IID_IDirectSound8;
extern const GUID IID_IDirectSoundNotify;
extern const GUID DSDEVID_DefaultPlayback;

// ---- records ----------------------------------------------------------------
struct WAVEFORMATEX {
  WORD wFormatTag;
  WORD nChannels;
  DWORD nSamplesPerSec;
  DWORD nAvgBytesPerSec;
  WORD nBlockAlign;
  WORD wBitsPerSample;
  WORD cbSize;
};

struct DSBUFFERDESC {
  DWORD dwSize;
  DWORD dwFlags;
  DWORD dwBufferBytes;  // DSBSIZE_MIN..DSBSIZE_MAX, whole frames
  DWORD dwReserved;
  const WAVEFORMATEX* lpwfxFormat;
  GUID guid3DAlgorithm;
};

struct DSBPOSITIONNOTIFY {
  DWORD dwOffset;  // bytes, or DSBPN_OFFSETSTOP
  HANDLE hEventNotify;
};

// ---- interfaces ---------------------------------------------------------------
// Each object is made by its creator and ended by its last Release.

struct IDirectSoundNotify {
  // Replaces the buffer's list (count 0 clears it); offsets need not be
  // sorted. Only while the buffer is stopped.
  HRESULT SetNotificationPositions(DWORD count, const DSBPOSITIONNOTIFY* positions);
  uint32_t AddRef();
  uint32_t Release();

 protected:
  IDirectSoundNotify() = default;
  ~IDirectSoundNotify() = default;
};

struct IDirectSoundBuffer {
  // The play cursor and the write cursor, in bytes; either may be null.
  HRESULT GetCurrentPosition(DWORD* play, DWORD* write);
  HRESULT GetFormat(WAVEFORMATEX* format, DWORD size, DWORD* written);
  HRESULT GetVolume(LONG* volume);
  HRESULT GetPan(LONG* pan);
  HRESULT GetFrequency(DWORD* frequency);
  HRESULT GetStatus(DWORD* status);
  // Two regions when offset + bytes runs past the end: the second starts at
  // the buffer's beginning (second pointer null and length 0 otherwise).
  HRESULT Lock(DWORD offset, DWORD bytes, void** first, DWORD* firstBytes, void** second, DWORD* secondBytes,
               DWORD flags);
  HRESULT Unlock(void* first, DWORD firstBytes, void* second, DWORD secondBytes);
  HRESULT Play(DWORD reserved, DWORD priority, DWORD flags);
  HRESULT Stop();
  // Bytes from the start, rounded down to a whole frame; below the size.
  HRESULT SetCurrentPosition(DWORD position);
  HRESULT SetVolume(LONG volume);
  HRESULT SetPan(LONG pan);
  // DSBFREQUENCY_ORIGINAL or 100..200000 Hz.
  HRESULT SetFrequency(DWORD frequency);
  HRESULT Restore();
  // IID_IDirectSoundNotify, for buffers made with CTRLPOSITIONNOTIFY.
  HRESULT QueryInterface(const GUID& interfaceId, void** object);
  uint32_t AddRef();
  uint32_t Release();

 protected:
  IDirectSoundBuffer() = default;
  ~IDirectSoundBuffer() = default;
};

struct IDirectSound8 {
  HRESULT CreateSoundBuffer(const DSBUFFERDESC* desc, IDirectSoundBuffer** buffer, void* outer);
  // The copy shares the original's memory and format and starts stopped at
  // position 0 with the original's volume, pan and frequency.
  HRESULT DuplicateSoundBuffer(IDirectSoundBuffer* original, IDirectSoundBuffer** duplicate);
  HRESULT SetCooperativeLevel(HWND window, DWORD level);
  uint32_t AddRef();
  uint32_t Release();

 protected:
  IDirectSound8() = default;
  ~IDirectSound8() = default;
};

typedef HRESULT (*DirectSoundCreate8Proc)(const GUID* device, IDirectSound8** object, void* outer);

// The library: null when "DSOUND.DLL" is not there; the entry is looked up by
// name ("DirectSoundCreate8") and may be missing too (HostSetDirectSoundLibrary).
void* LoadDirectSoundLibrary(const char* name);
DirectSoundCreate8Proc GetDirectSoundEntry(void* library, const char* entryName);
void FreeDirectSoundLibrary(void* library);
