/*
 * Draws pictures from a text of recipes, one line each, with shapes, gradients and text on a
 * canvas. DrawPictureRecipes splits the text into lines and words and hands them to one Recipes
 * object, whose Line picks the drawing routine by the first word and adds the finished canvases to
 * the caller's list with a name, a storage kind and a hot spot. Lines that start with + draw on
 * the last screen or picture, so the order of lines matters. Scattered details come from Scatter
 * with fixed seeds. DrawBackdrop and DrawVehicleSprite lend two routines to other code.
 */
#include "tools/sample_data/pictures.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>

namespace {

constexpr double kPi = 3.14159265358979323846;

using Words = std::vector<std::string>;

// A fixed linear congruential sequence, so scattered details repeat exactly.
struct Scatter {
  uint32_t state;
  explicit Scatter(uint32_t seed) : state(seed) {}
  // Takes the upper 16 bits of the state, as the lowest bits of such a sequence repeat after a few
  // steps. A range of zero or less gives 0 without dividing, yet still moves the sequence on.
  int Next(int range) {
    state = state * 1103515245u + 12345u;
    return range > 0 ? int((state >> 16) % uint32_t(range)) : 0;
  }
};

// FNV-1a hash of the name, 32 bits wide with wrap-around. Line seeds the scenery with it, so a
// picture keeps its look when other recipes are added or moved, and changes it when renamed.
uint32_t NameSeed(const std::string& name) {
  uint32_t h = 2166136261u;
  for (char c : name) h = (h ^ uint8_t(c)) * 16777619u;
  return h;
}

// Built at the first call and shared afterwards. Recipes can name these colours only; a new one
// needs just an entry here.
const std::map<std::string, Rgba>& Colours() {
  static const std::map<std::string, Rgba> colours = {
      {"red", MakeRgba(220, 40, 40)},      {"green", MakeRgba(50, 170, 60)},   {"blue", MakeRgba(40, 100, 220)},
      {"yellow", MakeRgba(250, 210, 40)},  {"orange", MakeRgba(245, 130, 30)}, {"purple", MakeRgba(140, 60, 190)},
      {"pink", MakeRgba(240, 110, 170)},   {"white", MakeRgba(245, 245, 245)}, {"grey", MakeRgba(130, 130, 140)},
      {"black", MakeRgba(30, 30, 35)},     {"brown", MakeRgba(140, 90, 45)},   {"cyan", MakeRgba(40, 200, 220)},
      {"teal", MakeRgba(20, 140, 130)},    {"navy", MakeRgba(20, 40, 110)},    {"lime", MakeRgba(150, 220, 40)},
      {"silver", MakeRgba(190, 195, 205)},
  };
  return colours;
}

// Leaves *out alone when the word is unknown.
bool ParseColour(const std::string& word, Rgba* out) {
  auto it = Colours().find(word);
  if (it == Colours().end()) return false;
  *out = it->second;
  return true;
}

// Blanks separate words, except that a word starting with a quote runs to the next quote. So a "b
// c" "" gives three words: a, then b c, then an empty one. That is how an empty title still counts
// as a word for Need.
Words SplitWords(const std::string& line) {
  Words words;
  size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
    // Blanks at the end of the line must not add an empty word.
    if (i >= line.size()) break;
    std::string word;
    if (line[i] == '"') {
      ++i;
      while (i < line.size() && line[i] != '"') word += line[i++];
      // Steps over the closing quote. When there is none, i ends one past the size and the outer
      // loop still stops.
      ++i;
    } else {
      while (i < line.size() && line[i] != ' ' && line[i] != '\t') word += line[i++];
    }
    words.push_back(word);
  }
  return words;
}

bool ToInt(const std::string& word, int* out) {
  // strtol would read an empty word as 0 and stop at its end, which looks like success below.
  if (word.empty()) return false;
  char* end = nullptr;
  long v = std::strtol(word.c_str(), &end, 10);
  // Anything left over refuses the word, so 12px is not taken as 12.
  if (*end) return false;
  *out = int(v);
  return true;
}

// ---- shared pieces ----------------------------------------------------------

Canvas Transparent(int w, int h) { return Canvas(w, h, 0); }

// The scene fills the rows from top down (horizon counts from the canvas's
// top); a sun, moon or cloud near the scene's top may reach the rows above.
void SkyBackdrop(Canvas* c, const std::string& theme, uint32_t seed, int horizon, int top = 0) {
  Scatter s(seed);
  const int w = c->Width(), h = c->Height(), sh = h - top;
  // The dark themes fill the whole scene with sky and return before the horizon is used. A theme
  // that is neither dark nor sea gets the hills, whatever its name.
  if (theme == "space" || theme == "night") {
    c->VerticalGradient(top, h, MakeRgba(5, 5, 30), theme == "space" ? MakeRgba(30, 10, 60) : MakeRgba(30, 40, 100));
    // One star for every 900 pixels of scene: 640 x 480 gives 341.
    for (int i = 0; i < w * sh / 900; ++i) {
      const int x = s.Next(w), y = top + s.Next(sh);
      c->FillEllipse(x, y, 0.8 + s.Next(3) * 0.4, 0.8 + s.Next(3) * 0.4, MakeRgba(255, 255, 220 + s.Next(30)));
    }
    if (theme == "space") {
      c->FillEllipse(w * 0.8, top + sh * 0.25, sh * 0.12, sh * 0.12, MakeRgba(230, 140, 60));
      // A smaller, lighter ellipse up and to the left of the centre makes the flat disc look
      // round.
      c->FillEllipse(w * 0.8 - sh * 0.03, top + sh * 0.25 - sh * 0.03, sh * 0.05, sh * 0.04, MakeRgba(250, 190, 110));
    } else {
      c->FillEllipse(w * 0.85, top + sh * 0.18, sh * 0.07, sh * 0.07, MakeRgba(250, 250, 220));
    }
    return;
  }
  c->VerticalGradient(top, horizon, MakeRgba(60, 140, 235), MakeRgba(185, 225, 255));
  c->FillEllipse(w * 0.12, top + sh * 0.12, 34, 34, MakeRgba(255, 240, 120));
  // Cloud centres lie between 40 and w - 41. On a canvas 80 pixels wide or less Next gives 0, so
  // they stand at 40.
  for (int i = 0; i < 5; ++i)
    c->Cloud(40 + s.Next(w - 80), top + 30 + s.Next(std::max((horizon - top) / 2, 20)), 28 + s.Next(24),
             MakeRgba(255, 255, 255));
  if (theme == "sea") {
    c->VerticalGradient(horizon, h, MakeRgba(30, 120, 200), MakeRgba(10, 60, 140));
    for (int i = 0; i < 40; ++i) {
      // The range stays at least 1 for small pictures. On a 480-row screen with its horizon at 330
      // the glints fall on rows 338 to 477.
      const double x = s.Next(w), y = horizon + 8 + s.Next(std::max(h - horizon - 10, 1));
      c->Line(x, y, x + 14, y, 2, MakeRgba(200, 230, 255, 160));
    }
  } else {
    // Two rows of rolling hills, then grass.
    std::vector<Point> far{{0.0, double(h)}};
    // The outline starts at the bottom left, follows the ridge and closes at the bottom right, so
    // the fill reaches down to the ground. The seed shifts the wave by 0 to 6 radians; the ridge
    // stays 12 to 48 rows above the horizon.
    for (int x = 0; x <= w; x += 8) far.push_back({double(x), horizon - 30 - 18 * std::sin(x * 0.011 + seed % 7)});
    far.push_back({double(w), double(h)});
    c->FillPolygon(far, MakeRgba(90, 170, 90));
    std::vector<Point> near{{0.0, double(h)}};
    // This ridge swings 8 rows to either side of the horizon, with the same phase in each picture.
    for (int x = 0; x <= w; x += 8) near.push_back({double(x), horizon - 8 * std::sin(x * 0.02 + 1.3)});
    near.push_back({double(w), double(h)});
    c->FillPolygon(near, MakeRgba(70, 160, 60));
    // The grass starts at horizon + 8, the lowest dip of the near ridge, so it does not cut into
    // the wave.
    c->VerticalGradient(horizon + 8, h, MakeRgba(80, 175, 65), MakeRgba(50, 130, 45));
    for (int i = 0; i < 30; ++i) {
      const double x = s.Next(w), y = horizon + 14 + s.Next(std::max(h - horizon - 16, 1));
      static const Rgba kFlowers[3] = {MakeRgba(250, 240, 80), MakeRgba(250, 120, 160), MakeRgba(255, 255, 255)};
      c->FillEllipse(x, y, 2.5, 2.5, kFlowers[i % 3]);
    }
  }
}

// Height of the race sky panels, whatever the height of the scene drawn at their bottom.
constexpr int kSkyPanelHeight = 480;

