/*
 * Starts the launcher: reads the settings text beside the program, picks a language, loads that
 * language's product section and runs the dialog on the result. InitInstance needs
 * ReadGeneralSettings first, because LoadProductSection relies on its program folder, language
 * flags and logo choice. A failing step shows its own error box and returns 0, so callers only
 * pass the failure on. The object owns the background and button bitmaps until FreeBitmaps.
 */
#include "launcher/launcher_app.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "launcher/base/lib_error.h"
#include "launcher/base/paths.h"
#include "launcher/base/registry_key.h"
#include "launcher/base/storage.h"
#include "launcher/launcher_dlg.h"
#include "launcher/launcher_resources.h"
#include "launcher/launcher_texts.h"
#include "platform/registry.h"

namespace {

constexpr int kScreenWidth = 640;
constexpr int kScreenHeight = 480;
constexpr int kLogoX = 22, kLogoY = 22, kLogoWidth = 94, kLogoHeight = 41;

const char* const kButtonNames[kButtonCount] = {"INSTALAR", "EJECUTAR", "DESINSTALAR", "CERRAR", "CATALOGO"};
const char* const kStateNames[kStateCount] = {"NORMAL", "OVER", "CLICK"};

// The user's language from the locale, as the system's language would be:
// LC_ALL, then LC_MESSAGES, then LANG.
int UserLanguage() {
  for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    const char* v = std::getenv(name);
    // An empty variable counts as unset. The first one with a value decides alone: with
    // LC_ALL=en_GB and LANG=es_ES the result is 0, and the settings' default language applies.
    if (!v || !*v) continue;
    if (std::strncmp(v, "es", 2) == 0) return kLanguageSpanish;
    if (std::strncmp(v, "pt", 2) == 0) return kLanguagePortuguese;
    return 0;
  }
  return 0;
}

// A path below the install folder: neither absolute, nor on a drive, nor
// climbing out with "..".
bool IsSafeRelativePath(const std::string& path) {
  if (path.empty() || path[0] == '\\' || path[0] == '/' || path.find(':') != std::string::npos) return false;
  size_t start = 0;
  while (start <= path.size()) {
    size_t end = path.find_first_of("\\/", start);
    if (end == std::string::npos) end = path.size();
    std::string part = path.substr(start, end - start);
    // Only a part that is exactly ".." is refused: "bin\..\a.exe" fails, "v1..2\a.exe" passes.
    if (part == "..") return false;
    start = end + 1;
  }
  return true;
}

}  // namespace

CLauncherApp::CLauncherApp() { RegisterLauncherResources(); }

CLauncherApp::~CLauncherApp() { FreeBitmaps(); }

const char* CLauncherApp::SectionName(int language) {
  return language == kLanguagePortuguese ? texts::kPortugueseSection : texts::kSpanishSection;
}

void CLauncherApp::ShowError(const char* text) { MessageBoxA(nullptr, text, texts::kErrorCaption, MB_ICONERROR); }

// Each path returns FALSE, even after a good run, since the modal dialog is over by then.
// startFailed_ carries the outcome to ExitInstance, and finding another launcher's window isn't a
// failure, so that exit code is 0.
BOOL CLauncherApp::InitInstance() {
  if (!ReadGeneralSettings()) {
    startFailed_ = true;
    return FALSE;
  }
  // One launcher at a time: a second start brings the first one forward.
  if (HWND first = FindWindowA(nullptr, texts::kWindowTitle)) {
    ShowWindowAsync(first, SW_RESTORE);
    ShowWindowAsync(first, SW_SHOW);
    return FALSE;
  }
  if (!LoadProductSection()) {
    startFailed_ = true;
    return FALSE;
  }
  CLauncherDlg dialog(this);
  m_pMainWnd = &dialog;
  dialog.DoModal();
  // The dialog is a local, so the pointer must not outlive it.
  m_pMainWnd = nullptr;
  return FALSE;
}

int CLauncherApp::ExitInstance() {
  FreeBitmaps();
  return startFailed_ ? 1 : 0;
}

// Returns false so that callers can report and fail in one statement; in the functions returning
// int it becomes 0. Text that doesn't fit the buffer is cut.
bool CLauncherApp::KeyError(const char* key, const char* section) {
  char text[512];
  std::snprintf(text, sizeof text, texts::kBadKeyFormat, key, section);
  ShowError(text);
  return false;
}

