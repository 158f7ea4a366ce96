// The race's data: the level's record (TrackData), filled by the level loader
// and the track generator, read and changed by the rules, projected and drawn
// every frame; and the race screen's own changing values (RaceState).
//
// Units: a track row has 16 sub-steps and every longitudinal position counts
// sub-steps. The grids hold 3100 rows, of which rows 3000 to 3099 repeat rows
// 0 to 99, so that looking ahead past row 2999 sees the start of the track
// again. The road is drawn as 336 screen lines: line i lies i + 1 sub-steps
// ahead of the player. A tick is one logic step at 60 per second.
//
// Rules: TrackData is large (about 3 MB); make it with NewTrackData, which
// zero-fills it, and let the loader set its defaults. Pointers are kept whole
// in pointer-sized fields: a flag that once rode in a pointer's spare bits
// has a field of its own. Everything a race sets up, its player's condition
// included, is reset by ResetRaceState at the start of the next race.
#pragma once

#include <cstdint>

#include "engine/graphics/driver_slots.h"
#include "engine/graphics/lock_info.h"

constexpr int32_t kSubStepsPerRow = 16;
constexpr int32_t kTrackRows = 3100;
constexpr int32_t kTrackLoopRows = 3000;  // rows from here on repeat the first ones
constexpr int32_t kTrackWrapRows = kTrackRows - kTrackLoopRows;
constexpr int32_t kTrackSubSteps = kTrackRows * kSubStepsPerRow;
constexpr int32_t kTrackLoopSubSteps = kTrackLoopRows * kSubStepsPerRow;
constexpr int32_t kScreenLines = 336;
constexpr int32_t kRoadsideColumns = 22;  // 0-5 outer left, 6-14 the pattern, 15-20 outer right, 21 unused
constexpr int32_t kRoadsidePatternFirst = 6;
constexpr int32_t kPatternColumns = 9;
constexpr int32_t kElementLanes = 10;
constexpr int32_t kMaxOpponents = 200;
constexpr int32_t kMaxOpponentVoices = 8;
constexpr int32_t kShotSlots = 30;
constexpr int32_t kRaceSamples = 10;
constexpr int32_t kExplosionFrames = 21;
constexpr int32_t kScreenRows = 480;

enum VehicleKind : int32_t {
  kVehicleAuto = 1,
  kVehicleAutoF1 = 2,
  kVehicleBarco = 3,
  kVehicleAvion = 4,
  kVehicleNave = 5,
};

enum ElementBehaviour : int32_t {
  kElementChoque = 1,              // crash
  kElementRecoger = 2,             // pick up
  kElementDisminuyeVelocidad = 3,  // slows down
  kElementMovimientoBrusco = 4,    // jolt
};

enum PlayerCondition : int32_t {
  kConditionNormal = 0,
  kConditionCrashed = 1,
  kConditionSlowed = 2,
  kConditionJolted = 3,
};

// One line of the level's road list: a texture set.
struct RoadPiece {
  RoadPiece* next;
  ImageHandle textures[5];  // left ground, left edge, road, right edge, right ground
  GFXLockInfo locks[5];     // the textures' pixels while the road is drawn
};

struct TrackElement {
  TrackElement* next;
  int32_t behaviourAndQuantity;  // quantity * 256 + behaviour until placed, then the behaviour
  int32_t pickupsNeeded;
  int32_t pickupsTaken;
  int32_t frameCount;  // at least 1
  int32_t currentFrame;
  uint32_t lastFrameTime;
  ImageHandle* frames;  // frameCount handles, owned
};

struct OpponentType {
  OpponentType* next;
  ImageHandle images[5];  // seen from far left, left, behind, right, far right
  int32_t speed;          // 0 to 400
  int32_t share;          // 1 to 100, as written; placement does not weigh by it
};

// The frames of one roadside picture, shared by every group entry that names it.
struct ImageSet {
  ImageSet* next;
  int32_t count;
  ImageHandle* handles;  // count handles, owned
};

struct RoadsideCell {
  ImageSet* imageSet;  // null when empty; kBlockedCell only while the grid is built
  int32_t frame;
  uint32_t lastFrameTime;
  int32_t offset;  // -5 to 5: the object stands at sub-step 8 + offset of its row
};

// Marks a cell no picture may take while the roadside grid is laid out.
inline ImageSet* const kBlockedCell = reinterpret_cast<ImageSet*>(~static_cast<uintptr_t>(0));

