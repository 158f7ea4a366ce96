// Opponents and the player's shots: the opponents wait until the player
// comes near, drive along the lanes, swerve and slow behind obstacles, speed
// each other up when they crowd, fade their engines in and out with
// distance, and disappear when destroyed or left behind; on the flying
// levels they hover and the player shoots them, and shots free the pickups
// that sit in bubbles.
//
// Rules: an opponent in the grid marks its cell (state 1, its index); an
// explosion marks it 1000 with the exploded opponent's lateral x 1000. Only
// the cell's own opponent is ever read through an index, and indexes are
// checked against the level's table. At most 8 opponent engines sound; they
// are given the slots 1 to 8, which the race screen maps to the bank's voices.
#pragma once

#include <cstdint>

#include "game/race/race_rules.h"

constexpr int32_t kFiringShots = 20;  // the slots the fire key uses
constexpr float kShotStartLine = 3.0f;
constexpr float kShotEndLine = 96.0f;
constexpr float kShotStep = 0.5f;

// Once per racing step.
void UpdateOpponents();
// Once when a level loads: places the opponents in the grid without sound.
void UpdateOpponentsSilently();
// 1 when a shot hit opponent i (the caller destroys it), 0 none.
[[nodiscard]] int32_t ShotHitsOpponent(int32_t i);
// hitOnly 1: the tests of a movement sub-step; 0: once per step, also
// moving the shots on.
void UpdateShots(int32_t hitOnly);
// The fire key's step: a fresh press on a flying level with a goal to shoot for.
void FireShot(const RaceInput& input);
