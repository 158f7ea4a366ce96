/*
 * Moves the opponents and the shots and settles which of them meet. The opponent table holds the
 * positions and the element grid mirrors them: an update clears the opponent's cell, drives it,
 * then marks the cell where it ended, so that those updated later see it as an obstacle. A blocked
 * opponent gets up to three further short moves in the same step. Shots are tested from both
 * sides, by the opponent as it drives and by the shot against its grid row; both tests compare
 * screen positions, so they rely on the projected road.
 */
#include "game/race/opponents.h"

#include <algorithm>
#include <cmath>

#include "game/race/collisions.h"
#include "game/race/road_projection.h"

namespace {

// A hovering opponent has step 0 and would skip the drive loop with its shot tests, so
// DriveOpponent tests steps below this once beforehand.
constexpr float kMinimumStep = 0.0002f;
constexpr float kStepEpsilon = 0.0001f;
constexpr int32_t kWakeDistance = 2688;  // 168 rows ahead of the player
constexpr float kGridEnd = 49599.0f;
constexpr int32_t kLeftBehind = 64;
constexpr int32_t kHearing = 336;
constexpr int32_t kExplosionState = 1000;

int32_t OpponentCount(const TrackData& track) { return std::clamp(track.opponentCount, 0, kMaxOpponents); }

// Lateral 0 is lane 4, and 1.6 rounds to 2, lane 6. The clamp makes the result a valid grid column
// even for a lateral beyond the lanes.
int32_t LaneOf(float lateral) {
  const float lane = lateral >= 0.0f ? std::floor(lateral + 0.5f) : std::floor(lateral - 0.5f);
  return std::clamp(4 + static_cast<int32_t>(lane), 0, kElementLanes - 1);
}

// The opponent's cell, or null when its position lies outside the grid.
ElementCell* CellOf(TrackData& track, const Opponent& o) {
  const int32_t position = RuleTrunc(o.position);
  if (position < 0) return nullptr;
  const int32_t row = position / kSubStepsPerRow;
  if (row >= kTrackRows) return nullptr;
  return &track.elementGrid[row][LaneOf(o.lateral)];
}

// Callers test for state 1 first: while a cell explodes, the same field holds a lateral x 1000,
// and a lateral of 0.1 gives 100, which would pass for an index.
Opponent* NamedOpponent(TrackData& track, const ElementCell& cell) {
  if (cell.opponentIndex < 0 || cell.opponentIndex >= OpponentCount(track)) return nullptr;
  return &track.opponents[cell.opponentIndex];
}

int32_t ShotKind(const TrackData& track) {
  return track.vehicleKind == kVehicleAvion ? kScreenPosShotAvion : kScreenPosShotNave;
}

int32_t ScreenX(float lateral, int32_t line, int32_t kind) {
  int x = 0;
  int y = 0;
  GetRoadScreenPos(lateral, line, kind, &x, &y);
  return x;
}

int32_t ShotSize(int32_t line) {
  return std::max(4, RuleTrunc(static_cast<float>(RulesImageWidth(Race.shotImages[0])) * Race.depth[line] / 60.0f));
}

int32_t OpponentSize(const Opponent& o, int32_t line) {
  if (o.type == nullptr) return 0;
  return RuleTrunc(static_cast<float>(RulesImageWidth(o.type->images[2])) * Race.depth[line] / 120.0f);
}

int32_t PickupSize(const TrackElement& e, int32_t line) {
  if (e.frames == nullptr || e.currentFrame < 0 || e.currentFrame >= e.frameCount) return 0;
  return RuleTrunc(static_cast<float>(RulesImageWidth(e.frames[e.currentFrame])) * Race.depth[line] / 120.0f);
}

void FreeShot(int32_t shot) {
  Race.shotDistance[shot] = -1.0f;
  Race.shotLateral[shot] = -1.0f;
}

void CountKill(const TrackData& track) {
  if (track.killGoal > 0) Race.kills += 1;
}

void Explode(ElementCell& cell, float lateral) {
  cell.state = kExplosionState;
  cell.opponentIndex = RuleTrunc(lateral * 1000.0f);
}

// Gives the slot back as well as stopping the engine; otherwise the eight slots would run out. The
// voice becomes -1 last because the stop event and the slot bit need its number, and a second call
// then does nothing.
void SilenceOpponent(TrackData& track, Opponent& o) {
  if (Rules.noSound || o.voice <= 0) return;
  RecordSound(kSoundStop, kSampleOpponentEngine, o.voice);
  track.activeOpponentVoices -= 1;
  if (o.voice <= kMaxOpponentVoices) Rules.opponentVoiceSlots &= ~(1u << o.voice);
  o.voice = -1;
}

// A shot's screen line and x; false when the slot is free.
bool ShotPlace(const TrackData& track, int32_t shot, int32_t* line, int32_t* x) {
  if (Race.shotDistance[shot] < 0.0f) return false;
  *line = std::min(RuleTrunc(Race.shotDistance[shot]), kScreenLines - 1);
  *x = ScreenX(Race.shotLateral[shot], *line, ShotKind(track));
  return true;
}

// Returns true when the shot freed a bubble.
bool ShotFreesBubble(int32_t shot, ElementCell* row, int32_t line, int32_t x, int32_t hs) {
  for (int32_t lane = 0; lane < kElementLanes; ++lane) {
    ElementCell& cell = row[lane];
    if (!cell.present || !cell.inBubble || cell.element == nullptr) continue;
    // The remainder gives the behaviour in both forms of the field: 3 * 256 + 2 = 770 and a plain
    // 2 both give 2.
    if (cell.element->behaviourAndQuantity % 256 != kElementRecoger) continue;
    const int32_t bx = ScreenX(static_cast<float>(lane - 4), line, kScreenPosElement);
    if (std::abs(x - bx) > (hs + PickupSize(*cell.element, line) + 10) / 2) continue;
    cell.inBubble = 0;
    FreeShot(shot);
    RecordSound(kSoundPlayOnce, kSamplePickup);
    return true;
  }
  return false;
}

bool ShotHitsRowOpponent(TrackData& track, int32_t shot, ElementCell* row, int32_t line, int32_t x, int32_t hs) {
  for (int32_t lane = 0; lane < kElementLanes; ++lane) {
    ElementCell& cell = row[lane];
    if (cell.state != 1) continue;
    Opponent* o = NamedOpponent(track, cell);
    // A cell spans 16 sub-steps, so the shot must also be on the opponent's exact sub-step.
    // ShotHitsOpponent allows 3 either way.
    if (o == nullptr || o->type == nullptr || RuleTrunc(o->position) != Race.position + line) continue;
    const int32_t ox = ScreenX(o->lateral, line, kScreenPosElement);
    if (std::abs(x - ox) > (hs + OpponentSize(*o, line) + 20) / 2) continue;
    o->type = nullptr;
    SilenceOpponent(track, *o);
    RecordSound(kSoundPlayOnce, kSampleExplosion);
    Explode(cell, o->lateral);
    FreeShot(shot);
    CountKill(track);
    return true;
  }
  return false;
}

// Whether any lane from lane - 3 to lane + 3 in that row holds an opponent or an explosion.
bool RowBlocked(const TrackData& track, int32_t row, int32_t lane) {
  if (row < 0 || row >= kTrackRows) return false;
  for (int32_t c = std::max(0, lane - 3); c <= std::min(kElementLanes - 1, lane + 3); ++c) {
    if (track.elementGrid[row][c].state > 0) return true;
  }
  return false;
}

// Speeds up the opponents ahead and slows the one behind, so that the gap opens: with 100 ahead,
// that one runs at 130 for 300 updates and the follower at 76 for 500. A running boost is not
// renewed. The timers count updates, and a blocked opponent can have four in a step.
void GiveBoosts(TrackData& track, Opponent& o, int32_t row, int32_t lane) {
  for (int32_t c = std::max(0, lane - 3); c <= std::min(kElementLanes - 1, lane + 3); ++c) {
    const ElementCell& cell = track.elementGrid[row][c];
    if (cell.state != 1) continue;
    Opponent* ahead = NamedOpponent(track, cell);
    if (ahead == nullptr) continue;
    if (ahead->boostTimer == 0) {
      ahead->boostTimer = 300;
      ahead->boostSpeed = RuleTrunc(static_cast<float>(ahead->speed) * 1.3f);
    }
    if (o.boostTimer == 0) {
      o.boostTimer = 500;
      o.boostSpeed = RuleTrunc(static_cast<float>(ahead->speed) * 0.769231f);
    }
  }
}

// Looks 3 rows ahead for an obstacle; slows, swerves and trades speeds.
void AvoidObstacles(TrackData& track, Opponent& o, float m) {
  const int32_t lane = LaneOf(o.lateral);
  const int32_t row = RuleTrunc(o.position) / kSubStepsPerRow;
  if (row >= kTrackLoopRows) return;
  for (int32_t r = row + 3; r >= row + 1; --r) {
    if (!RowBlocked(track, r, lane)) continue;
    uint32_t mask = 0;
    for (int32_t c = lane - 3; c <= lane + 3; ++c) {
      // Bit 0 is three lanes to the left, bit 3 the opponent's own lane, bit 6 three to the right.
      // Lanes outside the grid count as blocked, which keeps a swerve from leading off it.
      if (c < 0 || c >= kElementLanes || track.elementGrid[r][c].state > 0) mask |= 1u << (c - lane + 3);
    }
    // Takes back three quarters of the advance just made: a move of 1 leaves 0.25.
    o.position -= m * 3.0f * 0.25f;
    o.blocked = 1;
    bool swerved = true;
    if ((mask & 0x70u) == 0) {
      o.lateral += 0.005f;
    } else if ((mask & 0x07u) == 0) {
      o.lateral -= 0.005f;
    } else {
      swerved = false;
    }
    if (swerved) GiveBoosts(track, o, r, lane);
    o.lateral = ClampFloat(o.lateral, -3.0f, 3.0f);
    return;
  }
}

// Returns false when the opponent was destroyed or left the grids.
bool DriveOpponent(TrackData& track, int32_t i, int32_t pass, float step) {
  Opponent& o = track.opponents[i];
  if (step < kMinimumStep && ShotHitsOpponent(i)) {
    o.type = nullptr;
    return false;
  }
  // Moves of at most one sub-step, with a shot test before each, keep a fast opponent from jumping
  // over a shot: a step of 3.2 runs as 1, 1, 1 and 0.2.
  while (step > kStepEpsilon) {
    if (ShotHitsOpponent(i)) {
      o.type = nullptr;
      return false;
    }
    const float m = std::min(step, 1.0f);
    o.position += m;
    if (o.position >= kGridEnd) {
      o.type = nullptr;
      return false;
    }
    AvoidObstacles(track, o, m);
    const int32_t row = RuleTrunc(o.position) / kSubStepsPerRow;
    if (RowBlocked(track, row + 1, LaneOf(o.lateral)) && pass == 0) {
      o.position -= m * 3.0f * 0.25f;
      return true;
    }
    step -= m;
  }
  return true;
}

int32_t FreeVoiceSlot() {
  for (int32_t slot = 1; slot <= kMaxOpponentVoices; ++slot) {
    if ((Rules.opponentVoiceSlots & (1u << slot)) == 0) return slot;
  }
  return -1;
}

void UpdateOpponentSound(TrackData& track, Opponent& o) {
  if (Rules.noSound) return;
  int32_t d = RuleTrunc(o.position) - Race.position;
  if (d < 0) d = (-21 * d) / 8;  // heard less far behind
  if (d >= kHearing) {
    SilenceOpponent(track, o);
    o.voice = -1;
    return;
  }
  if (o.voice <= 0) {
    if (track.activeOpponentVoices >= kMaxOpponentVoices) return;
    const int32_t slot = FreeVoiceSlot();
    if (slot < 0) return;
    Rules.opponentVoiceSlots |= 1u << slot;
    // This differs from any audible distance, so the next update sets pitch and volume.
    o.lastSoundDistance = 999999;
    o.voice = slot;
    RecordSound(kSoundPlayLooped, kSampleOpponentEngine, slot, 0.3f);
    RecordSound(kSoundSetVolume, kSampleOpponentEngine, slot, 1.0f, 20);
    track.activeOpponentVoices += 1;
    return;
  }
  if (d == o.lastSoundDistance) return;
  o.lastSoundDistance = d;
  // Speed counts up to 60: at distance 0 that gives 60 + 20 = 80, at 168 it gives 50, and the
  // pitch follows the volume.
  const int32_t volume = (kHearing - d) * std::min(o.speed, 60) / kHearing + 20;
  RecordSound(kSoundSetFrequency, kSampleOpponentEngine, o.voice, static_cast<float>(volume) * 0.00666667f + 0.3f);
  RecordSound(kSoundSetVolume, kSampleOpponentEngine, o.voice, 1.0f, volume);
}

void UpdateOpponent(TrackData& track, int32_t i, int32_t pass) {
  Opponent& o = track.opponents[i];
  o.blocked = 0;
  // A negative speed marks an opponent still waiting. It keeps its place until the player is less
  // than 2688 sub-steps behind it; turning the sign then starts it for good.
  if (o.speed < 0) {
    const int32_t at = RuleTrunc(o.position);
    if (at < Race.position || at >= Race.position + kWakeDistance) return;
    o.speed = -o.speed;
  }
  // Must come before the move: the opponent may end in another cell, and the old mark would stay
  // behind as an obstacle.
  if (ElementCell* cell = CellOf(track, o)) cell->state = 0;

  int32_t v = o.speed;
  if (o.boostTimer > 0) {
    v = o.boostSpeed;
    o.boostTimer -= 1;
  }
  // Speed 125 makes one sub-step. The player's unboosted factor, 16 x 0.0005, is the same 0.008,
  // so equal speeds keep pace.
  float step = static_cast<float>(v) * 0.008f;
  if (pass > 0) step *= 0.125f;
  if (FlyingLevel(track)) step = 0.0f;

  if (DriveOpponent(track, i, pass, step) && o.position < static_cast<float>(Race.position - kLeftBehind)) {
    o.type = nullptr;
  }
  // Hit, off the grid or left behind, the opponent gives up its voice here. Returning before the
  // cell is marked also keeps the explosion that a shot has just put there.
  if (o.type == nullptr) {
    SilenceOpponent(track, o);
    return;
  }
  if (ElementCell* cell = CellOf(track, o)) {
    cell->state = 1;
    cell->opponentIndex = i;
  }
  UpdateOpponentSound(track, o);
}

}  // namespace

