/*
 * Runs the launcher's main window over state kept in the application object. OnInitDialog applies
 * the button rules, places the flags and draws the language strip; after that OnCommand sends each
 * button's id to its action. An action that starts the game, the setup program or the uninstaller
 * ends the dialog with its own code, while a failed one shows a message and leaves the window
 * open. A flag click has the application load another product section, after which the button
 * rules must be applied again, since they depend on that product's state.
 */
#include "launcher/launcher_dlg.h"

#include <string>
#include <vector>

#include "launcher/base/paths.h"
#include "launcher/base/registry_key.h"
#include "launcher/launcher_app.h"
#include "launcher/launcher_texts.h"
#include "platform/registry.h"

namespace {

constexpr int kClientWidth = 640;
constexpr int kClientHeight = 480;
// Must equal the length of flags_ and flagCodes_, since UpdateLanguageStrip indexes both up to
// this number.
constexpr int kVisibleFlags = 3;

// In the template's order, which is also the order of Tab.
constexpr DialogControlTemplate kControls[] = {
    {kIdInstallOrRun, 21, 260, 96, 40}, {kIdUninstall, 21, 304, 96, 40}, {kIdCatalogue, 21, 348, 96, 40},
    {kIdClose, 21, 392, 96, 40},        {kIdArrowLeft, 19, 441, 12, 11}, {kIdArrowRight, 107, 441, 12, 11},
    {kIdFlag1, 32, 438, 24, 17},        {kIdFlag2, 57, 438, 24, 17},     {kIdFlag3, 82, 438, 24, 17},
};

// Ends in a backslash because OnUninstall appends the product's uninstallKey directly.
const char kUninstallList[] = "SoftWare\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\";

// A hidden button is disabled too, so it takes no keyboard input; SW_SHOWNA shows it without
// moving the activation.
void Show(CDialogControl& c, bool on) {
  c.ShowWindow(on ? SW_SHOWNA : SW_HIDE);
  c.EnableWindow(on ? TRUE : FALSE);
}

// The handles come straight from app_->buttons and are not copied here, so the buttons need Borrow
// again whenever the application replaces its bitmaps.
void Borrow(CBitmapHoverButton& b, HBITMAP* states) { b.SetBitmaps(states[0], states[1], states[2], nullptr); }

}  // namespace

CLauncherDlg::CLauncherDlg(CLauncherApp* app)
    : CDialog(kClientWidth, kClientHeight, kControls, int(sizeof kControls / sizeof kControls[0])), app_(app) {
  BindControl(kIdInstallOrRun, &installOrRun_);
  BindControl(kIdUninstall, &uninstall_);
  BindControl(kIdCatalogue, &catalogue_);
  BindControl(kIdClose, &close_);
  BindControl(kIdArrowLeft, &arrowLeft_);
  BindControl(kIdArrowRight, &arrowRight_);
  BindControl(kIdFlag1, &flags_[0]);
  BindControl(kIdFlag2, &flags_[1]);
  BindControl(kIdFlag3, &flags_[2]);
}

// The cast holds because the constructor binds each template id to a CBitmapHoverButton member;
// pass only LauncherControl ids.
CBitmapHoverButton* CLauncherDlg::Button(int id) { return static_cast<CBitmapHoverButton*>(GetDlgItem(id)); }

void CLauncherDlg::ShowError(const char* text) { app_->ShowError(text); }

// Which buttons show, and with whose bitmaps, by the product's state.
void CLauncherDlg::ApplyButtonRules() {
  if (app_->IsInstalled()) {
    Borrow(installOrRun_, app_->buttons[kButtonRun]);
    Show(installOrRun_, app_->runEnabled != 0);
    Borrow(uninstall_, app_->buttons[kButtonUninstall]);
    Show(uninstall_, true);
  } else {
    Borrow(installOrRun_, app_->buttons[kButtonInstall]);
    Show(installOrRun_, true);
    Borrow(uninstall_, app_->buttons[kButtonUninstall]);
    Show(uninstall_, false);
  }
  Borrow(close_, app_->buttons[kButtonClose]);
  Borrow(catalogue_, app_->buttons[kButtonCatalogue]);
  Show(catalogue_, app_->showCatalogue != 0);
}

