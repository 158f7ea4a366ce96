// A box's challenge: its introduction, its videos and a quiz of four
// picture answers. Its result opens the box's hidden actions; its bonus
// seconds are added to the race time.
//
// The challenge text is the member "InfoDesafio.TXT" (any case) of the
// general archive "NIVELES\<Desafio>_Info.DAT": one section "[General]" of
// key lines "name = value", the value being the raw rest of the line. It
// names the introduction picture, a background picture, the spoken text, one
// or more videos, the right answer's and three wrong answers' pictures
// (normal and under the pointer) and the bonus seconds of each outcome.
//
// Rules: ParseChallengeText answers a ChallengeError with its exact message
// (cp1252) and the line of the fault, and stops at the first fault; its
// pictures come from a loader the caller hands in, as soon as their line is
// read. LoadChallengeInfo is the fatal form over the archive; the game's
// loader loads into the image group that FreeAllImages frees, which is how
// every picture of a challenge is let go. Text from data is only ever an
// argument of a message, never its format. Main thread only.
#pragma once

#include <cstdint>

#include "engine/graphics/driver_slots.h"

struct BoxRecord;
struct ScreenButton;
struct VideoNode;

enum ChallengeResult : int {
  kChallengeNone = -1,  // the box has no challenge
  kChallengeFailed = 0,
  kChallengePassed = 1,
};

// RunBoxChallenge's own answer besides the quiz's 1 or 0.
constexpr int kChallengeLeft = 1000;
// The bonus seconds of a box without challenge.
constexpr int kNoChallengeBonus = 60;

enum ChallengeError : int32_t {
  kChallengeOk = 0,
  kChallengeArchiveNotOpened = -9301,
  kChallengeMemberNotOpened = -9302,
  kChallengeNoMemory = -9303,
  kChallengeMemberNotRead = -9304,
  kChallengeInvalidText = -9305,
  kChallengeImageNotLoaded = -9306,
  kChallengeBadBonus = -9306,  // a bonus outside 0 to 1000
  kChallengeKeyNotAccepted = -9307,
  // The introduction screen.
  kChallengeIntroImages = -9351,
  kChallengeIntroSounds = -9352,
  kChallengeIntroRestore = -9354,
  // The quiz.
  kChallengeQuizImages = -9371,
  kChallengeQuizSounds = -9372,
  kChallengeQuizRestore = -9374,
};

constexpr int kChallengeAnswers = 4;
constexpr int32_t kChallengeVoiceSize = 1024;  // at most 1023 characters kept
constexpr int32_t kChallengeMaxBonus = 1000;

struct ChallengeAnswer {
  ImageHandle normal;
  ImageHandle over;  // while chosen or under the pointer
};

// The parsed challenge; zeroed before the parse, which sets every field.
struct ChallengeInfo {
  ImageHandle introPicture;             // "PantallaIntroduccion" + "_portugues"
  ImageHandle backgroundPicture;        // "ImagenFondo" + "_portugues": loaded, drawn by no screen
  char voiceFile[kChallengeVoiceSize];  // "Audio_Portugues", trimmed
  VideoNode* videos;                    // "Video_Portugues", file order, titles in lower case
  // Answer 0 is the right one as read; the shuffle moves them and the index.
  ChallengeAnswer answers[kChallengeAnswers];
  int rightAnswer;
  int bonusRight;  // "BonusAcierto", seconds; 0 when absent
  int bonusWrong;  // "BonusError"
};

struct ChallengeStatus {
  int32_t code = kChallengeOk;
  int32_t line = 0;  // where the fault was found in the text; 0 outside it
  char message[768] = {};
};

// Loads a picture of the challenge by its entry name; above 0, or the load
// failed.
typedef ImageHandle (*ChallengeImageLoader)(const char* entry, void* context);

// Parses the text (NUL-terminated) into info, which starts zeroed.
// challengeName is the box's Desafio, named in messages. On a fault what was
// parsed stays in info for FreeChallengeInfo.
[[nodiscard]] int32_t ParseChallengeText(const char* text, const char* challengeName, ChallengeImageLoader load,
                                         void* context, ChallengeInfo& info, ChallengeStatus& status);
// Frees the video list; the pictures are the loader's to free.
void FreeChallengeInfo(ChallengeInfo& info);

// n = rand % 1000 + 1 swaps of two answers drawn by the run-time generator
// (CrtRand), the right-answer index following its answer.
void ShuffleAnswers(ChallengeInfo& info);

// Reads "InfoDesafio.TXT" from the archive at archivePath (Windows form) and
// parses it, pictures loaded from GraphicsArchive into the image group.
[[nodiscard]] int32_t ReadChallengeInfo(const char* archivePath, const char* challengeName, ChallengeInfo& info,
                                        ChallengeStatus& status);
// ReadChallengeInfo over "NIVELES\<challengeName>_Info.DAT" in the data
// folders, ending the program through FatalError on a fault.
void LoadChallengeInfo(const char* challengeName, ChallengeInfo& info);

// The introduction screen over the caller's picture, the voice spoken on
// MenuMusicPlayer when the name is not empty: 1 continue, 1000 leave.
int ShowChallengeIntro(ImageHandle introPicture, const char* voiceFile);
// The quiz over the shuffled answers: 1 right, 0 wrong, 1000 leave.
int ShowChallengeQuiz(const ChallengeInfo* info);
// What the pointer is on in the two screens: buttons[0] the continue button
// (on the quiz only while an answer is chosen), buttons[1] the exit button,
// and on the quiz the answer places 1 to 4 by rectangle alone (212 x 150 at
// (86, 141), (314, 141), (86, 305), (314, 305)), the buttons winning over
// them. 0 when nothing.
[[nodiscard]] int FindChallengeHover(const ScreenButton* buttons, bool quiz, int chosen, int x, int y);

// 1 or 0 (the quiz's answer) with *result and *bonusSeconds written, or 1000
// (left through the quit pop-up; neither is written). A box whose Desafio
// is "NOHAY" (any case) has no challenge: result -1, 60 seconds, 1, and no
// screen shows. Main thread only.
int RunBoxChallenge(BoxRecord* box, int* result, int* bonusSeconds);
