// Parses one box text of the catalogue from arbitrary input and checks what
// an accepted box must hold: the challenge, the four pictures, 1 to 10 icons
// from the first slot on, actions of the four kinds, and every group but the
// last with at least one video of non-empty title and file.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "game/box_catalogue.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  BoxRecord box{};
  BoxResult result;
  const int32_t code = ParseBoxText(text.c_str(), "Caja.TXT", box, result);
  if (code != result.code || (code != kBoxOk && result.message[0] == '\0')) std::abort();
  if (code == kBoxOk) {
    if (box.challenge[0] == '\0' || std::strlen(box.challenge) >= sizeof box.challenge) std::abort();
    if (!box.checkPointPicture || !box.boxPicture || !box.boxOverPicture || !box.boxClickPicture) std::abort();
    if (!box.iconPictures[0]) std::abort();
    for (int i = 1; i < kBoxIconSlots; ++i) {
      if (box.iconPictures[i] && !box.iconPictures[i - 1]) std::abort();
    }
    for (const BoxAction* action = box.actions; action; action = action->next) {
      if (action->kind < kBoxActionPlayLevel || action->kind > kBoxActionShowHiddenVideo || !action->text[0]) {
        std::abort();
      }
    }
    if (box.groups == nullptr && box.noConstruction != 1) std::abort();
    for (const ConstructionGroup* group = box.groups; group; group = group->next) {
      if (group->next && !group->videos) std::abort();
      for (const VideoNode* video = group->videos; video; video = video->next) {
        if (!video->title[0] || std::strlen(video->title) >= sizeof video->title || !video->file[0]) std::abort();
      }
    }
  }
  FreeBoxRecord(box);
  return 0;
}
