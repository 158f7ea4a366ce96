// Puts a window's pixels on the screen: one 32-bit frame buffer per window,
// uploaded to a streaming texture and scaled to the window with its aspect
// kept. Every painting of a window goes through here, so an SDL window never
// mixes its own surface with a renderer.
//
// The renderer is SDL's software one unless a graphics processor can do the
// scaling: where the only OpenGL is a software rasteriser, loading it costs
// about 90 MB and gains nothing over scaling in our own process.
// HOST_PRESENTER=software|accelerated overrides the choice.
#include <SDL.h>
#include <dirent.h>
#include <strings.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "host_internal.h"
#include "platform/hostctl.h"

namespace {

struct Presenter {
  SDL_Renderer* renderer = nullptr;
  SDL_Texture* texture = nullptr;
  int width = 0, height = 0;  // of the texture
  std::vector<uint32_t> pixels;
  int pixelWidth = 0, pixelHeight = 0;
  bool vsync = false;
  bool fullScreen = false;
};

std::map<HostWindow*, Presenter>& Presenters() {
  static auto* map = new std::map<HostWindow*, Presenter>;
  return *map;
}

Presenter& For(HostWindow* w) {
  Presenter& p = Presenters()[w];
  if (p.pixelWidth != w->width || p.pixelHeight != w->height) {
    p.pixelWidth = w->width;
    p.pixelHeight = w->height;
    p.pixels.assign(size_t(w->width) * size_t(w->height), 0);
  }
  return p;
}

}  // namespace

void HostPresenterFill(HostWindow* w, const RECT& rect, uint32_t xrgb) {
  Presenter& p = For(w);
  int left = rect.left < 0 ? 0 : rect.left;
  int top = rect.top < 0 ? 0 : rect.top;
  int right = rect.right > p.pixelWidth ? p.pixelWidth : rect.right;
  int bottom = rect.bottom > p.pixelHeight ? p.pixelHeight : rect.bottom;
  for (int y = top; y < bottom; ++y)
    for (int x = left; x < right; ++x) p.pixels[size_t(y) * size_t(p.pixelWidth) + size_t(x)] = xrgb;
}

