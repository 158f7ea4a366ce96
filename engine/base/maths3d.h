// Small 3D maths kit: sine and cosine tables in tenths of a degree, 4x4 float
// matrices, planes with an axis classification, and convex polygons that can
// be split by a plane and tested against a box.
//
// Angles are table indices 0..3599 (one step is a tenth of a degree); the
// tables are filled once by BuildSinCosTables during start-up and only read
// afterwards, so any thread may read them then. Matrices are 16 floats, row
// by row (row r, column c at r * 4 + c), and transform column vectors.
// A plane {n, d} puts a point p at signed distance n.p + d; positive is the
// front side. Planes are expected to have unit normals: ClassifyPlane snaps a
// near-axis normal to +-1 without rescaling d, and ClassifyBox reads the sign
// bits ClassifyPlane leaves in the type byte.
//
// A polygon is one allocation: a packed 45-byte header (plane 17 bytes with
// its type byte, vertex count, two edges) followed by the 80-byte vertices.
// Its fields are unaligned, so they are read and written only through the
// functions below.
#pragma once

#include <cstddef>
#include <cstdint>

constexpr int kAngleSteps = 3600;

extern float SinTable[kAngleSteps];
extern float CosTable[kAngleSteps];

// Any integer angle brought into 0..3599, so a table look-up stays in range.
[[nodiscard]] inline int WrapAngle(int angle) {
  int wrapped = angle % kAngleSteps;
  return wrapped < 0 ? wrapped + kAngleSteps : wrapped;
}

// Fills both tables on the first call; later calls do nothing.
void BuildSinCosTables();

// out = a x b. out may be a or b.
void MatrixMultiply(float out[16], const float a[16], const float b[16]);
// The same product, row by row: out may be a, but not b.
void MatrixMultiply2(float out[16], const float a[16], const float b[16]);
// out = transpose of m; out may be m.
void TransposeMatrix(float out[16], const float m[16]);
// Product of the axis rotations Rx(ax), Ry(ay), Rz(az): order 0 is
// (Ry Rx) Rz, 1 (Rz Rx) Ry, 2 (Rz Ry) Rx, 3 (Rx Ry) Rz; any other order
// gives the identity. Angles outside 0..3599 are wrapped.
void BuildRotationMatrix(float out[16], int ax, int ay, int az, int order);

// The type byte of a plane: the axis of its normal in the low bits and one
// sign bit per negative normal component.
enum PlaneType : uint8_t {
  PLANE_X = 0,
  PLANE_Y = 1,
  PLANE_Z = 2,
  PLANE_ANY = 6,
  PLANE_NEG_X = 0x20,
  PLANE_NEG_Y = 0x40,
  PLANE_NEG_Z = 0x80,
};

struct Plane {
  float nx, ny, nz, d;
  uint8_t type;
};

// Snaps a normal lying along an axis (the other two components within
// 0.0001 of zero) to that axis and sets the type; d is left alone.
void ClassifyPlane(Plane* plane);
// Box with minimum corner (x0, y0, z0) and maximum corner (x1, y1, z1):
// 1 wholly in front, 2 wholly behind, 3 on both sides.
[[nodiscard]] int ClassifyBox(float x0, float y0, float z0, float x1, float y1, float z1, const Plane* plane);

// A vertex of 20 32-bit words. Position and the float attributes are
// interpolated when a polygon is split, as are the four 8-bit channels of
// word 11 (lowest byte first); the carried words are copied unchanged.
struct Vertex {
  float x, y, z;       // words 0-2
  float attrA[3];      // words 3-5
  uint32_t carried6;   // word 6
  float attrB[4];      // words 7-10
  uint32_t channels;   // word 11
  uint32_t tail[8];    // words 12-19
};
static_assert(sizeof(Vertex) == 80, "a vertex is 20 words");

constexpr size_t kPolygonPlaneOffset = 0;  // nx, ny, nz, d (f32), type (u8)
constexpr size_t kPolygonCountOffset = 17;
constexpr size_t kPolygonEdge1Offset = 21;
constexpr size_t kPolygonEdge2Offset = 33;
constexpr size_t kPolygonHeaderSize = 45;
constexpr size_t kPolygonVertexSize = 80;

// Opaque: a block of kPolygonHeaderSize + count * kPolygonVertexSize bytes.
struct Polygon;

// A new polygon holding copies of count >= 3 vertices, its plane taken from
// edge1 x edge2 (edge1 = v1 - v0, edge2 = last - v0) and classified; null
// for fewer than 3 vertices, a degenerate normal, or no memory.
[[nodiscard]] Polygon* BuildPolygon(int count, const Vertex* vertices);
// Frees *polygon and nulls it: 1 freed, 0 it was null.
int FreePolygon(Polygon** polygon);

Plane GetPolygonPlane(const Polygon* polygon);
[[nodiscard]] uint32_t GetPolygonVertexCount(const Polygon* polygon);
void GetPolygonEdges(const Polygon* polygon, float edge1[3], float edge2[3]);
// Copies vertex index out: 1, or 0 when the index is out of range.
[[nodiscard]] int GetPolygonVertex(const Polygon* polygon, uint32_t index, Vertex* out);

// Interpolates between a (t = 0) and b (t = 1). The channels of word 11 step
// in 16.16 fixed point, rounding toward minus infinity, modulo 256. The
// carried words of out are not written.
void LerpVertex(Vertex* out, const Vertex* a, const Vertex* b, float t);

// Splits a convex polygon by plane into new front and back pieces, each
// keeping the source's plane, type and edges. A side that the polygon only
// touches gives null; a polygon lying in the plane goes to both sides.
// 1 on success; 0 (outputs untouched) for a null argument, a degenerate
// piece or no memory.
[[nodiscard]] int SplitPolygon(const Polygon* polygon, const Plane* plane, Polygon** frontOut, Polygon** backOut);

// Two unit vectors perpendicular to the unit normal (nx, ny, nz) and to each
// other; first = second x normal.
void BuildPerpendicularBasis(float nx, float ny, float nz, float first[3], float second[3]);
