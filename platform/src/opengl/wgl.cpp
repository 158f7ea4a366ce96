// Pixel formats, rendering contexts and buffer swaps over SDL's GL context.
// A window's pixel format is a request for the attributes SDL gives its
// next OpenGL window, so setting it remakes the window's screen window.
#include <SDL.h>

#if defined(__SANITIZE_ADDRESS__)
#define RUKALDO_LEAK_CHECKER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define RUKALDO_LEAK_CHECKER 1
#endif
#endif
#ifdef RUKALDO_LEAK_CHECKER
#include <dlfcn.h>
#include <link.h>
#endif

#include <cstring>
#include <map>
#include <set>
#include <vector>

#include "host_internal.h"
#include "platform/hostctl.h"
#include "platform/opengl.h"

struct HostGLContext {
  SDL_GLContext context = nullptr;
  HostWindow* window = nullptr;
};

namespace {

#ifdef RUKALDO_LEAK_CHECKER
// The system's GL driver keeps some of what it allocates for the life of the
// process, and SDL unloads it before the leak checker looks, which then
// cannot tell whose allocations they were. Its modules stay loaded under
// the checker, so that these suppressions can name them.
const char* const kDriverModules[] = {"/dri/", "libEGL_mesa", "libGLX_mesa", "libglapi", "libLLVM", "libgallium"};

int PinDriverModule(dl_phdr_info* info, size_t, void*) {
  const char* path = info->dlpi_name;
  if (!path || !*path) return 0;
  for (const char* module : kDriverModules)
    if (std::strstr(path, module)) dlopen(path, RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
  return 0;
}

void PinDriverModules() { dl_iterate_phdr(PinDriverModule, nullptr); }
#else
void PinDriverModules() {}
#endif

struct Format {
  BYTE colorBits, depthBits, stencilBits;
};

// What the layer offers, best first. SDL asks the window system for at
// least these sizes; the query of the made context tells what came.
constexpr Format kFormats[] = {
    {32, 24, 8},
    {32, 24, 0},
    {32, 16, 0},
    {16, 16, 0},
};
constexpr int kFormatCount = int(sizeof kFormats / sizeof kFormats[0]);

struct SwappedFrame {
  std::vector<uint32_t> pixels;
  std::vector<uint8_t> rows;  // the read-back, bottom row first
  int width = 0, height = 0;
};

struct WglState {
  uint64_t swaps = 0;                  // for the virtual clock's refreshes
  std::map<HostWindow*, int> formats;  // window -> index from 1
  std::set<HostGLContext*> contexts;
  std::map<HostWindow*, SwappedFrame> frames;
};

WglState& Wgl() {
  static auto* state = new WglState;
  return *state;
}

int Distance(const Format& f, const PIXELFORMATDESCRIPTOR& want) {
  auto diff = [](int a, int b) { return a > b ? a - b : b - a; };
  return diff(f.depthBits, want.cDepthBits) * 4 + diff(f.stencilBits, want.cStencilBits) * 8 +
         diff(f.colorBits, want.cColorBits);
}

void Describe(int index, PIXELFORMATDESCRIPTOR* out) {
  const Format& f = kFormats[index - 1];
  *out = PIXELFORMATDESCRIPTOR{};
  out->nSize = sizeof *out;
  out->nVersion = 1;
  out->dwFlags = PFD_DRAW_TO_WINDOW | PFD_SUPPORT_OPENGL | PFD_DOUBLEBUFFER;
  out->iPixelType = PFD_TYPE_RGBA;
  out->cColorBits = f.colorBits;
  const bool deep = f.colorBits > 16;
  out->cRedBits = deep ? 8 : 5;
  out->cGreenBits = deep ? 8 : 6;
  out->cBlueBits = deep ? 8 : 5;
  out->cRedShift = deep ? 16 : 11;
  out->cGreenShift = deep ? 8 : 5;
  out->cBlueShift = 0;
  out->cDepthBits = f.depthBits;
  out->cStencilBits = f.stencilBits;
  out->iLayerType = PFD_MAIN_PLANE;
}

// The window again, made for OpenGL with the format's attributes.
bool RemakeForOpenGL(HostWindow* w, const Format& f) {
  if (!HostEnsureSdlVideo()) return false;
  const bool deep = f.colorBits > 16;
  SDL_GL_ResetAttributes();
  SDL_GL_SetAttribute(SDL_GL_RED_SIZE, deep ? 8 : 5);
  SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, deep ? 8 : 6);
  SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, deep ? 8 : 5);
  SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, f.depthBits);
  SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, f.stencilBits);
  SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_COMPATIBILITY);
  const int width = w->width > 0 ? w->width : 1;
  const int height = w->height > 0 ? w->height : 1;
  Uint32 flags = SDL_WINDOW_OPENGL | (w->visible ? SDL_WINDOW_SHOWN : SDL_WINDOW_HIDDEN);
  if ((w->style & WS_POPUP) || !(w->style & WS_CAPTION)) flags |= SDL_WINDOW_BORDERLESS;
  std::string title = HostUtf8FromCp1252(w->title.c_str());
  SDL_Window* made = SDL_CreateWindow(title.c_str(), w->x, w->y, width, height, flags);
  PinDriverModules();
  if (!made) {
    HostLog("opengl window refused: %s", SDL_GetError());
    return false;
  }
  HostPresenterRelease(w);
  if (w->sdl) SDL_DestroyWindow(w->sdl);
  w->sdl = made;
  w->openGL = true;
  HostLog("opengl window %dx%d depth %d stencil %d", width, height, f.depthBits, f.stencilBits);
  return true;
}

