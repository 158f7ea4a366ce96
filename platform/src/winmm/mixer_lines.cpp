// The program's own mixer: four stereo lines with one volume control each,
// kept in memory. The sound mixer reads their gains through HostLineGain.
#include "platform/winmm.h"

#include <cstdio>
#include <cstring>
#include <mutex>
#include <new>
#include <set>
#include <utility>
#include <vector>

#include "platform/directsound.h"
#include "platform/hostctl.h"
#include "sound_internal.h"
#include "winmm/wave_out.h"

// An HMIXER is a pointer to one of these. The window stays null unless the mixer was opened with
// CALLBACK_WINDOW, and a mixer without one is told of no changes.
struct HostMixer {
  HWND window = nullptr;
};

namespace {

// Values are in the line's own units between minimum and maximum, left then right. A mono line is
// governed by values[0] alone.
struct Line {
  bool present = true;
  int channels = 2;
  uint32_t minimum = 0;
  uint32_t maximum = 65535;
  uint32_t values[2] = {65535, 65535};
};

struct LineName {
  DWORD componentType;
  const char* shortName;
  const char* name;
};

// Indexed by line number like LinesState::lines, so the order must follow the kHostLine constants.
// FillLine and the lookup by source also rely on the master being first, with the three sources
// behind it.
constexpr LineName kNames[kHostLineCount] = {
    {MIXERLINE_COMPONENTTYPE_DST_SPEAKERS, "Master", "Master Volume"},
    {MIXERLINE_COMPONENTTYPE_SRC_WAVEOUT, "Wave", "Wave"},
    {MIXERLINE_COMPONENTTYPE_SRC_COMPACTDISC, "CD", "CD Audio"},
    {MIXERLINE_COMPONENTTYPE_SRC_SYNTHESIZER, "Synth", "SW Synth"},
};
constexpr DWORD kLineIdBase = 0xFFFF0000u;
constexpr DWORD kControlIdBase = 1;

// The lock guards every other field. TakeFailure, ValidObject, LineFromControl and FillLine do not
// take it, so their callers must hold it; the mutex is not recursive. The two sets hold the open
// handles, which lets a handle be checked by its pointer value without reading through it.
struct LinesState {
  std::mutex lock;
  Line lines[kHostLineCount];
  int devices = 1;
  int failCount[kHostMixerCallCount] = {};
  int failLine[kHostMixerCallCount] = {};
  std::set<HostMixer*> mixers;
  std::set<HostWaveOut*> waveOuts;
};

// Allocated once and never freed, so the state outlives static destructors and can still be used
// while the process exits.
LinesState& Lines() {
  static auto* s = new LinesState;
  return *s;
}

using Guard = std::lock_guard<std::mutex>;

// Uses up one planned failure. With a count of 2 and a failLine of -1, the next two such calls
// fail and the third works. Callers ask after checking their arguments, so a call refused for
// those does not consume one. Calls tied to no line pass -1, which a plan for a specific line does
// not match.
bool TakeFailure(int call, int line) {
  LinesState& s = Lines();
  if (s.failCount[call] <= 0 || (s.failLine[call] >= 0 && s.failLine[call] != line)) return false;
  --s.failCount[call];
  return true;
}

// The mixer an object names, checked; false for a bad one.
bool ValidObject(HMIXEROBJ object, DWORD flags) {
  LinesState& s = Lines();
  if ((flags & 0xF0000000u) == MIXER_OBJECTF_HMIXER) return s.mixers.count(static_cast<HostMixer*>(object)) > 0;
  // Here the object is a device number rather than a pointer, so 0 is valid as long as the device
  // exists.
  if ((flags & 0xF0000000u) == MIXER_OBJECTF_MIXER) return uintptr_t(object) < uintptr_t(s.devices);
  return false;
}

// Gives -1 for an absent line as well as for an unknown id, so callers report both in the same
// way.
int LineFromControl(DWORD controlId) {
  DWORD index = controlId - kControlIdBase;
  return index < kHostLineCount && Lines().lines[index].present ? int(index) : -1;
}

// Maps a value to its share of the range: 25 in 0 to 100 gives 0.25. An absent line, or one with
// an empty range, counts as full volume, which keeps it from silencing the product in HostLineGain
// and avoids dividing by zero.
float Gain(const Line& line, int side) {
  if (!line.present || line.maximum <= line.minimum) return 1.0f;
  uint32_t v = line.values[line.channels == 2 ? side : 0];
  return float(v - line.minimum) / float(line.maximum - line.minimum);
}

void FillLine(int index, MIXERLINEA* out) {
  const Line& line = Lines().lines[index];
  // The caller's size is saved across the memset and put back.
  DWORD size = out->cbStruct;
  std::memset(out, 0, sizeof *out);
  out->cbStruct = size;
  out->dwDestination = 0;
  out->dwSource = index == kHostLineMaster ? 0 : DWORD(index - 1);
  out->dwLineID = kLineIdBase + DWORD(index);
  out->fdwLine = 1;  // active
  out->dwComponentType = kNames[index].componentType;
  out->cChannels = DWORD(line.channels);
  out->cConnections = index == kHostLineMaster ? 3 : 0;
  out->cControls = 1;
  std::snprintf(out->szShortName, sizeof out->szShortName, "%s", kNames[index].shortName);
  std::snprintf(out->szName, sizeof out->szName, "%s", kNames[index].name);
}

}  // namespace

