// A private settings store for a test program, so tests never read or write
// the user's own: the first call makes a folder and points HOST_REGISTRY_DIR
// at it (and at the same folder in every child the program starts); the
// folder goes when the program that made it ends. Call it before the store
// is first used, e.g. from a static initialiser.
#pragma once

#include <string>

const std::string& UsePrivateRegistryStore();
