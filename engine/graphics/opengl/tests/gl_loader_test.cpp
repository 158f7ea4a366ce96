// The OpenGL loader against fake libraries: the "ogl_driver" setting, a
// missing entry point and the clean reload after it, the extension names,
// the multitexture fallbacks, the stencil-wrap requirement and the 3dfx
// library with its splash setting.
#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>

#include "engine/base/console_vars.h"
#include "engine/base/registry_settings.h"
#include "engine/graphics/graphics.h"
#include "engine/graphics/opengl/gl_loader.h"
#include "engine/graphics/opengl/tests/gl_fixture.h"
#include "platform/crt.h"
#include "platform/hostctl.h"
#include "tests/support/scoped_env.h"

namespace {

// What the fake library offers; the tests change it before loading.
struct FakeLibrary {
  // Both names are listed by default because MakeGLContextCurrent refuses a context whose list
  // lacks GL_EXT_stencil_wrap. A test that replaces the string must keep that name if it expects
  // the context to stay current.
  std::string extensions = "GL_ARB_multitexture GL_EXT_stencil_wrap";
  std::set<std::string> missing;  // exports it lacks (entry points or extension functions)
  int stencilBits = 8;
  int makeCurrentCalls = 0;
  // True only if both the device context and the context of the latest call were null, which is
  // how a context is let go.
  bool lastMadeNothingCurrent = false;
};

// The fake functions are plain function pointers with no room for user data, so they share this
// one object. Its address also serves as a non-null HDC and HGLRC. It outlives each test, so a
// test has to start by resetting it.
FakeLibrary fake;

// Gives the loader a non-null address for entry points that only have to be found. A function
// whose arguments or result matter to a test needs a fake of its own with the right signature.
void Nothing() {}
const GLubyte* FakeGetString(GLenum name) {
  // The pointer is into fake.extensions and goes stale when that string changes, so tests set the
  // string before they load.
  return name == GL_EXTENSIONS ? reinterpret_cast<const GLubyte*>(fake.extensions.c_str()) : nullptr;
}
void FakeGetIntegerv(GLenum name, GLint* out) {
  // Any other name leaves the caller's variable as it was.
  if (name == GL_STENCIL_BITS) *out = fake.stencilBits;
}
HGLRC FakeCreateContext(HDC) { return reinterpret_cast<HGLRC>(&fake); }
BOOL FakeDeleteContext(HGLRC) { return TRUE; }
BOOL FakeMakeCurrent(HDC dc, HGLRC context) {
  ++fake.makeCurrentCalls;
  // The call reports success whatever it is given, so a refusal seen in a test comes from the
  // loader's own checks.
  fake.lastMadeNothingCurrent = dc == nullptr && context == nullptr;
  return TRUE;
}
FARPROC FakeGetProcAddress(const char* name) {
  // Looked at first, so a test can take away a function that the name match below would hand out.
  if (fake.missing.count(name)) return nullptr;
  // The match is on capitals: glMTexCoord2fSGIS is found, while a core name such as glTexCoord2f
  // is not, since "Tex" is not "EXT". The extension string is not consulted, so a function can be
  // had even if its extension is not listed.
  if (std::strstr(name, "ARB") || std::strstr(name, "SGIS") || std::strstr(name, "EXT"))
    return reinterpret_cast<FARPROC>(&Nothing);
  return nullptr;
}
int FakeChoosePixelFormat(HDC, const PIXELFORMATDESCRIPTOR*) { return 1; }

// Stands in for the library's export table. The missing set is checked before all else, then the
// functions that need real behaviour, and last any name that starts with "gl". The wgl names do
// not start that way, so one without a fake here is reported as not exported.
void* ResolveFake(const char* symbol, void*) {
  if (fake.missing.count(symbol)) return nullptr;
  if (std::strcmp(symbol, "glGetString") == 0) return reinterpret_cast<void*>(&FakeGetString);
  if (std::strcmp(symbol, "glGetIntegerv") == 0) return reinterpret_cast<void*>(&FakeGetIntegerv);
  if (std::strcmp(symbol, "wglCreateContext") == 0) return reinterpret_cast<void*>(&FakeCreateContext);
  if (std::strcmp(symbol, "wglDeleteContext") == 0) return reinterpret_cast<void*>(&FakeDeleteContext);
  if (std::strcmp(symbol, "wglMakeCurrent") == 0) return reinterpret_cast<void*>(&FakeMakeCurrent);
  if (std::strcmp(symbol, "wglGetProcAddress") == 0) return reinterpret_cast<void*>(&FakeGetProcAddress);
  if (std::strcmp(symbol, "wglChoosePixelFormat") == 0) return reinterpret_cast<void*>(&FakeChoosePixelFormat);
  if (std::strncmp(symbol, "gl", 2) == 0) return reinterpret_cast<void*>(&Nothing);
  return nullptr;
}

// Gives the same answer to any query: the value 1 and a result of 4. With it the loader's probe
// takes a board to be present.
uint32_t GlideGet(uint32_t, uint32_t, int32_t* out) {
  *out = 1;
  return 4;
}
void* ResolveGlide(const char* symbol, void*) {
  // The name is compared whole, with the 32-bit stdcall decoration: a leading underscore and the
  // argument size, 12 bytes for three arguments of four.
  return std::strcmp(symbol, "_grGet@12") == 0 ? reinterpret_cast<void*>(&GlideGet) : nullptr;
}

HDC SomeDC() { return reinterpret_cast<HDC>(&fake); }

// The saved setting, as the next registration reads it.
void StoreSetting(const char* value) {
  // The value is set after registering, so it replaces whatever an earlier save brought back, and
  // it is saved while the variable still exists. Unregistering at the end matters too: tests of a
  // failed load expect to find no ogl_driver variable.
  RegisterVariable("ogl_driver", "", VarSaved, nullptr, nullptr);
  SetVariable("ogl_driver", value, SetQuiet);
  SaveVariable("ogl_driver");
  UnregisterVariable("ogl_driver");
}

// Runs the loader with no window or display. Each test starts from a fresh fake, a known saved
// setting and a fake opengl32.dll, and may change any of them before it loads.
class OpenGLLoaderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fake = FakeLibrary{};
    // Set before the first StoreSetting, so that the saved value goes under the tests' own key
    // name.
    ASSERT_EQ(SetRegistryKeyName("RukaldoLoaderTest"), 0);
    StoreSetting("");
    HostAddFakeModule("opengl32.dll", ResolveFake, nullptr);
  }
  void TearDown() override {
    // Unloading comes first, while the fake module is still registered, and it also covers a test
    // that stopped at a failed ASSERT. It has to cope with nothing being loaded, since several
    // tests unload for themselves or never load.
    UnloadOpenGLLibrary();
    HostRemoveFakeModules();
    StoreSetting("");
    UnregisterAllVariables();
  }
  static std::string StoredSetting() {
    // The default is a text no test stores, so a setting that was never saved does not pass for a
    // saved one. Call this only after the library is unloaded, because the loader keeps its own
    // ogl_driver variable while loaded.
    ConsoleVariable* node = RegisterVariable("ogl_driver", "(none)", VarSaved, nullptr, nullptr);
    // Copied out before the variable is unregistered, so the result does not depend on the node.
    std::string value = node && node->Value ? node->Value : "";
    UnregisterVariable("ogl_driver");
    return value;
  }
};

