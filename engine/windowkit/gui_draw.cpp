// DrawGUI and its walk of the window list and the widget tree, the caret and
// the hotkey glyph hook.
#include "engine/windowkit/gui_draw.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "engine/graphics/driver_table.h"
#include "engine/graphics/fonts.h"
#include "engine/windowkit/gui_errors.h"
#include "engine/windowkit/gui_events.h"
#include "engine/windowkit/gui_menu_internal.h"
#include "engine/windowkit/gui_state.h"
#include "engine/windowkit/skin_keys.h"

namespace {

// The render state DrawGUI keeps for its caller.
constexpr uint32_t kSavedRenderState = 0x31FD;
// The window list is spread over z from -1000 upwards; a smaller z lies in front, as the depth
// test is "less".
constexpr float kDepthRange = 2000.0f;
constexpr float kDepthNear = -1000.0f;
constexpr int kDepthLess = 1;
constexpr float kClearToFar = 1.0e30f;

// The state buffer is kept from frame to frame and only grows. hotkeyPending is 1 after a "&" has
// been skipped, until a second "&", a character 0 or a change of the hook clears it.
struct DrawModuleState {
  void* renderState = nullptr;
  size_t renderStateSize = 0;
  int hotkeyPending = 0;
};

DrawModuleState module;

struct Rect {
  int x, y, w, h;
};

// Cuts r down to the part inside clip and tells whether anything is left. {10, 10, 50, 20} in {40,
// 0, 100, 100} becomes {40, 10, 20, 20}. Rectangles that only touch count as empty, and r then has
// size 0, so a later cut against it is empty as well.
bool Intersect(Rect* r, const Rect& clip) {
  const int left = std::max(r->x, clip.x), top = std::max(r->y, clip.y);
  const int right = std::min(r->x + r->w, clip.x + clip.w), bottom = std::min(r->y + r->h, clip.y + clip.h);
  if (right <= left || bottom <= top) {
    *r = Rect{left, top, 0, 0};
    return false;
  }
  *r = Rect{left, top, right - left, bottom - top};
  return true;
}

bool Is3D() { return GetDisplayKind() != kGraphicsDirectDraw; }

bool IsWindow(CGUIObject* w) { return std::strcmp(w->GetTypeName(), "WINDOW") == 0; }

WidgetDrawInfo InfoFor(const Rect& clip, uint32_t flags, float opacity) {
  return WidgetDrawInfo{clip.x, clip.y, clip.w, clip.h, flags, opacity};
}

// The matrix is the identity with a shift along z. Loading it drops the steps that the widgets of
// the entry before have added.
void LoadDepth(float z) {
  const float matrix[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, z, 1};
  (void)GraphicsDriverTable.LoadMatrixfv(matrix);
}

// Both drawing calls get the widget's outer corner on the screen; DrawClient has to add the client
// offset itself. The clip is set anew before each call, so a clip left behind by DrawFrame does
// not reach the client.
void DrawPieces(CGUIObject* w, int x, int y, const Rect& frame, const WidgetDrawInfo& info, bool clientShown,
                const Rect& client, const WidgetDrawInfo& clientInfo) {
  (void)SetClipRect(frame.x, frame.y, frame.w, frame.h);
  w->DrawFrame(x, y, info);
  if (clientShown) {
    (void)SetClipRect(client.x, client.y, client.w, client.h);
    w->DrawClient(x, y, clientInfo);
  }
}

void DrawChildWidgets(CGUIObject* first, uint32_t parentFlags, int originX, int originY, const Rect& clip,
                      float parentOpacity);

// Frame, client, children, then on the 3D driver the pass after the
// children: one widget at its screen corner inside clip.
void DrawWidget(CGUIObject* w, int x, int y, Rect frame, const Rect& clip, uint32_t flags, float opacityPercent) {
  const WidgetDrawInfo info = InfoFor(frame, flags, opacityPercent * 0.01f);
  int c[4];
  w->GetClientRect(c);
  Rect client{x + c[0], y + c[1], c[2], c[3]};
  // A client that lies wholly outside clip ends up with size 0, and each child then fails its own
  // Intersect against it.
  const bool clientShown = c[2] > 0 && c[3] > 0 && Intersect(&client, clip);
  const WidgetDrawInfo clientInfo = InfoFor(client, flags, opacityPercent * 0.01f);
  const bool threeD = Is3D();
  // DirectDraw has no depth, so the widget is painted first and its children over it.
  if (!threeD) DrawPieces(w, x, y, frame, info, clientShown, client, clientInfo);
  if (c[2] > 0 && c[3] > 0) DrawChildWidgets(w->m_firstChild, flags, x + c[0], y + c[1], client, opacityPercent);
  // In 3D the children have already filled the depth buffer, and the widget moves one unit back so
  // that it fails the depth test behind them. The shift is not undone: it adds up over the
  // siblings and their parent, which puts each widget drawn later further back.
  if (threeD) {
    (void)GraphicsDriverTable.Translate3f(0.0f, 0.0f, 1.0f);
    WidgetDrawInfo pass = info, clientPass = clientInfo;
    pass.flags |= kDraw3DPass;
    clientPass.flags |= kDraw3DPass;
    DrawPieces(w, x, y, frame, pass, clientShown, client, clientPass);
  }
}

void DrawChild(CGUIObject* c, uint32_t parentFlags, int originX, int originY, const Rect& clip,
               float parentOpacity) {
  // Windows among the children are left out here because they have entries of their own in the
  // window list.
  if (!c->m_visible || IsWindow(c)) return;
  // Disabled passes down to the whole subtree, while the active window flag stops at the window
  // itself.
  const uint32_t flags = (parentFlags & kDrawDisabled) || !c->m_enabled ? uint32_t{kDrawDisabled} : 0u;
  Rect frame{originX + c->m_x, originY + c->m_y, c->m_width, c->m_height};
  if (!Intersect(&frame, clip)) return;
  // Opacities are percentages and multiply down the tree: 50 inside a parent of 50 gives 25.
  DrawWidget(c, originX + c->m_x, originY + c->m_y, frame, clip, flags, c->m_opacity * parentOpacity * 0.01f);
}

// Back to front: from the last sibling on DirectDraw, from the first on the
// 3D driver (whose depth puts the first in front).
void DrawChildWidgets(CGUIObject* first, uint32_t parentFlags, int originX, int originY, const Rect& clip,
                      float parentOpacity) {
  if (!first) return;
  if (Is3D()) {
    for (CGUIObject* c = first; c; c = c->m_next) DrawChild(c, parentFlags, originX, originY, clip, parentOpacity);
    return;
  }
  CGUIObject* last = first;
  while (last->m_next) last = last->m_next;
  for (CGUIObject* c = last; c; c = c->m_prev) DrawChild(c, parentFlags, originX, originY, clip, parentOpacity);
}

void DrawWindowTree(CGUIObject* w, const Rect& clip, uint32_t listFlags) {
  if (!w->m_visible) return;
  // Bit 1 of the list flags wins over bit 2: a disabled window is not drawn as active even when it
  // is the active one.
  const uint32_t flags = (listFlags & 1) ? uint32_t{kDrawDisabled} : (listFlags & 2) ? uint32_t{kDrawActiveWindow} : 0u;
  Rect frame{w->m_x, w->m_y, w->m_width, w->m_height};
  if (!Intersect(&frame, clip)) return;
  DrawWidget(w, w->m_x, w->m_y, frame, clip, flags, w->m_opacity);
}

// The desktop is clipped to the whole screen and not to the caller's clip rectangle, which limits
// only the windows and menus.
void DrawDesktop(CGUIObject* desktop) {
  const Rect screen{0, 0, GetScreenWidth(), GetScreenHeight()};
  DrawWidget(desktop, 0, 0, screen, screen, 0, 100.0f);
}

// A piece of the caret cut to height rows, from its top (fromBottom false)
// or its bottom.
void DrawCaretPiece(int element, int y, int height, bool fromBottom) {
  const int skin = GUIState.caretSkin;
  const int* r = GetSkinImageRect(skin, element);
  if (height <= 0 || r[2] < 1 || r[3] < 1) return;
  const int rows = std::min(height, r[3]);
  // Selects which rows of the image are used. For an image of 6 rows starting at row 40 and a
  // height of 4, the top cut begins at row 40 and the bottom cut at 40 + 6 - 4 = 42.
  const int cut[4] = {r[0], fromBottom ? r[1] + r[3] - rows : r[1], r[2], rows};
  (void)DrawSkinImage(GetSkinImage(skin, element), GUIState.caretX - r[2] / 2, y, cut, 1.0f);
}

// Builds the caret from a top and a bottom piece with the middle tiled between them. With height
// 20, a top of 4 and a bottom of 5, the bottom starts at caretY + 15 and the middle fills 11 rows
// from caretY + 4. The top has first claim on the rows when the caret is short.
void DrawCaret() {
  const int height = GUIState.caretHeight, skin = GUIState.caretSkin;
  if (height < 0 || skin < 0 || skin >= kSkinSlots) return;
  if (GetTickCount() % 1000 < 500) return;
  const int* top = GetSkinImageRect(skin, kSkinCaretTop);
  const int topRows = std::min(height, std::max(top[3], 0));
  DrawCaretPiece(kSkinCaretTop, GUIState.caretY, topRows, false);
  if (topRows >= height) return;
  const int* bottom = GetSkinImageRect(skin, kSkinCaretBottom);
  const int bottomRows = std::min(height - topRows, std::max(bottom[3], 0));
  if (bottomRows <= 0) return;
  DrawCaretPiece(kSkinCaretBottom, GUIState.caretY + height - bottomRows, bottomRows, true);
  const int middleRows = height - topRows - bottomRows;
  const int* middle = GetSkinImageRect(skin, kSkinCaretMiddle);
  if (middleRows > 0)
    (void)DrawSkinImageTiled(GetSkinImage(skin, kSkinCaretMiddle), GUIState.caretX - middle[2] / 2,
                             GUIState.caretY + topRows, middle[2], middleRows, 0, 0, middle, 1.0f);
}

// The first call, with no buffer, only asks for the size. False means that nothing was saved, and
// DrawGUI then draws all the same but leaves out the restore. A failed realloc keeps the old
// buffer and its size, so the next frame can try again.
bool SaveRenderState() {
  const int size = GraphicsDriverTable.SaveRenderState(nullptr, 0, kSavedRenderState);
  if (size <= 0) return false;
  if (module.renderStateSize < size_t(size)) {
    void* grown = std::realloc(module.renderState, size_t(size));
    if (!grown) return false;
    module.renderState = grown;
    module.renderStateSize = size_t(size);
  }
  return GraphicsDriverTable.SaveRenderState(module.renderState, module.renderStateSize, kSavedRenderState) >= 0;
}

// Sets the alpha of each loaded skin's fonts to 1, so that an alpha left over from drawing the
// widgets does not carry on after the frame.
void ResetSkinFontAlpha() {
  if (!GUIState.skins) return;
  for (int s = 0; s < kSkinSlots; ++s) {
    const SkinRecord& record = GUIState.skins[s];
    if (!record.loaded) continue;
    for (int i = 0; i < record.fontCount; ++i) (void)SetFontAlpha(record.fontHandles[i], 1.0f);
  }
}

}  // namespace

