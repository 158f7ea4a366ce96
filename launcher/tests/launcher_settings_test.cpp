// The launcher's settings: each broken settings file gives its own text,
// and the language follows the user's locale.
#include <gtest/gtest.h>

#include <string>

#include "launcher/launcher_texts.h"
#include "launcher/tests/launcher_cd.h"
#include "platform/hostctl.h"
#include "tests/support/scoped_env.h"

namespace {

// Changes the first match only. A text that is not found fails the test here and comes back
// unchanged, so a case whose pattern no longer fits the sample shows up instead of quietly testing
// the good file.
std::string Replace(std::string text, const std::string& from, const std::string& to) {
  size_t at = text.find(from);
  EXPECT_NE(at, std::string::npos) << from;
  if (at != std::string::npos) text.replace(at, from.size(), to);
  return text;
}

// Builds the expected message from the launcher's own format, so a case checks which key and
// section are named, not a second copy of the wording.
std::string KeyText(const char* key, const char* section) {
  char text[512];
  std::snprintf(text, sizeof text, texts::kBadKeyFormat, key, section);
  return text;
}

// The locale variables are members, so they are in place before SetUp runs and last until after
// TearDown. A test thus does not depend on the locale of the machine it runs on.
class LauncherSettings : public testing::Test {
 protected:
  void SetUp() override { ForgetInstall(); }
  void TearDown() override {
    // The last case of the broken-file test ends with a bitmap still hidden. Without this reset
    // the tests after it in the same process would miss that bitmap too.
    HostHideBitmapResource(nullptr);
    ForgetInstall();
  }
  ScopedEnv lcAll_{"LC_ALL", nullptr};
  ScopedEnv lcMessages_{"LC_MESSAGES", nullptr};
  ScopedEnv lang_{"LANG", "C"};
};

// Each row starts from the good sample and breaks one thing, by its text, its picture's height or
// a hidden bitmap. Reading must then fail with exactly the expected text.
TEST_F(LauncherSettings, EachBrokenFileGivesItsText) {
  const std::string good = SampleSettings();
  // One byte per accented letter, as in the settings file. A hex escape runs on while hex digits
  // follow; here the "o" ends it.
  const char* es = "Espa\xF1ol";
  struct Case {
    const char* what;
    std::string settings;  // empty: no file
    std::string expected;
    int pictureHeight = 480;
    const char* hiddenBitmap = nullptr;
  } cases[] = {
      {"no settings file", "", texts::kCannotReadSettings},
      {"invalid text", "Producto=x\r\n" + good, texts::kCannotReadSettings},
      {"catalogue key missing", Replace(good, "MostrarCat\xE1logo=SI\r\n", ""),
       KeyText("MostrarCat\xE1logo", "General")},
      {"logo value with an accent", Replace(good, "MostrarLogo=SI", "MostrarLogo=S\xED"),
       KeyText("MostrarLogo", "General")},
      {"unknown default language", Replace(good, "=espa\xF1ol", "=ingles"), KeyText("LenguajePorDefecto", "General")},
      {"two Spanish sections", good + "[ESPA\xF1OL]\r\n", texts::kBadLanguages},
      {"default language without its section",
       Replace(Replace(good, "=espa\xF1ol", "=portugu\xE9s"), "[Portugu\xE9s]", "[Otro]"), texts::kBadLanguages},
      {"empty product", Replace(good, "Producto=Rukaldo\r\n", "Producto=\r\n"), KeyText("Producto", es)},
      {"master key missing", Replace(good, "ClaveDeRegistroMaestra=Brelloc\r\n", ""),
       KeyText("ClaveDeRegistroMaestra", es)},
      {"program climbing out", Replace(good, "ArchivoEjecutable=Rukaldo", "ArchivoEjecutable=..\\..\\bin\\sh"),
       KeyText("ArchivoEjecutable", es)},
      {"absolute program", Replace(good, "ArchivoEjecutable=Rukaldo", "ArchivoEjecutable=C:\\bin\\sh"),
       KeyText("ArchivoEjecutable", es)},
      {"program without a base name", Replace(good, "ArchivoEjecutable=Rukaldo", "ArchivoEjecutable=juego\\.exe"),
       KeyText("ArchivoEjecutable", es)},
      {"uninstall key naming a path",
       Replace(good, "ClaveDeDesinstalaci\xF3n=Rukaldo\r\n", "ClaveDeDesinstalaci\xF3n=..\\Otro\r\n"),
       KeyText("ClaveDeDesinstalaci\xF3n", es)},
      {"empty run switch", Replace(good, "EjecutarHabilitado=SI", "EjecutarHabilitado="),
       KeyText("EjecutarHabilitado", es)},
      {"picture one line short", good, "", 479},
      {"missing button bitmap", good, texts::kBadButton, 480, "BOTON_CATALOGO_CLICK_ESP"},
  };
  char pictureText[512];
  std::snprintf(pictureText, sizeof pictureText, texts::kBadPictureFormat, es);
  // Row 14, counted from 0, is "picture one line short", whose text needs the section's name
  // filled in. A row added or removed above it shifts this index.
  cases[14].expected = pictureText;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    LauncherCd cd;
    if (!c.settings.empty()) cd.WriteSettings(c.settings);
    cd.WritePicture(640, c.pictureHeight);
    HostHideBitmapResource(nullptr);
    if (c.hiddenBitmap) HostHideBitmapResource(c.hiddenBitmap);
    RecordingApp app;
    app.SetProgramPath(cd.ProgramPath());
    // A failure in the general settings skips the product section, so one file cannot report from
    // both steps.
    bool ok = app.ReadGeneralSettings() && app.LoadProductSection();
    EXPECT_FALSE(ok);
    // Comparing the whole list also catches a second message after the right one.
    EXPECT_EQ(app.errors, std::vector<std::string>{c.expected});
    EXPECT_EQ(app.background, nullptr);
  }
}

