// The demo's controls: a frame along the bottom of the screen holding every
// button kind (one picture button whose picture has a keyed hole), a check
// box, a radio group, labels and two scrollbars, where the other parts of
// the scene leave room. Places are in screen coordinates, for the test
// that checks the frames.
#pragma once

#include "tools/windowkit_demo/demo_scene.h"

constexpr DemoRect kDemoControlsFrame{10, 325, 440, 148};
// The frame's client corner with the sample skin (8-pixel border and band).
constexpr int kDemoControlsX = kDemoControlsFrame.x + 8, kDemoControlsY = kDemoControlsFrame.y + 8;

// Each relative to the frame's client corner.
constexpr DemoRect kDemoPushButton{4, 4, 64, 28};      // bordered, "Play"
constexpr DemoRect kDemoPictureButton{76, 4, 40, 28};  // picture mode, 32 x 16 picture centred
constexpr DemoRect kDemoPicButton{124, 4, 32, 28};     // bordered, one skin cell as picture
constexpr DemoRect kDemoLabel{170, 4, 80, 28};         // bordered
constexpr DemoRect kDemoClearLabel{260, 4, 100, 16};   // transparent, centred
constexpr DemoRect kDemoCheckBox{4, 40, 80, 16};
constexpr DemoRect kDemoRadioEasy{4, 60, 70, 16};       // group 1, checked at start
constexpr DemoRect kDemoRadioHard{80, 60, 70, 16};      // group 1
constexpr DemoRect kDemoRadioOther{160, 60, 80, 16};    // group 2, checked at start
constexpr DemoRect kDemoHorizontalBar{4, 84, 200, 16};  // 0..100, step 10
constexpr DemoRect kDemoVerticalBar{380, 4, 16, 120};   // 0..50, step 5

// The picture button's picture: solid but for an 8 x 8 keyed hole, its
// corner at (12, 4) of the 32 x 16 picture; the over picture alike.
constexpr int kDemoPictureW = 32, kDemoPictureH = 16;
constexpr DemoRect kDemoPictureHole{12, 4, 8, 8};
// Skin elements whose colours the pictures take.
constexpr int kDemoPictureNormal = 290, kDemoPictureOver = 291, kDemoPicButtonCell = 292;

// Adds the controls to the scene; false when one could not be made.
bool BuildDemoControls(int skin);
