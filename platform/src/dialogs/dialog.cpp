// The modal dialog: a platform window whose picture is composed in memory,
// with the default processing of owner-drawn buttons (capture, selection,
// click on release inside), keyboard rules, timers and the window drag.
#include "platform/dialogs.h"

#include <algorithm>
#include <vector>

#include "host_internal.h"
#include "platform/hostctl.h"

namespace {

// Runs a modal dialog: Create makes the window and its picture, PumpMessages handles input and
// timers until EndDialog sets ended_, and Destroy releases both. WindowProc finds the dialog that
// belongs to a window and lets Handle pass mouse and key input to the controls; a completed click
// becomes OnCommand with the control's id. State changes do not draw by themselves: they
// invalidate the window, and the next WM_PAINT composes the dialog and its controls into picture_
// and hands it to the presenter.
constexpr const char* kDialogClass = "HostDialog";
constexpr DWORD kIdleWaitMs = 5;

struct DialogState {
  bool classRegistered = false;
  std::vector<std::pair<HWND, CDialog*>> dialogs;
  CDialog* creating = nullptr;  // for the messages that CreateWindowExA sends
};

DialogState& State() {
  static auto* state = new DialogState;
  return *state;
}

CDialog* DialogOf(HWND window) {
  for (auto& d : State().dialogs)
    if (d.first == window) return d.second;
  return nullptr;
}

// Right and bottom are exclusive, so a point on the border of two adjoining controls belongs to
// one of them.
bool Inside(const RECT& r, POINT p) { return p.x >= r.left && p.x < r.right && p.y >= r.top && p.y < r.bottom; }

// The 16-bit halves are sign-extended, since a position left of or above the client area is
// negative: 0xFFFE must become -2 and not 65534.
POINT PointFrom(LPARAM lParam) { return {LONG(int16_t(LOWORD(lParam))), LONG(int16_t(HIWORD(lParam)))}; }

}  // namespace

// The pixels belong to the dialog's picture and are valid until Destroy deletes it.
bool HostGetDialogPicture(HostWindow* window, const uint32_t** pixels, int* width, int* height) {
  CDialog* d = DialogOf(reinterpret_cast<HWND>(window));
  if (!d || !d->GetPicture()) return false;
  if (pixels) *pixels = GetBitmapPixels(d->GetPicture());
  return GetBitmapSize(d->GetPicture(), width, height) == TRUE;
}

// ---- controls ---------------------------------------------------------------

BOOL CDialogControl::ShowWindow(int command) {
  BOOL was = visible_ ? TRUE : FALSE;
  visible_ = command != SW_HIDE;
  // A hidden control must not stay pressed, or releasing the mouse would still click it.
  if (!visible_ && dialog_) {
    if (dialog_->capture_ == this) dialog_->capture_ = nullptr;
    if (dialog_->spaceHeld_ == this) dialog_->spaceHeld_ = nullptr;
  }
  Invalidate();
  return was;
}

BOOL CDialogControl::EnableWindow(BOOL enable) {
  BOOL wasDisabled = enabled_ ? FALSE : TRUE;
  enabled_ = enable != FALSE;
  // Only the mouse press is dropped here; for a held space key, Key checks enabled_ again on
  // release.
  if (!enabled_ && dialog_ && dialog_->capture_ == this) dialog_->capture_ = nullptr;
  Invalidate();
  return wasDisabled;
}

BOOL CDialogControl::MoveWindow(int x, int y, int width, int height) {
  x_ = x, y_ = y, width_ = std::max(width, 0), height_ = std::max(height, 0);
  Invalidate();
  return TRUE;
}

void CDialogControl::Invalidate() {
  if (dialog_) dialog_->RedrawAll();
}

// Killing the id first keeps ids unique within the control and makes a second call restart the
// interval. The timers are polled by RunTimers, so they run only while messages are being pumped.
void CDialogControl::SetTimer(UINT timerId, UINT intervalMs) {
  KillTimer(timerId);
  timers_.push_back({timerId, intervalMs, GetTickCount() + intervalMs});
}

void CDialogControl::KillTimer(UINT timerId) {
  timers_.erase(std::remove_if(timers_.begin(), timers_.end(), [&](const Timer& t) { return t.id == timerId; }),
                timers_.end());
}

bool CDialogControl::HasTimer(UINT timerId) const {
  return std::any_of(timers_.begin(), timers_.end(), [&](const Timer& t) { return t.id == timerId; });
}

bool CDialogControl::IsUnderCursor() const {
  return dialog_ && dialog_->pointerInside_ && dialog_->ControlAt(dialog_->pointer_) == this;
}

