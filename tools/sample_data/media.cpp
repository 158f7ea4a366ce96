/*
 * Turns a list of media entries into finished QZV files: videos drawn frame by frame with a
 * synthesised sound track, music loops, jingles and spoken lines. MakeMediaFiles parses and checks
 * each entry's scene text, then hands it to MakeVideo or MakeSoundOnly. Pictures go from Backdrop
 * through DrawFrame to FramePixels; sound is mixed as doubles in a Track and quantised by ToSound;
 * BuildQZV joins the results. DrawFrame and VideoSound hold the same timings separately, so a
 * change to one needs the same change in the other.
 */
#include "tools/sample_data/media.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>

#include "tools/qzv_writer.h"
#include "tools/sample_data/canvas.h"
#include "tools/sample_data/pictures.h"
#include "tools/sample_data/voice.h"

namespace {

constexpr double kPi = 3.14159265358979323846;

struct Scene {
  std::string kind, argument;
  bool big = false, theora = false, vorbis = false;
};

// Reads "kind:argument" followed by optional modifiers: "logo:red,640" gives kind "logo", argument
// "red" and big set. A missing colon, an empty argument, an unknown modifier or a trailing comma
// fails, and *out may then be partly filled.
bool ParseScene(const std::string& text, Scene* out) {
  const size_t colon = text.find(':');
  if (colon == std::string::npos) return false;
  out->kind = text.substr(0, colon);
  std::string rest = text.substr(colon + 1);
  size_t comma = rest.find(',');
  out->argument = rest.substr(0, comma);
  while (comma != std::string::npos) {
    rest = rest.substr(comma + 1);
    comma = rest.find(',');
    const std::string modifier = rest.substr(0, comma);
    if (modifier == "640") out->big = true;
    else if (modifier == "theora") out->theora = true;
    else if (modifier == "vorbis") out->vorbis = true;
    else return false;
  }
  return !out->argument.empty();
}

// 32-bit FNV-1a hash. It depends on the text alone, so a file keeps the same scenery from run to
// run; the cast stops bytes above 127 from being sign-extended.
uint32_t Seed(const std::string& text) {
  uint32_t h = 2166136261u;
  for (char c : text) h = (h ^ uint8_t(c)) * 16777619u;
  return h;
}

// Returns 0 for an unknown name. No listed colour can be 0, as they all have alpha 255, and
// KnownVideoScene uses this to reject names.
Rgba NamedColour(const std::string& name) {
  static const std::map<std::string, Rgba> colours = {
      {"red", MakeRgba(220, 40, 40)},   {"blue", MakeRgba(40, 100, 220)},    {"green", MakeRgba(50, 170, 60)},
      {"yellow", MakeRgba(250, 210, 40)}, {"orange", MakeRgba(245, 130, 30)}, {"purple", MakeRgba(140, 60, 190)}};
  auto it = colours.find(name);
  return it == colours.end() ? 0 : it->second;
}

bool IsVehicleKind(const std::string& kind) {
  return kind == "car" || kind == "f1" || kind == "boat" || kind == "plane" || kind == "ship";
}

// ---- sound -------------------------------------------------------------------------

// A loop of samples at a rate; what is added past the end wraps to the
// start when the buffer is periodic.
struct Track {
  uint32_t rate;
  std::vector<double> samples;
  bool periodic = false;