TEST_F(OpenGLLoaderTest, SettingIsAcceptedWithoutRegardToCaseElseRewrittenEmpty) {
  const struct {
    const char* stored;
    const char* used;
    const char* storedAfter;
  } cases[] = {{"OPENGL32", "OPENGL32", "OPENGL32"}, {"banana", "opengl32", ""}, {"", "opengl32", ""}};
  // "OPENGL32" is used and kept in its own capitals. "banana" names no known library, so opengl32
  // is loaded and the saved value is replaced.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.stored);
    StoreSetting(c.stored);
    ASSERT_EQ(LoadOpenGLLibrary(), 0);
    EXPECT_EQ(GetGLLibraryKind(), kGLSystemLibrary);
    ASSERT_NE(FindVariable("ogl_driver"), nullptr);
    EXPECT_STREQ(FindVariable("ogl_driver")->Value, c.used);
    // A second load is turned down with its own code and takes no further hold on the modules: the
    // single unload below brings the count to 0.
    EXPECT_EQ(LoadOpenGLLibrary(), kGLLibraryAlreadyLoaded);
    UnloadOpenGLLibrary();
    EXPECT_EQ(FindVariable("ogl_driver"), nullptr);
    EXPECT_EQ(StoredSetting(), c.storedAfter);
    EXPECT_EQ(HostCountLoadedModules(), 0);
  }
}

