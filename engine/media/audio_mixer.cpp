// The mixer module over the platform's mixer calls.
#include "engine/media/audio_mixer.h"

#include <initializer_list>

#include "engine/media/media_imports.h"
#include "platform/directsound.h"
#include "platform/winmm.h"

namespace {

// Reads and sets the volumes of four lines of one Windows mixer in percent. OpenMixer comes first:
// it picks a device, fills a record for each line and keeps the values found there, which
// CloseMixer writes back before it closes the device. In between, the public getters and setters
// pass a line index to GetLine and SetLine, which check the shared state, convert between percent
// and the control's own units, and go through ReadValues and WriteValues. The master line has to
// be usable for the open to succeed; the other three may be missing.
struct MixerLineRecord {
  int32_t destination;
  int32_t lineId;
  int32_t channels;
  int32_t controlId;  // -1: the line or its volume control is missing
  uint32_t minimum;
  uint32_t maximum;
  uint32_t startValues[2];
};

struct LineCodes {
  DWORD componentType;
  int32_t noControl;
  int32_t readFailed;
  int32_t writeFailed;
};

// Indexed by MixerLine, so the rows must stay in the order master, wave, CD, synthesizer. CD and
// synthesizer share one code for a missing volume but have their own read and write codes.
constexpr LineCodes kLineCodes[kMixerLineCount] = {
    {MIXERLINE_COMPONENTTYPE_DST_SPEAKERS, kMixerMasterNoVolume, kMixerMasterReadFailed, kMixerMasterWriteFailed},
    {MIXERLINE_COMPONENTTYPE_SRC_WAVEOUT, kMixerWaveNoVolume, kMixerWaveReadFailed, kMixerWaveWriteFailed},
    {MIXERLINE_COMPONENTTYPE_SRC_COMPACTDISC, kMixerCDOrSynthNoVolume, kMixerCDReadFailed, kMixerCDWriteFailed},
    {MIXERLINE_COMPONENTTYPE_SRC_SYNTHESIZER, kMixerCDOrSynthNoVolume, kMixerSynthReadFailed,
     kMixerSynthWriteFailed},
};

struct MixerState {
  HMIXER mixer = nullptr;
  MixerLineRecord lines[kMixerLineCount] = {};
};

MixerState state;

int32_t Result(int32_t value) { return SetSoundError(value); }

HMIXEROBJ Object() { return reinterpret_cast<HMIXEROBJ>(state.mixer); }

// A controlId of -1 is what GetLine, SetLine and CloseMixer test before they touch a line.
void MarkMissing(MixerLineRecord* r) { *r = MixerLineRecord{-1, -1, 0, -1, 0, 0, {0, 0}}; }

// 0, -1 no line, -2 no volume control on it. A control whose bounds are
// equal has no range to give percent in, so it counts as none.
int FindMixerLine(DWORD componentType, MixerLineRecord* r) {
  // Cleared first, so that an early return leaves no ids from an earlier open in the record.
  MarkMissing(r);
  MIXERLINEA line = {};
  line.cbStruct = sizeof line;
  line.dwComponentType = componentType;
  if (mixerGetLineInfoA(Object(), &line, MIXER_GETLINEINFOF_COMPONENTTYPE | MIXER_OBJECTF_HMIXER) !=
      MMSYSERR_NOERROR)
    return -1;
  r->destination = int32_t(line.dwDestination);
  r->lineId = int32_t(line.dwLineID);
  r->channels = line.cChannels >= 2 ? 2 : 1;
  MIXERCONTROLA control = {};
  MIXERLINECONTROLSA controls = {sizeof controls, line.dwLineID, MIXERCONTROL_CONTROLTYPE_VOLUME, 1,
                                 sizeof control, &control};
  // If the query fails, the bounds are not looked at. Equal or reversed bounds are refused here
  // because PercentOf divides by their difference.
  if (mixerGetLineControlsA(Object(), &controls, MIXER_GETLINECONTROLSF_ONEBYTYPE | MIXER_OBJECTF_HMIXER) !=
          MMSYSERR_NOERROR ||
      control.dwMaximum <= control.dwMinimum) {
    r->controlId = -1;
    return -2;
  }
  r->controlId = int32_t(control.dwControlID);
  r->minimum = control.dwMinimum;
  r->maximum = control.dwMaximum;
  return 0;
}

bool ReadValues(const MixerLineRecord& r, uint32_t values[2]) {
  MIXERCONTROLDETAILS_UNSIGNED v[2] = {};
  MIXERCONTROLDETAILS details = {sizeof details, DWORD(r.controlId), DWORD(r.channels), 0, sizeof v[0], v};
  if (mixerGetControlDetailsA(Object(), &details, MIXER_GETCONTROLDETAILSF_VALUE | MIXER_OBJECTF_HMIXER) !=
      MMSYSERR_NOERROR)
    return false;
  values[0] = v[0].dwValue;
  // A one-channel line reports its single value for both sides, so startValues is filled in either
  // case.
  values[1] = r.channels == 2 ? v[1].dwValue : v[0].dwValue;
  return true;
}

bool WriteValues(const MixerLineRecord& r, const uint32_t values[2]) {
  MIXERCONTROLDETAILS_UNSIGNED v[2] = {{values[0]}, {values[1]}};
  MIXERCONTROLDETAILS details = {sizeof details, DWORD(r.controlId), DWORD(r.channels), 0, sizeof v[0], v};
  return mixerSetControlDetails(Object(), &details, MIXER_SETCONTROLDETAILSF_VALUE | MIXER_OBJECTF_HMIXER) ==
         MMSYSERR_NOERROR;
}

// Rounded to the nearest percent: the setter truncates, so a truncating
// getter would read each set value back one lower and every fade-and-
// restore would lower the line by 1%.
int32_t PercentOf(const MixerLineRecord& r, uint32_t value) {
  // FindMixerLine accepts a control only when its maximum is above its minimum, so the range is
  // not zero.
  const uint64_t range = r.maximum - r.minimum;
  const uint64_t above = value > r.minimum ? value - r.minimum : 0;
  // Adding half the range does the rounding. With bounds 0 and 65535, 50% is stored as 32767;
  // 3276700 / 65535 would truncate to 49, while with 32767 added it gives 50. The product needs 64
  // bits, since a full 32-bit range times 100 does not fit in 32.
  return int32_t((above * 100 + range / 2) / range);
}

// Takes a percent already in 0..100: a negative one would turn into a huge unsigned number.
// SetLine clamps before it calls this.
uint32_t ValueOf(const MixerLineRecord& r, int32_t percent) {
  return uint32_t(uint64_t(r.maximum - r.minimum) * uint64_t(percent) / 100 + r.minimum);
}

int32_t Clamp(int32_t percent) { return percent < 0 ? 0 : percent > 100 ? 100 : percent; }

int32_t GetLine(int line, int32_t* left, int32_t* right) {
  if (!state.mixer) return Result(kMixerNotOpen);
  const MixerLineRecord& r = state.lines[line];
  if (r.controlId < 0) return Result(kLineCodes[line].noControl);
  uint32_t values[2];
  // On failure the caller's variables are left as they were, because they are written only after a
  // good read.
  if (!ReadValues(r, values)) return Result(kLineCodes[line].readFailed);
  if (left) *left = PercentOf(r, values[0]);
  if (right) *right = PercentOf(r, values[r.channels == 2 ? 1 : 0]);
  return Result(0);
}

int32_t SetLine(int line, int32_t left, int32_t right) {
  if (!state.mixer) return Result(kMixerNotOpen);
  const MixerLineRecord& r = state.lines[line];
  if (r.controlId < 0) return Result(kLineCodes[line].noControl);
  left = Clamp(left);
  right = Clamp(right);
  uint32_t values[2];
  if (r.channels == 2) {
    values[0] = ValueOf(r, left);
    values[1] = ValueOf(r, right);
  } else {
    // The mean is taken after clamping, so 300 and 0 give 50 and not 150.
    values[0] = values[1] = ValueOf(r, (left + right) / 2);
  }
  return Result(WriteValues(r, values) ? 0 : kLineCodes[line].writeFailed);
}

// The mixer of the wave-out device, found through a wave-out open with one
// of eight PCM formats; null when none opens.
HMIXER OpenWaveOutMixer(HWND window) {
  for (int i = 0; i < 8; ++i) {
    // Bits 0, 1 and 2 of i pick rate, sample size and channels, so stereo 16-bit at 22050 Hz is
    // tried first and the mono formats last. For i = 0 the block is 2 * 16 / 8 = 4 bytes and the
    // byte rate 88200.
    WAVEFORMATEX format = {};
    format.wFormatTag = WAVE_FORMAT_PCM;
    format.nSamplesPerSec = (i & 1) ? 44100 : 22050;
    format.wBitsPerSample = (i & 2) ? 8 : 16;
    format.nChannels = (i & 4) ? 1 : 2;
    format.nBlockAlign = WORD(format.nChannels * format.wBitsPerSample / 8);
    format.nAvgBytesPerSec = format.nBlockAlign * format.nSamplesPerSec;
    HWAVEOUT waveOut = nullptr;
    if (waveOutOpen(&waveOut, WAVE_MAPPER, &format, 0, 0, CALLBACK_NULL) != MMSYSERR_NOERROR) continue;
    UINT id = 0;
    MMRESULT found = mixerGetID(reinterpret_cast<HMIXEROBJ>(waveOut), &id, MIXER_OBJECTF_HWAVEOUT);
    // The wave-out was needed just for the mixer id, so it is closed whether or not the id was
    // found.
    waveOutClose(waveOut);
    HMIXER mixer = nullptr;
    if (found == MMSYSERR_NOERROR &&
        mixerOpen(&mixer, id, DWORD_PTR(window), 0, CALLBACK_WINDOW) == MMSYSERR_NOERROR)
      return mixer;
  }
  return nullptr;
}

}  // namespace

