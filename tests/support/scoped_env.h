// An environment variable set (or unset) for the life of the object and put
// back as it was after, so a test's setting cannot leak into the next test
// of the same program even when an assertion ends the test early.
#pragma once

#include <optional>
#include <string>

class ScopedEnv {
 public:
  // value null: the variable is unset.
  ScopedEnv(const char* name, const char* value);
  ScopedEnv(const char* name, const std::string& value) : ScopedEnv(name, value.c_str()) {}
  ~ScopedEnv();
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  std::string name_;
  std::optional<std::string> saved_;
};

// The video settings of the OpenGL tests: SDL's offscreen driver (or the one
// RUKALDO_TEST_GL_VIDEO names, as the Xvfb children do) with Mesa's
// software rasteriser, for the life of the object. SDL's video starts once
// per process, so it is restarted on these settings (an earlier test of the
// program may have started it on another driver), and on the program's own
// again after. No window may show at either moment.
class ScopedGLTestVideo {
 public:
  ScopedGLTestVideo();
  ~ScopedGLTestVideo();
  ScopedGLTestVideo(const ScopedGLTestVideo&) = delete;
  ScopedGLTestVideo& operator=(const ScopedGLTestVideo&) = delete;

  // Whether SDL's video restarted on these settings.
  [[nodiscard]] bool Ready() const { return ready_; }

 private:
  std::optional<ScopedEnv> video_, software_;
  bool ready_ = false;
};
