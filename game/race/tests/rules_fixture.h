// A synthetic level for the racing rules: the race fixture's empty straight
// track with a vehicle's numbers, the rules reset with sound on, and picture
// widths taken from the handles themselves (handle 60 is 60 pixels wide), so
// a test sizes a sprite by the handle it gives it.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "game/race/race_rules.h"
#include "game/race/road_projection.h"
#include "game/race/tests/race_fixture.h"

inline int32_t HandleIsWidth(ImageHandle image) { return image > 0 ? image : 0; }

class RaceRulesTest : public RaceTrackTest {
 protected:
  void SetUp() override {
    RaceTrackTest::SetUp();
    Rules.noSound = 0;
    ResetRaceRules(12345);
    SetRaceRulesImports(RaceRulesImports{HandleIsWidth});
    UseVehicle(kVehicleAuto, 136);
  }
  void TearDown() override {
    SetRaceRulesImports(RaceRulesImports{nullptr});
    ResetRaceRules(0);
    RaceTrackTest::TearDown();
  }

  void UseVehicle(int32_t kind, int32_t maxSpeed, int32_t level = 1) {
    Track().vehicleKind = kind;
    Track().levelNumber = level;
    Track().maxSpeed = maxSpeed;
    Track().minSpeed = kind == kVehicleAvion || kind == kVehicleNave ? 47 : 0;
    Track().steerResponse = 50;
    Track().steerInertia = 60;
  }

  // An element kind with one frame of that width, owned by the fixture.
  TrackElement* AddElement(int32_t behaviour, int32_t width, int32_t needed = 0) {
    auto& e = elements_.emplace_back(std::make_unique<Owned>());
    e->frame = width;
    e->element.behaviourAndQuantity = behaviour;
    e->element.pickupsNeeded = needed;
    e->element.frameCount = 1;
    e->element.frames = &e->frame;
    e->element.next = Track().elements;
    Track().elements = &e->element;
    return &e->element;
  }

  void PutElement(int32_t row, int32_t lane, TrackElement* element, int32_t inBubble = 0) {
    ElementCell& cell = Track().elementGrid[row][lane];
    cell.present = 1;
    cell.element = element;
    cell.inBubble = inBubble;
  }

  // The number of recorded events of that kind and sample in this step.
  int32_t CountEvents(SoundEventKind kind, RaceSample sample) const {
    int32_t n = 0;
    for (int32_t i = 0; i < Rules.soundEventCount; ++i) {
      n += Rules.soundEvents[i].kind == kind && Rules.soundEvents[i].sample == sample;
    }
    return n;
  }

  OpponentType opponentType_{nullptr, {0, 0, 40, 0, 0}, 100, 100};

 private:
  struct Owned {
    TrackElement element{};
    ImageHandle frame = 0;
  };
  std::vector<std::unique_ptr<Owned>> elements_;
};