// The rows above a race sky's scene: its top colour carried up, darker
// towards the top (and stars on the dark themes).
void SkyAbove(Canvas* c, const std::string& theme, uint32_t seed, int rows) {
  // A scene as high as the panel leaves nothing to fill.
  if (rows <= 0) return;
  const bool dark = theme == "space" || theme == "night";
  // The same colours as the first rows of SkyBackdrop. Change them together, or a seam shows where
  // the two meet.
  const Rgba top = dark ? MakeRgba(5, 5, 30) : MakeRgba(60, 140, 235);
  c->VerticalGradient(0, rows, dark ? MakeRgba(2, 2, 16) : MakeRgba(35, 100, 215), top);
  if (!dark) return;
  // Another seed than the scene's own, so the stars above do not repeat the pattern of those
  // below.
  Scatter s(seed ^ 0x5A5A5A5Au);
  for (int i = 0; i < c->Width() * rows / 900; ++i) {
    const int x = s.Next(c->Width()), y = s.Next(rows);
    c->FillEllipse(x, y, 0.8 + s.Next(3) * 0.4, 0.8 + s.Next(3) * 0.4, MakeRgba(255, 255, 220 + s.Next(30)));
  }
}


// Painted from back to front: shadow, dark rim, face, gloss. The shadow lies 4 pixels to the right
// and 5 down, so a canvas must be that much larger than w and h to hold the whole panel.
void Panel(Canvas* c, int x, int y, int w, int h, Rgba colour) {
  c->FillRoundRect(x + 4, y + 5, w, h, 14, MakeRgba(0, 0, 0, 70));
  c->FillRoundRect(x, y, w, h, 14, Shade(colour, -70));
  c->FillRoundRect(x + 3, y + 3, w - 6, h - 6, 12, colour);
  c->FillRoundRect(x + 6, y + 5, w - 12, h / 3, 10, WithAlpha(Shade(colour, 90), 90));
}

// ---- sprites ---------------------------------------------------------------

void Wheel(Canvas* c, double x, double y, double w, double h) {
  c->FillRoundRect(x, y, w, h, w / 3, MakeRgba(25, 25, 25));
  c->FillRoundRect(x + w * 0.2, y + h * 0.15, w * 0.2, h * 0.7, w / 8, MakeRgba(80, 80, 80));
}

// Vehicles are seen from behind; lean -2..2 tilts them into a curve.
void DrawVehicle(Canvas* c, const std::string& kind, Rgba body, int lean) {
  // Sizes are fractions of the canvas, so a vehicle fits a canvas of any size. The lean moves the
  // upper parts by a twentieth of the width per step: 10 pixels at lean 2 on a canvas 100 wide.
  const double w = c->Width(), h = c->Height(), cx = w / 2 + lean * w * 0.05;
  const Rgba dark = Shade(body, -90), light = Shade(body, 80), glass = MakeRgba(60, 90, 130);
  const double shift = lean * w * 0.05;
  if (kind == "car") {
    // The shadow goes first, as the wheels and body must cover its upper part.
    c->FillEllipse(w / 2, h - 6, w * 0.46, 6, MakeRgba(0, 0, 0, 90));
    Wheel(c, w * 0.08, h * 0.58, w * 0.16, h * 0.4);
    Wheel(c, w * 0.76, h * 0.58, w * 0.16, h * 0.4);
    c->FillRoundRect(w * 0.1, h * 0.42, w * 0.8, h * 0.42, 10, body);
    // The roof corners take the shift and the lower corners do not, so the cabin slants while the
    // body stays on its wheels. The window below is sheared by the same amount to stay inside it.
    c->FillPolygon({{w * 0.22 + shift, h * 0.1}, {w * 0.78 + shift, h * 0.1}, {w * 0.86, h * 0.46}, {w * 0.14, h * 0.46}},
                   body);
    c->FillPolygon({{w * 0.27 + shift, h * 0.15}, {w * 0.73 + shift, h * 0.15}, {w * 0.79, h * 0.42}, {w * 0.21, h * 0.42}},
                   glass);
    c->FillRoundRect(w * 0.14, h * 0.55, w * 0.14, h * 0.09, 3, MakeRgba(255, 40, 30));
    c->FillRoundRect(w * 0.72, h * 0.55, w * 0.14, h * 0.09, 3, MakeRgba(255, 40, 30));
    c->FillRoundRect(w * 0.38, h * 0.64, w * 0.24, h * 0.1, 2, MakeRgba(240, 240, 240));
    c->FillRoundRect(w * 0.12, h * 0.44, w * 0.76, h * 0.05, 3, light);
  } else if (kind == "f1") {
    c->FillEllipse(w / 2, h - 5, w * 0.48, 5, MakeRgba(0, 0, 0, 90));
    Wheel(c, w * 0.02, h * 0.45, w * 0.22, h * 0.53);
    Wheel(c, w * 0.76, h * 0.45, w * 0.22, h * 0.53);
    c->FillRoundRect(w * 0.3, h * 0.35, w * 0.4, h * 0.5, 8, body);
    // The ellipse follows the lean through cx, by the same amount as the wing drawn after it.
    c->FillEllipse(cx, h * 0.35, w * 0.09, h * 0.12, MakeRgba(250, 220, 40));
    c->FillRoundRect(w * 0.12 + shift, h * 0.05, w * 0.76, h * 0.13, 3, dark);
    // Whole pixels are cut down, so the added 1 keeps a strut visible on a small canvas: a width
    // of 15 would give 0 without it.
    c->FillRect(int(w * 0.2 + shift), int(h * 0.18), int(w * 0.05) + 1, int(h * 0.2), dark);
    c->FillRect(int(w * 0.75 + shift), int(h * 0.18), int(w * 0.05) + 1, int(h * 0.2), dark);
    c->FillRoundRect(w * 0.44, h * 0.7, w * 0.12, h * 0.08, 2, MakeRgba(255, 40, 30));
  } else if (kind == "boat") {
    c->FillEllipse(w / 2, h * 0.88, w * 0.48, h * 0.1, MakeRgba(230, 245, 255, 200));
    c->FillPolygon({{w * 0.06, h * 0.45}, {w * 0.94, h * 0.45}, {w * 0.78, h * 0.88}, {w * 0.22, h * 0.88}}, body);
    c->FillPolygon({{w * 0.06, h * 0.45}, {w * 0.94, h * 0.45}, {w * 0.9, h * 0.55}, {w * 0.1, h * 0.55}}, light);
    // Cabin and window lean like those of the car; the hull keeps its place in the water.
    c->FillPolygon({{w * 0.3 + shift, h * 0.12}, {w * 0.7 + shift, h * 0.12}, {w * 0.78, h * 0.45}, {w * 0.22, h * 0.45}},
                   MakeRgba(240, 240, 240));
    c->FillPolygon({{w * 0.34 + shift, h * 0.17}, {w * 0.66 + shift, h * 0.17}, {w * 0.72, h * 0.36}, {w * 0.28, h * 0.36}},
                   glass);
    c->FillRoundRect(w * 0.4, h * 0.62, w * 0.2, h * 0.12, 3, dark);
  } else if (kind == "plane") {
    // The two wing ends move in opposite directions, by 8 percent of the height for each step of
    // lean.
    const double tilt = lean * h * 0.08;
    c->Line(w * 0.03, h * 0.55 + tilt, w * 0.97, h * 0.55 - tilt, h * 0.12, body);
    c->Line(w * 0.3, h * 0.3 + tilt * 0.5, w * 0.7, h * 0.3 - tilt * 0.5, h * 0.07, dark);
    c->FillPolygon({{cx - w * 0.03, h * 0.02}, {cx + w * 0.03, h * 0.02}, {cx + w * 0.05, h * 0.35}, {cx - w * 0.05, h * 0.35}},
                   dark);
    c->FillEllipse(w / 2, h * 0.55, w * 0.13, h * 0.2, body);
    c->FillEllipse(w / 2, h * 0.5, w * 0.07, h * 0.09, glass);
    // At a fifth of the width the wing line has moved by about 0.64 of the tilt, so a factor of
    // 0.6 keeps these two ellipses under it.
    c->FillEllipse(w * 0.2, h * 0.62 + tilt * 0.6, w * 0.06, h * 0.09, dark);
    c->FillEllipse(w * 0.8, h * 0.62 - tilt * 0.6, w * 0.06, h * 0.09, dark);
    c->FillEllipse(w / 2, h * 0.92, w * 0.2, h * 0.05, MakeRgba(0, 0, 0, 60));
  } else {  // ship
    // The flames come before the hull and the engine blocks, which then cover their upper ends.
    c->FillEllipse(w * 0.35, h * 0.82, w * 0.08, h * 0.14, MakeRgba(120, 220, 255, 200));
    c->FillEllipse(w * 0.65, h * 0.82, w * 0.08, h * 0.14, MakeRgba(120, 220, 255, 200));
    // The nose follows the lean and the two rear corners stay, which turns the triangle without
    // moving the engines.
    c->FillPolygon({{cx, h * 0.05}, {w * 0.98, h * 0.7}, {w * 0.02, h * 0.7}}, body);
    c->FillPolygon({{cx, h * 0.05}, {w * 0.6, h * 0.7}, {w * 0.4, h * 0.7}}, light);
    c->FillRoundRect(w * 0.26, h * 0.62, w * 0.18, h * 0.16, 4, dark);
    c->FillRoundRect(w * 0.56, h * 0.62, w * 0.18, h * 0.16, 4, dark);
    c->FillEllipse(cx, h * 0.42, w * 0.06, h * 0.1, glass);
  }
}

