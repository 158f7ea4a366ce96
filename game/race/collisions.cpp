/*
 * Tests what the player vehicle touches at a point a few sub-steps ahead and writes the outcome
 * into the shared Race state. CheckPlayerCollisions first runs the condition timer, then turns the
 * position into a grid row and a sub-step, and from these picks gates, roadside objects or lane
 * elements and opponents. Contact is judged in screen pixels around x = 320: lateral road
 * positions are projected and compared with fixed windows. The pickup counters walk the track's
 * element list and also decide whether gates are tested.
 */
#include "game/race/collisions.h"

#include <algorithm>

#include "game/race/race_rules.h"
#include "game/race/road_projection.h"

namespace {

constexpr int32_t kTestAhead = 6;
constexpr int32_t kTestLine = 6;
constexpr int32_t kOuterWalkLimit = 4096;  // a projection not yet run gives no scale to end the walk

int32_t ScreenX(float lateral, int32_t kind) {
  int x = 0;
  int y = 0;
  GetRoadScreenPos(lateral, kTestLine, kind, &x, &y);
  return x;
}

// The low byte holds the behaviour and the rest the quantity: quantity 12 with behaviour 2 is
// stored as 3074, and 3074 % 256 gives 2.
int32_t Behaviour(const TrackElement& element) { return element.behaviourAndQuantity % 256; }

// A missing or out-of-range frame gives width 0, so the element is then tested as a single point.
int32_t FrameWidth(const TrackElement& element) {
  if (element.frames == nullptr || element.currentFrame < 0 || element.currentFrame >= element.frameCount) return 0;
  return RulesImageWidth(element.frames[element.currentFrame]);
}

// Speed is set to 0 here, so a caller that wants another speed after a crash must set it after
// this call.
void Crash(const TrackData& track) {
  Race.condition = kConditionCrashed;
  Race.conditionTimer = kCrashCalls;
  Race.speed = 0.0f;
  RecordSound(kSoundPlayOnce, FlyingLevel(track) ? kSampleExplosion : kSampleCrash);
}

// Returns true while a crash keeps the vehicle out of the tests.
bool RunCondition() {
  if (Race.condition <= kConditionNormal) return false;
  if (Race.condition == kConditionJolted) {
    // The jolt turns the steering by the same amount on every call: from 0 with a parameter of 2,
    // it reaches the limit of 30 after 15 calls.
    Race.steerAngle = ClampFloat(Race.steerAngle + static_cast<float>(Race.conditionParam), -30.0f, 30.0f);
  }
  Race.conditionTimer -= 1;
  // A crash set to 120 blocks the tests for 119 calls. The 120th ends it and returns false, so the
  // tests go on in that same call from the position moved forward below. Slowed and jolted
  // vehicles are tested throughout.
  if (Race.conditionTimer >= 1) return Race.condition == kConditionCrashed;
  if (Race.condition == kConditionCrashed) {
    Race.lateralX = 0.0f;
    Race.position += kCrashSkip;
    Race.steerAngle = 0.0f;
    Race.smoothSteer = 0.0f;
  }
  Race.condition = kConditionNormal;
  return false;
}

int32_t PostHalfWidth(int32_t width) {
  const float depth = Race.depth[kTestLine] * 0.0166667f;
  // The width is scaled by depth / 60 and held to at least 4 before halving: 120 pixels at depth
  // 30 become 60, half of which is 30. A distant post therefore still reaches 2 pixels to either
  // side.
  return std::max(4, RuleTrunc(static_cast<float>(width) * depth)) / 2;
}

// Returns true when a gate crashed the vehicle.
bool CheckGates(const TrackData& track, int32_t p, uint32_t tickCount) {
  // Gates stand 64 sub-steps apart. With a gatePhase of 320, they are tested where p % 64 is 32.
  if (p % 64 != track.gatePhase / 10) return false;
  const int32_t k = (p / 64) % 3;
  const bool live = tickCount % 4000u < 2000u;

  const int32_t leftWidth = RulesImageWidth(track.gatePostImages[k].left);
  const int32_t x = ScreenX(-2.0f, kScreenPosGatePost);
  const int32_t h = PostHalfWidth(leftWidth);
  // The post itself crashes a vehicle when it overlaps x 300 to 340. While the barrier is live,
  // passing outside the gate crashes too: a 40-pixel left post at x = 390 has 350 > 340, so the
  // vehicle is left of it. That second test uses the unscaled width.
  if ((x + h > 300 && x - h < 340) || (live && x - leftWidth > 340)) return true;

  // Right posts run through the images backwards: as k goes 0, 1, 2, they take 2, 1, 0.
  const int32_t rightWidth = RulesImageWidth(track.gatePostImages[2 - k].right);
  const int32_t xr = ScreenX(2.0f, kScreenPosGatePost);
  const int32_t hr = PostHalfWidth(rightWidth);
  return (xr + hr > 300 && xr - hr < 340) || (live && xr + rightWidth < 300);
}

bool HoldsObjectAt(const RoadsideCell& cell, int32_t s) {
  return cell.imageSet != nullptr && cell.imageSet != kBlockedCell && cell.offset == s;
}

// Beside the road only roadside objects count. side: -1 left, 1 right.
void CheckRoadside(const TrackData& track, int32_t row, int32_t s, int32_t side) {
  const RoadsideCell* cells = track.roadsideGrid[row];
  // The left side reads pattern columns 0 to 3 as lateral -5 to -2, the right side columns 5 to 8
  // as 2 to 5. Column 4 is not tested.
  const int32_t first = side < 0 ? 0 : 5;
  for (int32_t column = first; column < first + 4; ++column) {
    if (!HoldsObjectAt(cells[kRoadsidePatternFirst + column], s)) continue;
    const int32_t x = ScreenX(static_cast<float>(side < 0 ? column - 5 : column - 3), kScreenPosRoadside);
    if (x >= 220 && x <= 420) Crash(track);
  }
  for (int32_t n = 0; n < kOuterWalkLimit; ++n) {
    const int32_t x = ScreenX(static_cast<float>(side * (8 + 2 * n)), kScreenPosOuter);
    if (side < 0 ? x < -200 : x >= 840) break;
    // Further out, six columns repeat outward at lateral 8, 10, 12 and so on: 5 down to 0 on the
    // left, 15 up to 20 on the right. The walk ends once the projected x is well off the screen.
    const int32_t column = side < 0 ? 5 - n % 6 : 15 + n % 6;
    if (HoldsObjectAt(cells[column], s) && x >= 220 && x <= 420) Crash(track);
  }
}

void CheckElements(TrackData& track, int32_t row) {
  const float depth = Race.depth[kTestLine];
  for (int32_t lane = 0; lane < kElementLanes; ++lane) {
    ElementCell& cell = track.elementGrid[row][lane];
    if (!cell.present || cell.element == nullptr) continue;
    TrackElement& element = *cell.element;
    const int32_t x = ScreenX(static_cast<float>(lane - 4), kScreenPosElement);
    // Elements scale by depth / 120, half the factor of the gate posts. A frame 125 wide at depth
    // 60 comes to 62, so h is 31 and the element is touched with x from 259 to 381.
    const int32_t h = RuleTrunc(static_cast<float>(FrameWidth(element)) * depth * 0.00833333f) / 2;
    if (x + h < 290 || x - h > 350) continue;
    switch (Behaviour(element)) {
      case kElementChoque:
        Crash(track);
        break;
      case kElementRecoger:
        if (cell.inBubble) break;
        // Clearing the cell keeps this pickup from being counted again; one still in its bubble is
        // left in place.
        cell.present = 0;
        element.pickupsTaken += 1;
        RecordSound(kSoundPlayOnce, kSamplePickup);
        break;
      case kElementDisminuyeVelocidad:
        Race.condition = kConditionSlowed;
        Race.conditionParam = 1;
        Race.conditionTimer = kSlowedCalls;
        RecordSound(kSoundPlayOnce, kSampleSplash);
        break;
      case kElementMovimientoBrusco:
        Race.condition = kConditionJolted;
        Race.conditionTimer = kJoltedCalls;
        Race.conditionParam = (RulesRand() & 1) ? -2 : 2;
        RecordSound(kSoundPlayOnce, kSampleOil);
        break;
      default:
        break;
    }
  }
}

void CheckOpponents(const TrackData& track, int32_t row, int32_t p) {
  const int32_t count = std::min(track.opponentCount, kMaxOpponents);
  for (int32_t lane = 0; lane < kElementLanes; ++lane) {
    // Asked again for each lane, so the first crash ends the loop. A slowed vehicle passes through
    // opponents, a jolted one does not.
    if (Race.condition == kConditionCrashed || Race.condition == kConditionSlowed) return;
    const ElementCell& cell = track.elementGrid[row][lane];
    if (cell.state != 1 || cell.opponentIndex < 0 || cell.opponentIndex >= count) continue;
    const Opponent& o = track.opponents[cell.opponentIndex];
    // The cell covers a whole row, so the opponent must also be at exactly the tested sub-step.
    if (RuleTrunc(o.position) != p) continue;
    const int32_t x = ScreenX(o.lateral, kScreenPosElement);
    if (x < 250 || x > 390) continue;
    Crash(track);
    if (track.vehicleKind == kVehicleAvion) Race.speed = 34.129692f;  // 50 km/h: a plane keeps flying
  }
}

}  // namespace

