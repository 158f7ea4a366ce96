// The sequencer device: a Standard MIDI File played by the synthesizer
// library with a General MIDI soundfont, into the sound mixer under the
// synthesizer line.
//
// The library is loaded by name when a sequencer first opens, so that a
// machine without it, or without a soundfont, only lacks the device. Its
// player is timed by the samples the synthesizer renders, so playing moves
// exactly with the mixer's output (the manual one included).
#include <dlfcn.h>
#include <fluidsynth.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/drives.h"
#include "sound_internal.h"
#include "winmm/mci_device.h"

namespace mci {

namespace {

// The library's entries, looked up by name.
struct Synth {
  decltype(&new_fluid_settings) newSettings;
  decltype(&delete_fluid_settings) deleteSettings;
  decltype(&fluid_settings_setnum) setNum;
  decltype(&fluid_settings_setint) setInt;
  decltype(&new_fluid_synth) newSynth;
  decltype(&delete_fluid_synth) deleteSynth;
  decltype(&fluid_synth_sfload) sfload;
  decltype(&fluid_synth_write_float) writeFloat;
  decltype(&fluid_synth_all_sounds_off) allSoundsOff;
  decltype(&new_fluid_player) newPlayer;
  decltype(&delete_fluid_player) deletePlayer;
  decltype(&fluid_player_add_mem) addMem;
  decltype(&fluid_player_play) play;
  decltype(&fluid_player_stop) stop;
  decltype(&fluid_player_get_status) status;
  decltype(&fluid_set_log_function) setLog;
};

struct LoaderState {
  std::mutex lock;
  std::string name;  // of the library loaded
  Synth synth = {};
};

template <typename T>
bool Bind(void* library, const char* name, T* entry) {
  *entry = reinterpret_cast<T>(dlsym(library, name));
  return *entry != nullptr;
}

// The library's entries, or null when it cannot be loaded. It stays loaded
// for the rest of the process: its own start-up allocations live in it.
const Synth* LoadSynth() {
  static auto* s = new LoaderState;
  const std::string name = SynthLibraryName();
  std::lock_guard<std::mutex> guard(s->lock);
  if (s->name == name) return &s->synth;
  void* library = dlopen(name.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!library) return nullptr;
  Synth f;
  bool ok = Bind(library, "new_fluid_settings", &f.newSettings) &&
            Bind(library, "delete_fluid_settings", &f.deleteSettings) &&
            Bind(library, "fluid_settings_setnum", &f.setNum) && Bind(library, "fluid_settings_setint", &f.setInt) &&
            Bind(library, "new_fluid_synth", &f.newSynth) && Bind(library, "delete_fluid_synth", &f.deleteSynth) &&
            Bind(library, "fluid_synth_sfload", &f.sfload) &&
            Bind(library, "fluid_synth_write_float", &f.writeFloat) &&
            Bind(library, "fluid_synth_all_sounds_off", &f.allSoundsOff) &&
            Bind(library, "new_fluid_player", &f.newPlayer) && Bind(library, "delete_fluid_player", &f.deletePlayer) &&
            Bind(library, "fluid_player_add_mem", &f.addMem) && Bind(library, "fluid_player_play", &f.play) &&
            Bind(library, "fluid_player_stop", &f.stop) && Bind(library, "fluid_player_get_status", &f.status) &&
            Bind(library, "fluid_set_log_function", &f.setLog);
  if (!ok) {
    dlclose(library);
    return nullptr;
  }
  // The library's messages would reach standard error; the device's
  // results say what failed.
  for (int level = FLUID_PANIC; level <= FLUID_DBG; ++level) f.setLog(level, nullptr, nullptr);
  s->synth = f;
  s->name = name;
  return &s->synth;
}

std::string SoundfontPath() {
  const char* setting = std::getenv("HOST_SOUNDFONT");
  if (setting && *setting) return setting;
  for (const char* path : {"/usr/share/sounds/sf2/TimGM6mb.sf2", "/usr/share/sounds/sf2/default-GM.sf2"})
    if (FILE* f = std::fopen(path, "rb")) {
      std::fclose(f);
      return path;
    }
  return "";
}

bool ReadFile(const std::string& path, std::vector<char>* bytes) {
  FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return false;
  char chunk[4096];
  size_t n;
  while ((n = std::fread(chunk, 1, sizeof chunk, f)) > 0) bytes->insert(bytes->end(), chunk, chunk + n);
  std::fclose(f);
  return true;
}

using SoundGuard = std::lock_guard<std::mutex>;

class Sequencer : public Device {
 public:
  Sequencer(const Synth& f, fluid_settings_t* settings, fluid_synth_t* synth, std::vector<char> file)
      : f_(f), settings_(settings), synth_(synth), file_(std::move(file)) {
    voice_.render = [](void* self, float* out, int frames) { static_cast<Sequencer*>(self)->Render(out, frames); };
    voice_.user = this;
    voice_.line = kHostLineSynth;
    HostAddPulledVoice(&voice_);
  }
  ~Sequencer() override {
    HostRemovePulledVoice(&voice_);
    DropPlayer();
    f_.deleteSynth(synth_);
    f_.deleteSettings(settings_);
  }