  void Add(int64_t at, double v) {
    const int64_t n = int64_t(samples.size());
    // The second % n brings negative positions into range too: -1 becomes n - 1. A periodic track
    // must therefore hold at least one sample.
    if (periodic) at = ((at % n) + n) % n;
    if (at >= 0 && at < n) samples[size_t(at)] += v;
  }
  // A note with a 5 ms attack and an exponential decay over its length.
  void Note(double start, double seconds, double hz, double amplitude, int timbre = 0) {
    const int64_t first = int64_t(std::lround(start * rate)), count = int64_t(seconds * rate);
    const double attack = 0.005 * rate;
    for (int64_t i = 0; i < count; ++i) {
      const double t = double(i) / rate, p = 2 * kPi * hz * t;
      // The decay reaches exp(-3), about 5 %, at the end of the note, which would still click if
      // cut there; the next line ramps the last 5 ms down to zero.
      double env = std::min(1.0, i / attack) * std::exp(-3.0 * i / count);
      env *= std::min(1.0, double(count - i) / attack);
      double v = timbre == 0   ? std::sin(p) + 0.3 * std::sin(2 * p) + 0.1 * std::sin(3 * p)
                 : timbre == 1 ? std::sin(p + 0.8 * std::sin(2 * p))                   // a soft bell
                               : (std::fmod(t * hz, 1.0) < 0.5 ? 0.6 : -0.6) + 0.4 * std::sin(p);  // a buzzy bass
      Add(first + i, v * env * amplitude);
    }
  }
  // A hum whose pitch moves from one frequency to another, faded at both ends.
  void Hum(double from, double to, double amplitude) {
    double phase = 0;
    const size_t n = samples.size();
    for (size_t i = 0; i < n; ++i) {
      const double hz = from + (to - from) * double(i) / n;
      // The phase is summed sample by sample because the frequency changes. Computing sin(2 * pi *
      // hz * t) from the current hz would make the pitch run past its target.
      phase += 2 * kPi * hz / rate;
      // Fades over 50 ms at each end, so the hum starts and stops without a click.
      const double fade = std::min({1.0, i / (0.05 * rate), (n - i) / (0.05 * rate)});
      const double v = 0.55 * std::sin(phase) + 0.25 * std::sin(2 * phase + 0.4) + 0.12 * std::sin(3 * phase + 1.0);
      // The last factor is a slow tremolo: six times a second the level swings between 0.7 and
      // 1.0.
      samples[i] += v * fade * amplitude * (0.85 + 0.15 * std::sin(2 * kPi * 6 * double(i) / rate));
    }
  }
  // Noise through a low-pass that opens from one cutoff to the other.
  void Whoosh(double from, double to, double amplitude) {
    uint32_t state = 4321;
    double smooth = 0;
    const size_t n = samples.size();
    for (size_t i = 0; i < n; ++i) {
      // A linear congruential generator on wrapping 32-bit arithmetic with a fixed start value, so
      // the noise is the same on each run. Read as signed and divided by 2^31, it lies between -1
      // and 1.
      state = state * 1664525u + 1013904223u;
      const double k = from + (to - from) * double(i) / n;
      smooth += k * (double(int32_t(state)) / 2147483648.0 - smooth);
      // A small k smooths strongly and so makes the noise quieter; dividing by sqrt(k) makes up
      // for that. The half sine swells from silence to the middle and back.
      samples[i] += smooth * std::sin(kPi * double(i) / n) * amplitude / std::sqrt(k);
    }
  }
  void Normalise(double peak) {
    // The tiny starting value keeps a silent track from dividing by zero. Quiet tracks are raised
    // to the peak just as loud ones are lowered.
    double largest = 1e-9;
    for (double v : samples) largest = std::max(largest, std::abs(v));
    for (double& v : samples) v *= peak / largest;
  }
};

// Equal temperament: note 69 is 440 Hz and 12 notes double the frequency, so note 60 is about
// 261.6 Hz.
double Midi(int note) { return 440.0 * std::pow(2.0, (note - 69) / 12.0); }

QZVSoundInput ToSound(const Track& track, uint8_t bits, QZVAudioCodec codec) {
  QZVSoundInput s;
  s.rate = uint16_t(track.rate);
  s.bits = bits;
  s.codec = codec;
  s.vorbisQuality = 0.1f;
  for (double v : track.samples) {
    // Full scale is 32000 rather than 32767, which leaves a little headroom. The clamp holds
    // samples that exceed 1 after mixing.
    const long q = std::lround(std::clamp(v, -1.0, 1.0) * 32000.0);
    if (bits == 8) {
      // 8-bit PCM is unsigned around 128: full scale 32000 >> 8 is 125, so values run from 3 to
      // 253 and silence is 128.
      s.pcm.push_back(uint8_t(128 + (q >> 8)));
    } else {
      s.pcm.push_back(uint8_t(q & 0xFF));
      s.pcm.push_back(uint8_t((q >> 8) & 0xFF));
    }
  }
  return s;
}

// An 8-bar loop: chords of the style's key, a bass on every beat and an
// arpeggio in eighths over it.
bool Music(const std::string& style, double seconds, Track* track) {
  static const std::map<std::string, std::pair<int, int>> styles = {
      // root note, bars per loop
      {"menu", {60, 8}}, {"country", {62, 8}}, {"fast", {64, 12}}, {"sea", {57, 6}}, {"sky", {65, 8}}, {"space", {55, 6}}};
  auto it = styles.find(style);
  if (it == styles.end()) return false;
  const auto [root, bars] = it->second;
  // Must be set before the first note. Notes ring past their slot: in a 16 s loop of 8 bars the
  // last eighth starts at 15.75 s and lasts 0.45 s, so its final 0.2 s sounds at the start of the
  // loop and the join is not heard as a cut.
  track->periodic = true;
  const double bar = seconds / bars, beat = bar / 4;
  static const int kProgression[4][3] = {{0, 4, 7}, {7, 11, 14}, {9, 12, 16}, {5, 9, 12}};  // I V vi IV
  for (int b = 0; b < bars; ++b) {
    const int* chord = kProgression[b % 4];
    // The bass plays the chord's lowest note two octaves down.
    for (int k = 0; k < 4; ++k) track->Note(b * bar + k * beat, beat * 0.95, Midi(root - 24 + chord[0]), 0.35, 2);
    for (int e = 0; e < 8; ++e) {
      static const int kPattern[8] = {0, 1, 2, 1, 0, 2, 1, 2};
      // The last eighth of each bar jumps up an octave.
      const int note = root + chord[kPattern[e]] + (e == 7 ? 12 : 0);
      track->Note(b * bar + e * beat / 2, beat * 0.9, Midi(note), 0.25, style == "space" || style == "sky" ? 1 : 0);
    }
  }
  track->Normalise(0.7);
  return true;
}

// Winning is a rising major arpeggio whose last note gets a second voice, losing a slow fall in
// semitones. They last 0.48 + 0.9 = 1.38 s and 0.9 + 0.9 = 1.8 s; a shorter track cuts the end
// off, as it is not periodic.
void Jingle(bool win, Track* track) {
  const int notes[2][4] = {{60, 64, 67, 72}, {67, 66, 65, 64}};
  const double step = win ? 0.16 : 0.3;
  for (int i = 0; i < 4; ++i) {
    const bool last = i == 3;
    track->Note(i * step, last ? 0.9 : step * 1.4, Midi(notes[win ? 0 : 1][i]), 0.5, win ? 1 : 0);
    if (win && last) track->Note(i * step, 0.9, Midi(76), 0.3, 1);
  }
  track->Normalise(0.7);
}

// ---- pictures -----------------------------------------------------------------------

// Renders a vehicle sprite of width w (and its kind's height) at (cx, bottom).
void PutVehicle(Canvas* c, const std::string& kind, Rgba body, double cx, double bottom, int w, int lean) {
  // Vehicles shrink with distance, so a minimum width keeps the sprite from vanishing.
  w = std::max(w, 8);
  const int h = kind == "plane" ? w / 2 : kind == "ship" ? w * 3 / 4 : w * 5 / 8;
  // The sprite starts fully transparent, so Draw blends only what DrawVehicleSprite paints and the
  // background shows around it.
  Canvas sprite(w, h, 0);
  DrawVehicleSprite(&sprite, kind, body, lean);
  c->Draw(sprite, int(std::lround(cx - w / 2.0)), int(std::lround(bottom - h)));
}

Rgba ObjectColour(const std::string& object) {
  if (object == "f1") return MakeRgba(220, 40, 40);
  if (object == "boat") return MakeRgba(245, 245, 245);
  if (object == "plane") return MakeRgba(250, 210, 40);
  if (object == "ship") return MakeRgba(190, 195, 205);
  if (object == "garage") return MakeRgba(245, 130, 30);
  if (object == "dome") return MakeRgba(40, 200, 220);
  return MakeRgba(220, 40, 40);
}

// A dark rounded block with a lighter face inset by two pixels, which leaves a rim, and two studs
// at 30 % and 70 % of the width.
void Brick(Canvas* c, double x, double y, double w, double h, Rgba colour) {
  c->FillRoundRect(x, y, w, h, h * 0.2, Shade(colour, -60));
  c->FillRoundRect(x + 2, y + 2, w - 4, h - 4, h * 0.15, colour);
  for (int k = 0; k < 2; ++k) c->FillEllipse(x + w * (0.3 + 0.4 * k), y + 1, w * 0.1, h * 0.16, Shade(colour, 60));
}

// The still background of a scene.
Canvas Backdrop(const Scene& scene, int w, int h, uint32_t seed) {
  // A big logo scene keeps this plain black.
  Canvas c(w, h, MakeRgba(0, 0, 0));
  if (scene.kind == "logo") {
    if (!scene.big) c.VerticalGradient(0, h, MakeRgba(20, 20, 40), MakeRgba(60, 60, 90));
  } else if (scene.kind == "wipe") {
    c.VerticalGradient(0, h, MakeRgba(250, 250, 255), MakeRgba(190, 215, 250));
  } else if (scene.kind == "build") {
    // A playroom: a striped wall and a wooden floor.
    c.VerticalGradient(0, h * 7 / 10, MakeRgba(250, 235, 200), MakeRgba(240, 215, 170));
    for (int x = 0; x < w; x += 40) c.FillRect(x, 0, 14, h * 7 / 10, MakeRgba(245, 222, 185));
    c.VerticalGradient(h * 7 / 10, h, MakeRgba(190, 130, 70), MakeRgba(140, 90, 45));
    for (int y = h * 7 / 10 + 12; y < h; y += 16) c.Line(0, y, w, y, 1.5, MakeRgba(120, 75, 35));
  } else if (scene.kind == "road") {
    const int horizon = h * 45 / 100;
    DrawBackdrop(&c, "country", seed, horizon);
    const double vx = w / 2.0;
    c.FillPolygon({{vx - 6, double(horizon)}, {vx + 6, double(horizon)}, {w * 0.95, double(h)}, {w * 0.05, double(h)}},
                  MakeRgba(90, 90, 100));
    // Red and white verges, and the dashed centre line.
    for (int side : {-1, 1}) {
      for (int k = 0; k < 10; ++k) {
        const double t0 = k / 10.0, t1 = (k + 1) / 10.0;
        // Squaring t packs the stripes together near the horizon and stretches them towards the
        // viewer, which gives the perspective. With h = 240 and the horizon at 108, the halfway
        // point t = 0.5 lies at y = 141, not 174.
        const double y0 = horizon + (h - horizon) * t0 * t0, y1 = horizon + (h - horizon) * t1 * t1;
        // At t = 0 and t = 1 these meet the road polygon's corners: 6 pixels from the centre at
        // the horizon and 45 % of the width at the bottom.
        const double x0 = vx + side * (6 + (w * 0.45 - 6) * t0 * t0), x1 = vx + side * (6 + (w * 0.45 - 6) * t1 * t1);
        c.Line(x0, y0, x1, y1, 1 + 7 * t1, k % 2 ? MakeRgba(240, 240, 240) : MakeRgba(220, 40, 40));
        // Drawn on one pass of the side loop only, and for every other stripe, which makes the
        // dashes.
        if (side == 1 && k % 2 == 0) c.Line(vx, y0, vx, y1, 1 + 3 * t1, MakeRgba(250, 250, 250));
      }
    }
  } else if (scene.kind == "sea") {
    const int horizon = h * 40 / 100;
    DrawBackdrop(&c, "sea", seed, horizon);
    for (int k = 0; k < 6; ++k) {
      const double t = 0.2 + 0.13 * k, y = horizon + (h - horizon) * t * t;
      for (int side : {-1, 1}) {
        const double x = w / 2.0 + side * w * 0.4 * t;
        c.FillEllipse(x, y, 2 + 7 * t, 2 + 7 * t, MakeRgba(245, 130, 30));
        c.FillEllipse(x, y - 2 * t, 1 + 3 * t, 1 + 3 * t, MakeRgba(255, 200, 150));
      }
    }
  } else if (scene.kind == "sky") {
    DrawBackdrop(&c, "country", seed, h * 85 / 100);
  } else {
    DrawBackdrop(&c, "space", seed, h);
  }
  return c;
}

// Paints the moving part of one frame over a fresh copy of the backdrop, so nothing carries over
// from the frame before. All motion follows from t, which runs from 0 on the first frame to 1 on
// the last; a single frame uses 0.
void DrawFrame(const Scene& scene, const std::string& label, int frame, int frames, TextRaster* raster,
               Canvas* c) {
  const int w = c->Width(), h = c->Height();
  const double t = frames > 1 ? double(frame) / (frames - 1) : 0.0;
  const int scale = scene.big ? 2 : 1;
  const Rgba colour = NamedColour(scene.argument);
  bool caption = true;
  if (scene.kind == "logo") {
    caption = false;
    const double size = 60.0 * scale;
    if (t < 0.55) {
      // Three bounces, each lower than the last.
      const double u = t / 0.55, bounce = std::abs(std::cos(u * 3 * kPi)) * (1 - u) * h * 0.45;
      c->FillEllipse(w / 2.0, h * 0.72, size * 0.5, size * 0.1, MakeRgba(0, 0, 0, 90));
      c->FillRoundRect(w / 2.0 - size / 2, h * 0.72 - size - bounce, size, size, size * 0.15, colour);
      c->FillRoundRect(w / 2.0 - size / 2 + 6, h * 0.72 - size - bounce + 6, size - 12, size * 0.3, size * 0.1,
                       Shade(colour, 80));
    } else {
      // The block widens into a plate that carries the word.
      const double u = std::min(1.0, (t - 0.55) / 0.2), pw = size + (w * 0.8 - size) * u, ph = size * (1 - 0.2 * u);
      c->FillRoundRect(w / 2.0 - pw / 2, h * 0.72 - ph, pw, ph, ph * 0.2, colour);
      // The word waits until the plate is at full width, from t = 0.75 on.
      if (u >= 1)
        raster->DrawText(c, label, w / 2, int(h * 0.72 - ph * 0.3), 30 * scale, MakeRgba(255, 255, 255),
                         TextAlign::kCentre, scale, Shade(colour, -100));
    }
  } else if (scene.kind == "wipe") {
    caption = false;
    // The finished word is drawn on a transparent canvas of its own, so it can be uncovered column
    // by column without touching the backdrop.
    Canvas word(w, h, 0);
    word.FillRoundRect(w * 0.1, h * 0.6, w * 0.8, 10 * scale, 5 * scale, colour);
    raster->DrawText(&word, label, w / 2, h / 2 + 10 * scale, 44 * scale, colour, TextAlign::kCentre, 2,
                     Shade(colour, -100));
    // The factor 1.4 finishes the wipe at about t = 0.71, and the rest of the film holds the whole
    // word. For w = 320, t = 0.5 uncovers 224 columns.
    const int reveal = int(w * std::min(1.0, t * 1.4));
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < reveal; ++x) c->Blend(x, y, word.At(x, y));
    if (reveal < w) c->FillRect(reveal, int(h * 0.3), 3, int(h * 0.45), Shade(colour, 60));
  } else if (scene.kind == "build") {
    const std::string& object = scene.argument;
    const Rgba body = ObjectColour(object);
    constexpr int kColumns = 4, kRows = 3;
    const double bw = w * 0.11, bh = h * 0.08, left = w / 2.0 - kColumns * bw / 2, floor = h * 0.78;
    // Twelve bricks share the first 65 % of the film. VideoSound repeats both numbers to sound a
    // note as each brick lands.
    const double building = 0.65, perBrick = building / (kColumns * kRows);
    if (t < building) {
      static const char* kBrickColours[] = {"red", "blue", "yellow", "green", "orange", "purple"};
      for (int i = 0; i < kColumns * kRows; ++i) {
        // u stays at 1 for bricks that have landed, so they are redrawn at rest. Squaring u below
        // makes a falling brick gather speed.
        const double start = i * perBrick, u = std::clamp((t - start) / perBrick, 0.0, 1.0);
        // Bricks start in order, so none after this one is due yet.
        if (t < start) break;
        // The wall grows from the floor up: brick 5 is in row 1, column 1, with row 0 at the
        // bottom.
        const int row = i / kColumns, column = i % kColumns;
        const double y = floor - (row + 1) * bh, fallFrom = -bh;
        Brick(c, left + column * bw, fallFrom + (y - fallFrom) * u * u, bw, bh, NamedColour(kBrickColours[i % 6]));
      }
    } else {
      const double u = (t - building) / (1 - building);
      if (IsVehicleKind(object)) {
        // The finished vehicle rolls away to the right.
        PutVehicle(c, object, body, w / 2.0 + u * u * w * 0.7, floor, int(w * 0.42), 0);
      } else if (object == "garage") {
        c->FillRect(int(left), int(floor - kRows * bh), int(kColumns * bw), int(kRows * bh), body);
        c->FillRect(int(left + bw), int(floor - 2 * bh), int(2 * bw), int(2 * bh), MakeRgba(70, 60, 60));
        // The roof's tip rises during the first third of this part, while its base stays on the
        // wall.
        c->FillPolygon({{left - 10, floor - kRows * bh}, {left + kColumns * bw + 10, floor - kRows * bh},
                        {w / 2.0, floor - kRows * bh - h * 0.2 * std::min(1.0, u * 3)}},
                       MakeRgba(170, 50, 40));
      } else {
        const double r = kColumns * bw / 2;
        c->FillRect(int(left), int(floor - bh), int(kColumns * bw), int(bh), MakeRgba(130, 130, 140));
        // The dome rises as a half ellipse over its grey ring.
        std::vector<Point> dome;
        const double rise = r * std::min(1.0, u * 2);
        for (int k = 0; k <= 32; ++k)
          dome.push_back({w / 2.0 - r * std::cos(kPi * k / 32), floor - bh - rise * std::sin(kPi * k / 32)});
        c->FillPolygon(dome, WithAlpha(body, 200));
        c->FillEllipse(w / 2.0 - r * 0.3, floor - bh - r * 0.5 * std::min(1.0, u * 2), r * 0.15, r * 0.1,
                       MakeRgba(255, 255, 255, 160));
      }
    }
  } else if (scene.kind == "road" || scene.kind == "sea") {
    // Away from the viewer towards the horizon, swaying, then again.
    const double u = std::fmod(t * 1.5, 1.0), horizon = h * (scene.kind == "road" ? 0.45 : 0.4);
    // Starts at the bottom edge and slows as it nears the horizon, stopping a tenth short of it.
    // With h = 240 on the road, u = 0 gives 240, u = 0.5 about 151 and u near 1 about 121, while
    // the width shrinks from 40 % to 6 % of the frame.
    const double bottom = h - (h - horizon) * (1 - (1 - u) * (1 - u)) * 0.9;
    const int lean = int(std::lround(2 * std::sin(u * 2 * kPi)));
    const double sway = std::sin(u * 2 * kPi) * w * 0.08 * (1 - u);
    PutVehicle(c, scene.argument, ObjectColour(scene.argument), w / 2.0 + sway, bottom,
               int(w * 0.4 * (1 - 0.85 * u)), lean);
  } else if (scene.kind == "sky") {
    const double x = w * (0.15 + 0.7 * t), y = h * (0.5 + 0.15 * std::sin(t * 4 * kPi));
    // The lean is the cosine of the angle whose sine sets the height, so the plane tilts most
    // where it climbs or sinks fastest.
    PutVehicle(c, "plane", ObjectColour("plane"), x, y, w / 4, int(std::lround(2 * std::cos(t * 4 * kPi))));
    PutVehicle(c, "plane", MakeRgba(40, 100, 220), w - x, y - h * 0.2, w / 7, 0);
  } else {
    for (int k = 0; k < 5; ++k) {
      // Each rock wraps over 1.2 times the frame height, shifted up by 0.1, so the jump from
      // bottom to top happens out of sight. A whole film is one full turn, so the last frame meets
      // the first.
      const double x = w * (0.1 + 0.2 * k), y = std::fmod(h * (0.25 * k + 1.2 * t), h * 1.2) - h * 0.1;
      c->FillEllipse(x, y, 10 + 3 * k, 9 + 2 * k, MakeRgba(130, 100, 80));
      c->FillEllipse(x - 3, y - 2, 3 + k, 2 + k, MakeRgba(100, 75, 60));
    }
    PutVehicle(c, "ship", ObjectColour("ship"), w / 2.0 + std::sin(t * 2 * kPi) * w * 0.3, h * 0.92, w / 5,
               int(std::lround(2 * std::cos(t * 2 * kPi))));
  }
  if (caption && !label.empty())
    raster->DrawText(c, label, w / 2, 30 * scale, 22 * scale, MakeRgba(255, 255, 255), TextAlign::kCentre, 2);
}

