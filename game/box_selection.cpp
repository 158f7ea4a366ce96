#include "game/box_selection.h"

#include <vector>

#include "engine/app/app.h"
#include "engine/app/main_window.h"
#include "engine/base/frame_clock.h"
#include "engine/graphics/driver_table.h"
#include "engine/graphics/graphics.h"
#include "engine/graphics/image_table.h"
#include "engine/input/input.h"
#include "game/box_catalogue.h"
#include "game/box_selection_state.h"
#include "game/game_fonts.h"
#include "game/game_hooks.h"
#include "game/music.h"
#include "game/quit_popup.h"
#include "game/screen_loop.h"
#include "game/software_draw.h"

namespace {

constexpr int kScreenRate = 60;
constexpr DWORD kLeaveWaitMs = 200;

// The strip's slots: pictures, and the box inside each picture that answers
// the pointer.
constexpr int kSlotPictureX[kVisibleBoxes] = {34, 176, 318, 462};
constexpr int kSlotPictureY = 72;
constexpr int kSlotHitX[kVisibleBoxes] = {46, 188, 330, 474};
constexpr int kSlotHitY = 77, kSlotHitWidth = 120, kSlotHitHeight = 135;

constexpr int kCodeLeftArrow = 11, kCodeRightArrow = 12;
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
  ImageHandle background = -1;
  ScreenButton buttons[kButtonCount] = {};
  ScreenSounds sounds;
  int hovered = 0, pressed = 0, running = 0, result = 0;
};

int FreshlyPressed(KeyCode key) { return IsKeyDown(key) && IsKeyChanged(key); }

int CountGroups(const BoxRecord& box) {
  int n = 0;
  for (const ConstructionGroup* g = box.groups; g != nullptr; g = g->next) ++n;
  return n;
}

BoxRecord* ListedBox(const SelectionScreen& s, int place) {
  return place >= 1 && place <= int(s.boxes.size()) ? s.boxes[size_t(place - 1)] : nullptr;
}

bool ArrowShown(const SelectionScreen& s, int index) {
  return index == kLeftArrow ? s.selection.scroll > 0 : s.selection.scroll < MaxBoxScroll(s.selection);
}

ScreenButton MakeButton(int code, int x, int y, int width, int height) {
  return ScreenButton{code, x, y, width, height, -1, -1, -1, 1, kButtonCustom, 0};
}

void LoadImages(SelectionScreen* s, const char* background) {
  s->background = LoadScreenImage(background, 0, s->imageError);
  s->buttons[kLeftArrow] = MakeButton(kCodeLeftArrow, 3, 94, 32, 109);
  LoadButtonImages(&s->buttons[kLeftArrow], "selector_izq", "", s->imageError);
  s->buttons[kRightArrow] = MakeButton(kCodeRightArrow, 605, 94, 32, 109);
  LoadButtonImages(&s->buttons[kRightArrow], "selector_der", "", s->imageError);
  s->buttons[kSeguir] = MakeButton(kButtonContinue, 540, 423, 86, 37);
  LoadButtonImages(&s->buttons[kSeguir], "seguir", "_portugues", s->imageError);
  s->buttons[kSalir] = MakeButton(kButtonExit, 599, 2, 30, 28);
  LoadButtonImages(&s->buttons[kSalir], "salir", "", s->imageError);
  for (BoxRecord* box : s->boxes) {
    box->pictureImages[0] = LoadScreenImage(box->boxPicture, 0, s->imageError);
    box->pictureImages[1] = LoadScreenImage(box->boxOverPicture, 0, s->imageError);
    box->pictureImages[2] = LoadScreenImage(box->boxClickPicture, 0, s->imageError);
    if (s->build) continue;
    for (int i = 0; i < kBoxIconSlots; ++i)
      box->iconImages[i] =
          box->iconPictures[i] != nullptr ? LoadScreenImage(box->iconPictures[i], 0, s->imageError) : -1;
  }
}

void FreeImage(ImageHandle* image) {
  if (*image > 0) GraphicsDriverTable.FreeImage(image);
  *image = -1;
}

