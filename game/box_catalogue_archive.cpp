// The archive side of the box catalogue: each member of the catalogue's
// archive read whole and handed to the parser (game/box_catalogue.cpp, which
// needs nothing above the engine's base and so builds alone for fuzzing).
#include <cstdarg>
#include <cstdio>
#include <cstdlib>

#include "engine/app/app.h"
#include "engine/base/fast_file.h"
#include "game/box_catalogue.h"
#include "game/data_folder.h"
#include "platform/win32.h"

namespace {

constexpr char kArchiveName[] = "NIVELES\\Cajas_Info.DAT";
constexpr char kMemberPattern[] = "*.*";
constexpr int32_t kArchiveMemberSlots = 10;
constexpr int32_t kPathMax = 2048;

int32_t Fail(BoxResult& result, int32_t code, const char* format, ...) __attribute__((format(printf, 3, 4)));
int32_t Fail(BoxResult& result, int32_t code, const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::vsnprintf(result.message, sizeof result.message, format, args);
  va_end(args);
  result.code = code;
  result.line = 0;
  return code;
}

int32_t NoMemory(BoxResult& result) { return Fail(result, kBoxNoMemory, "Insuficiente memoria."); }

// boxes may be one new record or a whole chain; null leaves the list as it was.
void AppendBoxes(BoxRecord*& list, BoxRecord* boxes) {
  BoxRecord** tail = &list;
  while (*tail) tail = &(*tail)->next;
  *tail = boxes;
}

// The pointer is taken by value, so the caller's copy still points at freed records and must not
// be used afterwards.
void FreeBoxes(BoxRecord* list) {
  while (BoxRecord* box = list) {
    list = box->next;
    FreeBoxRecord(*box);
    std::free(box);
  }
}

// The member's text whole and NUL-terminated, or the fault.
int32_t ReadMemberText(CFastFile& archive, const char* member, char** text, BoxResult& result) {
  *text = nullptr;
  const FastFileMember handle = archive.OpenMember(member);
  if (handle <= 0) {
    return Fail(result, kBoxMemberNotOpened, "No puedo abrir archivo '%s' en 'Cajas_Info.DAT'.", member);
  }
  // Starts as the read error, so a failed seek or read needs no branch of its own; only the other
  // two outcomes change it.
  int32_t code = kBoxMemberNotRead;
  if (archive.Seek(handle, 0, 2) == 1) {
    // With the position at the end, Tell gives the size; the second seek returns to the start for
    // the read. A member of 100 bytes gets a block of 101, with the NUL at index 100.
    const uint32_t size = archive.Tell(handle);
    if (archive.Seek(handle, 0, 0) == 1) {
      *text = static_cast<char*>(std::malloc(size_t{size} + 1));
      if (*text == nullptr) {
        code = kBoxNoMemory;
      } else if (size == 0 || archive.Read(handle, *text, size) == 1) {
        // An empty member is read as an empty text (and refused as a box).
        (*text)[size] = '\0';
        code = kBoxOk;
      }
    }
  }
  (void)archive.CloseMember(handle);
  if (code == kBoxOk) return kBoxOk;
  // Also reached with *text null, after a failed seek or allocation, where free does nothing.
  std::free(*text);
  *text = nullptr;
  if (code == kBoxNoMemory) return NoMemory(result);
  return Fail(result, kBoxMemberNotRead, "No puedo leer archivo '%s' en 'Cajas_Info.DAT'.", member);
}

int32_t ReadArchive(CFastFile& archive, BoxRecord*& boxes, BoxResult& result) {
  for (const char* member = archive.FindFirst(kMemberPattern); member != nullptr; member = archive.FindNext()) {
    char* text = nullptr;
    if (ReadMemberText(archive, member, &text, result) != kBoxOk) return result.code;
    auto* box = static_cast<BoxRecord*>(std::calloc(1, sizeof(BoxRecord)));
    if (box == nullptr) {
      std::free(text);
      return NoMemory(result);
    }
    // Listed before it is parsed: after a fault the half-filled box is then freed with the others
    // by LoadBoxesFrom.
    AppendBoxes(boxes, box);
    const int32_t code = ParseBoxText(text, member, *box, result);
    // The text can go before the code is tested, because the parser copied every string it kept.
    std::free(text);
    if (code != kBoxOk) return code;
  }
  return kBoxOk;
}

}  // namespace

int32_t LoadBoxesFrom(const char* archivePath, BoxResult& result) {
  result = BoxResult{};
  CFastFile archive;
  if (archive.Open(archivePath, kArchiveMemberSlots) != 0) {
    return Fail(result, kBoxArchiveNotOpened, "No puedo abrir archivo 'Cajas_Info.DAT'.");
  }
  // The boxes gather in a list of their own and join BoxList only when the whole archive was read,
  // so one faulty member keeps all the others out too.
  BoxRecord* boxes = nullptr;
  const int32_t code = ReadArchive(archive, boxes, result);
  (void)archive.Close();
  if (code != kBoxOk) {
    FreeBoxes(boxes);
    return code;
  }
  AppendBoxes(BoxList, boxes);
  return kBoxOk;
}

int32_t LoadBoxes(BoxResult& result) {
  // The program's folder first, else the CD's data folder (or the bare
  // relative name when there is none).
  char path[kPathMax];
  const char* moduleDirectory = GetModuleDirectory();
  // The folder and the name are joined without a separator, so the folder has to end in one.
  std::snprintf(path, sizeof path, "%s%s", moduleDirectory ? moduleDirectory : "", kArchiveName);
  if (GetFileAttributesA(path) == INVALID_FILE_ATTRIBUTES) {
    std::snprintf(path, sizeof path, "%s%s", SecondaryDataRoot, kArchiveName);
  }
  return LoadBoxesFrom(path, result);
}

void LoadBoxCatalogue() {
  BoxResult result;
  // Only the code and the message are passed on; the line kept in result is not shown.
  if (LoadBoxes(result) != kBoxOk) FatalError(result.code, "%s", result.message);
}

