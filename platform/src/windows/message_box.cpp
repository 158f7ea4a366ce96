// Message boxes and beeps.
#include <SDL.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "host_internal.h"
#include "platform/hostctl.h"

// Text and caption go to stderr and the log before the display is checked, so the message can be
// read even where no box can open. The result is IDOK whatever buttons type asks for.
int MessageBoxA(HWND owner, const char* text, const char* caption, UINT type) {
  std::string utf8Text = HostUtf8FromCp1252(text ? text : "");
  std::string utf8Caption = HostUtf8FromCp1252(caption ? caption : "");
  std::fprintf(stderr, "%s: %s\n", utf8Caption.c_str(), utf8Text.c_str());
  std::fflush(stderr);
  HostLog("message-box \"%s\" \"%s\"", utf8Caption.c_str(), utf8Text.c_str());
  if (HostHasDisplay()) {
    // The mask keeps the icon bits apart from the button bits: 0x31 gives 0x30,
    // MB_ICONEXCLAMATION, hence a warning.
    Uint32 flags = (type & 0xF0) == MB_ICONHAND ? SDL_MESSAGEBOX_ERROR
                   : (type & 0xF0) == MB_ICONEXCLAMATION ? SDL_MESSAGEBOX_WARNING
                                                          : SDL_MESSAGEBOX_INFORMATION;
    HostWindow* w = HostWindowFromHandle(owner);
    SDL_ShowSimpleMessageBox(flags, utf8Caption.c_str(), utf8Text.c_str(), w ? w->sdl : nullptr);
  }
  return IDOK;
}

BOOL MessageBeep(UINT type) {
  HostLog("beep %u", type);
  // The terminal's bell is the one sound that needs no audio device.
  if (isatty(STDERR_FILENO)) {
    std::fputc('\a', stderr);
    std::fflush(stderr);
  }
  return TRUE;
}