// ---- the dialog ---------------------------------------------------------------

CDialog::CDialog(int width, int height, const DialogControlTemplate* controls, int count)
    : width_(width), height_(height), table_(controls, controls + count), controls_(size_t(count), nullptr) {}

// The controls are usually members of the derived dialog and are gone by
// now: only the window and the picture are left to release.
CDialog::~CDialog() { Destroy(); }

// The control takes its place and size from the table row with the same id; an id that is not in
// the table changes nothing. The dialog stores the bare pointer and does not own the control.
void CDialog::BindControl(int id, CDialogControl* control) {
  for (size_t i = 0; i < table_.size(); ++i) {
    if (table_[i].id != id) continue;
    controls_[i] = control;
    control->dialog_ = this;
    control->id_ = id;
    control->x_ = table_[i].x, control->y_ = table_[i].y;
    control->width_ = table_[i].width, control->height_ = table_[i].height;
  }
}

CDialogControl* CDialog::GetDlgItem(int id) const {
  for (size_t i = 0; i < table_.size(); ++i)
    if (table_[i].id == id) return controls_[i];
  return nullptr;
}

bool CDialog::Create() {
  DialogState& s = State();
  if (!s.classRegistered) {
    WNDCLASSEXA wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = &CDialog::WindowProc;
    wc.hInstance = GetModuleHandleA(nullptr);
    wc.lpszClassName = kDialogClass;
    // A class that exists already counts as registered, so just other errors stop the dialog.
    if (!RegisterClassExA(&wc) && GetLastError() != ERROR_CLASS_ALREADY_EXISTS) return false;
    s.classRegistered = true;
  }
  ended_ = false;
  endCode_ = 0;
  s.creating = this;
  window_ = CreateWindowExA(0, kDialogClass, "", WS_POPUP, 0, 0, width_, height_, nullptr, nullptr,
                            GetModuleHandleA(nullptr), nullptr);
  s.creating = nullptr;
  if (!window_) return false;
  // Messages reach Handle from here on; those sent during CreateWindowExA find no entry in the
  // list and get the default processing.
  s.dialogs.push_back({window_, this});
  picture_ = CreateBitmapOfSize(width_, height_);
  // Centred on the desktop.
  int x = (GetSystemMetrics(SM_CXSCREEN) - width_) / 2, y = (GetSystemMetrics(SM_CYSCREEN) - height_) / 2;
  SetWindowPos(window_, HWND_TOP, std::max(x, 0), std::max(y, 0), width_, height_, SWP_NOZORDER | SWP_NOACTIVATE);
  // The window and picture exist but are not shown yet. As ended_ was cleared earlier, a handler
  // may call EndDialog here, and DoModal then returns that code without pumping a message.
  OnInitDialog();
  ::ShowWindow(window_, SW_SHOW);
  RedrawAll();
  return true;
}

void CDialog::Destroy() {
  if (!window_) return;
  DialogState& s = State();
  // The entry goes before the window does, so messages sent by DestroyWindow take the default
  // path. This matters when the destructor calls here, as the derived part of the dialog is
  // already gone.
  s.dialogs.erase(std::remove_if(s.dialogs.begin(), s.dialogs.end(), [&](auto& d) { return d.second == this; }),
                  s.dialogs.end());
  DestroyWindow(window_);
  window_ = nullptr;
  DeleteBitmap(picture_);
  picture_ = nullptr;
  capture_ = focus_ = spaceHeld_ = nullptr;
}

bool CDialog::PumpMessages() {
  if (!window_) return false;
  bool busy = false;
  MSG m;
  // Testing ended_ before taking a message leaves the rest of the queue untouched once a handler
  // has ended the dialog.
  while (!ended_ && PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) {
    busy = true;
    if (m.message == WM_QUIT) {
      EndDialog(IDCANCEL);
      break;
    }
    TranslateMessage(&m);
    DispatchMessageA(&m);
  }
  if (!ended_) RunTimers();
  // Sleeps only when the queue was empty, so input is handled without delay while an idle dialog
  // does not occupy the processor.
  if (!ended_ && !busy) Sleep(kIdleWaitMs);
  return !ended_;
}

INT_PTR CDialog::DoModal() {
  if (!Create()) return -1;
  while (PumpMessages()) {
  }
  Destroy();
  return endCode_;
}

// Only sets the flag and the code; the window stays until DoModal sees PumpMessages return false,
// so handlers may go on using it.
void CDialog::EndDialog(INT_PTR code) {
  ended_ = true;
  endCode_ = code;
}

