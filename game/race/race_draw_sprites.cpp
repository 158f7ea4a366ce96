// The track's sprites, far to near so that nearer ones cover farther ones:
// roadside pictures, the finish banner, gates with their lightning, shots,
// elements, opponents and explosions, each scaled by its line's depth and
// clipped where nearer road rises in front of it; then the player's vehicle.
#include "game/race/race_draw.h"

#include <algorithm>
#include <cstdint>

#include "engine/graphics/driver_table.h"
#include "engine/graphics/graphics.h"
#include "engine/graphics/image_table.h"
#include "engine/input/input.h"
#include "game/race/collisions.h"
#include "game/race/race_data.h"
#include "game/race/road_projection.h"
#include "platform/win32.h"

namespace {

// Factors turn a line's depth into a scale. With this one a picture has about its own size at
// depth 60.
constexpr float kSixtieth = 0.0166667f;
// Elements, opponents and their explosions need depth 120 for full size. The constant lies just
// under 1/120 and sizes are cut, not rounded, so a picture 120 wide at depth 60 comes out 59 wide.
constexpr float kHundredTwentieth = 0.00833333f;
// One and a half times the element factor, the same enlargement DrawElements gives kElementChoque.
constexpr float kBubbleScale = 0.0125f;
constexpr int32_t kMinimumSide = 4;
constexpr int32_t kFirstSpriteLine = 4;
// Put into x before each sprite's position lookup; if it is still there afterwards, the sprite has
// no place and is not drawn.
constexpr int32_t kNoPosition = INT32_MIN;
// Ends the outward walk even when x never passes a screen-side stop.
constexpr int32_t kMaxOuterSteps = 256;
// An ElementCell state in this range is a running explosion, 20 states to a picture: state 1047
// shows picture 2.
constexpr int32_t kExplosionFirst = 1000;
constexpr int32_t kExplosionLast = 1998;

inline int32_t Trunc(float v) { return static_cast<int32_t>(v); }

struct Size {
  int32_t width = 0, height = 0;
};

// The picture's own size, or false when the handle names no image.
bool PictureSize(ImageHandle image, Size* out) {
  if (image <= 0) return false;
  GFXImageInfo info{};
  if (GetImageInfo(image, &info) != 0 || info.width == 0 || info.height == 0) return false;
  out->width = int32_t(info.width);
  out->height = int32_t(info.height);
  return true;
}

// ScaledSize applies these in order: factor, quarter, then minimum.
struct SpriteSize {
  float factor = kSixtieth;
  bool quarter = false;  // a quarter of it, on flying levels
  int32_t minimum = 0;
};

// Writes *out only once the picture's size is known. A 120 by 60 picture at depth 30 with
// kSixtieth gives 60 by 30, and 15 by 7 if quartered.
bool ScaledSize(ImageHandle image, int line, const SpriteSize& rule, Size* out) {
  Size own;
  if (!PictureSize(image, &own)) return false;
  const float d = Race.depth[line];
  out->width = Trunc(float(own.width) * d * rule.factor);
  out->height = Trunc(float(own.height) * d * rule.factor);
  if (rule.quarter) {
    out->width /= 4;
    out->height /= 4;
  }
  // Each side is raised on its own, so a far picture of 8 by 2 becomes 8 by 4 instead of thinning
  // away. With a minimum of 0 a side can come out as 0.
  out->width = std::max(out->width, rule.minimum);
  out->height = std::max(out->height, rule.minimum);
  return true;
}

void DrawSized(ImageHandle image, int x, int y, const Size& size) {
  (void)GraphicsDriverTable.DrawImageStretched(image, x, y, size.width, size.height, 0, nullptr, 1.0f);
}

// Draws the picture at the object's place; its scaled size in *drawn.
bool DrawAt(ImageHandle image, float lateral, int line, int kind, const SpriteSize& rule, Size* drawn = nullptr,
            int* xOut = nullptr, int* yOut = nullptr) {
  int x = kNoPosition, y = kNoPosition;
  GetRoadScreenPos(lateral, line, kind, &x, &y);
  Size size;
  // On failure the out parameters keep their old values, so callers must test the result before
  // using them.
  if (x == kNoPosition || !ScaledSize(image, line, rule, &size)) return false;
  DrawSized(image, x, y, size);
  if (drawn) *drawn = size;
  if (xOut) *xOut = x;
  if (yOut) *yOut = y;
  return true;
}

// The frame a roadside cell shows when its object stands at this sub-step.
ImageHandle RoadsideFrame(const RoadsideCell& cell, int32_t s) {
  const ImageSet* set = cell.imageSet;
  // kBlockedCell is a marker compared by address, so this test must come before the set is read.
  // The offset test lets a cell show on just one sub-step of its row.
  if (set == nullptr || set == kBlockedCell || cell.offset != s || set->count < 1 || set->handles == nullptr)
    return 0;
  return set->handles[std::clamp(cell.frame, 0, set->count - 1)];
}

// Gathered once by DrawTrackSprites, so every line of one pass shares the same clock, clip
// rectangle and player place.
struct Frame {
  const TrackData* track;
  bool avion, nave, gates;
  bool bannerShown;  // no pickups on the level
  uint32_t now;
  uint32_t blink;  // tick count mod 500
  int clipX, clipY, clipW, clipH;
  int playerX;     // the player's place among elements, for the opponents' views
};

void DrawGate(const Frame& f, int line, int32_t p) {
  const TrackData& track = *f.track;
  // Successive gates cycle the post pictures, the right side counting backwards: left 0, 1, 2 goes
  // with right 2, 1, 0. At p = 200, 200 / 64 is 3, so k is 0.
  const int k = (p / 64) % 3;
  const SpriteSize postRule{kSixtieth, false, kMinimumSide};
  // Lightning shows for two seconds out of every four, changing picture each half second.
  const bool live = f.now % 4000 < 2000;
  const ImageHandle lightning = track.lightningImages[(f.now / 500) % 4];
  Size bolt;
  // The width test is vital: both loops below step by bolt.width and would never end on 0.
  const bool boltOk = live && ScaledSize(lightning, line, SpriteSize{kSixtieth, false, 0}, &bolt) && bolt.width > 0;

  Size post;
  int x = 0, y = 0;
  if (DrawAt(track.gatePostImages[k].left, -2.0f, line, kScreenPosGatePost, postRule, &post, &x, &y) && boltOk) {
    // Bolts run from the post's outer side to the screen's left, x being taken as a picture's
    // middle. With x 100, post width 20 and bolt width 40, edge goes 90, 50, 10 and the bolts are
    // centred at 70, 30 and -10.
    for (int edge = x - post.width / 2; edge > 0; edge -= bolt.width) DrawSized(lightning, edge - bolt.width / 2, y, bolt);
  }
  // Reuses post, x and y, so the left side's bolts have to be drawn before this call.
  if (DrawAt(track.gatePostImages[2 - k].right, 2.0f, line, kScreenPosGatePost, postRule, &post, &x, &y) && boltOk) {
    const int screenWidth = GetScreenWidth() > 0 ? GetScreenWidth() : 640;
    for (int edge = x + post.width / 2; edge < screenWidth; edge += bolt.width)
      DrawSized(lightning, edge + bolt.width / 2, y, bolt);
  }
}

// The outer columns repeat outward from the road until they leave the screen.
// The six columns of a side cycle, so their pictures and sizes are looked up
// once; with no picture on the line nothing is drawn. A column's x only moves
// outward as the walk goes on (the line's scale is not negative), so the
// screen-side stops tested at the picture steps alone end the walk where
// testing every step would; a negative scale walks every step.
constexpr int kOuterColumns = 6;

// An image of 0 means the column shows nothing, and its size is then not to be used.
struct OuterColumn {
  ImageHandle image = 0;
  Size size;
};

// The pictures of one side's six columns, in walking order; false when
// none shows.
bool OuterPictures(const Frame& f, int line, int32_t row, int32_t s, int firstColumn, int direction,
                   OuterColumn (&out)[kOuterColumns]) {
  const RoadsideCell* cells = f.track->roadsideGrid[row];
  const SpriteSize rule{kSixtieth, f.avion, kMinimumSide};
  bool any = false;
  for (int k = 0; k < kOuterColumns; ++k) {
    OuterColumn& column = out[k];
    column.image = RoadsideFrame(cells[firstColumn + direction * k], s);
    // A picture whose size can't be found is treated as an empty column, so the walk needs no
    // further check.
    if (column.image != 0 && !ScaledSize(column.image, line, rule, &column.size)) column.image = 0;
    any = any || column.image != 0;
  }
  return any;
}

void DrawOuterColumns(const Frame& f, int line, int32_t row, int32_t s) {
  const bool monotonic = f.track->screenLines[line].scaleFar >= 0.0f;
  OuterColumn columns[kOuterColumns];
  // Columns 5 down to 0 stand at laterals -8 to -18, then column 5 comes round again at -20. The
  // right side mirrors this with columns 15 to 20.
  if (OuterPictures(f, line, row, s, 5, -1, columns)) {
    float lateral = -8.0f;
    for (int step = 0; step < kMaxOuterSteps; ++step, lateral -= 2.0f) {
      const OuterColumn& column = columns[step % kOuterColumns];
      // Skips the position lookup for an empty column; the stops are then tested at the next
      // picture.
      if (column.image == 0 && monotonic) continue;
      int x = kNoPosition, y = kNoPosition;
      GetRoadScreenPos(lateral, line, kScreenPosOuter, &x, &y);
      if (x == kNoPosition || x < -200) break;
      if (column.image == 0) continue;
      if (x + column.size.width < 0) break;
      DrawSized(column.image, x, y, column.size);
    }
  }
  if (OuterPictures(f, line, row, s, 15, 1, columns)) {
    float lateral = 8.0f;
    for (int step = 0; step < kMaxOuterSteps; ++step, lateral += 2.0f) {
      const OuterColumn& column = columns[step % kOuterColumns];
      if (column.image == 0 && monotonic) continue;
      int x = kNoPosition, y = kNoPosition;
      GetRoadScreenPos(lateral, line, kScreenPosOuter, &x, &y);
      if (x == kNoPosition || x >= 840) break;
      if (column.image != 0) DrawSized(column.image, x, y, column.size);
    }
  }
}

void DrawShots(const Frame& f, int line) {
  // The two shot pictures alternate every 50 ms.
  const ImageHandle image = Race.shotImages[f.blink % 100 < 50 ? 0 : 1];
  const int kind = f.avion ? kScreenPosShotAvion : kScreenPosShotNave;
  for (int n = 0; n < kShotSlots; ++n) {
    if (Race.shotDistance[n] < 0.0f || Trunc(Race.shotDistance[n]) != line) continue;
    (void)DrawAt(image, Race.shotLateral[n], line, kind, SpriteSize{kSixtieth, false, kMinimumSide});
  }
}

void DrawElements(const Frame& f, int line, int32_t row) {
  for (int lane = 0; lane < kElementLanes; ++lane) {
    const ElementCell& cell = f.track->elementGrid[row][lane];
    const TrackElement* element = cell.element;
    if (!cell.present || element == nullptr || element->frames == nullptr || element->frameCount < 1) continue;
    const ImageHandle image = element->frames[std::clamp(element->currentFrame, 0, element->frameCount - 1)];
    int x = kNoPosition, y = kNoPosition;
    // Lane 4 is the middle of the road, lateral 0.
    GetRoadScreenPos(float(lane - 4), line, kScreenPosElement, &x, &y);
    Size size;
    if (x == kNoPosition || !ScaledSize(image, line, SpriteSize{kHundredTwentieth, false, 0}, &size)) continue;
    // The low byte alone holds the behaviour, so the rest must be masked off before comparing.
    if ((element->behaviourAndQuantity & 0xFF) == kElementChoque) {
      size.width = Trunc(float(size.width) * 1.5f);
      size.height = Trunc(float(size.height) * 1.5f);
    }
    DrawSized(image, x, y, size);
    if (!cell.inBubble) continue;
    // Steps of 125 ms give 0, 1, 2, 3; turning 3 into 1 makes three pictures swing 0, 1, 2, 1. The
    // bubble is drawn after its element and so lies over it.
    int b = int(f.blink / 125);
    if (b == 3) b = 1;
    const ImageHandle bubble = f.track->bubbleImages[b];
    Size bubbleSize;
    if (ScaledSize(bubble, line, SpriteSize{kBubbleScale, false, 0}, &bubbleSize)) DrawSized(bubble, x, y, bubbleSize);
  }
}

int OpponentView(int dx, int line) {
  int view = dx < -100 ? 0 : dx < -50 ? 1 : dx > 100 ? 4 : dx > 50 ? 3 : 2;
  if (line < 80 && dx > -300 && dx < 300) {
    if (view == 0) view = 1;
    if (view == 4) view = 3;
  }
  return view;
}

// Explosions run on while their row is drawn: one step per line of the row.
void DrawOpponentsAndExplosions(const Frame& f, int line, int32_t row, int32_t s) {
  // Taken from CurrentTrack because f.track is const and explosion states are written here.
  TrackData& track = *CurrentTrack;
  for (int lane = 0; lane < kElementLanes; ++lane) {
    ElementCell& cell = track.elementGrid[row][lane];
    if (cell.state == 1) {
      if (cell.opponentIndex < 0 || cell.opponentIndex >= kMaxOpponents) continue;
      const Opponent& opponent = track.opponents[cell.opponentIndex];
      // The row is visited once per sub-step; this test draws the opponent on the one line that
      // matches its position.
      if (opponent.type == nullptr || Trunc(opponent.position) != Race.position + line) continue;
      int x = kNoPosition, y = kNoPosition;
      GetRoadScreenPos(opponent.lateral, line, kScreenPosElement, &x, &y);
      if (x == kNoPosition) continue;
      const ImageHandle image = opponent.type->images[OpponentView(f.playerX - x, line)];
      Size size;
      if (ScaledSize(image, line, SpriteSize{kHundredTwentieth, false, 0}, &size)) DrawSized(image, x, y, size);
    } else if (cell.state >= kExplosionFirst && cell.state <= kExplosionLast) {
      const int frame = (cell.state - kExplosionFirst) / 20;
      // Steps on every line of the row, though the picture is drawn on one of them only, so the
      // speed depends on how many of the row's lines are walked.
      cell.state += 1;
      // Past the last picture the cell is emptied, which also keeps the index below within
      // explosionImages.
      if (frame > kExplosionFrames - 1) {
        cell.state = 0;
        continue;
      }
      // During an explosion opponentIndex holds the lateral place in thousandths, not an index:
      // -2500 means -2.5.
      if (s == -8) {
        (void)DrawAt(Race.explosionImages[frame], float(cell.opponentIndex) * 0.001f, line, kScreenPosElement,
                     SpriteSize{kHundredTwentieth, false, 0});
      }
    }
  }
}

}  // namespace