int32_t OpenMixer() {
  if (state.mixer) return Result(kMixerAlreadyOpen);
  HWND window = GetMediaMainWindow();
  HMIXER mixer = OpenWaveOutMixer(window);
  // Without a mixer reached through wave-out, the first device that both opens and reports its
  // capabilities is taken.
  if (!mixer) {
    const UINT devices = mixerGetNumDevs();
    if (devices == 0) return Result(kMixerNone);
    for (UINT id = 0; id < devices && !mixer; ++id) {
      if (mixerOpen(&mixer, id, DWORD_PTR(window), 0, CALLBACK_WINDOW) != MMSYSERR_NOERROR) {
        mixer = nullptr;
        continue;
      }
      MIXERCAPSA caps;
      if (mixerGetDevCapsA(id, &caps, sizeof caps) != MMSYSERR_NOERROR) {
        mixerClose(mixer);
        mixer = nullptr;
      }
    }
    if (!mixer) return Result(kMixerNone);
  }
  // Set before the lines are looked up, because FindMixerLine and ReadValues reach the mixer
  // through Object().
  state.mixer = mixer;
  MixerLineRecord& master = state.lines[kMixerLineMaster];
  int found = FindMixerLine(kLineCodes[kMixerLineMaster].componentType, &master);
  if (found < 0 || !ReadValues(master, master.startValues)) {
    mixerClose(mixer);
    state.mixer = nullptr;
    // Here found is -1 for no line, -2 for no volume control, and 0 when the control exists but
    // its start values could not be read.
    return Result(found == -1 ? kMixerNoSpeakersLine : found == -2 ? kMixerOpenMasterNoVolume : kMixerMasterReadFailed);
  }
  for (int line : {kMixerLineCD, kMixerLineWave, kMixerLineSynth}) {
    MixerLineRecord& r = state.lines[line];
    // A line whose start values cannot be read is dropped. If it were kept, CloseMixer would write
    // back the zeros in startValues and turn the line down to its bottom value.
    if (FindMixerLine(kLineCodes[line].componentType, &r) == 0 && !ReadValues(r, r.startValues)) MarkMissing(&r);
  }
  return Result(0);
}

