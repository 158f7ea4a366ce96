/*
 * Loads the race's pictures and paints the display over the race scene. LoadRaceImages fills
 * RaceScreenImages and the picture handles in Race, and runs before the first draw. DrawRaceHud
 * then takes a frame's values from the RaceHudView it is given, but fetches the pickup and kill
 * counts itself. The challenge's pop-up and the won or lost picture share one slot, which
 * ReplacePhasePicture swaps, so DrawRaceHud has to pick what to show there by the phase.
 */
#include "game/race/race_hud.h"

#include <cstdio>

#include "engine/app/app.h"
#include "engine/graphics/driver_table.h"
#include "engine/graphics/image_table.h"
#include "game/game_fonts.h"
#include "game/game_hooks.h"
#include "game/race/collisions.h"
#include "game/race/race_data.h"
#include "game/race/race_draw.h"

RaceImages RaceScreenImages;

namespace {

constexpr uint32_t kGroup = kImageLoadGroup;
constexpr int kDigitStep = 22;
constexpr int kAlignLeft = 0, kAlignCentre = 1, kAlignRight = 2;
constexpr int kSpeedBars = 9;
// Race.timeLeft is set in these ticks, so this has to agree with the race's logic rate.
constexpr long kTicksPerSecond = 60;

ImageHandle LoadRaceImage(const char* entry, uint32_t flags) {
  const ImageHandle image = GraphicsDriverTable.LoadImageFromGFXEntry(GraphicsArchive, entry, flags);
  // A failed load ends the program here, so callers store the handle without a check.
  if (image <= 0) FatalError(kRaceImagesFailed, "No puedo cargar im\xE1genes.");
  return image;
}

// Unset handles are -1 or 0 in RaceImages; both are skipped, so a missing picture leaves a gap.
void Draw(ImageHandle image, int x, int y) {
  if (image > 0) (void)GraphicsDriverTable.DrawImage(image, x, y, 0, nullptr, 1.0f);
}

// Digits (and the time's colon) as pictures, 22 pixels apart.
void DrawDigitText(const char* text, int x, int y) {
  // x moves on for a character without a picture too, so a minus sign would leave a blank place.
  for (const char* c = text; *c != 0; ++c, x += kDigitStep) {
    if (*c >= '0' && *c <= '9')
      Draw(RaceScreenImages.digits[*c - '0'], x, y);
    else if (*c == ':')
      Draw(RaceScreenImages.colon, x, y);
  }
}

bool Blink(uint32_t tickCount) { return tickCount % 500 < 250; }

// Prints "have" right-aligned up to x 50, where the slash starts, and "need" in digit pictures
// from x 69, so both numbers can grow outwards without moving the slash.
void DrawCount(const char* label, int base, int32_t have, int32_t need) {
  char text[16];
  (void)GraphicsDriverTable.PrintText(GameFonts[kFontSmallGreen], 72, base, kAlignCentre, "%s", label);
  (void)GraphicsDriverTable.PrintText(GameFonts[kFontLargeYellow], 50, base + 15, kAlignRight, "%ld", long(have));
  Draw(RaceScreenImages.slash, 50, base + 15);
  std::snprintf(text, sizeof text, "%ld", long(need));
  DrawDigitText(text, 69, base + 15);
}

void DrawChallenge(const RaceHudView& v) {
  if (v.challengeResult == -1) return;
  // On a later level the message lasts while CountInBonus still has ticks to move: 10 seconds are
  // 600 ticks, gone after 60 racing steps.
  if (!v.firstLevel) {
    if (v.bonusTicks > 0 && Blink(v.tickCount))
      (void)GraphicsDriverTable.PrintText(GameFonts[kFontLargeRed], 320, 55, kAlignCentre, "TEMPO DO B\xD4NUS");
    return;
  }
  if (v.phase != 1) return;
  Draw(RaceScreenImages.phasePicture, 188, 100);
  // The pop-up stays steady and its text blinks. The literal below is split after \xE7 because the
  // hex escape would otherwise take the "a" as another digit.
  if (!Blink(v.tickCount)) return;
  (void)GraphicsDriverTable.PrintText(GameFonts[kFontSmallRed], 320, 185, kAlignCentre, "Voc\xEA come\xE7" "a%s",
                                      v.challengeResult == 0 ? " somente" : "");
  (void)GraphicsDriverTable.PrintText(GameFonts[kFontLargeRed], 320, 200, kAlignCentre, "%ld", long(v.bonusSeconds));
  (void)GraphicsDriverTable.PrintText(GameFonts[kFontSmallRed], 320, 220, kAlignCentre, "segundos do tempo.");
}

}  // namespace

int32_t RaceImageWidth(ImageHandle image) {
  GFXImageInfo info{};
  if (image <= 0 || GetImageInfo(image, &info) != 0) return 0;
  return static_cast<int32_t>(info.width);
}

