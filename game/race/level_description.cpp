/*
 * Turns a level's text files into TrackData and element groups, loading many of the named pictures
 * as it reads. ParseLevelInfo runs an InfoParser, which takes key sections token by token and
 * value sections as raw lines handed to the parse functions. ParseGroupFile fills a group made by
 * AddElementGroup. Pictures come through the functions in State, which must be set before parsing
 * because the defaults load nothing. Records are linked into the track before their pictures load,
 * so FreeLevelInfo can also clear up after a failed parse.
 */
#include "game/race/level_description.h"

#include <climits>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "engine/base/strings.h"
#include "engine/base/tokenizer.h"
#include "engine/graphics/driver_table.h"

namespace {

// Formats into a fixed buffer; a text that does not fit is cut.
void FormatText(char* out, size_t size, const char* format, ...) __attribute__((format(printf, 3, 4)));
void FormatText(char* out, size_t size, const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::vsnprintf(out, size, format, args);
  va_end(args);
}

constexpr char kSeparators[] = ",";
constexpr char kQuotes[] = "\"";
constexpr char kBlanks[] = " \t";
constexpr int32_t kFieldMax = kLevelLineMax;
constexpr int32_t kAppendPosition = 0x7FFFFFFF;
// Speeds in the text are multiplied by this for the race: 50 becomes 34.1297, the speed a crashed
// plane keeps at 50 km/h.
constexpr double kSpeedScale = 0.682594;
constexpr double kInertiaScale = 0.8333333;
constexpr int32_t kFlyingMinSpeed = 47;

// Without imports no picture can be recorded or found.
ImageHandle NoLoad(const char*, uint32_t) { return 0; }
int NoImage(const char*) { return 0; }
int32_t NoHeight(ImageHandle) { return 0; }
void NoHotSpot(ImageHandle, int, int) {}
// The defaults are real functions, so the parser can call through State.images without checking
// for null.
constexpr LevelImageImports kNoImports = {NoLoad, NoImage, NoHeight, NoHotSpot};

struct DescriptionState {
  LevelImageImports images = kNoImports;
  bool importsSet = false;
};
DescriptionState State;

int32_t Fail(LevelResult& result, int32_t code, const char* format, ...) __attribute__((format(printf, 3, 4)));
// Returns the code it stores, so a caller can report and leave in one statement. A message too
// long for the buffer is cut.
int32_t Fail(LevelResult& result, int32_t code, const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::vsnprintf(result.message, sizeof result.message, format, args);
  va_end(args);
  result.code = code;
  return code;
}

// A plain comparison also works for accented letters, whose bytes can be negative as char and are
// not valid arguments for isdigit.
bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// Decimal prefix: blanks, a sign, digits up to the first other character;
// held inside int32 so that a long number is simply out of every range.
int32_t ReadIntegerPrefix(const char* s) {
  while (IsBlank(*s)) ++s;
  bool negative = false;
  if (*s == '-' || *s == '+') negative = *s++ == '-';
  int64_t value = 0;
  for (; IsDigit(*s); ++s) {
    value = value * 10 + (*s - '0');
    // Capping after each digit keeps the 64-bit value from overflowing however long the text is:
    // 99999999999 reads as 2147483647. Text without leading digits reads as 0, and "12abc" as 12.
    if (value > INT32_MAX) value = INT32_MAX;
  }
  return static_cast<int32_t>(negative ? -value : value);
}

// Digits, then blanks, one optional '%', blanks, and nothing else.
bool ReadPercent(const char* s, int32_t* value, bool* hasPercent) {
  // Signs and leading blanks are refused here, unlike in ReadIntegerPrefix. "50", "50%" and "50 %"
  // are accepted, "50%x" is not. On failure *value keeps what it had.
  if (!IsDigit(*s)) return false;
  int64_t v = 0;
  for (; IsDigit(*s); ++s) {
    v = v * 10 + (*s - '0');
    if (v > INT32_MAX) v = INT32_MAX;
  }
  if (*s != '\0' && *s != '%' && *s != ' ') return false;
  while (IsBlank(*s)) ++s;
  *hasPercent = *s == '%';
  if (*hasPercent) ++s;
  while (IsBlank(*s)) ++s;
  if (*s != '\0') return false;
  *value = static_cast<int32_t>(v);
  return true;
}

void TrimmedField(char* out, const char* line, int field) {
  // Fields are counted from 1, and out must hold kFieldMax bytes. This helper and SqueezedField
  // differ only in the last argument.
  GetStringField(out, kFieldMax, line, field, kSeparators, kQuotes, kBlanks, 1);
}
void SqueezedField(char* out, const char* line, int field) {
  GetStringField(out, kFieldMax, line, field, kSeparators, kQuotes, kBlanks, 0);
}

char* CopyString(const char* s) {
  const size_t size = std::strlen(s) + 1;
  auto* copy = static_cast<char*>(std::malloc(size));
  // Null means no memory. The copy comes from malloc, and FreeLevelInfo releases it with free.
  if (copy) std::memcpy(copy, s, size);
  return copy;
}

void FreeHandle(ImageHandle& image) {
  // The handle is set to 0 afterwards, so a second call does nothing. The driver function may be
  // absent, in which case only the handle is cleared.
  if (image > 0 && GraphicsDriverTable.FreeImage != nullptr) (void)GraphicsDriverTable.FreeImage(&image);
  image = 0;
}

// Records the numbered pictures "%s%ld", 1 to count.
int32_t LoadNumbered(const char* base, ImageHandle* handles, int count, uint32_t flags, int32_t code,
                     LevelResult& result) {
  char name[kFieldMax + 16];
  for (int n = 1; n <= count; ++n) {
    FormatText(name, sizeof name, "%s%d", base, n);
    handles[n - 1] = State.images.loadImage(name, flags);
    if (handles[n - 1] <= 0) {
      // A failed slot is set to 0 so that FreeHandle skips it. The pictures before it stay loaded
      // and belong to the track.
      handles[n - 1] = 0;
      return Fail(result, code, "No puedo cargar im\xE1gen '%s'.", name);
    }
  }
  return kLevelOk;
}

// Five pictures "%s%ld", each falling back to "%s_%ld".
int32_t LoadFiveWithFallback(const char* base, ImageHandle* handles, int32_t code, LevelResult& result) {
  char name[kFieldMax + 16];
  for (int n = 1; n <= 5; ++n) {
    FormatText(name, sizeof name, "%s%d", base, n);
    handles[n - 1] = State.images.loadImage(name, kLevelImageFlags);
    if (handles[n - 1] > 0) continue;
    // For the base "recta", the second picture is tried as "recta2" and then as "recta_2". If both
    // fail, the message names the second form.
    FormatText(name, sizeof name, "%s_%d", base, n);
    handles[n - 1] = State.images.loadImage(name, kLevelImageFlags);
    if (handles[n - 1] > 0) continue;
    handles[n - 1] = 0;
    return Fail(result, code, "No puedo cargar im\xE1gen '%s'.", name);
  }
  return kLevelOk;
}

// ---- value lines ----------------------------------------------------------

constexpr struct {
  // ParsePlayerVehicle uses kind 0 for an unknown word, so the kinds in this table must not be 0.
  const char* word;
  int32_t kind;
} kVehicleWords[] = {{"AUTO", kVehicleAuto},
                     {"AUTOF1", kVehicleAutoF1},
                     {"BARCO", kVehicleBarco},
                     {"AVION", kVehicleAvion},
                     {"NAVE", kVehicleNave}};

constexpr struct {
  // Here too 0 stands for an unknown word, and a behaviour must stay below 256 because it is
  // packed into the low byte.
  const char* word;
  int32_t behaviour;
} kBehaviourWords[] = {{"choque", kElementChoque},
                       {"recoger", kElementRecoger},
                       {"disminuyevelocidad", kElementDisminuyeVelocidad},
                       {"movimientobrusco", kElementMovimientoBrusco}};

// kLevelOk, -1 for a line that breaks the rules, or an image failure code.
constexpr int32_t kRejected = -1;

// The fields are picture base, speed, response, inertia and kind. "auto,200,50%,30%,AUTO" gives a
// top speed of 136, response 50, steering inertia 75 and minimum speed 0. The track is not changed
// until all the values have been accepted.
int32_t ParsePlayerVehicle(TrackData& track, const char* value, LevelResult& result) {
  char base[kFieldMax], field[kFieldMax];
  TrimmedField(base, value, 1);
  TrimmedField(field, value, 2);
  const int32_t speed = ReadIntegerPrefix(field);
  if (speed < 1 || speed > 400) return kRejected;
  const auto maxSpeed = static_cast<int32_t>(speed * kSpeedScale);
  // The rules divide by the top speed: a speed that comes out 0 is refused.
  if (maxSpeed < 1) return kRejected;
  int32_t response = 0, inertia = 0;
  bool percent = false;
  TrimmedField(field, value, 3);
  if (!ReadPercent(field, &response, &percent) || response < 1 || response > 100) return kRejected;
  TrimmedField(field, value, 4);
  // Inertia may be left empty and then counts as 0, which gives the full 100 below; 100% gives 16.
  if (field[0] != '\0' && (!ReadPercent(field, &inertia, &percent) || inertia > 100)) return kRejected;
  TrimmedField(field, value, 5);
  int32_t kind = 0;
  for (const auto& word : kVehicleWords) {
    // Whole words are compared, so "AUTOF1" does not match "AUTO".
    if (CompareNoCase(field, word.word) == 0) kind = word.kind;
  }
  if (kind == 0) return kRejected;
  track.maxSpeed = maxSpeed;
  track.steerResponse = response;
  track.steerInertia = static_cast<int32_t>(100 - inertia * kInertiaScale);
  track.vehicleKind = kind;
  track.minSpeed = (kind == kVehicleAvion || kind == kVehicleNave) ? kFlyingMinSpeed : 0;
  return LoadNumbered(base, track.vehicleImages, 5, kLevelImageFlags, kLevelNoMemory, result);
}

int CountTrailingDigits(const char* name) {
  // "humo01" gives 2 and "humo" gives 0. The count serves as the zero-padded width of the frame
  // numbers.
  int n = 0;
  for (size_t i = std::strlen(name); i > 0 && IsDigit(name[i - 1]); --i) ++n;
  return n;
}

// The frame names of a picture: base alone (digits 0), or base and a number
// of `digits` digits counted from 1 while the archive holds it (at least 1).
int32_t CountFrames(const char* base, int digits) {
  if (digits == 0) return 1;
  char name[kFieldMax + 16];
  int32_t count = 0;
  for (;;) {
    // With two digits the names run "humo01", "humo02" and so on. The width is a minimum, so 99 is
    // followed by "humo100". The first gap ends the count.
    FormatText(name, sizeof name, "%s%0*d", base, digits, count + 1);
    if (!State.images.imageExists(name)) break;
    ++count;
  }
  // A picture that is not in the archive still counts as one frame, so the later load fails and
  // can report its name.
  return count < 1 ? 1 : count;
}

void FrameName(char* out, size_t size, const char* base, int digits, int32_t frame) {
  if (digits == 0) {
    FormatText(out, size, "%s", base);
  } else {
    // Must build the same names as CountFrames, or frames that were counted could not be loaded.
    FormatText(out, size, "%s%0*d", base, digits, frame);
  }
}

template <class T>
void Append(T*& list, T* item) {
  // Walking the address of the link keeps the order of the text and needs no special case for an
  // empty list. The item's own next must be null, as calloc leaves it.
  T** tail = &list;
  while (*tail) tail = &(*tail)->next;
  *tail = item;
}

int32_t ParseTrackElement(TrackData& track, const char* line, LevelResult& result) {
  // Two bytes more than a field, so that a "1" can be added to the longest name below.
  char name[kFieldMax + 2], field[kFieldMax];
  SqueezedField(name, line, 1);
  TrimmedField(field, line, 2);
  const int32_t quantity = ReadIntegerPrefix(field);
  // The limit also keeps the packed value small: 10000 * 256 plus a behaviour fits easily into 32
  // bits.
  if (quantity < 1 || quantity > 10000) return kRejected;
  TrimmedField(field, line, 3);
  int32_t behaviour = 0;
  for (const auto& word : kBehaviourWords) {
    if (CompareNoCase(field, word.word) == 0) behaviour = word.behaviour;
  }
  if (behaviour == 0) return kRejected;
  int32_t pickups = 0;
  if (behaviour == kElementRecoger) {
    TrimmedField(field, line, 4);
    pickups = ReadIntegerPrefix(field);
    // The goal may not exceed the number of pieces, since it could then not be reached.
    if (pickups < 1 || pickups > quantity) return kRejected;
  }
  // A name without digits whose first frame is "name1" is counted from there.
  size_t length = std::strlen(name);
  if (length > 0 && !IsDigit(name[length - 1])) {
    char first[kFieldMax + 2];
    FormatText(first, sizeof first, "%s1", name);
    // length + 2 takes in the added "1" and the terminator. "moneda" thus becomes "moneda1" if
    // that picture exists, and is then counted as a numbered series.
    if (State.images.imageExists(first)) std::memcpy(name, first, length + 2);
  }
  const int digits = CountTrailingDigits(name);
  // The digits are cut off and just their number is kept, so frames start at 1 whatever number was
  // written: "barril07" loads from "barril01".
  name[std::strlen(name) - static_cast<size_t>(digits)] = '\0';
  const int32_t frames = CountFrames(name, digits);

  auto* element = static_cast<TrackElement*>(std::calloc(1, sizeof(TrackElement)));
  auto* handles = static_cast<ImageHandle*>(std::calloc(static_cast<size_t>(frames), sizeof(ImageHandle)));
  if (element == nullptr || handles == nullptr) {
    // Either allocation may have failed, and free accepts null, so both are released without
    // asking which.
    std::free(element);
    std::free(handles);
    return Fail(result, kLevelElementNoMemory, "Insuficiente memoria.");
  }
  element->behaviourAndQuantity = quantity * 256 + behaviour;
  element->pickupsNeeded = pickups;
  element->frameCount = frames;
  element->frames = handles;
  // Linked with its frame count set and its handles zeroed, so a failed load below leaves an
  // element that FreeLevelInfo can release.
  Append(track.elements, element);
  char frameName[kFieldMax + 16];
  for (int32_t f = 0; f < frames; ++f) {
    FrameName(frameName, sizeof frameName, name, digits, f + 1);
    handles[f] = State.images.loadImage(frameName, kLevelImageFlags);
    if (handles[f] <= 0) {
      handles[f] = 0;
      return Fail(result, kLevelElementImageFailed, "No puedo cargar im\xE1gen '%s'.", frameName);
    }
  }
  return kLevelOk;
}

int32_t AddRoadPiece(TrackData& track, const char* line, LevelResult& result) {
  auto* piece = static_cast<RoadPiece*>(std::calloc(1, sizeof(RoadPiece)));
  if (piece == nullptr) return Fail(result, kLevelRoadNoMemory, "Insuficiente memoria.");
  // The piece enters the list before its textures load, so a failure part way leaves it reachable
  // for FreeLevelInfo. The whole line is the picture base; no fields are split off.
  Append(track.roadPieces, piece);
  return LoadFiveWithFallback(line, piece->textures, kLevelRoadImageFailed, result);
}

int32_t ParseOpponentType(TrackData& track, const char* line, LevelResult& result) {
  char base[kFieldMax], field[kFieldMax];
  TrimmedField(base, line, 1);
  TrimmedField(field, line, 2);
  const int32_t speed = ReadIntegerPrefix(field);
  if (speed < 0 || speed > 400) return kRejected;
  TrimmedField(field, line, 3);
  int32_t share = 0;
  bool percent = false;
  if (!ReadPercent(field, &share, &percent) || share < 1 || share > 100) return kRejected;
  auto* type = static_cast<OpponentType*>(std::calloc(1, sizeof(OpponentType)));
  if (type == nullptr) return Fail(result, kLevelOpponentNoMemory, "Insuficiente memoria.");
  // Stored as written, without kSpeedScale, unlike the player's top speed. A speed of 0 is
  // allowed.
  type->speed = speed;
  type->share = share;
  Append(track.opponentTypes, type);
  return LoadFiveWithFallback(base, type->images, kLevelOpponentImageFailed, result);
}

int32_t AddGroupName(CQZObjectContainer& names, const char* name, LevelResult& result) {
  const auto size = static_cast<int32_t>(std::strlen(name) + 1);
  // The size includes the terminator, so the stored block can be read as a string.
  const int index = names.Add(0, 0, size, kAppendPosition);
  if (index < 0) return Fail(result, kLevelNoMemory, "Insuficiente memoria.");
  std::memcpy(names.GetData(index), name, static_cast<size_t>(size));
  return kLevelOk;
}

// ---- InfoPista.txt --------------------------------------------------------

enum Section { kNoSection, kGeneral, kPresentacion, kElementos, kPistas, kAutosMalos, kGrupos };

constexpr struct {
  const char* name;
  Section section;
} kSections[] = {{"General", kGeneral}, {"Presentacion", kPresentacion}, {"ElementosEnPista", kElementos},
                 {"Pistas", kPistas},   {"AutosMalos", kAutosMalos},     {"Grupos", kGrupos}};

// The member pointer lets one loop in GeneralKey check and store all numeric keys. Both bounds are
// allowed values.
struct NumberKey {
  const char* key;
  int32_t TrackData::*field;
  int32_t low, high;
};
constexpr NumberKey kNumberKeys[] = {
    {"LimiteTiempo", &TrackData::timeLimitSeconds, 0, 10000},
    {"PorcentajeCurvas", &TrackData::curvePercent, 0, 100},
    {"PorcentajeSubidasYBajadas", &TrackData::slopePercent, 0, 100},
    {"PorcentajeAmplitudCurvas", &TrackData::curveAmplitude, 0, 100},
    {"PorcentajeAmplitudSubidasYBajadas", &TrackData::slopeAmplitude, 0, 100},
    {"CantidadAutosMalos", &TrackData::opponentCount, 1, 200},
    {"CantidadEnemigosAMatar", &TrackData::killGoal, 0, 200},
};

// What the text has given so far, for the requirements at its end.
struct Seen {
  // The flags both refuse a repeated key and tell CheckComplete which required keys were given.
  bool sky = false, music = false, accel = false, dirt = false, vehicle = false;
};

class InfoParser {
 public:
  InfoParser(const char* text, const char* archive, TrackData& track, CQZObjectContainer& names, LevelResult& result)
      : archive_(archive), track_(track), names_(names), result_(result) {
    (void)tokens_.Attach(text);
  }

