// Level description: the text of a level's "InfoPista.txt" and of its
// roadside group files, read into the level's TrackData and the loader's
// working lists. The pictures the text names are recorded through the image
// imports as it is read, so that the race's loading screen loads them later.
//
// Rules: nothing here ends the program. Every parser answers kLevelOk or a
// LevelErrorCode with its message (cp1252, the archive name as the loader
// built it) in the result, and stops at the first fault; what it made up to
// then stays in the track and the lists for the loader to free. Numbers that
// would later divide by zero are refused here (a vehicle whose top speed
// comes out 0). Main thread only.
#pragma once

#include <cstdint>

#include "engine/base/object_container.h"
#include "engine/graphics/driver_slots.h"
#include "game/race/race_data.h"
#include "game/race/track_generation.h"

enum LevelErrorCode : int32_t {
  kLevelOk = 0,
  kLevelNoMemory = -9701,  // also a sky, effect, vehicle or fixed picture not loaded
  kLevelArchiveNotOpened = -9702,
  kLevelInfoNotOpened = -9703,
  kLevelInfoNotRead = -9704,
  kLevelInvalidText = -9705,   // a broken line, an unknown key, a missing requirement
  kLevelValueRefused = -9706,  // a number of [General] out of its range
  kLevelGroupNoMemory = -9711,
  kLevelGroupNotOpened = -9712,
  kLevelGroupNotRead = -9713,
  kLevelGroupInvalidLine = -9715,  // also a group file without its length line
  kLevelGroupNoImages = -9716,
  kLevelGroupImageFailed = -9721,
  kLevelRoadNoMemory = -9741,
  kLevelRoadImageFailed = -9742,
  kLevelOpponentNoMemory = -9745,
  kLevelOpponentImageFailed = -9746,
  kLevelElementNoMemory = -9750,
  kLevelElementImageFailed = -9751,
};

struct LevelResult {
  int32_t code = kLevelOk;
  char message[768] = {};
};

// Where the parsers record pictures and ask about them. The loader sets the
// game's (its image archive through the graphics driver table) unless a test
// set its own; without any, every load fails.
struct LevelImageImports {
  // A handle above 0, or 0 or below when the picture cannot be recorded.
  ImageHandle (*loadImage)(const char* entry, uint32_t flags);
  // 1 when the image archive holds the entry.
  int (*imageExists)(const char* entry);
  // The picture's height, for the sky's hot spot; 0 when unknown.
  int32_t (*imageHeight)(ImageHandle image);
  void (*setHotSpot)(ImageHandle image, int x, int y);
};
void SetLevelImageImports(const LevelImageImports& imports);
void ClearLevelImageImports();
[[nodiscard]] bool LevelImageImportsSet();
// Through the imports: a handle above 0, or 0 when it cannot be recorded.
[[nodiscard]] ImageHandle LoadLevelImage(const char* entry, uint32_t flags);
// The frames of a picture whose name had `digits` trailing digits, cut off
// to base: 1 for none, else base with 1, 2, ... printed in that many digits
// while the image archive holds it (at least 1).
[[nodiscard]] int32_t CountImageFrames(const char* base, int digits);

// Load flags of the level's pictures: deferred, freed with the race's group,
// and the race's software drawing reads them from system memory.
constexpr uint32_t kLevelImageFlags = (1u << 29) | (1u << 30) | (1u << 0);
constexpr uint32_t kLevelBackdropFlags = (1u << 29) | (1u << 30);  // sky and effects

constexpr int32_t kLevelLineMax = 1024;  // a raw line, its NUL included
constexpr int32_t kGroupMaxLength = 3000;

// Level number: the digits of the level name read as one number (0 without
// digits; held at the largest int32 instead of overflowing).
[[nodiscard]] int32_t LevelNumberOf(const char* levelName);

// Parses "InfoPista.txt" (NUL-terminated) into track, whose defaults the
// loader has set; groupNames (variable-size records, initialised) gets the
// group names in file order, repeats included.
[[nodiscard]] int32_t ParseLevelInfo(const char* text, const char* archiveName, TrackData& track,
                                     CQZObjectContainer& groupNames, LevelResult& result);

// Parses one group file into group (length -1 and an initialised list of
// GroupImage records beforehand). memberName names the file in messages. A
// file without its length line is refused, since a group of no length would
// never move the track on.
[[nodiscard]] int32_t ParseGroupFile(const char* text, const char* memberName, const char* archiveName,
                                     ElementGroup& group, LevelResult& result);

// Frees what ParseLevelInfo put in the track's lists and strings and the
// pictures it recorded; leaves the record itself.
void FreeLevelInfo(TrackData& track);

// Variable-size group records (ElementGroup, its name behind it) and their
// GroupImage lists: made by AddElementGroup, freed by FreeElementGroups.
[[nodiscard]] ElementGroup* AddElementGroup(CQZObjectContainer& groups, const char* name);
void FreeElementGroups(CQZObjectContainer& groups);
