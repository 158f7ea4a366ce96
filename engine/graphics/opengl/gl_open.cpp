// The OpenGL driver's open and close, its table, the initial OpenGL state,
// display modes, gamma and activation.
#include <cmath>
#include <cstring>
#include <initializer_list>

#include "engine/graphics/display_common.h"
#include "engine/graphics/graphics.h"
#include "engine/graphics/graphics_state.h"
#include "engine/graphics/image_table.h"
#include "engine/graphics/opengl/gl_driver.h"
#include "engine/graphics/opengl/gl_loader.h"

// Handles and marks that belong to the open driver. CloseOpenGLDriver looks at them to decide what
// there is to release, so each is filled only once its step has succeeded.
OpenGLDriverState GLState{};

namespace {

// A reference, not a copy, so calls through it follow each reload of the entry points.
GLEntryPointTable& gl = GLEntryPoints;

constexpr char kDisplayModeLost[] = "No puedo setear modo de video.";

// Past the loader everything made so far goes through the regular close.
int FailOpen(int code) {
  GraphicsState.open = 1;
  ShutdownGraphics();
  // The code is recorded after the shutdown, so that an error set while closing cannot take its
  // place.
  return SetGraphicsLastError(code);
}

int RestoreScreen() { return SetGraphicsLastError(0); }

int DrawImageStretched(ImageHandle, int, int, int, int, uint32_t, const RECT*, float) {
  return SetGraphicsLastError(0);
}

void FillOpenGLDriverTable() {
  struct GraphicsDriverTable& t = GraphicsDriverTable;
  // The stubs go in first and the real functions over them, so a slot this driver does not provide
  // still holds a callable function. Filling in the other order would wipe the real ones.
  FillStubDriverTable<kGraphicsNotInOpenGL>(&t);
  t.ClearScreen = GLClearScreen;
  t.RestoreScreen = RestoreScreen;
  t.FlipScreen = GLFlipScreen;
  t.SaveScreenshot = GLSaveScreenshot;
  t.DrawImage = GLDrawImage;
  t.DrawImageStretched = DrawImageStretched;
  t.PrintText = GLPrintText;
  t.PrintTextV = GLPrintTextV;
  FillOpenGLImageSlots(t);
  FillOpenGLPipelineSlots(t);
}

void BringToForeground(HWND window) {
  // Skipped when the window is already the active one of this thread; raising it and giving it the
  // focus happen either way.
  if (GetActiveWindow() != window) SetForegroundWindow(window);
  BringWindowToTop(window);
  SetFocus(window);
}

void OpenGLWindowMoved() {
  if (IsDisplayActive()) UpdateClientOrigin();
}

}  // namespace

// Asks for a temporary full-screen mode. Only the depth and size are marked as given, so the
// refresh rate is left to Windows, and any result but immediate success, a required restart
// included, counts as refusal.
int ChangeDisplayMode(int width, int height, int bits) {
  DEVMODEA mode{};
  mode.dmSize = sizeof mode;
  mode.dmFields = DM_BITSPERPEL | DM_PELSWIDTH | DM_PELSHEIGHT;
  mode.dmBitsPerPel = DWORD(bits);
  mode.dmPelsWidth = DWORD(width);
  mode.dmPelsHeight = DWORD(height);
  return ChangeDisplaySettingsA(&mode, CDS_FULLSCREEN) == DISP_CHANGE_SUCCESSFUL ? 1 : 0;
}