  int32_t Run() {
    for (;;) {
      // The mode is chosen anew for each line, because a header changes section_. Before the first
      // header, lines are read raw.
      int32_t code = section_ == kGeneral || section_ == kPresentacion ? KeyLine() : RawLine();
      if (code == kEnd) break;
      if (code != kLevelOk) return code;
    }
    return CheckComplete();
  }

 private:
  // Must differ from kLevelOk and from the failure codes, since all of them come back through the
  // same return value. Run turns it into the final check.
  static constexpr int32_t kEnd = 1;

  int32_t Invalid(int32_t line) {
    return Fail(result_, kLevelInvalidText, "Archivo InfoPista.txt inv\xE1lido en '%s' cerca de la linea %d.", archive_,
                line);
  }
  int32_t CurrentLine() const {
    int32_t line = 0, column = 0;
    (void)tokens_.GetPosition(&line, &column);
    return line;
  }

  // "[" name "]" on a trimmed line.
  int32_t Header(const char* line, int32_t number) {
    const size_t length = std::strlen(line);
    // The length test refuses a lone "[". For "[ Pistas ]", the 8 characters between the brackets
    // are copied and trimmed to "Pistas". Sections may come in any order, and one may be opened
    // again.
    if (length < 2 || line[length - 1] != ']') return Invalid(number);
    char name[kLevelLineMax];
    FormatText(name, sizeof name, "%.*s", static_cast<int>(length - 2), line + 1);
    TrimString(name, sizeof name, name);
    for (const auto& entry : kSections) {
      if (CompareNoCase(name, entry.name) == 0) {
        section_ = entry.section;
        sectionName_ = entry.name;
        return kLevelOk;
      }
    }
    return Invalid(number);
  }

