// The simple screens on the common loop: the warning, the main menu, the
// credits, the box-completed screen and the race's loading screen.
//
// Rules: each screen loads what it shows at entry and frees it on leaving;
// its failures end the program with its own codes. Main thread only.
#pragma once

#include <cstdint>

enum SimpleScreenError : int32_t {
  kWarningImages = -9651,
  kWarningSounds = -9652,
  kWarningRestore = -9654,
  kMenuImages = -9501,
  kMenuSounds = -9502,
  kMenuRestore = -9504,
  kCreditsImages = -9551,
  kCreditsSounds = -9552,
  kCreditsRestore = -9554,
  kCompletedImages = -9031,
  kCompletedSounds = -9032,
  kCompletedRestore = -9034,
  kLoadingImages = -9603,  // also the count and the deferred loads
};

// The main menu's choices besides kScreenLeave.
enum MainMenuChoice : int {
  kMenuPlay = 1,
  kMenuBuild = 2,
};

// 1 continue, 1000 leave.
int ShowWarningScreen();
// kMenuPlay, kMenuBuild or 1000.
int ShowMainMenu();
// 1 back, 1000 leave.
int ShowCredits();
// challengeResult: -1 no challenge, 0 failed, 1 passed. Ends on a press,
// Enter or Esc.
void ShowBoxCompleted(int challengeResult);
// Shows the progress strip while the deferred images load.
void ShowLoadingScreen();
