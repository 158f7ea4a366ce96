/*
 * Fills the sine and cosine tables, combines matrices, and builds, reads and cuts polygons held as
 * packed byte blocks. Rotations take their sines from the shared tables, which hold zeros until
 * BuildSinCosTables has run. Splitting sorts vertices into two lists by signed distance and sends
 * each list through BuildPolygon, the same route a new polygon takes. BuildPolygon in turn depends
 * on ClassifyPlane to turn a vanishing normal into exact zeros. One tolerance, 0.0001, decides
 * both axis snapping and which vertices count as on a plane.
 */
#include "engine/base/maths3d.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

float SinTable[kAngleSteps];
float CosTable[kAngleSteps];

namespace {

constexpr float kEpsilon = 0.0001f;

struct Maths3dState {
  bool tablesBuilt = false;
};
Maths3dState g_maths3d;

// Both ends are inclusive, so exactly 0.0001 is near zero, while NaN fails both comparisons and is
// not.
bool NearZero(float v) { return v >= -kEpsilon && v <= kEpsilon; }

// Polygon blocks are packed, so every field goes through memcpy.
unsigned char* Bytes(Polygon* polygon) { return reinterpret_cast<unsigned char*>(polygon); }
const unsigned char* Bytes(const Polygon* polygon) { return reinterpret_cast<const unsigned char*>(polygon); }

void PutF32(unsigned char* at, float v) { std::memcpy(at, &v, 4); }
float GetF32(const unsigned char* at) {
  float v;
  std::memcpy(&v, at, 4);
  return v;
}

// Goes field by field because sizeof(Plane) is padded beyond its 17 bytes of data; copying the
// whole struct would run into the vertex count at offset 17.
void PutPlane(unsigned char* block, const Plane& plane) {
  PutF32(block + kPolygonPlaneOffset + 0, plane.nx);
  PutF32(block + kPolygonPlaneOffset + 4, plane.ny);
  PutF32(block + kPolygonPlaneOffset + 8, plane.nz);
  PutF32(block + kPolygonPlaneOffset + 12, plane.d);
  block[kPolygonPlaneOffset + 16] = plane.type;
}

void PutVec3(unsigned char* at, const float v[3]) {
  for (int i = 0; i < 3; ++i) PutF32(at + 4 * i, v[i]);
}

// Returns bytes, not a Vertex pointer: vertex 1 starts at 45 + 80 = 125, which is not aligned for
// floats, so callers copy it out with memcpy.
const unsigned char* VertexAt(const unsigned char* block, uint32_t index) {
  return block + kPolygonHeaderSize + static_cast<size_t>(index) * kPolygonVertexSize;
}

float Distance(const Plane& plane, const Vertex& v) { return plane.nx * v.x + plane.ny * v.y + plane.nz * v.z + plane.d; }

void SetIdentity(float m[16]) {
  for (int i = 0; i < 16; ++i) m[i] = (i % 5 == 0) ? 1.0f : 0.0f;
}

// One row of a x b from a copy of a's row, so out may be a.
void MultiplyRow(float* outRow, const float aRow[4], const float b[16]) {
  const float row[4] = {aRow[0], aRow[1], aRow[2], aRow[3]};
  for (int c = 0; c < 4; ++c) {
    // Summing in double rounds to float once per element instead of after each product.
    double sum = 0.0;
    for (int k = 0; k < 4; ++k) sum += static_cast<double>(row[k]) * b[k * 4 + c];
    outRow[c] = static_cast<float>(sum);
  }
}

// f32 to the run-time's truncating integer conversion, kept defined for
// values that do not fit.
int32_t TruncateToInt32(float v) {
  // The negated comparison also catches NaN, which gives 0. Casting a float outside the int32_t
  // range is undefined, hence the clamps before the cast.
  if (!(v > -2147483648.0f)) return v != v ? 0 : INT32_MIN;
  if (!(v < 2147483648.0f)) return INT32_MAX;
  return static_cast<int32_t>(v);
}

// A piece keeps the source's plane, type and edges. Outputs are written only
// when both pieces exist as asked, so a failure leaves no freed pointer behind.
Polygon* BuildPiece(const unsigned char* source, const Vertex* vertices, size_t count) {
  // BuildPolygon derives a plane from the piece's own first corner and can refuse it; the copies
  // below then replace that plane with the source's, so repeated splits do not let it drift.
  Polygon* piece = BuildPolygon(static_cast<int>(count), vertices);
  if (!piece) return nullptr;
  // These 17 bytes end just before the vertex count, which must stay the piece's own.
  std::memcpy(Bytes(piece) + kPolygonPlaneOffset, source + kPolygonPlaneOffset, kPolygonCountOffset);
  std::memcpy(Bytes(piece) + kPolygonEdge1Offset, source + kPolygonEdge1Offset,
              kPolygonHeaderSize - kPolygonEdge1Offset);
  return piece;
}

int BuildPieces(const unsigned char* source, const Vertex* front, size_t frontCount, const Vertex* back,
                size_t backCount, Polygon** frontOut, Polygon** backOut) {
  // An empty list is valid and leaves that output null; one or two vertices cannot form a polygon
  // and fail the whole split.
  if (frontCount == 1 || frontCount == 2 || backCount == 1 || backCount == 2) return 0;
  if (frontCount > INT32_MAX || backCount > INT32_MAX) return 0;
  Polygon* frontPiece = nullptr;
  if (frontCount > 0) {
    frontPiece = BuildPiece(source, front, frontCount);
    if (!frontPiece) return 0;
  }
  Polygon* backPiece = nullptr;
  if (backCount > 0) {
    backPiece = BuildPiece(source, back, backCount);
    if (!backPiece) {
      // The outputs have not been written yet, so the finished front piece would leak if it were
      // not freed here.
      FreePolygon(&frontPiece);
      return 0;
    }
  }
  *frontOut = frontPiece;
  *backOut = backPiece;
  return 1;
}

}  // namespace