  // One raw line; in the value sections, or before any section.
  int32_t RawLine() {
    char line[kLevelLineMax];
    // Taken before the read, which moves the position on, so an error names the line it is about.
    const int32_t number = CurrentLine();
    const int32_t code = tokens_.ReadLine(line, sizeof line, nullptr, nullptr);
    if (code == kTokenEnd) return kEnd;
    if (code != 0) return Invalid(number);
    TrimString(line, sizeof line, line);
    if (line[0] == '\0') return kLevelOk;
    if (line[0] == '[') return Header(line, number);
    // Stays rejected when no section is open, so a value line ahead of the first header is
    // invalid.
    int32_t parsed = kRejected;
    switch (section_) {
      case kElementos: parsed = ParseTrackElement(track_, line, result_); break;
      case kPistas: parsed = AddRoadPiece(track_, line, result_); break;
      case kAutosMalos: parsed = ParseOpponentType(track_, line, result_); break;
      case kGrupos: parsed = AddGroupName(names_, line, result_); break;
      default: break;
    }
    return parsed == kRejected ? Invalid(number) : parsed;
  }

  // The raw rest of the line, trimmed; empty is refused.
  int32_t StringValue(char* value, int32_t number) {
    if (tokens_.ReadLine(value, kLevelLineMax, nullptr, nullptr) != 0) return Invalid(number);
    TrimString(value, kLevelLineMax, value);
    return value[0] == '\0' ? Invalid(number) : kLevelOk;
  }