void UpdateOpponents() {
  TrackData* track = CurrentTrack;
  if (track == nullptr) return;
  const int32_t count = OpponentCount(*track);
  // The first pass takes all live opponents; the later three take those that the pass before left
  // blocked, at an eighth of the step.
  for (int32_t pass = 0; pass < 4; ++pass) {
    for (int32_t i = 0; i < count; ++i) {
      const Opponent& o = track->opponents[i];
      if (o.type == nullptr || (pass > 0 && !o.blocked)) continue;
      UpdateOpponent(*track, i, pass);
    }
  }
}

void UpdateOpponentsSilently() {
  const int32_t noSound = Rules.noSound;
  Rules.noSound = 1;
  UpdateOpponents();
  Rules.noSound = noSound;
}

int32_t ShotHitsOpponent(int32_t i) {
  TrackData* track = CurrentTrack;
  if (track == nullptr || i < 0 || i >= OpponentCount(*track)) return 0;
  Opponent& o = track->opponents[i];
  for (int32_t shot = 0; shot < kShotSlots; ++shot) {
    int32_t line = 0;
    int32_t x = 0;
    if (!ShotPlace(*track, shot, &line, &x)) continue;
    if (std::abs(RuleTrunc(o.position) - Race.position - line) > 3) continue;
    const int32_t ox = ScreenX(o.lateral, line, kScreenPosElement);
    if (std::abs(x - ox) > (ShotSize(line) + OpponentSize(o, line) + 20) / 2) continue;
    // The explosion takes this opponent's own lateral: the cell it names may
    // belong to another opponent or hold an explosion already.
    if (ElementCell* cell = CellOf(*track, o)) Explode(*cell, o.lateral);
    RecordSound(kSoundPlayOnce, kSampleExplosion);
    FreeShot(shot);
    CountKill(*track);
    return 1;
  }
  return 0;
}