// Track elements, pickups, scenery and race effects; frame animates.
void DrawShape(Canvas* c, const std::string& shape, Rgba colour, int frame, int frames) {
  const double w = c->Width(), h = c->Height();
  // Frames count from 1 and the phase stops short of 1, so an animation built on whole turns loops
  // without showing a frame twice: four frames give 0, 0.25, 0.5 and 0.75.
  const double phase = frames > 1 ? double(frame - 1) / frames : 0.0;
  const Rgba dark = Shade(colour, -90), light = Shade(colour, 100);
  if (shape == "cone") {
    c->FillEllipse(w / 2, h * 0.9, w * 0.42, h * 0.08, MakeRgba(0, 0, 0, 80));
    c->FillRoundRect(w * 0.1, h * 0.8, w * 0.8, h * 0.12, 3, dark);
    c->FillPolygon({{w * 0.45, h * 0.05}, {w * 0.55, h * 0.05}, {w * 0.8, h * 0.82}, {w * 0.2, h * 0.82}}, colour);
    c->FillPolygon({{w * 0.37, h * 0.35}, {w * 0.63, h * 0.35}, {w * 0.69, h * 0.5}, {w * 0.31, h * 0.5}},
                   MakeRgba(250, 250, 250));
  } else if (shape == "oil" || shape == "puddle" || shape == "mud") {
    c->FillEllipse(w / 2, h * 0.7, w * 0.46, h * 0.25, colour);
    c->FillEllipse(w * 0.3, h * 0.62, w * 0.2, h * 0.15, colour);
    c->FillEllipse(w * 0.4 + phase * w * 0.2, h * 0.62, w * 0.12, h * 0.05, WithAlpha(light, 150));
  } else if (shape == "coin" || shape == "star" || shape == "gem") {
    // The width follows a cosine over half a turn, so the piece seems to spin. Four frames give 1,
    // about 0.8, 0.3 and about 0.8; the floor of 0.3 keeps it from vanishing edge-on.
    const double squeeze = 0.3 + 0.7 * std::fabs(std::cos(phase * kPi));
    c->FillEllipse(w / 2, h * 0.95, w * 0.3, h * 0.05, MakeRgba(0, 0, 0, 70));
    if (shape == "star") {
      std::vector<Point> star;
      for (int i = 0; i < 10; ++i) {
        // Ten corners 36 degrees apart, starting at the top, take the long and the short radius in
        // turn. Only x is squeezed, as the star spins about its upright axis.
        const double r = (i % 2 ? 0.2 : 0.46) * w, a = -kPi / 2 + i * kPi / 5;
        star.push_back({w / 2 + r * std::cos(a) * squeeze, h * 0.48 + r * std::sin(a)});
      }
      c->FillPolygon(star, dark);
      // Shrinks the same corners towards the centre, so the dark star drawn first is left as a
      // rim.
      for (Point& p : star) p = {w / 2 + (p.x - w / 2) * 0.8, h * 0.48 + (p.y - h * 0.48) * 0.8};
      c->FillPolygon(star, colour);
    } else if (shape == "gem") {
      c->FillPolygon({{w / 2, h * 0.08}, {w / 2 + w * 0.4 * squeeze, h * 0.42}, {w / 2, h * 0.9}, {w / 2 - w * 0.4 * squeeze, h * 0.42}},
                     colour);
      c->FillPolygon({{w / 2, h * 0.08}, {w / 2 + w * 0.2 * squeeze, h * 0.42}, {w / 2, h * 0.6}}, light);
    } else {
      c->FillEllipse(w / 2, h * 0.48, w * 0.45 * squeeze, h * 0.45, dark);
      c->FillEllipse(w / 2, h * 0.48, w * 0.36 * squeeze, h * 0.36, colour);
      c->FillEllipse(w / 2 - w * 0.1 * squeeze, h * 0.36, w * 0.08 * squeeze, h * 0.08, light);
    }
  } else if (shape == "rock" || shape == "asteroid") {
    c->FillEllipse(w / 2, h * 0.9, w * 0.45, h * 0.08, MakeRgba(0, 0, 0, 80));
    std::vector<Point> rock;
    for (int i = 0; i < 9; ++i) {
      // The radius takes 0.36, 0.40 and 0.44 in turn, which gives an uneven but fixed outline.
      // Over the strip it makes one full turn.
      const double a = i * 2 * kPi / 9 + phase * 2 * kPi, r = 0.36 + 0.08 * ((i * 7) % 3) / 2.0;
      rock.push_back({w / 2 + w * r * std::cos(a), h * 0.52 + h * r * 0.9 * std::sin(a)});
    }
    c->FillPolygon(rock, colour);
    // The light and dark spots do not turn with the outline, so the light seems to come from one
    // side throughout.
    c->FillEllipse(w * 0.4, h * 0.4, w * 0.1, h * 0.07, light);
    c->FillEllipse(w * 0.6, h * 0.62, w * 0.07, h * 0.06, dark);
  } else if (shape == "buoy") {
    // One full sine wave over the strip: the last frame leads back to the first without a jump.
    const double bob = std::sin(phase * 2 * kPi) * h * 0.04;
    c->FillEllipse(w / 2, h * 0.85, w * 0.45, h * 0.1, MakeRgba(220, 240, 255, 180));
    c->FillRoundRect(w * 0.25, h * 0.25 + bob, w * 0.5, h * 0.6, w * 0.2, colour);
    c->FillRect(int(w * 0.25), int(h * 0.45 + bob), int(w * 0.5) + 1, int(h * 0.12), MakeRgba(250, 250, 250));
    c->Line(w / 2, h * 0.05 + bob, w / 2, h * 0.27 + bob, 3, dark);
  } else if (shape == "tree" || shape == "palm") {
    c->FillEllipse(w / 2, h * 0.96, w * 0.35, h * 0.04, MakeRgba(0, 0, 0, 80));
    c->FillRect(int(w * 0.44), int(h * 0.45), int(w * 0.12) + 1, int(h * 0.52), MakeRgba(120, 75, 35));
    const double sway = std::sin(phase * 2 * kPi) * w * 0.03;
    if (shape == "palm") {
      for (int i = 0; i < 6; ++i) {
        // The fronds fan over the upper half circle in steps of 36 degrees. The outer two end at
        // 0.54 of the height, below their root at 0.42, and so hang down; the middle ones end
        // close to the level of the root.
        const double a = kPi + i * kPi / 5;
        c->Line(w / 2, h * 0.42, w / 2 + std::cos(a) * w * 0.45 + sway, h * 0.42 + std::sin(a) * h * 0.12 + h * 0.12, 7,
                colour);
      }
    } else {
      c->FillEllipse(w / 2 + sway, h * 0.33, w * 0.42, h * 0.28, dark);
      c->FillEllipse(w / 2 + sway, h * 0.3, w * 0.36, h * 0.24, colour);
      c->FillEllipse(w * 0.4 + sway, h * 0.22, w * 0.12, h * 0.08, light);
    }
  } else if (shape == "house" || shape == "building") {
    const bool tall = shape == "building";
    const double top = tall ? h * 0.05 : h * 0.4;
    c->FillRect(int(w * 0.1), int(top), int(w * 0.8), int(h - top), colour);
    if (!tall) c->FillPolygon({{w * 0.02, h * 0.42}, {w * 0.5, h * 0.05}, {w * 0.98, h * 0.42}}, MakeRgba(190, 60, 40));
    // The rows start below the roof line and stop above 0.8 of the height: five for a building,
    // three for a house, with three windows in each.
    for (double y = top + h * 0.06; y < h * 0.8; y += h * 0.14)
      for (double x = w * 0.18; x < w * 0.8; x += w * 0.22)
        c->FillRect(int(x), int(y), int(w * 0.12), int(h * 0.08), MakeRgba(250, 230, 120));
    // The door comes last because it covers part of the house's lowest middle window.
    c->FillRect(int(w * 0.42), int(h * 0.78), int(w * 0.16), int(h * 0.22), dark);
  } else if (shape == "lamp") {
    c->FillRect(int(w * 0.45), int(h * 0.15), int(w * 0.1) + 1, int(h * 0.85), MakeRgba(90, 90, 100));
    c->FillEllipse(w / 2, h * 0.12, w * 0.3, h * 0.08, MakeRgba(255, 240, 150));
  } else if (shape == "cloud") {
    c->Cloud(w / 2 + std::sin(phase * 2 * kPi) * w * 0.04, h * 0.55, w * 0.32, colour);
  } else if (shape == "planet") {
    c->FillEllipse(w / 2, h / 2, w * 0.34, h * 0.34, colour);
    c->FillEllipse(w * 0.42, h * 0.42, w * 0.12, h * 0.1, light);
    c->Line(w * 0.05, h * 0.62, w * 0.95, h * 0.38, h * 0.05, WithAlpha(light, 200));
  } else if (shape == "bubble") {
    // The radius swings between 0.38 and 0.46 of the canvas, so the bubble stays inside it at its
    // largest.
    const double r = 0.42 + 0.04 * std::sin(phase * 2 * kPi);
    c->FillEllipse(w / 2, h / 2, w * r, h * r, MakeRgba(170, 220, 255, 120));
    c->FillEllipse(w / 2, h / 2, w * (r - 0.05), h * (r - 0.05), MakeRgba(200, 240, 255, 60));
    c->FillEllipse(w * 0.36, h * 0.32, w * 0.09, h * 0.06, MakeRgba(255, 255, 255, 230));
  } else if (shape == "post") {
    c->FillRoundRect(w * 0.3, h * 0.1, w * 0.4, h * 0.9, w * 0.15, colour);
    // Odd and even frames differ in colour, so the top blinks when the strip plays; a single frame
    // counts as odd.
    c->FillEllipse(w / 2, h * 0.12, w * 0.35, w * 0.35, frame % 2 ? MakeRgba(255, 255, 120) : MakeRgba(255, 160, 40));
    c->FillRect(int(w * 0.3), int(h * 0.5), int(w * 0.4) + 1, int(h * 0.1), MakeRgba(250, 250, 250));
  } else if (shape == "lightning") {
    // Seeded by the frame number, so each frame has a bolt of its own that is the same in every
    // run.
    Scatter s(uint32_t(frame) * 977u + 3u);
    double x = w / 2, y = 0;
    while (y < h) {
      const double nx = w * 0.15 + s.Next(int(w * 0.7) + 1), ny = y + h / 5;
      // The wide, half-clear stroke under the thin white one gives the glow. Both need the same
      // end points, and the next piece starts where this one stops.
      c->Line(x, y, nx, ny, 5, MakeRgba(120, 180, 255, 160));
      c->Line(x, y, nx, ny, 2, MakeRgba(255, 255, 255));
      x = nx, y = ny;
    }
  } else if (shape == "laser") {
    c->FillRoundRect(w * 0.2, 0, w * 0.6, h, w * 0.3, WithAlpha(colour, 140));
    c->FillRoundRect(w * 0.38, h * 0.05, w * 0.24, h * 0.9, w * 0.12, light);
  } else if (shape == "shot") {
    c->FillEllipse(w / 2, h / 2, w * 0.45, h * 0.45, WithAlpha(colour, 150));
    c->FillEllipse(w / 2, h / 2, w * 0.25, h * 0.25, light);
  } else if (shape == "flame" || shape == "dust" || shape == "splash") {
    // A new scatter for each frame makes the blobs jump about instead of drifting.
    Scatter s(uint32_t(frame) * 131u + 7u);
    for (int i = 0; i < 7; ++i) {
      const double x = w * 0.2 + s.Next(int(w * 0.6) + 1), y = h * 0.3 + s.Next(int(h * 0.6) + 1);
      // The blobs grow with the frame number itself, not with its share of the strip: the factor
      // is 1.3 in frame 1 and 2.5 in frame 5, however many frames follow.
      const double r = w * (0.08 + 0.03 * s.Next(4)) * (1 + 0.3 * frame);
      Rgba tone = shape == "flame" ? (i % 2 ? MakeRgba(255, 200, 40, 220) : MakeRgba(255, 90, 20, 200))
                  : shape == "dust" ? MakeRgba(170, 140, 100, 150)
                                    : MakeRgba(235, 245, 255, 200);
      c->FillEllipse(x, y, r, r * 0.8, tone);
    }
  } else if (shape == "heart") {
    c->FillEllipse(w * 0.33, h * 0.38, w * 0.22, h * 0.22, colour);
    c->FillEllipse(w * 0.67, h * 0.38, w * 0.22, h * 0.22, colour);
    // The triangle starts a little below the centres of the two lobes and joins them into the
    // point.
    c->FillPolygon({{w * 0.12, h * 0.45}, {w * 0.88, h * 0.45}, {w * 0.5, h * 0.92}}, colour);
    c->FillEllipse(w * 0.3, h * 0.32, w * 0.07, h * 0.06, light);
  } else {  // a plain ball
    // Also what a shape name not matched above gets; no error is raised for it.
    c->FillEllipse(w / 2, h / 2, w * 0.45, h * 0.45, colour);
  }
}