void FreeImages(SelectionScreen* s) {
  FreeImage(&s->background);
  for (ScreenButton& b : s->buttons) FreeButtonImages(&b);
  for (BoxRecord* box : s->boxes) {
    for (ImageHandle& image : box->pictureImages) FreeImage(&image);
    if (!s->build)
      for (ImageHandle& image : box->iconImages) FreeImage(&image);
  }
}

int HoveredCode(const SelectionScreen& s, int x, int y) {
  int hovered = 0;
  for (int k = 1; k <= kVisibleBoxes; ++k) {
    if (s.selection.scroll + k > s.selection.count) break;
    const int left = kSlotHitX[k - 1];
    if (x >= left && x < left + kSlotHitWidth && y >= kSlotHitY && y < kSlotHitY + kSlotHitHeight) hovered = k;
  }
  // An arrow that cannot scroll is not there to hit.
  ScreenButton shown[kButtonCount];
  int n = 0;
  for (int i = 0; i < kButtonCount; ++i)
    if ((i != kLeftArrow && i != kRightArrow) || ArrowShown(s, i)) shown[n++] = s.buttons[i];
  if (const int code = FindHoveredButton(shown, n, x, y); code != 0) hovered = code;
  if (s.build && x >= kGroupX && x < kGroupX + kGroupWidth && y >= kGroupTop &&
      y < kGroupTop + kGroupRow * s.selection.groupCount)
    hovered = kCodeFirstGroup + (y - kGroupTop) / kGroupRow;
  return hovered;
}

void Continue(SelectionScreen* s) {
  s->result = s->selection.selected;
  s->running = 0;
}

void RequestLeave() {
  PopupPending = 1;
  if (!NoSoundFlag) StopMusic(ScreenMediaPlayer, 0);
}

void RunAction(SelectionScreen* s, int code) {
  if (code >= 1 && code <= kVisibleBoxes) {
    PickBoxSlot(&s->selection, code);
  } else if (code == kCodeLeftArrow || code == kCodeRightArrow) {
    ScrollBoxStrip(&s->selection, code == kCodeLeftArrow ? -1 : 1);
  } else if (code >= kCodeFirstGroup && code <= kCodeLastGroup) {
    PickBoxGroup(&s->selection, code - kCodeFirstGroup + 1);
  } else if (code == kButtonContinue) {
    Continue(s);
  } else if (code == kButtonExit) {
    RequestLeave();
  }
}

void LogicStep(SelectionScreen* s) {
  UpdateEngineFrame();
  s->hovered = HoveredCode(*s, GetMouseX(), GetMouseY());
  if (IsMouseButtonChanged(1)) {
    if (IsMouseButtonDown(1)) {
      s->pressed = s->hovered;
      PlayScreenSound(s->sounds.click);
    } else {
      const int code = s->pressed;
      s->pressed = 0;
      if (code != 0 && code == s->hovered) RunAction(s, code);
    }
  }
  if (!s->running || PopupPending) return;
  if (FreshlyPressed(kKeyEnterCode)) {
    PlayScreenSound(s->sounds.key);
    Continue(s);
    return;
  }
  if (FreshlyPressed(kKeyEscapeCode)) {
    PlayScreenSound(s->sounds.key);
    RequestLeave();
    return;
  }
  for (const int by : {-1, 1}) {
    if (!FreshlyPressed(by < 0 ? kKeyLeft : kKeyRight)) continue;
    PlayScreenSound(s->sounds.key);
    MoveBoxSelection(&s->selection, by);
  }
}

void DrawImage(ImageHandle image, int x, int y) { GraphicsDriverTable.DrawImage(image, x, y, 0, nullptr, 1.0f); }

void DrawSlots(const SelectionScreen& s) {
  for (int k = 1; k <= kVisibleBoxes; ++k) {
    const int place = s.selection.scroll + k;
    const BoxRecord* box = ListedBox(s, place);
    if (box == nullptr) break;
    int state = 0;
    if (place == s.selection.selected || (s.hovered == k && s.pressed == k))
      state = 2;
    else if (s.hovered == k && s.pressed == 0)
      state = 1;
    DrawImage(box->pictureImages[state], kSlotPictureX[k - 1], kSlotPictureY);
  }
}