int CLauncherApp::ReadGeneralSettings() {
  std::string path = programPath_;
  if (path.empty()) {
    char module[1024];
    DWORD n = GetModuleFileNameA(nullptr, module, sizeof module);
    // A result equal to the buffer's size means the name was cut off, so it is dropped like a
    // failed call.
    path.assign(module, n < sizeof module ? n : 0);
  }
  // A program path on this host is always absolute: its folder is kept even
  // when it is not of the drive form, so the settings never come from the
  // current folder.
  if (!kestrova::GetDirectory(&programFolder, path.c_str())) programFolder.clear();
  // Without this reset a second call would find its own earlier flags and report a repeated
  // language.
  std::fill(std::begin(languagePresent), std::end(languagePresent), 0);
  FreeBitmaps();

  std::string file = programFolder + texts::kSettingsFile;
  if (!settings.LoadFile(file.c_str())) {
    ShowError(texts::kCannotReadSettings);
    return 0;
  }
  std::string value;
  // A missing key and a value other than SI or NO end in the same message.
  if (!settings.GetString(texts::kGeneral, texts::kShowCatalogue, &value, nullptr, 0) ||
      !(kestrova::SameLetters(value, "SI") || kestrova::SameLetters(value, "NO")))
    return KeyError(texts::kShowCatalogue, texts::kGeneral);
  showCatalogue = kestrova::SameLetters(value, "SI") ? 1 : 0;
  if (!settings.GetString(texts::kGeneral, texts::kShowLogo, &value, nullptr, 0) ||
      !(kestrova::SameLetters(value, "SI") || kestrova::SameLetters(value, "NO")))
    return KeyError(texts::kShowLogo, texts::kGeneral);
  showLogo = kestrova::SameLetters(value, "SI") ? 1 : 0;
  if (!settings.GetString(texts::kGeneral, texts::kDefaultLanguage, &value, nullptr, 0) ||
      !(kestrova::SameLetters(value, texts::kSpanishValue) || kestrova::SameLetters(value, texts::kPortugueseValue)))
    return KeyError(texts::kDefaultLanguage, texts::kGeneral);
  defaultLanguage = kestrova::SameLetters(value, texts::kSpanishValue) ? kLanguageSpanish : kLanguagePortuguese;

  int user = UserLanguage();
  // The user's language may have no section in the settings; LoadProductSection then falls back to
  // the default without changing this field.
  currentLanguage = user ? user : defaultLanguage;

  for (int index = 0;; ++index) {
    std::string name;
    if (!settings.GetSectionName(index, &name)) {
      // Running out of sections is the normal end of the loop; other codes are real errors.
      if (kestrova::GetLibError() == kestrova::kLibIniNoSection) break;
      ShowError(texts::kBadLanguages);
      return 0;
    }
    if (name.empty()) break;
    int language = kestrova::SameLetters(name, texts::kSpanishSection)      ? kLanguageSpanish
                   : kestrova::SameLetters(name, texts::kPortugueseSection) ? kLanguagePortuguese
                                                               : 0;
    if (!language) continue;
    // Lookups by name reach only the first of two equal sections, so a repeated one is refused
    // rather than silently ignored.
    if (languagePresent[language - 1]) {
      ShowError(texts::kBadLanguages);
      return 0;
    }
    languagePresent[language - 1] = 1;
  }
  // The default's section must exist because it is the fallback for a missing one.
  if (!languagePresent[defaultLanguage - 1]) {
    ShowError(texts::kBadLanguages);
    return 0;
  }
  return 1;
}