void CloseMixer() {
  if (!state.mixer) return;
  for (int line : {kMixerLineMaster, kMixerLineCD, kMixerLineWave, kMixerLineSynth}) {
    const MixerLineRecord& r = state.lines[line];
    // Must run while the mixer is still open. Lines marked missing are skipped, and a failed write
    // does not stop the others.
    if (r.controlId >= 0) WriteValues(r, r.startValues);
  }
  mixerClose(state.mixer);
  state.mixer = nullptr;
  SetSoundError(0);
}

int32_t GetMasterVolume(int32_t* left, int32_t* right) { return GetLine(kMixerLineMaster, left, right); }
int32_t GetWaveVolume(int32_t* left, int32_t* right) { return GetLine(kMixerLineWave, left, right); }
int32_t GetCDVolume(int32_t* left, int32_t* right) { return GetLine(kMixerLineCD, left, right); }
int32_t GetSynthVolume(int32_t* left, int32_t* right) { return GetLine(kMixerLineSynth, left, right); }
int32_t SetMasterVolume(int32_t left, int32_t right) { return SetLine(kMixerLineMaster, left, right); }
int32_t SetWaveVolume(int32_t left, int32_t right) { return SetLine(kMixerLineWave, left, right); }
int32_t SetCDVolume(int32_t left, int32_t right) { return SetLine(kMixerLineCD, left, right); }
int32_t SetSynthVolume(int32_t left, int32_t right) { return SetLine(kMixerLineSynth, left, right); }

LRESULT MixerMessageHook(HWND, UINT message, WPARAM, LPARAM, int* continueFlag) {
  // The return value is 0 either way, so the cleared flag is what tells the caller that the
  // message was handled.
  if ((message == MM_MIXM_LINE_CHANGE || message == MM_MIXM_CONTROL_CHANGE) && continueFlag) *continueFlag = 0;
  return 0;
}