  int32_t KeyLine() {
    char token[kLevelLineMax];
    int32_t line = 0;
    // The token is only peeked at, so that a header's bracket is still there when RawLine reads
    // the line as a whole.
    int32_t code = tokens_.PeekToken(token, sizeof token, 0, &line, nullptr);
    if (code == kTokenEnd) return kEnd;
    if (code == kTokenOpenBracket) return RawLine();
    if (code != kTokenName) return Invalid(line);
    (void)tokens_.NextToken(token, sizeof token, 0, &line, nullptr);
    char key[kLevelLineMax];
    // The key needs its own copy, because token is overwritten by the reads that follow.
    std::memcpy(key, token, sizeof key);
    // Plain Video and Audio keys are skipped to the end of their line without asking for a "=".
    // The keys with a language suffix are the ones stored.
    if (section_ == kPresentacion && (CompareNoCase(key, "Video") == 0 || CompareNoCase(key, "Audio") == 0)) {
      (void)tokens_.ReadLine(token, sizeof token, nullptr, nullptr);
      return kLevelOk;
    }
    if (tokens_.NextToken(token, sizeof token, 0, nullptr, nullptr) != kTokenAssign) return Invalid(line);
    return section_ == kGeneral ? GeneralKey(key, line) : PresentationKey(key, line);
  }