BOOL CLauncherDlg::OnInitDialog() {
  if (HICON icon = static_cast<HICON>(LoadImageA(GetModuleHandleA(nullptr), "128", IMAGE_ICON, 0, 0, 0))) {
    SetIcon(icon, TRUE);
    SetIcon(icon, FALSE);
  }
  ApplyButtonRules();
  arrowLeft_.LoadBitmaps("FLECHA_IZQ", nullptr, nullptr, nullptr);
  arrowRight_.LoadBitmaps("FLECHA_DER", nullptr, nullptr, nullptr);
  installOrRun_.MoveWindow(21, 260, 96, 40);
  uninstall_.MoveWindow(21, 304, 96, 40);
  catalogue_.MoveWindow(21, 348, 96, 40);
  close_.MoveWindow(21, 392, 96, 40);
  arrowLeft_.MoveWindow(19, 441, 12, 11);
  arrowRight_.MoveWindow(107, 441, 12, 11);
  int count = LanguageCount();
  // One language sits in the middle place (x 57), two take the outer places (32 and 82), and
  // otherwise the three places are filled from left to right. UpdateLanguageStrip fills flags_
  // from index 0, so the unplaced ones are those it hides.
  if (count == 1) {
    flags_[0].MoveWindow(57, 438, 24, 17);
  } else if (count == 2) {
    flags_[0].MoveWindow(32, 438, 24, 17);
    flags_[1].MoveWindow(82, 438, 24, 17);
  } else {
    flags_[0].MoveWindow(32, 438, 24, 17);
    flags_[1].MoveWindow(57, 438, 24, 17);
    flags_[2].MoveWindow(82, 438, 24, 17);
  }
  firstLanguage_ = 0;
  UpdateLanguageStrip();
  SetWindowText(texts::kWindowTitle);
  GotoDlgCtrl(&close_);
  // FALSE keeps the focus just given to the close button; TRUE would let the dialog choose its own
  // first control.
  return FALSE;
}

int CLauncherDlg::LanguageCount() const {
  int count = 0;
  for (int present : app_->languagePresent) count += present ? 1 : 0;
  return count;
}

void CLauncherDlg::UpdateLanguageStrip() {
  int count = LanguageCount();
  if (count == 0) {
    for (CDialogControl* c : {&arrowLeft_, &arrowRight_, &flags_[0], &flags_[1], &flags_[2]}) Show(*c, true);
    // Code 0 makes OnCommand ignore a click on the flag.
    for (int& code : flagCodes_) code = 0;
    return;
  }
  Show(arrowLeft_, firstLanguage_ > 0);
  // With two languages 0 < 2 - 3 is false, so neither arrow shows; with four the right arrow shows
  // at position 0 and goes at position 1.
  Show(arrowRight_, firstLanguage_ < count - kVisibleFlags);
  int slot = 0;
  // Steps past as many present languages as are scrolled off to the left. Absent slots are passed
  // without being counted, so firstLanguage_ is a position among the present languages, not a
  // slot.
  for (int skipped = 0; slot < 4 && skipped < firstLanguage_; ++slot)
    if (app_->languagePresent[slot]) ++skipped;
  for (int i = 0; i < kVisibleFlags; ++i) {
    while (slot < 4 && !app_->languagePresent[slot]) ++slot;
    if (slot < 2) {
      flags_[i].LoadBitmaps(slot == 0 ? "BANDERA_ARGENTINA" : "BANDERA_BRASIL", nullptr, nullptr, nullptr);
      // Languages are numbered from 1 and slots from 0: slot 1, the Brazilian flag, gives code 2,
      // kLanguagePortuguese.
      flagCodes_[i] = slot + 1;
      Show(flags_[i], true);
      ++slot;
    } else {
      Show(flags_[i], false);
      flagCodes_[i] = 0;
    }
  }
}

void CLauncherDlg::OnPaint(HBITMAP picture) {
  if (app_->background) BlitBitmap(picture, 0, 0, kClientWidth, kClientHeight, app_->background, 0, 0, SRCCOPY);
}

void CLauncherDlg::OnLButtonDown(POINT client) { BeginWindowDrag(client); }

