// Puts a window's pixels on the screen: one 32-bit frame buffer per window,
// uploaded to a streaming texture and scaled to the window with its aspect
// kept. Every painting of a window goes through here, so an SDL window never
// mixes its own surface with a renderer.
#include <SDL.h>

#include <map>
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

// The renderer, and a streaming texture of width x height; false when SDL
// has none.
bool Prepare(Presenter& p, HostWindow* w, int width, int height) {
  if (!p.renderer) {
    // A display gives vsync where it can; headless drivers have none.
    Uint32 flags = SDL_RENDERER_ACCELERATED | (HostHasDisplay() ? SDL_RENDERER_PRESENTVSYNC : 0);
    p.renderer = SDL_CreateRenderer(w->sdl, -1, flags);
    if (!p.renderer) p.renderer = SDL_CreateRenderer(w->sdl, -1, SDL_RENDERER_SOFTWARE);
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
  if (!w->sdl || w->width <= 0 || w->height <= 0) return;
  Presenter& p = For(w);
  if (!Prepare(p, w, w->width, w->height)) return;
  Draw(p, p.pixels.data(), p.pixelWidth);
}

bool HostPresenterShowFrame(HostWindow* w, const uint32_t* pixels, int width, int height, bool fullScreen) {
  if (!w->sdl || width <= 0 || height <= 0) return false;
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
