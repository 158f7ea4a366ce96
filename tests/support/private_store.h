// Private platform folders for a test program, so tests never read or write
// the user's own settings, atoms or window directory, and leave nothing
// behind: the first call makes a TempFolder and points the platform's
// setting at it (and at the same folder in every child the program starts,
// a test program started by a test included); the folder goes when the
// program that made it ends. Call them before the platform first uses the
// folder, e.g. from a static initialiser; the test programs' main calls both.
#pragma once

#include <string>

// HOST_REGISTRY_DIR: the settings store.
const std::string& UsePrivateRegistryStore();
// HOST_RUNTIME_DIR: atoms and the window directory.
const std::string& UsePrivateRuntimeFolder();