struct ElementCell {
  int32_t present;        // 1 while an element stands in the lane
  int32_t state;          // 0 nothing, 1 an opponent here, 1000-1998 an explosion running
  TrackElement* element;
  int32_t inBubble;       // 1 when the pickup must be shot free first
  int32_t opponentIndex;  // the opponent here; while exploding, its lateral * 1000
};

struct Opponent {
  OpponentType* type;  // null once destroyed or left behind
  int32_t speed;       // negative while waiting for the player
  float lateral;
  float position;  // sub-steps
  int32_t blocked;
  int32_t boostSpeed;
  int32_t boostTimer;
  int32_t voice;  // -1 none
  int32_t lastSoundDistance;
};

// "Far" is the line's edge at distance i + 1, "near" the one at distance i;
// x is the road centre, y the screen row, scale the road's half-width.
struct ScreenLine {
  float curveOffset;
  float slopeOffset;
  int32_t yFar;
  int32_t yNear;
  float xFar;
  float xNear;
  float scaleFar;
  float scaleNear;
  int32_t clipTop;  // sprites of this line are hidden below this row by nearer road
};

struct GatePostPair {
  ImageHandle left;
  ImageHandle right;
};

struct CurveSlope {
  float curve;  // positive: the road ahead bends right on the screen
  float slope;  // positive: the road ahead lies lower on the screen
};

struct TrackData {
  int32_t levelNumber;
  int32_t timeLimitSeconds;  // 0: the time never runs out
  int32_t curvePercent;
  int32_t slopePercent;
  int32_t curveAmplitude;
  int32_t slopeAmplitude;
  int32_t opponentCount;
  int32_t killGoal;
  ImageHandle skyImages[3];
  ImageHandle vehicleImages[5];  // hard left, left, straight, right, hard right
  int32_t minSpeed;
  int32_t maxSpeed;
  int32_t steerResponse;
  int32_t steerInertia;
  int32_t vehicleKind;  // VehicleKind
  ImageHandle accelEffectImages[3];
  ImageHandle dirtEffectImages[3];
  char* briefingPicture;
  char* briefingVideo;
  char* briefingVoice;
  char* musicFile;
  RoadPiece* roadPieces;
  RoadPiece* currentRoadPiece;
  uint32_t roadPieceTime;
  TrackElement* elements;
  OpponentType* opponentTypes;
  ImageSet* imageSets;
  CurveSlope curveTable[kTrackSubSteps];
  RoadsideCell roadsideGrid[kTrackRows][kRoadsideColumns];
  ElementCell elementGrid[kTrackRows][kElementLanes];
  Opponent opponents[kMaxOpponents];
  int32_t activeOpponentVoices;
  int32_t trackLength;  // rows, 1 to 3000
  ImageHandle bubbleImages[3];
  GatePostPair gatePostImages[3];
  int32_t gatePhase;  // 0 to 639
  ImageHandle lightningImages[4];
  ScreenLine screenLines[kScreenLines];
};

struct RaceState {
  int32_t horizon;
  int32_t skyScroll;  // -1919 to 0
  float depth[kScreenLines];
  float lateralX;  // the car leaves the road beyond -270 or 270
  int32_t position;  // sub-steps, at least 1
  float speed;
  float smoothSteer;
  float steerAngle;  // -30 to 30
  float positionAccumulator;
  int32_t condition;  // PlayerCondition
  int32_t conditionTimer;
  int32_t conditionParam;
  int32_t timeLeft;  // ticks; set by the race screen
  float shotLateral[kShotSlots];
  float shotDistance[kShotSlots];  // screen line; negative when the slot is free
  int32_t kills;
  int32_t samples[kRaceSamples];  // sound bank handles
  ImageHandle shotImages[2];
  ImageHandle explosionImages[kExplosionFrames];
  ImageHandle brokenGlassImage;
  ImageHandle finishBanner;
  uint8_t coveredRows[kScreenRows];
};

// The level loaded now, or null outside a race.
extern TrackData* CurrentTrack;
// The race screen's values.
extern RaceState Race;

// A zero-filled record, or null when there is no memory.
[[nodiscard]] TrackData* NewTrackData();
// Frees the record alone: what its lists own is the loader's to free first.
void DeleteTrackData(TrackData* track);

// Fills the depth table and puts every value that has a start value back to
// it: the horizon, the player's position, speed, steering and condition, and
// the shot slots. The handles, samples and timeLeft are the screen's.
void ResetRaceState();
