// The archive side of the challenge: "InfoDesafio.TXT" read whole from the
// challenge's archive and handed to the parser (game/challenge_info.cpp),
// its pictures loaded from the graphics archive into the image group.
#include <cstdarg>
#include <cstdio>
#include <cstdlib>

#include "engine/app/app.h"
#include "engine/base/fast_file.h"
#include "engine/base/gfx_file.h"
#include "engine/graphics/driver_table.h"
#include "engine/graphics/image_table.h"
#include "game/challenge.h"
#include "game/data_path.h"
#include "game/game_hooks.h"

namespace {

constexpr char kMemberName[] = "infodesafio.txt";  // found in any case
constexpr int32_t kArchiveMemberSlots = 10;

// The attribute lets the compiler check each message's arguments against its format. It sits on a
// separate declaration because GCC does not accept it in this position on a definition.
int32_t Fail(ChallengeStatus& status, int32_t code, const char* format, ...) __attribute__((format(printf, 3, 4)));
int32_t Fail(ChallengeStatus& status, int32_t code, const char* format, ...) {
  va_list args;
  va_start(args, format);
  // A text longer than the message buffer is cut, and still ends in a NUL.
  std::vsnprintf(status.message, sizeof status.message, format, args);
  va_end(args);
  status.code = code;
  status.line = 0;
  return code;
}

// Matches ChallengeImageLoader so that the parser can call it; it needs no context, as the archive
// and the driver table are global.
ImageHandle LoadGroupPicture(const char* entry, void*) {
  return GraphicsDriverTable.LoadImageFromGFXEntry(GraphicsArchive, entry, kImageLoadGroup);
}

// The member's text whole and NUL-terminated, or the fault.
int32_t ReadMemberText(CFastFile& archive, const char* name, char** text, ChallengeStatus& status) {
  *text = nullptr;
  const FastFileMember member = archive.OpenMember(kMemberName);
  if (member <= 0) {
    return Fail(status, kChallengeMemberNotOpened, "No puedo abrir archivo 'InfoDesafio.TXT' en '%s_Info.DAT'.", name);
  }
  // Starts as the read fault, so a failed seek or read simply falls through to the close below and
  // ends in that message.
  int32_t code = kChallengeMemberNotRead;
  // Seeks to the end so that Tell gives the member's size, then back to the start for the read.
  if (archive.Seek(member, 0, 2) == 1) {
    const uint32_t size = archive.Tell(member);
    if (archive.Seek(member, 0, 0) == 1) {
      *text = static_cast<char*>(std::malloc(size_t{size} + 1));
      if (*text == nullptr) {
        code = kChallengeNoMemory;
      } else if (size == 0 || archive.Read(member, *text, size) == 1) {
        // An empty member is read as an empty text (and refused by the parse).
        (*text)[size] = '\0';
        code = kChallengeOk;
      }
    }
  }
  (void)archive.CloseMember(member);
  if (code == kChallengeOk) return kChallengeOk;
  // Also reached with a null pointer, which free accepts. The caller owns a buffer only when the
  // answer is kChallengeOk.
  std::free(*text);
  *text = nullptr;
  if (code == kChallengeNoMemory) return Fail(status, kChallengeNoMemory, "Insuficiente memoria.");
  return Fail(status, kChallengeMemberNotRead, "No puedo leer archivo 'InfoDesafio.TXT' en '%s_Info.DAT'.", name);
}

}  // namespace

int32_t ReadChallengeInfo(const char* archivePath, const char* challengeName, ChallengeInfo& info,
                          ChallengeStatus& status) {
  status = ChallengeStatus{};
  CFastFile archive;
  // Open answers 0 for success, while Seek and Read answer 1.
  if (archive.Open(archivePath, kArchiveMemberSlots) != 0) {
    return Fail(status, kChallengeArchiveNotOpened, "No puedo abrir archivo '%s_Info.DAT'.", challengeName);
  }
  char* text = nullptr;
  const int32_t read = ReadMemberText(archive, challengeName, &text, status);
  (void)archive.Close();
  // Nothing to free here: ReadMemberText leaves text null on a fault. The archive can already be
  // closed, since the parser works on the copy in memory and the pictures come from
  // GraphicsArchive.
  if (read != kChallengeOk) return read;
  const int32_t code = ParseChallengeText(text, challengeName, LoadGroupPicture, nullptr, info, status);
  std::free(text);
  return code;
}

// The caller passes info zeroed, because the parser takes a picture handle that is already set for
// a repeated key and refuses the text.
void LoadChallengeInfo(const char* challengeName, ChallengeInfo& info) {
  char path[kDataPathSize];
  MakeDataPath(path, "NIVELES\\%s_Info.DAT", challengeName);
  ChallengeStatus status;
  if (ReadChallengeInfo(path, challengeName, info, status) != kChallengeOk)
    FatalError(status.code, "%s", status.message);
}
