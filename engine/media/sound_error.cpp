// The shared last-error word of the sound subsystem.
#include "engine/media/sound_error.h"

#include <atomic>

namespace {

struct SoundErrorState {
  std::atomic<int32_t> last{0};
};

SoundErrorState state;

}  // namespace

int32_t GetSoundError() { return state.last.load(); }

int32_t SetSoundError(int32_t value) {
  state.last.store(value);
  return value;
}
