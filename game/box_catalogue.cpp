/*
 * Turns one member's text into a BoxRecord and manages the lists that hang from BoxList.
 * ParseBoxText sets up a BoxParser, whose Run repeats Step until the text ends or a fault stops
 * it. Step handles one header or one line by the section the last header set, and hands a key with
 * its value to that section's method. The strings kept are copies owned by the record, and
 * FreeBoxRecord gives them back, also after a parse that stopped halfway. Lookups by position
 * count from 1.
 */
#include "game/box_catalogue.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "engine/base/strings.h"
#include "engine/base/tokenizer.h"

BoxRecord* BoxList = nullptr;

namespace {

int32_t Fail(BoxResult& result, int32_t code, int32_t line, const char* format, ...)
    __attribute__((format(printf, 4, 5)));
int32_t Fail(BoxResult& result, int32_t code, int32_t line, const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::vsnprintf(result.message, sizeof result.message, format, args);
  va_end(args);
  result.code = code;
  result.line = line;
  return code;
}

int32_t NoMemory(BoxResult& result, int32_t line) { return Fail(result, kBoxNoMemory, line, "Insuficiente memoria."); }

char* CopyString(const char* s) {
  const size_t size = std::strlen(s) + 1;
  auto* copy = static_cast<char*>(std::malloc(size));
  if (copy) std::memcpy(copy, s, size);
  return copy;
}

// Copies what fits of src into dst (size bytes, NUL included).
void CopyCut(char* dst, size_t size, const char* src) {
  // With size 64, a value of 70 characters keeps 63 and the NUL goes to index 63. size must be at
  // least 1, or size - 1 would wrap round.
  const size_t length = std::min(std::strlen(src), size - 1);
  std::memcpy(dst, src, length);
  dst[length] = '\0';
}

// A node with its text behind it, in one zeroed allocation.
template <class T>
T* NewNodeWithText(const char* text, char* T::*field) {
  const size_t length = std::strlen(text);
  // Zeroed memory makes next null, which Append needs to find the list's end later. For "abc" the
  // block is sizeof(T) + 4 bytes, and one free of the node releases its text too.
  auto* node = static_cast<T*>(std::calloc(1, sizeof(T) + length + 1));
  if (node == nullptr) return nullptr;
  char* stored = reinterpret_cast<char*>(node + 1);
  std::memcpy(stored, text, length + 1);
  node->*field = stored;
  return node;
}

template <class T>
void Append(T*& list, T* item) {
  // tail points at the link to be filled, which is the list head itself when the list is empty, so
  // the first item needs no case of its own.
  T** tail = &list;
  while (*tail) tail = &(*tail)->next;
  *tail = item;
}

enum Section { kNoSection, kGeneral, kActions, kConstruction, kSkipped };

// "Construccion" needs its entry although its lines are passed over: without one Header would
// refuse the name and with it the whole text.
constexpr struct {
  const char* name;
  Section section;
} kSections[] = {{"General", kGeneral},
                 {"Acciones", kActions},
                 {"Construccion_Portugues", kConstruction},
                 {"Construccion", kSkipped}};

constexpr struct {
  const char* key;
  int32_t kind;
} kActionKeys[] = {{"JugarNivel", kBoxActionPlayLevel},
                   {"MostrarVideo", kBoxActionShowVideo},
                   {"JugarNivelOculto", kBoxActionPlayHiddenLevel},
                   {"MostrarVideoOculto", kBoxActionShowHiddenVideo}};

// One member's text, token by token; values are raw rest-of-line reads.
class BoxParser {
 public:
  BoxParser(const char* text, const char* member, BoxRecord& box, BoxResult& result)
      : member_(member), box_(box), result_(result) {
    (void)tokens_.Attach(text);
  }

  int32_t Run() {
    for (;;) {
      const int32_t code = Step();
      if (code == kEnd) break;
      if (code != kBoxOk) return code;
    }
    return CheckComplete();
  }

