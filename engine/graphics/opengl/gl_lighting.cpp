// The OpenGL driver's lighting and colour slots: the ambient light, the eight
// lights, the material, fog and the current colour and normal. Every colour
// family has the same eight forms, generated here from one store per family.
#include <cstdint>

#include "engine/graphics/graphics.h"
#include "engine/graphics/opengl/gl_driver.h"
#include "engine/graphics/opengl/gl_loader.h"

namespace {

GLEntryPointTable& gl = GLEntryPoints;

int Ok() { return SetGraphicsLastError(0); }
// Callers return this before they store or send anything, so a refused call leaves the context and
// OpenGL in step.
int Bad() { return SetGraphicsLastError(kGraphicsBadArgument); }

GFXViewContext& View() { return *GLState.view; }

// The bound matches the eight records in the view context and has to hold before lights[light] is
// touched.
bool ValidLight(int light) { return light >= 0 && light < 8; }

// OpenGL numbers its lights consecutively from GL_LIGHT0, so light 3 is GL_LIGHT3.
GLenum LightName(int light) { return GLenum(GL_LIGHT0 + light); }

uint8_t Channel(float value) {
  // The negated comparison sends NaN to 0 along with the negatives. Together with the upper bound
  // it keeps the conversion to a byte in range, since converting an outside value would be
  // undefined.
  if (!(value > 0.0f)) return 0;
  if (value >= 1.0f) return 255;
  // The fraction is cut off, not rounded: 0.5 gives 127.
  return uint8_t(value * 255.0f);
}

// Red ends up in the lowest byte: 255, 128, 0, 255 pack to 0xFF0080FF. The bytes are widened to
// unsigned first, because a high alpha shifted by 24 as a signed int would overflow.
uint32_t Pack(uint8_t r, uint8_t g, uint8_t b, uint8_t a) {
  return uint32_t(r) | uint32_t(g) << 8 | uint32_t(b) << 16 | uint32_t(a) << 24;
}

// OpenGL takes the packed bytes divided by 255.
void Unpack(uint32_t color, float out[4]) {
  // Byte i becomes component i, so the order is red, green, blue, alpha. A byte of 128 gives about
  // 0.502.
  for (int i = 0; i < 4; ++i) out[i] = float((color >> (8 * i)) & 0xFFu) / 255.0f;
}

// ---- the stores behind the colour families ---------------------------------------

enum class ColorFamily { Ambient, MaterialAmbient, MaterialDiffuse, MaterialSpecular, MaterialEmission, Fog };
enum class LightColor { Ambient, Diffuse, Specular };

// Keeps the packed colour in the view context and sends the unpacked one to OpenGL. F is fixed at
// compile time, so each instance takes one branch of the switch. A new family needs a context
// field and a case here, then a line in FillOpenGLLightingSlots.
template <ColorFamily F>
int StoreColor(uint32_t color) {
  GFXViewContext& v = View();
  float c[4];
  Unpack(color, c);
  switch (F) {
    case ColorFamily::Ambient:
      v.ambientLight = color;
      gl.glLightModelfv(GL_LIGHT_MODEL_AMBIENT, c);
      break;
    case ColorFamily::MaterialAmbient:
      v.materialAmbient = color;
      // Front and back faces share one material, here and in the other material settings.
      gl.glMaterialfv(GL_FRONT_AND_BACK, GL_AMBIENT, c);
      break;
    case ColorFamily::MaterialDiffuse:
      v.materialDiffuse = color;
      gl.glMaterialfv(GL_FRONT_AND_BACK, GL_DIFFUSE, c);
      break;
    case ColorFamily::MaterialSpecular:
      v.materialSpecular = color;
      gl.glMaterialfv(GL_FRONT_AND_BACK, GL_SPECULAR, c);
      break;
    case ColorFamily::MaterialEmission:
      v.materialEmission = color;
      gl.glMaterialfv(GL_FRONT_AND_BACK, GL_EMISSION, c);
      break;
    case ColorFamily::Fog:
      v.fogColor = color;
      gl.glFogfv(GL_FOG_COLOR, c);
      break;
  }
  return Ok();
}

// The per-light counterpart of StoreColor. The index check sits here, so the forms in
// LightColorForms pass their light on unchecked.
template <LightColor F>
int StoreLightColor(int light, uint32_t color) {
  if (!ValidLight(light)) return Bad();
  GFXLight& l = View().lights[light];
  float c[4];
  Unpack(color, c);
  // Starts as the ambient name, which is why the ambient case below sets only the field.
  GLenum name = GL_AMBIENT;
  switch (F) {
    case LightColor::Ambient: l.ambient = color; break;
    case LightColor::Diffuse:
      l.diffuse = color;
      name = GL_DIFFUSE;
      break;
    case LightColor::Specular:
      l.specular = color;
      name = GL_SPECULAR;
      break;
  }
  gl.glLightfv(LightName(light), name, c);
  return Ok();
}

// All eight forms end in StoreColor with one packed colour, so a family's behaviour is changed
// there and not here. Forms with three components set alpha to 255. Float forms are reduced to
// bytes first, so values above 1 are stored as 1 and finer steps than 1 / 255 are lost.
template <ColorFamily F>
struct ColorForms {
  static int F3(float r, float g, float b) { return StoreColor<F>(Pack(Channel(r), Channel(g), Channel(b), 255)); }
  static int F3v(const float* c) { return F3(c[0], c[1], c[2]); }
  static int Ub3(uint8_t r, uint8_t g, uint8_t b) { return StoreColor<F>(Pack(r, g, b, 255)); }
  static int Ub3v(const uint8_t* c) { return Ub3(c[0], c[1], c[2]); }
  static int F4(float r, float g, float b, float a) {
    return StoreColor<F>(Pack(Channel(r), Channel(g), Channel(b), Channel(a)));
  }
  static int F4v(const float* c) { return F4(c[0], c[1], c[2], c[3]); }
  static int Ub4(uint8_t r, uint8_t g, uint8_t b, uint8_t a) { return StoreColor<F>(Pack(r, g, b, a)); }
  static int Ub4v(const uint8_t* c) { return Ub4(c[0], c[1], c[2], c[3]); }
};

// The same eight forms with a light index in front. The array forms read their components before
// the index is checked, so the pointer must be readable even when the light is refused.
template <LightColor F>
struct LightColorForms {
  static int F3(int light, float r, float g, float b) {
    return StoreLightColor<F>(light, Pack(Channel(r), Channel(g), Channel(b), 255));
  }
  static int F3v(int light, const float* c) { return F3(light, c[0], c[1], c[2]); }
  static int Ub3(int light, uint8_t r, uint8_t g, uint8_t b) { return StoreLightColor<F>(light, Pack(r, g, b, 255)); }
  static int Ub3v(int light, const uint8_t* c) { return Ub3(light, c[0], c[1], c[2]); }
  static int F4(int light, float r, float g, float b, float a) {
    return StoreLightColor<F>(light, Pack(Channel(r), Channel(g), Channel(b), Channel(a)));
  }
  static int F4v(int light, const float* c) { return F4(light, c[0], c[1], c[2], c[3]); }
  static int Ub4(int light, uint8_t r, uint8_t g, uint8_t b, uint8_t a) {
    return StoreLightColor<F>(light, Pack(r, g, b, a));
  }
  static int Ub4v(int light, const uint8_t* c) { return Ub4(light, c[0], c[1], c[2], c[3]); }
};

// ---- lights ------------------------------------------------------------------------

int EnableLighting(int on) {
  // The value is kept as given, and any value other than 0 switches lighting on.
  View().lighting = on;
  on ? gl.glEnable(GL_LIGHTING) : gl.glDisable(GL_LIGHTING);
  return Ok();
}

int SetLightColorControl(int on) {
  View().lightColorControl = on;
  // With the separate setting OpenGL adds the specular part after texturing, so highlights are not
  // tinted by the texture.
  gl.glLightModeli(GL_LIGHT_MODEL_COLOR_CONTROL, on ? GL_SEPARATE_SPECULAR_COLOR : GL_SINGLE_COLOR);
  return Ok();
}

int EnableLight(int light, int on) {
  if (!ValidLight(light)) return Bad();
  // The flag belongs to this light alone; it has a visible effect only while EnableLighting is on
  // as well.
  View().lights[light].enabled = on;
  on ? gl.glEnable(LightName(light)) : gl.glDisable(LightName(light));
  return Ok();
}

int SetLightType(int light, int type) {
  if (!ValidLight(light)) return Bad();
  GFXLight& l = View().lights[light];
  l.type = type;
  // 180 is OpenGL's special cutoff for a light that shines in all directions. The stored
  // spotCutoff is left alone, so a later change to type 1 finds it again.
  if (type == 0) gl.glLightf(LightName(light), GL_SPOT_CUTOFF, 180.0f);
  // The context keeps tenths and OpenGL gets whole degrees: 455 is sent as 45. A type other than 0
  // or 1 is stored, and the cutoff in OpenGL stays as it was.
  if (type == 1) gl.glLightf(LightName(light), GL_SPOT_CUTOFF, float(l.spotCutoff / 10));
  return Ok();
}

int SetLightPosition3f(int light, float x, float y, float z) {
  if (!ValidLight(light)) return Bad();
  GFXLight& l = View().lights[light];
  l.position[0] = x;
  l.position[1] = y;
  l.position[2] = z;
  // w = 0: every light of this interface is directional.
  const float p[4] = {x, y, z, 0.0f};
  // OpenGL transforms the position by the modelview matrix in force at this call and keeps the
  // result. The model matrix must therefore be loaded first, and changing it later does not move
  // the light. The context keeps the untransformed values.
  gl.glLightfv(LightName(light), GL_POSITION, p);
  return Ok();
}
int SetLightPosition3fv(int light, const float* p) { return SetLightPosition3f(light, p[0], p[1], p[2]); }
int SetLightPositionV(int light, GFXVector3 p) { return SetLightPosition3f(light, p.x, p.y, p.z); }
int SetLightPositionVp(int light, const GFXVector3* p) { return SetLightPosition3f(light, p->x, p->y, p->z); }

int SetLightAttenuation(int light, float constant, float linear, float quadratic) {
  if (!ValidLight(light)) return Bad();
  GFXLight& l = View().lights[light];
  // The factors are kept in the order constant, linear, quadratic, and OpenGL takes each through a
  // separate parameter.
  l.attenuation[0] = constant;
  l.attenuation[1] = linear;
  l.attenuation[2] = quadratic;
  gl.glLightf(LightName(light), GL_CONSTANT_ATTENUATION, constant);
  gl.glLightf(LightName(light), GL_LINEAR_ATTENUATION, linear);
  gl.glLightf(LightName(light), GL_QUADRATIC_ATTENUATION, quadratic);
  return Ok();
}

int SetSpotDirection3f(int light, float x, float y, float z) {
  if (!ValidLight(light)) return Bad();
  GFXLight& l = View().lights[light];
  l.spotDirection[0] = x;
  l.spotDirection[1] = y;
  l.spotDirection[2] = z;
  const float d[3] = {x, y, z};
  // Like the position, the direction is turned by the modelview matrix current at this call, so
  // the order relative to model-matrix changes matters.
  gl.glLightfv(LightName(light), GL_SPOT_DIRECTION, d);
  return Ok();
}
int SetSpotDirection3fv(int light, const float* d) { return SetSpotDirection3f(light, d[0], d[1], d[2]); }
int SetSpotDirectionV(int light, GFXVector3 d) { return SetSpotDirection3f(light, d.x, d.y, d.z); }
int SetSpotDirectionVp(int light, const GFXVector3* d) { return SetSpotDirection3f(light, d->x, d->y, d->z); }

int SetSpotCutoff(int light, int tenths) {
  if (!ValidLight(light)) return Bad();
  GFXLight& l = View().lights[light];
  l.spotCutoff = tenths;
  // For other types the cutoff is stored but not sent, because sending it would narrow an omni
  // light whose cutoff is 180. SetLightType sends it once the type becomes 1, so the two calls may
  // come in either order. 305 tenths go out as 30 degrees.
  if (l.type == 1) gl.glLightf(LightName(light), GL_SPOT_CUTOFF, float(tenths / 10));
  return Ok();
}

int SetSpotExponent(int light, float exponent) {
  if (!ValidLight(light)) return Bad();
  View().lights[light].spotExponent = exponent;
  // OpenGL accepts exponents from 0 to 128; larger ones concentrate the light towards the middle
  // of the cone.
  gl.glLightf(LightName(light), GL_SPOT_EXPONENT, exponent);
  return Ok();
}

int SetMaterialShininess(float shininess) {
  View().shininess = shininess;
  // OpenGL accepts 0 to 128, and a higher value gives a smaller, sharper highlight.
  gl.glMaterialf(GL_FRONT_AND_BACK, GL_SHININESS, shininess);
  return Ok();
}

// ---- fog ---------------------------------------------------------------------------

int EnableFog(int on) {
  View().fog = on;
  on ? gl.glEnable(GL_FOG) : gl.glDisable(GL_FOG);
  return Ok();
}

// OpenGL uses the two distances in the linear mode only. They are stored in any mode, so the range
// may be set before or after SetFogMode.
int SetFogRange(float start, float end) {
  View().fogStart = start;
  View().fogEnd = end;
  gl.glFogf(GL_FOG_START, start);
  gl.glFogf(GL_FOG_END, end);
  return Ok();
}

// The counterpart of SetFogRange for the two exponential modes; the linear mode ignores it.
int SetFogDensity(float density) {
  View().fogDensity = density;
  gl.glFogf(GL_FOG_DENSITY, density);
  return Ok();
}

int SetFogMode(int mode) {
  // The position in this table is the mode number of the interface: 0 is GL_EXP, 1 is GL_EXP2 and
  // 2 is GL_LINEAR. The context stores the number, not the OpenGL name.
  static const GLenum kModes[] = {GL_EXP, GL_EXP2, GL_LINEAR};
  // Checked before both the store and the table access, so a mode of 3 reads nothing past the end
  // and keeps the old mode.
  if (mode < 0 || mode > 2) return Bad();
  View().fogMode = mode;
  gl.glFogi(GL_FOG_MODE, GLint(kModes[mode]));
  return Ok();
}

// ---- normal --------------------------------------------------------------------------

int SetNormal3f(float x, float y, float z) {
  float* n = View().normal;
  n[0] = x;
  n[1] = y;
  n[2] = z;
  // Sets the current normal, which OpenGL attaches to the vertices issued after it. The vector is
  // passed on at the length given.
  gl.glNormal3f(x, y, z);
  return Ok();
}
int SetNormal3fv(const float* n) { return SetNormal3f(n[0], n[1], n[2]); }
int SetNormalV(GFXVector3 n) { return SetNormal3f(n.x, n.y, n.z); }
int SetNormalVp(const GFXVector3* n) { return SetNormal3f(n->x, n->y, n->z); }

}  // namespace

