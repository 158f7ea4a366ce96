// The challenge text's parser and the answers' shuffle. It needs nothing
// above the engine's base (the pictures come through the caller's loader),
// so it builds alone for fuzzing.
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "engine/base/strings.h"
#include "engine/base/tokenizer.h"
#include "game/box_catalogue.h"
#include "game/challenge.h"
#include "platform/crt.h"

namespace {

constexpr int32_t kValueSize = 2048;  // a value, its NUL included
constexpr char kPictureSuffix[] = "_portugues";
constexpr int kMaxSwaps = 1000;

int32_t Fail(ChallengeStatus& status, int32_t code, int32_t line, const char* format, ...)
    __attribute__((format(printf, 4, 5)));
int32_t Fail(ChallengeStatus& status, int32_t code, int32_t line, const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::vsnprintf(status.message, sizeof status.message, format, args);
  va_end(args);
  status.code = code;
  status.line = line;
  return code;
}

// The keys whose value is a picture, and where it goes.
enum PictureSlot {
  // The slots run on from here: 2 to 5 are the normal pictures of answers 0 to 3, and 6 to 9 their
  // pictures under the pointer.
  kIntro,
  kBackground,
  kAnswerNormal0,
  kAnswerOver0 = kAnswerNormal0 + kChallengeAnswers,
  kPictureSlots = kAnswerOver0 + kChallengeAnswers,
};

// The right answer's pictures go to index 0, so the zeroed rightAnswer is already correct after
// the parse, until ShuffleAnswers moves it.
constexpr struct {
  const char* key;
  int slot;
  bool suffixed;  // "_portugues" is appended to the entry name
} kPictureKeys[] = {
    {"PantallaIntroduccion", kIntro, true},
    {"ImagenFondo", kBackground, true},
    {"ImagenRespuestaBien", kAnswerNormal0 + 0, false},
    {"ImagenRespuestaMal1", kAnswerNormal0 + 1, false},
    {"ImagenRespuestaMal2", kAnswerNormal0 + 2, false},
    {"ImagenRespuestaMal3", kAnswerNormal0 + 3, false},
    {"ImagenRespuestaBienOver", kAnswerOver0 + 0, false},
    {"ImagenRespuestaMal1Over", kAnswerOver0 + 1, false},
    {"ImagenRespuestaMal2Over", kAnswerOver0 + 2, false},
    {"ImagenRespuestaMal3Over", kAnswerOver0 + 3, false},
};

// Reads the text one line at a time. Step looks at the next token and passes a section header to
// Header or a key line to Key, which stores the value in info_ through Picture, Video or Bonus, or
// directly for the voice. Each step answers kChallengeOk, kEnd or a fault already written to
// status_. The object borrows the text, the name, info and status, so they must outlive it.
class ChallengeParser {
 public:
  ChallengeParser(const char* text, const char* name, ChallengeImageLoader load, void* context, ChallengeInfo& info,
                  ChallengeStatus& status)
      : name_(name), load_(load), context_(context), info_(info), status_(status) {
    (void)tokens_.Attach(text);
  }

  // Completeness is checked only once the text has ended, so the keys may come in any order.
  int32_t Run() {
    for (;;) {
      const int32_t code = Step();
      if (code == kEnd) break;
      if (code != kChallengeOk) return code;
    }
    return CheckComplete();
  }

 private:
  // Positive, so it cannot be confused with kChallengeOk, which is 0, or with the fault codes,
  // which are negative.
  static constexpr int32_t kEnd = 1;

  // The message is in cp1252, hence the escapes. A hex escape runs on over every hex digit after
  // it, so a letter from a to f straight behind one would need the string literal split there.
  int32_t Invalid(int32_t line) {
    return Fail(status_, kChallengeInvalidText, line, "Archivo 'InfoDesafio.TXT' inv\xE1lido en '%s_Info.DAT'.", name_);
  }
  int32_t CurrentLine() const {
    int32_t line = 0, column = 0;
    (void)tokens_.GetPosition(&line, &column);
    return line;
  }

