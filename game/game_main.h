// The game's main flow (GameMain is the engine's hook, engine/app/game_hooks.h).
#pragma once

#include <cstdint>

enum GameMainError : int32_t {
  kGameErrorGraphicsArchive = -101,  // "No puedo acceder al archivo de gr\xE1" "ficos. %s"
  kGameErrorSoundArchive = -102,     // "No puedo acceder al archivo de sonidos."
  kGameErrorMediaPlayers = -103,     // "Insuficiente memoria para crear el manejador de video y audio."
  kGameErrorConsoleLook = -110,      // "No puedo setear fondo de la consola."
  kGameErrorVideoMode = -111,        // "Modo de video inv\xE1lido."
};

// The three logo videos: the maker's first, then the other two in a random
// order; a skip ends the sequence.
void PlayLogoVideos();