 private:
  // Step's sign that the text is finished. Being positive, it can't be mistaken for kBoxOk, which
  // is 0, or for an error, which is negative.
  static constexpr int32_t kEnd = 1;

  int32_t Invalid(int32_t line) {
    return Fail(result_, kBoxInvalidText, line, "Archivo '%s' inv\xE1lido en 'Cajas_Info.DAT'.", member_);
  }
  int32_t NotAccepted(const char* key, const char* section, int32_t line) {
    return Fail(result_, kBoxInvalidText, line,
                "Token '%s' no aceptado en la secci\xF3n '%s' en el archivo '%s' en 'Cajas_Info.DAT'.", key, section,
                member_);
  }
  int32_t CurrentLine() const {
    int32_t line = 0, column = 0;
    (void)tokens_.GetPosition(&line, &column);
    return line;
  }

  int32_t Step() {
    char token[kBoxValueSize];
    int32_t line = 0;
    // Only peeked, so that Header can read the bracket itself and a skipped section can drop the
    // line from its start.
    const int32_t code = tokens_.PeekToken(token, sizeof token, 0, &line, nullptr);
    if (code == kTokenEnd) return kEnd;
    if (code == kTokenOpenBracket) return Header(line);
    // Lines of [Construccion] are never examined, even when they would not
    // make tokens.
    if (section_ == kSkipped) return SkipRestOfLine(CurrentLine());
    if (code != kTokenName || section_ == kNoSection) return Invalid(line);
    (void)tokens_.NextToken(token, sizeof token, 0, nullptr, nullptr);
    // The next NextToken writes into token again, so the key is set aside first.
    char key[kBoxValueSize];
    std::memcpy(key, token, sizeof key);
    // The bare word needs no "=", so it must be caught before the assignment sign is demanded. It
    // sets the flag even when groups were read before it.
    if (section_ == kConstruction && CompareNoCase(key, kNoChallenge) == 0) {
      box_.noConstruction = 1;
      return SkipRestOfLine(line);
    }
    if (tokens_.NextToken(token, sizeof token, 0, nullptr, nullptr) != kTokenAssign) return Invalid(line);
    char value[kBoxValueSize];
    // An empty value is refused for every key. GeneralKey relies on that, since it takes a
    // non-empty challenge as the mark that the key was already given.
    if (tokens_.ReadLine(value, sizeof value, nullptr, nullptr) != 0 || value[0] == '\0') return Invalid(line);
    switch (section_) {
      case kGeneral: return GeneralKey(key, value, line);
      case kActions: return ActionKey(key, value, line);
      default: return ConstructionKey(key, value, line);
    }
  }

  // "[" name "]" with a known name.
  int32_t Header(int32_t line) {
    char token[kBoxValueSize];
    (void)tokens_.NextToken(token, sizeof token, 0, nullptr, nullptr);
    if (tokens_.NextToken(token, sizeof token, 0, nullptr, nullptr) != kTokenName) return Invalid(line);
    // The name is looked up now because reading "]" overwrites token; section_ changes only once
    // the whole header has proved right.
    Section section = kNoSection;
    for (const auto& entry : kSections) {
      if (CompareNoCase(token, entry.name) == 0) section = entry.section;
    }
    if (section == kNoSection) return Invalid(line);
    if (tokens_.NextToken(token, sizeof token, 0, nullptr, nullptr) != kTokenCloseBracket) return Invalid(line);
    section_ = section;
    return kBoxOk;
  }

  // Reads on to the end of the line, however long it is.
  int32_t SkipRestOfLine(int32_t line) {
    char rest[kBoxValueSize];
    // After kTokenLineTooLong part of the line is still to come, so the loop reads again into the
    // same buffer; a line end and the text's end both finish it.
    for (;;) {
      const int32_t code = tokens_.ReadLine(rest, sizeof rest, nullptr, nullptr);
      if (code == 0 || code == kTokenEnd) return kBoxOk;
      // A control character cannot be passed: the text is refused there.
      if (code != kTokenLineTooLong) return Invalid(line);
    }
  }