// Guards the drawing code: the final else branches of Backdrop, DrawFrame and VideoSound take
// whatever is left as space, and the build scene takes whatever is left as the dome.
bool KnownVideoScene(const Scene& s) {
  if (s.kind == "logo" || s.kind == "wipe") return NamedColour(s.argument) != 0;
  if (s.kind == "build") return IsVehicleKind(s.argument) || s.argument == "garage" || s.argument == "dome";
  if (s.kind == "road") return s.argument == "car" || s.argument == "f1";
  return (s.kind == "sea" && s.argument == "boat") || (s.kind == "sky" && s.argument == "plane") ||
         (s.kind == "space" && s.argument == "ship");
}

// The sound under a video.
void VideoSound(const Scene& scene, Track* track) {
  const double seconds = double(track->samples.size()) / track->rate;
  if (scene.kind == "logo") {
    for (int b = 0; b < 3; ++b) track->Note(seconds * 0.55 * (b + 0.5) / 3, 0.12, Midi(84 - 5 * b), 0.4, 1);
    // The (i == 2) takes one semitone off the third note, giving 72, 76, 79, a major chord.
    for (int i = 0; i < 3; ++i) track->Note(seconds * 0.6 + i * 0.12, 0.6, Midi(72 + 4 * i - (i == 2)), 0.4, 1);
  } else if (scene.kind == "wipe") {
    track->Whoosh(0.02, 0.5, 0.6);
  } else if (scene.kind == "build") {
    const double building = 0.65, perBrick = building / 12;
    for (int i = 0; i < 12; ++i) track->Note(seconds * (i + 1) * perBrick, 0.08, Midi(76 + (i % 4) * 2), 0.4, 1);
    for (int i = 0; i < 3; ++i) track->Note(seconds * building, seconds * (1 - building), Midi(60 + 4 * i), 0.3);
    if (IsVehicleKind(scene.argument)) {
      // The engine hum gets a track of its own because Hum fills a whole track from its first
      // sample; it is then mixed in where the building ends.
      Track hum{track->rate, std::vector<double>(size_t(seconds * (1 - building) * track->rate))};
      hum.Hum(80, 160, 0.35);
      const int64_t start = int64_t(seconds * building * track->rate);
      for (size_t i = 0; i < hum.samples.size(); ++i) track->Add(start + int64_t(i), hum.samples[i]);
    }
  } else {
    const double base = scene.kind == "space" ? 150 : scene.kind == "sky" ? 110 : scene.kind == "sea" ? 70 : 90;
    track->Hum(base, base * 1.6, 0.5);
    if (scene.kind == "sea") track->Whoosh(0.05, 0.08, 0.3);
  }
  track->Normalise(0.7);
}