void CheckPlayerCollisions(uint32_t tickCount) {
  TrackData* track = CurrentTrack;
  if (track == nullptr) return;
  // The timer runs before the position is read, because the end of a crash moves Race.position.
  if (RunCondition()) return;

  const int32_t p = Race.position + kTestAhead;
  const int32_t row = p / kSubStepsPerRow;
  const int32_t s = p % kSubStepsPerRow - 8;
  if (p < 0 || row >= kTrackRows) return;

  if (FlyingLevel(*track)) {
    int32_t taken = 0;
    int32_t needed = 0;
    CountPickups(&taken, &needed);
    // Gates are tested when the level asks for no pickups; a flying level with a pickup goal goes
    // straight on to elements and opponents.
    if (needed < 1 && CheckGates(*track, p, tickCount)) {
      Crash(*track);
      return;
    }
  } else {
    // Beyond 270 to either side the vehicle is off the road, and lane elements and opponents are
    // not tested.
    if (Race.lateralX < -270.0f) {
      CheckRoadside(*track, row, s, -1);
      return;
    }
    if (Race.lateralX > 270.0f) {
      CheckRoadside(*track, row, s, 1);
      return;
    }
  }
  // s starts at -8 in every row, so elements are tested at the first sub-step of a row.
  if (s == -8) CheckElements(*track, row);
  CheckOpponents(*track, row, p);
}

int32_t AllPickupsCollected() {
  const TrackData* track = CurrentTrack;
  if (track == nullptr) return -1;
  bool any = false;
  // Whether a pickup kind exists is settled first: without one, both sums are 0 and the comparison
  // below would report the goal as reached.
  for (const TrackElement* e = track->elements; e; e = e->next) any = any || Behaviour(*e) == kElementRecoger;
  if (!any) return -1;
  int32_t taken = 0;
  int32_t needed = 0;
  CountPickups(&taken, &needed);
  return taken >= needed ? 1 : 0;
}

void CountPickups(int32_t* taken, int32_t* needed) {
  int32_t t = 0;
  int32_t n = 0;
  if (const TrackData* track = CurrentTrack) {
    for (const TrackElement* e = track->elements; e; e = e->next) {
      if (Behaviour(*e) != kElementRecoger) continue;
      t += e->pickupsTaken;
      n += e->pickupsNeeded;
    }
  }
  if (taken) *taken = t;
  if (needed) *needed = n;
}