void DrawTrackSprites() {
  const TrackData* track = CurrentTrack;
  if (track == nullptr) return;
  Frame f{};
  f.track = track;
  f.avion = track->vehicleKind == kVehicleAvion;
  f.nave = track->vehicleKind == kVehicleNave;
  int32_t needed = 0;
  CountPickups(nullptr, &needed);
  // Gates appear only on flying levels, and only when CountPickups leaves needed below 1.
  f.gates = (f.avion || f.nave) && needed < 1;
  f.bannerShown = AllPickupsCollected() < 0;  // no pick-up kind on the level
  f.now = GetTickCount();
  f.blink = f.now % 500;
  (void)GetClipRect(&f.clipX, &f.clipY, &f.clipW, &f.clipH);
  int py = 0;
  f.playerX = 0;
  // The factor is about 1/66.5, turning lateralX into the lateral unit of the lanes: 266 becomes
  // 4.
  GetRoadScreenPos(Race.lateralX * 0.0150376f, 5, kScreenPosElement, &f.playerX, &py);

  for (int line = kScreenLines - 1; line >= kFirstSpriteLine; --line) {
    const int32_t p = Race.position + line;
    const int32_t row = p / kSubStepsPerRow;
    // s is -8 on a row's first sub-step, which is where elements and explosions are drawn.
    const int32_t s = p % kSubStepsPerRow - 8;
    // Both tests are needed before the grids are indexed: division cuts toward zero, so a p of -1
    // would pass as row 0.
    if (p < 0 || row >= kTrackRows) continue;
    if (!f.nave) {
      // Cuts the clip rectangle off at the line's clipTop, so the lower part of a sprite behind a
      // crest stays hidden. NAVE levels have no road drawn and keep the full rectangle.
      const int height = std::clamp(track->screenLines[line].clipTop - f.clipY, 0, f.clipH);
      (void)SetClipRect(f.clipX, f.clipY, f.clipW, height);
    }
    const SpriteSize roadside{kSixtieth, f.avion, kMinimumSide};
    // On this one line the banner takes the place of the roadside pattern and any gate.
    if (row == track->trackLength && s == 0 && f.bannerShown) {
      (void)DrawAt(Race.finishBanner, 0.0f, line, kScreenPosRoadside, roadside);
    } else {
      for (int c = 0; c < kPatternColumns; ++c) {
        const ImageHandle image = RoadsideFrame(track->roadsideGrid[row][kRoadsidePatternFirst + c], s);
        // Columns 0 to 3 stand at -5 to -2, column 4 at 0, and from column 5 on at 2 and outward;
        // -1 and 1 are left out.
        const float lateral = c < 4 ? float(c - 5) : c == 4 ? 0.0f : float(c - 3);
        if (image != 0) (void)DrawAt(image, lateral, line, kScreenPosRoadside, roadside);
      }
      // One gate every 64 sub-steps: a gatePhase of 250 puts them at 25, 89, 153.
      if (f.gates && p % 64 == track->gatePhase / 10) DrawGate(f, line, p);
    }
    // Within a line later calls paint over earlier ones, so opponents and explosions lie over
    // elements, and elements over shots.
    DrawOuterColumns(f, line, row, s);
    DrawShots(f, line);
    if (s == -8) DrawElements(f, line, row);
    DrawOpponentsAndExplosions(f, line, row, s);
  }
  (void)SetClipRect(f.clipX, f.clipY, f.clipW, f.clipH);
}