  int32_t OwnedPicture(char*& field, const char* value, int32_t line) {
    // A key given twice is refused rather than replaced, which would also lose the first copy. For
    // an icon the slot is already known to be empty.
    if (field != nullptr) return Invalid(line);
    field = CopyString(value);
    return field ? kBoxOk : NoMemory(result_, line);
  }

  int32_t GeneralKey(const char* key, const char* value, int32_t line) {
    if (CompareNoCase(key, "Desafio") == 0) {
      if (box_.challenge[0] != '\0') return Invalid(line);
      CopyCut(box_.challenge, sizeof box_.challenge, value);
      return kBoxOk;
    }
    const struct {
      const char* key;
      char*& field;
    } pictures[] = {{"ImagenCheckPoint", box_.checkPointPicture},
                    {"ImagenCaja", box_.boxPicture},
                    {"ImagenCajaOver", box_.boxOverPicture},
                    {"ImagenCajaClick", box_.boxClickPicture}};
    for (const auto& picture : pictures) {
      if (CompareNoCase(key, picture.key) == 0) return OwnedPicture(picture.field, value, line);
    }
    if (CompareNoCase(key, "ImagenIcono") == 0) {
      // Icons fill the slots from 0 without gaps. With ten stored the search stops at slot 10, and
      // the eleventh "ImagenIcono" is refused.
      int32_t slot = 0;
      while (slot < kBoxIconSlots && box_.iconPictures[slot] != nullptr) ++slot;
      if (slot == kBoxIconSlots) {
        // The literal is split after \xED because a hex escape takes in every hex digit that
        // follows, and the "c" of "conos" is one.
        return Fail(result_, kBoxTooManyIcons, line,
                    "No se aceptan m\xE1s de 10 \xED"
                    "conos en la secci\xF3n 'General' en el archivo '%s' en 'Cajas_Info.DAT'.",
                    member_);
      }
      return OwnedPicture(box_.iconPictures[slot], value, line);
    }
    return NotAccepted(key, "General", line);
  }

  int32_t ActionKey(const char* key, const char* value, int32_t line) {
    for (const auto& entry : kActionKeys) {
      if (CompareNoCase(key, entry.key) != 0) continue;
      BoxAction* action = NewNodeWithText(value, &BoxAction::text);
      if (action == nullptr) return NoMemory(result_, line);
      action->kind = entry.kind;
      Append(box_.actions, action);
      return kBoxOk;
    }
    return NotAccepted(key, "Acciones", line);
  }

  int32_t ConstructionKey(const char* key, const char* value, int32_t line) {
    // A video belongs to the group started last, so the end of the list is found first; last stays
    // null until a "Grupo" line has been read.
    ConstructionGroup* last = box_.groups;
    while (last != nullptr && last->next != nullptr) last = last->next;
    if (CompareNoCase(key, "Grupo") == 0) {
      // Checked only when the next group starts: a last group without video
      // is accepted.
      if (last != nullptr && last->videos == nullptr) {
        // "Grupo=A" followed at once by "Grupo=B" stops here at the second line: A's video list is
        // still null.
        return Fail(result_, kBoxEmptyGroup, line,
                    "Archivo '%s' tiene un grupo de construcci\xF3n sin videos en 'Cajas_Info.DAT'.", member_);
      }
      ConstructionGroup* group = NewNodeWithText(value, &ConstructionGroup::name);
      if (group == nullptr) return NoMemory(result_, line);
      Append(box_.groups, group);
      return kBoxOk;
    }
    if (CompareNoCase(key, "Video") == 0) {
      if (last == nullptr) {
        return Fail(result_, kBoxVideoWithoutGroup, line,
                    "Archivo '%s' tiene un video de construcci\xF3n sin grupo en 'Cajas_Info.DAT'.", member_);
      }
      char title[kVideoTitleSize], file[kVideoFileSize];
      if (!SplitVideoValue(value, title, file)) return Invalid(line);
      return AddVideoToList(&last->videos, title, file) ? kBoxOk : NoMemory(result_, line);
    }
    return NotAccepted(key, "Construccion", line);
  }