// Pastes each suffix onto the slot prefix and assigns the matching form. It writes to a variable
// named t, which the calling function must have. The last assignment has no semicolon, so the
// caller supplies it. The forms argument must not contain a comma outside parentheses, which holds
// for templates with one parameter.
#define GL_FILL_COLOR_FORMS(prefix, forms) \
  t.prefix##3f = forms::F3;                \
  t.prefix##3fv = forms::F3v;              \
  t.prefix##3ub = forms::Ub3;              \
  t.prefix##3ubv = forms::Ub3v;            \
  t.prefix##4f = forms::F4;                \
  t.prefix##4fv = forms::F4v;              \
  t.prefix##4ub = forms::Ub4;              \
  t.prefix##4ubv = forms::Ub4v

// The nine colour lines fill eight slots each, 72 in all, and the rest are assigned one by one.
// The assignments are independent, so their order does not matter. A prefix paired with the wrong
// family would still compile if both families take the same arguments, so check each pair by eye.
void FillOpenGLLightingSlots(struct GraphicsDriverTable& t) {
  GL_FILL_COLOR_FORMS(SetAmbientLight, ColorForms<ColorFamily::Ambient>);
  GL_FILL_COLOR_FORMS(SetLightAmbient, LightColorForms<LightColor::Ambient>);
  GL_FILL_COLOR_FORMS(SetLightDiffuse, LightColorForms<LightColor::Diffuse>);
  GL_FILL_COLOR_FORMS(SetLightSpecular, LightColorForms<LightColor::Specular>);
  GL_FILL_COLOR_FORMS(SetMaterialAmbient, ColorForms<ColorFamily::MaterialAmbient>);
  GL_FILL_COLOR_FORMS(SetMaterialDiffuse, ColorForms<ColorFamily::MaterialDiffuse>);
  GL_FILL_COLOR_FORMS(SetMaterialSpecular, ColorForms<ColorFamily::MaterialSpecular>);
  GL_FILL_COLOR_FORMS(SetMaterialEmission, ColorForms<ColorFamily::MaterialEmission>);
  GL_FILL_COLOR_FORMS(SetFogColor, ColorForms<ColorFamily::Fog>);
  t.EnableLighting = EnableLighting;
  t.SetLightColorControl = SetLightColorControl;
  t.EnableLight = EnableLight;
  t.SetLightType = SetLightType;
  t.SetLightPosition3f = SetLightPosition3f;
  t.SetLightPosition3fv = SetLightPosition3fv;
  t.SetLightPositionV = SetLightPositionV;
  t.SetLightPositionVp = SetLightPositionVp;
  t.SetLightAttenuation = SetLightAttenuation;
  t.SetSpotDirection3f = SetSpotDirection3f;
  t.SetSpotDirection3fv = SetSpotDirection3fv;
  t.SetSpotDirectionV = SetSpotDirectionV;
  t.SetSpotDirectionVp = SetSpotDirectionVp;
  t.SetSpotCutoff = SetSpotCutoff;
  t.SetSpotExponent = SetSpotExponent;
  t.SetMaterialShininess = SetMaterialShininess;
  t.EnableFog = EnableFog;
  t.SetFogRange = SetFogRange;
  t.SetFogDensity = SetFogDensity;
  t.SetFogMode = SetFogMode;
  t.SetNormal3f = SetNormal3f;
  t.SetNormal3fv = SetNormal3fv;
  t.SetNormalV = SetNormalV;
  t.SetNormalVp = SetNormalVp;
}
