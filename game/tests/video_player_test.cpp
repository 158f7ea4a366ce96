// The video player's slider: the knob's place and the position a pointer
// on the track seeks to, in 64 bits, with a length of 0 never divided by.
#include <gtest/gtest.h>

#include <cstdint>

#include "game/video_player.h"

namespace {

TEST(VideoPlayerSlider, KnobAndSeekAcrossTheTrack) {
  struct {
    const char* what;
    uint32_t position, length;
    int knobX;
  } knobs[] = {
      {"start", 0, 100, 64},
      {"middle", 50, 100, 64 + 157},
      {"end", 100, 100, 64 + 314},
      {"no length", 5, 0, 64},
      {"a long sound, past 32-bit products", 4000000000u, 4200000000u, 64 + 299},
  };
  for (const auto& k : knobs) {
    SCOPED_TRACE(k.what);
    EXPECT_EQ(SliderKnobX(64, k.position, k.length), k.knobX);
  }
  struct {
    const char* what;
    int x;
    uint32_t length;
    int position;
  } seeks[] = {
      {"the origin", 73, 100, 0},
      {"left of the origin clamps to 0", 64, 100, 0},
      {"the middle", 73 + 157, 100, 50},
      {"the track's right end clamps to the last frame", 393, 100, 99},
      {"one frame", 300, 1, 0},
      {"no length", 300, 0, 0},
      {"a long sound, past 32-bit products", 73 + 157, 4000000000u, 2000000000},
  };
  for (const auto& s : seeks) {
    SCOPED_TRACE(s.what);
    EXPECT_EQ(SliderSeekPosition(s.x, 73, s.length), s.position);
  }
}

}  // namespace