// Draws frame 1 to frames of a burst. The radius follows a square root, so it grows fast at first
// and slowly later, while the fade speeds up. Halfway the radius is 0.38 of the width and the
// opacity about 204; at the end they are 0.5 and about 50.
void DrawExplosion(Canvas* c, int frame, int frames) {
  const double w = c->Width(), h = c->Height(), t = double(frame) / frames;
  Scatter s(uint32_t(frame) * 31u + 11u);
  const double radius = w * (0.1 + 0.4 * std::sqrt(t));
  const int fade = int(255 * (1.0 - t * t * 0.8));
  c->FillEllipse(w / 2, h / 2, radius, radius, MakeRgba(120, 60, 30, fade * 2 / 3));
  for (int i = 0; i < 12; ++i) {
    // The farthest puff reaches 0.9 x 0.7 + 0.35 = 0.98 of the radius, so the puffs stay within
    // the ball, and with it within a square canvas.
    const double a = i * 2 * kPi / 12 + s.Next(10) * 0.05, r = radius * (0.4 + s.Next(6) * 0.1);
    c->FillEllipse(w / 2 + r * std::cos(a) * 0.7, h / 2 + r * std::sin(a) * 0.7, radius * 0.35, radius * 0.35,
                   MakeRgba(255, 120 + s.Next(100), 20, fade));
  }
  // The bright core shrinks as the ball grows and has no radius left in the last frame.
  c->FillEllipse(w / 2, h / 2, radius * 0.5 * (1 - t), radius * 0.5 * (1 - t), MakeRgba(255, 250, 200, fade));
}

// ---- interface pieces ------------------------------------------------------

void DrawSymbol(Canvas* c, const std::string& shape, double x, double y, double w, double h, Rgba colour) {
  // The size follows the shorter side, so a symbol keeps its proportions on a wide button: 100 x
  // 40 gives r = 12.8. A shape matched by no branch draws nothing, which leaves a button with its
  // label alone.
  const double cx = x + w / 2, cy = y + h / 2, r = std::min(w, h) * 0.32;
  if (shape == "left" || shape == "right") {
    // Minus one mirrors the drawing, so each pair of opposite symbols shares its corner points.
    const double d = shape == "left" ? -1 : 1;
    c->FillPolygon({{cx - d * r, cy - r * 1.4}, {cx + d * r, cy}, {cx - d * r, cy + r * 1.4}}, colour);
  } else if (shape == "close") {
    c->Line(cx - r, cy - r, cx + r, cy + r, r * 0.45, colour);
    c->Line(cx - r, cy + r, cx + r, cy - r, r * 0.45, colour);
  } else if (shape == "play") {
    c->FillPolygon({{cx - r * 0.7, cy - r}, {cx + r, cy}, {cx - r * 0.7, cy + r}}, colour);
  } else if (shape == "pause") {
    c->FillRect(int(cx - r * 0.8), int(cy - r), int(r * 0.55) + 1, int(2 * r), colour);
    c->FillRect(int(cx + r * 0.25), int(cy - r), int(r * 0.55) + 1, int(2 * r), colour);
  } else if (shape == "ff" || shape == "rew") {
    const double d = shape == "ff" ? 1 : -1;
    for (int k = 0; k < 2; ++k) {
      // The two triangles stand half of r to either side of the centre.
      const double ox = cx + d * (k - 0.5) * r;
      c->FillPolygon({{ox - d * r * 0.6, cy - r * 0.8}, {ox + d * r * 0.6, cy}, {ox - d * r * 0.6, cy + r * 0.8}}, colour);
    }
  } else if (shape == "next" || shape == "prev") {
    const double d = shape == "next" ? 1 : -1;
    c->FillPolygon({{cx - d * r * 0.8, cy - r * 0.8}, {cx + d * r * 0.4, cy}, {cx - d * r * 0.8, cy + r * 0.8}}, colour);
    // FillRect takes the left edge, so half the bar's width is taken off after mirroring. The
    // bar's middle is then 0.55 of r from the centre on either side.
    c->FillRect(int(cx + d * r * 0.55 - r * 0.15), int(cy - r * 0.8), int(r * 0.3) + 1, int(r * 1.6), colour);
  }
}