BOOL CDialog::SetWindowText(const char* title) { return window_ ? SetWindowTextA(window_, title) : FALSE; }

void CDialog::SetIcon(HICON icon, BOOL big) {
  if (window_) SendMessageA(window_, WM_SETICON, big ? ICON_BIG : ICON_SMALL, LPARAM(icon));
}

void CDialog::RedrawAll() {
  if (window_) InvalidateRect(window_, nullptr, TRUE);
}

void CDialog::GotoDlgCtrl(CDialogControl* control) { SetFocusTo(control); }

POINT CDialog::GetWindowOrigin() const {
  RECT r{};
  if (window_) GetWindowRect(window_, &r);
  return {r.left, r.top};
}

// Stores the window's origin and the pointer's desktop position, from which MouseMove works out
// the shift.
void CDialog::BeginWindowDrag(POINT client) {
  POINT origin = GetWindowOrigin();
  dragging_ = true;
  dragOrigin_ = origin;
  dragStart_ = {origin.x + client.x, origin.y + client.y};
}

LRESULT CDialog::WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  CDialog* d = DialogOf(window);
  if (!d) return DefWindowProcA(window, message, wParam, lParam);
  return d->Handle(message, wParam, lParam);
}

LRESULT CDialog::Handle(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_PAINT:
      Paint();
      return 0;
    case WM_ERASEBKGND:
      return 1;
    case WM_MOUSEMOVE:
      MouseMove(PointFrom(lParam));
      return 0;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
      MouseDown(PointFrom(lParam));
      return 0;
    case WM_LBUTTONUP:
      MouseUp(PointFrom(lParam));
      return 0;
    case WM_KEYDOWN:
    case WM_KEYUP:
      Key(int(wParam & 0xFF), message == WM_KEYDOWN);
      return 0;
    case WM_ACTIVATE:
      // IsUnderCursor answers false from here until the next mouse message sets the flag again.
      if (LOWORD(wParam) == WA_INACTIVE) pointerInside_ = false;
      return 0;
    case WM_SYSCOMMAND:
      // The system uses the low four bits of the command for itself, so they are masked off before
      // the comparison.
      if ((wParam & 0xFFF0) == SC_CLOSE) OnCancel();
      return 0;
    case WM_CLOSE:
      OnCancel();
      return 0;
    default:
      return DefWindowProcA(window_, message, wParam, lParam);
  }
}

CDialogControl* CDialog::ControlAt(POINT client) const {
  // The table's later controls lie above the earlier ones.
  for (size_t i = controls_.size(); i-- > 0;) {
    CDialogControl* c = controls_[i];
    if (c && c->visible_ && Inside(c->GetWindowRect(), client)) return c;
  }
  return nullptr;
}

namespace {
POINT Local(const CDialogControl* c, POINT p) {
  RECT r = c->GetWindowRect();
  return {p.x - r.left, p.y - r.top};
}
}  // namespace

void CDialog::MouseDown(POINT p) {
  pointer_ = p;
  pointerInside_ = true;
  CDialogControl* c = ControlAt(p);
  // A press on a disabled control is swallowed; one on bare background goes to the dialog's own
  // handler, which gets client coordinates where controls get their local ones.
  if (!c || !c->enabled_) {
    if (!c) OnLButtonDown(p);
    return;
  }
  capture_ = c;
  SetFocusTo(c);
  RedrawAll();
  c->OnLButtonDown(Local(c, p));
}

void CDialog::MouseUp(POINT p) {
  pointer_ = p;
  // The release that ends a drag is used up here and reaches no control.
  if (dragging_) {
    dragging_ = false;
    return;
  }
  CDialogControl* c = capture_;
  if (!c) {
    if (CDialogControl* under = ControlAt(p); under && under->enabled_) under->OnLButtonUp(Local(under, p));
    return;
  }
  // Cleared before the handlers run, so that the control is no longer drawn as pressed if they
  // cause a repaint.
  capture_ = nullptr;
  bool inside = Inside(c->GetWindowRect(), p);
  RedrawAll();
  c->OnLButtonUp(Local(c, p));
  // Releasing outside cancels the click, and so does a handler that ended the dialog just before.
  if (inside && !ended_) Click(c);
}

