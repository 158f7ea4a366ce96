// The sample data set: from the sources in data/ it writes the program
// folder the game reads, a folder that stands for the game's CD, and a
// contact sheet of every picture.
//
// Rules: the output depends only on the sources and the DejaVu face (no
// time stamps, no locale, fixed seeds; files and members in byte order of
// their names), so two runs give the same bytes. Folders are made as
// needed; files already there are overwritten. Answers 0 or a negative
// SampleDataError, with the reason on standard error.
//
// Sources (data/):
//   pictures.txt          picture recipes (tools/sample_data/pictures.h)
//   sounds.txt            sound recipes (tools/sample_data/sounds.h)
//   NIVELES/<name>/       one folder per general archive NIVELES\<name>.DAT,
//                         its files the members
//   NIVELES/keys.txt      "<name> <key>" for the archives stored scrambled
//   qzv.txt               the QZV videos, music and voices the game opens
//                         (tools/sample_data/media.h)
//   cd/                   the CD's own files (launcher settings, catalogue,
//                         setup program and the uninstaller it installs),
//                         copied as they are; the generator adds the
//                         launcher's product picture FONDO.BMP, and the build
//                         the programs (Kestrova, Rukaldo, REGISTRO: the
//                         registry tool the setup program uses)
#pragma once

#include <cstdint>
#include <string>

enum SampleDataError : int32_t {
  kSampleDataBadSource = -1,   // a source missing or not understood
  kSampleDataNoFace = -2,      // the DejaVu face cannot be opened
  kSampleDataWriterFailed = -3,
  kSampleDataWriteFailed = -4,
  kSampleDataNoVoice = -5,  // espeak-ng missing or failing
};

struct SampleDataPaths {
  std::string dataFolder;
  std::string programFolder;  // receives the GFX, SFX and NIVELES folders
  std::string cdFolder;       // empty: none
  std::string contactSheet;   // a PNG path; empty: none
  std::string fontFile;       // the DejaVu face
};

// The face the generator draws with unless told otherwise.
constexpr const char* kDefaultFontFile = "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf";
// The product's folder inside the CD folder, where the game's CD search
// looks for the installed program.
constexpr const char* kCdProductFolder = "program files/Tavimbo/Quorvast";

[[nodiscard]] int32_t BuildSampleData(const SampleDataPaths& paths);
