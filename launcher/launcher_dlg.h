// The launcher's only window: the composed background with the buttons to
// install or run, uninstall, open the catalogue and close, the strip of
// language flags with its arrows, and dragging of the whole window.
#pragma once

#include "launcher/bitmap_hover_button.h"
#include "platform/dialogs.h"

class CLauncherApp;

enum LauncherControl {
  kIdInstallOrRun = 1000,
  kIdArrowLeft = 1001,
  kIdArrowRight = 1002,
  kIdUninstall = 1003,
  kIdCatalogue = 1004,
  kIdFlag1 = 1005,
  kIdFlag2 = 1006,
  kIdFlag3 = 1007,
  kIdClose = IDCANCEL,
};

// The dialog's end codes after starting a program.
enum LauncherEndCode { kEndStartedProgram = 100, kEndStartedUninstaller = 101 };

class CLauncherDlg : public CDialog {
 public:
  explicit CLauncherDlg(CLauncherApp* app);

  CBitmapHoverButton* Button(int id);
  int FirstVisibleLanguage() const { return firstLanguage_; }
  int FlagCode(int slot) const { return flagCodes_[slot]; }

  void OnInstallOrRun();
  void OnUninstall();
  void OnCatalogue();
  void SwitchLanguage(int language);

 protected:
  BOOL OnInitDialog() override;
  void OnPaint(HBITMAP picture) override;
  void OnCommand(int id) override;
  void OnLButtonDown(POINT client) override;

 private:
  void ApplyButtonRules();
  void UpdateLanguageStrip();
  void ShowError(const char* text);
  int LanguageCount() const;

  CLauncherApp* app_;
  CBitmapHoverButton installOrRun_, uninstall_, catalogue_, close_, arrowLeft_, arrowRight_;
  CBitmapHoverButton flags_[3];
  int firstLanguage_ = 0;
  int flagCodes_[3] = {0, 0, 0};
};