// The catalogue switch is written "no" in small letters and the run key is left out: the first
// reads as 0, the second falls back to 1.
TEST_F(LauncherSettings, GoodFileIsReadWhole) {
  LauncherCd cd;
  cd.WriteSettings(SampleSettings("no", nullptr));
  cd.WritePicture();
  RecordingApp app;
  app.SetProgramPath(cd.ProgramPath());
  ASSERT_TRUE(app.ReadGeneralSettings() && app.LoadProductSection());
  EXPECT_TRUE(app.errors.empty());
  EXPECT_EQ(app.programFolder, cd.Folder().Windows() + "\\");
  EXPECT_EQ(app.productName, "Rukaldo");
  EXPECT_EQ(app.showCatalogue, 0);
  EXPECT_EQ(app.showLogo, 1);
  EXPECT_EQ(app.runEnabled, 1);  // the key is missing
  EXPECT_FALSE(app.IsInstalled());
  EXPECT_EQ(app.languagePresent[0] + app.languagePresent[1], 2);
  EXPECT_NE(app.background, nullptr);
}

// LC_ALL wins over LANG: pt_PT with es_ES gives Portuguese. A locale that is neither language,
// such as en_US, gives Spanish, the sample's default.
TEST_F(LauncherSettings, LanguageFollowsTheLocale) {
  struct Case {
    const char* lcAll;
    const char* lang;
    bool withPortuguese;
    int current;      // after reading the settings
    const char* product;  // the section used
  } cases[] = {
      {nullptr, "pt_BR.UTF-8", true, kLanguagePortuguese, "Rukaldo PT"},
      {nullptr, "es_AR.UTF-8", true, kLanguageSpanish, "Rukaldo"},
      {nullptr, "en_US.UTF-8", true, kLanguageSpanish, "Rukaldo"},
      {"pt_PT", "es_ES", true, kLanguagePortuguese, "Rukaldo PT"},
      // A Portuguese user without a Portuguese section gets the default's.
      {nullptr, "pt_BR", false, kLanguagePortuguese, "Rukaldo"},
  };
  for (const Case& c : cases) {
    // A std::string cannot be made from a null pointer, hence the dash.
    SCOPED_TRACE(std::string(c.lcAll ? c.lcAll : "-") + " " + c.lang);
    ScopedEnv all("LC_ALL", c.lcAll);
    ScopedEnv lang("LANG", c.lang);
    LauncherCd cd;
    std::string settings = SampleSettings();
    // Renaming the heading leaves its keys in the file under a section the launcher does not use.
    // The current language stays Portuguese while the product comes from the Spanish section.
    if (!c.withPortuguese) settings = Replace(settings, "[Portugu\xE9s]", "[Otro]");
    cd.WriteSettings(settings);
    cd.WritePicture();
    RecordingApp app;
    app.SetProgramPath(cd.ProgramPath());
    ASSERT_TRUE(app.ReadGeneralSettings() && app.LoadProductSection());
    EXPECT_EQ(app.currentLanguage, c.current);
    EXPECT_EQ(app.productName, c.product);
  }
}

TEST_F(LauncherSettings, InstalledOnlyWhenTheProgramFileIsThere) {
  LauncherCd cd;
  cd.WriteSettings(SampleSettings());
  cd.WritePicture();
  TempFolder install("kestrova-install dir");
  RegisterInstall(install, "Rukaldo");
  RecordingApp app;
  app.SetProgramPath(cd.ProgramPath());
  ASSERT_TRUE(app.ReadGeneralSettings() && app.LoadProductSection());
  EXPECT_EQ(app.installFolder, install.Windows() + "\\");
  // Only the program file goes; the registration stays, so the next check can fail for the missing
  // file alone.
  std::remove(install.HostPath("Rukaldo").c_str());
  // Loading the section again on the same object must work out the installed state afresh.
  ASSERT_TRUE(app.LoadProductSection());
  EXPECT_FALSE(app.IsInstalled());
}

}  // namespace
