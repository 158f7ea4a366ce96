// The box catalogue: the game's content as boxes, read once at start-up from
// the general archive "NIVELES\Cajas_Info.DAT" (one text member per box, in
// the archive's directory order) into BoxList and freed at exit.
//
// A box text has sections "[General]" (the challenge, the four box pictures
// and 1 to 10 icons), "[Acciones]" (levels and videos to play, in order),
// "[Construccion_Portugues]" (groups of building videos, or "NOHAY") and
// "[Construccion]" (never read). A value is the raw rest of its line after
// "=", comments removed, untrimmed.
//
// Rules: ParseBoxText and LoadBoxes answer a BoxCatalogueError with its
// message (cp1252) and the line where the fault was found, and stop at the
// first fault; LoadBoxCatalogue is their fatal form. Text from the data is
// only ever an argument of a message, never its format. The images of a
// record belong to the selection screens, which load and free them. Main
// thread only.
#pragma once

#include <cstdint>

#include "engine/graphics/driver_slots.h"

enum BoxCatalogueError : int32_t {
  kBoxOk = 0,
  kBoxArchiveNotOpened = -9201,
  kBoxMemberNotOpened = -9202,
  kBoxNoMemory = -9203,
  kBoxMemberNotRead = -9204,
  kBoxInvalidText = -9205,  // also a key not accepted in its section
  kBoxTooManyIcons = -9206,
  kBoxEmptyGroup = -9206,  // a group started after a group without video
  kBoxVideoWithoutGroup = -9207,
};

enum BoxActionKind : int32_t {
  kBoxActionPlayLevel = 1,         // "JugarNivel": text is the level's name
  kBoxActionShowVideo = 2,         // "MostrarVideo": text is the video file
  kBoxActionPlayHiddenLevel = 3,   // "JugarNivelOculto": only after a passed challenge
  kBoxActionShowHiddenVideo = 4,   // "MostrarVideoOculto": likewise
};

constexpr int32_t kBoxIconSlots = 10;
constexpr int32_t kBoxChallengeSize = 64;  // at most 63 characters kept
constexpr int32_t kVideoTitleSize = 128;   // at most 127 characters kept
constexpr int32_t kVideoFileSize = 1024;   // at most 1023 characters kept
constexpr int32_t kBoxValueSize = 2048;    // a value, its NUL included
// The Desafio value of a box without challenge.
inline constexpr char kNoChallenge[] = "NOHAY";

// Nodes hold their text in the same allocation, behind the record.
struct BoxAction {
  BoxAction* next;
  int32_t kind;  // BoxActionKind
  char* text;
};

struct VideoNode {
  VideoNode* next;
  char title[kVideoTitleSize];
  char* file;
};

struct ConstructionGroup {
  ConstructionGroup* next;
  VideoNode* videos;
  char* name;
};

struct BoxRecord {
  BoxRecord* next;
  char challenge[kBoxChallengeSize];  // "Desafio": the challenge's name, or "NOHAY"
  // Image entry names in the graphics archive; the check-point picture is
  // kept though no screen draws it.
  char* checkPointPicture;  // "ImagenCheckPoint"
  char* boxPicture;         // "ImagenCaja"
  char* boxOverPicture;     // "ImagenCajaOver"
  char* boxClickPicture;    // "ImagenCajaClick"
  char* iconPictures[kBoxIconSlots];  // "ImagenIcono", from the first slot on; null when empty
  BoxAction* actions;                 // file order
  ConstructionGroup* groups;          // file order
  ImageHandle pictureImages[3];       // normal, over, click: the selection screens'
  ImageHandle iconImages[kBoxIconSlots];  // set by the play selection, -1 for empty slots
  // 1 when the box has no building videos: the build selection skips it.
  int32_t noConstruction;
};

struct BoxResult {
  int32_t code = kBoxOk;
  int32_t line = 0;  // where the fault was found in the member's text; 0 outside a text
  char message[768] = {};
};

// The catalogue, in the archive's directory order; null when empty.
extern BoxRecord* BoxList;

// Parses one member's text (NUL-terminated) into box, which starts zeroed.
// memberName names the member in messages. On a fault what was parsed stays
// in box for FreeBoxRecord.
[[nodiscard]] int32_t ParseBoxText(const char* text, const char* memberName, BoxRecord& box, BoxResult& result);
// Frees what box owns (names, actions, groups with their videos) and nulls
// those pointers; leaves the record itself and its images.
void FreeBoxRecord(BoxRecord& box);

// Reads every member of the archive at archivePath (Windows form) whose name
// matches "*.*" and appends its box to BoxList. On a fault BoxList stays as
// it was.
[[nodiscard]] int32_t LoadBoxesFrom(const char* archivePath, BoxResult& result);
// The same over "NIVELES\Cajas_Info.DAT", looked for in the program's folder
// and then in the CD's data folder.
[[nodiscard]] int32_t LoadBoxes(BoxResult& result);
// LoadBoxes, ending the program through FatalError on a fault.
void LoadBoxCatalogue();
// Frees every record of BoxList with what it owns and empties the list.
void FreeBoxCatalogue();

// The number of boxes in BoxList, and the box at a 1-based position (null
// outside 1..count).
[[nodiscard]] int32_t CountBoxes();
[[nodiscard]] BoxRecord* BoxAt(int32_t position);
// The number of the box's construction groups, and the group at a 1-based
// position (null outside 1..count or without a box).
[[nodiscard]] int32_t CountGroups(const BoxRecord& box);
[[nodiscard]] ConstructionGroup* GroupAt(BoxRecord* box, int32_t position);

// A "title, file" video value split as the texts write it (separator ",",
// double quotes, blanks and tabs trimmed, each part cut to its buffer):
// false when either part is empty.
[[nodiscard]] bool SplitVideoValue(const char* value, char (&title)[kVideoTitleSize], char (&file)[kVideoFileSize]);

// Appends a video at the end of the list: 1, or 0 without memory. The title
// is cut to 127 characters.
[[nodiscard]] int AddVideoToList(VideoNode** list, const char* title, const char* file);
// Frees every node and empties the list.
void FreeVideoList(VideoNode** list);
