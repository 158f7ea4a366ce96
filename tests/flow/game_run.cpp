/*
 * Plays a timed script into a child process and reduces the pictures it captured to a list of
 * distinct frames. RunGame puts the script, log and captures in the run's own folder, passes their
 * paths through the environment, and reads results only after waiting for the child. Find needs
 * just the hashes, while WritePngs opens the captured files again, so that folder must still
 * exist.
 */
#include "tests/flow/game_run.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "tests/support/child_process.h"

namespace fs = std::filesystem;

InputScript& InputScript::PointAt(int x, int y) {
  Line("mouse 0 0");
  Line("mouse 639 479");
  // For the point 583, 441 this writes "mouse 611 460": 28 and 19 pixels from the corner, which
  // the game doubles to 56 and 38.
  return Line("mouse " + std::to_string(639 + (x - 639) / 2) + " " + std::to_string(479 + (y - 479) / 2));
}

InputScript& InputScript::Line(const std::string& what) {
  // The step is added first, so a new script's first line is stamped 900.
  at_ += kStepMs;
  text_ += std::to_string(at_) + " " + what + "\n";
  return *this;
}

uint64_t HashPicture(const RgbPicture& picture) {
  uint64_t h = 1469598103934665603ull;  // FNV-1a over the RGB bytes
  for (uint32_t p : picture.pixels)
    for (int shift = 16; shift >= 0; shift -= 8) {
      h ^= (p >> shift) & 0xFF;
      h *= 1099511628211ull;
    }
  return h;
}

std::string HashText(uint64_t hash) {
  char text[17];
  std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(hash));
  return text;
}

int GameRun::Find(uint64_t hash) const {
  for (size_t i = 0; i < frames.size(); ++i)
    if (frames[i].hash == hash) return int(i);
  return -1;
}

std::string GameRun::WritePngs(const std::string& name) const {
  const std::string dir = std::string(RUKALDO_BINARY_DIR) + "/flow_frames/" + name;
  // An earlier run may have left more PNGs than this one writes.
  fs::remove_all(dir);
  fs::create_directories(dir);
  for (size_t i = 0; i < frames.size(); ++i) {
    const std::string command =
        "convert '" + frames[i].file + "' '" + dir + "/" + std::to_string(i) + "-" + HashText(frames[i].hash) + ".png'";
    if (std::system(command.c_str()) != 0) return "(convert failed)";
  }
  return dir;
}

void RunGame(GameRun* run, const std::string& program, const std::vector<std::string>& args, const InputScript& script,
             const std::vector<std::string>& extraEnv, int timeoutMs) {
  // A failed ASSERT leaves only this function: the caller goes on, with status still -1.
  ASSERT_TRUE(run->folder.Made());
  const std::string dir = run->folder.Host();
  const std::string scriptPath = dir + "/input.txt", log = dir + "/host.log", frames = dir + "/frames";
  fs::create_directory(frames);
  FILE* f = std::fopen(scriptPath.c_str(), "w");
  ASSERT_NE(f, nullptr);
  std::fputs(script.Text().c_str(), f);
  std::fclose(f);
  std::vector<std::string> env = {"HOST_RUNTIME_DIR=" + dir,      "HOST_REGISTRY_DIR=" + dir,
                                  "HOST_LOG=" + log,              "HOST_INPUT_SCRIPT=" + scriptPath,
                                  "HOST_CLOCK=virtual",           "HOST_DRIVES=",
                                  "HOST_FRAME_CAPTURE=" + frames, "SDL_VIDEODRIVER=dummy",
                                  "SDL_AUDIODRIVER=dummy"};
  for (const std::string& extra : extraEnv) {
    // The '=' stays in the name, so replacing HOST_FRAME_CAPTURE leaves a
    // HOST_FRAME_CAPTURE_FRAMES entry alone.
    const std::string name = extra.substr(0, extra.find('=') + 1);
    std::erase_if(env, [&](const std::string& e) { return e.compare(0, name.size(), name) == 0; });
    env.push_back(extra);
  }
  ChildProcess p = StartChild(program, args, env);
  run->status = WaitChild(p, timeoutMs);
  run->stderrText = ChildStderr(p);
  run->log = ReadTextFile(log);
  std::vector<std::string> files;
  for (const auto& entry : fs::directory_iterator(frames)) files.push_back(entry.path().string());
  // The directory is listed in no fixed order, and the merging below needs neighbours in name
  // order.
  std::sort(files.begin(), files.end());
  for (const std::string& file : files) {
    const uint64_t h = HashPicture(ReadBmpPicture(file));
    // Only the last entry is compared: pictures A A B A give three entries, with captures 2, 1 and
    // 1.
    if (run->frames.empty() || run->frames.back().hash != h)
      run->frames.push_back({file, h, 1});
    else
      ++run->frames.back().captures;
  }
}
