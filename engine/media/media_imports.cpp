// The imports of the sound subsystem and of the video players' drawing.
#include "engine/media/media_imports.h"

namespace {

struct ImportsState {
  MediaImports imports{};
  MediaDrawImports draw{};
};

ImportsState state;

}  // namespace

void SetMediaImports(const MediaImports* imports) { state.imports = imports ? *imports : MediaImports{}; }

HWND GetMediaMainWindow() { return state.imports.GetMainWindow ? state.imports.GetMainWindow() : nullptr; }

void SetMediaDrawImports(const MediaDrawImports* imports) { state.draw = imports ? *imports : MediaDrawImports{}; }

const MediaDrawImports& GetMediaDrawImports() { return state.draw; }