// Opens in dependency order: library, front end, view context, display mode, device context, pixel
// format, rendering context, initial state. A failure up to the library load needs only the hooks
// cleared; any later one goes through FailOpen, which closes whatever exists by then.
int OpenOpenGLDriver(int width, int height, int bits, uint32_t flags) {
  // Tested before anything is reset, so a second open leaves the running driver's state as it is.
  if (GraphicsState.open) return SetGraphicsLastError(kGraphicsAlreadyOpen);
  GraphicsStateRecord& g = GraphicsState;
  OpenGLDriverState& d = GLState;
  g = GraphicsStateRecord{};
  d = OpenGLDriverState{};
  GraphicsDriverHooks = {CloseOpenGLDriver, SetOpenGLGamma, ActivateOpenGLDriver, OpenGLWindowMoved};
  FillOpenGLDriverTable();
  HWND window = GetGraphicsWindow();

  g.driverFlags = flags;
  g.openGL = 1;
  g.windowed = (flags & GFXWindowed) ? 1 : 0;
  g.mode2D = 0;
  g.width = width;
  g.height = height;
  if (g.windowed) {
    HDC screen = GetDC(nullptr);
    // A window shares the desktop's colour depth, so the requested one is not used; one plane of
    // 32 bits gives 32.
    g.bits = GetDeviceCaps(screen, PLANES) * GetDeviceCaps(screen, BITSPIXEL);
    ReleaseDC(nullptr, screen);
  } else {
    g.bits = bits;
  }

  const int loaded = LoadOpenGLLibrary();
  if (loaded < 0) {
    // The loader undid its own steps; nothing else exists yet.
    GraphicsDriverHooks = {};
    return SetGraphicsLastError(kGraphicsNoOpenGLLibrary);
  }
  // The 3dfx library runs full screen only, so the windowed choice made above is taken back, and
  // the depth returns to the requested one in place of the desktop's.
  if (loaded == 1) {
    g.windowed = 0;
    g.driverFlags &= ~uint32_t(GFXWindowed);
    g.bits = bits;
  }

  if (int r = OpenGraphicsFrontEnd(); r < 0) return FailOpen(r);
  // The texture limit depends on which library was loaded, 256 for 3dfx and 1024 otherwise, so
  // this cannot come before the load.
  if (CreateViewContext(GetMaxTextureSize()) < 0) return FailOpen(kGraphicsNoMemory);

  if (!g.windowed) {
    if (!ChangeDisplayMode(width, height, g.bits)) return FailOpen(kGraphicsDisplayModeRefused);
    // Marks that the desktop mode has to be restored, by the close or when the application is
    // deactivated.
    d.displayModeSet = 1;
    SetWindowPos(window, nullptr, 0, 0, width, height, SWP_NOZORDER | SWP_NOREDRAW);
  }
  BringToForeground(window);

  // Kept until the close, since the rendering context, the buffer swaps and the gamma calls work
  // on this device context.
  d.dc = GetDC(window);
  if (!d.dc) return FailOpen(kGraphicsNoDeviceContext);

  PIXELFORMATDESCRIPTOR& request = d.request;
  request = PIXELFORMATDESCRIPTOR{};
  request.nSize = sizeof request;
  request.nVersion = 1;
  request.dwFlags = PFD_DRAW_TO_WINDOW | PFD_SUPPORT_OPENGL | PFD_DOUBLEBUFFER;
  request.iPixelType = PFD_TYPE_RGBA;
  request.cColorBits = BYTE(g.bits);
  const bool noStencil = (flags & GFXNoStencil) != 0;
  // Depth and stencil together ask for 32 bits: 24 + 8 normally, or 32 + 0 when the caller wants
  // no stencil.
  request.cDepthBits = noStencil ? 32 : 24;
  request.cStencilBits = noStencil ? 0 : 8;
  request.iLayerType = PFD_MAIN_PLANE;
  if (!GLWindowSystem.choosePixelFormat) return FailOpen(kGraphicsNoPixelFormat);
  // Windows returns the nearest format it has, not necessarily the one requested, so the real
  // stencil depth is asked of OpenGL once the context is current.
  d.pixelFormat = GLWindowSystem.choosePixelFormat(d.dc, &request);
  if (d.pixelFormat == 0) return FailOpen(kGraphicsNoPixelFormat);
  // The format must be set before the context is created, as a context takes its pixel format from
  // the device context.
  if (!GLWindowSystem.setPixelFormat || !GLWindowSystem.setPixelFormat(d.dc, d.pixelFormat, &request))
    return FailOpen(kGraphicsPixelFormatNotSet);

  d.context = GLWindowSystem.createContext ? GLWindowSystem.createContext(d.dc) : nullptr;
  if (!d.context) return FailOpen(kGraphicsNoRenderingContext);
  // This also loads the entry points and extensions for the new context, and fails where stencil
  // wrap is not listed. Nothing before this line may depend on the extensions.
  if (!MakeGLContextCurrent(d.dc, d.context)) return FailOpen(kGraphicsContextNotCurrent);
  d.view->stencilBits = GetGLStencilBits();

  SetInitialGLState();

  // Four 8-bit channels from the lowest byte up: 0x000000FF, 0x0000FF00, 0x00FF0000 and
  // 0xFF000000. The layout below gives the same channels as width and shift.
  for (int i = 0; i < 4; ++i) g.channelMasks[i] = 0xFFu << (8 * i);
  g.channelLayout = GFXChannelLayout{{8, 0}, {8, 8}, {8, 16}, {8, 24}};
  g.clip = RECT{0, 0, width, height};

  PublishOpenedDisplay(0, width, height);

  d.view->viewport = RECT{0, 0, width, height};
  SendViewContext(true);
  return SetGraphicsLastError(0);
}