void LoadRaceImages(int challengeResult) {
  char entry[64];
  // The vehicle kind comes from CurrentTrack, so the track is loaded first; without one the
  // ordinary shots are used.
  const bool nave = CurrentTrack != nullptr && CurrentTrack->vehicleKind == kVehicleNave;
  Race.shotImages[0] = LoadRaceImage(nave ? "objetos\\laserplayer" : "efectos\\disparo1", kGroup);
  Race.shotImages[1] = LoadRaceImage(nave ? "objetos\\laserplayer2" : "efectos\\disparo2", kGroup);
  for (int i = 0; i < kExplosionFrames; ++i) {
    std::snprintf(entry, sizeof entry, "efectos\\explosion%d", i + 1);
    Race.explosionImages[i] = LoadRaceImage(entry, kGroup);
  }
  Race.brokenGlassImage = LoadRaceImage("efectos\\cristal_roto", kGroup);
  RaceImages& images = RaceScreenImages;
  // Clears old handles without freeing them. The pictures loaded above are kept in Race, so none
  // is lost here.
  images = RaceImages{};
  images.livesIcon = LoadRaceImage("interfaces\\enjuego\\vidas_icon", kGroup);
  // A result of -1 loads the wrong-answer pop-up too, but DrawChallenge returns early and never
  // shows it.
  images.phasePicture = LoadRaceImage(challengeResult == 1 ? "interfaces\\popup_desafio_ok_portugues"
                                                           : "interfaces\\popup_desafio_wrong_portugues",
                                      kGroup);
  for (int i = 0; i < 10; ++i) {
    std::snprintf(entry, sizeof entry, "interfaces\\enjuego\\vel%d", i);
    images.digits[i] = LoadRaceImage(entry, kGroup);
  }
  images.colon = LoadRaceImage("interfaces\\enjuego\\vel2puntos", kGroup);
  // bars[0] stays 0, so the index equals the number in the picture's name.
  for (int i = 1; i <= kSpeedBars; ++i) {
    std::snprintf(entry, sizeof entry, "interfaces\\enjuego\\veloc%d", i);
    images.bars[i] = LoadRaceImage(entry, kGroup);
  }
  images.slash = LoadRaceImage("interfaces\\enjuego\\velbarra", kGroup);
  images.speedUnit = LoadRaceImage("interfaces\\enjuego\\velkmh_portugues", kGroup);
  Race.finishBanner = LoadRaceImage("objetos\\llegada_portugues", kGroup | kImageLoadSystemMemory);
}

void ReplacePhasePicture(const char* entry) {
  ImageHandle& picture = RaceScreenImages.phasePicture;
  // The old picture is freed first, as its handle is overwritten by the load.
  if (picture > 0) (void)GraphicsDriverTable.FreeImage(&picture);
  picture = LoadRaceImage(entry, kGroup);
}

void DrawRaceScene() {
  // Drawn from back to front: each later call paints over the earlier ones.
  DrawRaceSky();
  DrawRoad();
  DrawTrackSprites();
  DrawPlayerVehicle();
}

void DrawRaceHud(const RaceHudView& v) {
  const RaceImages& images = RaceScreenImages;
  char text[32];

  // The bar's index stays within the nine pictures at any speed.
  int bar = static_cast<int>(v.speed * 10.0f * 0.00497512f);
  // Speed 100 gives 4.97, cut to bar 4; below about 20.1 no bar is drawn, and 300 gives 14, held
  // at 9.
  if (bar > kSpeedBars) bar = kSpeedBars;
  if (bar > 0) Draw(images.bars[bar], 470, 380);

  // Rounded to the nearest whole number: speed 200 shows 293, or 586 with the boost. The bar above
  // ignores the boost.
  long shown = static_cast<long>(v.speed * 1.465f + 0.5f);
  if (v.boost) shown *= 2;
  const int digits = std::snprintf(text, sizeof text, "%ld", shown);
  // Right-aligned against the unit at x 576: three digits start at 510.
  DrawDigitText(text, 576 - kDigitStep * digits, 440);
  Draw(images.speedUnit, 576, 440);

  // Part seconds are dropped: 5400 ticks show 1:30, and the last 59 show 0:00.
  const long seconds = v.timeLeft / kTicksPerSecond;
  const int length = std::snprintf(text, sizeof text, "%ld:%02d", seconds / 60, int(seconds % 60));
  DrawDigitText(text, (640 - kDigitStep * length) / 2, 30);

  int base = 425;
  int32_t taken = 0, needed = 0;
  CountPickups(&taken, &needed);
  if (needed > 0) {
    DrawCount("Para escolher", 425, taken, needed);
    // The pickups have taken the bottom row, so the kill goal moves up.
    base = 370;
  }
  if (CurrentTrack != nullptr && CurrentTrack->killGoal > 0)
    DrawCount("Inimigos demolished", base, Race.kills, CurrentTrack->killGoal);

  Draw(images.livesIcon, 556, 5);
  (void)GraphicsDriverTable.PrintText(GameFonts[kFontLargeRed], 605, 14, kAlignLeft, "X %ld", long(v.lives));

  DrawChallenge(v);

  // Centred by its measured size, since the picture in this slot changes with the outcome.
  if ((v.phase == 3 || v.phase == 4) && Blink(v.tickCount) && images.phasePicture > 0) {
    GFXImageInfo info{};
    if (GetImageInfo(images.phasePicture, &info) == 0)
      Draw(images.phasePicture, (640 - int(info.width)) / 2, (480 - int(info.height)) / 2);
  }
}
