// A sample CD for the launcher's tests: a folder holding Kestrova.INI, the
// product picture and, when asked, the setup program and the catalogue
// page. Settings texts are code page 1252.
#pragma once

#include <string>

#include "launcher/launcher_app.h"
#include "tests/support/temp_folder.h"

// A settings file for one product in both languages, installed under the
// master key "Brelloc" with the product names "Rukaldo" and "Rukaldo PT".
std::string SampleSettings(const char* showCatalogue = "SI", const char* runEnabled = "SI");

class LauncherCd {
 public:
  LauncherCd();
  // Writes Kestrova.INI (the text as it stands: cp1252 bytes).
  void WriteSettings(const std::string& text) const;
  // The product picture FONDO.BMP: 640 x 480 unless told, one colour.
  void WritePicture(int width = 640, int height = 480, const char* colour = "#336699") const;
  const TempFolder& Folder() const { return folder_; }
  std::string ProgramPath() const { return folder_.WindowsPath("Kestrova"); }

 private:
  TempFolder folder_;
};

// An application that records its error texts instead of showing them.
class RecordingApp : public CLauncherApp {
 public:
  void ShowError(const char* text) override { errors.push_back(text); }
  std::vector<std::string> errors;
};

// Registers the product as installed in folder (Windows form, with its
// program file made there as "Rukaldo"); language 1 or 2's product name.
void RegisterInstall(const TempFolder& folder, const char* product);
void ForgetInstall();