// Needs a current context, a filled driver table and an existing view context. The open mark is
// raised only while the slots are called and is lowered at the end, because the open still has
// steps to finish.
void SetInitialGLState() {
  GraphicsStateRecord& g = GraphicsState;
  struct GraphicsDriverTable& t = GraphicsDriverTable;
  g.open = 1;
  gl.glClearDepth(1.0);
  gl.glDepthRange(0.0, 1.0);
  gl.glFrontFace(GL_CCW);
  // Capabilities switched off directly in OpenGL, whatever the context started with. Lighting,
  // fog, blending and the tests with slots of their own are set further down.
  static const GLenum kOff[] = {GL_LOGIC_OP,
                                GL_NORMALIZE,
                                GL_TEXTURE_GEN_S,
                                GL_TEXTURE_GEN_T,
                                GL_TEXTURE_GEN_R,
                                GL_TEXTURE_GEN_Q,
                                GL_DITHER,
                                GL_MAP1_TEXTURE_COORD_1,
                                GL_MAP1_TEXTURE_COORD_2,
                                GL_MAP1_TEXTURE_COORD_3,
                                GL_MAP1_TEXTURE_COORD_4,
                                GL_MAP2_TEXTURE_COORD_1,
                                GL_MAP2_TEXTURE_COORD_2,
                                GL_MAP2_TEXTURE_COORD_3,
                                GL_MAP2_TEXTURE_COORD_4,
                                GL_POLYGON_SMOOTH,
                                GL_POLYGON_STIPPLE,
                                GL_AUTO_NORMAL,
                                GL_COLOR_MATERIAL,
                                GL_MAP1_COLOR_4,
                                GL_MAP1_INDEX,
                                GL_MAP1_NORMAL,
                                GL_MAP1_VERTEX_3,
                                GL_MAP1_VERTEX_4,
                                GL_SCISSOR_TEST};
  for (GLenum cap : kOff) gl.glDisable(cap);
  // These settings belong to the texture object bound at this moment, not to textures created
  // later.
  gl.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  gl.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
  gl.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
  gl.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT);
  gl.glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
  for (GLenum hint :
       {GL_PERSPECTIVE_CORRECTION_HINT, GL_POLYGON_SMOOTH_HINT, GL_POINT_SMOOTH_HINT, GL_LINE_SMOOTH_HINT})
    gl.glHint(hint, GL_NICEST);
  for (GLenum array : {GL_VERTEX_ARRAY, GL_TEXTURE_COORD_ARRAY, GL_INDEX_ARRAY, GL_NORMAL_ARRAY, GL_EDGE_FLAG_ARRAY})
    gl.glDisableClientState(array);
  // Rows of pixels are taken as tightly packed. With OpenGL's default of 4, a row of three 24-bit
  // pixels would be read as 12 bytes instead of 9.
  gl.glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  gl.glRenderMode(GL_RENDER);

  // Every group of the 3D pipeline through its slots, so that the view
  // context and OpenGL start out agreeing.
  (void)t.SetAmbientLight4f(0.2f, 0.2f, 0.2f, 1.0f);
  (void)t.EnableLighting(0);
  (void)t.SetLightColorControl(0);
  // Follows OpenGL's own defaults for the colours: light 0 has white diffuse and specular light,
  // the other seven black. All eight start disabled.
  for (int light = 0; light < 8; ++light) {
    const float lit = light == 0 ? 1.0f : 0.0f;
    (void)t.EnableLight(light, 0);
    (void)t.SetLightType(light, 0);
    (void)t.SetLightAmbient4f(light, 0.0f, 0.0f, 0.0f, 1.0f);
    (void)t.SetLightDiffuse4f(light, lit, lit, lit, 1.0f);
    (void)t.SetLightSpecular4f(light, lit, lit, lit, 1.0f);
    (void)t.SetLightPosition3f(light, 0.0f, 0.0f, 1.0f);
    (void)t.SetLightAttenuation(light, 1.0f, 0.0f, 0.0f);
    (void)t.SetSpotDirection3f(light, 0.0f, 0.0f, -1.0f);
    (void)t.SetSpotCutoff(light, 900);
    (void)t.SetSpotExponent(light, 0.0f);
  }
  (void)t.SetMaterialAmbient4f(0.2f, 0.2f, 0.2f, 1.0f);
  (void)t.SetMaterialDiffuse4f(0.8f, 0.8f, 0.8f, 1.0f);
  (void)t.SetMaterialSpecular4f(0.0f, 0.0f, 0.0f, 1.0f);
  (void)t.SetMaterialEmission4f(0.0f, 0.0f, 0.0f, 1.0f);
  (void)t.SetMaterialShininess(0.0f);
  (void)t.EnableDepthTest(1);
  (void)t.EnableDepthWrite(1);
  (void)t.SetDepthFunc(3);
  (void)t.SetClearDepth(1.0f);
  (void)t.SetDepthRange(1.0f, 1024.0f);
  (void)t.EnablePolygonOffset(0.0f);
  (void)t.EnableStencilTest(0);
  (void)t.SetStencilFunc(7);
  (void)t.SetStencilRef(0);
  (void)t.SetStencilMask(0xFFFFFFFFu);
  (void)t.SetStencilWriteMask(0xFFFFFFFFu);
  (void)t.SetStencilOp(0, 0, 0);
  (void)t.SetClearStencil(0);
  (void)t.EnableFog(0);
  (void)t.SetFogColor4f(0.0f, 0.0f, 0.0f, 0.0f);
  (void)t.SetFogRange(0.0f, 1.0f);
  (void)t.SetFogDensity(1.0f);
  (void)t.SetFogMode(0);
  (void)t.SetColor4f(1.0f, 1.0f, 1.0f, 1.0f);
  (void)t.SetNormal3f(0.0f, 0.0f, 1.0f);
  (void)t.SetTexCoord(1, 0.0f, 0.0f);
  (void)t.SetTexCoord(0, 0.0f, 0.0f);
  (void)t.SetTexture(1, 0);
  (void)t.SetTexture(0, 0);
  (void)t.SetTextureMode(1, 0);
  (void)t.SetTextureMode(0, 0);
  (void)t.SetPolygonMode(2);
  (void)t.SetShadeModel(1);
  (void)t.EnableAlphaTest(0);
  (void)t.SetAlphaFunc(4);
  (void)t.SetAlphaRef(0.0f);
  (void)t.EnableBlend(0);
  (void)t.SetBlendFunc(6, 7);
  (void)t.EnableColorWrite(1);
  (void)t.SetCullMode(2);
  (void)t.SetCameraPosition(0.0f, 0.0f, 0.0f);
  (void)t.SetCameraAngles(0, 0, 0);
  // Tenths of a degree, as the context keeps it: a 90 degree view.
  (void)t.SetFieldOfView(900);
  g.open = 0;
}

