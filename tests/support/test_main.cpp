// The main of every test program: the platform's private folders first, so
// no test meets the user's own settings, atoms or windows, or leaves its
// sockets and files in the system's temporary folder.
#include <gtest/gtest.h>

#include "tests/support/private_store.h"

int main(int argc, char** argv) {
  UsePrivateRegistryStore();
  UsePrivateRuntimeFolder();
  testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
