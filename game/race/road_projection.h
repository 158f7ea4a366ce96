// Road projection: turns the curves and slopes of the 336 sub-steps ahead of
// the player into per-line screen tables (row, road centre, half-width), finds
// the horizon and the rows hidden behind hills, and runs the animation clocks
// of the roadside pictures, the elements and the road textures.
//
// Rules: a fixed pseudo-3D mapping with one depth value per line, not a
// camera. Every value is single precision and every truncation cuts toward
// zero; this folder is compiled without contraction or fast-math, so the
// tables are the same on every build. Reads CurrentTrack and Race; the
// player's position must be at least 1 (the sums start one sub-step behind
// it). Allocates nothing.
#pragma once

#include <cstdint>

enum RoadScreenKind : int32_t {
  kScreenPosRoadside = 1,  // roadside pictures, finish banner
  kScreenPosElement = 3,   // elements, opponents, explosions
  kScreenPosOuter = 4,     // outer roadside columns
  kScreenPosShotAvion = 6,
  kScreenPosShotNave = 7,
  kScreenPosGatePost = 8,  // flying levels only
};

// Once per logic step (and once when a level loads).
void UpdateRoadProjection();
// The same with the animation clocks read at a given tick count, for the
// racing rules, which take their time from the step's input.
void UpdateRoadProjectionAt(uint32_t tickCount);

// The screen position of an object at that lateral on line (0 to 335);
// writes nothing for kinds that do not apply to the level's vehicle.
void GetRoadScreenPos(float lateral, int line, int kind, int* x, int* y);
