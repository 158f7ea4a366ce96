// RunRace: the level loaded with its pictures, music and sounds, the
// briefing, then the phase machine at the frame clock's rate; every logic
// step runs the phase's rules and every draw the race scene and its display.
#include "game/race/race_screen.h"

#include "engine/app/app.h"
#include "engine/app/main_window.h"
#include "engine/base/frame_clock.h"
#include "engine/graphics/driver_table.h"
#include "engine/graphics/graphics.h"
#include "engine/graphics/image_table.h"
#include "engine/input/input.h"
#include "engine/media/media_facade.h"
#include "engine/media/sound_bank.h"
#include "game/game_hooks.h"
#include "game/music.h"
#include "game/play_box.h"
#include "game/quit_popup.h"
#include "game/race/frame_capture.h"
#include "game/race/level_briefing.h"
#include "game/race/level_loader.h"
#include "game/race/opponents.h"
#include "game/race/player_vehicle.h"
#include "game/race/race_data.h"
#include "game/race/race_hud.h"
#include "game/race/race_phases.h"
#include "game/race/race_rules.h"
#include "game/race/race_sounds.h"
#include "game/race/road_projection.h"
#include "game/screen_loop.h"
#include "game/simple_screens.h"
#include "platform/crt.h"

namespace {

// Time limits are turned into ticks with kTicksPerSecond, so both have to be 60 for a shown second
// to last one.
constexpr int kRaceRate = 60;
constexpr int kCaptureRate = 20;
constexpr int kRaceMusicVolume = 50;
constexpr KeyCode kFireKey = ' ';

struct RaceScreen {
  RacePhases phases;
  CheatRecognizer cheats;
  int bonusSeconds = 0;
};

RaceScreen Screen;


// Esc in any phase: the quit pop-up; a yes ends the race at once.
bool LeftThroughPopup() {
  if (!FreshlyPressed(kKeyEscapeCode)) return false;
  // The jingle is cut as soon as Esc is pressed and is not restarted after a no.
  if (!NoSoundFlag) StopMusic(ScreenMediaPlayer, 0);
  if (ShowQuitPopup(kPopupBackToMenu) != 1) return false;
  Screen.phases.result = kRaceLeft;
  Screen.phases.phase = kRacePhaseLeave;
  return true;
}

// Needed on a win or loss because the ending phases run no rules, so no later event would stop the
// looping samples.
void StopRaceSounds() {
  if (NoSoundFlag) return;
  StopRaceEngineSounds();
  // The verge's rumble loops too: it would sound through the picture.
  if (Race.samples[kSampleVerge] > 0) (void)StopSample(Race.samples[kSampleVerge], 0);
  StopMusic(RaceMusicPlayer, 0);
}

// Runs once per race: it leaves the racing phase, and RacingStep is its sole caller.
void WinLevel() {
  if (!NoSoundFlag) PlayMusic(ScreenMediaPlayer, "SFX\\GanaNivel.QZV", 0);
  EnterWonPhase(&Screen.phases);
  ReplacePhasePicture("interfaces\\enjuego\\nivelcompleto_portugues");
  StopRaceSounds();
}

void LoseLevel() {
  EnterLostPhase(&Screen.phases);
  // LivesLeft still includes the life being lost: 3 picks the picture for two left, 2 the one for
  // one left, and less the game over.
  ReplacePhasePicture(LivesLeft >= 3   ? "interfaces\\enjuego\\perdiste_2vidas_portugues"
                      : LivesLeft == 2 ? "interfaces\\enjuego\\perdiste_1vida_portugues"
                                       : "interfaces\\enjuego\\gameover_portugues");
  if (!NoSoundFlag) PlayMusic(ScreenMediaPlayer, "SFX\\PierdeNivel.QZV", 0);
  StopRaceSounds();
}

RaceInput ReadRaceInput() {
  uint32_t keys = 0;
  if (IsKeyDown(kKeyLeft)) keys |= kRaceKeyLeft;
  if (IsKeyDown(kKeyRight)) keys |= kRaceKeyRight;
  if (IsKeyDown(kKeyUp)) keys |= kRaceKeyUp;
  if (IsKeyDown(kKeyDown)) keys |= kRaceKeyDown;
  // The arrows count for as long as they are held, but fire needs a new press for each shot.
  if (FreshlyPressed(kFireKey)) keys |= kRaceKeyFirePressed;
  return RaceInput{keys, GetTickCount()};
}

// One step of racing, in a fixed order: secret keys, Esc, bonus, rules, sounds, outcome. The bonus
// goes in before StepRace, so the rules see a clock that already includes it.
void RacingStep() {
  const CheatOutcome cheat = StepCheatKeys(&Screen.cheats, GetTickCount(), FreshlyPressed);
  if (cheat == kCheatToggleBoost) Rules.boost ^= 1;
  if (LeftThroughPopup()) return;
  CountInBonus(&Screen.phases, &Race.timeLeft);
  // A won level runs no more rules in its step, so its clock cannot lose it.
  if (cheat == kCheatWinLevel) {
    WinLevel();
    return;
  }
  const RaceStepOutcome outcome = StepRace(ReadRaceInput());
  // Played before the outcome is handled: StopRaceSounds then also silences a loop this very step
  // started. Played later, that loop would run on through the ending.
  if (!NoSoundFlag) PlayRaceSoundEvents();
  // The list has to be emptied after each step, or its events would play again in the next one.
  ClearSoundEvents();
  if (outcome == kRaceWon)
    WinLevel();
  else if (outcome == kRaceLost)
    LoseLevel();
}

void LogicStep() {
  UpdateEngineFrame();
  UpdateFrameCapture(kCaptureLogicStep);
  RacePhases& p = Screen.phases;
  switch (p.phase) {
    case kRacePhaseStart:
      if (LeftThroughPopup()) return;
      // The step that ends the start phase answers 0 and skips the projection; RacingStep takes
      // over on the next logic step.
      if (StepStartPhase(&p, &Race.timeLeft)) UpdateRoadProjection();
      break;
    case kRacePhaseRacing:
      RacingStep();
      break;
    case kRacePhaseWon:
    case kRacePhaseLost:
      if (LeftThroughPopup()) return;
      // The road is still projected behind the won or lost picture, but StepRace no longer runs.
      UpdateRoadProjection();
      StepEndingPhase(&p);
      break;
    default:
      break;
  }
}

void DrawStep() {
  // Comes before any drawing; a screen that can't be restored ends the program.
  if (GraphicsDriverTable.RestoreScreen() < 0) FatalError(kRaceRestoreFailed, "No puedo restaurar la pantalla.");
  FrameTimerStart();
  (void)GraphicsDriverTable.ClearScreen(0);
  DrawRaceScene();
  const RacePhases& p = Screen.phases;
  // A snapshot of the race for one frame. The tick count is read once, so the blinking parts
  // switch on and off together.
  RaceHudView view;
  view.speed = Race.speed;
  view.boost = Rules.boost;
  view.timeLeft = Race.timeLeft;
  view.phase = p.phase;
  view.challengeResult = p.challengeResult;
  view.firstLevel = p.firstLevel;
  view.bonusTicks = p.bonusTicks;
  view.bonusSeconds = Screen.bonusSeconds;
  view.tickCount = GetTickCount();
  view.lives = LivesLeft;
  DrawRaceHud(view);
  UpdateFrameCapture(kCaptureDraw);
  DrawConsoleFrame();
  (void)GraphicsDriverTable.FlipScreen();
  FrameTimerStop();
}

// The common way out once a race is loaded, whether from the briefing or the end of the loop. It
// frees what RunRace loaded and passes the result through.
int LeaveRace(int result) {
  if (!NoSoundFlag) {
    StopMusic(RaceMusicPlayer, 0);
    StopMusic(ScreenMediaPlayer, 0);
    StopMusic(MenuMusicPlayer, 0);
  }
  (void)GraphicsDriverTable.ClearScreen(0);
  (void)GraphicsDriverTable.FlipScreen();
  ResetFrameCapture();
  FreeTrack();
  if (!NoSoundFlag) (void)FreeGroupSamples();
  (void)FreeAllImages();
  // The handles named freed pictures and samples now.
  for (int32_t& sample : Race.samples) sample = 0;
  for (ImageHandle& image : Race.shotImages) image = 0;
  for (ImageHandle& image : Race.explosionImages) image = 0;
  Race.brokenGlassImage = Race.finishBanner = 0;
  // Back to unset handles, which the display's Draw skips.
  RaceScreenImages = RaceImages{};
  // Without the width function RulesImageWidth answers 0 instead of looking up freed pictures.
  SetRaceRulesImports(RaceRulesImports{nullptr});
  return result;
}

}  // namespace