void DrawIcons(const SelectionScreen& s) {
  const BoxRecord* box = ListedBox(s, s.selection.selected);
  if (box == nullptr) return;
  int x = kIconX;
  for (const ImageHandle icon : box->iconImages) {
    if (icon <= 0) continue;
    DrawImage(icon, x, kIconY);
    x -= kIconStep;
  }
}

void DrawGroups(const SelectionScreen& s) {
  const BoxRecord* box = ListedBox(s, s.selection.selected);
  if (box == nullptr) return;
  SetDrawColor(kGroupHighlight);
  int row = 1;
  for (const ConstructionGroup* g = box->groups; g != nullptr; g = g->next, ++row) {
    const int y = kGroupTop + kGroupRow * (row - 1);
    const bool selected = row == s.selection.group;
    if (selected) DrawRect(kGroupX, y, kGroupWidth, kGroupRow, 1);
    const bool lit = selected || (s.hovered == kCodeFirstGroup + row - 1 && s.pressed == 0);
    GraphicsDriverTable.PrintText(GameFonts[lit ? kFontLargeGreen : kFontLargeYellow], kGroupTextX, y, 1, "%s",
                                  g->name);
  }
}

void DrawStep(const SelectionScreen& s) {
  RestoreScreenOrFail(s.restoreError);
  FrameTimerStart();
  DrawImage(s.background, 0, 0);
  DrawSlots(s);
  if (!s.build) DrawIcons(s);
  for (int i = 0; i < kButtonCount; ++i) {
    if ((i == kLeftArrow || i == kRightArrow) && !ArrowShown(s, i)) continue;
    const ScreenButton& b = s.buttons[i];
    DrawImage(ButtonImage(b, s.hovered, s.pressed), b.x, b.y);
  }
  if (s.build) DrawGroups(s);
  if (!PopupPending) DrawPointer();
  DrawConsoleFrame();
  if (!PopupPending) GraphicsDriverTable.FlipScreen();
  FrameTimerStop();
}

// The screen loop with the strip; answers the selected box's place in the
// screen's list, or 1000.
int RunSelection(SelectionScreen* s, const char* background, const char* voice) {
  LoadImages(s, background);
  LoadScreenSounds(&s->sounds, s->soundError);
  if (!NoSoundFlag) PlayMusic(ScreenMediaPlayer, voice, 0);
  FrameClockInit(kScreenRate);
  s->running = 1;
  s->hovered = s->pressed = s->result = 0;
  PopupPending = 0;
  while (s->running) {
    if (FrameClockStep() == 0) {
      LogicStep(s);
      if (!PopupPending) {
        PumpMessagesOrExit();
        continue;
      }
    }
    if (IsDisplayActive()) DrawStep(*s);
    if (PopupPending) {
      PopupPending = 0;
      if (ShowQuitPopup(kPopupBackToMenu) == 1) {
        s->result = kScreenLeave;
        s->running = 0;
      }
    }
    PumpMessagesOrExit();
  }
  WaitMilliseconds(kLeaveWaitMs, 1);
  if (!NoSoundFlag) StopMusic(ScreenMediaPlayer, 0);
  FreeImages(s);
  FreeScreenSounds(&s->sounds);
  return s->result;
}

}  // namespace

bool HasBuildingVideos(const BoxRecord& box) { return box.noConstruction == 0 && box.groups != nullptr; }

int ShowPlayBoxSelection() {
  SelectionScreen s;
  s.imageError = kPlaySelectionImages;
  s.soundError = kPlaySelectionSounds;
  s.restoreError = kPlaySelectionRestore;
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
  if (listed == kScreenLeave) return kScreenLeave;
  *box = cataloguePlaces[size_t(s.selection.selected - 1)];
  *group = s.selection.group;
  return kScreenContinue;
}