  int32_t Unknown(const char* key) {
    return Fail(result_, kLevelInvalidText,
                "Token '%s' no aceptado en la secci\xF3n '%s' en el archivo InfoPista.txt de '%s'.", key, sectionName_,
                archive_);
  }

  int32_t GeneralKey(const char* key, int32_t line) {
    char token[kLevelLineMax];
    for (const NumberKey& number : kNumberKeys) {
      if (CompareNoCase(key, number.key) != 0) continue;
      if (tokens_.NextToken(token, sizeof token, 0, nullptr, nullptr) != kTokenInteger) return Invalid(line);
      const int32_t value = ReadIntegerPrefix(token);
      if (value < number.low || value > number.high) {
        return Fail(result_, kLevelValueRefused,
                    "Valor del token '%s' no aceptado en la secci\xF3n 'General' en el archivo InfoPista.txt de "
                    "'%s'.",
                    number.key, archive_);
      }
      // A number given twice is simply replaced by the later one, while a repeated text key is
      // refused.
      track_.*number.field = value;
      return kLevelOk;
    }
    struct StringKey {
      const char* key;
      bool* seen;
    };
    // Each flag's address also identifies its key: the comparisons below use it to choose what to
    // do with the value.
    const StringKey strings[] = {{"ImagenFondo", &seen_.sky},
                                 {"AudioFondo", &seen_.music},
                                 {"EfectoAceleracion", &seen_.accel},
                                 {"EfectoArrastreEnTierra", &seen_.dirt},
                                 {"AutoJugador", &seen_.vehicle}};
    for (const StringKey& entry : strings) {
      if (CompareNoCase(key, entry.key) != 0) continue;
      char value[kLevelLineMax];
      // A repeat would load over the first value's handles or string, and these could no longer be
      // freed.
      if (*entry.seen) return Invalid(line);
      // StringValue has already filled in the result, so its code is passed on.
      if (StringValue(value, line) != kLevelOk) return result_.code;
      *entry.seen = true;
      if (entry.seen == &seen_.sky) return LoadSky(value);
      if (entry.seen == &seen_.accel) return LoadTrackEffect(value, track_.accelEffectImages);
      if (entry.seen == &seen_.dirt) return LoadTrackEffect(value, track_.dirtEffectImages);
      if (entry.seen == &seen_.vehicle) {
        const int32_t parsed = ParsePlayerVehicle(track_, value, result_);
        return parsed == kRejected ? Invalid(line) : parsed;
      }
      // AudioFondo is the one key left at this point.
      track_.musicFile = CopyString(value);
      return track_.musicFile ? kLevelOk : Fail(result_, kLevelNoMemory, "Insuficiente memoria.");
    }
    return Unknown(key);
  }

