// The module registry behind LoadLibraryA: a few names the layer answers
// itself, the host's OpenGL library by soname, and the fake modules of tests.
#include <dlfcn.h>
#include <strings.h>

#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "host_internal.h"
#include "platform/hostctl.h"
#include "platform/opengl.h"

// What an HMODULE from LoadLibraryA points to. The kind decides how GetProcAddress looks a name
// up: through resolve with data, in the GDI table, or in library, which is borrowed from
// ModuleState and not closed with the handle.
struct HostModule {
  enum Kind { kFake, kGdi, kOpenGL } kind = kFake;
  void* library = nullptr;  // kOpenGL: the dlopen handle
  HostModuleResolver resolve = nullptr;
  void* data = nullptr;
};

namespace {

constexpr char kOpenGLSoname[] = "libGL.so.1";

// A registration, not a loaded module: LoadLibraryA copies resolve and data into each handle it
// makes. The name is copied here, but data stays the registrant's and must outlive those handles
// too.
struct FakeModule {
  std::string name;
  HostModuleResolver resolve;
  void* data;
};

struct ModuleState {
  std::vector<FakeModule> fakes;
  // Handles given out and not yet freed. Membership is tested before a handle is dereferenced.
  std::set<HostModule*> loaded;
  void* openGL = nullptr;  // dlopen'd once, kept for the process
};

ModuleState& Modules() {
  static auto* state = new ModuleState;
  return *state;
}

// "C:\WINDOWS\SYSTEM\OpenGL32.DLL" -> "OpenGL32.DLL".
const char* FileName(const char* path) {
  const char* name = path;
  for (const char* p = path; *p; ++p)
    if (*p == '\\' || *p == '/' || *p == ':') name = p + 1;
  return name;
}

template <typename F>
FARPROC AsProc(F function) {
  return reinterpret_cast<FARPROC>(function);
}

FARPROC GdiExport(const char* name) {
  struct Export {
    const char* name;
    FARPROC proc;
  };
  static const Export exports[] = {
      {"ChoosePixelFormat", AsProc(&ChoosePixelFormat)},   {"DescribePixelFormat", AsProc(&DescribePixelFormat)},
      {"SetPixelFormat", AsProc(&SetPixelFormat)},         {"SwapBuffers", AsProc(&SwapBuffers)},
      {"GetDeviceGammaRamp", AsProc(&GetDeviceGammaRamp)}, {"SetDeviceGammaRamp", AsProc(&SetDeviceGammaRamp)},
  };
  // Names match exactly, including case, unlike the module names in LoadLibraryA.
  for (const Export& e : exports)
    if (std::strcmp(e.name, name) == 0) return e.proc;
  return nullptr;
}

FARPROC WglExport(const char* name) {
  if (std::strcmp(name, "wglCreateContext") == 0) return AsProc(&wglCreateContext);
  if (std::strcmp(name, "wglDeleteContext") == 0) return AsProc(&wglDeleteContext);
  if (std::strcmp(name, "wglMakeCurrent") == 0) return AsProc(&wglMakeCurrent);
  if (std::strcmp(name, "wglGetProcAddress") == 0) return AsProc(&wglGetProcAddress);
  return nullptr;
}

}  // namespace

HMODULE LoadLibraryA(const char* path) {
  if (!path) return nullptr;
  const char* name = FileName(path);
  ModuleState& s = Modules();
  HostModule* module = nullptr;
  // Fakes are searched first, so a test can replace gdi32.dll or opengl32.dll. If a name was added
  // twice, the earlier one wins.
  for (const FakeModule& f : s.fakes) {
    if (strcasecmp(f.name.c_str(), name) == 0) {
      module = new HostModule;
      module->resolve = f.resolve;
      module->data = f.data;
      break;
    }
  }
  if (!module && strcasecmp(name, "gdi32.dll") == 0) {
    module = new HostModule;
    module->kind = HostModule::kGdi;
  }
  if (!module && strcasecmp(name, "opengl32.dll") == 0) {
    // By soname only: the loader's own search, never the current folder.
    if (!s.openGL) s.openGL = dlopen(kOpenGLSoname, RTLD_NOW | RTLD_LOCAL);
    // A failed open leaves openGL null, so the next load tries again.
    if (!s.openGL) {
      HostLog("module %s: %s", kOpenGLSoname, dlerror());
      return nullptr;
    }
    module = new HostModule;
    module->kind = HostModule::kOpenGL;
    module->library = s.openGL;
  }
  // Every successful load makes a new handle rather than counting references: loading one name
  // twice gives two handles, each needing its own FreeLibrary.
  if (module) s.loaded.insert(module);
  return module;
}

FARPROC GetProcAddress(HMODULE module, const char* name) {
  // The set lookup compares only the pointer value, so null, a freed handle or the one from
  // GetModuleHandleA, which is never in the set, gives null without being read.
  if (!name || !Modules().loaded.count(module)) return nullptr;
  switch (module->kind) {
    case HostModule::kFake:
      return reinterpret_cast<FARPROC>(module->resolve ? module->resolve(name, module->data) : nullptr);
    case HostModule::kGdi: return GdiExport(name);
    case HostModule::kOpenGL:
      // The layer's own four wgl functions come before the library's symbols, since their contexts
      // are HostGLContext objects that only they understand.
      if (FARPROC own = WglExport(name)) return own;
      return reinterpret_cast<FARPROC>(dlsym(module->library, name));
  }
  return nullptr;
}

BOOL FreeLibrary(HMODULE module) {
  ModuleState& s = Modules();
  if (!s.loaded.count(module)) return FALSE;
  s.loaded.erase(module);
  // The OpenGL library itself stays mapped: SDL and the display's driver
  // may still hold its dispatch, and unmapping it under them is never safe.
  delete module;
  return TRUE;
}

void HostAddFakeModule(const char* name, HostModuleResolver resolve, void* data) {
  if (name) Modules().fakes.push_back({name, resolve, data});
}

// Drops the registrations only. Handles already loaded keep their copied resolver and data and
// still need FreeLibrary.
void HostRemoveFakeModules() { Modules().fakes.clear(); }

int HostCountLoadedModules() { return int(Modules().loaded.size()); }
