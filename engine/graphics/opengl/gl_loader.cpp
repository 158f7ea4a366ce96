/*
 * Loads an OpenGL library at run time and keeps its functions in three global tables of pointers:
 * the core entry points, the pixel-format and context calls, and the optional extensions.
 * LoadOpenGLLibrary picks the library from a console variable, filling the first two tables, and
 * UndoLoad reverses it both after a failed load and at unload. The extension table needs a current
 * context, so MakeGLContextCurrent reloads the entry points and then runs SetUpGLExtensions. The
 * small wrappers at the end check these pointers or the library kind, and so can be called when a
 * feature is absent.
 */
#include "engine/graphics/opengl/gl_loader.h"

#include <cstring>
#include <string>

#include "engine/base/console_vars.h"
#include "platform/crt.h"
#include "platform/win32.h"

// These tables are null while no library is loaded. Code that calls through them directly must run
// between a successful load and the unload.
GLEntryPointTable GLEntryPoints{};
GLWindowSystemCalls GLWindowSystem{};
GLExtensionCalls GLExtensions{};

// Built from the same list that LoadGLEntryPoints walks, so an entry added to the list is both
// named here and looked up there.
const char* const kGLEntryPointNames[kGLEntryPointCount] = {
#define GL_ENTRY_NAME(name) #name,
    GL11_ENTRY_POINTS(GL_ENTRY_NAME)
#undef GL_ENTRY_NAME
};

namespace {

constexpr char kDriverVariable[] = "ogl_driver";
constexpr char kSystemLibrary[] = "opengl32";
constexpr char k3dfxLibrary[] = "3dfxvgl";
constexpr char kSplashVariable[] = "FX_GLIDE_NO_SPLASH";
constexpr int kSystemFolderSize = 900;
constexpr int kMaxTextureSize = 1024;
constexpr int kMaxTextureSize3dfx = 256;
constexpr int kGlideBoardsQuery = 15;

// The kind doubles as the "already loaded" mark. The gdi handle is held only with the system
// library, because the 3dfx library exports its own pixel-format calls.
struct LoaderState {
  int kind = kGLNoLibrary;
  HMODULE library = nullptr;
  HMODULE gdi = nullptr;
  ConsoleVariable* variable = nullptr;
  // The splash setting as it was before the 3dfx library was loaded, whole.
  bool splashWasSet = false;
  std::string splash;
};

// Created on first use and never deleted, so it can be reached during static construction and has
// no destructor to run at exit.
LoaderState& Loader() {
  static auto* state = new LoaderState;
  return *state;
}

// A null module gives a null pointer, the same answer as a missing export, so callers have just
// one case to test.
template <typename F>
F Export(HMODULE module, const char* name) {
  return module ? reinterpret_cast<F>(GetProcAddress(module, name)) : nullptr;
}

// Folds ASCII letters only, independent of the locale. The loop stops at the shorter string's end
// and the last comparison settles the length: "opengl" against "opengl32" ends on a terminator
// against '3' and is unequal.
bool EqualsNoCase(const char* a, const char* b) {
  for (; *a && *b; ++a, ++b) {
    char x = *a >= 'A' && *a <= 'Z' ? char(*a + 32) : *a;
    char y = *b >= 'A' && *b <= 'Z' ? char(*b + 32) : *b;
    if (x != y) return false;
  }
  return *a == *b;
}

// Texture binds go through this table even before extensions are set up, so that one pointer falls
// back to the core function instead of null.
void ClearExtensions() {
  GLExtensions = GLExtensionCalls{};
  GLExtensions.bindTexture = GLEntryPoints.glBindTexture;
}

void PutSplashBack(LoaderState& s) {
  if (s.splashWasSet) {
    const std::string assignment = std::string(kSplashVariable) + "=" + s.splash;
    CrtPutEnv(assignment.c_str());
  } else {
    // With the Microsoft runtime, an assignment with nothing after the equals sign removes the
    // variable, which restores the state where it was not set.
    CrtPutEnv((std::string(kSplashVariable) + "=").c_str());
  }
  s.splashWasSet = false;
  s.splash.clear();
}

// Everything a load did, undone; used by the unload and by every failed load.
void UndoLoad(LoaderState& s) {
  UnregisterVariable(kDriverVariable);
  s.variable = nullptr;
  // Has to run before the kind is reset below, since the kind is the only record that the
  // environment was changed.
  if (s.kind == kGL3dfxLibrary) PutSplashBack(s);
  if (s.gdi) FreeLibrary(s.gdi);
  if (s.library) FreeLibrary(s.library);
  s.gdi = nullptr;
  s.library = nullptr;
  s.kind = kGLNoLibrary;
  // The pointers lead into libraries that were just freed, so all three tables are emptied with
  // them.
  GLWindowSystem = GLWindowSystemCalls{};
  GLEntryPoints = GLEntryPointTable{};
  GLExtensions = GLExtensionCalls{};
}

// A word of the extension string: the name bounded by the string's ends or
// blanks on both sides, so "GL_EXT_foo" never answers for "GL_EXT_foo_bar"
// or "GL_XGL_EXT_foo".
bool ListsWord(const char* list, const char* name) {
  const size_t length = std::strlen(name);
  // strstr finds an empty name at every position, so it is refused before the search.
  if (length == 0) return false;
  // A rejected hit moves the search on by one character instead of ending it. Looking for
  // "GL_EXT_foo" in "GL_EXT_foo_bar GL_EXT_foo", the hit at 0 fails on the '_' after it and the
  // one at 15 succeeds.
  for (const char* p = list; (p = std::strstr(p, name)) != nullptr; ++p) {
    const bool start = p == list || p[-1] == ' ';
    const char after = p[length];
    if (start && (after == '\0' || after == ' ')) return true;
  }
  return false;
}

}  // namespace

