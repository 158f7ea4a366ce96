// The imports of the sound subsystem.
#include "engine/media/media_imports.h"

namespace {

struct ImportsState {
  MediaImports imports{};
};

ImportsState state;

}  // namespace

void SetMediaImports(const MediaImports* imports) { state.imports = imports ? *imports : MediaImports{}; }

HWND GetMediaMainWindow() { return state.imports.GetMainWindow ? state.imports.GetMainWindow() : nullptr; }
