// Render-state blocks of the OpenGL driver: the mask word, then each group
// the mask selects, in the order of its bit, as 32-bit copies of the view
// context's fields. A restore re-applies each group through the driver's
// own slots, so that OpenGL and the context agree afterwards.
#include <cstdint>
#include <cstring>

#include "engine/graphics/graphics.h"
#include "engine/graphics/graphics_state.h"
#include "engine/graphics/opengl/gl_driver.h"

namespace {

// Packs chosen groups of driver state into a caller's buffer and puts them back later.
// SaveRenderState writes the mask and walks kGroups, letting each selected group append its words
// through a Writer; RestoreRenderState reads the mask from the block and walks the same table with
// a Reader. Nothing in a block marks where a group starts, so a group's save and restore functions
// must move the same number of words in the same order. Camera fields are written straight into
// the context, and a slot call then applies them. A view context must exist throughout.
GFXViewContext& View() { return *GLState.view; }

// The type and the global table share one name, so the word struct is needed to mean the type,
// while the plain name in the return means the variable.
struct GraphicsDriverTable& Slots() {
  return GraphicsDriverTable;
}

// Words in and out of a block; floats travel as their bit patterns.
struct Writer {
  // Moves on by four bytes with each word. Writer knows no end, so the caller must have checked
  // the buffer's size first. Copying with memcpy lets the buffer have any alignment.
  uint8_t* at;
  void Word(uint32_t w) {
    std::memcpy(at, &w, 4);
    at += 4;
  }
  void Int(int32_t i) { Word(uint32_t(i)); }
  void Float(float f) {
    uint32_t w;
    std::memcpy(&w, &f, 4);
    Word(w);
  }
  void Floats(const float* f, int n) {
    for (int i = 0; i < n; ++i) Float(f[i]);
  }
};

// Mirrors Writer, and likewise has no end marker: the block must be as long as its mask demands.
struct Reader {
  const uint8_t* at;
  uint32_t Word() {
    uint32_t w;
    std::memcpy(&w, at, 4);
    at += 4;
    return w;
  }
  int32_t Int() { return int32_t(Word()); }
  float Float() {
    const uint32_t w = Word();
    float f;
    std::memcpy(&f, &w, 4);
    return f;
  }
  void Floats(float* f, int n) {
    for (int i = 0; i < n; ++i) f[i] = Float();
  }
  // A packed colour as the 4ubv forms take it.
  void Color(uint8_t out[4]) {
    // Takes the lowest byte first, so 0xFF0080FF comes out as 255, 128, 0, 255, the order in which
    // StoreColor packed it.
    const uint32_t c = Word();
    for (int i = 0; i < 4; ++i) out[i] = uint8_t(c >> (8 * i));
  }
};

// ---- the groups ----------------------------------------------------------------

void SaveLights(Writer& w) {
  const GFXViewContext& v = View();
  w.Int(v.lighting);
  w.Int(v.lightColorControl);
  // Sixteen words for each of eight lights, plus the two above, make 130 words, the 520 bytes
  // listed in kGroups.
  for (const GFXLight& l : v.lights) {
    w.Int(l.enabled);
    w.Int(l.type);
    w.Word(l.ambient);
    w.Word(l.diffuse);
    w.Word(l.specular);
    w.Floats(l.position, 3);
    w.Floats(l.attenuation, 3);
    w.Floats(l.spotDirection, 3);
    w.Int(l.spotCutoff);
    w.Float(l.spotExponent);
  }
}

// Slot results are dropped on purpose of the layout: a refused value must not stop the reading, or
// the later words would be taken for the wrong fields. No call here contains more than one read,
// since C++ leaves the order of argument evaluation open.
void RestoreLights(Reader& r) {
  auto& t = Slots();
  (void)t.EnableLighting(r.Int());
  (void)t.SetLightColorControl(r.Int());
  for (int i = 0; i < 8; ++i) {
    (void)t.EnableLight(i, r.Int());
    (void)t.SetLightType(i, r.Int());
    uint8_t c[4];
    r.Color(c);
    (void)t.SetLightAmbient4ubv(i, c);
    r.Color(c);
    (void)t.SetLightDiffuse4ubv(i, c);
    r.Color(c);
    (void)t.SetLightSpecular4ubv(i, c);
    float f[3];
    r.Floats(f, 3);
    (void)t.SetLightPosition3fv(i, f);
    r.Floats(f, 3);
    (void)t.SetLightAttenuation(i, f[0], f[1], f[2]);
    r.Floats(f, 3);
    (void)t.SetSpotDirection3fv(i, f);
    (void)t.SetSpotCutoff(i, r.Int());
    (void)t.SetSpotExponent(i, r.Float());
  }
}

void SaveMaterial(Writer& w) {
  const GFXViewContext& v = View();
  w.Word(v.ambientLight);
  w.Word(v.materialAmbient);
  w.Word(v.materialDiffuse);
  w.Word(v.materialSpecular);
  w.Word(v.materialEmission);
  w.Float(v.shininess);
}

void RestoreMaterial(Reader& r) {
  auto& t = Slots();
  uint8_t c[4];
  r.Color(c);
  (void)t.SetAmbientLight4ubv(c);
  r.Color(c);
  (void)t.SetMaterialAmbient4ubv(c);
  r.Color(c);
  (void)t.SetMaterialDiffuse4ubv(c);
  r.Color(c);
  (void)t.SetMaterialSpecular4ubv(c);
  r.Color(c);
  (void)t.SetMaterialEmission4ubv(c);
  (void)t.SetMaterialShininess(r.Float());
}

void SaveDepth(Writer& w) {
  const GFXViewContext& v = View();
  w.Int(v.depthTest);
  w.Int(v.depthWrite);
  w.Int(v.depthFunction);
  w.Float(v.clearDepth);
  w.Float(v.zNear);
  w.Float(v.zFar);
  w.Float(v.polygonOffset);
}

void RestoreDepth(Reader& r) {
  auto& t = Slots();
  (void)t.EnableDepthTest(r.Int());
  (void)t.EnableDepthWrite(r.Int());
  (void)t.SetDepthFunc(r.Int());
  // These three are read before any is applied, because the range must be in place before the
  // clear depth can be converted. With a range of 1 to 1024, a stored 0.5 becomes 1 + 0.5 * 1023 =
  // 512.5, which SetClearDepth normalises back to 0.5.
  const float clearDepth = r.Float();
  const float zNear = r.Float();
  const float zFar = r.Float();
  // The clear depth is kept normalised; the slot takes it in the range.
  (void)t.SetDepthRange(zNear, zFar);
  (void)t.SetClearDepth(View().zNear + clearDepth * (View().zFar - View().zNear));
  (void)t.EnablePolygonOffset(r.Float());
}

void SaveStencil(Writer& w) {
  const GFXViewContext& v = View();
  w.Int(v.stencilBits);
  w.Int(v.stencilTest);
  w.Int(v.stencilFunction);
  w.Int(v.clearStencil);
  w.Word(v.stencilRef);
  w.Word(v.stencilMask);
  w.Word(v.stencilWriteMask);
  for (int32_t op : v.stencilOps) w.Int(op);
}

void RestoreStencil(Reader& r) {
  auto& t = Slots();
  (void)r.Int();  // the bit count belongs to the rendering context
  (void)t.EnableStencilTest(r.Int());
  (void)t.SetStencilFunc(r.Int());
  // Read here because the block has it before the reference, though it is applied last.
  const int clear = r.Int();
  (void)t.SetStencilRef(r.Word());
  (void)t.SetStencilMask(r.Word());
  (void)t.SetStencilWriteMask(r.Word());
  // Read into locals one by one, as three reads inside the call could run in any order and swap
  // the operations.
  const int fail = r.Int();
  const int depthFail = r.Int();
  (void)t.SetStencilOp(fail, depthFail, r.Int());
  (void)t.SetClearStencil(clear);
}

void SaveFog(Writer& w) {
  const GFXViewContext& v = View();
  w.Int(v.fog);
  w.Int(v.fogMode);
  w.Float(v.fogStart);
  w.Float(v.fogEnd);
  w.Float(v.fogDensity);
  w.Word(v.fogColor);
}

void RestoreFog(Reader& r) {
  auto& t = Slots();
  (void)t.EnableFog(r.Int());
  // The fields are collected first because they are applied in a different order, with the mode
  // last.
  const int mode = r.Int();
  const float start = r.Float();
  const float end = r.Float();
  const float density = r.Float();
  uint8_t c[4];
  r.Color(c);
  (void)t.SetFogColor4ubv(c);
  (void)t.SetFogRange(start, end);
  (void)t.SetFogDensity(density);
  (void)t.SetFogMode(mode);
}

void SaveTextures(Writer& w) {
  const GFXViewContext& v = View();
  w.Int(v.textures[0]);
  w.Int(v.textures[1]);
  w.Int(v.textureModes[0]);
  w.Int(v.textureModes[1]);
  w.Int(v.maxTextureSize);
}

void RestoreTextures(Reader& r) {
  auto& t = Slots();
  // All words are taken out in block order first, which leaves the calls below free to handle unit
  // 1 before unit 0.
  const int texture0 = r.Int();
  const int texture1 = r.Int();
  const int mode0 = r.Int();
  const int mode1 = r.Int();
  (void)r.Int();  // the maximum size belongs to the rendering context
  (void)t.SetTexture(1, texture1);
  (void)t.SetTexture(0, texture0);
  (void)t.SetTextureMode(1, mode1);
  (void)t.SetTextureMode(0, mode0);
}

void SaveRasterisation(Writer& w) {
  const GFXViewContext& v = View();
  w.Int(v.polygonMode);
  w.Int(v.shadeModel);
  w.Int(v.colorWrite);
  w.Int(v.cullMode);
}

void RestoreRasterisation(Reader& r) {
  auto& t = Slots();
  (void)t.SetPolygonMode(r.Int());
  (void)t.SetShadeModel(r.Int());
  (void)t.EnableColorWrite(r.Int());
  (void)t.SetCullMode(r.Int());
}

void SaveAlphaTest(Writer& w) {
  const GFXViewContext& v = View();
  w.Int(v.alphaTest);
  w.Float(v.alphaRef);
  w.Int(v.alphaFunction);
}

void RestoreAlphaTest(Reader& r) {
  auto& t = Slots();
  (void)t.EnableAlphaTest(r.Int());
  // The block has the reference before the function. SetAlphaFunc briefly sends the new comparison
  // with the old reference, and SetAlphaRef then sends the final pair.
  const float reference = r.Float();
  (void)t.SetAlphaFunc(r.Int());
  (void)t.SetAlphaRef(reference);
}

void SaveBlending(Writer& w) {
  const GFXViewContext& v = View();
  w.Int(v.blend);
  w.Int(v.blendSource);
  w.Int(v.blendDestination);
}

void RestoreBlending(Reader& r) {
  auto& t = Slots();
  (void)t.EnableBlend(r.Int());
  // The source needs its own statement so that it is surely read before the destination.
  const int source = r.Int();
  (void)t.SetBlendFunc(source, r.Int());
}

void SaveRect(Writer& w, const RECT& rect) {
  w.Int(rect.left);
  w.Int(rect.top);
  w.Int(rect.right);
  w.Int(rect.bottom);
}

RECT ReadRect(Reader& r) {
  RECT rect;
  rect.left = r.Int();
  rect.top = r.Int();
  rect.right = r.Int();
  rect.bottom = r.Int();
  return rect;
}

void SaveViewport(Writer& w) { SaveRect(w, View().viewport); }
void RestoreViewport(Reader& r) {
  // Blocks hold edges while the slot takes a size, so 10, 20, 110, 70 is passed as 10, 20 with 100
  // by 50. SetViewport clamps it to the present screen again.
  const RECT rect = ReadRect(r);
  (void)Slots().SetViewport(rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top);
}

// The clip rectangle lives in GraphicsState rather than the view context, and is restored through
// SetClipRect instead of a slot.
void SaveClip(Writer& w) { SaveRect(w, GraphicsState.clip); }
void RestoreClip(Reader& r) {
  const RECT rect = ReadRect(r);
  (void)SetClipRect(rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top);
}

void SaveVertex(Writer& w) {
  const GFXViewContext& v = View();
  w.Word(v.color);
  w.Floats(v.normal, 3);
  // Both u values come before both v values, and RestoreVertex has to regroup them by unit.
  w.Float(v.u[0]);
  w.Float(v.u[1]);
  w.Float(v.v[0]);
  w.Float(v.v[1]);
}

void RestoreVertex(Reader& r) {
  auto& t = Slots();
  uint8_t c[4];
  r.Color(c);
  (void)t.SetColor4ubv(c);
  GFXVector3 normal;
  normal.x = r.Float();
  normal.y = r.Float();
  normal.z = r.Float();
  (void)t.SetNormalVp(&normal);
  const float u0 = r.Float();
  const float u1 = r.Float();
  const float v0 = r.Float();
  const float v1 = r.Float();
  (void)t.SetTexCoord(1, u1, v1);
  (void)t.SetTexCoord(0, u0, v0);
}

void SaveModel(Writer& w) { w.Floats(View().model, 16); }
void RestoreModel(Reader& r) {
  float m[16];
  r.Floats(m, 16);
  (void)Slots().LoadMatrixfv(m);
}

void SaveCamera(Writer& w) {
  const GFXViewContext& v = View();
  w.Int(v.fieldOfView);
  w.Floats(v.cameraPosition, 3);
  for (int32_t a : v.cameraAngles) w.Int(a);
}

void RestoreCamera(Reader& r) {
  GFXViewContext& v = View();
  // Written directly, with the angles passed through WrapAngle, so that the complete camera is in
  // place before the slot call below uses it.
  v.fieldOfView = r.Int();
  r.Floats(v.cameraPosition, 3);
  for (int32_t& a : v.cameraAngles) a = WrapAngle(r.Int());
  // The camera and the projection follow, as a field-of-view change makes them.
  (void)Slots().SetFieldOfView(v.fieldOfView);
}

// The size is stated apart from the functions, and BlockBytes relies on it, so a field added to a
// save function needs its restore function and this number changed too.
struct Group {
  uint32_t bit;
  size_t bytes;
  void (*save)(Writer&);
  void (*restore)(Reader&);
};

// The order of the entries is the order of the groups in a block, so moving one would make
// existing blocks unreadable. Each size is four bytes per word saved, for example seven words and
// 28 bytes for depth.
const Group kGroups[] = {
    {0x0001, 520, SaveLights, RestoreLights},
    {0x0002, 24, SaveMaterial, RestoreMaterial},
    {0x0004, 28, SaveDepth, RestoreDepth},
    {0x0008, 40, SaveStencil, RestoreStencil},
    {0x0010, 24, SaveFog, RestoreFog},
    {0x0020, 20, SaveTextures, RestoreTextures},
    {0x0040, 16, SaveRasterisation, RestoreRasterisation},
    {0x0080, 12, SaveAlphaTest, RestoreAlphaTest},
    {0x0100, 12, SaveBlending, RestoreBlending},
    {0x0200, 16, SaveViewport, RestoreViewport},
    {0x0400, 16, SaveClip, RestoreClip},
    {0x0800, 32, SaveVertex, RestoreVertex},
    {0x1000, 64, SaveModel, RestoreModel},
    {0x2000, 28, SaveCamera, RestoreCamera},
};

// Starts with the four bytes of the mask word. A mask of 0x0003 gives 4 + 520 + 24 = 548, and bits
// without a group add nothing.
size_t BlockBytes(uint32_t mask) {
  size_t bytes = 4;
  for (const Group& g : kGroups)
    if (mask & g.bit) bytes += g.bytes;
  return bytes;
}

// A null buffer asks for the size. Otherwise the size is checked before the first write, so a
// buffer that is too small stays unchanged, and the result is the number of bytes written.
int SaveRenderState(void* buffer, size_t bufferSize, uint32_t mask) {
  const size_t bytes = BlockBytes(mask);
  // A size query answers one word more than a save writes.
  if (!buffer) {
    SetGraphicsLastError(0);
    return int(bytes + 4);
  }
  if (bufferSize < bytes) return SetGraphicsLastError(kGraphicsBadArgument);
  Writer w{static_cast<uint8_t*>(buffer)};
  w.Word(mask);
  for (const Group& g : kGroups)
    if (mask & g.bit) g.save(w);
  SetGraphicsLastError(0);
  return int(bytes);
}

// Takes the mask from the block itself, so the caller passes no size and must supply a complete
// block made by SaveRenderState. Unselected groups keep their current state. The last error is
// cleared at the end, even if a slot refused a value on the way.
int RestoreRenderState(const void* block) {
  if (!block) return SetGraphicsLastError(kGraphicsBadArgument);
  Reader r{static_cast<const uint8_t*>(block)};
  const uint32_t mask = r.Word();
  for (const Group& g : kGroups)
    if (mask & g.bit) g.restore(r);
  return SetGraphicsLastError(0);
}

}  // namespace

void FillOpenGLRenderStateSlots(struct GraphicsDriverTable& t) {
  t.SaveRenderState = SaveRenderState;
  t.RestoreRenderState = RestoreRenderState;
}