// The gain is the master's times the line's: 0.5 and 0.5 give 0.25. The master itself, or a number
// out of range, gets the master's gain alone. The sound mixer calls this under its own lock, so
// code here must not call into the sound mixer while holding the lines' lock, or the two could
// deadlock.
void HostLineGain(int line, float* left, float* right) {
  LinesState& s = Lines();
  Guard guard(s.lock);
  float l = Gain(s.lines[kHostLineMaster], 0), r = Gain(s.lines[kHostLineMaster], 1);
  if (line > kHostLineMaster && line < kHostLineCount) {
    l *= Gain(s.lines[line], 0);
    r *= Gain(s.lines[line], 1);
  }
  *left = l;
  *right = r;
}

UINT mixerGetNumDevs() {
  Guard guard(Lines().lock);
  return UINT(Lines().devices);
}

MMRESULT mixerOpen(HMIXER* mixer, UINT id, DWORD_PTR callback, DWORD_PTR, DWORD flags) {
  if (!mixer) return MMSYSERR_INVALPARAM;
  *mixer = nullptr;
  LinesState& s = Lines();
  Guard guard(s.lock);
  if (id >= UINT(s.devices)) return MMSYSERR_BADDEVICEID;
  // Keeps the bits that give the kind of callback; a function, thread or event callback is
  // refused, since changes are announced by window message.
  DWORD kind = flags & 0x00070000u;
  if (kind != CALLBACK_WINDOW && kind != CALLBACK_NULL) return MMSYSERR_INVALFLAG;
  if (TakeFailure(kHostMixerOpen, -1)) return MMSYSERR_ALLOCATED;
  auto* m = new (std::nothrow) HostMixer;
  if (!m) return MMSYSERR_NOMEM;
  if (kind == CALLBACK_WINDOW) m->window = reinterpret_cast<HWND>(callback);
  // From here on ValidObject accepts the handle, and mixerSetControlDetails notifies its window.
  s.mixers.insert(m);
  *mixer = m;
  return MMSYSERR_NOERROR;
}

MMRESULT mixerClose(HMIXER mixer) {
  LinesState& s = Lines();
  Guard guard(s.lock);
  // Erasing comes first and doubles as the check: an unknown or already closed handle is refused
  // before delete can touch it.
  if (!s.mixers.erase(mixer)) return MMSYSERR_INVALHANDLE;
  delete mixer;
  return MMSYSERR_NOERROR;
}

MMRESULT mixerGetDevCapsA(UINT id, MIXERCAPSA* caps, UINT size) {
  LinesState& s = Lines();
  Guard guard(s.lock);
  if (id >= UINT(s.devices)) return MMSYSERR_BADDEVICEID;
  // A buffer shorter than the whole structure is refused, not filled in part.
  if (!caps || size < sizeof *caps) return MMSYSERR_INVALPARAM;
  if (TakeFailure(kHostMixerGetCaps, -1)) return MMSYSERR_ERROR;
  std::memset(caps, 0, sizeof *caps);
  caps->vDriverVersion = 0x0100;
  std::snprintf(caps->szPname, sizeof caps->szPname, "%s", "Program Mixer");
  caps->cDestinations = 1;
  return MMSYSERR_NOERROR;
}

