// The run-time's environment calls over the host's environment.
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/crt.h"

const char* CrtGetEnv(const char* name) { return name ? std::getenv(name) : nullptr; }

int CrtPutEnv(const char* assignment) {
  if (!assignment) return -1;
  // The first '=' splits the assignment, so "A=b=c" sets A to "b=c"; a missing or leading '='
  // fails with -1.
  const char* equals = std::strchr(assignment, '=');
  if (!equals || equals == assignment) return -1;
  const std::string name(assignment, size_t(equals - assignment));
  // "A=" removes A instead of storing an empty value.
  if (equals[1] == '\0') return unsetenv(name.c_str()) == 0 ? 0 : -1;
  return setenv(name.c_str(), equals + 1, 1) == 0 ? 0 : -1;
}