// The three looks of a picture button: raised, lit, pressed in.
bool IsVehicle(const std::string& kind) {
  // Has to name the kinds that DrawVehicle draws. One that is missing here goes to DrawShape
  // through DrawArt and comes out as a plain ball.
  return kind == "car" || kind == "f1" || kind == "boat" || kind == "plane" || kind == "ship";
}

// A vehicle or a shape drawn into a box of its own, then onto the picture.
void DrawArt(Canvas* c, const std::string& art, Rgba colour, int x, int y, int w, int h) {
  // The drawing routines measure themselves by their canvas, so the art needs a canvas of exactly
  // the box's size before it can be placed at x, y.
  Canvas piece(w, h, 0);
  if (IsVehicle(art))
    DrawVehicle(&piece, art, colour, 0);
  else
    DrawShape(&piece, art, colour, 1, 1);
  c->Draw(piece, x, y);
}

// Draws one of three looks: 0 at rest, 1 under the pointer, 2 pressed. Face, art, label and symbol
// are laid over a fixed dark base, and the pressed look moves them down together.
void DrawButton(Canvas* c, int look, const std::string& shape, Rgba colour, const std::string& label, TextRaster* text,
                const std::string& art) {
  const double w = c->Width(), h = c->Height();
  const Rgba face = look == 1 ? Shade(colour, 60) : look == 2 ? Shade(colour, -50) : colour;
  // Every moving part must add this offset, or it would slip against the face when the button is
  // pressed.
  const double radius = std::min(w, h) * 0.3, press = look == 2 ? 2 : 0;
  c->FillRoundRect(1, 2, w - 2, h - 2, radius, Shade(colour, -110));
  // The face is 3 rows shorter than the canvas. At rest the base shows 3 rows below it, pressed
  // only 1, which makes the button seem to sink.
  c->FillRoundRect(1, press, w - 2, h - 3, radius, face);
  if (look != 2) c->FillRoundRect(4, 2, w - 8, (h - 4) * 0.4, radius * 0.8, WithAlpha(MakeRgba(255, 255, 255), 80));
  if (look == 1) c->FillRoundRect(1, press, w - 2, h - 3, radius, MakeRgba(255, 255, 200, 40));
  // Big buttons show what they lead to above their label.
  const bool withArt = !art.empty();
  if (withArt) DrawArt(c, art, look == 1 ? Shade(colour, -30) : MakeRgba(250, 250, 250), int(w * 0.15),
                       int(h * 0.12 + press), int(w * 0.7), int(h * 0.5));
  if (!label.empty()) {
    // Starts from a share of the height, at most 40, and shrinks until the label leaves 5 pixels
    // on each side. A button 60 high starts at 27. The shrinking ends at 8 even if the label is
    // still too wide.
    int size = int(std::min(withArt ? h * 0.18 : h * 0.45, 40.0));
    while (size > 8 && text->MeasureText(label, size) > w - 10) --size;
    int ascender, descender;
    text->Metrics(size, &ascender, &descender);
    // With art above, the label is centred in the lower part of the button.
    const double middle = withArt ? h * 0.78 : h / 2;
    // Half the ascender less half the descender moves the text from its middle to the y it is
    // drawn at: 20 and 6 put it 7 rows below the middle.
    text->DrawText(c, label, int(w / 2), int(middle + ascender / 2.0 - descender / 2.0 + press), size,
                   MakeRgba(255, 255, 255), TextAlign::kCentre, size > 20 ? 2 : 1);
  }
  DrawSymbol(c, shape, 0, press, w, h - 3, MakeRgba(255, 255, 255));
}

// The tip lies at 1, 1, the hot spot that the pointer recipe stores. Move both together, or clicks
// land beside the tip.
void DrawPointer(Canvas* c) {
  const std::vector<Point> arrow{{1, 1}, {1, 24}, {7, 18}, {12, 29}, {16, 27}, {11, 17}, {19, 17}};
  c->FillPolygon(arrow, MakeRgba(20, 20, 20));
  std::vector<Point> inner;
  // Scales the arrow about its tip and moves it inwards, so the dark shape drawn first remains as
  // an outline.
  for (const Point& p : arrow) inner.push_back({3 + (p.x - 1) * 0.78, 4.5 + (p.y - 1) * 0.8});
  c->FillPolygon(inner, MakeRgba(255, 230, 40));
}

void Cracks(Canvas* c) {
  // A fixed seed, so the glass breaks in the same way in every run.
  Scatter s(4242);
  for (int i = 0; i < 14; ++i) {
    double x = 320, y = 240;
    // Fourteen rays at even angles, each turned by up to 0.19 radians so the star is not regular.
    const double a = i * 2 * kPi / 14 + s.Next(20) * 0.01;
    for (int k = 0; k < 6; ++k) {
      // Each step bends away from the ray's own angle, not from the last bend, so a crack zigzags
      // but cannot curl back. Six steps of 30 to 69 pixels add up to between 180 and 414.
      const double step = 30 + s.Next(40), b = a + (s.Next(60) - 30) * 0.01;
      const double nx = x + std::cos(b) * step, ny = y + std::sin(b) * step;
      c->Line(x, y, nx, ny, 2.5, MakeRgba(240, 250, 255, 230));
      x = nx, y = ny;
    }
  }
  // Rings at 40, 95 and 150 pixels join the even angles with straight pieces, so they look like
  // broken glass and not like circles.
  for (int r = 40; r < 200; r += 55) {
    for (int k = 0; k < 14; ++k) {
      const double a0 = k * 2 * kPi / 14, a1 = (k + 1) * 2 * kPi / 14;
      c->Line(320 + r * std::cos(a0), 240 + r * std::sin(a0), 320 + r * std::cos(a1), 240 + r * std::sin(a1), 1.5,
              MakeRgba(230, 240, 255, 200));
    }
  }
}

void RoadTexture(Canvas* c, const std::string& style, int frame) {
  const int w = c->Width(), h = c->Height();
  // The grain differs from frame to frame. It is seeded before asphalt2 changes the frame, so both
  // asphalt pieces of a frame carry the same grain.
  Scatter s(uint32_t(frame) * 7919u + 1u);
  Rgba surface = MakeRgba(95, 95, 100), verge = MakeRgba(220, 30, 30), edge = MakeRgba(245, 245, 245),
       line = MakeRgba(250, 250, 250);
  // A style replaces only the colours that differ from asphalt; the light kerb block stays the
  // same for all. A style not listed keeps the asphalt colours.
  if (style == "water") surface = MakeRgba(30, 110, 190), verge = MakeRgba(250, 140, 30), line = MakeRgba(160, 210, 250);
  if (style == "air") surface = MakeRgba(150, 200, 245), verge = MakeRgba(255, 255, 255), line = MakeRgba(250, 240, 120);
  if (style == "space") surface = MakeRgba(35, 25, 70), verge = MakeRgba(60, 230, 255), line = MakeRgba(240, 80, 220);
  if (style == "dirt") surface = MakeRgba(160, 115, 70), verge = MakeRgba(70, 150, 50), line = MakeRgba(200, 170, 120);
  // "asphalt2" is asphalt with its kerbs and centre line half a block on,
  // the other piece of a road whose pieces take turns as it moves.
  if (style == "asphalt2") frame += 2;
  c->Fill(surface);
  // One grain for every 12 pixels, 1365 on a 256 x 64 piece, lighter or darker by the same amount
  // so the average stays near the surface colour.
  for (int i = 0; i < w * h / 12; ++i) {
    const int x = s.Next(w), y = s.Next(h);
    c->Set(x, y, Shade(surface, s.Next(2) ? 25 : -25));
  }
  // Kerbs at both edges: blocks of 16 rows, shifted by the frame.
  const int kerb = w / 16;
  for (int y = 0; y < h; ++y) {
    // Each frame moves the pattern up by 4 rows: in frame 1 rows 0 to 11 have the verge colour and
    // rows 12 to 27 the edge colour. The pattern repeats after 32 rows, so a 64-row texture joins
    // itself when stacked.
    const bool stripe = ((y + frame * 4) / 16) % 2 == 0;
    const Rgba k = stripe ? verge : edge;
    for (int x = 0; x < kerb; ++x) {
      c->Set(x, y, k);
      c->Set(w - 1 - x, y, k);
    }
    // The dashes of the centre line use the same rows as the verge-coloured blocks, so line and
    // kerbs move together.
    if (((y + frame * 4) / 16) % 2 == 0)
      for (int x = w / 2 - 3; x < w / 2 + 3; ++x) c->Set(x, y, line);
  }
}