TEST_F(OpenGLLoaderTest, MissingEntryPointUndoesTheLoadAndAReloadWorks) {
  fake.missing = {"glViewport"};
  EXPECT_EQ(LoadOpenGLLibrary(), kGLEntryPointsNotLoaded);
  EXPECT_EQ(GetGLLibraryKind(), kGLNoLibrary);
  EXPECT_EQ(HostCountLoadedModules(), 0);
  EXPECT_EQ(FindVariable("ogl_driver"), nullptr);
  // The fake does offer glAccum, so a null here shows that the undo clears the whole table and not
  // just the entry that was missing.
  EXPECT_EQ(GLEntryPoints.glAccum, nullptr);
  fake.missing.clear();
  ASSERT_EQ(LoadOpenGLLibrary(), 0);
  EXPECT_NE(GLEntryPoints.glViewport, nullptr);
  EXPECT_EQ(HostCountLoadedModules(), 2);  // the library and gdi32
}

TEST_F(OpenGLLoaderTest, MissingLibraryFailsWithNothingLeft) {
  // Takes away the opengl32.dll that SetUp added, so the loader has no fake to fall back on.
  HostRemoveFakeModules();
  StoreSetting("3dfxvgl");  // no such library on this host
  EXPECT_EQ(LoadOpenGLLibrary(), kGLLibraryNotFound);
  EXPECT_EQ(GetGLLibraryKind(), kGLNoLibrary);
  EXPECT_EQ(FindVariable("ogl_driver"), nullptr);
  EXPECT_EQ(HostCountLoadedModules(), 0);
  EXPECT_EQ(CrtGetEnv("FX_GLIDE_NO_SPLASH"), nullptr);
}

TEST_F(OpenGLLoaderTest, ExtensionNamesStandAsWholeWords) {
  // GL_EXT_baz occurs only as the tail of GL_XGL_EXT_baz, and GL_EXT_fo only as the start of
  // longer names, so a plain substring search would wrongly find both. GL_last is ended by the end
  // of the string instead of a space.
  fake.extensions = "GL_EXT_foo GL_EXT_foo_bar GL_XGL_EXT_baz GL_last";
  ASSERT_EQ(LoadOpenGLLibrary(), 0);
  const struct {
    const char* name;
    int listed;
  } cases[] = {{"GL_EXT_foo", 1},     {"GL_EXT_foo_bar", 1}, {"GL_EXT_fo", 0}, {"GL_EXT_baz", 0},
               {"GL_XGL_EXT_baz", 1}, {"GL_last", 1},        {"last", 0},      {"", 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(HasGLExtension(c.name), c.listed);
  }
}

TEST_F(OpenGLLoaderTest, MultitextureIsARBThenSGISThenNone) {
  const struct {
    const char* extensions;
    const char* missing;
    int base;
  } cases[] = {
      {"GL_ARB_multitexture GL_SGIS_multitexture GL_EXT_stencil_wrap", "", kGLTextureUnitARB},
      {"GL_ARB_multitexture GL_SGIS_multitexture GL_EXT_stencil_wrap", "glMultiTexCoord2fvARB", kGLTextureUnitSGIS},
      {"GL_ARB_multitexture GL_SGIS_multitexture GL_EXT_stencil_wrap", "glMTexCoord2fSGIS", kGLTextureUnitARB},
      {"GL_ARB_multitexture GL_EXT_stencil_wrap", "glActiveTextureARB", 0},
      {"GL_EXT_stencil_wrap", "", 0},
  };
  // In the second case ARB is listed but lacks one function, so SGIS is taken whole. In the fourth
  // there is no SGIS to fall back on, so the base is 0 and both pointers are null: a half-found
  // set is never kept. The context is still accepted, as multitexture is optional.
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.extensions) + " without " + c.missing);
    fake.extensions = c.extensions;
    fake.missing = {c.missing};
    ASSERT_EQ(LoadOpenGLLibrary(), 0);
    ASSERT_EQ(MakeGLContextCurrent(SomeDC(), FakeCreateContext(nullptr)), 1);
    EXPECT_EQ(GLExtensions.textureUnitBase, c.base);
    EXPECT_EQ(GLExtensions.activeTexture != nullptr, c.base != 0);
    EXPECT_EQ(GLExtensions.multiTexCoord2fv != nullptr, c.base != 0);
    UnloadOpenGLLibrary();
  }
}

TEST_F(OpenGLLoaderTest, ContextWithoutStencilWrapIsNeverKeptCurrent) {
  fake.extensions = "GL_ARB_multitexture";
  ASSERT_EQ(LoadOpenGLLibrary(), 0);
  EXPECT_EQ(MakeGLContextCurrent(SomeDC(), FakeCreateContext(nullptr)), 0);
  // The first call makes the context current so that its extensions can be read, the second lets
  // it go again.
  EXPECT_EQ(fake.makeCurrentCalls, 2);
  EXPECT_TRUE(fake.lastMadeNothingCurrent);
}

