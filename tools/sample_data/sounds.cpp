/*
 * Turns the recipe text into WAVE files held in memory. SynthesiseSounds reads one recipe a line,
 * and the voice word picks the generator, which fills a vector of 16-bit samples that MakeWave
 * then wraps in a RIFF header. The generators keep no state between calls, and the noise starts
 * from a fixed seed, so a recipe gives the same samples wherever it stands in the list. The motor
 * is shaped to loop; the other voices go through Envelope, so that they start and end near
 * silence.
 */
#include "tools/sample_data/sounds.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <sstream>

namespace {

constexpr double kPi = 3.14159265358979323846;

void Put16(std::vector<uint8_t>& out, uint32_t v) {
  out.push_back(uint8_t(v));
  out.push_back(uint8_t(v >> 8));
}
void Put32(std::vector<uint8_t>& out, uint32_t v) {
  Put16(out, v & 0xFFFF);
  Put16(out, v >> 16);
}
void PutTag(std::vector<uint8_t>& out, const char* tag) {
  for (int i = 0; i < 4; ++i) out.push_back(uint8_t(tag[i]));
}

int16_t Clip(double v) { return int16_t(std::lround(std::clamp(v, -1.0, 1.0) * 32000.0)); }

// Fixed white noise, -1..1.
struct Noise {
  uint32_t state;
  double Next() {
    // The product wraps modulo 2^32, which unsigned arithmetic defines; read as signed and divided
    // by 2^31 it lies in -1 up to just under 1.
    state = state * 1664525u + 1013904223u;
    return double(int32_t(state)) / 2147483648.0;
  }
};

// For 55 Hz and 0.5 s, n is 11025 and 27.5 cycles would fit; rounding makes it 28, so the motor
// sounds at 56 Hz. Partials added here must stay whole multiples of p, or the loop clicks.
std::vector<int16_t> Engine(double baseHz, double seconds) {
  const uint32_t n = uint32_t(seconds * kSampleRate);
  // Whole cycles in the loop: the fundamental is moved to the nearest one.
  const double cycles = std::max(1.0, std::round(baseHz * n / kSampleRate));
  std::vector<int16_t> out(n);
  for (uint32_t i = 0; i < n; ++i) {
    const double t = double(i) / n;  // 0..1 over the loop
    const double p = 2 * kPi * cycles * t;
    // A throb four times per loop, also periodic over the file.
    const double throb = 0.8 + 0.2 * std::sin(2 * kPi * 4 * t);
    double v = 0.5 * std::sin(p) + 0.3 * std::sin(2 * p + 0.5) + 0.18 * std::sin(3 * p + 1.1) +
               0.1 * std::sin(5 * p + 2.0) + 0.06 * (std::sin(7 * p) > 0 ? 1 : -1);
    out[i] = Clip(v * throb * 0.6);
  }
  return out;
}

// Rises over the first 10 ms (220.5 samples) and falls over the last. A sound shorter than both
// fades together never reaches 1.
double Envelope(uint32_t i, uint32_t n) {
  const double fade = 0.01 * kSampleRate;
  return std::min({1.0, i / fade, (n - i) / fade});
}

std::vector<int16_t> Tone(double from, double to, double seconds) {
  const uint32_t n = uint32_t(seconds * kSampleRate);
  std::vector<int16_t> out(n);
  double phase = 0;
  for (uint32_t i = 0; i < n; ++i) {
    const double hz = from + (to - from) * i / n;
    // The phase is summed step by step because the frequency changes; computing it as hz times
    // time would bend the sweep away from the requested end pitch.
    phase += 2 * kPi * hz / kSampleRate;
    out[i] = Clip((0.6 * std::sin(phase) + 0.2 * std::sin(2 * phase)) * Envelope(i, n) * 0.8);
  }
  return out;
}

std::vector<int16_t> Burst(double lowPass, double seconds) {
  const uint32_t n = uint32_t(seconds * kSampleRate);
  std::vector<int16_t> out(n);
  Noise noise{12345};
  double smooth = 0;
  const double k = std::clamp(lowPass, 0.01, 1.0);
  for (uint32_t i = 0; i < n; ++i) {
    // A one-pole low-pass filter: k = 1 passes the noise unchanged, and a smaller k makes it
    // duller and weaker. The factor 1.5 / sqrt(k) below makes up for the lost level, for example
    // 15 at k = 0.01.
    smooth += k * (noise.Next() - smooth);
    const double decay = std::exp(-4.0 * i / n);
    out[i] = Clip(smooth * decay * Envelope(i, n) * (1.5 / std::sqrt(k)) * 0.5);
  }
  return out;
}

std::vector<int16_t> Chime(double hz, double seconds) {
  const uint32_t n = uint32_t(seconds * kSampleRate);
  std::vector<int16_t> out(n);
  for (uint32_t i = 0; i < n; ++i) {
    const double t = double(i) / kSampleRate;
    // The second partial, a fifth higher, enters after a third of the sound, and its decay is
    // counted from that moment.
    const double second = i < n / 3 ? 0 : std::sin(2 * kPi * hz * 1.5 * t) * std::exp(-6.0 * (t - seconds / 3));
    const double v = std::sin(2 * kPi * hz * t) * std::exp(-5.0 * t) + 0.7 * second;
    out[i] = Clip(v * Envelope(i, n) * 0.6);
  }
  return out;
}

}  // namespace

std::vector<uint8_t> MakeWave(const std::vector<int16_t>& samples, uint32_t rate) {
  std::vector<uint8_t> out;
  const uint32_t dataBytes = uint32_t(samples.size() * 2);
  PutTag(out, "RIFF");
  // The RIFF size counts everything after its own field: "WAVE", the two chunk headers, the 16
  // format bytes and the samples, so 36 + dataBytes.
  Put32(out, 4 + 8 + 16 + 8 + dataBytes);
  PutTag(out, "WAVE");
  PutTag(out, "fmt ");
  Put32(out, 16);
  Put16(out, 1);  // PCM
  Put16(out, 1);  // mono
  Put32(out, rate);
  Put32(out, rate * 2);
  Put16(out, 2);
  Put16(out, 16);
  PutTag(out, "data");
  Put32(out, dataBytes);
  for (int16_t s : samples) Put16(out, uint16_t(s));
  return out;
}

bool SynthesiseSounds(const std::string& recipes, std::vector<SoundFile>* out) {
  std::istringstream lines(recipes);
  std::string line;
  int number = 0;
  while (std::getline(lines, line)) {
    ++number;
    std::istringstream words(line);
    std::string name, voice;
    if (!(words >> name) || name[0] == '#') continue;
    words >> voice;
    double a = 0, b = 0, c = 0;
    std::vector<int16_t> samples;
    // Parameters are read only once the voice name matches, so a later branch finds the stream
    // untouched. A missing or malformed number falls through to the error; words after the last
    // parameter are ignored.
    if (voice == "engine" && words >> a >> b) {
      samples = Engine(a, b);
    } else if (voice == "tone" && words >> a >> b >> c) {
      samples = Tone(a, b, c);
    } else if (voice == "noise" && words >> a >> b) {
      samples = Burst(a, b);
    } else if (voice == "chime" && words >> a >> b) {
      samples = Chime(a, b);
    } else {
      std::fprintf(stderr, "make_sample_data: sounds line %d not understood\n", number);
      return false;
    }
    // Sounds made before a bad line stay in out, even though the answer is then false.
    out->push_back(SoundFile{name, MakeWave(samples, kSampleRate)});
  }
  return true;
}
