// Puts a window's pixels on the screen: one 32-bit frame buffer per window,
// uploaded to a streaming texture and scaled to the window with its aspect
// kept. Every painting of a window goes through here, so an SDL window never
// mixes its own surface with a renderer.
#include <SDL.h>

#include <map>
#include <vector>

#include "host_internal.h"

namespace {

struct Presenter {
  SDL_Renderer* renderer = nullptr;
  SDL_Texture* texture = nullptr;
  int width = 0, height = 0;  // of the texture
  std::vector<uint32_t> pixels;
  int pixelWidth = 0, pixelHeight = 0;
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

void HostPresenterShow(HostWindow* w) {
  if (!w->sdl || w->width <= 0 || w->height <= 0) return;
  Presenter& p = For(w);
  if (!p.renderer) {
    p.renderer = SDL_CreateRenderer(w->sdl, -1, SDL_RENDERER_ACCELERATED);
    if (!p.renderer) p.renderer = SDL_CreateRenderer(w->sdl, -1, SDL_RENDERER_SOFTWARE);
    if (!p.renderer) return;
  }
  if (!p.texture || p.width != w->width || p.height != w->height) {
    if (p.texture) SDL_DestroyTexture(p.texture);
    p.texture = SDL_CreateTexture(p.renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING, w->width, w->height);
    if (!p.texture) return;
    p.width = w->width;
    p.height = w->height;
    SDL_RenderSetLogicalSize(p.renderer, w->width, w->height);
  }
  SDL_UpdateTexture(p.texture, nullptr, p.pixels.data(), p.pixelWidth * 4);
  SDL_SetRenderDrawColor(p.renderer, 0, 0, 0, 255);
  SDL_RenderClear(p.renderer);
  SDL_RenderCopy(p.renderer, p.texture, nullptr, nullptr);
  SDL_RenderPresent(p.renderer);
}

void HostPresenterRelease(HostWindow* w) {
  auto it = Presenters().find(w);
  if (it == Presenters().end()) return;
  if (it->second.texture) SDL_DestroyTexture(it->second.texture);
  if (it->second.renderer) SDL_DestroyRenderer(it->second.renderer);
  Presenters().erase(it);
}