  MCIERROR Status(DWORD flags, MCI_STATUS_PARMS* p) override {
    if (!(flags & MCI_STATUS_ITEM)) return MCIERR_MISSING_PARAMETER;
    SoundGuard guard(HostSoundLock());
    switch (p->dwItem) {
      case MCI_STATUS_MODE:
        p->dwReturn = mode_;
        return 0;
      case MCI_STATUS_MEDIA_PRESENT:
      case MCI_STATUS_READY:
        p->dwReturn = TRUE;
        return 0;
      case MCI_STATUS_NUMBER_OF_TRACKS:
        p->dwReturn = 1;
        return 0;
      case MCI_STATUS_TIME_FORMAT:
        p->dwReturn = MCI_FORMAT_MILLISECONDS;
        return 0;
      case MCI_STATUS_POSITION:
        p->dwReturn = DWORD(rendered_ * 1000 / 44100);
        return 0;
      default:
        return MCIERR_UNSUPPORTED_FUNCTION;
    }
  }
  MCIERROR Set(DWORD flags, const MCI_SET_PARMS* p) override {
    if (!(flags & MCI_SET_TIME_FORMAT)) return MCIERR_UNSUPPORTED_FUNCTION;
    return p->dwTimeFormat == MCI_FORMAT_MILLISECONDS ? 0 : MCIERR_BAD_TIME_FORMAT;
  }
  // From the start (MCI_FROM 0), or on from a pause; other positions and an
  // end are not offered.
  MCIERROR Play(DWORD flags, const MCI_PLAY_PARMS* p) override {
    if ((flags & MCI_TO) || ((flags & MCI_FROM) && p->dwFrom != 0)) return MCIERR_UNSUPPORTED_FUNCTION;
    SoundGuard guard(HostSoundLock());
    if (!(flags & MCI_FROM) && mode_ == MCI_MODE_PAUSE) {
      mode_ = MCI_MODE_PLAY;
      return 0;
    }
    DropPlayer();
    player_ = f_.newPlayer(synth_);
    if (!player_ || f_.addMem(player_, file_.data(), file_.size()) != FLUID_OK || f_.play(player_) != FLUID_OK) {
      DropPlayer();
      mode_ = MCI_MODE_STOP;
      return MCIERR_HARDWARE;
    }
    rendered_ = 0;
    mode_ = MCI_MODE_PLAY;
    return 0;
  }
  MCIERROR Stop() override {
    SoundGuard guard(HostSoundLock());
    DropPlayer();
    mode_ = MCI_MODE_STOP;
    return 0;
  }
  MCIERROR Pause() override {
    SoundGuard guard(HostSoundLock());
    if (mode_ == MCI_MODE_PLAY) mode_ = MCI_MODE_PAUSE;
    return 0;
  }

 private:
  // Under HostSoundLock (or once the voice has left the mixer).
  void DropPlayer() {
    if (!player_) return;
    f_.stop(player_);
    f_.deletePlayer(player_);
    player_ = nullptr;
    f_.allSoundsOff(synth_, -1);
  }
  void Render(float* out, int frames) {
    if (mode_ != MCI_MODE_PLAY) return;
    left_.resize(size_t(frames));
    right_.resize(size_t(frames));
    if (f_.writeFloat(synth_, frames, left_.data(), 0, 1, right_.data(), 0, 1) != FLUID_OK) return;
    for (int i = 0; i < frames; ++i) {
      out[2 * i] = left_[size_t(i)] * 32768.0f;
      out[2 * i + 1] = right_[size_t(i)] * 32768.0f;
    }
    rendered_ += uint64_t(frames);
    if (f_.status(player_) == FLUID_PLAYER_DONE) mode_ = MCI_MODE_STOP;
  }

  const Synth f_;  // a copy: another library may be loaded while this one plays
  fluid_settings_t* settings_;
  fluid_synth_t* synth_;
  const std::vector<char> file_;
  HostPulledVoice voice_;
  // What the voice reads, under HostSoundLock.
  fluid_player_t* player_ = nullptr;
  DWORD mode_ = MCI_MODE_STOP;
  uint64_t rendered_ = 0;
  std::vector<float> left_, right_;
};

}  // namespace

std::unique_ptr<Device> OpenSequencerDevice(const char* element, MCIERROR* error) {
  std::vector<char> file;
  if (!ReadFile(HostPathFromWindows(element), &file)) {
    *error = MCIERR_FILE_NOT_FOUND;
    return nullptr;
  }
  if (file.size() < 14 || file[0] != 'M' || file[1] != 'T' || file[2] != 'h' || file[3] != 'd') {
    *error = MCIERR_INVALID_FILE;
    return nullptr;
  }
  const Synth* f = LoadSynth();
  if (!f) {
    *error = MCIERR_CANNOT_LOAD_DRIVER;
    return nullptr;
  }
  const std::string soundfont = SoundfontPath();
  fluid_settings_t* settings = f->newSettings();
  if (!settings) {
    *error = MCIERR_OUT_OF_MEMORY;
    return nullptr;
  }
  f->setNum(settings, "synth.sample-rate", 44100.0);
  f->setNum(settings, "synth.gain", 0.5);
  f->setInt(settings, "synth.cpu-cores", 1);
  fluid_synth_t* synth = f->newSynth(settings);
  if (!synth || soundfont.empty() || f->sfload(synth, soundfont.c_str(), 1) == FLUID_FAILED) {
    if (synth) f->deleteSynth(synth);
    f->deleteSettings(settings);
    *error = synth ? MCIERR_DEVICE_NOT_INSTALLED : MCIERR_OUT_OF_MEMORY;
    return nullptr;
  }
  return std::make_unique<Sequencer>(*f, settings, synth, std::move(file));
}

}  // namespace mci
