// A recorded drive of 10,000 racing steps on the sample data's levels, as the
// race screen loads them, replayed on a fresh load of the same level: the
// race comes out the same to the byte (pointers counted as their places in
// the level's lists).
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <vector>

#include "engine/base/gfx_file.h"
#include "game/data_folder.h"
#include "game/game_hooks.h"
#include "game/race/level_loader.h"
#include "game/race/opponents.h"
#include "game/race/race_data.h"
#include "game/race/race_rules.h"
#include "game/race/race_step.h"
#include "game/race/road_projection.h"
#include "platform/crt.h"
#include "platform/drives.h"
#include "platform/hostctl.h"
#include "tests/support/scoped_clock.h"

namespace {

const std::filesystem::path kProgram = std::filesystem::path(RUKALDO_BINARY_DIR) / "program";

// Every picture 60 pixels wide, so that the level's sprites collide.
int32_t SixtyWide(ImageHandle image) { return image > 0 ? 60 : 0; }

// The level's loader and the rules reach the archive and the picture widths through callbacks, so
// a race runs here without any window or driver. Load gives a known start, State turns the race
// into comparable bytes, and Drive takes the 10,000 steps between two such states.
class SampleReplay : public ::testing::Test {
  // The loads below set the tick; the clock is handed back after the test.
  ScopedVirtualClock clock_{0};

 protected:
  void SetUp() override {
    ASSERT_EQ(gfx_.Open(WindowsPathFromHost((kProgram / "GFX" / "GFX.DAT").c_str()).c_str()), 1);
    GraphicsArchive = &gfx_;
    // The callbacks below are static and get no object, so they find the open archive and the
    // handle counter through Current; it has to be set before the first Load.
    Current = this;
    std::snprintf(SecondaryDataRoot, sizeof SecondaryDataRoot, "%s\\",
                  WindowsPathFromHost(kProgram.c_str()).c_str());
    SetLevelImageImports({LoadIfHeld, Holds, [](ImageHandle) { return int32_t{0}; }, [](ImageHandle, int, int) {}});
    SetRaceRulesImports(RaceRulesImports{SixtyWide});
  }
  // The callbacks are withdrawn before Current is cleared, since Holds and LoadIfHeld would read
  // through it.
  void TearDown() override {
    FreeTrack();
    ClearLevelImageImports();
    SetRaceRulesImports(RaceRulesImports{nullptr});
    ResetRaceRules(0);
    GraphicsArchive = nullptr;
    SecondaryDataRoot[0] = '\0';
    Current = nullptr;
  }

  static int Holds(const char* entry) { return Current->gfx_.SelectImage(entry) == 1; }
  // Handles run 1, 2, 3 in the order of loading; 0 stands for a picture the archive lacks.
  static ImageHandle LoadIfHeld(const char* entry, uint32_t) { return Holds(entry) ? ++Current->handles_ : 0; }

  // The race screen's set-up of the rules after the level's load.
  void Load(const char* level) {
    // Restarted so that the second load of a level numbers its pictures as the first did.
    handles_ = 0;
    // The load projects the road once, its animation clocks on the tick count.
    HostUseVirtualClock(40000);
    CrtSrand(4711);
    ResetRaceState();
    LevelResult result;
    ASSERT_EQ(LoadLevel(level, result), kLevelOk) << result.message;
    Rules.noSound = 0;
    // The rules' seed is the next number of the sequence started above, so it repeats only while
    // everything before it draws the same count of numbers.
    ResetRaceRules(uint32_t(CrtRand()));
    UpdateOpponentsSilently();
    Race.timeLeft = 20000;
    Race.shotImages[0] = Race.shotImages[1] = 1;
  }

  // The place counts from 1: the third item of a list gives 3, a null item 0, and an item that is
  // not in the list -1. Two loads may put the same item at different addresses, but its place
  // stays.
  template <class T>
  static int Place(const T* item, const T* list) {
    int n = 1;
    for (const T* p = list; p != nullptr; p = p->next, ++n)
      if (p == item) return n;
    return item == nullptr ? 0 : -1;
  }

  // The race's whole changing state, pointers as list places.
  static std::vector<unsigned char> State() {
    std::vector<unsigned char> out;
    auto put = [&out](const void* p, size_t n) {
      const auto* b = static_cast<const unsigned char*>(p);
      out.insert(out.end(), b, b + n);
    };
    const TrackData& t = *CurrentTrack;
    // These two go in as raw bytes, so a pointer to level data kept in either would make equal
    // races differ; pointers elsewhere pass through Place.
    put(&Race, sizeof Race);
    put(&Rules, sizeof Rules);
    put(&t.gatePhase, sizeof t.gatePhase);
    put(&t.activeOpponentVoices, sizeof t.activeOpponentVoices);
    put(&t.roadPieceTime, sizeof t.roadPieceTime);
    put(t.screenLines, sizeof t.screenLines);
    const int piece = Place(t.currentRoadPiece, t.roadPieces);
    put(&piece, sizeof piece);
    for (const TrackElement* e = t.elements; e != nullptr; e = e->next) {
      put(&e->pickupsTaken, sizeof e->pickupsTaken);
      put(&e->currentFrame, sizeof e->currentFrame);
      put(&e->lastFrameTime, sizeof e->lastFrameTime);
    }
    for (const Opponent& o : t.opponents) {
      const int type = Place(o.type, t.opponentTypes);
      put(&type, sizeof type);
      put(&o.speed, sizeof o.speed);
      put(&o.lateral, sizeof o.lateral);
      put(&o.position, sizeof o.position);
      put(&o.blocked, sizeof o.blocked);
      put(&o.boostSpeed, sizeof o.boostSpeed);
      put(&o.boostTimer, sizeof o.boostTimer);
      put(&o.voice, sizeof o.voice);
      put(&o.lastSoundDistance, sizeof o.lastSoundDistance);
    }
    for (const auto& row : t.elementGrid) {
      for (const ElementCell& c : row) {
        const int element = Place(c.element, t.elements);
        // Gathered into an array of equal integers, which has no padding bytes that could differ
        // by chance.
        const int32_t fields[] = {c.present, c.state, element, c.inBubble, c.opponentIndex};
        put(fields, sizeof fields);
      }
    }
    for (const auto& row : t.roadsideGrid) {
      for (const RoadsideCell& c : row) {
        put(&c.frame, sizeof c.frame);
        put(&c.lastFrameTime, sizeof c.lastFrameTime);
      }
    }
    return out;
  }