MMRESULT mixerGetID(HMIXEROBJ object, UINT* id, DWORD flags) {
  if (!id) return MMSYSERR_INVALPARAM;
  LinesState& s = Lines();
  Guard guard(s.lock);
  if (s.devices == 0) return MMSYSERR_NODRIVER;
  DWORD kind = flags & 0xF0000000u;
  // Wave output handles are accepted here alone; the other mixer calls go through ValidObject,
  // which refuses them. The id is 0 in either case because there is at most one device.
  bool ok = kind == MIXER_OBJECTF_HWAVEOUT ? s.waveOuts.count(static_cast<HostWaveOut*>(object)) > 0
                                           : ValidObject(object, flags);
  if (!ok) return MMSYSERR_INVALHANDLE;
  *id = 0;
  return MMSYSERR_NOERROR;
}

// The structure is both query and answer: the field chosen by the flags is read first, and
// FillLine then overwrites everything except cbStruct.
MMRESULT mixerGetLineInfoA(HMIXEROBJ object, MIXERLINEA* line, DWORD flags) {
  if (!line || line->cbStruct < sizeof *line) return MMSYSERR_INVALPARAM;
  LinesState& s = Lines();
  Guard guard(s.lock);
  if (!ValidObject(object, flags)) return MMSYSERR_INVALHANDLE;
  int found = -1;
  switch (flags & 0x0000000Fu) {
    case MIXER_GETLINEINFOF_COMPONENTTYPE:
      for (int i = 0; i < kHostLineCount; ++i)
        if (kNames[i].componentType == line->dwComponentType) found = i;
      break;
    case MIXER_GETLINEINFOF_LINEID:
      if (line->dwLineID - kLineIdBase < kHostLineCount) found = int(line->dwLineID - kLineIdBase);
      break;
    case MIXER_GETLINEINFOF_DESTINATION:
      if (line->dwDestination == 0) found = kHostLineMaster;
      break;
    case MIXER_GETLINEINFOF_SOURCE:
      if (line->dwDestination == 0 && line->dwSource < 3) found = int(line->dwSource) + 1;
      break;
    default:
      return MMSYSERR_INVALFLAG;
  }
  // An absent line is reported just like one that does not exist.
  if (found < 0 || !s.lines[found].present) return MIXERR_INVALLINE;
  FillLine(found, line);
  return MMSYSERR_NOERROR;
}

MMRESULT mixerGetLineControlsA(HMIXEROBJ object, MIXERLINECONTROLSA* controls, DWORD flags) {
  if (!controls || controls->cbStruct < sizeof *controls || !controls->pamxctrl ||
      controls->cbmxctrl < sizeof(MIXERCONTROLA) || controls->cControls < 1)
    return MMSYSERR_INVALPARAM;
  LinesState& s = Lines();
  Guard guard(s.lock);
  if (!ValidObject(object, flags)) return MMSYSERR_INVALHANDLE;
  int index = -1;
  switch (flags & 0x0000000Fu) {
    // Each line has a single volume control, so both queries fill one entry. dwControl holds a
    // type for ONEBYTYPE and is ignored for ALL.
    case MIXER_GETLINECONTROLSF_ONEBYTYPE:
    case MIXER_GETLINECONTROLSF_ALL:
      if (controls->dwLineID - kLineIdBase >= kHostLineCount) return MIXERR_INVALLINE;
      index = int(controls->dwLineID - kLineIdBase);
      if (!s.lines[index].present) return MIXERR_INVALLINE;
      if ((flags & 0xF) == MIXER_GETLINECONTROLSF_ONEBYTYPE && controls->dwControl != MIXERCONTROL_CONTROLTYPE_VOLUME)
        return MIXERR_INVALCONTROL;
      break;
    case MIXER_GETLINECONTROLSF_ONEBYID:
      // The control alone decides the line here; the caller's dwLineID is not read, and the right
      // one is written back at the end.
      index = LineFromControl(controls->dwControl);
      if (index < 0) return MIXERR_INVALCONTROL;
      break;
    default:
      return MMSYSERR_INVALFLAG;
  }
  const Line& line = s.lines[index];
  MIXERCONTROLA* c = controls->pamxctrl;
  std::memset(c, 0, sizeof *c);
  c->cbStruct = sizeof *c;
  c->dwControlID = kControlIdBase + DWORD(index);
  c->dwControlType = MIXERCONTROL_CONTROLTYPE_VOLUME;
  std::snprintf(c->szShortName, sizeof c->szShortName, "%s", "Volume");
  std::snprintf(c->szName, sizeof c->szName, "%s %s", kNames[index].shortName, "Volume");
  c->dwMinimum = line.minimum;
  c->dwMaximum = line.maximum;
  // The default range of 0 to 65535 gives 65535 steps; the test keeps a reversed range from
  // wrapping to a huge count.
  c->cSteps = line.maximum > line.minimum ? line.maximum - line.minimum : 0;
  controls->dwLineID = kLineIdBase + DWORD(index);
  return MMSYSERR_NOERROR;
}

