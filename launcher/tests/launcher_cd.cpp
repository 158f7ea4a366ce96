/*
 * Builds what the launcher reads in a test: settings text, a product picture and the registry
 * value that marks a product as installed. The folder names, product names and keys must agree
 * across the helpers, since SampleSettings names the picture, program and master key that the
 * others create. Registry entries outlive the temporary folder, so tests call ForgetInstall to
 * clear them.
 */
#include "launcher/tests/launcher_cd.h"

#include <gtest/gtest.h>

#include <vector>

#include "platform/registry.h"
#include "tests/support/test_files.h"

std::string SampleSettings(const char* showCatalogue, const char* runEnabled) {
  // A null runEnabled leaves the key out altogether. Only the Spanish section ever receives it.
  std::string run = runEnabled ? std::string("EjecutarHabilitado=") + runEnabled + "\r\n" : "";
  return std::string("[General]\r\n") + "MostrarCat\xE1logo=" + showCatalogue +
         "\r\n"
         "MostrarLogo=SI\r\n"
         "LenguajePorDefecto=espa\xF1ol\r\n"
         "[Espa\xF1ol]\r\n"
         "Producto=Rukaldo\r\n"
         "ClaveDeRegistroMaestra=Brelloc\r\n"
         "ArchivoEjecutable=Rukaldo\r\n"
         "Gr\xE1" "ficoFondo=FONDO.BMP\r\n"
         "ClaveDeDesinstalaci\xF3n=Rukaldo\r\n" +
         run +
         "[Portugu\xE9s]\r\n"
         "Producto=Rukaldo PT\r\n"
         "ClaveDeRegistroMaestra=Brelloc\r\n"
         "ArchivoEjecutable=Rukaldo\r\n"
         "Gr\xE1" "ficoFondo=FONDO.BMP\r\n"
         "ClaveDeDesinstalaci\xF3n=RukaldoPT\r\n";
}

LauncherCd::LauncherCd() : folder_("kestrova-cd") {}

void LauncherCd::WriteSettings(const std::string& text) const {
  folder_.Write("Kestrova.INI", std::vector<uint8_t>(text.begin(), text.end()));
}

void LauncherCd::WritePicture(int width, int height, const char* colour) const {
  // TrueColor keeps convert from writing a palette picture, which it might otherwise choose for a
  // single colour.
  std::string command = "convert -size " + std::to_string(width) + "x" + std::to_string(height) + " xc:'" + colour +
                        "' -type TrueColor BMP3:'" + folder_.HostPath("FONDO.BMP") + "'";
  // ASSERT_EQ returns from this helper only; the calling test goes on unless it checks for a fatal
  // failure.
  ASSERT_EQ(RunTool(command), 0) << command;
}

void RegisterInstall(const TempFolder& folder, const char* product) {
  // The name matches ArchivoEjecutable in SampleSettings; the file is a shell script without
  // commands.
  folder.Write("Rukaldo", {'#', '!', '/', 'b', 'i', 'n', '/', 's', 'h', '\n'});
  HKEY key;
  // Master key, then product name: "Rukaldo PT" gives SOFTWARE\Brelloc\Rukaldo PT. ForgetInstall
  // clears only the two sample names, so another product would stay registered.
  std::string path = std::string("SOFTWARE\\Brelloc\\") + product;
  ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
            ERROR_SUCCESS);
  std::string value = folder.Windows();
  // The size of a REG_SZ value counts the closing zero, hence the + 1.
  RegSetValueExA(key, "InstallFolder", 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                 DWORD(value.size() + 1));
  RegCloseKey(key);
}

void ForgetInstall() {
  for (const char* product : {"Rukaldo", "Rukaldo PT"}) {
    HKEY key;
    std::string path = std::string("SOFTWARE\\Brelloc\\") + product;
    // A key that is not there is passed over, so this can run before anything was registered. Only
    // the value is deleted; the key itself remains.
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, path.c_str(), 0, KEY_ALL_ACCESS, &key) == ERROR_SUCCESS) {
      RegDeleteValueA(key, "InstallFolder");
      RegCloseKey(key);
    }
  }
}
