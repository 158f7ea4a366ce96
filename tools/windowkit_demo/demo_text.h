// The demo's text boxes and grid: a single-line box, a password box and a
// wrapped box with its bar along the top of the screen, and a grid of 30
// columns by 200 rows (texts, pictures, resizable headers) on the right,
// where the other parts of the scene leave room. Places are in screen
// coordinates, for the test that checks the frames.
#pragma once

#include "tools/windowkit_demo/demo_scene.h"

constexpr DemoRect kDemoSingleBox{10, 4, 140, 14};
constexpr DemoRect kDemoPasswordBox{160, 4, 140, 14};
constexpr DemoRect kDemoWrapBox{310, 2, 140, 44};
constexpr DemoRect kDemoGrid{450, 145, 186, 150};
constexpr int kDemoGridColumns = 30, kDemoGridRows = 200;
constexpr int kDemoGridRowHeaderWidth = 30;
// The grid's pictures: column 2 of the first rows shows this skin cell.
constexpr int kDemoGridPictureElement = 290;
constexpr int kDemoGridPictureRows = 5;

// Adds the boxes and the grid; false when one could not be made.
bool BuildDemoText(int skin);