// ---- recipe interpreter ----------------------------------------------------

struct Recipes {
  // The raster and the list belong to the caller and must outlive this object.
  TextRaster* text;
  std::vector<Picture>* out;
  // Why a line was refused; DrawPictureRecipes prints it with the line's number.
  std::string error;
  Picture* decorated = nullptr;  // the last screen or picture; no entry is added while it is used

  // Moves the canvas into the list. The returned reference holds only until the next Add, as a
  // growing vector moves its elements. The hot spot is the top left corner unless given.
  Picture& Add(const std::string& name, Canvas canvas, PictureStorage storage, int hotX = 0, int hotY = 0) {
    out->push_back(Picture{name, std::move(canvas), storage, hotX, hotY});
    return out->back();
  }

  // n counts the recipe's own word too, so a button with seven arguments needs 8. Call it before
  // reading w[n - 1]; the tests joined by || in Line and Decorate depend on that order.
  bool Need(const Words& w, size_t n) {
    if (w.size() >= n) return true;
    error = "too few words";
    return false;
  }
  bool Int(const std::string& word, int* v) {
    if (ToInt(word, v)) return true;
    error = "not a number: " + word;
    return false;
  }
  bool Colour(const std::string& word, Rgba* c) {
    if (ParseColour(word, c)) return true;
    error = "unknown colour: " + word;
    return false;
  }

  // The title's bar at the top, centred; a slim one ends above row 56, for
  // screens that show a picture from there (the level briefings' video).
  void Title(Canvas* c, const std::string& title, bool slim = false) {
    if (title.empty()) return;
    int size = slim ? 24 : 34;
    const int top = slim ? 4 : 14;
    while (size > 14 && text->MeasureText(title, size) > c->Width() - 40) --size;
    // Measured again, as the loop above may have changed the size. The bar takes its width and
    // height from the final size, so a long title gets a lower bar.
    const int width = text->MeasureText(title, size);
    Panel(c, c->Width() / 2 - width / 2 - 24, top, width + 48, size + 24, MakeRgba(245, 140, 30));
    text->DrawText(c, title, c->Width() / 2, top + 12 + size * 9 / 10, size, MakeRgba(255, 255, 255), TextAlign::kCentre,
                   2, MakeRgba(120, 50, 10));
  }

  bool Decorate(const Words& w) {
    // Checked first, since everything below draws through this pointer.
    if (!decorated) {
      error = "a decoration without a screen";
      return false;
    }
    Canvas* c = &decorated->canvas;
    if (!Need(w, 2)) return false;
    const std::string& what = w[1];
    int x, y, a, b;
    Rgba colour;
    if (what == "text") {  // + text X Y SIZE COLOUR ALIGN "text"
      if (!Need(w, 8) || !Int(w[2], &x) || !Int(w[3], &y) || !Int(w[4], &a) || !Colour(w[5], &colour)) return false;
      // Any other word, not only left, aligns to the left.
      const TextAlign align = w[6] == "centre" ? TextAlign::kCentre : w[6] == "right" ? TextAlign::kRight : TextAlign::kLeft;
      // Light letters get a dark ring; dark ones stand on the panels alone.
      const bool light = RedOf(colour) * 3 + GreenOf(colour) * 6 + BlueOf(colour) > 1500;
      // Brightness is weighed 3 to 6 to 1 for red, green and blue, up to 2550. Yellow reaches 2050
      // and gets a ring; blue reaches 940 and gets none. Small text takes a ring of 1, since 2
      // would fill the gaps in its letters.
      text->DrawText(c, w[7], x, y, a, colour, align, light ? (a >= 18 ? 2 : 1) : 0);
      return true;
    }
    if (what == "panel" || what == "screen") {  // + panel X Y W H COLOUR
      if (!Need(w, 7) || !Int(w[2], &x) || !Int(w[3], &y) || !Int(w[4], &a) || !Int(w[5], &b) || !Colour(w[6], &colour))
        return false;
      if (what == "panel") {
        Panel(c, x, y, a, b, colour);
      } else {
        // The frame lies 4 pixels outside the given rectangle, so X Y W H describe the inner face
        // exactly.
        c->FillRect(x - 4, y - 4, a + 8, b + 8, Shade(colour, -100));
        c->FillRect(x, y, a, b, colour);
      }
      return true;
    }
    if (what == "sprite") {  // + sprite SHAPE COLOUR X Y W H
      if (!Need(w, 8) || !Colour(w[3], &colour) || !Int(w[4], &x) || !Int(w[5], &y) || !Int(w[6], &a) || !Int(w[7], &b))
        return false;
      DrawArt(c, w[2], colour, x, y, a, b);
      return true;
    }
    error = "unknown decoration: " + what;
    return false;
  }

