#include "tests/support/scoped_env.h"

#include <cstdlib>

ScopedEnv::ScopedEnv(const char* name, const char* value) : name_(name) {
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

ScopedGLTestVideo::ScopedGLTestVideo() : video_("SDL_VIDEODRIVER", GLTestVideoDriver()) {}
