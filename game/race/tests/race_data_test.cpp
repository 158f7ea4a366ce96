#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "game/race/race_data.h"

namespace {

TEST(RaceState, DepthTableIsTheLongFormInSinglePrecision) {
  ResetRaceState();
  EXPECT_FLOAT_EQ(Race.depth[0], 673.4f);
  EXPECT_FLOAT_EQ(Race.depth[335], 3.4f);
  // The short form 672 / (i + 1) + 1.4 rounds differently on some lines;
  // the road's half-widths show it on six of them. These numbers pin which
  // of the two the table holds.
  int differing = 0;
  std::vector<int> scaleDiffers;
  for (int i = 0; i < kScreenLines; ++i) {
    const float shortForm = 672.0f / static_cast<float>(i + 1) + 1.4f;
    if (shortForm != Race.depth[i]) ++differing;
    if (std::trunc(shortForm * 5.0f) != std::trunc(Race.depth[i] * 5.0f)) scaleDiffers.push_back(i);
  }
  EXPECT_EQ(differing, 64);
  EXPECT_EQ(scaleDiffers, (std::vector<int>{2, 23, 34, 47, 69, 279}));
}

TEST(RaceState, ResetGivesStartValuesAndClearsTheLastRacesCondition) {
  // What a race left behind: crashed, shots flying, the car off to the side.
  Race.condition = kConditionCrashed;
  Race.conditionTimer = 77;
  Race.conditionParam = 2;
  Race.position = 40000;
  Race.lateralX = 250.0f;
  Race.speed = 120.0f;
  Race.steerAngle = -30.0f;
  Race.smoothSteer = 3.0f;
  Race.positionAccumulator = 0.5f;
  Race.horizon = 100;
  Race.skyScroll = -900;
  Race.kills = 4;
  Race.shotDistance[7] = 12.0f;
  Race.shotLateral[7] = 0.5f;
  Race.coveredRows[300] = 1;

  ResetRaceState();
  EXPECT_EQ(Race.condition, kConditionNormal);
  EXPECT_EQ(Race.conditionTimer, 0);
  EXPECT_EQ(Race.conditionParam, 0);
  EXPECT_EQ(Race.position, 1) << "the projection reads one sub-step behind the player";
  EXPECT_EQ(Race.lateralX, 0.0f);
  EXPECT_EQ(Race.speed, 0.0f);
  EXPECT_EQ(Race.steerAngle, 0.0f);
  EXPECT_EQ(Race.smoothSteer, 0.0f);
  EXPECT_EQ(Race.positionAccumulator, 0.0f);
  EXPECT_EQ(Race.horizon, 240);
  EXPECT_EQ(Race.skyScroll, 0);
  EXPECT_EQ(Race.kills, 0);
  for (int i = 0; i < kShotSlots; ++i) {
    EXPECT_LT(Race.shotDistance[i], 0.0f) << "slot " << i << " free";
    EXPECT_EQ(Race.shotLateral[i], -1.0f);
  }
  EXPECT_EQ(Race.coveredRows[300], 0);
}

TEST(TrackData, NewRecordIsZeroFilled) {
  // The loader sets only what has a default; everything else must start at 0.
  TrackData* track = NewTrackData();
  ASSERT_NE(track, nullptr);
  EXPECT_EQ(track->trackLength, 0);
  EXPECT_EQ(track->roadsideGrid[kTrackRows - 1][kRoadsideColumns - 1].imageSet, nullptr);
  EXPECT_EQ(track->elementGrid[kTrackRows - 1][kElementLanes - 1].inBubble, 0);
  EXPECT_EQ(track->curveTable[kTrackSubSteps - 1].slope, 0.0f);
  EXPECT_EQ(track->opponents[kMaxOpponents - 1].type, nullptr);
  DeleteTrackData(track);
}

}  // namespace
