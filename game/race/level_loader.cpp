/*
 * Builds the race track for one level. LoadTrack calls LoadLevel, which drops the old track, sets
 * a fresh record as CurrentTrack and fills it through ReadLevel: archive found, text and group
 * files parsed, pictures recorded, roadside and road generated. The track is passed along to the
 * parsing and picture steps, while the generation steps take none and need the global set first.
 * Each failing step writes its code and message into the LevelResult and returns at once, and
 * LoadLevel then frees the half-built track.
 */
#include "game/race/level_loader.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "engine/app/app.h"
#include "engine/base/fast_file.h"
#include "engine/base/gfx_file.h"
#include "engine/base/object_container.h"
#include "engine/base/strings.h"
#include "engine/graphics/driver_table.h"
#include "engine/graphics/image_table.h"
#include "game/data_folder.h"
#include "game/game_hooks.h"
#include "game/race/road_projection.h"
#include "game/race/track_generation.h"
#include "platform/win32.h"

namespace {

// Formats into a fixed buffer; a text that does not fit is cut.
void FormatText(char* out, size_t size, const char* format, ...) __attribute__((format(printf, 3, 4)));
void FormatText(char* out, size_t size, const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::vsnprintf(out, size, format, args);
  va_end(args);
}

constexpr int32_t kArchiveMemberSlots = 10;
constexpr int32_t kPathMax = 2048;

// Returns the code it stores, so that a caller can record the failure and leave in one statement.
int32_t Fail(LevelResult& result, int32_t code, const char* format, ...) __attribute__((format(printf, 3, 4)));
int32_t Fail(LevelResult& result, int32_t code, const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::vsnprintf(result.message, sizeof result.message, format, args);
  va_end(args);
  result.code = code;
  return code;
}

// The program's folder first, then the CD's data root.
bool FindDataFile(const char* name, char* path, size_t size) {
  // Order is priority: a file in the program's folder hides the same name on the CD. Root and name
  // are joined without a separator, so a root has to end in its own backslash.
  const char* roots[] = {GetModuleDirectory(), SecondaryDataRoot};
  for (const char* root : roots) {
    if (root == nullptr || root[0] == '\0') continue;
    FormatText(path, size, "%s%s", root, name);
    if (GetFileAttributesA(path) != INVALID_FILE_ATTRIBUTES) return true;
  }
  return false;
}

// Reads a member whole, NUL-terminated; 0, -1 member missing, -2 no memory,
// -3 read failure.
int ReadMember(CFastFile& archive, const char* member, char** text) {
  *text = nullptr;
  const FastFileMember handle = archive.OpenMember(member);
  if (handle <= 0) return -1;
  // Starts as the read failure, so that a refused seek or read needs no code of its own and still
  // reaches the close below.
  int result = -3;
  // The size is the position after seeking to the end, hence the second seek back to the start
  // before reading.
  if (archive.Seek(handle, 0, 2) == 1) {
    const uint32_t size = archive.Tell(handle);
    if (archive.Seek(handle, 0, 0) == 1) {
      *text = static_cast<char*>(std::malloc(size_t{size} + 1));
      // An empty member counts as read: Read is skipped and the text becomes "". The extra byte
      // allocated above holds the NUL.
      if (*text == nullptr) {
        result = -2;
      } else if (size == 0 || archive.Read(handle, *text, size) == 1) {
        (*text)[size] = '\0';
        result = 0;
      }
    }
  }
  (void)archive.CloseMember(handle);
  // On failure *text is null again, so callers own a buffer only when the answer is 0.
  if (result != 0) {
    std::free(*text);
    *text = nullptr;
  }
  return result;
}

// The working lists of one load, freed whatever happens.
struct LoadLists {
  CQZObjectContainer names;
  CQZObjectContainer groups;
  // The group records hold image lists of their own, so they are freed through FreeElementGroups.
  // After a successful load this is its second call on the same list, which ReadLevel has emptied
  // by then.
  ~LoadLists() { FreeElementGroups(groups); }
};

// Makes one record for each distinct name, ignoring case: "Palm", "Rock", "palm" give two groups
// and two files read. The names list keeps its repeats, because BuildRoadsideGrid gets it
// afterwards.
int32_t LoadElementGroups(CFastFile& archive, const char* archiveName, LoadLists& lists, LevelResult& result) {
  for (int i = 0; i < lists.names.GetCount(); ++i) {
    const auto* name = static_cast<const char*>(lists.names.GetData(i));
    bool known = false;
    for (int g = 0; g < lists.groups.GetCount() && !known; ++g) {
      known = CompareNoCase(static_cast<ElementGroup*>(lists.groups.GetData(g))->name, name) == 0;
    }
    if (known) continue;
    // The record joins the list before its file is read, so a failure further down leaves it to
    // LoadLists to free.
    ElementGroup* group = AddElementGroup(lists.groups, name);
    if (group == nullptr) return Fail(result, kLevelGroupNoMemory, "Insuficiente memoria.");
    char member[kLevelLineMax + 8];
    FormatText(member, sizeof member, "%s.TXT", name);
    char* text = nullptr;
    switch (ReadMember(archive, member, &text)) {
      case -1: return Fail(result, kLevelGroupNotOpened, "No puedo abrir archivo '%s' en '%s'.", member, archiveName);
      case -2: return Fail(result, kLevelGroupNoMemory, "Insuficiente memoria.");
      case -3: return Fail(result, kLevelGroupNotRead, "No puedo leer archivo %s en '%s'.", member, archiveName);
      default: break;
    }
    const int32_t code = ParseGroupFile(text, member, archiveName, *group, result);
    // Freed before the code is looked at, so that both outcomes release the text.
    std::free(text);
    if (code != kLevelOk) return code;
  }
  return kLevelOk;
}

// Gives each group image its set of frame handles, shared between entries that name the same
// frames. The sets belong to the track, not to the groups, and so outlive the working lists.
int32_t LoadGroupImages(TrackData& track, LoadLists& lists, LevelResult& result) {
  const int groupCount = lists.groups.GetCount();
  for (int g = 0; g < groupCount; ++g) {
    CQZObjectContainer* images = static_cast<ElementGroup*>(lists.groups.GetData(g))->images;
    for (int i = 0; i < images->GetCount(); ++i) {
      auto* image = static_cast<GroupImage*>(images->GetData(i));
      // An earlier entry of any group with the same frames lends its set.
      for (int h = 0; h <= g && image->imageSet == nullptr; ++h) {
        CQZObjectContainer* earlier = static_cast<ElementGroup*>(lists.groups.GetData(h))->images;
        // In the entry's own group the search stops just before the entry itself. Everything
        // earlier already has its set, since the loop runs in order and returns at the first
        // failure.
        const int end = h == g ? i : earlier->GetCount();
        for (int j = 0; j < end; ++j) {
          const auto* other = static_cast<const GroupImage*>(earlier->GetData(j));
          // The digit count is part of the identity: base "x" with one digit means "x1", with two
          // digits "x01", which are different pictures.
          if (other->digitCount == image->digitCount && CompareNoCase(other->name, image->name) == 0) {
            image->imageSet = other->imageSet;
            break;
          }
        }
      }
      if (image->imageSet != nullptr) continue;
      char name[kLevelLineMax + 16];
      // At least 1 even when the archive lacks the picture, so a missing one shows up as a failed
      // load below.
      const int32_t frames = CountImageFrames(image->name, image->digitCount);
      auto* set = static_cast<ImageSet*>(std::calloc(1, sizeof(ImageSet)));
      auto* handles = static_cast<ImageHandle*>(std::calloc(static_cast<size_t>(frames), sizeof(ImageHandle)));
      if (set == nullptr || handles == nullptr) {
        std::free(set);
        std::free(handles);
        return Fail(result, kLevelGroupImageFailed, "Insuficiente memoria.");
      }
      set->count = frames;
      set->handles = handles;
      // The set is linked to the track before its pictures are loaded. If frame 3 of 5 fails, the
      // first two handles are still reachable for freeing and the rest are 0 from calloc.
      ImageSet** tail = &track.imageSets;
      while (*tail) tail = &(*tail)->next;
      *tail = set;
      image->imageSet = set;
      for (int32_t f = 0; f < frames; ++f) {
        // Frames count from 1 and are padded with zeros: base "x" with two digits gives "x01" for
        // f = 0 and "x12" for f = 11. Without digits the name is used as it stands.
        if (image->digitCount > 0) {
          FormatText(name, sizeof name, "%s%0*d", image->name, image->digitCount, f + 1);
        } else {
          FormatText(name, sizeof name, "%s", image->name);
        }
        handles[f] = LoadLevelImage(name, kLevelImageFlags);
        if (handles[f] <= 0) {
          handles[f] = 0;
          return Fail(result, kLevelGroupImageFailed, "No puedo cargar im\xE1gen '%s'.", name);
        }
      }
    }
  }
  return kLevelOk;
}

// The race's fixed pictures: bubbles, gate posts and lightning.
int32_t LoadFixedImages(TrackData& track, LevelResult& result) {
  struct Fixed {
    const char* format;
    ImageHandle* handle;
  };
  const Fixed fixed[] = {
      {"interfaces\\enjuego\\burbuja%d", &track.bubbleImages[0]},
      {"interfaces\\enjuego\\burbuja%d", &track.bubbleImages[1]},
      {"interfaces\\enjuego\\burbuja%d", &track.bubbleImages[2]},
      {"interfaces\\enjuego\\flotador_izq%d", &track.gatePostImages[0].left},
      {"interfaces\\enjuego\\flotador_der%d", &track.gatePostImages[0].right},
      {"interfaces\\enjuego\\flotador_izq%d", &track.gatePostImages[1].left},
      {"interfaces\\enjuego\\flotador_der%d", &track.gatePostImages[1].right},
      {"interfaces\\enjuego\\flotador_izq%d", &track.gatePostImages[2].left},
      {"interfaces\\enjuego\\flotador_der%d", &track.gatePostImages[2].right},
      {"interfaces\\enjuego\\rayito%d", &track.lightningImages[0]},
      {"interfaces\\enjuego\\rayito%d", &track.lightningImages[1]},
      {"interfaces\\enjuego\\rayito%d", &track.lightningImages[2]},
      {"interfaces\\enjuego\\rayito%d", &track.lightningImages[3]},
  };
  // Matched to the table above by index, 13 entries each: index 3 gives "flotador_izq1", index 12
  // "rayito4". A new picture needs an entry in both arrays and in FreeFixedImages.
  const int numbers[] = {1, 2, 3, 1, 1, 2, 2, 3, 3, 1, 2, 3, 4};
  char name[128];
  for (size_t i = 0; i < sizeof fixed / sizeof fixed[0]; ++i) {
    FormatText(name, sizeof name, fixed[i].format, numbers[i]);
    *fixed[i].handle = LoadLevelImage(name, kLevelImageFlags);
    // Pictures loaded before the failing one stay in the track, where LoadLevel's cleanup finds
    // them.
    if (*fixed[i].handle <= 0) {
      *fixed[i].handle = 0;
      return Fail(result, kLevelNoMemory, "No puedo cargar im\xE1gen '%s'.", name);
    }
  }
  return kLevelOk;
}

// Runs the load in its required order. The archive stays open until the group files are read; the
// pictures come from the separate graphics archive.
int32_t ReadLevel(const char* levelName, TrackData& track, LevelResult& result) {
  char archiveName[kLevelLineMax + 32];
  FormatText(archiveName, sizeof archiveName, "NIVELES\\%s_Info.DAT", levelName);
  char path[kPathMax];
  CFastFile archive;
  if (!FindDataFile(archiveName, path, sizeof path) || archive.Open(path, kArchiveMemberSlots) != 0) {
    return Fail(result, kLevelArchiveNotOpened, "No puedo abrir archivo '%s'.", archiveName);
  }
  char* text = nullptr;
  switch (ReadMember(archive, "infopista.txt", &text)) {
    case -1: return Fail(result, kLevelInfoNotOpened, "No puedo abrir archivo InfoPista.txt en '%s'.", archiveName);
    case -2: return Fail(result, kLevelNoMemory, "Insuficiente memoria.");
    case -3: return Fail(result, kLevelInfoNotRead, "No puedo leer archivo InfoPista.txt en '%s'.", archiveName);
    default: break;
  }
  LoadLists lists;
  if (lists.names.Init(-1, 0) != 0 || lists.groups.Init(-1, 0) != 0) {
    // LoadLists does not own the text, so this exit has to free it by hand.
    std::free(text);
    return Fail(result, kLevelNoMemory, "Insuficiente memoria.");
  }
  int32_t code = ParseLevelInfo(text, archiveName, track, lists.names, result);
  std::free(text);
  if (code != kLevelOk) return code;
  code = LoadElementGroups(archive, archiveName, lists, result);
  if (code != kLevelOk) return code;
  (void)archive.Close();
  track.currentRoadPiece = track.roadPieces;
  code = LoadGroupImages(track, lists, result);
  if (code != kLevelOk) return code;
  // Needs both lists: the names in file order with repeats, and the groups with their image sets
  // already filled in. After this the working lists are no longer needed.
  BuildRoadsideGrid(lists.names, lists.groups);
  FreeElementGroups(lists.groups);
  (void)lists.names.RemoveAll();
  GenerateCurvesAndSlopes();
  PlaceTrackElements();
  PlaceOpponents();
  // Can still fail after the track is generated; LoadLevel then discards all of it.
  code = LoadFixedImages(track, result);
  if (code != kLevelOk) return code;
  CopyTrackWrapRows();
  track.gatePhase = 0;
  UpdateRoadProjection();
  return kLevelOk;
}

ImageHandle DriverLoadImage(const char* entry, uint32_t flags) {
  // A driver without this entry answers 0, which the callers treat as a picture that cannot be
  // recorded.
  if (GraphicsDriverTable.LoadImageFromGFXEntry == nullptr) return 0;
  return GraphicsDriverTable.LoadImageFromGFXEntry(GraphicsArchive, entry, flags);
}
int ArchiveHoldsImage(const char* entry) {
  return GraphicsArchive != nullptr && GraphicsArchive->SelectImage(entry) == 1;
}
int32_t DriverImageHeight(ImageHandle image) {
  GFXImageInfo info{};
  // GetImageInfo answers 0 on success; otherwise the height is reported as 0, meaning unknown.
  if (GetImageInfo(image, &info) != 0) return 0;
  return static_cast<int32_t>(info.height);
}
void DriverSetHotSpot(ImageHandle image, int x, int y) {
  if (GraphicsDriverTable.SetImageHotSpot != nullptr) (void)GraphicsDriverTable.SetImageHotSpot(image, x, y);
}

// Used only for a failed load. Handles still 0 were never loaded and are skipped, so it works from
// any point of failure.
void FreeFixedImages(TrackData& track) {
  for (ImageHandle* image :
       {&track.bubbleImages[0], &track.bubbleImages[1], &track.bubbleImages[2], &track.gatePostImages[0].left,
        &track.gatePostImages[0].right, &track.gatePostImages[1].left, &track.gatePostImages[1].right,
        &track.gatePostImages[2].left, &track.gatePostImages[2].right, &track.lightningImages[0],
        &track.lightningImages[1], &track.lightningImages[2], &track.lightningImages[3]}) {
    if (*image > 0 && GraphicsDriverTable.FreeImage != nullptr) (void)GraphicsDriverTable.FreeImage(image);
    *image = 0;
  }
}

}  // namespace