// Sets up in order of need: the track first, because the pictures, music, sounds and time limit
// are chosen from it. Load failures end the program; otherwise it returns through LeaveRace with
// 1, 2 or kRaceLeft.
int RunRace(const char* level, int firstLevel, int bonusSeconds, int challengeResult, int fullLives) {
  ResetRaceState();
  LoadTrack(level);
  if (ValidateVehicleNumbers(*CurrentTrack) != kVehicleNumbersOk)
    FatalError(kVehicleNumbersError, "Velocidad del veh\xED" "culo no aceptada en el archivo InfoPista.txt de '%s'.",
               level);
  // Set before the reset, which carries this one value over.
  Rules.noSound = NoSoundFlag;
  ResetRaceRules(static_cast<uint32_t>(CrtRand()));
  SetRaceRulesImports(RaceRulesImports{RaceImageWidth});
  UpdateOpponentsSilently();

  LoadRaceImages(challengeResult);
  // A track may have no music; the volume is set only when playing has started.
  if (!NoSoundFlag && CurrentTrack->musicFile != nullptr && PlayMusic(RaceMusicPlayer, CurrentTrack->musicFile, 1))
    (void)RaceMusicPlayer->SetVolume(kRaceMusicVolume);
  ShowLoadingScreen();
  if (!NoSoundFlag && LoadRaceSounds() < 0) FatalError(kRaceSoundsFailed, "No puedo cargar sonidos.");
  // The briefing is shown only with full lives. Leaving it goes through LeaveRace because pictures
  // and sounds are already loaded.
  if (fullLives && ShowLevelBriefing() == kScreenLeave) return LeaveRace(kRaceLeft);
  // The same conditions as for the pop-up in the start phase, so sound and picture go together.
  if (challengeResult != -1 && !NoSoundFlag && firstLevel)
    PlayMusic(ScreenMediaPlayer,
              challengeResult == 1 ? "SFX\\DesafioExito_portugues.QZV" : "SFX\\DesafioFalla_portugues.QZV", 0);

  // A level without a time limit never runs out of time.
  Race.timeLeft = CurrentTrack->timeLimitSeconds > 0 ? CurrentTrack->timeLimitSeconds * kTicksPerSecond : 0;
  (void)FrameClockInit(kRaceRate);
  InitFrameCapture(kCaptureRate);
  // Drops the previous race's phase, result and half-typed secret word.
  Screen = RaceScreen{};
  Screen.phases = StartRacePhases(bonusSeconds, challengeResult, firstLevel);
  Screen.bonusSeconds = bonusSeconds;
  Screen.cheats.lastKeyTime = GetTickCount();
  Rules.boost = 0;
  // Left until here so the engine is silent during the briefing.
  if (!NoSoundFlag) StartRaceEngineSound();

  while (Screen.phases.phase != kRacePhaseLeave) {
    // 0 asks for a logic step and 1 for a draw. An inactive display skips drawing while the logic
    // keeps running.
    const int step = FrameClockStep();
    if (step == 0)
      LogicStep();
    else if (step == 1 && IsDisplayActive())
      DrawStep();
    // Pumped on each pass, even when no step is due, so the window keeps responding.
    PumpMessagesOrExit();
  }
  return LeaveRace(Screen.phases.result);
}