// Also serves an open that stopped halfway, so the steps that depend on a handle or mark test it
// first. The order is the reverse of the open: what uses the context goes before the context, and
// the context before the library.
void CloseOpenGLDriver() {
  OpenGLDriverState& d = GLState;
  // The 2D mode is ended while the view context still exists, since that is freed two steps below.
  if (GraphicsState.mode2D && d.view) GLEnd2D();
  ReleaseImageAndFontTables();
  FreeViewContext();
  HWND window = GetGraphicsWindow();
  if (d.context) {
    // The context is released from the thread before it is deleted. Both calls go through the
    // table that UnloadOpenGLLibrary empties, so they must come before it.
    if (GLWindowSystem.makeCurrent) GLWindowSystem.makeCurrent(nullptr, nullptr);
    if (GLWindowSystem.deleteContext) GLWindowSystem.deleteContext(d.context);
    d.context = nullptr;
  }
  if (d.dc) {
    ReleaseDC(window, d.dc);
    d.dc = nullptr;
  }
  // A null mode returns to the desktop settings stored in the registry.
  if (d.displayModeSet) ChangeDisplaySettingsA(nullptr, 0);
  UnloadOpenGLLibrary();
  CloseGraphicsFrontEnd();
  ShowWindow(window, SW_HIDE);
  SetWindowPos(window, nullptr, 0, 0, 0, 0, SWP_NOZORDER | SWP_NOREDRAW | SWP_NOACTIVATE);
  // Takes back the topmost place that activation gives a full-screen window.
  SetWindowPos(window, HWND_NOTOPMOST, 0, 0, 0, 0,
               SWP_NOMOVE | SWP_NOSIZE | SWP_NOREDRAW | SWP_NOACTIVATE | SWP_NOSENDCHANGING);
  d = OpenGLDriverState{};
}

