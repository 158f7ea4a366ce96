// The frame clock that paces every screen loop, the frames-per-second meter
// and the game clock.
//
// A screen calls FrameClockInit(60) when it starts and FrameClockStep at
// every pass: 0 means a logic step is due (UpdateEngineFrame, then the
// screen's logic), 1 that the screen may draw. Each step costs 1000 + rate
// units of credit and time brings rate units a millisecond, so rate 60 gives
// about 56.6 steps a second when every pass takes time. Times are
// milliseconds of the system timer; the meter uses the performance counter.
// Main thread only.
#pragma once

#include <cstdint>

// rate below 1 counts as 1; 0.
int FrameClockInit(int rate);
[[nodiscard]] uint32_t FrameClockGetRate();
[[nodiscard]] int FrameClockStep();

// Bracket the drawing of a frame; the meter updates once a measurement holds
// at least 12 frames and 1000 ms.
void FrameTimerStart();
void FrameTimerStop();
[[nodiscard]] int GetFramesPerSecond();
[[nodiscard]] uint32_t GetMeasuredFrames();

// Game time in milliseconds: advances only while the timer moves forward.
uint32_t GameClockStart();
uint32_t GameClockUpdate();
[[nodiscard]] uint32_t GameClockGet();
void GameClockSet(uint32_t milliseconds);

// For tests: a millisecond source in place of the system timer, without a
// performance counter and without the pause that keeps a loop from spinning;
// null gives the system's back.
typedef uint32_t (*FrameClockTimeSource)();
void SetFrameClockTimeSource(FrameClockTimeSource source);
