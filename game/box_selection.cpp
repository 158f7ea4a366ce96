/*
 * Runs two screens on which a box is picked from a scrolling strip: one lists every box for
 * playing, the other only those with building videos, and there a group as well. Each entry
 * function fills a SelectionScreen on its stack and calls RunSelection, which loads the images,
 * hands the callbacks to RunScreenLoop and frees the box images afterwards. The callbacks share
 * one numbering of codes: HoveredCode turns a pointer position into a code and RunAction acts on
 * it. Box images are kept in the catalogue's own records, so BoxList must stay alive while a
 * screen runs.
 */
#include "game/box_selection.h"

#include <vector>

#include "engine/app/app.h"
#include "engine/graphics/driver_table.h"
#include "engine/input/input.h"
#include "game/box_catalogue.h"
#include "game/box_selection_state.h"
#include "game/game_fonts.h"
#include "game/game_hooks.h"
#include "game/screen_loop.h"
#include "game/software_draw.h"

namespace {

// The strip's slots: pictures, and the box inside each picture that answers
// the pointer.
constexpr int kSlotPictureX[kVisibleBoxes] = {34, 176, 318, 462};
constexpr int kSlotPictureY = 72;
// Each hit box starts 12 pixels right of its picture (46 - 34) and 5 below its top (77 - 72).
constexpr int kSlotHitX[kVisibleBoxes] = {46, 188, 330, 474};
constexpr int kSlotHitY = 77, kSlotHitWidth = 120, kSlotHitHeight = 135;

constexpr int kCodeLeftArrow = 11, kCodeRightArrow = 12;
// Code 21 is the first group, 49 the twenty-ninth. The ranges for slots, arrows and groups must
// stay apart, since one number carries all of them.
constexpr int kCodeFirstGroup = 21, kCodeLastGroup = 49;

// The play screen's icons: right to left from the first.
constexpr int kIconX = 578, kIconY = 228, kIconStep = 47;

// The building screen's group list.
constexpr int kGroupX = 220, kGroupWidth = 200, kGroupTop = 278, kGroupRow = 20, kGroupTextX = 320;
constexpr GFXColor kGroupHighlight = 0xE79621;

enum ButtonIndex { kLeftArrow = 0, kRightArrow = 1, kSeguir = 2, kSalir = 3, kButtonCount = 4 };

struct SelectionScreen {
  bool build = false;
  int32_t imageError = 0, soundError = 0, restoreError = 0;
  std::vector<BoxRecord*> boxes;  // the screen's list
  std::vector<int> groupCounts;   // building: per listed box
  BoxSelection selection;
  ScreenButton buttons[kButtonCount] = {};
};

SelectionScreen& Of(ScreenLoop* loop) { return *static_cast<SelectionScreen*>(loop->user); }

// place counts from 1 in the screen's own list, which on the building screen can differ from the
// catalogue place.
BoxRecord* ListedBox(const SelectionScreen& s, int place) {
  return place >= 1 && place <= int(s.boxes.size()) ? s.boxes[size_t(place - 1)] : nullptr;
}

bool ArrowShown(const SelectionScreen& s, int index) {
  return index == kLeftArrow ? s.selection.scroll > 0 : s.selection.scroll < MaxBoxScroll(s.selection);
}

// An arrow that cannot scroll is not there to see or hit.
int ButtonShown(ScreenLoop* loop, int index) {
  return (index != kLeftArrow && index != kRightArrow) || ArrowShown(Of(loop), index);
}

ScreenButton MakeButton(int code, int x, int y, int width, int height) {
  return ScreenButton{code, x, y, width, height, -1, -1, -1, 1, kButtonCustom, 0};
}

ImageHandle LoadImages(SelectionScreen* s, const char* background) {
  const ImageHandle backgroundImage = LoadScreenImage(background, 0, s->imageError);
  s->buttons[kLeftArrow] = MakeButton(kCodeLeftArrow, 3, 94, 32, 109);
  LoadButtonImages(&s->buttons[kLeftArrow], "selector_izq", "", s->imageError);
  s->buttons[kRightArrow] = MakeButton(kCodeRightArrow, 605, 94, 32, 109);
  LoadButtonImages(&s->buttons[kRightArrow], "selector_der", "", s->imageError);
  s->buttons[kSeguir] = MakeButton(kButtonContinue, 540, 423, 86, 37);
  LoadButtonImages(&s->buttons[kSeguir], "seguir", "_portugues", s->imageError);
  s->buttons[kSalir] = MakeButton(kButtonExit, 599, 2, 30, 28);
  // MakeButton gives every button kButtonCustom; only this one is changed, and RunAction has no
  // case for its code.
  s->buttons[kSalir].action = kButtonLeaveRequest;
  LoadButtonImages(&s->buttons[kSalir], "salir", "", s->imageError);
  for (BoxRecord* box : s->boxes) {
    box->pictureImages[0] = LoadScreenImage(box->boxPicture, 0, s->imageError);
    box->pictureImages[1] = LoadScreenImage(box->boxOverPicture, 0, s->imageError);
    box->pictureImages[2] = LoadScreenImage(box->boxClickPicture, 0, s->imageError);
    // The building screen draws no icons and leaves iconImages unset; FreeBoxImages and DrawStrip
    // make the same test and must agree with this one.
    if (s->build) continue;
    for (int i = 0; i < kBoxIconSlots; ++i)
      box->iconImages[i] =
          box->iconPictures[i] != nullptr ? LoadScreenImage(box->iconPictures[i], 0, s->imageError) : -1;
  }
  return backgroundImage;
}

// The boxes' pictures; the loop frees the background and the buttons.
void FreeBoxImages(SelectionScreen* s) {
  for (BoxRecord* box : s->boxes) {
    for (ImageHandle& image : box->pictureImages) FreeScreenImage(&image);
    if (!s->build)
      for (ImageHandle& image : box->iconImages) FreeScreenImage(&image);
  }
}

int HoveredCode(ScreenLoop* loop, int x, int y) {
  const SelectionScreen& s = Of(loop);
  // Later tests win: a button over a slot, a group row over both. 0 means nothing is hit.
  int hovered = 0;
  for (int k = 1; k <= kVisibleBoxes; ++k) {
    // With scroll 1 and 4 boxes, slot 4 would show place 5, so the loop ends there. Slots fill
    // from the left, so none after an empty one is in use.
    if (s.selection.scroll + k > s.selection.count) break;
    const int left = kSlotHitX[k - 1];
    if (x >= left && x < left + kSlotHitWidth && y >= kSlotHitY && y < kSlotHitY + kSlotHitHeight) hovered = k;
  }
  if (const int code = FindShownButton(loop, x, y); code != 0) hovered = code;
  // At y 300 the row is (300 - 278) / 20 = 1, which gives code 22, the second group. The test
  // against groupCount keeps rows below the last group from answering.
  if (s.build && x >= kGroupX && x < kGroupX + kGroupWidth && y >= kGroupTop &&
      y < kGroupTop + kGroupRow * s.selection.groupCount)
    hovered = kCodeFirstGroup + (y - kGroupTop) / kGroupRow;
  return hovered;
}

// Releases over the slots, arrows, groups and continue (also Enter).
void RunAction(ScreenLoop* loop, int code) {
  SelectionScreen& s = Of(loop);
  if (code >= 1 && code <= kVisibleBoxes) {
    PickBoxSlot(&s.selection, code);
  } else if (code == kCodeLeftArrow || code == kCodeRightArrow) {
    ScrollBoxStrip(&s.selection, code == kCodeLeftArrow ? -1 : 1);
  } else if (code >= kCodeFirstGroup && code <= kCodeLastGroup) {
    PickBoxGroup(&s.selection, code - kCodeFirstGroup + 1);
  } else if (code == kButtonContinue) {
    // Only continue ends the loop here; the other codes change the selection and the screen goes
    // on.
    loop->result = s.selection.selected;
    loop->running = 0;
  }
}

void ArrowKeys(ScreenLoop* loop) {
  for (const int by : {-1, 1}) {
    if (!FreshlyPressed(by < 0 ? kKeyLeft : kKeyRight)) continue;
    PlayScreenSound(loop->sounds.key);
    MoveBoxSelection(&Of(loop).selection, by);
  }
}

void DrawSlots(const SelectionScreen& s, int hovered, int pressed) {
  for (int k = 1; k <= kVisibleBoxes; ++k) {
    const int place = s.selection.scroll + k;
    const BoxRecord* box = ListedBox(s, place);
    if (box == nullptr) break;
    int state = 0;
    // A pressed slot shows the click picture only while the pointer is still on it. When the press
    // began elsewhere, pressed is neither 0 nor k and an unselected slot keeps its normal picture.
    if (place == s.selection.selected || (hovered == k && pressed == k))
      state = 2;
    else if (hovered == k && pressed == 0)
      state = 1;
    DrawScreenImage(box->pictureImages[state], kSlotPictureX[k - 1], kSlotPictureY);
  }
}

void DrawIcons(const SelectionScreen& s) {
  const BoxRecord* box = ListedBox(s, s.selection.selected);
  if (box == nullptr) return;
  int x = kIconX;
  for (const ImageHandle icon : box->iconImages) {
    // An empty slot is skipped without moving x, so it leaves no gap. Three icons stand at 578,
    // 531 and 484.
    if (icon <= 0) continue;
    DrawScreenImage(icon, x, kIconY);
    x -= kIconStep;
  }
}

// Under the buttons: the strip, and the play screen's icons.
void DrawStrip(ScreenLoop* loop) {
  const SelectionScreen& s = Of(loop);
  DrawSlots(s, loop->hovered, loop->pressed);
  if (!s.build) DrawIcons(s);
}

// Over the buttons: the building screen's groups.
void DrawGroups(ScreenLoop* loop) {
  const SelectionScreen& s = Of(loop);
  const BoxRecord* box = ListedBox(s, s.selection.selected);
  if (!s.build || box == nullptr) return;
  SetDrawColor(kGroupHighlight);
  int row = 1;
  for (const ConstructionGroup* g = box->groups; g != nullptr; g = g->next, ++row) {
    const int y = kGroupTop + kGroupRow * (row - 1);
    const bool selected = row == s.selection.group;
    if (selected) DrawRect(kGroupX, y, kGroupWidth, kGroupRow, 1);
    // The rows count as in HoveredCode: row 2 is at y 298 and has code 22.
    const bool lit = selected || (loop->hovered == kCodeFirstGroup + row - 1 && loop->pressed == 0);
    GraphicsDriverTable.PrintText(GameFonts[lit ? kFontLargeGreen : kFontLargeYellow], kGroupTextX, y, 1, "%s",
                                  g->name);
  }
}

// The screen loop with the strip; answers the selected box's place in the
// screen's list, or 1000.
int RunSelection(SelectionScreen* s, const char* background, const char* voice) {
  ScreenLoop loop;
  loop.background = LoadImages(s, background);
  loop.buttons = s->buttons;
  loop.buttonCount = kButtonCount;
  loop.acceptsEnter = kEnterCustom;
  loop.voicePlayer = ScreenMediaPlayer;
  loop.voiceFile = voice;
  loop.popupVariant = kPopupBackToMenu;
  loop.soundError = s->soundError;
  loop.restoreError = s->restoreError;
  loop.custom = RunAction;
  loop.user = s;
  loop.hover = HoveredCode;
  loop.buttonShown = ButtonShown;
  loop.keys = ArrowKeys;
  loop.drawBelow = DrawStrip;
  loop.drawAbove = DrawGroups;
  const int result = RunScreenLoop(&loop);
  // Freed only after the loop, whose draw callbacks use these handles while it runs.
  FreeBoxImages(s);
  return result;
}

}  // namespace

