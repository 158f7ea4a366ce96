// What the launcher needs of a dialog framework: bitmaps with the raster
// operations it composes with, an application object, one modal dialog made
// from a static control table, owner-drawn buttons, and starting programs
// and opening documents.
//
// Rules of this interface:
// - A bitmap is 32-bit pixels in memory (0x00RRGGBB, top row first). Blits
//   are clipped to both bitmaps; nothing is drawn outside them.
// - The dialog is a top-level platform window: FindWindowA finds it by its
//   title, in this process and in others of the same user. It paints by
//   composing its whole picture in memory (its background, then each
//   visible control's DrawItem) and showing that picture.
// - Controls are records inside the dialog, not windows. The dialog gives
//   buttons the platform's default button processing before their handlers
//   run: a press on an enabled button captures the mouse and focuses it;
//   while captured it is "selected" when the pointer is inside it; a release
//   inside it is a click (OnCommand with its id); Space on the focused
//   button clicks it too. Enter ends the dialog with IDOK, Esc and the close
//   box with IDCANCEL, Tab moves the focus through the visible enabled
//   controls in table order.
// - Timers are per control and run from the dialog's loop on the tick count
//   (the virtual clock in tests).
// - Programs start without a shell: the program and its arguments are a
//   list. Paths are Windows form, mapped through the drive map.
// - Everything here belongs to the main thread.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/win32.h"

typedef intptr_t INT_PTR;

// ---- bitmaps ----------------------------------------------------------------
struct HostBitmap;
typedef HostBitmap* HBITMAP;

#define SRCCOPY 0x00CC0020u
#define SRCAND 0x008800C6u
#define SRCPAINT 0x00EE0086u
#define LR_LOADFROMFILE 0x00000010u
#define LR_CREATEDIBSECTION 0x00002000u

// A bitmap from the program's resources (a BMP file's bytes registered as
// HOST_RT_BITMAP under the name, found without regard to case), or with
// LR_LOADFROMFILE from a BMP file at the Windows-form path. Null when it is
// missing or cannot be read.
HBITMAP LoadBitmapImage(const char* name, UINT flags);
// A black bitmap of that size; null for a size below 1.
HBITMAP CreateBitmapOfSize(int width, int height);
BOOL GetBitmapSize(HBITMAP bitmap, int* width, int* height);
const uint32_t* GetBitmapPixels(HBITMAP bitmap);
// Combines the source's pixels from (sx, sy) into the target's rectangle
// (x, y, width, height) by the raster operation: SRCCOPY, SRCAND (AND) or
// SRCPAINT (OR). FALSE for another operation or a null bitmap.
BOOL BlitBitmap(HBITMAP target, int x, int y, int width, int height, HBITMAP source, int sx, int sy, DWORD rop);
// Fills the rectangle with one colour (0x00RRGGBB).
BOOL FillBitmapRect(HBITMAP target, const RECT& rect, uint32_t xrgb);
void DeleteBitmap(HBITMAP bitmap);

// ---- application object -----------------------------------------------------
class CDialog;

class CWinApp {
 public:
  CWinApp() = default;
  virtual ~CWinApp() = default;
  CWinApp(const CWinApp&) = delete;
  CWinApp& operator=(const CWinApp&) = delete;
  // FALSE ends the program after ExitInstance, as a dialog program does.
  virtual BOOL InitInstance() { return FALSE; }
  virtual int ExitInstance() { return 0; }
  // InitInstance, then (when it answered TRUE) the message loop until the
  // main window ends, then ExitInstance; the result is the program's status.
  int Run();
  CDialog* m_pMainWnd = nullptr;
};

// ---- dialog controls --------------------------------------------------------
#ifndef IDCANCEL
#define IDCANCEL 2
#endif
#ifndef WM_TIMER
#define WM_TIMER 0x0113
#endif

struct DialogControlTemplate {
  int id;
  int x, y, width, height;
};

// What a control's DrawItem paints into: the dialog's picture, the
// control's rectangle in it, and its state.
struct DrawItemInfo {
  HBITMAP target;
  RECT rect;
  bool selected;  // captured and the pointer inside (or Space held)
  bool disabled;
};

class CDialogControl {
 public:
  CDialogControl() = default;
  virtual ~CDialogControl() = default;
  CDialogControl(const CDialogControl&) = delete;
  CDialogControl& operator=(const CDialogControl&) = delete;

  int GetDlgCtrlID() const { return id_; }
  // SW_HIDE hides; any other command shows.
  BOOL ShowWindow(int command);
  BOOL EnableWindow(BOOL enable);
  BOOL IsWindowVisible() const { return visible_ ? TRUE : FALSE; }
  BOOL IsWindowEnabled() const { return enabled_ ? TRUE : FALSE; }
  BOOL MoveWindow(int x, int y, int width, int height);
  // In the dialog's client coordinates.
  RECT GetWindowRect() const { return {x_, y_, x_ + width_, y_ + height_}; }
  int Width() const { return width_; }
  int Height() const { return height_; }
  // Repaints the dialog at its next pass.
  void Invalidate();
  // A timer of this control: OnTimer(id) every interval milliseconds.
  void SetTimer(UINT timerId, UINT intervalMs);
  void KillTimer(UINT timerId);
  bool HasTimer(UINT timerId) const;
  // Whether the control is the one under the pointer's last position in
  // the dialog (none once the pointer has left the dialog).
  bool IsUnderCursor() const;

