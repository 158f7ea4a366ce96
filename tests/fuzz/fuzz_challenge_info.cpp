// Parses a challenge text from arbitrary input and checks what an accepted
// challenge must hold: both screens' pictures, a voice that fits, at least
// one video of non-empty title (in lower case) and file, all eight answer
// pictures and bonuses within 0 to 1000; then shuffles the answers and checks
// that they are the same four with the right one followed.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "engine/base/strings.h"
#include "game/box_catalogue.h"
#include "game/challenge.h"
#include "platform/crt.h"

namespace {

// Every picture loads, except entries that end in "x" (to reach the fault).
ImageHandle Load(const char* entry, void* context) {
  auto* count = static_cast<int*>(context);
  const size_t length = std::strlen(entry);
  if (length > 0 && entry[length - 1] == 'x') return -1;
  return ++*count;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  ChallengeInfo info{};
  ChallengeStatus status;
  int loaded = 0;
  const int32_t code = ParseChallengeText(text.c_str(), "Desafio1", Load, &loaded, info, status);
  if (code != status.code || (code != kChallengeOk && status.message[0] == '\0')) std::abort();
  if (code == kChallengeOk) {
    if (info.introPicture <= 0 || info.backgroundPicture <= 0) std::abort();
    if (info.voiceFile[0] == '\0' || std::strlen(info.voiceFile) >= sizeof info.voiceFile) std::abort();
    if (info.videos == nullptr) std::abort();
    for (const VideoNode* video = info.videos; video; video = video->next) {
      if (!video->title[0] || std::strlen(video->title) >= sizeof video->title || !video->file[0]) std::abort();
      char lower[kVideoTitleSize];
      std::memcpy(lower, video->title, sizeof lower);
      if (std::strcmp(StringToLower(lower), video->title) != 0) std::abort();
    }
    if (info.bonusRight < 0 || info.bonusRight > kChallengeMaxBonus) std::abort();
    if (info.bonusWrong < 0 || info.bonusWrong > kChallengeMaxBonus) std::abort();
    ImageHandle sum = 0;
    for (const ChallengeAnswer& answer : info.answers) {
      if (answer.normal <= 0 || answer.over <= 0) std::abort();
      sum += answer.normal + answer.over;
    }
    const ChallengeAnswer right = info.answers[0];
    CrtSrand(uint32_t(size));
    ShuffleAnswers(info);
    if (info.rightAnswer < 0 || info.rightAnswer >= kChallengeAnswers) std::abort();
    if (info.answers[info.rightAnswer].normal != right.normal || info.answers[info.rightAnswer].over != right.over)
      std::abort();
    for (const ChallengeAnswer& answer : info.answers) sum -= answer.normal + answer.over;
    if (sum != 0) std::abort();
  }
  FreeChallengeInfo(info);
  return 0;
}