void DrawPlayerVehicle() {
  const TrackData* track = CurrentTrack;
  if (track == nullptr) return;
  const int32_t kind = track->vehicleKind;
  const bool flying = kind == kVehicleAvion || kind == kVehicleNave;
  const float a = Race.steerAngle;
  // Five pictures by steering angle, 2 being straight ahead; x shifts 15 pixels left per picture,
  // from 350 to 290.
  const int f = a < -15.0f ? 0 : a < -5.0f ? 1 : a <= 5.0f ? 2 : a <= 15.0f ? 3 : 4;
  const int x = 350 - 15 * f;
  const int y = kind == kVehicleAvion ? 276 : 456;
  const bool crashed = Race.condition == kConditionCrashed;
  const uint32_t now = GetTickCount();

  // A crashed flying vehicle is not drawn, only the explosion below; a crashed ground vehicle
  // stays visible under the broken glass.
  if (!(crashed && flying)) {
    (void)GraphicsDriverTable.DrawImage(track->vehicleImages[f], x, y, 0, nullptr, 1.0f);
    int effect = 0;
    if (kind == kVehicleAuto || kind == kVehicleAutoF1) {
      const bool up = IsKeyDown(kKeyUp) != 0, down = IsKeyDown(kKeyDown) != 0;
      const float curve = track->screenLines[1].curveOffset;
      const float drift = a - Race.smoothSteer;
      // Effect 1 shows when pulling away at low speed, braking, when the steering differs from its
      // smoothed value by over 20, or when steering hard with the curve or on a straight.
      if ((Race.speed < 100.0f && up) || (down && !up) || drift > 20.0f || drift < -20.0f ||
          (a < -10.0f && curve < -0.001f) || (a > 10.0f && curve > 0.001f) ||
          ((a > 15.0f || a < -15.0f) && curve >= -0.001f && curve <= 0.001f))
        effect = 1;
      // The order decides: being far off the centre replaces effect 1, and near standstill the
      // next test clears either.
      if (Race.lateralX < -270.0f || Race.lateralX > 270.0f) effect = 2;
      if (Race.speed < 5.0f) effect = 0;
    } else if (kind == kVehicleBarco) {
      effect = Race.speed > 0.0f ? 1 : 0;
    } else if (kind == kVehicleAvion) {
      effect = 1;
    }
    if (effect != 0) {
      // Milliseconds per picture: 50 at rest, 100 at speed 100. The floor of 1 keeps the division
      // below from dividing by zero.
      const int32_t period = std::max(Trunc(Race.speed * 0.5f + 50.0f), 1);
      const int frame = int((now / uint32_t(period)) % 3);
      const ImageHandle image = effect == 1 ? track->accelEffectImages[frame] : track->dirtEffectImages[frame];
      (void)GraphicsDriverTable.DrawImage(image, x, y, 0, nullptr, 1.0f);
    }
  }

  if (!crashed) return;
  if (!flying) {
    (void)GraphicsDriverTable.DrawImage(Race.brokenGlassImage, 0, 0, 0, nullptr, 1.0f);
    return;
  }
  // Advances one picture for every 3 counts as the timer falls from 120: at 60 it shows picture
  // 20. Once the pictures run out nothing is drawn.
  const int frame = (120 - Race.conditionTimer) / 3;
  if (frame >= 0 && frame < kExplosionFrames)
    (void)GraphicsDriverTable.DrawImage(Race.explosionImages[frame], x, y, 0, nullptr, 1.0f);
}