  // The first token is only peeked at, so that Header can consume the bracket itself. Its line
  // number is kept for the whole step, and a fault in the value is therefore reported at the line
  // of the key.
  int32_t Step() {
    char token[kValueSize];
    int32_t line = 0;
    const int32_t code = tokens_.PeekToken(token, sizeof token, 0, &line, nullptr);
    if (code == kTokenEnd) return kEnd;
    if (code == kTokenOpenBracket) return Header(line);
    // A key before the section header is refused. A repeated "[General]" passes, since Header just
    // sets the same flag again.
    if (code != kTokenName || !inGeneral_) return Invalid(line);
    (void)tokens_.NextToken(token, sizeof token, 0, nullptr, nullptr);
    char key[kValueSize];
    // The key needs its own buffer because reading the assign sign overwrites token.
    std::memcpy(key, token, sizeof key);
    // Keys of the other language: their lines are never examined.
    if (CompareNoCase(key, "Audio") == 0 || CompareNoCase(key, "Video") == 0) return SkipRestOfLine(line);
    if (tokens_.NextToken(token, sizeof token, 0, nullptr, nullptr) != kTokenAssign) return Invalid(line);
    char value[kValueSize];
    // ReadLine answers nonzero for a value that does not fit the buffer, so an overlong value is
    // refused instead of being cut.
    if (tokens_.ReadLine(value, sizeof value, nullptr, nullptr) != 0 || value[0] == '\0') return Invalid(line);
    return Key(key, value, line);
  }

  // "[" "General" "]": the only section.
  int32_t Header(int32_t line) {
    char token[kValueSize];
    (void)tokens_.NextToken(token, sizeof token, 0, nullptr, nullptr);
    if (tokens_.NextToken(token, sizeof token, 0, nullptr, nullptr) != kTokenName) return Invalid(line);
    if (CompareNoCase(token, "General") != 0) return Invalid(line);
    if (tokens_.NextToken(token, sizeof token, 0, nullptr, nullptr) != kTokenCloseBracket) return Invalid(line);
    inGeneral_ = true;
    return kChallengeOk;
  }

  // Reads on to the end of the line, however long it is.
  int32_t SkipRestOfLine(int32_t line) {
    char rest[kValueSize];
    for (;;) {
      // A line longer than the buffer arrives in pieces, each answered with kTokenLineTooLong
      // until the last. The end of the text counts as success too, because the last line may lack
      // a line break.
      const int32_t code = tokens_.ReadLine(rest, sizeof rest, nullptr, nullptr);
      if (code == 0 || code == kTokenEnd) return kChallengeOk;
      // A control character cannot be passed: the text is refused there.
      if (code != kTokenLineTooLong) return Invalid(line);
    }
  }

  // Repeated keys are treated differently: a second picture or voice is refused, a second video is
  // added to the list, and a second bonus replaces the first.
  int32_t Key(const char* key, const char* value, int32_t line) {
    for (const auto& picture : kPictureKeys) {
      if (CompareNoCase(key, picture.key) == 0) return Picture(picture.slot, picture.suffixed, value, line);
    }
    if (CompareNoCase(key, "Audio_Portugues") == 0) {
      if (voiceSeen_) return Invalid(line);
      voiceSeen_ = true;
      TrimString(info_.voiceFile, sizeof info_.voiceFile, value);
      // A value made only of blanks passes the test in Step but is empty after trimming, and is
      // refused here.
      return info_.voiceFile[0] != '\0' ? kChallengeOk : Invalid(line);
    }
    if (CompareNoCase(key, "Video_Portugues") == 0) return Video(value, line);
    if (CompareNoCase(key, "BonusAcierto") == 0) return Bonus("BonusAcierto", info_.bonusRight, value, line);
    if (CompareNoCase(key, "BonusError") == 0) return Bonus("BonusError", info_.bonusWrong, value, line);
    return Fail(status_, kChallengeKeyNotAccepted, line,
                "Token '%s' no aceptado en la secci\xF3n 'General' en el archivo InfoDesafio.TXT de '%s_Info.DAT'.",
                key, name_);
  }

  // The tests go from the lowest slot up, and each relies on the ones before it. Slot 7, for
  // example, passes them all and becomes answers[7 - 6].over, the second answer's picture under
  // the pointer.
  ImageHandle& Slot(int slot) {
    if (slot == kIntro) return info_.introPicture;
    if (slot == kBackground) return info_.backgroundPicture;
    if (slot < kAnswerOver0) return info_.answers[slot - kAnswerNormal0].normal;
    return info_.answers[slot - kAnswerOver0].over;
  }

  int32_t Picture(int slot, bool suffixed, const char* value, int32_t line) {
    ImageHandle& picture = Slot(slot);
    // A handle other than 0 means that this key was already read, which is why info has to start
    // zeroed.
    if (picture != 0) return Invalid(line);
    // Holds the longest value plus the suffix, so the entry name is never cut.
    char entry[kValueSize + sizeof kPictureSuffix];
    std::snprintf(entry, sizeof entry, "%s%s", value, suffixed ? kPictureSuffix : "");
    // Without a loader each picture counts as not loaded.
    picture = load_ != nullptr ? load_(entry, context_) : 0;
    if (picture > 0) return kChallengeOk;
    // A loader may fail with a negative handle; the field goes back to 0 so that it reads as
    // empty.
    picture = 0;
    return Fail(status_, kChallengeImageNotLoaded, line, "No puedo cargar im\xE1gen '%s'.", entry);
  }

