// Portuguese speech for the voice files, spoken by espeak-ng with a fixed
// voice, speed, pitch and volume, so the same text gives the same samples
// on every run (espeak-ng itself is deterministic for a given version).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

inline constexpr const char* kVoiceProgram = "espeak-ng";
inline constexpr uint32_t kVoiceRate = 22050;  // what espeak-ng writes

// The text (cp1252) as 16-bit mono samples at kVoiceRate; false with the
// reason on standard error when the program is missing or fails.
[[nodiscard]] bool SpeakPortuguese(const std::string& text, std::vector<int16_t>* out);
