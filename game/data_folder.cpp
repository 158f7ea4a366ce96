/*
 * Probes the drive letters in alphabetical order and keeps the product root of the first match in
 * one global buffer, which MakeDataPath reads as its fallback folder.
 */
#include "game/data_folder.h"

#include <cstdio>

#include "engine/base/drive_files.h"

char SecondaryDataRoot[1024];

void FindSecondaryDataRoot() {
  SecondaryDataRoot[0] = 0;
  char program[128];
  for (char letter = 'C'; letter <= 'Z'; ++letter) {
    if (!IsCdRomDrive(letter)) continue;
    std::snprintf(program, sizeof program, "%c:\\program files\\Tavimbo\\Quorvast\\EXE_Portugues\\Rukaldo.exe", letter);
    if (!FileExists(program)) continue;
    std::snprintf(SecondaryDataRoot, sizeof SecondaryDataRoot, "%c:\\program files\\Tavimbo\\Quorvast\\", letter);
    return;
  }
}
