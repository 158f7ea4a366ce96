// Frame capture for making films of races: F11 switches it on and off; while
// it is on the logic runs at a low fixed rate and every drawn frame is saved
// as "ScreenCapture%05ld.BMP" (a 24-bit BMP of the screen) in the program's
// folder.
//
// Rules: a capture never overwrites a file: each frame claims the next free
// number by creating its file exclusively, so a second capture goes on past
// the files of the first. A frame that cannot be saved is skipped. The race
// screen calls InitFrameCapture after setting its frame clock, the update
// once per logic step and once per draw, and ResetFrameCapture when it ends.
// Main thread only.
#pragma once

enum FrameCaptureMode : int {
  kCaptureLogicStep = 1,  // reads F11
  kCaptureDraw = 2,       // after the head-up display, before the console and the flip
};

// rate below 1 counts as 1; remembers the frame clock's rate to go back to.
void InitFrameCapture(int rate);
// Capture off; F11 does nothing until the next InitFrameCapture.
void ResetFrameCapture();
void UpdateFrameCapture(int mode);

[[nodiscard]] int IsFrameCaptureOn();
// The folder captures go to, in Windows form and ending in a backslash; null
// (the default) is the program's folder.
void SetFrameCaptureFolder(const char* folder);