  int32_t CheckComplete() {
    // Only the [General] keys are required. Icons fill from slot 0, so the first slot tells
    // whether there is at least one.
    bool complete = box_.challenge[0] != '\0' && box_.checkPointPicture && box_.boxPicture && box_.boxOverPicture &&
                    box_.boxClickPicture && box_.iconPictures[0];
    if (!complete) return Invalid(CurrentLine());
    // A box that names no group has no building videos either: the build
    // selection must not list it, or it would hand out a group that is not
    // there.
    if (box_.groups == nullptr) box_.noConstruction = 1;
    return kBoxOk;
  }

  CTokenizer tokens_;
  const char* member_;
  BoxRecord& box_;
  BoxResult& result_;
  Section section_ = kNoSection;
};

void FreeBoxList(BoxRecord*& list) {
  while (BoxRecord* box = list) {
    list = box->next;
    FreeBoxRecord(*box);
    std::free(box);
  }
}

}  // namespace

int32_t ParseBoxText(const char* text, const char* memberName, BoxRecord& box, BoxResult& result) {
  // Clears what an earlier call left in result. The box is not cleared here: the tests for
  // repeated keys take a filled field as already given, so leftovers in it would be refused as
  // duplicates.
  result = BoxResult{};
  BoxParser parser(text, memberName, box, result);
  return parser.Run();
}

void FreeBoxRecord(BoxRecord& box) {
  for (char** name : {&box.checkPointPicture, &box.boxPicture, &box.boxOverPicture, &box.boxClickPicture}) {
    std::free(*name);
    *name = nullptr;
  }
  for (char*& icon : box.iconPictures) {
    std::free(icon);
    icon = nullptr;
  }
  while (BoxAction* action = box.actions) {
    box.actions = action->next;
    std::free(action);
  }
  while (ConstructionGroup* group = box.groups) {
    box.groups = group->next;
    // Videos go before their group, which holds the only pointer to them.
    FreeVideoList(&group->videos);
    std::free(group);
  }
}

void FreeBoxCatalogue() { FreeBoxList(BoxList); }

int32_t CountBoxes() {
  int32_t count = 0;
  for (const BoxRecord* box = BoxList; box != nullptr; box = box->next) ++count;
  return count;
}

BoxRecord* BoxAt(int32_t position) {
  if (position < 1) return nullptr;
  BoxRecord* box = BoxList;
  // Position 3 takes two steps from the head. A position past the end runs off the list and
  // answers null.
  for (int32_t i = 1; box != nullptr && i < position; ++i) box = box->next;
  return box;
}

int32_t CountGroups(const BoxRecord& box) {
  int32_t count = 0;
  for (const ConstructionGroup* g = box.groups; g != nullptr; g = g->next) ++count;
  return count;
}

ConstructionGroup* GroupAt(BoxRecord* box, int32_t position) {
  if (box == nullptr || position < 1) return nullptr;
  ConstructionGroup* group = box->groups;
  for (int32_t i = 1; group != nullptr && i < position; ++i) group = group->next;
  return group;
}

bool SplitVideoValue(const char* value, char (&title)[kVideoTitleSize], char (&file)[kVideoFileSize]) {
  (void)GetStringField(title, sizeof title, value, 1, ",", "\"", " \t", 1);
  (void)GetStringField(file, sizeof file, value, 2, ",", "\"", " \t", 1);
  return title[0] != '\0' && file[0] != '\0';
}

int AddVideoToList(VideoNode** list, const char* title, const char* file) {
  // The file name lies behind the node at full length, while the title has a fixed array inside it
  // and is cut.
  VideoNode* node = NewNodeWithText(file, &VideoNode::file);
  if (node == nullptr) return 0;
  CopyCut(node->title, sizeof node->title, title);
  Append(*list, node);
  return 1;
}

void FreeVideoList(VideoNode** list) {
  while (VideoNode* node = *list) {
    *list = node->next;
    std::free(node);
  }
}