// Saves clip and render state, draws the desktop, the windows from back to front, the open menus
// and last the caret, then restores the render state. The depth setup must come after the save, or
// the caller would get the interface's settings back.
int DrawGUI() {
  if (GetDisplayKind() == 0) return SetGUIError(kGUIGraphicsNotOpen);
  if (!GUIState.started) return SetGUIError(kGUINotStarted);
  GUICallScope scope;
  int clipX = 0, clipY = 0, clipW = 0, clipH = 0;
  (void)GetClipRect(&clipX, &clipY, &clipW, &clipH);
  const Rect saved{clipX, clipY, clipW, clipH};
  const bool stateSaved = SaveRenderState();
  const bool threeD = Is3D();
  if (threeD) {
    (void)GraphicsDriverTable.ResetView();
    (void)GraphicsDriverTable.EnableStencilTest(0);
    (void)GraphicsDriverTable.EnableDepthTest(1);
    (void)GraphicsDriverTable.EnableDepthWrite(1);
    (void)GraphicsDriverTable.SetDepthFunc(kDepthLess);
    // Cleared to the far end of the depth range. The driver takes the clear
    // depth in the range's own units (1 to 1024 in 2D) and limits it to the
    // range: 1.0 would clear to the near end, where "less" hides everything.
    (void)GraphicsDriverTable.SetClearDepth(kClearToFar);
    (void)GraphicsDriverTable.ClearDepthBuffer();
    (void)GraphicsDriverTable.SetCullMode(0);
    (void)GraphicsDriverTable.EnableFog(0);
    (void)GraphicsDriverTable.EnableLighting(0);
  }
  std::vector<WindowListEntry> list;
  BuildWindowList(&list);
  // Adds the active mark to the list flags, which DrawWindowTree reads as bit 2.
  for (WindowListEntry& entry : list)
    if (entry.window == GUIState.activeWindow) entry.flags |= 2;
  // Starts with no glyph hook, so a "&" is drawn as it stands until a widget turns the hook on.
  EnableHotkeyUnderline(0);
  // The DESKTOP is the list's last entry and is drawn once, first.
  const int count = static_cast<int>(list.size());
  // With 3 entries the step is 2000 / 4 = 500: the desktop is drawn at 3 * 500 - 1000 = 500, the
  // rear window at -500 and the front one at -1000. The step is the room for one entry's widgets,
  // each of which moves back by 1.
  const float step = kDepthRange / static_cast<float>(count + 1);
  if (threeD) LoadDepth(static_cast<float>(count) * step + kDepthNear);
  DrawDesktop(list.back().window);
  // Starts at count - 2 because the last entry, the desktop, has been drawn already.
  for (int i = count - 2; i >= 0; --i) {
    if (threeD) LoadDepth(static_cast<float>(i) * step + kDepthNear);
    DrawWindowTree(list[size_t(i)].window, saved, list[size_t(i)].flags);
  }
  (void)SetClipRect(saved.x, saved.y, saved.w, saved.h);
  const int savedClip[4] = {saved.x, saved.y, saved.w, saved.h};
  DrawOpenMenus(savedClip);
  bool menuOpen = false;
  // The array of open menus can hold null entries, so each one is looked at.
  for (CGUIMENU* menu : GUIState.openMenus) menuOpen = menuOpen || menu != nullptr;
  if (!menuOpen) {
    // The caret belongs to a widget at some depth of its own; without the test it shows over
    // whatever has been drawn there.
    if (threeD) (void)GraphicsDriverTable.EnableDepthTest(0);
    DrawCaret();
    if (threeD) (void)GraphicsDriverTable.EnableDepthTest(1);
  }
  EnableHotkeyUnderline(0);
  ResetSkinFontAlpha();
  if (stateSaved) (void)GraphicsDriverTable.RestoreRenderState(module.renderState);
  return SetGUIError(0);
}

