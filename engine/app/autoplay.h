// Keeps the desktop out of the way of the full-screen game: AutoPlay of
// inserted discs is off while the program runs, and the screen saver and
// monitor power-off are refused.
//
// Rules: DisableAutoPlay at start-up and RestoreAutoPlay at shut-down, once
// each; the user's policy value is changed only when it exists and is put
// back exactly as it was. FilterSystemMessages is the first fixed message
// hook. Main thread only.
#pragma once

#include "platform/win32.h"

// The Explorer policy value (REG_DWORD, HKEY_CURRENT_USER) that switches
// AutoPlay off per drive type; 255 means every drive type.
inline constexpr const char kAutoPlayPolicyKey[] = "Software\\Microsoft\\Windows\\CurrentVersion\\Policies\\Explorer";
inline constexpr const char kAutoPlayPolicyValue[] = "AutoPlayDriveTypePolicy";
inline constexpr DWORD kAutoPlayAllDrivesOff = 255;

// Saves the policy value and writes 255 in its place (nothing when the
// value does not exist), registers "QueryCancelAutoPlay"; nothing when
// already done. 0.
int DisableAutoPlay();
// Puts the saved policy value back; nothing unless DisableAutoPlay ran.
void RestoreAutoPlay();
// Message hook: refuses SC_SCREENSAVE and SC_MONITORPOWER, and cancels
// AutoPlay while it is off (answer 1, continue flag cleared); 0 and the flag
// untouched for every other message.
LRESULT FilterSystemMessages(HWND window, UINT message, WPARAM wParam, LPARAM lParam, int* continueFlag);
