// AutoPlay suppression and the system-command filter.
#include "engine/app/autoplay.h"

#include "engine/base/registry_settings.h"

namespace {

struct AutoPlayState {
  bool off;
  // Whether a value was saved: every DWORD is a possible policy value, so
  // none is kept aside to mean "nothing saved".
  bool saved;
  DWORD savedValue;
  UINT cancelMessage;
};

AutoPlayState State{false, false, 0xFFFFFFFFu, 0};

}  // namespace

int DisableAutoPlay() {
  if (State.off) return 0;
  DWORD value;
  State.saved = false;
  if (ReadRegistryDword(HKEY_CURRENT_USER, kAutoPlayPolicyKey, kAutoPlayPolicyValue, &value) == 0 &&
      WriteRegistryDword(HKEY_CURRENT_USER, kAutoPlayPolicyKey, kAutoPlayPolicyValue, kAutoPlayAllDrivesOff) == 0) {
    State.saved = true;
    State.savedValue = value;
  }
  State.cancelMessage = RegisterWindowMessageA("QueryCancelAutoPlay");
  State.off = true;
  return 0;
}

void RestoreAutoPlay() {
  if (!State.off) return;
  if (State.saved) WriteRegistryDword(HKEY_CURRENT_USER, kAutoPlayPolicyKey, kAutoPlayPolicyValue, State.savedValue);
  State.saved = false;
  State.off = false;
}

LRESULT FilterSystemMessages(HWND, UINT message, WPARAM wParam, LPARAM, int* continueFlag) {
  bool refuse = false;
  if (message == WM_SYSCOMMAND) {
    WPARAM command = wParam & 0xFFF0;
    refuse = command == SC_SCREENSAVE || command == SC_MONITORPOWER;
  } else if (State.off && State.cancelMessage != 0 && message == State.cancelMessage) {
    refuse = true;
  }
  if (!refuse) return 0;
  if (continueFlag) *continueFlag = 0;
  return 1;
}