// Replaces whatever imports are set, a test's included; LoadLevel therefore calls it only when
// there are none.
void ResetLevelImageImports() {
  SetLevelImageImports({DriverLoadImage, ArchiveHoldsImage, DriverImageHeight, DriverSetHotSpot});
}

// The previous track is freed before the new one is read, so after a failure CurrentTrack is null
// and the old level is gone too.
int32_t LoadLevel(const char* levelName, LevelResult& result) {
  result = LevelResult{};
  if (!LevelImageImportsSet()) ResetLevelImageImports();
  FreeTrack();
  TrackData* track = NewTrackData();
  if (track == nullptr) return Fail(result, kLevelNoMemory, "Insuficiente memoria.");
  CurrentTrack = track;
  track->levelNumber = LevelNumberOf(levelName);
  // These defaults have to be in place before ReadLevel, because ParseLevelInfo relies on them
  // being set.
  track->timeLimitSeconds = -1;
  track->curvePercent = -1;
  track->slopePercent = -1;
  track->curveAmplitude = 100;
  track->slopeAmplitude = 100;
  const int32_t code = ReadLevel(levelName, *track, result);
  if (code != kLevelOk) {
    // A failed load also gives back the race's fixed pictures it took.
    FreeFixedImages(*track);
    // Must come after FreeFixedImages, since it deletes the record that holds those handles.
    FreeTrack();
  }
  return code;
}

void LoadTrack(const char* levelName) {
  LevelResult result;
  // The message goes through "%s" so that a percent sign in a file name is not read as a format.
  if (LoadLevel(levelName, result) != kLevelOk) FatalError(result.code, "%s", result.message);
}

// Does nothing without a track, so it may be called before the first load or twice in a row.
void FreeTrack() {
  TrackData* track = CurrentTrack;
  if (track == nullptr) return;
  // The fixed pictures belong to the race's image group, freed with it.
  FreeLevelInfo(*track);
  // Cleared before the record is deleted, so the global never points at freed memory.
  CurrentTrack = nullptr;
  DeleteTrackData(track);
}