  // Drives (recording its input) or replays; answers the end state with a
  // digest of every step's outcome and sounds.
  std::vector<unsigned char> Drive(std::vector<RaceInput>* recording, int* outcomes) {
    // An empty recording is filled; any other is replayed and must hold at least 10,000 inputs, as
    // it is read by step number. The caller zeroes outcomes, which is only added to.
    const bool record = recording->empty();
    uint32_t lcg = 77;
    uint32_t tick = 50000;
    uint64_t digest = 1469598103934665603ull;
    // Each byte is mixed in before the multiplication, so the digest depends on the order of
    // outcomes and sounds as well as on their values.
    auto mix = [&digest](const void* p, size_t n) {
      const auto* b = static_cast<const unsigned char*>(p);
      for (size_t i = 0; i < n; ++i) digest = (digest ^ b[i]) * 1099511628211ull;
    };
    for (int step = 0; step < 10000; ++step) {
      RaceInput input{};
      if (record) {
        // The keys come from a generator of their own, leaving the CrtRand sequence untouched.
        // Bits 16 to 30 give r from 0 to 32767.
        lcg = lcg * 1103515245u + 12345u;
        const uint32_t r = (lcg >> 16) & 0x7FFF;
        uint32_t keys = r % 12 == 11 ? kRaceKeyDown : kRaceKeyUp;
        // Past 80 on either side the opposite key is held; otherwise each side key comes up when
        // four bits of r hit one value of 16. Since this reads Race, the replay takes the stored
        // keys instead of working them out again.
        if (Race.lateralX > 80.0f || (r >> 4) % 16 == 1) keys |= kRaceKeyLeft;
        if (Race.lateralX < -80.0f || (r >> 4) % 16 == 2) keys |= kRaceKeyRight;
        if ((r >> 8) % 16 == 0) keys |= kRaceKeyFirePressed;
        // Steps last 16, 16 and 17 ticks in turn, 49 for every three.
        tick += 16 + uint32_t(step % 3 == 2);
        input = RaceInput{keys, tick};
        recording->push_back(input);
      } else {
        input = (*recording)[size_t(step)];
      }
      const RaceStepOutcome outcome = StepRace(input);
      if (outcome != kRaceGoesOn) ++*outcomes;
      mix(&outcome, sizeof outcome);
      // Only the entries in use are mixed in, and this must come before the clearing, which leaves
      // the next step an empty list.
      mix(Rules.soundEvents, sizeof(SoundEvent) * size_t(Rules.soundEventCount));
      ClearSoundEvents();
    }
    std::vector<unsigned char> state = State();
    const auto* d = reinterpret_cast<const unsigned char*>(&digest);
    // The digest fills the last eight bytes, so a difference found only there means the races
    // ended alike but went different ways.
    state.insert(state.end(), d, d + sizeof digest);
    return state;
  }

  static inline SampleReplay* Current = nullptr;
  CGFXFile gfx_;
  ImageHandle handles_ = 0;
};

TEST_F(SampleReplay, TenThousandStepsOnSampleLevelsReplayByteForByte) {
  for (const char* level : {"Nivel01", "Nivel21", "Nivel31"}) {
    SCOPED_TRACE(level);
    Load(level);
    if (HasFatalFailure()) return;
    const std::vector<unsigned char> start = State();
    std::vector<RaceInput> recording;
    int outcomes = 0;
    const std::vector<unsigned char> first = Drive(&recording, &outcomes);
    const int32_t position = Race.position;
    EXPECT_NE(first, start) << "the race moved";
    EXPECT_GT(position + outcomes, 1000);

    Load(level);
    if (HasFatalFailure()) return;
    // Checked before the replay: from unequal starts, a later difference would say nothing about
    // the steps.
    ASSERT_TRUE(State() == start) << "two loads of the level start alike";
    int replayed = 0;
    const std::vector<unsigned char> second = Drive(&recording, &replayed);
    ASSERT_EQ(first.size(), second.size());
    // Stops at the first differing byte so that a failure names its offset in State's order; the
    // sizes were asserted equal, which keeps second in range.
    size_t at = 0;
    while (at < first.size() && first[at] == second[at]) ++at;
    EXPECT_EQ(at, first.size()) << "the replay differs at this byte";
    EXPECT_EQ(replayed, outcomes);
  }
}

}  // namespace