void CLauncherDlg::OnCommand(int id) {
  switch (id) {
    case kIdInstallOrRun: OnInstallOrRun(); break;
    case kIdUninstall: OnUninstall(); break;
    case kIdCatalogue: OnCatalogue(); break;
    case kIdClose: OnCancel(); break;
    case kIdArrowLeft:
      // The same limits decide which arrows show, so firstLanguage_ stays between 0 and the count
      // less three, or at 0 when there are fewer languages.
      if (firstLanguage_ > 0) --firstLanguage_;
      UpdateLanguageStrip();
      break;
    case kIdArrowRight:
      if (firstLanguage_ < LanguageCount() - kVisibleFlags) ++firstLanguage_;
      UpdateLanguageStrip();
      break;
    case kIdFlag1:
    case kIdFlag2:
    case kIdFlag3:
      // Relies on the three flag ids being consecutive: 1007 - 1005 gives index 2.
      if (int code = flagCodes_[id - kIdFlag1]) SwitchLanguage(code);
      break;
    default: break;
  }
}

void CLauncherDlg::OnInstallOrRun() {
  std::string program;
  const char* failure;
  if (app_->IsInstalled()) {
    // A plain join is enough, as installFolder carries its trailing backslash.
    program = app_->installFolder + app_->executablePath;
    failure = texts::kCannotRun;
  } else {
    failure = texts::kCannotInstall;
    const std::string& folder = app_->programFolder;
    // The setup program is on the drive the launcher was started from.
    if (folder.size() >= 2 && folder[1] == ':') program = std::string(1, folder[0]) + ":\\SETUP.EXE";
  }
  std::string workingFolder;
  // An empty program means the launcher's folder has no drive letter. The tests run in this order,
  // so nothing is started without a working folder.
  if (program.empty() || !kestrova::GetDirectory(&workingFolder, program.c_str()) ||
      !StartProgram(program.c_str(), {}, workingFolder.c_str())) {
    ShowError(failure);
    return;
  }
  EndDialog(kEndStartedProgram);
}

void CLauncherDlg::OnUninstall() {
  std::string command;
  kestrova::CRegistryKey key;
  std::string path = std::string(kUninstallList) + app_->uninstallKey;
  // If the key does not open, command stays empty; an entry without a program word ends at the
  // kNoUninstallInfo message.
  if (key.Open(HKEY_LOCAL_MACHINE, path.c_str())) (void)key.QueryString("UninstallString", &command, 4096);
  key.Close();
  std::vector<std::string> words = SplitCommandLine(command.c_str());
  if (words.empty() || words[0].empty()) {
    ShowError(texts::kNoUninstallInfo);
    return;
  }
  // The working folder is the uninstaller's own, taken from the program
  // word rather than from the whole registered line.
  std::string workingFolder;
  std::vector<std::string> arguments(words.begin() + 1, words.end());
  if (!kestrova::GetDirectory(&workingFolder, words[0].c_str()) ||
      !StartProgram(words[0].c_str(), arguments, workingFolder.c_str())) {
    ShowError(texts::kCannotUninstall);
    return;
  }
  EndDialog(kEndStartedUninstaller);
}

void CLauncherDlg::OnCatalogue() {
  const std::string& folder = app_->programFolder;
  std::string page;
  if (folder.size() >= 2 && folder[1] == ':') page = std::string(1, folder[0]) + ":\\Catalogo\\Index.HTM";
  // As with ShellExecute, results up to 32 are errors. The window stays open whether or not the
  // page opens.
  if (page.empty() || OpenDocument(page.c_str(), SW_SHOWMAXIMIZED) <= 32) ShowError(texts::kCannotOpenCatalogue);
}

void CLauncherDlg::SwitchLanguage(int language) {
  if (language == app_->currentLanguage) return;
  // Not put back if the load fails, because the dialog then closes instead of going on with the
  // old language.
  app_->currentLanguage = language;
  if (!app_->LoadProductSection()) {
    // Posted rather than sent, so the window closes only after this click's handler has returned.
    PostMessageA(GetSafeHwnd(), WM_CLOSE, 0, 0);
    return;
  }
  ApplyButtonRules();
  RedrawAll();
  GotoDlgCtrl(&close_);
}
