// Race drawing: the sky panels above the horizon, the road rasterised in
// software into the locked back buffer from the projected lines, the track's
// sprites far to near, and the player's vehicle with its effect.
//
// Rules: drawing reads the model (CurrentTrack, Race) and the projection's
// tables and writes pixels and Race.coveredRows; the one change it makes to
// the model is that a running explosion steps on while its row is drawn
// (DrawTrackSprites), so one out of view waits. The race screen calls
// the four in order after clearing the screen and before the head-up
// display, once UpdateRoadProjection has run. Road textures must be in the
// back buffer's pixel format (15-, 16- or 32-bit); a texture of another depth
// draws nothing. Sprites are scaled by the driver. Main thread only.
#pragma once

#include <cstdint>

#include "engine/graphics/lock_info.h"

// The road quad of one strip: far-left, far-right, near-right, near-left x.
struct RoadQuad {
  int32_t x[4];
};

void DrawRaceSky();
// Nothing on NAVE levels, nor when a lock fails.
void DrawRoad();
// One texture strip from screen row top (far edge) to bottom (near edge);
// subStep picks the texture's band (one 64th of its height, repeating every
// 64 sub-steps). Rows already covered by nearer road are left alone.
void DrawRoadStrip(const GFXLockInfo& texture, const RoadQuad& quad, int top, int bottom, const GFXLockInfo& back,
                   int32_t subStep);
void DrawTrackSprites();
void DrawPlayerVehicle();
