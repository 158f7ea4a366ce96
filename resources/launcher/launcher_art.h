// The launcher's own art, drawn in code: the background and its mask, the
// maker's logo, the five buttons in three states and two languages, the
// language flags, the strip's arrows and the icon. The build writes them
// as BMP resources compiled into the program.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct LauncherArtItem {
  std::string name;
  int type;  // HOST_RT_BITMAP or HOST_RT_ICON
  std::vector<uint8_t> bytes;
};

std::vector<LauncherArtItem> DrawLauncherArt();
