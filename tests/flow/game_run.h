// Running the real game on the sample data, headless under the virtual
// clock, with timed input, and reading back the frames it showed.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tests/support/frames.h"
#include "tests/support/temp_folder.h"

// The timed input of one run. The game reads the mouse as motion, scaled up
// past 6 pixels a poll: PointAt pins the pointer in the bottom-right corner
// and then moves it by half the remaining distance, which lands it on the
// point (to one pixel).
//
// The game boots through its logo videos, which a key or click skips; the
// first skipped logo ends them all. Every script skips them with one key at
// its start (unless made with SkipLogos false), so the lines after it meet
// the screens they were written for.
class InputScript {
 public:
  explicit InputScript(bool skipLogos = true) {
    if (skipLogos) Line("key space press");
  }
  InputScript& PointAt(int x, int y);
  InputScript& Click() { return Line("button 1 click"); }
  InputScript& Key(const std::string& name) { return Line("key " + name + " press"); }
  // Lets `ms` more pass before the next line.
  InputScript& Wait(int ms) {
    at_ += ms;
    return *this;
  }
  // Any line the platform's input script takes ("key Up down", ...), one
  // step after the previous one.
  InputScript& Line(const std::string& what);
  // A key pressed `ms` after the previous line, for keys typed faster than
  // the lines' own pace.
  InputScript& KeyAfter(int ms, const std::string& name) {
    at_ += ms;
    text_ += std::to_string(at_) + " key " + name + " press\n";
    return *this;
  }
  int At() const { return at_; }
  const std::string& Text() const { return text_; }

 private:
  static constexpr int kStepMs = 400;  // past the 200 ms a screen waits on leaving
  int at_ = 500;
  std::string text_;
};

// One distinct frame of a run: consecutive equal frames count once.
struct Shown {
  std::string file;
  uint64_t hash;
  int captures;  // how many consecutive presents showed it
};

uint64_t HashPicture(const RgbPicture& picture);
std::string HashText(uint64_t hash);

struct GameRun {
  int status = -1;
  std::string stderrText, log;
  std::vector<Shown> frames;
  TempFolder folder{"game-run"};
  RgbPicture Frame(size_t i) const { return ReadBmpPicture(frames[i].file); }
  // The first distinct frame with that hash, or -1.
  int Find(uint64_t hash) const;
  // Writes every distinct frame as a PNG under the build folder's
  // flow_frames/<name> for a person to look at; answers the folder.
  std::string WritePngs(const std::string& name) const;
};

// Runs `program` with `args` and the script, every frame captured (limit
// them with HOST_FRAME_CAPTURE_FRAMES in extraEnv on long runs); extraEnv's
// NAME=value entries replace the defaults of the same name. Waits at most
// timeoutMs for the program to end.
void RunGame(GameRun* run, const std::string& program, const std::vector<std::string>& args, const InputScript& script,
             const std::vector<std::string>& extraEnv = {}, int timeoutMs = 60000);