MMRESULT mixerGetControlDetailsA(HMIXEROBJ object, MIXERCONTROLDETAILS* details, DWORD flags) {
  if (!details || details->cbStruct < sizeof *details || !details->paDetails ||
      details->cbDetails < sizeof(MIXERCONTROLDETAILS_UNSIGNED))
    return MMSYSERR_INVALPARAM;
  LinesState& s = Lines();
  Guard guard(s.lock);
  if (!ValidObject(object, flags)) return MMSYSERR_INVALHANDLE;
  int index = LineFromControl(details->dwControlID);
  if (index < 0) return MIXERR_INVALCONTROL;
  const Line& line = s.lines[index];
  // Either one channel or exactly the line's count is accepted, which keeps the loop below within
  // values. One channel of a stereo line reads the left value.
  if (details->cChannels != 1 && details->cChannels != DWORD(line.channels)) return MMSYSERR_INVALPARAM;
  if (TakeFailure(kHostMixerRead, index)) return MMSYSERR_ERROR;
  auto* values = static_cast<MIXERCONTROLDETAILS_UNSIGNED*>(details->paDetails);
  for (DWORD c = 0; c < details->cChannels; ++c) values[c].dwValue = line.values[c];
  return MMSYSERR_NOERROR;
}

MMRESULT mixerSetControlDetails(HMIXEROBJ object, MIXERCONTROLDETAILS* details, DWORD flags) {
  if (!details || details->cbStruct < sizeof *details || !details->paDetails ||
      details->cbDetails < sizeof(MIXERCONTROLDETAILS_UNSIGNED))
    return MMSYSERR_INVALPARAM;
  LinesState& s = Lines();
  // Filled under the lock and used after it is released, because another thread may open or close
  // mixers meanwhile. The pointer is passed on as a message parameter and not read through.
  std::vector<std::pair<HWND, HMIXER>> targets;
  DWORD controlId = details->dwControlID;
  {
    Guard guard(s.lock);
    if (!ValidObject(object, flags)) return MMSYSERR_INVALHANDLE;
    int index = LineFromControl(controlId);
    if (index < 0) return MIXERR_INVALCONTROL;
    Line& line = s.lines[index];
    if (details->cChannels != 1 && details->cChannels != DWORD(line.channels)) return MMSYSERR_INVALPARAM;
    if (TakeFailure(kHostMixerWrite, index)) return MMSYSERR_ERROR;
    const auto* values = static_cast<const MIXERCONTROLDETAILS_UNSIGNED*>(details->paDetails);
    for (int c = 0; c < line.channels; ++c) {
      // One given value is spread over all the line's channels. Values outside the range are
      // clamped rather than refused: 150 on a line of 0 to 100 is stored as 100.
      uint32_t v = values[details->cChannels == 1 ? 0 : c].dwValue;
      line.values[c] = v < line.minimum ? line.minimum : v > line.maximum ? line.maximum : v;
    }
    // Each open mixer with a window is told, the one that made the change included, even when the
    // value stays the same.
    for (HostMixer* m : s.mixers)
      if (m->window) targets.emplace_back(m->window, m);
  }
  // Posted outside the lock: the queue has a lock of its own.
  for (const auto& [window, mixer] : targets)
    PostMessageA(window, MM_MIXM_CONTROL_CHANGE, WPARAM(mixer), LPARAM(controlId));
  return MMSYSERR_NOERROR;
}

