// CD audio through the cdaudio device of the media control interface.
//
// The track queries set the MSF time format first: after a play, pause or
// resume the device is left in TMSF, where a position's lowest byte is the
// track, not the minute.
#include "engine/media/cd_audio.h"

#include <cstdio>

#include "platform/winmm.h"

namespace {

// OpenCDAudio tries these in order; the null entry opens without an alias, and the named ones are
// tried when that is refused.
constexpr const char* kAliases[] = {nullptr, "QZ-DX8-CD-ENGINE", "QZ-DX8-CD-ENGINE2"};

// Counted from the start of the track, not of the disc. Tracks are numbered from 1, which leaves 0
// free to mark an empty record.
struct PausePosition {
  int32_t track = 0;  // 0: none kept
  int32_t minute = 0, second = 0, frame = 0;
};

struct CDAudioModule {
  MCIDEVICEID device = 0;  // 0: not open
  PausePosition pause;
};

CDAudioModule state;

int32_t Result(int32_t value) { return SetSoundError(value); }

// Goes to the open device, so MCI_OPEN, which has no device yet, is sent directly in TryOpen.
// parms must be the structure that belongs to the message.
bool Command(UINT message, DWORD flags, void* parms) {
  return mciSendCommandA(state.device, message, flags, reinterpret_cast<DWORD_PTR>(parms)) == 0;
}

bool SetTimeFormat(DWORD format) {
  MCI_SET_PARMS set = {};
  set.dwTimeFormat = format;
  return Command(MCI_SET, MCI_SET_TIME_FORMAT, &set);
}

// Track 0 leaves out MCI_TRACK and so asks about the whole device: MCI_STATUS_POSITION then gives
// the current position instead of a track's start. *answer is written only on success.
bool AskStatus(DWORD item, DWORD track, DWORD_PTR* answer) {
  MCI_STATUS_PARMS status = {};
  status.dwItem = item;
  status.dwTrack = track;
  if (!Command(MCI_STATUS, MCI_STATUS_ITEM | (track ? MCI_TRACK : 0u), &status)) return false;
  *answer = status.dwReturn;
  return true;
}

bool TryOpen(const char* element, const char* alias) {
  MCI_OPEN_PARMSA open = {};
  // With MCI_OPEN_TYPE_ID this field carries a device type number, not a pointer to text.
  open.lpstrDeviceType = reinterpret_cast<const char*>(uintptr_t(MCI_DEVTYPE_CD_AUDIO));
  open.lpstrElementName = element;
  open.lpstrAlias = alias;
  DWORD flags = MCI_OPEN_TYPE | MCI_OPEN_TYPE_ID | MCI_OPEN_SHAREABLE;
  // MCI reads the element and alias fields only when their flags are set, so a null one has to
  // leave its flag out.
  if (element) flags |= MCI_OPEN_ELEMENT;
  if (alias) flags |= MCI_OPEN_ALIAS;
  if (mciSendCommandA(0, MCI_OPEN, flags, reinterpret_cast<DWORD_PTR>(&open)) != 0) return false;
  state.device = open.wDeviceID;
  return true;
}

// An MSF query of a track, split into its three parts.
int32_t TrackMSF(DWORD item, int32_t track, int32_t* minute, int32_t* second, int32_t* frame) {
  if (!state.device) return Result(kSoundCDNotOpen);
  DWORD_PTR msf = 0;
  // The test for track 1 keeps 0 from reaching AskStatus, where it would turn the query into one
  // about the whole disc. The format is set before the query because it decides how the answer is
  // packed.
  if (track < 1 || !SetTimeFormat(MCI_FORMAT_MSF) || !AskStatus(item, DWORD(track), &msf))
    return Result(kSoundCDCommandFailed);
  if (minute) *minute = MCI_MSF_MINUTE(msf);
  if (second) *second = MCI_MSF_SECOND(msf);
  if (frame) *frame = MCI_MSF_FRAME(msf);
  return Result(kSoundOk);
}

// Returns as soon as play has begun, since MCI_WAIT is not given. The kept pause position is
// dropped only after the device accepted the play, so a refused resume can be tried again.
int32_t PlayTMSF(DWORD from, DWORD to) {
  MCI_PLAY_PARMS play = {};
  play.dwFrom = from;
  play.dwTo = to;
  if (!SetTimeFormat(MCI_FORMAT_TMSF) || !Command(MCI_PLAY, MCI_FROM | MCI_TO, &play))
    return Result(kSoundCDCommandFailed);
  state.pause = PausePosition{};
  return Result(kSoundOk);
}

}  // namespace

int32_t OpenCDAudio(char drive) {
  if (state.device) return Result(kSoundCDAlreadyOpen);
  if (drive) {
    // Four bytes hold the longer form exactly: letter, colon, backslash and the closing null. With
    // three aliases for each form, up to six opens are tried.
    char elements[2][4];
    std::snprintf(elements[0], sizeof elements[0], "%c:", drive);
    std::snprintf(elements[1], sizeof elements[1], "%c:\\", drive);
    for (const char* element : elements)
      for (const char* alias : kAliases)
        if (TryOpen(element, alias)) {
          state.pause = PausePosition{};
          return Result(kSoundOk);
        }
  } else {
    // The default drive has just one form, so the whole alias list is gone through twice before
    // giving up.
    for (int round = 0; round < 2; ++round)
      for (const char* alias : kAliases)
        if (TryOpen(nullptr, alias)) {
          state.pause = PausePosition{};
          return Result(kSoundOk);
        }
  }
  return Result(kSoundCDCommandFailed);
}

