// What the player vehicle touches: the gates of the flying levels, roadside
// objects beside the road, the elements on the lanes (obstacles, pickups,
// puddles, oil) and the opponents; and the timer of the vehicle's condition
// (crashed, slowed, jolted). The pickup counters give the goal.
//
// Rules: called once per sub-step travelled and once more at the end of each
// racing step, so the condition timers count calls. The test point lies 6
// sub-steps ahead of the player; screen positions are those of line 6.
#pragma once

#include <cstdint>

constexpr int32_t kCrashCalls = 120;
constexpr int32_t kSlowedCalls = 240;
constexpr int32_t kJoltedCalls = 90;
constexpr int32_t kCrashSkip = 8;  // sub-steps a crashed vehicle is put forward

// tickCount: the gates' barrier is live in the first half of every 4 s.
void CheckPlayerCollisions(uint32_t tickCount);
// -1 when no element kind is a pickup; else 1 when enough are taken, 0 not yet.
[[nodiscard]] int32_t AllPickupsCollected();
// Sums over the pickup kinds (0 and 0 when there are none).
void CountPickups(int32_t* taken, int32_t* needed);