  int32_t PresentationKey(const char* key, int32_t line) {
    struct StringKey {
      const char* key;
      char* TrackData::*field;
      const char* suffix;
    };
    constexpr StringKey strings[] = {{"ImagenFondo", &TrackData::briefingPicture, "_portugues"},
                                     {"Video_Portugues", &TrackData::briefingVideo, ""},
                                     {"Audio_Portugues", &TrackData::briefingVoice, ""}};
    for (const StringKey& entry : strings) {
      if (CompareNoCase(key, entry.key) != 0) continue;
      char value[kLevelLineMax + 16];
      // A filled field marks a repeat, so these pointers must be null in the track when parsing
      // starts.
      if (track_.*entry.field != nullptr) return Invalid(line);
      if (StringValue(value, line) != kLevelOk) return result_.code;
      // The 16 spare bytes of value make room for the suffix: "foto" becomes "foto_portugues".
      std::strcat(value, entry.suffix);
      track_.*entry.field = CopyString(value);
      return track_.*entry.field ? kLevelOk : Fail(result_, kLevelNoMemory, "Insuficiente memoria.");
    }
    return Unknown(key);
  }

  // Three pictures "%s\fondo%ld", drawn upward from their bottom-left corner.
  int32_t LoadSky(const char* folder) {
    char name[kLevelLineMax + 16];
    for (int n = 1; n <= 3; ++n) {
      FormatText(name, sizeof name, "%s\\fondo%d", folder, n);
      ImageHandle& image = track_.skyImages[n - 1];
      image = State.images.loadImage(name, kLevelBackdropFlags);
      if (image <= 0) {
        image = 0;
        return Fail(result_, kLevelNoMemory, "No puedo cargar im\xE1gen '%s'.", name);
      }
      // The hot spot goes on the bottom row: a picture 200 high gets y = 199.
      State.images.setHotSpot(image, 0, State.images.imageHeight(image) - 1);
    }
    return kLevelOk;
  }

  int32_t LoadTrackEffect(const char* base, ImageHandle* images) {
    return LoadNumbered(base, images, 3, kLevelBackdropFlags, kLevelNoMemory, result_);
  }

  int32_t CheckComplete() {
    // The three numbers count as given once they are not negative, so the caller must hand in a
    // track that starts with negative values there. The amplitudes, the opponent count, the kill
    // goal and the track elements are not required.
    const bool complete = track_.timeLimitSeconds >= 0 && track_.curvePercent >= 0 && track_.slopePercent >= 0 &&
                          names_.GetCount() > 0 && track_.opponentTypes != nullptr && seen_.sky && seen_.vehicle &&
                          seen_.accel && seen_.dirt && track_.briefingPicture && track_.briefingVideo &&
                          track_.briefingVoice && track_.roadPieces != nullptr && seen_.music;
    return complete ? kLevelOk : Invalid(CurrentLine());
  }

  CTokenizer tokens_;
  const char* archive_;
  TrackData& track_;
  CQZObjectContainer& names_;
  LevelResult& result_;
  Section section_ = kNoSection;
  const char* sectionName_ = "";
  Seen seen_;
};

}  // namespace