void CloseCDAudio(int32_t stopFirst) {
  if (!state.device) return;
  if (stopFirst) (void)StopCDAudio();
  MCI_GENERIC_PARMS close = {};
  (void)Command(MCI_CLOSE, MCI_WAIT, &close);
  // Cleared even when the device refused the close, so that OpenCDAudio can be called again.
  // Likewise a failed stop does not show in the error word, which ends as kSoundOk.
  state.device = 0;
  state.pause = PausePosition{};
  SetSoundError(kSoundOk);
}

int32_t GetCDTrackCount(int32_t* count) {
  if (!state.device) return Result(kSoundCDNotOpen);
  DWORD_PTR tracks = 0;
  if (!AskStatus(MCI_STATUS_NUMBER_OF_TRACKS, 0, &tracks)) return Result(kSoundCDCommandFailed);
  if (count) *count = int32_t(tracks);
  // The count does not go through Result, which would store it in the shared word as if it were an
  // error code.
  SetSoundError(kSoundOk);
  return int32_t(tracks);
}

int32_t GetCDTrackStart(int32_t track, int32_t* minute, int32_t* second, int32_t* frame) {
  return TrackMSF(MCI_STATUS_POSITION, track, minute, second, frame);
}

int32_t GetCDTrackLength(int32_t track, int32_t* minute, int32_t* second, int32_t* frame) {
  return TrackMSF(MCI_STATUS_LENGTH, track, minute, second, frame);
}

int32_t IsCDTrackAudio(int32_t track, int32_t* audio) {
  if (!state.device) return Result(kSoundCDNotOpen);
  DWORD_PTR type = 0;
  // No time format is set here because the answer is a type constant, not a position. The return
  // value only tells success; the answer itself is in *audio.
  if (track < 1 || !AskStatus(MCI_CDA_STATUS_TYPE_TRACK, DWORD(track), &type)) return Result(kSoundCDCommandFailed);
  if (audio) *audio = type == MCI_CDA_TRACK_AUDIO ? 1 : 0;
  return Result(kSoundOk);
}

// A TMSF position counts from the start of its track, so the track's length is also its end. Track
// 3 with a length of 4:10:20 plays from 3:0:0:0 to 3:4:10:20. The length query leaves the device
// in MSF, and PlayTMSF switches it back.
int32_t PlayCDTrack(int32_t track) {
  int32_t minute = 0, second = 0, frame = 0;
  int32_t r = GetCDTrackLength(track, &minute, &second, &frame);
  if (r < 0) return r;
  return PlayTMSF(MCI_MAKE_TMSF(track, 0, 0, 0), MCI_MAKE_TMSF(track, minute, second, frame));
}

int32_t StopCDAudio() {
  if (!state.device) return Result(kSoundCDNotOpen);
  MCI_GENERIC_PARMS stop = {};
  if (!Command(MCI_STOP, MCI_WAIT, &stop)) return Result(kSoundCDCommandFailed);
  state.pause = PausePosition{};
  return Result(kSoundOk);
}

int32_t PauseCDAudio() {
  if (!state.device) return Result(kSoundCDNotOpen);
  DWORD_PTR mode = 0;
  if (!SetTimeFormat(MCI_FORMAT_TMSF) || !AskStatus(MCI_STATUS_MODE, 0, &mode)) return Result(kSoundCDCommandFailed);
  // Pausing a second time in a row also ends here and drops the position the first pause kept.
  if (mode != MCI_MODE_PLAY) {
    state.pause = PausePosition{};
    return Result(kSoundOk);
  }
  DWORD_PTR tmsf = 0;
  MCI_GENERIC_PARMS pause = {};
  // The position is taken before the pause is sent, and the record is replaced only when both
  // succeed; after a failure the older record stays.
  if (!AskStatus(MCI_STATUS_POSITION, 0, &tmsf) || !Command(MCI_PAUSE, 0, &pause))
    return Result(kSoundCDCommandFailed);
  state.pause = PausePosition{MCI_TMSF_TRACK(tmsf), MCI_TMSF_MINUTE(tmsf), MCI_TMSF_SECOND(tmsf), MCI_TMSF_FRAME(tmsf)};
  return Result(kSoundOk);
}

// Starts a new play rather than sending a resume command. Paused at 1:05:00 in track 2 of length
// 3:30:00, it plays from 2:1:5:0 to 2:3:30:0.
int32_t ResumeCDAudio() {
  if (!state.device) return Result(kSoundCDNotOpen);
  if (state.pause.track == 0) return Result(kSoundOk);
  const PausePosition at = state.pause;
  int32_t minute = 0, second = 0, frame = 0;
  int32_t r = GetCDTrackLength(at.track, &minute, &second, &frame);
  if (r < 0) return r;
  return PlayTMSF(MCI_MAKE_TMSF(at.track, at.minute, at.second, at.frame),
                  MCI_MAKE_TMSF(at.track, minute, second, frame));
}

int32_t GetCDAudioStatus(int32_t* out) {
  if (!state.device) return Result(kSoundCDNotOpen);
  DWORD_PTR present = 0, mode = 0;
  if (!AskStatus(MCI_STATUS_MEDIA_PRESENT, 0, &present)) return Result(kSoundCDCommandFailed);
  // Stands only when no medium is present; the mode is not asked for then.
  int32_t s = kCDAudioNoDisc;
  if (present) {
    if (!AskStatus(MCI_STATUS_MODE, 0, &mode)) return Result(kSoundCDCommandFailed);
    s = mode == MCI_MODE_STOP ? kCDAudioStopped
        : mode == MCI_MODE_PLAY ? kCDAudioPlaying
        : mode == MCI_MODE_PAUSE ? kCDAudioPaused
                                 : kCDAudioOther;
  }
  if (out) *out = s;
  SetSoundError(kSoundOk);
  return s;
}