int CLauncherApp::LoadProductSection() {
  int language = languagePresent[currentLanguage - 1] ? currentLanguage : defaultLanguage;
  const char* section = SectionName(language);
  // Everything is read into locals and kept only when the whole section is
  // good: the dialog's buttons borrow the bitmaps, and a failed switch must
  // not leave them pointing at freed ones while the error box is up.
  std::string product, master, executable, picture, uninstall, value;
  struct Required {
    const char* key;
    std::string* out;
  } required[] = {{texts::kProduct, &product},
                  {texts::kMasterKey, &master},
                  {texts::kExecutable, &executable},
                  {texts::kBackground, &picture},
                  {texts::kUninstallKey, &uninstall}};
  // Keys are checked in table order and the first bad one is named in the error. An empty value is
  // as bad as a missing key.
  for (const Required& r : required) {
    if (!settings.GetString(section, r.key, r.out, nullptr, 0) || r.out->empty()) return KeyError(r.key, section);
    if (r.out == &executable) {
      std::string base;
      if (!kestrova::GetFileBaseName(&base, executable.c_str()) || base.empty() || !IsSafeRelativePath(executable))
        return KeyError(r.key, section);
    }
    // The uninstall key names one entry of the uninstall list, never a path.
    if (r.out == &uninstall && uninstall.find('\\') != std::string::npos) return KeyError(r.key, section);
  }
  // This key is optional: absent means 1, but a value other than SI or NO is still an error.
  int run = 1;
  if (settings.GetString(section, texts::kRunEnabled, &value, nullptr, 0)) {
    if (kestrova::SameLetters(value, "SI")) run = 1;
    else if (kestrova::SameLetters(value, "NO")) run = 0;
    else return KeyError(texts::kRunEnabled, section);
  } else if (kestrova::GetLibError() != kestrova::kLibIniNoKey &&
             kestrova::GetLibError() != kestrova::kLibIniNoSection) {
    return KeyError(texts::kRunEnabled, section);
  }

  // Installed: the registered folder holds the program file.
  std::string folder;
  kestrova::CRegistryKey key;
  std::string keyPath = "SOFTWARE\\" + master + "\\" + product;
  // Trouble here isn't an error. An empty folder simply means not installed, also when the
  // registry entry exists but the program file can't be opened.
  if (key.Open(HKEY_LOCAL_MACHINE, keyPath.c_str()) && key.QueryString("InstallFolder", &folder, 2048) &&
      !folder.empty()) {
    kestrova::AppendBackslash(&folder);
    kestrova::CFileStorage probe;
    if (!probe.Open((folder + executable).c_str(), kestrova::kFileRead | kestrova::kFileShareReadWrite))
      folder.clear();
  } else {
    folder.clear();
  }
  key.Close();

  HBITMAP productPicture = LoadBitmapImage((programFolder + picture).c_str(), LR_LOADFROMFILE | LR_CREATEDIBSECTION);
  int width = 0, height = 0;
  if (!productPicture || !GetBitmapSize(productPicture, &width, &height) || width != kScreenWidth ||
      height != kScreenHeight) {
    DeleteBitmap(productPicture);
    char text[512];
    std::snprintf(text, sizeof text, texts::kBadPictureFormat, section);
    ShowError(text);
    return 0;
  }
  HBITMAP composed = ComposeBackground(productPicture);
  DeleteBitmap(productPicture);
  if (!composed) {
    ShowError(texts::kNoMemoryForBackground);
    return 0;
  }
  // Starts out all null, so the clean-up after a failed load never meets an unset handle.
  HBITMAP loaded[kButtonCount][kStateCount] = {};
  const char* suffix = language == kLanguagePortuguese ? "_PORT" : "_ESP";
  bool complete = true;
  for (int s = 0; s < kStateCount && complete; ++s) {
    for (int b = 0; b < kButtonCount && complete; ++b) {
      char name[64];
      // Gives names such as BOTON_INSTALAR_NORMAL_ESP.
      std::snprintf(name, sizeof name, "BOTON_%s_%s%s", kButtonNames[b], kStateNames[s], suffix);
      loaded[b][s] = LoadBitmapImage(name, LR_CREATEDIBSECTION);
      complete = loaded[b][s] != nullptr;
    }
  }
  if (!complete) {
    DeleteBitmap(composed);
    for (auto& row : loaded)
      for (HBITMAP b : row) DeleteBitmap(b);
    ShowError(texts::kBadButton);
    return 0;
  }

  // Nothing below can turn the section down, so the old set may go now. Controls that borrowed the
  // old handles need the new ones after a success.
  FreeBitmaps();
  productName = product, masterKey = master, executablePath = executable;
  backgroundFile = picture, uninstallKey = uninstall;
  runEnabled = run;
  installFolder = folder;
  background = composed;
  for (int b = 0; b < kButtonCount; ++b)
    for (int s = 0; s < kStateCount; ++s) buttons[b][s] = loaded[b][s];
  return 1;
}

// The caller keeps picture and owns the bitmap returned, which is the base itself, drawn over.
// Null means that a resource, the base's size or the work bitmap failed.
HBITMAP CLauncherApp::ComposeBackground(HBITMAP picture) const {
  HBITMAP base = LoadBitmapImage("FONDO_PRINCIPAL", LR_CREATEDIBSECTION);
  HBITMAP mask = LoadBitmapImage("FONDO_MASCARA", LR_CREATEDIBSECTION);
  HBITMAP logo = LoadBitmapImage("LOGO_BRELLOC", LR_CREATEDIBSECTION);
  int w = 0, h = 0;
  bool ok = base && mask && logo && picture && GetBitmapSize(base, &w, &h) && w == kScreenWidth &&
            h == kScreenHeight;
  HBITMAP product = ok ? CreateBitmapOfSize(kScreenWidth, kScreenHeight) : nullptr;
  if (product) {
    // Goes onto the base before the merge, so the logo is part of what the product is combined
    // with.
    if (showLogo) BlitBitmap(base, kLogoX, kLogoY, kLogoWidth, kLogoHeight, logo, 0, 0, SRCCOPY);
    // The product shows where the mask is white, the base elsewhere.
    BlitBitmap(product, 0, 0, kScreenWidth, kScreenHeight, picture, 0, 0, SRCCOPY);
    // White mask bits keep the product (0x5A & 0xFF = 0x5A) and black ones clear it to 0. SRCPAINT
    // then ORs the result into the base: 0 leaves the base as it is, and the product comes through
    // unchanged only where the base is black.
    BlitBitmap(product, 0, 0, kScreenWidth, kScreenHeight, mask, 0, 0, SRCAND);
    BlitBitmap(base, 0, 0, kScreenWidth, kScreenHeight, product, 0, 0, SRCPAINT);
  }
  bool composed = product != nullptr;
  DeleteBitmap(product);
  DeleteBitmap(mask);
  DeleteBitmap(logo);
  if (composed) return base;
  DeleteBitmap(base);
  return nullptr;
}

// LoadProductSection, ExitInstance and the destructor all come here; clearing the handles keeps a
// later call from deleting them twice.
void CLauncherApp::FreeBitmaps() {
  DeleteBitmap(background);
  background = nullptr;
  for (auto& row : buttons)
    for (HBITMAP& b : row) {
      DeleteBitmap(b);
      b = nullptr;
    }
}