void UpdateShots(int32_t hitOnly) {
  TrackData* track = CurrentTrack;
  if (track == nullptr) return;
  for (int32_t shot = 0; shot < kShotSlots; ++shot) {
    int32_t line = 0;
    int32_t x = 0;
    if (!ShotPlace(*track, shot, &line, &x)) continue;
    const int32_t rowIndex = (Race.position + line) / kSubStepsPerRow;
    if (rowIndex >= 0 && rowIndex < kTrackRows) {
      ElementCell* row = track->elementGrid[rowIndex];
      const int32_t hs = ShotSize(line);
      // Bubbles come first, and a shot that frees one is spent before it can reach an opponent.
      if (ShotFreesBubble(shot, row, line, x, hs)) continue;
      if (ShotHitsRowOpponent(*track, shot, row, line, x, hs)) continue;
    }
    if (hitOnly) continue;
    Race.shotDistance[shot] += kShotStep;
    if (Race.shotDistance[shot] >= kShotEndLine) FreeShot(shot);
  }
}

void FireShot(const RaceInput& input) {
  const TrackData* track = CurrentTrack;
  if (track == nullptr || (input.keys & kRaceKeyFirePressed) == 0) return;
  if (Race.condition == kConditionCrashed || !FlyingLevel(*track)) return;
  if (track->killGoal <= 0) {
    int32_t taken = 0;
    int32_t needed = 0;
    CountPickups(&taken, &needed);
    if (needed < 1) return;
  }
  int32_t shot = 0;
  while (shot < kFiringShots && Race.shotDistance[shot] >= 0.0f) ++shot;
  if (shot == kFiringShots) return;
  RecordSound(kSoundPlayOnce, kSampleLaser);
  const int32_t kind = ShotKind(*track);
  const int32_t xl = ScreenX(-500.0f, 3, kind);
  const int32_t xr = ScreenX(500.0f, 3, kind);
  // A projection not yet run has no width to divide by: the shot flies straight.
  Race.shotLateral[shot] =
      xr != xl ? static_cast<float>(320 - xl) * 1000.0f / static_cast<float>(xr - xl) - 500.0f : 0.0f;
  Race.shotDistance[shot] = kShotStartLine;
}
