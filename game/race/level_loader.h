// Level loading: LoadTrack reads the level's archive "NIVELES\<name>_Info.DAT"
// (its "InfoPista.txt" and one "<group>.TXT" per roadside group) into a new
// CurrentTrack, records every picture for the loading screen, builds the
// track through the generators in their order and projects the road once.
// FreeTrack undoes it at the end of the race.
//
// Rules: every fault of a level is fatal for the game: LoadTrack ends the
// program through FatalError with the fault's code and text. LoadLevel does
// the same work and answers the fault instead, with nothing left behind
// (CurrentTrack null); the generator's own faults (-9731) stay fatal. The
// archive is found in the program's folder, else under the CD's data root.
// Main thread only.
#pragma once

#include <cstdint>

#include "game/race/level_description.h"

// Answers kLevelOk with CurrentTrack built, or the fault. A track still
// loaded is freed first.
[[nodiscard]] int32_t LoadLevel(const char* levelName, LevelResult& result);
void LoadTrack(const char* levelName);
// Frees what LoadTrack made; nothing when there is no track.
void FreeTrack();
// Points the level's picture imports at the game's image archive and the
// graphics driver table (LoadLevel does it when no imports are set).
void ResetLevelImageImports();