void SetCaret(int x, int y, int height, int skin) {
  GUIState.caretX = x;
  GUIState.caretY = y;
  GUIState.caretHeight = height;
  GUIState.caretSkin = skin;
}

// A height or a skin of -1 makes DrawCaret return at once.
void HideCaret() { SetCaret(0, 0, -1, -1); }

// Clears the pending mark as well, so that a "&" at the end of one text does not affect the next.
void EnableHotkeyUnderline(int on) {
  module.hotkeyPending = 0;
  (void)SetGlyphDrawHook(on ? HotkeyGlyphHook : nullptr, nullptr);
}

int HotkeyGlyphHook(int character, const RECT*, void*) {
  if (character == 0) {
    module.hotkeyPending = 0;
    return 0;
  }
  if (character != '&') return 0;
  // For "&&" the first "&" is skipped and sets the mark; the second finds it set, clears it and is
  // drawn.
  if (module.hotkeyPending) {
    module.hotkeyPending = 0;
    return 0;
  }
  module.hotkeyPending = 1;
  return 1;
}

int PrintGUIText(FontHandle font, int x, int y, int align, const char* text) {
  if (!text) return 0;
  return GraphicsDriverTable.PrintText(font, x, y, align, "%s", text);
}

// The four values are overwritten even when the result is -1; width and height are then 0.
int ClipRectToRect(int* x, int* y, int* width, int* height, const int clip[4]) {
  Rect r{*x, *y, *width, *height};
  const bool shown = Intersect(&r, Rect{clip[0], clip[1], clip[2], clip[3]});
  *x = r.x;
  *y = r.y;
  *width = r.w;
  *height = r.h;
  return shown ? 0 : -1;
}

int SetClipIntersection(int x, int y, int width, int height, const int clip[4]) {
  if (ClipRectToRect(&x, &y, &width, &height, clip) < 0) return -1;
  (void)SetClipRect(x, y, width, height);
  return 0;
}

int SetClipFromRect(const int rect[4]) {
  (void)SetClipRect(rect[0], rect[1], rect[2], rect[3]);
  return 0;
}