  // Draws one recipe and adds its pictures; false stops the whole run. The words must hold at
  // least one entry, which DrawPictureRecipes sees to by skipping empty lines.
  bool Line(const Words& w) {
    const std::string& kind = w[0];
    // Must come before the pointer is cleared below, or no decoration would find its screen.
    if (kind == "+") return Decorate(w);
    if (!Need(w, 2)) return false;
    const std::string& name = w[1];
    const uint32_t seed = NameSeed(name);
    int a = 0, b = 0, n = 0;
    Rgba colour;
    // Cleared before anything is added, since Add can move the pictures and leave the pointer
    // dangling. Only screen and picture set it again, so a decoration after a button or a store
    // line is refused.
    decorated = nullptr;
    if (kind == "screen") {  // screen NAME THEME "Title" [slim]
      if (!Need(w, 4)) return false;
      const bool slim = w.size() > 4 && w[4] == "slim";
      // Five words are allowed with slim and four without, so a misspelled fifth word is refused
      // rather than ignored.
      if (w.size() > (slim ? 5u : 4u)) {
        error = "screen: only \"slim\" may follow the title";
        return false;
      }
      Canvas c(640, 480, MakeRgba(0, 0, 0));
      SkyBackdrop(&c, w[2], seed, 330);
      Title(&c, w[3], slim);
      // Points at the entry in the list; the local canvas has been moved from and must not be
      // drawn on any more.
      decorated = &Add(name, std::move(c), PictureStorage::kOpaque24);
      return true;
    }
    if (kind == "picture") {  // picture NAME W H THEME "Label"
      if (!Need(w, 6) || !Int(w[2], &a) || !Int(w[3], &b)) return false;
      Canvas c(a, b, MakeRgba(0, 0, 0));
      // Horizon at two thirds of the height: row 160 of 240.
      SkyBackdrop(&c, w[4], seed, b * 2 / 3);
      if (!w[5].empty()) {
        // A sixth of the height, kept between 10 and 28: a picture 120 high gets 20, one 240 high
        // gets 28.
        int size = std::max(10, std::min(b / 6, 28));
        text->DrawText(&c, w[5], a / 2, b - size / 2 - 4, size, MakeRgba(255, 255, 255), TextAlign::kCentre, 2);
      }
      decorated = &Add(name, std::move(c), PictureStorage::kOpaque24);
      return true;
    }
    if (kind == "button") {  // button BASE SUFFIX W H SYMBOL COLOUR "Label" [ART]
      if (!Need(w, 8) || !Int(w[3], &a) || !Int(w[4], &b) || !Colour(w[6], &colour)) return false;
      static const char* kLooks[3] = {"_normal", "_over", "_click"};
      // Words are told apart by position, so a missing suffix needs a sign of its own. The suffix
      // goes after the look: BASE_over and then SUFFIX.
      const std::string suffix = w[2] == "-" ? "" : w[2];
      for (int look = 0; look < 3; ++look) {
        Canvas c = Transparent(a, b);
        // The ninth word is optional; an empty art name gives the plain button.
        DrawButton(&c, look, w[5], colour, w[7], text, w.size() > 8 ? w[8] : "");
        Add(name + kLooks[look] + suffix, std::move(c), PictureStorage::kKeyed24);
      }
      return true;
    }
    if (kind == "slider") {  // slider BASE W H COLOUR: the knob, normal and over
      if (!Need(w, 5) || !Int(w[2], &a) || !Int(w[3], &b) || !Colour(w[4], &colour)) return false;
      for (int look = 0; look < 2; ++look) {
        Canvas c = Transparent(a, b);
        c.FillRoundRect(0, 0, a, b, 3, Shade(colour, -90));
        // The face is one pixel smaller on each side, which leaves the darker shape as an outline.
        c.FillRoundRect(1, 1, a - 2, b - 2, 3, look ? Shade(colour, 70) : colour);
        Add(name + (look ? "_over" : "_normal"), std::move(c), PictureStorage::kKeyed24);
      }
      return true;
    }
    if (kind == "pointer") {
      Canvas c = Transparent(32, 32);
      DrawPointer(&c);
      // The hot spot is the arrow's tip in DrawPointer.
      Add(name, std::move(c), PictureStorage::kKeyed24, 1, 1);
      return true;
    }
    if (kind == "popup" || kind == "banner") {  // popup NAME W H COLOUR "line" ["line"]
      if (!Need(w, 6) || !Int(w[2], &a) || !Int(w[3], &b) || !Colour(w[4], &colour)) return false;
      Canvas c = Transparent(a, b);
      // 5 and 6 less than the canvas, so that the panel's shadow, 4 to the right and 5 down, still
      // fits.
      Panel(&c, 0, 0, a - 5, b - 6, colour);
      const int lines = int(w.size()) - 5;
      // Shares the height among the lines and one spare: 100 rows and two lines give 80 / 3 = 26.
      int size = std::min(28, (b - 20) / (lines + 1));
      // One size serves all lines, so each line can only shrink it further and the longest
      // decides.
      for (int i = 0; i < lines; ++i)
        while (size > 9 && text->MeasureText(w[5 + i], size) > a - 24) --size;
      // A popup's text starts near the top, a banner's block is centred. One line of size 20 in a
      // banner 60 high starts at (60 - 26) / 2 = 17.
      const int top = kind == "popup" ? 14 : (b - lines * (size + 6)) / 2;
      for (int i = 0; i < lines; ++i)
        text->DrawText(&c, w[5 + i], a / 2 - 2, top + (i + 1) * (size + 6) - 4, size, MakeRgba(255, 255, 255),
                       TextAlign::kCentre, 2, Shade(colour, -120));
      Add(name, std::move(c), PictureStorage::kKeyed24);
      return true;
    }
    if (kind == "label") {  // label NAME W H SIZE COLOUR "text": text alone, keyed
      int size;
      if (!Need(w, 7) || !Int(w[2], &a) || !Int(w[3], &b) || !Int(w[4], &size) || !Colour(w[5], &colour)) return false;
      Canvas c = Transparent(a, b);
      // Two fifths of the size below the middle brings the letters about level with it: height 40
      // and size 20 give row 28.
      text->DrawText(&c, w[6], a / 2, b / 2 + size * 2 / 5, size, colour, TextAlign::kCentre, 1);
      Add(name, std::move(c), PictureStorage::kKeyed24);
      return true;
    }
    if (kind == "strip") {  // strip NAME W H COLOUR
      if (!Need(w, 5) || !Int(w[2], &a) || !Int(w[3], &b) || !Colour(w[4], &colour)) return false;
      // Whole pixels only, so the strip keeps few colours (it is stored
      // with a palette).
      Canvas c(a, b, colour);
      for (int y = 0; y < b; ++y) {
        // The weight runs from 0 in the first row to 256 in the last; the max avoids dividing by
        // zero when the strip is one row high.
        const Rgba row = MixRgba(Shade(colour, 90), Shade(colour, -60), y * 256 / std::max(b - 1, 1));
        // Diagonal bands 8 pixels wide, of which every third is lighter, so the pattern repeats
        // after 24 pixels.
        for (int x = 0; x < a; ++x) c.Set(x, y, ((x + y) / 8) % 3 == 0 ? Shade(row, 60) : row);
      }
      Add(name, std::move(c), PictureStorage::kOpaque24);
      return true;
    }
    if (kind == "boxart") {  // boxart BASE SHAPE COLOUR "Label": BASE, _over, _click and _check
      if (!Need(w, 5) || !Colour(w[3], &colour)) return false;
      static const char* kLooks[4] = {"", "_over", "_click", "_check"};
      // The looks follow kLooks. The fourth, _check, gets the same drawing as the first under its
      // own name.
      for (int look = 0; look < 4; ++look) {
        Canvas c = Transparent(142, 140);
        const Rgba face = look == 1 ? Shade(colour, 50) : look == 2 ? Shade(colour, -40) : colour;
        // A box seen a little from above: front, lid and side.
        c.FillPolygon({{8, 36}, {30, 12}, {136, 12}, {114, 36}}, Shade(face, 70));
        // Lid and side share the corners of the front, moved by 22 to the right and 24 up. Change
        // one corner and the faces no longer meet.
        c.FillPolygon({{114, 36}, {136, 12}, {136, 112}, {114, 136}}, Shade(face, -60));
        c.FillRect(8, 36, 106, 100, face);
        c.FillRect(8, 36, 106, 6, Shade(face, 40));
        DrawArt(&c, w[2], MakeRgba(250, 250, 250), 26, 44, 70, 52);
        // The front is 106 wide, so the label shrinks until it fits 100 or reaches size 9.
        int size = 18;
        while (size > 9 && text->MeasureText(w[4], size) > 100) --size;
        text->DrawText(&c, w[4], 61, 124, size, MakeRgba(255, 255, 255), TextAlign::kCentre, 1);
        if (look == 2) c.FillRoundRect(2, 6, 138, 133, 10, MakeRgba(255, 255, 120, 60));
        Add(name + kLooks[look], std::move(c), PictureStorage::kKeyed24);
      }
      return true;
    }
    if (kind == "icon") {  // icon NAME SHAPE COLOUR
      if (!Need(w, 4) || !Colour(w[3], &colour)) return false;
      Canvas c = Transparent(45, 45);
      c.FillEllipse(22.5, 22.5, 21.5, 21.5, MakeRgba(250, 250, 250));
      // The smaller disc leaves a light ring 2.5 pixels wide around the icon.
      c.FillEllipse(22.5, 22.5, 19, 19, Shade(colour, 120));
      DrawArt(&c, w[2], colour, 7, 9, 32, 28);
      Add(name, std::move(c), PictureStorage::kKeyed24);
      return true;
    }
    if (kind == "answer") {  // answer NAME SHAPE COLOUR "Label": NAME and NAME_over, 212 x 150
      if (!Need(w, 5) || !Colour(w[3], &colour)) return false;
      // Both looks share the layout and differ only in the colours of ground and frame, so nothing
      // jumps when they are swapped.
      for (int look = 0; look < 2; ++look) {
        Canvas c(212, 150, MakeRgba(0, 0, 0));
        c.VerticalGradient(0, 150, look ? MakeRgba(255, 240, 160) : MakeRgba(235, 245, 255),
                           look ? MakeRgba(250, 200, 80) : MakeRgba(190, 215, 240));
        c.FillRect(0, 0, 212, 4, look ? MakeRgba(240, 120, 20) : MakeRgba(80, 120, 180));
        c.FillRect(0, 146, 212, 4, look ? MakeRgba(240, 120, 20) : MakeRgba(80, 120, 180));
        c.FillRect(0, 0, 4, 150, look ? MakeRgba(240, 120, 20) : MakeRgba(80, 120, 180));
        c.FillRect(208, 0, 4, 150, look ? MakeRgba(240, 120, 20) : MakeRgba(80, 120, 180));
        DrawArt(&c, w[2], colour, 46, 12, 120, 90);
        text->DrawText(&c, w[4], 106, 134, 20, MakeRgba(40, 40, 60), TextAlign::kCentre, 0);
        Add(name + (look ? "_over" : ""), std::move(c), PictureStorage::kOpaque24);
      }
      return true;
    }
    if (kind == "sky") {  // sky FOLDER THEME HEIGHT: FOLDER\fondo1..3, one panorama cut in three
      if (!Need(w, 4) || !Int(w[3], &b) || b < 8 || b > kSkyPanelHeight) return false;
      // The scene of HEIGHT rows at the bottom; the race lifts the panels to
      // its horizon, which can stand as low as the screen's last row, so the
      // sky goes on above the scene to the panel's top.
      Canvas wide(1920, kSkyPanelHeight, MakeRgba(0, 0, 0));
      // HEIGHT 300 gives 180 rows of sky above and a scene from row 180 down; both are drawn on
      // one canvas 1920 wide.
      SkyAbove(&wide, w[2], seed, kSkyPanelHeight - b);
      SkyBackdrop(&wide, w[2], seed, kSkyPanelHeight - 4, kSkyPanelHeight - b);
      // Cutting the finished panorama lets clouds and hills run across the joins: the second panel
      // starts at column 640, the third at 1280.
      for (int panel = 0; panel < 3; ++panel) {
        Canvas c(640, kSkyPanelHeight, 0);
        for (int y = 0; y < kSkyPanelHeight; ++y)
          for (int x = 0; x < 640; ++x) c.Set(x, y, wide.At(panel * 640 + x, y));
        // The hot spot is in the panel's last row, so the panel is placed by its lower edge.
        Add(name + "\\fondo" + std::to_string(panel + 1), std::move(c), PictureStorage::kOpaque24, 0,
            kSkyPanelHeight - 1);
      }
      return true;
    }
    if (kind == "vehicle") {  // vehicle BASE KIND COLOUR W H [SEPARATOR]: BASE1..5, leaning left to right
      if (!Need(w, 6) || !Colour(w[3], &colour) || !Int(w[4], &a) || !Int(w[5], &b)) return false;
      const std::string separator = w.size() > 6 ? w[6] : "";
      for (int lean = 1; lean <= 5; ++lean) {
        Canvas c = Transparent(a, b);
        // Names count from 1 to 5 but the lean from -2 to 2, so picture 3 drives straight.
        DrawVehicle(&c, w[2], colour, lean - 3);
        // The hot spot is the middle of the bottom row, where the vehicle touches the ground: 32,
        // 47 for 64 x 48.
        Add(name + separator + std::to_string(lean), std::move(c), PictureStorage::kKeyed24, a / 2, b - 1);
      }
      return true;
    }
    if (kind == "sprite") {  // sprite NAME SHAPE COLOUR W H FRAMES [DIGITS]: frames 0 is NAME alone
      if (!Need(w, 7) || !Colour(w[3], &colour) || !Int(w[4], &a) || !Int(w[5], &b) || !Int(w[6], &n)) return false;
      int digits = 1;
      if (w.size() > 7 && !Int(w[7], &digits)) return false;
      // Zero frames runs the loop once with frame 0, which adds one picture without a number; four
      // frames give 1 to 4.
      for (int frame = n ? 1 : 0; frame <= n; ++frame) {
        Canvas c = Transparent(a, b);
        // Frame 0 is drawn as frame 1 of 1, as DrawShape counts from 1.
        DrawShape(&c, w[2], colour, std::max(frame, 1), std::max(n, 1));
        char number[16] = "";
        // Pads with zeros to the width asked for: two digits turn 3 into 03.
        if (frame) std::snprintf(number, sizeof number, "%0*d", digits, frame);
        Add(name + number, std::move(c), PictureStorage::kKeyed24, a / 2, b - 1);
      }
      return true;
    }
    if (kind == "explosion") {  // explosion BASE FRAMES SIZE
      if (!Need(w, 4) || !Int(w[2], &n) || !Int(w[3], &a)) return false;
      for (int frame = 1; frame <= n; ++frame) {
        Canvas c = Transparent(a, a);
        DrawExplosion(&c, frame, n);
        // The hot spot is the centre, so the burst grows evenly around the place where it is
        // shown.
        Add(name + std::to_string(frame), std::move(c), PictureStorage::kKeyed24, a / 2, a / 2);
      }
      return true;
    }
    if (kind == "cracks") {
      Canvas c = Transparent(640, 480);
      Cracks(&c);
      Add(name, std::move(c), PictureStorage::kKeyed24);
      return true;
    }
    if (kind == "road") {  // road BASE STYLE [SEPARATOR]: BASE1..5, 256 x 64, RGB565
      if (!Need(w, 3)) return false;
      const std::string separator = w.size() > 3 ? w[3] : "";
      // Five pictures whose kerbs each lie 4 rows further than in the one before, so showing them
      // in turn moves the road.
      for (int frame = 1; frame <= 5; ++frame) {
        Canvas c(256, 64, 0);
        RoadTexture(&c, w[2], frame);
        Add(name + separator + std::to_string(frame), std::move(c), PictureStorage::kOpaque16);
      }
      return true;
    }
    if (kind == "digits") {  // digits BASE W H COLOUR: BASE0..9 and BASE2puntos
      if (!Need(w, 5) || !Int(w[2], &a) || !Int(w[3], &b) || !Colour(w[4], &colour)) return false;
      for (int d = 0; d <= 10; ++d) {
        Canvas c = Transparent(a, b);
        const std::string glyph = d == 10 ? ":" : std::string(1, char('0' + d));
        // Size and position both follow the height: a digit 30 high is drawn at size 24 on row 25.
        text->DrawText(&c, glyph, a / 2, b - 5, b - 6, colour, TextAlign::kCentre, 2);
        Add(name + (d == 10 ? "2puntos" : std::to_string(d)), std::move(c), PictureStorage::kKeyed24);
      }
      return true;
    }
    if (kind == "bars") {  // bars BASE COUNT W H: BASE1..COUNT, a gauge filled k of COUNT
      if (!Need(w, 5) || !Int(w[2], &n) || !Int(w[3], &a) || !Int(w[4], &b)) return false;
      for (int k = 1; k <= n; ++k) {
        Canvas c = Transparent(a, b);
        // Whole pixels per cell, so a rest stays empty at the right: 100 for 8 cells gives 12 each
        // and leaves 4.
        const int cell = a / n;
        for (int i = 0; i < k; ++i) {
          // The colour depends on the cell and not on how many are lit, so a cell looks the same
          // in every picture of the gauge. The max is for a gauge with a single cell.
          const Rgba tone = MixRgba(MakeRgba(60, 210, 60), MakeRgba(240, 40, 30), i * 256 / std::max(n - 1, 1));
          // The cells rise to the right and the last has the full height: with 8 cells and 40 rows
          // the first is 12 high and the last 40.
          const int height = b * (i + 3) / (n + 2);
          c.FillRoundRect(i * cell + 1, b - height, cell - 2, height, 2, tone);
        }
        Add(name + std::to_string(k), std::move(c), PictureStorage::kKeyed24);
      }
      return true;
    }
    if (kind == "gauge") {  // gauge NAME W H: the empty speedometer frame
      if (!Need(w, 4) || !Int(w[2], &a) || !Int(w[3], &b)) return false;
      Canvas c = Transparent(a, b);
      // The lighter fill leaves 2 pixels of the dark shape as a frame.
      c.FillRoundRect(0, 0, a, b, 6, MakeRgba(20, 20, 40, 200));
      c.FillRoundRect(2, 2, a - 4, b - 4, 5, MakeRgba(60, 60, 90, 200));
      Add(name, std::move(c), PictureStorage::kKeyed24);
      return true;
    }
    if (kind == "shape") {  // shape NAME SHAPE COLOUR W H: one keyed picture, hot spot top-left
      if (!Need(w, 6) || !Colour(w[3], &colour) || !Int(w[4], &a) || !Int(w[5], &b)) return false;
      Canvas c = Transparent(a, b);
      DrawShape(&c, w[2], colour, 1, 1);
      Add(name, std::move(c), PictureStorage::kKeyed24);
      return true;
    }
    if (kind == "store") {  // store NAME jpeg|palette8: how an entry drawn above is kept
      if (!Need(w, 3)) return false;
      // Looks among the pictures added so far, so this line must follow the recipe it refers to
      // and give the full name, with any look or number at its end.
      for (Picture& p : *out) {
        if (p.name != name) continue;
        // Keyed and 16-bit pictures are refused, and so is a second store for the same name, since
        // the first has already changed its storage.
        if (p.storage != PictureStorage::kOpaque24 || (w[2] != "jpeg" && w[2] != "palette8")) {
          error = "only an opaque 24-bit picture can be kept as jpeg or palette8: " + name;
          return false;
        }
        p.storage = w[2] == "jpeg" ? PictureStorage::kJPEG : PictureStorage::kPalette8;
        return true;
      }
      error = "no picture named " + name;
      return false;
    }
    error = "unknown kind: " + kind;
    return false;
  }
};

}  // namespace