void BuildSinCosTables() {
  // The flag is a plain bool without a lock, so the first call must finish before other threads
  // use the tables.
  if (g_maths3d.tablesBuilt) return;
  const double twoPi = 6.2831855f;
  const double inverseSteps = 0.00027777778f;
  for (int i = 0; i < kAngleSteps; ++i) {
    // Index 900 is a quarter turn: 900 * 2pi / 3600 is about 1.5708, where the sine is about 1 and
    // the cosine about 0.
    const double angle = i * twoPi * inverseSteps;
    SinTable[i] = static_cast<float>(std::sin(angle));
    CosTable[i] = static_cast<float>(std::cos(angle));
  }
  g_maths3d.tablesBuilt = true;
}

void MatrixMultiply(float out[16], const float a[16], const float b[16]) {
  // The product is finished here before out is touched, which is what lets out be either operand.
  float result[16];
  for (int r = 0; r < 4; ++r) MultiplyRow(result + r * 4, a + r * 4, b);
  std::memcpy(out, result, sizeof result);
}

void MatrixMultiply2(float out[16], const float a[16], const float b[16]) {
  // Row r of the result needs only row r of a, which MultiplyRow copies first, but it needs all of
  // b. Writing into b would spoil the rows still to come.
  for (int r = 0; r < 4; ++r) MultiplyRow(out + r * 4, a + r * 4, b);
}

void TransposeMatrix(float out[16], const float m[16]) {
  float result[16];
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) result[c * 4 + r] = m[r * 4 + c];
  std::memcpy(out, result, sizeof result);
}

// Builds one matrix per axis from the tables and multiplies the three in the sequence picked by
// order. An unknown order returns before the tables or the arrays below are indexed.
void BuildRotationMatrix(float out[16], int ax, int ay, int az, int order) {
  if (order < 0 || order > 3) {
    SetIdentity(out);
    return;
  }
  ax = WrapAngle(ax);
  ay = WrapAngle(ay);
  az = WrapAngle(az);
  float rx[16], ry[16], rz[16];
  SetIdentity(rx);
  SetIdentity(ry);
  SetIdentity(rz);
  float s = SinTable[ax], c = CosTable[ax];
  rx[5] = c, rx[6] = -s, rx[9] = s, rx[10] = c;
  s = SinTable[ay], c = CosTable[ay];
  // The minus sign sits at row 0, column 2, so a positive ay turns +z toward -x: at ay = 900 the
  // vector (0, 0, 1) becomes about (-1, 0, 0).
  ry[0] = c, ry[2] = -s, ry[8] = s, ry[10] = c;
  s = SinTable[az], c = CosTable[az];
  rz[0] = c, rz[1] = -s, rz[4] = s, rz[5] = c;

  // Read down a column for one order: order 1 takes rz, rx, ry, giving (Rz Rx) Ry.
  const float* first[4] = {ry, rz, rz, rx};
  const float* second[4] = {rx, rx, ry, ry};
  const float* third[4] = {rz, ry, rx, rz};
  float pair[16];
  MatrixMultiply(pair, first[order], second[order]);
  MatrixMultiply(out, pair, third[order]);
}