  // Handlers, called after the default processing; points are in the
  // control's own coordinates.
  virtual void OnLButtonDown(POINT) {}
  virtual void OnLButtonUp(POINT) {}
  virtual void OnMouseMove(POINT) {}
  virtual void OnSetFocus() {}
  virtual void OnKillFocus() {}
  virtual void OnTimer(UINT) {}
  virtual void DrawItem(const DrawItemInfo&) {}

 private:
  friend class CDialog;
  struct Timer {
    UINT id;
    UINT interval;
    DWORD due;
  };
  CDialog* dialog_ = nullptr;
  int id_ = 0;
  int x_ = 0, y_ = 0, width_ = 0, height_ = 0;
  bool visible_ = true;
  bool enabled_ = true;
  std::vector<Timer> timers_;
};

// ---- the modal dialog -------------------------------------------------------
class CDialog {
 public:
  // The client size and the control table; every control of the table must
  // be bound (BindControl) before the dialog is created.
  CDialog(int width, int height, const DialogControlTemplate* controls, int count);
  virtual ~CDialog();
  CDialog(const CDialog&) = delete;
  CDialog& operator=(const CDialog&) = delete;

  // The control object for the table's id (the dialog does not own it).
  void BindControl(int id, CDialogControl* control);
  CDialogControl* GetDlgItem(int id) const;

  // Create, then the loop until EndDialog; the end code, or -1 when the
  // window could not be made.
  INT_PTR DoModal();
  // The parts of DoModal, for callers that run the loop themselves (tests):
  // Create makes and shows the window, centred, and runs OnInitDialog;
  // PumpMessages handles what is waiting (messages, timers, painting) and
  // answers false once the dialog has ended; Destroy closes the window.
  bool Create();
  bool PumpMessages();
  void Destroy();

  void EndDialog(INT_PTR code);
  bool HasEnded() const { return ended_; }
  INT_PTR EndCode() const { return endCode_; }
  HWND GetSafeHwnd() const { return window_; }
  BOOL SetWindowText(const char* title);
  void SetIcon(HICON icon, BOOL big);
  // Repaints the whole dialog with its controls at the next pass.
  void RedrawAll();
  void GotoDlgCtrl(CDialogControl* control);
  CDialogControl* GetFocus() const { return focus_; }
  // The window's position on the desktop (its client origin).
  POINT GetWindowOrigin() const;
  // From a press on the background: the window follows the mouse until the
  // button is released (a press on the window's caption, in effect).
  void BeginWindowDrag(POINT client);
  // The picture last shown (0x00RRGGBB, top row first); null before the
  // first paint.
  HBITMAP GetPicture() const { return picture_; }

 protected:
  virtual BOOL OnInitDialog() { return TRUE; }
  // Paints the background into the picture; the controls come after.
  virtual void OnPaint(HBITMAP) {}
  virtual void OnCommand(int) {}
  virtual void OnOK() { EndDialog(IDOK); }
  virtual void OnCancel() { EndDialog(IDCANCEL); }
  // A press on no control, in client coordinates.
  virtual void OnLButtonDown(POINT) {}

 private:
  friend class CDialogControl;
  static LRESULT WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
  LRESULT Handle(UINT message, WPARAM wParam, LPARAM lParam);
  CDialogControl* ControlAt(POINT client) const;
  void MouseDown(POINT p);
  void MouseUp(POINT p);
  void MouseMove(POINT p);
  void Key(int vk, bool down);
  void Click(CDialogControl* control);
  void SetFocusTo(CDialogControl* control);
  void RunTimers();
  void Paint();

  int width_, height_;
  std::vector<DialogControlTemplate> table_;
  std::vector<CDialogControl*> controls_;
  HWND window_ = nullptr;
  HBITMAP picture_ = nullptr;
  bool ended_ = false;
  INT_PTR endCode_ = 0;
  CDialogControl* capture_ = nullptr;
  CDialogControl* focus_ = nullptr;
  CDialogControl* spaceHeld_ = nullptr;
  POINT pointer_ = {-1, -1};
  bool pointerInside_ = false;
  bool dragging_ = false;
  POINT dragStart_ = {0, 0};  // on the desktop
  POINT dragOrigin_ = {0, 0};
};

// ---- starting programs and opening documents ----------------------------------
// Starts the program (a Windows-form path) with the arguments, in the
// working folder (Windows form; empty: the current one), without waiting
// and without a shell. FALSE when it could not be started.
BOOL StartProgram(const char* program, const std::vector<std::string>& arguments, const char* workingFolder);
// Opens the document (a Windows-form path) with the desktop's opener,
// only when it exists; a value above 32 on success, 0 on failure.
INT_PTR OpenDocument(const char* document, int show);
// Splits a command line by the Windows rules for a program's arguments:
// blanks separate, double quotes group and are dropped, backslashes before a
// quote escape it. The program is the first word.
std::vector<std::string> SplitCommandLine(const char* commandLine);
