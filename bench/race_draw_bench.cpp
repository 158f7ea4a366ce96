// Race frames per second on one core: the screen cleared, the projection
// run, then the sky, the software road and every sprite drawn into the
// 640 x 480 x 16 back buffer of the DirectDraw driver, on a busy synthetic
// track (curves and hills everywhere, a picture in every roadside column of
// every row, elements and opponents in the lanes). Presentation is left out:
// present_bench measures it. Goal: at least 1,000 frames a second.
//
// Runs headless unless SDL_VIDEODRIVER says otherwise.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "bench/bench_window.h"
#include "engine/graphics/driver_table.h"
#include "engine/graphics/graphics.h"
#include "engine/graphics/image_table.h"
#include "game/race/race_data.h"
#include "game/race/race_draw.h"
#include "game/race/road_projection.h"

namespace {

struct BusyRace {
  bool ready = false;
  TrackData* track = nullptr;
  RoadPiece piece{};
  ImageSet sets[4]{};
  std::vector<ImageHandle> frames;
  ImageHandle elementFrames[2]{};
  TrackElement elements[2]{};
  OpponentType opponentType{};

  ImageHandle Picture(int width, int height, uint32_t seed, int format) {
    std::vector<uint32_t> pixels(size_t(width) * size_t(height));
    for (size_t n = 0; n < pixels.size(); ++n) pixels[n] = 0xFF000000u | uint32_t(n * 2654435761u + seed);
    if (format == kGFXFormatRGB565) {
      std::vector<uint16_t> words(pixels.size());
      for (size_t n = 0; n < pixels.size(); ++n) words[n] = uint16_t(pixels[n]);
      // Opaque pictures (road textures, sky panels) hang from their
      // bottom-left pixel.
      return GraphicsDriverTable.CreateImageFromPixels(words.data(), format, nullptr, uint16_t(width),
                                                       uint16_t(height), 0, 0, height - 1);
    }
    return GraphicsDriverTable.CreateImageFromPixels(pixels.data(), format, nullptr, uint16_t(width), uint16_t(height),
                                                     0, width / 2, height - 1);
  }

  BusyRace() {
    MakeBenchWindow("RaceDrawBench", false);
    if (InitGraphics(kGraphicsDirectDraw, 640, 480, 16, 0) != 0) return;

    track = NewTrackData();
    if (track == nullptr) return;
    CurrentTrack = track;
    ResetRaceState();
    track->vehicleKind = kVehicleAuto;
    track->trackLength = kTrackLoopRows;
    for (int n = 0; n < kTrackSubSteps; ++n) {
      track->curveTable[n].curve = 3.0f * std::sin(float(n) * 0.002f);
      track->curveTable[n].slope = 4.0f * std::sin(float(n) * 0.0031f);
    }
    for (int t = 0; t < 5; ++t) piece.textures[t] = Picture(64, 64, uint32_t(t * 977), kGFXFormatRGB565);
    track->roadPieces = track->currentRoadPiece = &piece;
    for (int k = 0; k < 3; ++k) track->skyImages[k] = Picture(640, 240, uint32_t(k), kGFXFormatRGB565);

    frames.resize(8);
    for (size_t n = 0; n < frames.size(); ++n) frames[n] = Picture(64 + int(n) * 8, 96, uint32_t(n), kGFXFormatRGBA32);
    for (int s = 0; s < 4; ++s) sets[s] = ImageSet{nullptr, 2, &frames[size_t(s) * 2]};
    for (int row = 0; row < kTrackRows; ++row) {
      for (int c = 0; c < kRoadsideColumns - 1; ++c) {
        if (c == 10) continue;  // the middle of the road stays free
        track->roadsideGrid[row][c] = RoadsideCell{&sets[(row + c) % 4], 0, 0, (row * 7 + c) % 11 - 5};
      }
    }
    for (int e = 0; e < 2; ++e) {
      elementFrames[e] = Picture(80, 60, uint32_t(100 + e), kGFXFormatRGBA32);
      elements[e].behaviourAndQuantity = e == 0 ? kElementChoque : kElementDisminuyeVelocidad;
      elements[e].frameCount = 1;
      elements[e].frames = &elementFrames[e];
    }
    elements[0].next = &elements[1];
    track->elements = &elements[0];
    for (int row = 0; row < kTrackRows; row += 3) {
      track->elementGrid[row][row % kElementLanes].present = 1;
      track->elementGrid[row][row % kElementLanes].element = &elements[row % 2];
    }
    for (ImageHandle& h : opponentType.images) h = Picture(120, 70, 300, kGFXFormatRGBA32);
    track->opponentCount = 40;
    for (int n = 0; n < track->opponentCount; ++n) {
      Opponent& o = track->opponents[n];
      o.type = &opponentType;
      o.lateral = float(n % 7 - 3);
      o.position = float(40 + n * 9);
      track->elementGrid[(40 + n * 9) / kSubStepsPerRow][(n * 3) % kElementLanes] = ElementCell{0, 1, nullptr, 0, n};
    }
    ready = true;
  }
  ~BusyRace() {
    CurrentTrack = nullptr;
    DeleteTrackData(track);
    ShutdownGraphics();
    CloseBenchWindow();
  }
};

enum FramePart : int { kWholeFrame = 0, kRoadOnly = 1, kSpritesOnly = 2 };

// Arg: the whole frame, or the road or the sprites alone, to see which costs.
void BM_RaceFrame(benchmark::State& state) {
  static BusyRace race;
  if (!race.ready) {
    state.SkipWithError("the display or the track could not be made");
    return;
  }
  const int64_t part = state.range(0);
  Race.position = 1;
  Race.speed = 150.0f;
  for (auto _ : state) {
    if (part == kWholeFrame) (void)GraphicsDriverTable.ClearScreen(MakeGFXColor(0, 0, 0, 0));
    UpdateRoadProjection();
    if (part == kWholeFrame) DrawRaceSky();
    if (part != kSpritesOnly) DrawRoad();
    if (part != kRoadOnly) DrawTrackSprites();
    if (part == kWholeFrame) DrawPlayerVehicle();
    // The opponents stand still, so stay among them.
    Race.position = Race.position % 400 + 3;
  }
  state.counters["frames_per_second"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_RaceFrame)
    ->ArgName("part")
    ->Arg(kWholeFrame)
    ->Arg(kRoadOnly)
    ->Arg(kSpritesOnly)
    ->Unit(benchmark::kMicrosecond)
    ->UseRealTime();

}  // namespace