MMRESULT waveOutOpen(HWAVEOUT* waveOut, UINT device, const WAVEFORMATEX* format, DWORD_PTR callback,
                     DWORD_PTR instance, DWORD flags) {
  if (!waveOut) return MMSYSERR_INVALPARAM;
  *waveOut = nullptr;
  LinesState& s = Lines();
  std::unique_lock<std::mutex> guard(s.lock);
  if (s.devices == 0) return MMSYSERR_NODRIVER;
  // WAVE_MAPPER and 0 both mean the one device.
  if (device != WAVE_MAPPER && device != 0) return MMSYSERR_BADDEVICEID;
  // nBlockAlign must agree with the other fields: 16-bit stereo takes 2 * 16 / 8 = 4 bytes.
  if (!format || format->wFormatTag != WAVE_FORMAT_PCM || (format->nChannels != 1 && format->nChannels != 2) ||
      (format->wBitsPerSample != 8 && format->wBitsPerSample != 16) || format->nSamplesPerSec < 8000 ||
      format->nSamplesPerSec > 48000 || format->nBlockAlign != format->nChannels * format->wBitsPerSample / 8)
    return WAVERR_BADFORMAT;
  if (TakeFailure(kHostWaveOutOpen, -1)) return MMSYSERR_ALLOCATED;
  auto* w = new (std::nothrow) HostWaveOut;
  if (!w) return MMSYSERR_NOMEM;
  // The voice starts outside the lines' lock: the mixer reads the lines
  // under its own lock.
  guard.unlock();
  // While the lock is released the new object is not yet in waveOuts, so waveOutClose and
  // mixerGetID would refuse it. If the start fails it is deleted and the caller's handle stays
  // null.
  if (!WaveOutBegin(w, *format, callback, instance, flags)) {
    delete w;
    return MMSYSERR_NODRIVER;
  }
  guard.lock();
  s.waveOuts.insert(w);
  *waveOut = w;
  return MMSYSERR_NOERROR;
}

MMRESULT waveOutClose(HWAVEOUT waveOut) {
  LinesState& s = Lines();
  {
    Guard guard(s.lock);
    if (!s.waveOuts.count(waveOut)) return MMSYSERR_INVALHANDLE;
  }
  // Called without the lines' lock, for the same reason as the start in waveOutOpen. If it
  // refuses, the handle stays listed and valid, and the caller can close it again later.
  const MMRESULT result = WaveOutEnd(waveOut);
  if (result != MMSYSERR_NOERROR) return result;
  {
    Guard guard(s.lock);
    s.waveOuts.erase(waveOut);
  }
  delete waveOut;
  return MMSYSERR_NOERROR;
}

// ---- test controls ----------------------------------------------------------------

void HostConfigureMixerLine(int line, bool present, int channels, uint32_t minimum, uint32_t maximum,
                            uint32_t left, uint32_t right) {
  if (line < 0 || line >= kHostLineCount) return;
  Guard guard(Lines().lock);
  Line& l = Lines().lines[line];
  l.present = present;
  // Anything but 1 means stereo, as a line has room for two values.
  l.channels = channels == 1 ? 1 : 2;
  l.minimum = minimum;
  l.maximum = maximum;
  // Starting values are stored as given, not clamped as in mixerSetControlDetails, so the caller
  // must keep them within the range.
  l.values[0] = left;
  l.values[1] = l.channels == 1 ? left : right;
}

// For a line out of range or absent the outputs are left untouched. Either pointer may be null.
bool HostGetMixerLineValues(int line, uint32_t* left, uint32_t* right) {
  if (line < 0 || line >= kHostLineCount) return false;
  Guard guard(Lines().lock);
  const Line& l = Lines().lines[line];
  if (!l.present) return false;
  if (left) *left = l.values[0];
  // A mono line reports its one value for both sides; mixerSetControlDetails does not update
  // values[1] there.
  if (right) *right = l.values[l.channels == 2 ? 1 : 0];
  return true;
}

void HostSetMixerDevices(int count) {
  Guard guard(Lines().lock);
  // Any positive count becomes 1, since the calls here know no device but 0.
  Lines().devices = count > 0 ? 1 : 0;
}

// Replaces any earlier plan for this call. A negative line matches every line, and a count of 0 or
// less cancels the plan. For the open and caps calls the line must be negative, because they are
// tied to none.
void HostFailMixerCalls(int call, int line, int count) {
  if (call < 0 || call >= kHostMixerCallCount) return;
  Guard guard(Lines().lock);
  Lines().failCount[call] = count < 0 ? 0 : count;
  Lines().failLine[call] = line;
}

// Open mixers and wave outputs are kept, so their handles stay valid across a reset. failLine
// needs no clearing: TakeFailure looks at the count first, and HostFailMixerCalls sets both
// together.
void HostResetMixer() {
  LinesState& s = Lines();
  Guard guard(s.lock);
  for (Line& l : s.lines) l = Line{};
  s.devices = 1;
  for (int& c : s.failCount) c = 0;
}