// Gives the window back to the presenter: its next showing makes a plain
// screen window.
void ReleaseOpenGLWindow(HostWindow* w) {
  if (!w->openGL) return;
  if (w->sdl) SDL_DestroyWindow(w->sdl);
  w->sdl = nullptr;
  w->openGL = false;
  Wgl().formats.erase(w);
  Wgl().frames.erase(w);
}

template <typename F>
F GLProc(const char* name) {
  return reinterpret_cast<F>(SDL_GL_GetProcAddress(name));
}

// Reads the back buffer that the swap is about to show.
void KeepFrame(HostWindow* w) {
  using GetIntegerv = void (*)(GLenum, GLint*);
  using PixelStorei = void (*)(GLenum, GLint);
  using ReadBuffer = void (*)(GLenum);
  using ReadPixels = void (*)(GLint, GLint, GLsizei, GLsizei, GLenum, GLenum, void*);
  auto getIntegerv = GLProc<GetIntegerv>("glGetIntegerv");
  auto pixelStorei = GLProc<PixelStorei>("glPixelStorei");
  auto readBuffer = GLProc<ReadBuffer>("glReadBuffer");
  auto readPixels = GLProc<ReadPixels>("glReadPixels");
  if (!getIntegerv || !pixelStorei || !readBuffer || !readPixels) return;
  int width = 0, height = 0;
  SDL_GL_GetDrawableSize(w->sdl, &width, &height);
  if (width <= 0 || height <= 0) return;
  SwappedFrame& f = Wgl().frames[w];
  f.width = width;
  f.height = height;
  f.rows.resize(size_t(width) * size_t(height) * 4);
  f.pixels.resize(size_t(width) * size_t(height));
  GLint alignment = 4, buffer = GL_BACK;
  getIntegerv(GL_PACK_ALIGNMENT, &alignment);
  getIntegerv(GL_READ_BUFFER, &buffer);
  pixelStorei(GL_PACK_ALIGNMENT, 1);
  readBuffer(GL_BACK);
  readPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, f.rows.data());
  readBuffer(GLenum(buffer));
  pixelStorei(GL_PACK_ALIGNMENT, alignment);
  for (int y = 0; y < height; ++y) {
    const uint8_t* in = f.rows.data() + size_t(height - 1 - y) * size_t(width) * 4;
    uint32_t* out = f.pixels.data() + size_t(y) * size_t(width);
    for (int x = 0; x < width; ++x, in += 4) out[x] = uint32_t(in[0]) << 16 | uint32_t(in[1]) << 8 | in[2];
  }
  HostRecordPresentedFrame(f.pixels.data(), width, height);
}

}  // namespace

int ChoosePixelFormat(HDC dc, const PIXELFORMATDESCRIPTOR* request) {
  if (!HostWindowOfDC(dc) || !request) return 0;
  if (!(request->dwFlags & PFD_SUPPORT_OPENGL) || request->iPixelType != PFD_TYPE_RGBA) return 0;
  int best = 0, bestDistance = 0;
  for (int i = 0; i < kFormatCount; ++i) {
    if (kFormats[i].stencilBits > request->cStencilBits) continue;
    const int d = Distance(kFormats[i], *request);
    if (best == 0 || d < bestDistance) {
      best = i + 1;
      bestDistance = d;
    }
  }
  return best;
}

int DescribePixelFormat(HDC dc, int format, UINT size, PIXELFORMATDESCRIPTOR* out) {
  if (!HostWindowOfDC(dc)) return 0;
  if (out) {
    if (format < 1 || format > kFormatCount || size < sizeof *out) return 0;
    Describe(format, out);
  }
  return kFormatCount;
}