// RGB565 little-endian, or B, G, R for 24 bits.
std::vector<uint8_t> FramePixels(const Canvas& c, int bits) {
  std::vector<uint8_t> out;
  out.reserve(size_t(c.Width()) * c.Height() * (bits / 8));
  for (int y = 0; y < c.Height(); ++y)
    for (int x = 0; x < c.Width(); ++x) {
      const Rgba v = c.At(x, y);
      if (bits == 16) {
        // Red 220, green 40, blue 40 become 27, 10 and 5, packed as 0xD945 and stored as the bytes
        // 45 D9.
        const uint16_t word = uint16_t((RedOf(v) >> 3) << 11 | (GreenOf(v) >> 2) << 5 | (BlueOf(v) >> 3));
        out.push_back(uint8_t(word));
        out.push_back(uint8_t(word >> 8));
      } else {
        out.insert(out.end(), {uint8_t(BlueOf(v)), uint8_t(GreenOf(v)), uint8_t(RedOf(v))});
      }
    }
  return out;
}

int32_t MakeVideo(const MediaFile& file, const Scene& scene, TextRaster* raster, std::vector<uint8_t>* out) {
  const int w = scene.big ? 640 : 320, h = scene.big ? 480 : 240;
  const int frames = std::max(1, int(std::lround(file.seconds * kVideoFramesPerSecond)));
  QZVVideoInput video;
  video.width = uint16_t(w);
  video.height = uint16_t(h);
  video.framesPerSecond = kVideoFramesPerSecond;
  // The theora flag picks the whole format: 24-bit frames with 16-bit Vorbis sound at 22050 Hz, or
  // else 16-bit zlib frames with 8-bit PCM at 11025 Hz. The vorbis modifier plays no part in
  // videos.
  video.codec = scene.theora ? kQZVVideoTheora : kQZVVideoZlib;
  video.bitsPerPixel = scene.theora ? 24 : 16;
  video.keyInterval = 32;
  video.theoraQuality = 32;
  // Drawn once and copied for each frame, since only the foreground moves.
  const Canvas backdrop = Backdrop(scene, w, h, Seed(file.path));
  for (int f = 0; f < frames; ++f) {
    Canvas c = backdrop;
    DrawFrame(scene, file.label, f, frames, raster, &c);
    video.frames.push_back(FramePixels(c, video.bitsPerPixel));
  }
  if (file.kind == MediaKind::kVideoOnly) return BuildQZV(&video, nullptr, out) == 0 ? 0 : kMediaWriterFailed;
  Track track{scene.theora ? 22050u : 11025u, {}};
  // The length comes from the rounded frame count rather than file.seconds, so that sound and
  // picture end together.
  track.samples.assign(size_t(double(frames) / kVideoFramesPerSecond * track.rate), 0.0);
  VideoSound(scene, &track);
  const QZVSoundInput sound = ToSound(track, scene.theora ? 16 : 8, scene.theora ? kQZVAudioVorbis : kQZVAudioPCM);
  return BuildQZV(&video, &sound, out) == 0 ? 0 : kMediaWriterFailed;
}

