// The frame clock, the frames-per-second meter and the game fc.
#include "engine/base/frame_clock.h"

#include <algorithm>

#include "platform/win32.h"

namespace {

constexpr uint32_t kStepCost = 1000;
constexpr uint32_t kCreditCap = 8000;
constexpr uint32_t kMeterMinFrames = 12;
constexpr uint32_t kMeterMinMs = 1000;

struct ClockState {
  FrameClockTimeSource source = nullptr;
  // frame clock
  uint32_t rate = 60;
  uint32_t accumulator = 1000;
  uint32_t lastTime = 0;
  uint32_t lastResult = 0;
  // meter
  int64_t meterStart = 0;
  bool meterCounter = false;  // the start stamp is a performance-counter value
  uint32_t meterFrames = 0;
  uint32_t meterMs = 0;
  uint32_t totalFrames = 0;
  float framesPerSecond = 60.0f;
  // game clock
  uint32_t gameLast = 0;
  uint32_t gameTime = 0;
};

ClockState fc;

uint32_t Now() { return fc.source ? fc.source() : GetTickCount(); }

}  // namespace

void SetFrameClockTimeSource(FrameClockTimeSource source) { fc.source = source; }

int FrameClockInit(int rate) {
  fc.rate = uint32_t(std::max(rate, 1));
  fc.lastTime = Now();
  fc.accumulator = kStepCost;
  fc.lastResult = 0;
  fc.meterFrames = 0;
  fc.totalFrames = 0;
  return 0;
}

uint32_t FrameClockGetRate() { return fc.rate; }

int FrameClockStep() {
  int32_t measured = int32_t(Now() - fc.lastTime);
  uint32_t elapsed = measured < 1 ? 1 : uint32_t(measured);
  // Credit saturates instead of wrapping after a very long stall.
  uint64_t credit = uint64_t(fc.accumulator) + uint64_t(fc.rate) * elapsed;
  fc.accumulator = uint32_t(std::min<uint64_t>(credit, UINT32_MAX));
  int result;
  if (fc.accumulator < fc.rate + kStepCost) {
    result = 1;
  } else {
    // Above rate 7000 one step costs more than the cap, so the credit would
    // wrap: there the cap leaves room for this step and the next.
    uint64_t cost = uint64_t(kStepCost) + fc.rate;
    uint64_t cap = cost > kCreditCap ? 2 * cost : kCreditCap;
    fc.accumulator = uint32_t(std::min<uint64_t>(fc.accumulator, cap) - cost);
    result = 0;
  }
  fc.lastTime = Now();
  fc.lastResult = uint32_t(result);
  return result;
}

void FrameTimerStart() {
  int64_t frequency = 0;
  fc.meterCounter = !fc.source && QueryPerformanceFrequency(&frequency) && frequency > 0 &&
                       QueryPerformanceCounter(&fc.meterStart);
  if (!fc.meterCounter) fc.meterStart = Now();
}

void FrameTimerStop() {
  uint32_t elapsed;
  int64_t frequency = 0, now = 0;
  if (fc.meterCounter && QueryPerformanceFrequency(&frequency) && frequency > 0 && QueryPerformanceCounter(&now)) {
    int64_t ticks = std::max<int64_t>(now - fc.meterStart, 0);
    elapsed = uint32_t(ticks * 1000 / frequency);
  } else {
    elapsed = Now() - uint32_t(fc.meterStart);
  }
  ++fc.totalFrames;
  ++fc.meterFrames;
  fc.meterMs += elapsed;
  if (fc.meterMs >= kMeterMinMs && fc.meterFrames >= kMeterMinFrames) {
    float value = float(fc.meterFrames) * 1000.0f / float(fc.meterMs);
    fc.framesPerSecond = value < 0.001f ? 0.001f : value;
    fc.meterFrames = 0;
    fc.meterMs = 0;
  }
}

int GetFramesPerSecond() { return int(fc.framesPerSecond); }
uint32_t GetMeasuredFrames() { return fc.totalFrames; }

uint32_t GameClockStart() {
  uint32_t now = Now();
  fc.gameLast = now;
  fc.gameTime = 0;
  return now;
}

uint32_t GameClockUpdate() {
  uint32_t now = Now();
  // No time is added when the timer stood still or wrapped.
  if (now > fc.gameLast) fc.gameTime += now - fc.gameLast;
  fc.gameLast = now;
  return fc.gameTime;
}

uint32_t GameClockGet() { return fc.gameTime; }
void GameClockSet(uint32_t milliseconds) { fc.gameTime = milliseconds; }