// Z is tested first, so a normal with all three components near zero lands there and becomes
// exactly (0, 0, 0), the mark BuildPolygon looks for. In the Y and X branches the remaining
// component is known to exceed the tolerance, so its sign alone decides. For example (0.00005, 0,
// -0.9999) becomes (0, 0, -1) with type 0x82.
void ClassifyPlane(Plane* plane) {
  if (!plane) return;
  uint8_t type;
  if (NearZero(plane->nx) && NearZero(plane->ny)) {
    type = PLANE_Z;
    plane->nx = plane->ny = 0.0f;
    plane->nz = plane->nz >= kEpsilon ? 1.0f : (plane->nz <= -kEpsilon ? -1.0f : 0.0f);
  } else if (NearZero(plane->nx) && NearZero(plane->nz)) {
    type = PLANE_Y;
    plane->nx = plane->nz = 0.0f;
    plane->ny = plane->ny > 0.0f ? 1.0f : -1.0f;
  } else if (NearZero(plane->ny) && NearZero(plane->nz)) {
    type = PLANE_X;
    plane->ny = plane->nz = 0.0f;
    plane->nx = plane->nx > 0.0f ? 1.0f : -1.0f;
  } else {
    type = PLANE_ANY;
  }
  if (plane->nx < 0.0f) type |= PLANE_NEG_X;
  if (plane->ny < 0.0f) type |= PLANE_NEG_Y;
  if (plane->nz < 0.0f) type |= PLANE_NEG_Z;
  plane->type = type;
}

int ClassifyBox(float x0, float y0, float z0, float x1, float y1, float z1, const Plane* plane) {
  if (!plane) return 3;
  const bool negX = plane->type & PLANE_NEG_X;
  const bool negY = plane->type & PLANE_NEG_Y;
  const bool negZ = plane->type & PLANE_NEG_Z;
  // The sign bits choose the box corner farthest along the normal, and the opposite corner below,
  // so two distances stand for all eight corners. With normal (0, 0, 1) and d = -5, z from 3 to 8
  // gives 3 and -2, hence 3; z from 5 to 8 gives 3 and 0, hence 1, as touching counts as front.
  const float farDistance =
      plane->nx * (negX ? x0 : x1) + plane->ny * (negY ? y0 : y1) + plane->nz * (negZ ? z0 : z1) + plane->d;
  const float nearDistance =
      plane->nx * (negX ? x1 : x0) + plane->ny * (negY ? y1 : y0) + plane->nz * (negZ ? z1 : z0) + plane->d;
  int result = 0;
  if (farDistance >= 0.0f) result |= 1;
  if (nearDistance < 0.0f) result |= 2;
  return result;
}