// Builds one curve for all three channels, 65535 * (i / 256) ^ (1 / gamma). With gamma 2, i = 64
// gives 0.25 ^ 0.5 = 0.5, that is 32767.5, and entry 63 becomes 32768. Nothing happens without a
// device context.
void SetOpenGLGamma(float gamma) {
  if (!GLState.dc) return;
  uint16_t ramp[3][256];
  const double e = 1.0 / double(gamma);
  // Counts from 1 to 256 so that the last entry reaches exactly full brightness; entry 0 is
  // therefore slightly above black.
  for (int i = 1; i <= 256; ++i) {
    double value = std::pow(double(i) / 256.0, e) * 65535.0;
    if (value < 0.0) value = 0.0;
    if (value > 65535.0) value = 65535.0;
    // Adding a half makes the truncating conversion round to nearest. The top entry would become
    // 65535.5, so the limit is applied once more.
    value += 0.5;
    if (value > 65535.0) value = 65535.0;
    ramp[0][i - 1] = ramp[1][i - 1] = ramp[2][i - 1] = uint16_t(value);
  }
  (void)SetGLGammaRamp(GLState.dc, ramp[0], ramp[1], ramp[2]);
}

// Gives the desktop its gamma and mode back when the application loses activation, and takes them
// again when it returns.
void ActivateOpenGLDriver(int active) {
  GraphicsStateRecord& g = GraphicsState;
  OpenGLDriverState& d = GLState;
  HWND window = GetGraphicsWindow();
  if (active) {
    if (!g.windowed) {
      if (!ChangeDisplayMode(g.width, g.height, g.bits)) {
        // If the mode cannot be had again, the driver is closed before the error is reported. The
        // code is set after both, and the quit message ends the application's message loop.
        ShutdownGraphics();
        ReportGraphicsError(kGraphicsDisplayModeLost, kDisplayModeLost);
        SetGraphicsLastError(kGraphicsDisplayModeLost);
        PostQuitMessage(0);
        return;
      }
      d.displayModeSet = 1;
      SetWindowPos(window, HWND_TOPMOST, 0, 0, g.width, g.height, SWP_NOACTIVATE | SWP_NOREDRAW | SWP_NOSENDCHANGING);
    }
    // Applies the chosen gamma again, since deactivation may have put the desktop's ramp in its
    // place.
    SetDisplayGamma(GetDisplayGamma());
    ++g.frameCounter;
  } else {
    // The ramp is restored only if one was saved; otherwise the arrays hold nothing worth sending.
    if (g.desktopGammaSaved && d.dc)
      (void)SetGLGammaRamp(d.dc, g.desktopGammaRamp[0], g.desktopGammaRamp[1], g.desktopGammaRamp[2]);
    if (!g.windowed && d.displayModeSet) {
      ChangeDisplaySettingsA(nullptr, 0);
      // Cleared so that a close while inactive does not reset the display mode a second time.
      d.displayModeSet = 0;
    }
  }
  // Reached on both paths, as a mode change or a moved window can shift the client area on screen.
  if (IsDisplayActive()) UpdateClientOrigin();
}