TEST_F(OpenGLLoaderTest, GammaRampWithoutLibraryIsUntouched) {
  uint16_t ramp[3][256] = {};
  EXPECT_EQ(GetGLGammaRamp(SomeDC(), ramp[0], ramp[1], ramp[2]), 0);
  EXPECT_EQ(ramp[0][255], 0);
  EXPECT_EQ(SetGLGammaRamp(SomeDC(), ramp[0], ramp[1], ramp[2]), 0);
}

// A board found by the Glide probe picks the 3dfx library: textures of 256 at
// most, no stencil, and the splash setting hidden while it is loaded and
// back whole (longer than the 31 characters it once was cut to) after.
TEST_F(OpenGLLoaderTest, ThreeDfxLibraryHidesTheSplashAndPutsItBackWhole) {
  // The opengl32.dll from SetUp is still there, so the 3dfx library is chosen because of the probe
  // and not for want of another.
  HostAddFakeModule("glide3x.dll", ResolveGlide, nullptr);
  HostAddFakeModule("3dfxvgl.dll", ResolveFake, nullptr);
  const std::string longValue(40, 'x');
  ScopedEnv splash("FX_GLIDE_NO_SPLASH", longValue.c_str());
  // Success with this library is 1, not 0, so a caller must not take every non-zero result for a
  // failure.
  ASSERT_EQ(LoadOpenGLLibrary(), 1);
  EXPECT_EQ(GetGLLibraryKind(), kGL3dfxLibrary);
  EXPECT_STREQ(FindVariable("ogl_driver")->Value, "3dfxvgl");
  EXPECT_STREQ(CrtGetEnv("FX_GLIDE_NO_SPLASH"), "1");
  EXPECT_EQ(GetMaxTextureSize(), 256);
  EXPECT_EQ(GetGLStencilBits(), 0);
  EXPECT_NE(GLWindowSystem.choosePixelFormat, nullptr);
  // The count also shows that the probe does not leave glide3x.dll loaded.
  EXPECT_EQ(HostCountLoadedModules(), 1);  // no gdi32 with this library
  UnloadOpenGLLibrary();
  ASSERT_NE(CrtGetEnv("FX_GLIDE_NO_SPLASH"), nullptr);
  EXPECT_EQ(std::string(CrtGetEnv("FX_GLIDE_NO_SPLASH")), longValue);
}

TEST_F(OpenGLLoaderTest, SplashUnsetBeforeIsUnsetAfter) {
  HostAddFakeModule("glide3x.dll", ResolveGlide, nullptr);
  HostAddFakeModule("3dfxvgl.dll", ResolveFake, nullptr);
  ScopedEnv splash("FX_GLIDE_NO_SPLASH", nullptr);
  ASSERT_EQ(LoadOpenGLLibrary(), 1);
  UnloadOpenGLLibrary();
  // The variable has to be gone, not left behind with the value the load gave it.
  EXPECT_EQ(CrtGetEnv("FX_GLIDE_NO_SPLASH"), nullptr);
}

// Through the driver's open: the context is made, but without the
// stencil-wrap operation it is refused with the make-current code.
using OpenGLLoaderOpenTest = OpenGLFixture;

TEST_F(OpenGLLoaderOpenTest, OpenWithoutStencilWrapGivesContextNotCurrent) {
  // Reset by hand, because this fixture's SetUp opens a test display and knows nothing of the
  // fake.
  fake = FakeLibrary{};
  fake.extensions = "GL_ARB_multitexture";
  ASSERT_EQ(SetRegistryKeyName("RukaldoLoaderTest"), 0);
  StoreSetting("");
  HostAddFakeModule("opengl32.dll", ResolveFake, nullptr);
  EXPECT_EQ(InitGraphics(kGraphicsOpenGL, 640, 480, 32, 0), kGraphicsContextNotCurrent);
  // Removed here because the fixture's TearDown does not do it, and a fake left behind would be
  // found by later tests that want the real library.
  HostRemoveFakeModules();
  EXPECT_EQ(GetDisplayKind(), 0);
  EXPECT_EQ(HostCountLoadedModules(), 0);
  EXPECT_EQ(FindVariable("ogl_driver"), nullptr);
}

}  // namespace
