// The 3D slots over a recording OpenGL table: every entry point the slots
// call writes one line ("glLightf 16386 4614 180") and the test compares the
// lines. The view context is made for a 640 x 480 display without a window;
// the driver table gets the OpenGL pipeline's slots.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "engine/graphics/graphics.h"
#include "engine/graphics/graphics_state.h"
#include "engine/graphics/opengl/gl_driver.h"
#include "engine/graphics/opengl/gl_entry_points.h"
#include "engine/graphics/opengl/gl_loader.h"

namespace gl_recording {

// Replaces the OpenGL entry points with functions that append a text line to one shared list, and
// gives tests a fixture that sets this up around a view context. The recorders capture nothing and
// reach the list through a function-local static. InstallRecorder has to run before InstallUnits,
// because it resets the extension table that InstallUnits adds to. The fixture saves four global
// records first, builds the context, fills the slots and clears the list, then undoes this in
// TearDown.
inline std::vector<std::string>& Calls() {
  static std::vector<std::string> calls;
  return calls;
}

// %g keeps six significant digits and drops trailing zeros: 45.0 becomes "45" and 1 / 255 becomes
// "0.00392157". Values that differ only beyond the sixth digit give the same text.
inline std::string Number(double v) {
  char text[32];
  std::snprintf(text, sizeof text, "%g", v);
  return text;
}

// The fold appends the values from left to right, each widened to double so that enums, bytes and
// floats print alike. With no values the line is the bare name, as for glEnd.
template <typename... A>
void Record(const char* name, A... values) {
  std::string line = name;
  ((line += " " + Number(double(values))), ...);
  Calls().push_back(line);
}

// Reads n floats from v, so n must not exceed what the caller of the entry point passes.
inline void RecordArray(const char* name, unsigned head, const float* v, int n) {
  std::string line = std::string(name) + " " + Number(head);
  for (int i = 0; i < n; ++i) line += " " + Number(v[i]);
  Calls().push_back(line);
}

// Floats of a vector parameter by name: the light and material calls take 4
// (position, colours) or 3 (spot direction); 1 for the scalar forms.
inline int VectorSize(GLenum pname) { return pname == GL_SPOT_DIRECTION ? 3 : 4; }

inline void InstallRecorder() {
  GLEntryPointTable& t = GLEntryPoints;
  // Starts from an empty table, so an entry not assigned below stays null, and a slot that calls
  // it fails at once instead of reaching a real driver.
  t = GLEntryPointTable{};
  t.glEnable = [](GLenum c) { Record("glEnable", c); };
  t.glDisable = [](GLenum c) { Record("glDisable", c); };
  t.glLightf = [](GLenum l, GLenum p, GLfloat v) { Record("glLightf", l, p, v); };
  // The count depends on the parameter: a spot direction has only three floats, and reading a
  // fourth would run past the caller's array.
  t.glLightfv = [](GLenum l, GLenum p, const GLfloat* v) {
    std::string line = "glLightfv " + Number(l) + " " + Number(p);
    for (int i = 0; i < VectorSize(p); ++i) line += " " + Number(v[i]);
    Calls().push_back(line);
  };
  t.glLightModelfv = [](GLenum p, const GLfloat* v) { RecordArray("glLightModelfv", p, v, 4); };
  t.glLightModeli = [](GLenum p, GLint v) { Record("glLightModeli", p, v); };
  t.glMaterialfv = [](GLenum f, GLenum p, const GLfloat* v) {
    std::string line = "glMaterialfv " + Number(f) + " " + Number(p);
    for (int i = 0; i < 4; ++i) line += " " + Number(v[i]);
    Calls().push_back(line);
  };
  t.glMaterialf = [](GLenum f, GLenum p, GLfloat v) { Record("glMaterialf", f, p, v); };
  t.glFogfv = [](GLenum p, const GLfloat* v) { RecordArray("glFogfv", p, v, 4); };
  t.glFogf = [](GLenum p, GLfloat v) { Record("glFogf", p, v); };
  t.glFogi = [](GLenum p, GLint v) { Record("glFogi", p, v); };
  t.glColor4ub = [](GLubyte r, GLubyte g, GLubyte b, GLubyte a) { Record("glColor4ub", r, g, b, a); };
  t.glNormal3f = [](GLfloat x, GLfloat y, GLfloat z) { Record("glNormal3f", x, y, z); };
  t.glTexCoord2f = [](GLfloat u, GLfloat v) { Record("glTexCoord2f", u, v); };
  t.glStencilFunc = [](GLenum f, GLint r, GLuint m) { Record("glStencilFunc", f, r, m); };
  t.glStencilOp = [](GLenum a, GLenum b, GLenum c) { Record("glStencilOp", a, b, c); };
  t.glStencilMask = [](GLuint m) { Record("glStencilMask", m); };
  t.glClearStencil = [](GLint v) { Record("glClearStencil", v); };
  t.glClear = [](GLbitfield m) { Record("glClear", m); };
  t.glClearDepth = [](GLclampd z) { Record("glClearDepth", z); };
  t.glDepthFunc = [](GLenum f) { Record("glDepthFunc", f); };
  t.glDepthMask = [](GLboolean m) { Record("glDepthMask", m); };
  t.glPolygonOffset = [](GLfloat f, GLfloat u) { Record("glPolygonOffset", f, u); };
  t.glViewport = [](GLint x, GLint y, GLsizei w, GLsizei h) { Record("glViewport", x, y, w, h); };
  t.glMatrixMode = [](GLenum m) { Record("glMatrixMode", m); };
  // The 16 after the name is the element count, not an argument of the call; the matrix follows
  // it.
  t.glLoadMatrixf = [](const GLfloat* m) { RecordArray("glLoadMatrixf", 16, m, 16); };
  t.glMultMatrixf = [](const GLfloat* m) { RecordArray("glMultMatrixf", 16, m, 16); };
  t.glBegin = [](GLenum m) { Record("glBegin", m); };
  t.glEnd = [] { Record("glEnd"); };
  t.glVertex2f = [](GLfloat x, GLfloat y) { Record("glVertex2f", x, y); };
  t.glVertex3f = [](GLfloat x, GLfloat y, GLfloat z) { Record("glVertex3f", x, y, z); };
  t.glVertex4f = [](GLfloat x, GLfloat y, GLfloat z, GLfloat w) { Record("glVertex4f", x, y, z, w); };
  t.glTexEnvi = [](GLenum a, GLenum p, GLint v) { Record("glTexEnvi", a, p, v); };
  t.glPolygonMode = [](GLenum f, GLenum m) { Record("glPolygonMode", f, m); };
  t.glShadeModel = [](GLenum m) { Record("glShadeModel", m); };
  t.glAlphaFunc = [](GLenum f, GLclampf r) { Record("glAlphaFunc", f, r); };
  t.glBlendFunc = [](GLenum s, GLenum d) { Record("glBlendFunc", s, d); };
  t.glColorMask = [](GLboolean r, GLboolean g, GLboolean b, GLboolean a) { Record("glColorMask", r, g, b, a); };
  t.glCullFace = [](GLenum m) { Record("glCullFace", m); };
  GLExtensions = GLExtensionCalls{};
  // Binding goes through the extension table but is recorded under the usual name, so expected
  // lines read glBindTexture.
  GLExtensions.bindTexture = [](GLenum target, GLuint name) { Record("glBindTexture", target, name); };
}

// With the multitexture functions, as Mesa offers them.
inline void InstallUnits() {
  GLExtensions.activeTexture = [](GLenum unit) { Record("glActiveTexture", unit); };
  GLExtensions.multiTexCoord2f = [](GLenum unit, GLfloat u, GLfloat v) { Record("glMultiTexCoord2f", unit, u, v); };
  // Writes the same name as the two-float form, so a test sees one kind of line whichever form a
  // slot picks.
  GLExtensions.multiTexCoord2fv = [](GLenum unit, const GLfloat* uv) {
    Record("glMultiTexCoord2f", unit, uv[0], uv[1]);
  };
  // The base belongs with the functions above; a test that takes them away sets it to 0 as well.
  GLExtensions.textureUnitBase = kGLTextureUnitARB;
}

}  // namespace gl_recording

class RecordingGLFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    // Copies of all four globals are taken before anything below overwrites them.
    savedEntries_ = GLEntryPoints;
    savedExtensions_ = GLExtensions;
    savedState_ = GraphicsState;
    savedTable_ = GraphicsDriverTable;
    gl_recording::InstallRecorder();
    gl_recording::InstallUnits();
    GraphicsState.width = 640;
    GraphicsState.height = 480;
    GraphicsState.openGL = 1;
    GraphicsState.mode2D = 0;
    GraphicsState.clip = RECT{0, 0, 640, 480};
    ASSERT_EQ(CreateViewContext(1024), 0);
    // Set by hand, as there is no window to supply a depth for the stencil buffer. It has to
    // follow CreateViewContext, which makes the view, and it fixes the limit for stencil
    // references.
    GLState.view->stencilBits = 8;
    FillOpenGLPipelineSlots(GraphicsDriverTable);
    // Drops whatever setup recorded, so a test starts with an empty list.
    gl_recording::Calls().clear();
  }
  void TearDown() override {
    // The context is freed while the recording tables and the state it was made with are still in
    // place; the saved globals come back after that.
    FreeViewContext();
    GraphicsDriverTable = savedTable_;
    GraphicsState = savedState_;
    GLExtensions = savedExtensions_;
    GLEntryPoints = savedEntries_;
    gl_recording::Calls().clear();
  }

  // Follows the pointer on each call. A reference kept across FreeViewContext would dangle, so
  // tests that need old values copy the context.
  static GFXViewContext& View() { return *GLState.view; }
  // The variable has the same name as its type, so the type needs the word struct in front.
  static struct GraphicsDriverTable& T() { return GraphicsDriverTable; }
  static std::vector<std::string>& Calls() { return gl_recording::Calls(); }
  // The calls so far, and a fresh record.
  static std::vector<std::string> Take() {
    std::vector<std::string> calls;
    // The swap hands the lines over and leaves the shared list empty in one step.
    calls.swap(gl_recording::Calls());
    return calls;
  }

 private:
  GLEntryPointTable savedEntries_{};
  GLExtensionCalls savedExtensions_{};
  GraphicsStateRecord savedState_{};
  struct GraphicsDriverTable savedTable_ {};
};