void SetLevelImageImports(const LevelImageImports& imports) {
  // The whole set is replaced, and its functions are called without a null check, so all four must
  // be filled in.
  State.images = imports;
  State.importsSet = true;
}
void ClearLevelImageImports() {
  State.images = kNoImports;
  State.importsSet = false;
}
bool LevelImageImportsSet() { return State.importsSet; }

ImageHandle LoadLevelImage(const char* entry, uint32_t flags) {
  const ImageHandle image = State.images.loadImage(entry, flags);
  // Failures below 0 are turned into 0, so callers have a single value to test.
  return image > 0 ? image : 0;
}

int32_t CountImageFrames(const char* base, int digits) { return CountFrames(base, digits); }

int32_t LevelNumberOf(const char* levelName) {
  int64_t number = 0;
  for (const char* s = levelName; *s; ++s) {
    if (!IsDigit(*s)) continue;
    // Digits are joined wherever they stand: "nivel12" and "n1v2" both give 12. A name without
    // digits gives 0, and a long number stops at the largest int32.
    number = number * 10 + (*s - '0');
    if (number > INT32_MAX) number = INT32_MAX;
  }
  return static_cast<int32_t>(number);
}

int32_t ParseLevelInfo(const char* text, const char* archiveName, TrackData& track, CQZObjectContainer& groupNames,
                       LevelResult& result) {
  // Clears the code and message of an earlier call, so that success leaves no old text behind.
  result = LevelResult{};
  InfoParser parser(text, archiveName, track, groupNames, result);
  return parser.Run();
}

// ---- group files ----------------------------------------------------------

namespace {

// "word", blanks, '=', blanks: the value behind, or null.
const char* ValueAfter(const char* line, const char* word) {
  const int length = static_cast<int>(std::strlen(word));
  if (CompareNoCaseN(line, word, length) != 0) return nullptr;
  const char* s = line + length;
  while (IsBlank(*s)) ++s;
  // Requiring "=" right after the word and blanks also rejects longer words: in "imagenes = x",
  // the character behind "imagen" is "e". An empty value comes back as an empty string, not as
  // null.
  if (*s != '=') return nullptr;
  ++s;
  while (IsBlank(*s)) ++s;
  return s;
}

bool ParseGroupImage(ElementGroup& group, const char* value) {
  char name[kFieldMax], pattern[kFieldMax], count[kFieldMax], spacing[kFieldMax];
  SqueezedField(name, value, 1);
  SqueezedField(pattern, value, 2);
  SqueezedField(count, value, 3);
  SqueezedField(spacing, value, 4);
  // The pattern needs exactly one character per column: ".", "-" or "X", with a small "x" accepted
  // and stored as a capital.
  if (name[0] == '\0' || std::strlen(pattern) != kPatternColumns) return false;
  for (int c = 0; c < kPatternColumns; ++c) {
    const char p = pattern[c] == 'x' ? 'X' : pattern[c];
    if (p != '.' && p != '-' && p != 'X') return false;
    pattern[c] = p;
  }
  int32_t number = 0;
  bool percent = false;
  const size_t countLength = std::strlen(count);
  if (countLength < 1 || countLength > 5 || !ReadPercent(count, &number, &percent) || number < 1) return false;
  if (percent && number > 100) return false;
  const size_t spacingLength = std::strlen(spacing);
  // Spacing may be left empty and is then stored as 0; otherwise it is one to five digits without
  // sign or percent.
  if (spacingLength > 5) return false;
  for (size_t i = 0; i < spacingLength; ++i) {
    if (!IsDigit(spacing[i])) return false;
  }
  const int digits = CountTrailingDigits(name);
  const size_t kept = std::strlen(name) - static_cast<size_t>(digits);
  name[kept] = '\0';
  // The record and its name share one block, with the name directly behind the struct. It needs no
  // separate free, and the size must include its terminator.
  const auto size = static_cast<int32_t>(sizeof(GroupImage) + kept + 1);
  const int index = group.images->Add(0, 0, size, kAppendPosition);
  if (index < 0) return false;
  auto* image = static_cast<GroupImage*>(group.images->GetData(index));
  std::memcpy(image->pattern, pattern, kPatternColumns);
  // The sign carries the unit: a plain 8 is stored as 8, and 50% as -50. Zero has been refused
  // above, so the two cannot be confused.
  image->count = percent ? -number : number;
  image->spacing = ReadIntegerPrefix(spacing);
  image->digitCount = digits;
  image->imageSet = nullptr;
  char* stored = reinterpret_cast<char*>(image + 1);
  std::memcpy(stored, name, kept + 1);
  image->name = stored;
  return true;
}

}  // namespace

