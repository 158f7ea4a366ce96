// The process entry: hands the arguments to the layer and runs WinMain, whose
// result ends the process through the exit handlers. An input script that
// cannot be taken whole, or a frame-capture list that cannot be read, ends
// the run first, before anything of the program has run on part of it.
#include "host_internal.h"
#include "platform/crt.h"
#include "platform/hostctl.h"
#include "platform/win32.h"

int main(int argc, char** argv) {
  if (!HostLoadInputScriptSetting() || !HostCheckFrameCaptureSetting()) return 1;
  HostSetProgramArguments(argc, argv);
  HostBeginProgramStart();
  const char* line = GetCommandLineA();
  int code = WinMain(GetModuleHandleA(nullptr), nullptr, const_cast<char*>(line), SW_SHOWDEFAULT);
  CrtExit(code);
}