Polygon* BuildPolygon(int count, const Vertex* vertices) {
  if (count < 3 || !vertices) return nullptr;
  const size_t n = static_cast<size_t>(count);
  // Keeps the allocation size from wrapping where size_t is narrow.
  if (n > (SIZE_MAX - kPolygonHeaderSize) / kPolygonVertexSize) return nullptr;
  unsigned char* block = static_cast<unsigned char*>(std::malloc(kPolygonHeaderSize + n * kPolygonVertexSize));
  if (!block) return nullptr;
  std::memcpy(block + kPolygonHeaderSize, vertices, n * kPolygonVertexSize);

  const Vertex& v0 = vertices[0];
  const Vertex& v1 = vertices[1];
  const Vertex& last = vertices[n - 1];
  const float edge1[3] = {v1.x - v0.x, v1.y - v0.y, v1.z - v0.z};
  const float edge2[3] = {last.x - v0.x, last.y - v0.y, last.z - v0.z};
  Plane plane{};
  plane.nx = edge1[1] * edge2[2] - edge1[2] * edge2[1];
  plane.ny = edge1[2] * edge2[0] - edge1[0] * edge2[2];
  plane.nz = edge1[0] * edge2[1] - edge1[1] * edge2[0];
  const float length = std::sqrt(plane.nx * plane.nx + plane.ny * plane.ny + plane.nz * plane.nz);
  // Dividing by zero would produce NaN, which compares unequal to zero and would slip past the
  // degenerate check below.
  if (length != 0.0f) {
    plane.nx /= length;
    plane.ny /= length;
    plane.nz /= length;
  } else {
    plane.nx = plane.ny = plane.nz = 0.0f;
  }
  // Uses the normal before snapping, with v0 as the point on the plane. Vertices (0,0,5), (1,0,5),
  // (0,1,5) give normal (0, 0, 1) and d = -5.
  plane.d = -(plane.nx * v0.x + plane.ny * v0.y + plane.nz * v0.z);
  ClassifyPlane(&plane);
  // Only the corner at v0 is examined: if v1, v0 and the last vertex are collinear the polygon is
  // refused, whatever the other vertices span.
  if (plane.nx == 0.0f && plane.ny == 0.0f && plane.nz == 0.0f) {
    std::free(block);
    return nullptr;
  }

  PutPlane(block, plane);
  const uint32_t count32 = static_cast<uint32_t>(count);
  std::memcpy(block + kPolygonCountOffset, &count32, 4);
  PutVec3(block + kPolygonEdge1Offset, edge1);
  PutVec3(block + kPolygonEdge2Offset, edge2);
  return reinterpret_cast<Polygon*>(block);
}

int FreePolygon(Polygon** polygon) {
  if (!polygon || !*polygon) return 0;
  std::free(Bytes(*polygon));
  *polygon = nullptr;
  return 1;
}

Plane GetPolygonPlane(const Polygon* polygon) {
  const unsigned char* block = Bytes(polygon);
  Plane plane;
  plane.nx = GetF32(block + kPolygonPlaneOffset + 0);
  plane.ny = GetF32(block + kPolygonPlaneOffset + 4);
  plane.nz = GetF32(block + kPolygonPlaneOffset + 8);
  plane.d = GetF32(block + kPolygonPlaneOffset + 12);
  plane.type = block[kPolygonPlaneOffset + 16];
  return plane;
}

uint32_t GetPolygonVertexCount(const Polygon* polygon) {
  uint32_t count;
  std::memcpy(&count, Bytes(polygon) + kPolygonCountOffset, 4);
  return count;
}

void GetPolygonEdges(const Polygon* polygon, float edge1[3], float edge2[3]) {
  const unsigned char* block = Bytes(polygon);
  for (int i = 0; i < 3; ++i) {
    edge1[i] = GetF32(block + kPolygonEdge1Offset + 4 * i);
    edge2[i] = GetF32(block + kPolygonEdge2Offset + 4 * i);
  }
}

int GetPolygonVertex(const Polygon* polygon, uint32_t index, Vertex* out) {
  if (index >= GetPolygonVertexCount(polygon)) return 0;
  std::memcpy(out, VertexAt(Bytes(polygon), index), kPolygonVertexSize);
  return 1;
}

// Each result depends only on the same field of a and b, so out may be either of them.
void LerpVertex(Vertex* out, const Vertex* a, const Vertex* b, float t) {
  out->x = a->x + (b->x - a->x) * t;
  out->y = a->y + (b->y - a->y) * t;
  out->z = a->z + (b->z - a->z) * t;
  for (int i = 0; i < 3; ++i) out->attrA[i] = a->attrA[i] + (b->attrA[i] - a->attrA[i]) * t;
  for (int i = 0; i < 4; ++i) out->attrB[i] = a->attrB[i] + (b->attrB[i] - a->attrB[i]) * t;
  // With t = 0.25 the fraction is 16384; going from 20 to 10 gives -163840 >> 16 = -3, so the
  // channel becomes 17.
  const int64_t fraction = TruncateToInt32(t * 65536.0f);
  uint32_t channels = 0;
  for (int shift = 0; shift < 32; shift += 8) {
    const int64_t from = (a->channels >> shift) & 0xFF;
    const int64_t to = (b->channels >> shift) & 0xFF;
    // >> on a negative value floors, as the fixed-point step wants.
    const int64_t value = from + (((to - from) * fraction) >> 16);
    channels |= static_cast<uint32_t>(value & 0xFF) << shift;
  }
  out->channels = channels;
}