// A "NOHAY" line rules a box out even when its text also names groups, so testing groups alone
// would not be enough.
bool HasBuildingVideos(const BoxRecord& box) { return box.noConstruction == 0 && box.groups != nullptr; }

int ShowPlayBoxSelection() {
  SelectionScreen s;
  s.imageError = kPlaySelectionImages;
  s.soundError = kPlaySelectionSounds;
  s.restoreError = kPlaySelectionRestore;
  // Every box is listed in catalogue order, so a place in this list is also the position BoxAt
  // takes.
  for (BoxRecord* box = BoxList; box != nullptr; box = box->next) s.boxes.push_back(box);
  if (s.boxes.empty()) FatalError(kPlaySelectionNoBoxes, "No hay cajas definidas.");
  StartBoxSelection(&s.selection, int(s.boxes.size()), nullptr, 1, 1);
  return RunSelection(&s, "interfaces\\pant_seleccioncaja_portugues", "SFX\\SeleccionarModeloJuego_portugues.QZV");
}

int ShowBuildBoxSelection(int* box, int* group) {
  SelectionScreen s;
  s.build = true;
  s.imageError = kBuildSelectionImages;
  s.soundError = kBuildSelectionSounds;
  s.restoreError = kBuildSelectionRestore;
  // The listed place of the box passed in, and the catalogue place of each
  // listed box.
  std::vector<int> cataloguePlaces;
  // place counts every catalogue box, listed or not. If box 2 of 4 has no building videos, the
  // list is 1, 3, 4; *box = 3 then preselects listed place 2, and a choice of listed place 3 is
  // given back as 4. A *box that is not listed leaves preselected at 0.
  int preselected = 0, place = 1;
  for (BoxRecord* b = BoxList; b != nullptr; b = b->next, ++place) {
    if (!HasBuildingVideos(*b)) continue;
    s.boxes.push_back(b);
    s.groupCounts.push_back(CountGroups(*b));
    cataloguePlaces.push_back(place);
    if (place == *box) preselected = int(s.boxes.size());
  }
  if (s.boxes.empty()) FatalError(kBuildSelectionNoBoxes, "No hay cajas definidas.");
  StartBoxSelection(&s.selection, int(s.boxes.size()), s.groupCounts.data(), preselected, *group);
  const int listed = RunSelection(&s, "interfaces\\pant_seleccioncaja_construir_portugues",
                                  "SFX\\SeleccionarModeloConstruir_portugues.QZV");
  // On leaving, *box and *group keep the values they came in with.
  if (listed == kScreenLeave) return kScreenLeave;
  *box = cataloguePlaces[size_t(s.selection.selected - 1)];
  *group = s.selection.group;
  return kScreenContinue;
}