// scene may be null only for a voice entry, whose words then come from file.content. A voice entry
// with a scene is made like music or a jingle.
int32_t MakeSoundOnly(const MediaFile& file, const Scene* scene, std::vector<uint8_t>* out) {
  QZVSoundInput sound;
  if (file.kind == MediaKind::kVoice && !scene) {
    std::vector<int16_t> speech;
    if (!SpeakPortuguese(file.content, &speech)) return kMediaNoVoice;
    // The silence around the words cut to 50 ms, halved to 11025 Hz through
    // a small low-pass, then a quarter second of silence.
    size_t first = 0, last = speech.size();
    while (first < last && std::abs(speech[first]) < 64) ++first;
    while (last > first && std::abs(speech[last - 1]) < 64) --last;
    // The min keeps the unsigned index from wrapping below zero when the speech starts within the
    // first 50 ms.
    first -= std::min<size_t>(first, kVoiceRate / 20);
    last = std::min(speech.size(), last + kVoiceRate / 20);
    Track track{11025, {}};
    // Writing i + 2 < last, not i < last - 2, keeps the test right for speech of fewer than two
    // samples. Each output sample weighs three inputs 1 : 2 : 1, so 100, 200, 300 give 200 before
    // scaling to -1..1.
    for (size_t i = first; i + 2 < last; i += 2)
      track.samples.push_back((speech[i] + 2.0 * speech[i + 1] + speech[i + 2]) / (4 * 32768.0));
    track.samples.resize(track.samples.size() + track.rate / 4, 0.0);
    sound = ToSound(track, 8, kQZVAudioPCM);
  } else {
    // Vorbis keeps 22050 Hz; the PCM loops and jingles are 11025 Hz.
    const uint32_t rate = scene->vorbis ? 22050 : 11025;
    Track track{rate, std::vector<double>(size_t(file.seconds * rate))};
    if (scene->kind == "music") {
      if (!Music(scene->argument, file.seconds, &track)) return kMediaBadScene;
    } else if (scene->kind == "jingle" && (scene->argument == "win" || scene->argument == "lose")) {
      Jingle(scene->argument == "win", &track);
    } else {
      return kMediaBadScene;
    }
    sound = ToSound(track, 16, scene->vorbis ? kQZVAudioVorbis : kQZVAudioPCM);
  }
  return BuildQZV(nullptr, &sound, out) == 0 ? 0 : kMediaWriterFailed;
}

}  // namespace

