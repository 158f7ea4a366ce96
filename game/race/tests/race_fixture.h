// A zero-filled level made current for one test, and the race state reset,
// as the loader leaves them before generation.
#pragma once

#include <gtest/gtest.h>

#include "game/race/race_data.h"

class RaceTrackTest : public ::testing::Test {
 protected:
  void SetUp() override {
    track_ = NewTrackData();
    ASSERT_NE(track_, nullptr);
    track_->vehicleKind = kVehicleAuto;
    track_->curveAmplitude = 100;
    track_->slopeAmplitude = 100;
    CurrentTrack = track_;
    ResetRaceState();
  }
  void TearDown() override {
    CurrentTrack = nullptr;
    DeleteTrackData(track_);
  }

  TrackData& Track() { return *track_; }

 private:
  TrackData* track_ = nullptr;
};