int32_t ParseGroupFile(const char* text, const char* memberName, const char* archiveName, ElementGroup& group,
                       LevelResult& result) {
  result = LevelResult{};
  CTokenizer tokens;
  (void)tokens.Attach(text);
  char line[kLevelLineMax];
  int32_t number = 1, lastLine = 0;
  for (;;) {
    int32_t column = 0;
    (void)tokens.GetPosition(&number, &column);
    // The position is read just before this, so number is the line about to be read.
    const int32_t code = tokens.ReadLine(line, sizeof line, nullptr, nullptr);
    if (code == kTokenEnd) break;
    bool valid = code == 0;
    if (valid) {
      TrimString(line, sizeof line, line);
      if (line[0] == '\0') continue;
      // Blank lines are skipped before this, so lastLine is the last line with text.
      lastLine = number;
      if (const char* value = ValueAfter(line, "longitud")) {
        char field[kFieldMax];
        SqueezedField(field, value, 1);
        const int32_t length = ReadIntegerPrefix(field);
        // The length may be given once: the group must come in with a negative length, as
        // AddElementGroup leaves it, and a second length line is invalid.
        valid = group.length < 0 && length >= 1 && length <= kGroupMaxLength;
        if (valid) group.length = length;
      } else if (const char* image = ValueAfter(line, "imagen")) {
        valid = ParseGroupImage(group, image);
      } else {
        valid = false;
      }
    }
    if (!valid) {
      return Fail(result, kLevelGroupInvalidLine, "L\xEDnea %d inv\xE1lida en el archivo '%s' en '%s'.", number,
                  memberName, archiveName);
    }
  }
  // This is checked before the length, so a file with neither is reported as having no pictures.
  if (group.images->GetCount() == 0) {
    return Fail(result, kLevelGroupNoImages, "No hay im\xE1genes en el archivo '%s' en '%s'.", memberName, archiveName);
  }
  if (group.length < 1) {
    // Named as the file's last line: the length line was looked for up to there.
    return Fail(result, kLevelGroupInvalidLine, "L\xEDnea %d inv\xE1lida en el archivo '%s' en '%s'.", lastLine,
                memberName, archiveName);
  }
  return kLevelOk;
}

ElementGroup* AddElementGroup(CQZObjectContainer& groups, const char* name) {
  const size_t length = std::strlen(name);
  // The group's name is stored behind the struct in the same block, as for group pictures.
  const int index = groups.Add(0, 0, static_cast<int32_t>(sizeof(ElementGroup) + length + 1), kAppendPosition);
  if (index < 0) return nullptr;
  auto* group = static_cast<ElementGroup*>(groups.GetData(index));
  auto* images = new (std::nothrow) CQZObjectContainer;
  if (images == nullptr || images->Init(-1, 0) != 0) {
    // Deleting null is allowed, so this covers both a failed allocation and a failed Init. The
    // half-made group is then taken out again.
    delete images;
    (void)groups.Remove(index);
    return nullptr;
  }
  char* stored = reinterpret_cast<char*>(group + 1);
  std::memcpy(stored, name, length + 1);
  // Marks the length as not yet given; ParseGroupFile depends on it.
  group->length = -1;
  group->images = images;
  group->name = stored;
  return group;
}

void FreeElementGroups(CQZObjectContainer& groups) {
  // The inner containers come from new and are known only through the groups' pointers, so they
  // must go before the groups are removed.
  for (int i = 0; i < groups.GetCount(); ++i) delete static_cast<ElementGroup*>(groups.GetData(i))->images;
  (void)groups.RemoveAll();
}

void FreeLevelInfo(TrackData& track) {
  // Empty slots hold 0 and are skipped, so this also works on a track that was filled only in
  // part.
  for (ImageHandle& image : track.skyImages) FreeHandle(image);
  for (ImageHandle& image : track.accelEffectImages) FreeHandle(image);
  for (ImageHandle& image : track.dirtEffectImages) FreeHandle(image);
  for (ImageHandle& image : track.vehicleImages) FreeHandle(image);
  for (char** text : {&track.briefingPicture, &track.briefingVideo, &track.briefingVoice, &track.musicFile}) {
    std::free(*text);
    *text = nullptr;
  }
  while (ImageSet* set = track.imageSets) {
    // The head is moved on before the record is freed, so next is not read from freed memory and
    // the list ends up null.
    track.imageSets = set->next;
    for (int32_t i = 0; i < set->count; ++i) FreeHandle(set->handles[i]);
    std::free(set->handles);
    std::free(set);
  }
  while (RoadPiece* piece = track.roadPieces) {
    track.roadPieces = piece->next;
    for (ImageHandle& image : piece->textures) FreeHandle(image);
    std::free(piece);
  }
  // It may point into the list just freed, so it is cleared along with it.
  track.currentRoadPiece = nullptr;
  while (OpponentType* type = track.opponentTypes) {
    track.opponentTypes = type->next;
    for (ImageHandle& image : type->images) FreeHandle(image);
    std::free(type);
  }
  while (TrackElement* element = track.elements) {
    track.elements = element->next;
    // frameCount is the size of the handle array, also when loading stopped early; the frames not
    // reached are 0.
    for (int32_t f = 0; f < element->frameCount; ++f) FreeHandle(element->frames[f]);
    std::free(element->frames);
    std::free(element);
  }
}
