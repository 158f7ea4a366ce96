/*
 * Turns frame saving on and off with a key and writes drawn frames to numbered files. The
 * logic-step call toggles the capture and switches the frame clock between the capture rate and
 * the rate remembered by InitFrameCapture; the draw call claims a file name and has the driver
 * write the screen to it. All calls share State.
 */
#include "game/race/frame_capture.h"

#include <cerrno>
#include <cstdio>
#include <string>

#include "engine/app/app.h"
#include "engine/base/frame_clock.h"
#include "engine/graphics/driver_table.h"
#include "engine/input/input.h"
#include "platform/drives.h"
#include "platform/files.h"

namespace {

constexpr KeyCode kCaptureKey = 0x15A;  // F11
constexpr long kLastCaptureNumber = 9999999;

struct CaptureState {
  int rate = 1;
  int savedRate = 0;  // 0: no race set the capture up
  int capturing = 0;
  long frameNumber = 0;
  std::string folder;  // empty: the program's folder
  bool folderSet = false;
};

CaptureState State;

// Claims the next free number by creating its file; false when the folder
// takes no file or the numbers run out.
bool ClaimNextName(char* name, size_t size) {
  const char* folder = State.folderSet ? State.folder.c_str() : GetModuleDirectory();
  while (State.frameNumber < kLastCaptureNumber) {
    // Numbering restarts at 1 with a capture, and names already taken are passed over: with files
    // 1 to 3 present, the first frame becomes 4.
    ++State.frameNumber;
    const int length = std::snprintf(name, size, "%sScreenCapture%05ld.BMP", folder ? folder : "", State.frameNumber);
    if (length < 0 || size_t(length) >= size) return false;
    if (FILE* f = HostCreateNewFile(name)) {
      std::fclose(f);
      return true;
    }
    // Any other error would repeat for the following numbers too, so the search stops at once.
    if (errno != EEXIST) return false;
  }
  return false;
}

void SaveFrame() {
  char name[1024];
  if (!ClaimNextName(name, sizeof name)) return;
  if (GraphicsDriverTable.SaveScreenshot(name) < 0) {
    // Nothing was written: give the name back.
    const std::string host = HostPathFromWindows(name);
    std::remove(host.c_str());
  }
}

}  // namespace

void InitFrameCapture(int rate) {
  State.rate = rate < 1 ? 1 : rate;
  State.savedRate = int(FrameClockGetRate());
  State.capturing = 0;
}

void ResetFrameCapture() {
  State.capturing = 0;
  State.savedRate = 0;
}

void UpdateFrameCapture(int mode) {
  if (mode == kCaptureLogicStep) {
    // Down and changed together are true once per press, so holding the key does not toggle again.
    if (!IsKeyDown(kCaptureKey) || !IsKeyChanged(kCaptureKey)) return;
    if (State.capturing) {
      (void)FrameClockInit(State.savedRate);
      State.capturing = 0;
    } else if (State.savedRate > 0) {
      (void)FrameClockInit(State.rate);
      State.frameNumber = 0;
      State.capturing = 1;
    }
  } else if (mode == kCaptureDraw && State.capturing) {
    SaveFrame();
  }
}

int IsFrameCaptureOn() { return State.capturing; }

void SetFrameCaptureFolder(const char* folder) {
  State.folderSet = folder != nullptr;
  // The text is copied, so the caller's string need not outlive the call.
  State.folder = folder ? folder : "";
}
