// Parses a level description and a group file from arbitrary input: the two
// texts are split at the first NUL byte. The pictures are recorded through
// fake imports in which an entry exists when its trailing number is 1 to 3.
#include <cctype>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "engine/base/object_container.h"
#include "game/race/level_description.h"
#include "game/race/race_data.h"

namespace {

// Grows with each successful FakeLoad and is not reset between inputs, so handles stay distinct
// and positive.
int32_t Loads = 0;

// Scans back over the trailing digits and judges only their value: "a2" and "a003" exist, "a12"
// does not. A name without trailing digits is refused, and so is one with more than three, which
// also keeps atoi in range.
int FakeExists(const char* entry) {
  size_t end = std::strlen(entry);
  size_t start = end;
  while (start > 0 && std::isdigit(static_cast<unsigned char>(entry[start - 1]))) --start;
  if (start == end || end - start > 3) return 0;
  const int number = std::atoi(entry + start);
  return number >= 1 && number <= 3;
}
// Fails with 0 only for a missing entry that begins with 'x'; other missing entries still load, so
// both outcomes can be reached.
ImageHandle FakeLoad(const char* entry, uint32_t) { return FakeExists(entry) || entry[0] != 'x' ? ++Loads : 0; }
int32_t FakeHeight(ImageHandle) { return 8; }
void FakeHotSpot(ImageHandle, int, int) {}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  SetLevelImageImports({FakeLoad, FakeExists, FakeHeight, FakeHotSpot});
  const std::string input(reinterpret_cast<const char*>(data), size);
  // Without a NUL, split is npos: the whole input becomes the level text and the group text is
  // empty.
  const size_t split = input.find('\0');
  const std::string info = input.substr(0, split);
  const std::string group = split == std::string::npos ? std::string() : input.substr(split + 1);

  TrackData* track = NewTrackData();
  if (track == nullptr) return 0;
  track->timeLimitSeconds = track->curvePercent = track->slopePercent = -1;
  CQZObjectContainer names;
  if (names.Init(-1, 0) != 0) std::abort();
  LevelResult result;
  const int32_t code = ParseLevelInfo(info.c_str(), "NIVELES\\Fuzz_Info.DAT", *track, names, result);
  if (code != result.code || (code != kLevelOk && result.message[0] == '\0')) std::abort();
  if (code == kLevelOk && (names.GetCount() < 1 || track->maxSpeed < 1 || track->roadPieces == nullptr)) std::abort();
  // Runs after a refused parse too, and before the record it works on is deleted.
  FreeLevelInfo(*track);
  DeleteTrackData(track);

  CQZObjectContainer groups;
  if (groups.Init(-1, 0) != 0) std::abort();
  ElementGroup* element = AddElementGroup(groups, "grupo");
  if (element == nullptr) std::abort();
  // The group text is parsed even when the level was refused, so each parser gets its input
  // independently.
  const int32_t groupCode = ParseGroupFile(group.c_str(), "grupo.TXT", "NIVELES\\Fuzz_Info.DAT", *element, result);
  if (groupCode == kLevelOk &&
      (element->length < 1 || element->length > kGroupMaxLength || element->images->GetCount() < 1)) {
    std::abort();
  }
  FreeElementGroups(groups);
  return 0;
}