void CDialog::MouseMove(POINT p) {
  pointer_ = p;
  pointerInside_ = p.x >= 0 && p.y >= 0 && p.x < width_ && p.y < height_;
  if (dragging_) {
    // The window moves under the pointer: its desktop position is the
    // client point plus the window's origin at this moment.
    POINT origin = GetWindowOrigin();
    POINT screen = {origin.x + p.x, origin.y + p.y};
    int x = dragOrigin_.x + (screen.x - dragStart_.x), y = dragOrigin_.y + (screen.y - dragStart_.y);
    SetWindowPos(window_, HWND_TOP, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    // Both reference points move along with the window. From origin (100, 100) and start (110,
    // 105), a pointer at desktop (115, 105) moves the window to (105, 100); a further message for
    // the same desktop point then gives a shift of zero.
    dragOrigin_ = {x, y};
    dragStart_ = screen;
    return;
  }
  if (capture_) {
    RedrawAll();  // its selected state follows the pointer
    capture_->OnMouseMove(Local(capture_, p));
    return;
  }
  CDialogControl* c = ControlAt(p);
  if (c && c->enabled_) c->OnMouseMove(Local(c, p));
}

void CDialog::Key(int vk, bool down) {
  if (!down) {
    if (vk == VK_SPACE && spaceHeld_) {
      CDialogControl* c = spaceHeld_;
      spaceHeld_ = nullptr;
      RedrawAll();
      // The space key clicks on release, and only if the focus is still on the same usable
      // control: pressing Tab in between cancels it.
      if (c == focus_ && c->visible_ && c->enabled_) Click(c);
    }
    return;
  }
  switch (vk) {
    case VK_RETURN: OnOK(); break;
    case VK_ESCAPE: OnCancel(); break;
    case VK_SPACE:
      if (focus_ && focus_->visible_ && focus_->enabled_) {
        spaceHeld_ = focus_;
        RedrawAll();
      }
      break;
    case VK_TAB: {
      std::vector<CDialogControl*> order;
      for (CDialogControl* c : controls_)
        if (c && c->visible_ && c->enabled_) order.push_back(c);
      if (order.empty()) break;
      auto at = std::find(order.begin(), order.end(), focus_);
      bool back = GetKeyState(VK_SHIFT) & 0x8000;
      size_t i = at == order.end() ? 0 : size_t(at - order.begin());
      size_t n = order.size();
      // Adding n - 1 steps back without going below zero: with three controls, Shift+Tab on index
      // 0 gives (0 + 2) % 3 = 2. If the focus is on none of them, the first one gets it.
      SetFocusTo(order[at == order.end() ? 0 : (back ? (i + n - 1) % n : (i + 1) % n)]);
      break;
    }
    default: break;
  }
}

void CDialog::Click(CDialogControl* control) { OnCommand(control->id_); }

void CDialog::SetFocusTo(CDialogControl* control) {
  if (control == focus_) return;
  CDialogControl* old = focus_;
  // The new focus is stored before either handler runs, so both see the final state.
  focus_ = control;
  if (old) old->OnKillFocus();
  if (control) control->OnSetFocus();
  RedrawAll();
}

void CDialog::RunTimers() {
  DWORD now = GetTickCount();
  for (CDialogControl* c : controls_) {
    if (!c) continue;
    // A handler may kill or set timers: walk a copy of the ids.
    std::vector<UINT> due;
    // The signed difference survives the wrap of the tick counter: due 0xFFFFFFF0 and now 0x10
    // give 32, which is due. The next time counts from now, so missed ticks are not made up.
    for (CDialogControl::Timer& t : c->timers_)
      if (int32_t(now - t.due) >= 0) {
        due.push_back(t.id);
        t.due = now + t.interval;
      }
    for (UINT id : due)
      if (c->HasTimer(id)) c->OnTimer(id);
    if (ended_) return;
  }
}

void CDialog::Paint() {
  // Validating before drawing keeps WM_PAINT from being sent again and again, while an
  // invalidation made by a draw handler still leads to another paint.
  ValidateRect(window_, nullptr);
  if (!picture_) return;
  OnPaint(picture_);
  // Drawn in table order, so later controls cover earlier ones, the same order in which ControlAt
  // resolves overlaps.
  for (CDialogControl* c : controls_) {
    if (!c || !c->visible_ || c->width_ <= 0 || c->height_ <= 0) continue;
    bool inside = c->IsUnderCursor() || Inside(c->GetWindowRect(), pointer_);
    // A captured control looks pressed only while the pointer is over it; one held with the space
    // key looks pressed wherever the pointer is.
    DrawItemInfo info{picture_, c->GetWindowRect(), (capture_ == c && inside) || spaceHeld_ == c, !c->enabled_};
    c->DrawItem(info);
  }
  if (HostWindow* w = HostWindowFromHandle(window_)) {
    int width, height;
    GetBitmapSize(picture_, &width, &height);
    HostPresenterShowFrame(w, GetBitmapPixels(picture_), width, height, false);
  }
}
