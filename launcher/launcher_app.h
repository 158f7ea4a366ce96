// The launcher's application object: the settings file beside the program,
// the language, the product's section, whether the product is installed,
// the composed background and the button bitmaps; then the main dialog.
//
// Every failure shows its message in the error box and reports 0; at start
// the program then ends, on a language change the dialog closes.
#pragma once

#include <string>

#include "launcher/base/ini_file.h"
#include "platform/dialogs.h"

enum LauncherLanguage { kLanguageSpanish = 1, kLanguagePortuguese = 2 };
enum LauncherButton { kButtonInstall = 0, kButtonRun, kButtonUninstall, kButtonClose, kButtonCatalogue, kButtonCount };
enum LauncherButtonState { kStateNormal = 0, kStateOver, kStateClick, kStateCount };

class CLauncherApp : public CWinApp {
 public:
  CLauncherApp();
  ~CLauncherApp() override;

  BOOL InitInstance() override;
  int ExitInstance() override;

  [[nodiscard]] int ReadGeneralSettings();
  [[nodiscard]] int LoadProductSection();
  // The composed background from the product picture; null when the art
  // cannot be had.
  HBITMAP ComposeBackground(HBITMAP picture) const;
  void FreeBitmaps();

  // The error box (no owner, caption "Error"); tests record it instead.
  virtual void ShowError(const char* text);
  // The program's path in Windows form; by default the program file's.
  void SetProgramPath(const std::string& path) { programPath_ = path; }

  bool IsInstalled() const { return !installFolder.empty(); }
  // The section name of a language (1 or 2).
  static const char* SectionName(int language);

  std::string programFolder;   // with a trailing backslash
  std::string productName;     // Producto
  std::string masterKey;       // ClaveDeRegistroMaestra
  std::string executablePath;  // ArchivoEjecutable, relative to the install folder
  std::string installFolder;   // with a trailing backslash; empty: not installed
  std::string backgroundFile;  // the product picture, relative to the program folder
  std::string uninstallKey;    // ClaveDeDesinstalacion
  int runEnabled = 1;
  int showCatalogue = 0;
  int showLogo = 0;
  int defaultLanguage = kLanguageSpanish;
  int currentLanguage = kLanguageSpanish;
  int languagePresent[4] = {0, 0, 0, 0};
  HBITMAP background = nullptr;
  HBITMAP buttons[kButtonCount][kStateCount] = {};
  kestrova::CIniFile settings;

 private:
  bool KeyError(const char* key, const char* section);
  std::string programPath_;
  bool startFailed_ = false;
};