BOOL SetPixelFormat(HDC dc, int format, const PIXELFORMATDESCRIPTOR*) {
  HostWindow* w = HostWindowOfDC(dc);
  if (!w || format < 1 || format > kFormatCount) return FALSE;
  // A window's format is set once.
  auto it = Wgl().formats.find(w);
  if (it != Wgl().formats.end()) return it->second == format ? TRUE : FALSE;
  if (!RemakeForOpenGL(w, kFormats[format - 1])) return FALSE;
  Wgl().formats[w] = format;
  return TRUE;
}

BOOL SwapBuffers(HDC dc) {
  HostWindow* w = HostWindowOfDC(dc);
  if (!w || !w->openGL || !w->sdl || SDL_GL_GetCurrentWindow() != w->sdl) return FALSE;
  KeepFrame(w);
  if (HostHasDisplay()) {
    const Uint32 wanted = HostFullScreenModeSet() ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0;
    if ((SDL_GetWindowFlags(w->sdl) & SDL_WINDOW_FULLSCREEN_DESKTOP) != wanted) SDL_SetWindowFullscreen(w->sdl, wanted);
  }
  SDL_GL_SwapWindow(w->sdl);
  if (HostClockIsVirtual()) {
    // A shown frame is one 60 Hz refresh of the virtual clock, as on the
    // DirectDraw primary.
    const uint64_t n = ++Wgl().swaps;
    HostAdvanceClock(uint32_t(n * 1000 / 60 - (n - 1) * 1000 / 60));
  }
  return TRUE;
}

BOOL GetSwappedFrame(HDC dc, const uint32_t** pixels, int* width, int* height) {
  HostWindow* w = HostWindowOfDC(dc);
  auto it = w ? Wgl().frames.find(w) : Wgl().frames.end();
  if (it == Wgl().frames.end() || it->second.pixels.empty()) return FALSE;
  if (pixels) *pixels = it->second.pixels.data();
  if (width) *width = it->second.width;
  if (height) *height = it->second.height;
  return TRUE;
}

HGLRC wglCreateContext(HDC dc) {
  HostWindow* w = HostWindowOfDC(dc);
  if (!w || !w->openGL || !w->sdl) return nullptr;
  SDL_Window* previousWindow = SDL_GL_GetCurrentWindow();
  SDL_GLContext previous = SDL_GL_GetCurrentContext();
  SDL_GLContext context = SDL_GL_CreateContext(w->sdl);
  PinDriverModules();
  if (!context) {
    HostLog("opengl context refused: %s", SDL_GetError());
    return nullptr;
  }
  // Making a context is not making it current.
  SDL_GL_MakeCurrent(previousWindow, previous);
  auto* made = new HostGLContext{context, w};
  Wgl().contexts.insert(made);
  return made;
}

BOOL wglDeleteContext(HGLRC context) {
  WglState& s = Wgl();
  if (!s.contexts.count(context)) return FALSE;
  // The window may be gone already; its record is then not to be touched.
  HostWindow* w = HostWindowFromHandle(reinterpret_cast<HWND>(context->window));
  if (SDL_GL_GetCurrentContext() == context->context) SDL_GL_MakeCurrent(SDL_GL_GetCurrentWindow(), nullptr);
  SDL_GL_DeleteContext(context->context);
  HostWindow* owner = context->window;
  s.contexts.erase(context);
  delete context;
  for (HostGLContext* other : s.contexts)
    if (other->window == owner) return TRUE;
  if (w) {
    ReleaseOpenGLWindow(w);
  } else {
    s.formats.erase(owner);
    s.frames.erase(owner);
  }
  return TRUE;
}

BOOL wglMakeCurrent(HDC dc, HGLRC context) {
  if (!context) {
    SDL_Window* current = SDL_GL_GetCurrentWindow();
    if (current) SDL_GL_MakeCurrent(current, nullptr);
    return TRUE;
  }
  HostWindow* w = HostWindowOfDC(dc);
  if (!w || !Wgl().contexts.count(context) || context->window != w || !w->sdl) return FALSE;
  return SDL_GL_MakeCurrent(w->sdl, context->context) == 0 ? TRUE : FALSE;
}

FARPROC wglGetProcAddress(const char* name) {
  if (!name || !SDL_GL_GetCurrentContext()) return nullptr;
  return reinterpret_cast<FARPROC>(SDL_GL_GetProcAddress(name));
}

#ifdef RUKALDO_LEAK_CHECKER
// The GL driver's modules, and the desktop bus that SDL's x11 driver opens
// beside GLX, which keeps its connection's buffer for the process.
extern "C" const char* __lsan_default_suppressions() {
  return "leak:/dri/\nleak:libEGL_mesa\nleak:libGLX_mesa\nleak:libglapi\nleak:libLLVM\nleak:libgallium\n"
         "leak:libdbus-1\n";
}
#endif