// Draws the recipes in order and stops at the first line that is refused, with its number on
// standard error. Pictures drawn before that line stay in *out.
bool DrawPictureRecipes(const std::string& text, TextRaster* raster, std::vector<Picture>* out) {
  // One object for the whole text, because a decoration needs the screen that an earlier line left
  // in it.
  Recipes recipes{raster, out, "", nullptr};
  size_t start = 0;
  int number = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    // The last line may lack its line end.
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(start, end - start);
    start = end + 1;
    ++number;
    // Takes off the carriage return of Windows line ends, which would otherwise stick to the last
    // word.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    Words words = SplitWords(line);
    if (words.empty() || words[0][0] == '#') continue;
    if (!recipes.Line(words)) {
      std::fprintf(stderr, "make_sample_data: pictures line %d: %s\n", number, recipes.error.c_str());
      return false;
    }
  }
  return true;
}

// Draws the backdrop over the whole height of the canvas, with the scene starting at row 0.
void DrawBackdrop(Canvas* canvas, const std::string& theme, uint32_t seed, int horizon) {
  SkyBackdrop(canvas, theme, seed, horizon);
}

// The sprite is scaled to the canvas given, from behind, with lean from -2 to 2.
void DrawVehicleSprite(Canvas* canvas, const std::string& kind, Rgba body, int lean) {
  DrawVehicle(canvas, kind, body, lean);
}
