// The launcher's entry: the application object runs the whole program.
#include "launcher/launcher_app.h"

int WinMain(HINSTANCE, HINSTANCE, char*, int) {
  CLauncherApp app;
  return app.Run();
}
