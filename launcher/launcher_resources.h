// The launcher's compiled-in art (written at build time by
// make_launcher_resources); registering twice is harmless.
#pragma once

void RegisterLauncherResources();