int GetGLLibraryKind() { return Loader().kind; }

// Asks Glide 2 first and Glide 3 only if that found no board. A missing library or export counts
// as no boards, and each library is freed again before the answer is returned.
int DetectGlideBoard() {
  using QueryBoards = int (*)(void* configuration);
  using Get = uint32_t (*)(uint32_t query, uint32_t size, int32_t * out);
  if (HMODULE glide2 = LoadLibraryA("glide2x.dll")) {
    int32_t configuration[256] = {};
    auto query = Export<QueryBoards>(glide2, "_grSstQueryBoards@4");
    int boards = 0;
    if (query) {
      query(configuration);
      boards = configuration[0];
    }
    FreeLibrary(glide2);
    if (boards > 0) return 1;
  }
  if (HMODULE glide3 = LoadLibraryA("glide3x.dll")) {
    auto get = Export<Get>(glide3, "_grGet@12");
    int32_t boards = 0;
    if (get) get(kGlideBoardsQuery, 4, &boards);
    FreeLibrary(glide3);
    if (boards > 0) return 1;
  }
  return 0;
}

int LoadOpenGLLibrary() {
  LoaderState& s = Loader();
  if (s.kind != kGLNoLibrary) return kGLLibraryAlreadyLoaded;
  s.variable = RegisterVariable(kDriverVariable, "", VarSaved | VarReadOnly, nullptr, nullptr);
  if (!s.variable) return kGLNoDriverVariable;
  const char* value = s.variable->Value ? s.variable->Value : "";
  // Anything but the two known names, in either case, is wiped and saved as empty, so that the
  // detection below makes the choice.
  if (!EqualsNoCase(value, kSystemLibrary) && !EqualsNoCase(value, k3dfxLibrary)) {
    SetVariable(kDriverVariable, "", SetQuiet);
    SaveVariable(kDriverVariable);
  }
  // The value is read again through the variable, because the reset above may have replaced the
  // string fetched earlier.
  if (!s.variable->Value || !*s.variable->Value)
    SetVariable(kDriverVariable, DetectGlideBoard() ? k3dfxLibrary : kSystemLibrary, SetQuiet);
  const bool is3dfx = EqualsNoCase(s.variable->Value, k3dfxLibrary);
  s.gdi = nullptr;
  s.library = nullptr;
  // Set before the first step that can fail, so that UndoLoad knows whether the splash setting
  // must be put back.
  s.kind = is3dfx ? kGL3dfxLibrary : kGLSystemLibrary;

  if (is3dfx) {
    // The old setting is copied before it is overwritten, and the new one is in place before
    // LoadLibraryA, so the 3dfx library finds it from its first moment.
    const char* splash = CrtGetEnv(kSplashVariable);
    s.splashWasSet = splash != nullptr;
    s.splash = splash ? splash : "";
    CrtPutEnv("FX_GLIDE_NO_SPLASH=1");
  }

  char path[kSystemFolderSize];
  UINT length = GetSystemDirectoryA(path, sizeof path);
  // A result as large as the buffer is the size Windows would have needed, not a length written,
  // so it is treated like a failure.
  if (length >= sizeof path) length = 0;
  path[length] = '\0';
  // The bound leaves room for the terminator: after "C:\Windows\System32", 19 characters, up to
  // 900 - 19 - 1 = 880 more may be appended.
  std::strncat(path, is3dfx ? "\\3dfxvgl.dll" : "\\opengl32.dll", sizeof path - length - 1);
  s.library = LoadLibraryA(path);
  if (!s.library) {
    UndoLoad(s);
    return kGLLibraryNotFound;
  }

  GLWindowSystemCalls& w = GLWindowSystem;
  if (!is3dfx) {
    s.gdi = LoadLibraryA("gdi32.dll");
    if (!s.gdi) {
      UndoLoad(s);
      return kGLLibraryNotFound;
    }
    w.choosePixelFormat = Export<ChoosePixelFormatProc>(s.gdi, "ChoosePixelFormat");
    w.describePixelFormat = Export<DescribePixelFormatProc>(s.gdi, "DescribePixelFormat");
    w.setPixelFormat = Export<SetPixelFormatProc>(s.gdi, "SetPixelFormat");
    w.swapBuffers = Export<SwapBuffersProc>(s.gdi, "SwapBuffers");
  } else {
    w.choosePixelFormat = Export<ChoosePixelFormatProc>(s.library, "wglChoosePixelFormat");
    w.describePixelFormat = Export<DescribePixelFormatProc>(s.library, "wglDescribePixelFormat");
    w.setPixelFormat = Export<SetPixelFormatProc>(s.library, "wglSetPixelFormat");
    w.swapBuffers = Export<SwapBuffersProc>(s.library, "wglSwapBuffers");
  }
  // A missing window-system call does not fail the load; its pointer stays null and the callers
  // test it. Only a missing core entry point is fatal.
  w.createContext = Export<WglCreateContextProc>(s.library, "wglCreateContext");
  w.deleteContext = Export<WglDeleteContextProc>(s.library, "wglDeleteContext");
  w.makeCurrent = Export<WglMakeCurrentProc>(s.library, "wglMakeCurrent");
  w.getProcAddress = Export<WglGetProcAddressProc>(s.library, "wglGetProcAddress");

  if (LoadGLEntryPoints() < 0) {
    UndoLoad(s);
    return kGLEntryPointsNotLoaded;
  }
  return is3dfx ? 1 : 0;
}

