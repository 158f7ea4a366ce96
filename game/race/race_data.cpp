#include "game/race/race_data.h"

#include <new>

TrackData* CurrentTrack = nullptr;
RaceState Race = {};

TrackData* NewTrackData() { return new (std::nothrow) TrackData(); }

void DeleteTrackData(TrackData* track) { delete track; }

void ResetRaceState() {
  // Written as the long form on purpose: in single precision it differs
  // from 672 / (i + 1) + 1.4 on some lines, and the road's look depends on it.
  const float step = 1.0f / 336.0f;
  for (int32_t i = 0; i < kScreenLines; ++i) {
    Race.depth[i] = 2.0f / (static_cast<float>(i + 1) * step) + 1.4f;
  }
  Race.horizon = 240;
  Race.skyScroll = 0;
  Race.lateralX = 0.0f;
  Race.position = 1;  // the projection looks one sub-step behind the player
  Race.speed = 0.0f;
  Race.smoothSteer = 0.0f;
  Race.steerAngle = 0.0f;
  Race.positionAccumulator = 0.0f;
  // A race left while crashed, slowed or jolted must not start the next one
  // in that state.
  Race.condition = kConditionNormal;
  Race.conditionTimer = 0;
  Race.conditionParam = 0;
  for (int32_t i = 0; i < kShotSlots; ++i) {
    Race.shotLateral[i] = -1.0f;
    Race.shotDistance[i] = -1.0f;
  }
  Race.kills = 0;
  for (uint8_t& row : Race.coveredRows) row = 0;
}
