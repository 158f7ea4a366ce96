// The game's sound effects, synthesised from the recipes of data/sounds.txt:
// 16-bit mono PCM WAVE files at 22050 Hz with no chunk but "fmt " and "data".
//
// Recipe lines: member name, voice and its parameters ('#' starts a comment).
//   NAME engine BASE_HZ SECONDS   a motor that loops: every partial is a whole
//                                 number of cycles in the file, so the end meets
//                                 the start without a click
//   NAME tone HZ_FROM HZ_TO SECONDS   a swept tone with a short fade in and out
//   NAME noise LOW_PASS SECONDS       a noise burst that decays (crash, splash)
//   NAME chime HZ SECONDS             two bell partials (pickups)
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct SoundFile {
  std::string name;
  std::vector<uint8_t> wave;  // the whole RIFF file
};

constexpr uint32_t kSampleRate = 22050;

// false with the line's number on standard error when a line is not understood.
[[nodiscard]] bool SynthesiseSounds(const std::string& recipes, std::vector<SoundFile>* out);

// A RIFF WAVE file around 16-bit mono samples.
std::vector<uint8_t> MakeWave(const std::vector<int16_t>& samples, uint32_t rate);