void UnloadOpenGLLibrary() {
  LoaderState& s = Loader();
  if (!s.library) return;
  UndoLoad(s);
}

// Fills a local table and publishes it only when complete, so the global one is either whole or
// empty. With no library loaded the first lookup already fails.
int LoadGLEntryPoints() {
  HMODULE library = Loader().library;
  GLEntryPointTable table{};
#define GL_ENTRY_LOAD(name)                                  \
  table.name = Export<decltype(table.name)>(library, #name); \
  if (!table.name) {                                         \
    GLEntryPoints = GLEntryPointTable{};                     \
    return kGLEntryPointMissing;                             \
  }
  GL11_ENTRY_POINTS(GL_ENTRY_LOAD)
#undef GL_ENTRY_LOAD
  GLEntryPoints = table;
  // Extension pointers can belong to a particular context, so the old ones are dropped here and
  // SetUpGLExtensions has to follow.
  ClearExtensions();
  return 0;
}

// The driver's own lookup comes first, as it knows extensions the library does not export. The
// plain export lookup covers names it declines.
FARPROC GetGLExtensionProc(const char* name) {
  const LoaderState& s = Loader();
  if (!s.library || !name) return nullptr;
  if (GLWindowSystem.getProcAddress) {
    if (FARPROC proc = GLWindowSystem.getProcAddress(name)) return proc;
  }
  return GetProcAddress(s.library, name);
}

int HasGLExtension(const char* name) {
  if (!Loader().library || !GLEntryPoints.glGetString || !name) return 0;
  // glGetString gives null when no context is current, and that reads as "not listed".
  const char* list = reinterpret_cast<const char*>(GLEntryPoints.glGetString(GL_EXTENSIONS));
  return list && ListsWord(list, name) ? 1 : 0;
}

void SetUpGLExtensions() {
  const LoaderState& s = Loader();
  GLExtensionCalls& e = GLExtensions;
  if (s.kind == kGLSystemLibrary) {
    e.getGammaRamp = Export<GLGetGammaRampProc>(s.gdi, "GetDeviceGammaRamp");
    e.setGammaRamp = Export<GLSetGammaRampProc>(s.gdi, "SetDeviceGammaRamp");
  } else if (HasGLExtension("WGL_3DFX_gamma_control")) {
    e.getGammaRamp = reinterpret_cast<GLGetGammaRampProc>(GetGLExtensionProc("wglGetDeviceGammaRamp3DFX"));
    e.setGammaRamp = reinterpret_cast<GLSetGammaRampProc>(GetGLExtensionProc("wglSetDeviceGammaRamp3DFX"));
  }
  // Gamma is kept as a pair: with only one of the two calls, a ramp could be read but not
  // restored, or the reverse.
  if (!e.getGammaRamp || !e.setGammaRamp) e.getGammaRamp = nullptr, e.setGammaRamp = nullptr;

  e.bindTexture = reinterpret_cast<GLBindTextureProc>(GetGLExtensionProc("glBindTextureEXT"));
  if (!e.bindTexture) e.bindTexture = GLEntryPoints.glBindTexture;

  e.activeTexture = nullptr;
  e.multiTexCoord2f = nullptr;
  e.multiTexCoord2fv = nullptr;
  e.textureUnitBase = 0;
  // Stores whatever it finds even when it returns false, which is why the fields are cleared again
  // when neither extension is complete.
  auto takeUnits = [&](const char* select, const char* coord, const char* coordv, int base) {
    e.activeTexture = reinterpret_cast<GLActiveTextureProc>(GetGLExtensionProc(select));
    e.multiTexCoord2f = reinterpret_cast<GLMultiTexCoord2fProc>(GetGLExtensionProc(coord));
    e.multiTexCoord2fv = reinterpret_cast<GLMultiTexCoord2fvProc>(GetGLExtensionProc(coordv));
    if (e.activeTexture && e.multiTexCoord2f && e.multiTexCoord2fv) {
      e.textureUnitBase = base;
      return true;
    }
    return false;
  };
  // The ARB form is preferred, and the SGIS one is tried also when ARB is listed but lacks a
  // function. The base makes unit numbers portable: unit 1 becomes 0x84C1 or 0x835F.
  bool units = HasGLExtension("GL_ARB_multitexture") &&
               takeUnits("glActiveTextureARB", "glMultiTexCoord2fARB", "glMultiTexCoord2fvARB", kGLTextureUnitARB);
  if (!units && HasGLExtension("GL_SGIS_multitexture"))
    units = takeUnits("glSelectTextureSGIS", "glMTexCoord2fSGIS", "glMTexCoord2fvSGIS", kGLTextureUnitSGIS);
  if (!units) {
    e.activeTexture = nullptr;
    e.multiTexCoord2f = nullptr;
    e.multiTexCoord2fv = nullptr;
    e.textureUnitBase = 0;
  }

  e.compressedTexImage2D = nullptr;
  e.compressedTexSubImage2D = nullptr;
  if (HasGLExtension("GL_ARB_texture_compression") && HasGLExtension("GL_EXT_texture_compression_s3tc")) {
    e.compressedTexImage2D =
        reinterpret_cast<GLCompressedTexImage2DProc>(GetGLExtensionProc("glCompressedTexImage2DARB"));
    e.compressedTexSubImage2D =
        reinterpret_cast<GLCompressedTexSubImage2DProc>(GetGLExtensionProc("glCompressedTexSubImage2DARB"));
    if (!e.compressedTexImage2D || !e.compressedTexSubImage2D) {
      e.compressedTexImage2D = nullptr;
      e.compressedTexSubImage2D = nullptr;
    }
  }
}

int MakeGLContextCurrent(HDC dc, HGLRC context) {
  if (!Loader().library || !GLWindowSystem.makeCurrent) return 0;
  const int result = GLWindowSystem.makeCurrent(dc, context);
  // Releasing the context, with a null device context, skips the reload. Otherwise the order
  // matters: loading entry points clears the extensions, and the stencil-wrap test needs
  // glGetString.
  if (result && dc) {
    if (LoadGLEntryPoints() < 0) {
      GLWindowSystem.makeCurrent(nullptr, nullptr);
      return 0;
    }
    SetUpGLExtensions();
    if (!HasGLExtension("GL_EXT_stencil_wrap")) {
      GLWindowSystem.makeCurrent(nullptr, nullptr);
      return 0;
    }
  }
  return result;
}

void SelectTextureUnit(int unit) {
  if (GLExtensions.activeTexture) GLExtensions.activeTexture(GLenum(GLExtensions.textureUnitBase + unit));
}

void MultiTexCoord2f(int unit, float u, float v) {
  if (GLExtensions.multiTexCoord2f) GLExtensions.multiTexCoord2f(GLenum(GLExtensions.textureUnitBase + unit), u, v);
}

void MultiTexCoord2fv(int unit, const float* uv) {
  if (GLExtensions.multiTexCoord2fv) GLExtensions.multiTexCoord2fv(GLenum(GLExtensions.textureUnitBase + unit), uv);
}

int SetGLGammaRamp(HDC dc, const uint16_t* red, const uint16_t* green, const uint16_t* blue) {
  if (!Loader().library || !GLExtensions.setGammaRamp) return 0;
  // The gamma calls take one block of 3 x 256 words, red, then green, then blue; each 512-byte
  // copy is one channel of 256 16-bit values.
  uint16_t ramp[768];
  std::memcpy(ramp, red, 512);
  std::memcpy(ramp + 256, green, 512);
  std::memcpy(ramp + 512, blue, 512);
  return GLExtensions.setGammaRamp(dc, ramp) ? 1 : 0;
}

int GetGLGammaRamp(HDC dc, uint16_t* red, uint16_t* green, uint16_t* blue) {
  if (!Loader().library) return 0;
  uint16_t ramp[768];
  if (GLExtensions.getGammaRamp && GLExtensions.getGammaRamp(dc, ramp)) {
    std::memcpy(red, ramp, 512);
    std::memcpy(green, ramp + 256, 512);
    std::memcpy(blue, ramp + 512, 512);
    return 1;
  }
  // Without a readable ramp the caller still gets a linear one, though the result is 0: entry 0 is
  // 255, entry 128 is 33023 and entry 255 is 65535. With no library loaded the arrays are left
  // untouched.
  for (int i = 0; i < 256; ++i) red[i] = green[i] = blue[i] = uint16_t(i * 256 + 255);
  return 0;
}

int GetMaxTextureSize() { return Loader().kind == kGL3dfxLibrary ? kMaxTextureSize3dfx : kMaxTextureSize; }

int GetGLStencilBits() {
  // The 3dfx library is reported as having no stencil without asking OpenGL. For the system
  // library the answer describes the current context, so one must be current.
  if (Loader().kind == kGL3dfxLibrary || !GLEntryPoints.glGetIntegerv) return 0;
  GLint bits = 0;
  GLEntryPoints.glGetIntegerv(GL_STENCIL_BITS, &bits);
  return bits;
}
