// A known scene on the open DirectDraw driver, for tests that check what the
// display presents or saves: a blue clear, a keyed 3 x 2 sprite at every
// edge and corner (partly off the screen), and the sprite stretched to 6 x 4.
#pragma once

#include <cstdint>
#include <vector>

// Draws the scene into the back buffer of a 640 x 480 x 16 display and the
// RGB565 pixels it must show into expected. Fails the test (gtest) when a
// step fails.
void DrawKnownScene(std::vector<uint16_t>* expected);
