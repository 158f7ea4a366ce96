/*
 * Saves an environment variable, changes it, and restores it in the destructor. The GL part holds
 * two such changes and restarts SDL's video once both are made, then again once both are undone,
 * because the restart has to find the variables already in place.
 */
#include "tests/support/scoped_env.h"

#include <cstdlib>

#include "platform/hostctl.h"

ScopedEnv::ScopedEnv(const char* name, const char* value) : name_(name) {
  // Copied, since setenv may invalidate getenv's pointer. An empty saved_ means unset, which
  // differs from set to "".
  if (const char* old = std::getenv(name)) saved_ = old;
  if (value != nullptr) {
    setenv(name, value, 1);
  } else {
    unsetenv(name);
  }
}

ScopedEnv::~ScopedEnv() {
  if (saved_) {
    setenv(name_.c_str(), saved_->c_str(), 1);
  } else {
    unsetenv(name_.c_str());
  }
}

namespace {

const char* GLTestVideoDriver() {
  const char* video = std::getenv("RUKALDO_TEST_GL_VIDEO");
  return video && *video ? video : "offscreen";
}

}  // namespace

ScopedGLTestVideo::ScopedGLTestVideo() {
  video_.emplace("SDL_VIDEODRIVER", GLTestVideoDriver());
  software_.emplace("LIBGL_ALWAYS_SOFTWARE", "1");
  ready_ = HostRestartSdlVideo();
}

ScopedGLTestVideo::~ScopedGLTestVideo() {
  software_.reset();
  video_.reset();
  (void)HostRestartSdlVideo();  // the next test gets the program's driver
}
