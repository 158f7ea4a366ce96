/*
 * Speaks a text by running the speech program as a child process and reading its WAVE output from
 * a pipe. The text is converted to UTF-8, the child's output is gathered to its end, and only then
 * is the exit status collected and the header checked. The samples reach the caller only if all of
 * these steps succeed; otherwise out is left empty.
 */
#include "tools/sample_data/voice.h"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "tools/sample_data/text_raster.h"

extern char** environ;

namespace {

// Three bytes are enough, as the highest code point the table gives is 0x2122. Byte 0xE3 becomes
// C3 A3, and 0x80 (U+20AC) becomes E2 82 AC.
std::string ToUtf8(const std::string& text) {
  std::string out;
  for (char byte : text) {
    const uint32_t c = Cp1252ToUnicode(uint8_t(byte));
    if (c < 0x80) {
      out += char(c);
    } else if (c < 0x800) {
      out += char(0xC0 | c >> 6), out += char(0x80 | (c & 0x3F));
    } else {
      out += char(0xE0 | c >> 12), out += char(0x80 | (c >> 6 & 0x3F)), out += char(0x80 | (c & 0x3F));
    }
  }
  return out;
}

}  // namespace

bool SpeakPortuguese(const std::string& text, std::vector<int16_t>* out) {
  out->clear();
  // The text goes as an argument (after "--") and the WAVE comes back on
  // standard output: nothing is written to disk.
  const std::string utf8 = ToUtf8(text);
  const char* argv[] = {kVoiceProgram, "-v", "pt-br", "-s", "145", "-p", "50", "-a", "120", "-b", "1",
                        "--stdout", "--", utf8.c_str(), nullptr};
  int pipeFds[2];
  if (pipe(pipeFds) != 0) return false;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // These run in the child in the order added: the write end must become standard output before
  // the original descriptors are closed.
  posix_spawn_file_actions_adddup2(&actions, pipeFds[1], 1);
  posix_spawn_file_actions_addclose(&actions, pipeFds[0]);
  posix_spawn_file_actions_addclose(&actions, pipeFds[1]);
  pid_t child = 0;
  const int spawned =
      posix_spawnp(&child, kVoiceProgram, &actions, nullptr, const_cast<char* const*>(argv), environ);
  posix_spawn_file_actions_destroy(&actions);
  // The parent has to drop its own write end, or read would never see the end of the data after
  // the child exits.
  close(pipeFds[1]);
  std::vector<uint8_t> wave;
  if (spawned == 0) {
    uint8_t buffer[16384];
    for (;;) {
      // The pipe is emptied before waitpid: a child blocked on a full pipe would not exit, and
      // both sides would wait for ever.
      const ssize_t n = read(pipeFds[0], buffer, sizeof buffer);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      wave.insert(wave.end(), buffer, buffer + n);
    }
  }
  close(pipeFds[0]);
  int status = -1;
  if (spawned == 0) {
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
  }
  if (spawned != 0 || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    std::fprintf(stderr, "make_sample_data: %s could not speak \"%s\" (is it installed? scripts/setup installs it)\n",
                 kVoiceProgram, text.c_str());
    return false;
  }
  // Written to a pipe, the header's sizes are placeholders: the samples are
  // everything after the 44-byte header, which must say 16-bit mono.
  constexpr size_t kHeader = 44;
  // The size test comes first so that the fixed offsets exist: 22 is the channel count, 34 the
  // bits per sample and 24 the rate, whose low three bytes are 22 56 00 for 22050.
  if (wave.size() <= kHeader || wave[22] != 1 || wave[34] != 16 ||
      (wave[24] | wave[25] << 8 | wave[26] << 16) != int(kVoiceRate)) {
    std::fprintf(stderr, "make_sample_data: %s gave no 16-bit mono speech for \"%s\"\n", kVoiceProgram, text.c_str());
    return false;
  }
  // Samples are little-endian pairs; an odd last byte is dropped.
  for (size_t i = kHeader; i + 1 < wave.size(); i += 2) out->push_back(int16_t(wave[i] | wave[i + 1] << 8));
  return !out->empty();
}