  // "title, file", split as the box texts' building videos are.
  int32_t Video(const char* value, int32_t line) {
    char title[kVideoTitleSize], file[kVideoFileSize];
    if (!SplitVideoValue(value, title, file)) return Invalid(line);
    StringToLower(title);
    if (AddVideoToList(&info_.videos, title, file)) return kChallengeOk;
    return Fail(status_, kChallengeNoMemory, line, "Insuficiente memoria.");
  }

  // One integer token (decimal digits, no sign) and nothing else; outside 0
  // to 1000 it is the bonus message.
  int32_t Bonus(const char* key, int& field, const char* value, int32_t line) {
    // A tokenizer of its own reads the value alone, so its end token means the end of this line's
    // value and tokens_ keeps its place in the text.
    CTokenizer number;
    (void)number.Attach(value);
    char token[kValueSize], rest[kValueSize];
    if (number.NextToken(token, sizeof token, 0, nullptr, nullptr) != kTokenInteger) return Invalid(line);
    if (number.NextToken(rest, sizeof rest, 0, nullptr, nullptr) != kTokenEnd) return Invalid(line);
    int64_t seconds = 0;
    // The value "1000" is accepted. "99999" goes 9, 99, 999, 9999 and stops there, already over
    // the limit, with the last digit unread.
    for (const char* digit = token; *digit >= '0' && *digit <= '9'; ++digit) {
      seconds = seconds * 10 + (*digit - '0');
      if (seconds > kChallengeMaxBonus) break;  // no overflow, however many digits
    }
    if (seconds > kChallengeMaxBonus) {
      return Fail(status_, kChallengeBadBonus, line,
                  "Valor del token '%s' no aceptado en la secci\xF3n 'General' en el archivo InfoDesafio.TXT de "
                  "'%s_Info.DAT'.",
                  key, name_);
    }
    field = int(seconds);
    return kChallengeOk;
  }

  // The bonuses are not required and stay 0 when absent. What is missing has no line of its own,
  // so the fault carries the line the tokenizer has reached.
  int32_t CheckComplete() {
    bool complete =
        info_.introPicture > 0 && info_.backgroundPicture > 0 && info_.voiceFile[0] != '\0' && info_.videos != nullptr;
    for (const ChallengeAnswer& answer : info_.answers) complete = complete && answer.normal > 0 && answer.over > 0;
    return complete ? kChallengeOk : Invalid(CurrentLine());
  }

  CTokenizer tokens_;
  const char* name_;
  ChallengeImageLoader load_;
  void* context_;
  ChallengeInfo& info_;
  ChallengeStatus& status_;
  // Set by the header and not cleared again, as no other section is accepted.
  bool inGeneral_ = false;
  bool voiceSeen_ = false;
};

}  // namespace

int32_t ParseChallengeText(const char* text, const char* challengeName, ChallengeImageLoader load, void* context,
                           ChallengeInfo& info, ChallengeStatus& status) {
  status = ChallengeStatus{};
  ChallengeParser parser(text, challengeName, load, context, info, status);
  return parser.Run();
}

void FreeChallengeInfo(ChallengeInfo& info) { FreeVideoList(&info.videos); }

void ShuffleAnswers(ChallengeInfo& info) {
  // Each shuffle draws one number for the count and two for each swap. Adding, dropping or
  // reordering draws changes the result for a given seed and whatever is drawn from the generator
  // later.
  const int swaps = CrtRand() % kMaxSwaps + 1;
  for (int n = 0; n < swaps; ++n) {
    // Both draws may give the same place; the swap then changes nothing, and neither does the
    // index update.
    const int i = CrtRand() % kChallengeAnswers;
    const int j = CrtRand() % kChallengeAnswers;
    const ChallengeAnswer kept = info.answers[i];
    info.answers[i] = info.answers[j];
    info.answers[j] = kept;
    // With the right answer at 0, swapping 0 and 2 moves the index to 2, and swapping 1 and 2 next
    // moves it to 1. The second test must stay an else, or it would see the index just written and
    // undo the move.
    if (info.rightAnswer == i)
      info.rightAnswer = j;
    else if (info.rightAnswer == j)
      info.rightAnswer = i;
  }
}
