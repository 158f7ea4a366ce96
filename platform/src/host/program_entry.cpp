// The process entry: hands the arguments to the layer and runs WinMain, whose
// result ends the process through the exit handlers.
#include "platform/crt.h"
#include "platform/win32.h"

#include "platform/hostctl.h"

int main(int argc, char** argv) {
  HostSetProgramArguments(argc, argv);
  const char* line = GetCommandLineA();
  int code = WinMain(GetModuleHandleA(nullptr), nullptr, const_cast<char*>(line), SW_SHOWDEFAULT);
  CrtExit(code);
}