namespace {

enum class PresenterChoice { kAuto, kSoftware, kAccelerated };

PresenterChoice ChoiceFromSetting() {
  const char* setting = std::getenv("HOST_PRESENTER");
  if (setting && strcasecmp(setting, "software") == 0) return PresenterChoice::kSoftware;
  if (setting && strcasecmp(setting, "accelerated") == 0) return PresenterChoice::kAccelerated;
  return PresenterChoice::kAuto;
}

// A device node through which a graphics processor can be driven; without
// one, any OpenGL present can only be a software rasteriser.
bool HasGraphicsDevice() {
  if (access("/dev/nvidia0", R_OK | W_OK) == 0) return true;
  DIR* d = opendir("/dev/dri");
  if (!d) return false;
  bool found = false;
  while (dirent* e = readdir(d)) {
    if (std::strncmp(e->d_name, "renderD", 7) != 0 && std::strncmp(e->d_name, "card", 4) != 0) continue;
    if (access((std::string("/dev/dri/") + e->d_name).c_str(), R_OK | W_OK) == 0) found = true;
  }
  closedir(d);
  return found;
}

// Whether the renderer draws through OpenGL on a software rasteriser.
bool DrawsOnSoftwareGl(SDL_Renderer* renderer) {
  SDL_RendererInfo info{};
  if (SDL_GetRendererInfo(renderer, &info) != 0 || !info.name || std::strncmp(info.name, "opengl", 6) != 0)
    return false;
  using GetStringProc = const unsigned char* (*)(unsigned int);
  auto getString = reinterpret_cast<GetStringProc>(SDL_GL_GetProcAddress("glGetString"));
  constexpr unsigned int kGlRenderer = 0x1F01;
  const char* name = getString ? reinterpret_cast<const char*>(getString(kGlRenderer)) : nullptr;
  if (!name) return false;
  for (const char* software : {"llvmpipe", "softpipe", "swrast", "Software Rasterizer"})
    if (strcasestr(name, software)) return true;
  return false;
}

SDL_Renderer* CreateRenderer(SDL_Window* window) {
  PresenterChoice choice = ChoiceFromSetting();
  bool display = HostHasDisplay();
  if (choice == PresenterChoice::kAuto && display && HasGraphicsDevice()) choice = PresenterChoice::kAccelerated;
  if (choice == PresenterChoice::kAccelerated) {
    // A display gives vsync where it can; headless drivers have none.
    Uint32 flags = SDL_RENDERER_ACCELERATED | (display ? SDL_RENDERER_PRESENTVSYNC : 0);
    if (SDL_Renderer* r = SDL_CreateRenderer(window, -1, flags)) {
      if (ChoiceFromSetting() == PresenterChoice::kAccelerated || !DrawsOnSoftwareGl(r)) {
        HostLog("presenter accelerated");
        return r;
      }
      SDL_DestroyRenderer(r);
    }
  }
  HostLog("presenter software");
  // The software renderer draws into the window's surface, which SDL would
  // otherwise back with an OpenGL texture of its own.
  SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
  return SDL_CreateRenderer(window, -1, SDL_RENDERER_SOFTWARE);
}

// The renderer, and a streaming texture of width x height; false when SDL
// has none.
bool Prepare(Presenter& p, HostWindow* w, int width, int height) {
  if (!p.renderer) {
    p.renderer = CreateRenderer(w->sdl);
    if (!p.renderer) return false;
    SDL_RendererInfo info{};
    p.vsync = SDL_GetRendererInfo(p.renderer, &info) == 0 && (info.flags & SDL_RENDERER_PRESENTVSYNC) != 0;
  }
  if (!p.texture || p.width != width || p.height != height) {
    if (p.texture) SDL_DestroyTexture(p.texture);
    p.texture = SDL_CreateTexture(p.renderer, SDL_PIXELFORMAT_RGB888, SDL_TEXTUREACCESS_STREAMING, width, height);
    if (!p.texture) return false;
    // The pixels carry no alpha: never blend them.
    SDL_SetTextureBlendMode(p.texture, SDL_BLENDMODE_NONE);
    p.width = width;
    p.height = height;
    SDL_RenderSetLogicalSize(p.renderer, width, height);
  }
  return true;
}

void Draw(Presenter& p, const uint32_t* pixels, int pitchPixels) {
  SDL_UpdateTexture(p.texture, nullptr, pixels, pitchPixels * 4);
  // Bars beside a picture scaled with its aspect kept are black; a picture
  // that fills the window covers everything.
  int outWidth = 0, outHeight = 0;
  if (SDL_GetRendererOutputSize(p.renderer, &outWidth, &outHeight) != 0 || outWidth != p.width ||
      outHeight != p.height) {
    SDL_SetRenderDrawColor(p.renderer, 0, 0, 0, 255);
    SDL_RenderClear(p.renderer);
  }
  SDL_RenderCopy(p.renderer, p.texture, nullptr, nullptr);
  SDL_RenderPresent(p.renderer);
}

}  // namespace

void HostPresenterShow(HostWindow* w) {
  if (!w->sdl || w->openGL || w->width <= 0 || w->height <= 0) return;
  Presenter& p = For(w);
  if (!Prepare(p, w, w->width, w->height)) return;
  Draw(p, p.pixels.data(), p.pixelWidth);
}

bool HostPresenterShowFrame(HostWindow* w, const uint32_t* pixels, int width, int height, bool fullScreen) {
  if (!w->sdl || w->openGL || width <= 0 || height <= 0) return false;
  Presenter& p = Presenters()[w];
  if (fullScreen != p.fullScreen && HostHasDisplay()) {
    SDL_SetWindowFullscreen(w->sdl, fullScreen ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0);
    p.fullScreen = fullScreen;
  }
  if (!Prepare(p, w, width, height)) return false;
  Draw(p, pixels, width);
  return p.vsync;
}

void HostPresenterSetGamma(HostWindow* w, const uint16_t* red, const uint16_t* green, const uint16_t* blue) {
  if (w->sdl && HostHasDisplay()) SDL_SetWindowGammaRamp(w->sdl, red, green, blue);
}

void HostPresenterRelease(HostWindow* w) {
  auto it = Presenters().find(w);
  if (it == Presenters().end()) return;
  if (it->second.texture) SDL_DestroyTexture(it->second.texture);
  if (it->second.renderer) SDL_DestroyRenderer(it->second.renderer);
  Presenters().erase(it);
}