// Stops at the first entry that fails and returns its status; *out then holds the files finished
// before it. Video scenes are checked in full here, while music styles and jingle names are
// checked in MakeSoundOnly.
int32_t MakeMediaFiles(const std::vector<MediaFile>& list, TextRaster* raster, std::vector<MediaOutput>* out) {
  out->clear();
  for (const MediaFile& file : list) {
    Scene scene;
    const bool hasScene = !file.scene.empty();
    const bool video = file.kind == MediaKind::kVideo || file.kind == MediaKind::kVideoOnly;
    if ((hasScene && !ParseScene(file.scene, &scene)) || (video && (!hasScene || !KnownVideoScene(scene))) ||
        (file.kind == MediaKind::kMusic && !hasScene)) {
      std::fprintf(stderr, "make_sample_data: %s: scene \"%s\" not understood\n", file.path.c_str(), file.scene.c_str());
      return kMediaBadScene;
    }
    MediaOutput made{file.path, {}};
    int32_t status = video ? MakeVideo(file, scene, raster, &made.bytes)
                           : MakeSoundOnly(file, hasScene ? &scene : nullptr, &made.bytes);
    if (status != 0) {
      std::fprintf(stderr, "make_sample_data: cannot make %s (%d)\n", file.path.c_str(), int(status));
      return status;
    }
    out->push_back(std::move(made));
  }
  return 0;
}