int SplitPolygon(const Polygon* polygon, const Plane* plane, Polygon** frontOut, Polygon** backOut) {
  if (!polygon || !plane || !frontOut || !backOut) return 0;
  const uint32_t count = GetPolygonVertexCount(polygon);
  if (count == 0) return 0;
  const unsigned char* source = Bytes(polygon);

  // Each vertex adds itself to one list (both when on the plane) and at most
  // one crossing to both, so 2 * count bounds each list.
  const size_t capacity = 2 * static_cast<size_t>(count);
  // One block holds both lists, so freeing front releases back as well.
  Vertex* front = static_cast<Vertex*>(std::malloc(2 * capacity * sizeof(Vertex)));
  if (!front) return 0;
  Vertex* back = front + capacity;
  size_t frontCount = 0, backCount = 0;
  bool anyFront = false, anyBehind = false;

  Vertex previous;
  // Starting from the last vertex makes the closing edge part of the same loop.
  std::memcpy(&previous, VertexAt(source, count - 1), kPolygonVertexSize);
  float previousDistance = Distance(*plane, previous);
  for (uint32_t i = 0; i < count; ++i) {
    Vertex current;
    std::memcpy(&current, VertexAt(source, i), kPolygonVertexSize);
    const float distance = Distance(*plane, current);
    // Both ends must lie beyond the tolerance on opposite sides. An edge ending on the plane needs
    // no cut, and the divisor below cannot be zero.
    const bool crossing = (distance > kEpsilon && previousDistance < -kEpsilon) ||
                          (distance < -kEpsilon && previousDistance > kEpsilon);
    if (crossing) {
      // Starting from current fills the carried words that LerpVertex leaves alone. Distances -1
      // and 3 give t = 1 / 4. The cut is stored before current, which keeps the winding in both
      // lists.
      Vertex cut = current;
      LerpVertex(&cut, &previous, &current, -previousDistance / (distance - previousDistance));
      front[frontCount++] = cut;
      back[backCount++] = cut;
    }
    if (distance > kEpsilon) {
      front[frontCount++] = current;
      anyFront = true;
    } else if (distance < -kEpsilon) {
      back[backCount++] = current;
      anyBehind = true;
    } else {
      front[frontCount++] = current;
      back[backCount++] = current;
    }
    previous = current;
    previousDistance = distance;
  }

  // A side the polygon only touches holds nothing but on-plane vertices:
  // it has no piece. A polygon lying in the plane keeps both lists.
  if (anyFront || anyBehind) {
    // A square resting on the plane by one edge has four vertices in one list and two in the
    // other; clearing the two gives a null piece instead of a failure in BuildPieces.
    if (!anyFront) frontCount = 0;
    if (!anyBehind) backCount = 0;
  }

  const int result = BuildPieces(source, front, frontCount, back, backCount, frontOut, backOut);
  std::free(front);
  return result;
}

void BuildPerpendicularBasis(float nx, float ny, float nz, float first[3], float second[3]) {
  const float ax = std::fabs(nx), ay = std::fabs(ny), az = std::fabs(nz);
  // The helper axis must not be parallel to the normal: it is x when z is strictly the largest
  // component, otherwise z. Removing its part along the normal then leaves a usable length.
  const bool axisIsZ = !(ax >= ay && ax >= az) && !(ay >= az);
  const float h[3] = {axisIsZ ? 1.0f : 0.0f, 0.0f, axisIsZ ? 0.0f : 1.0f};
  const float dot = h[0] * nx + h[1] * ny + h[2] * nz;
  float t[3] = {h[0] - dot * nx, h[1] - dot * ny, h[2] - dot * nz};
  float length = std::sqrt(t[0] * t[0] + t[1] * t[1] + t[2] * t[2]);
  if (length > kEpsilon)
    for (float& v : t) v /= length;
  // For normal (0, 0, 1) t is (1, 0, 0), so b comes out as (0, -1, 0).
  float b[3] = {t[1] * nz - t[2] * ny, t[2] * nx - t[0] * nz, t[0] * ny - t[1] * nx};
  length = std::sqrt(b[0] * b[0] + b[1] * b[1] + b[2] * b[2]);
  if (length > kEpsilon)
    for (float& v : b) v /= length;
  for (int i = 0; i < 3; ++i) {
    first[i] = b[i];
    second[i] = t[i];
  }
}
