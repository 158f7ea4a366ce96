/*
 * Checks the trigonometry tables, 4x4 matrices, plane and box classification, and polygon building
 * and splitting of maths3d.h against results worked out independently or by hand. Matrices are 16
 * floats addressed as row * 4 + column, and angles count 3600 steps to a turn. The rotation tests
 * read SinTable and CosTable, which are shared by the whole process, so they call
 * BuildSinCosTables first. The polygon tests make vertices with MakeVertex, pass them through
 * BuildPolygon and SplitPolygon, and read the pieces back through the accessors. PolygonHolder
 * frees the polygons even when an ASSERT leaves a test early.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "engine/base/maths3d.h"

namespace {

using Matrix = std::vector<float>;

Matrix Identity() {
  Matrix m(16, 0.0f);
  // i * 5 equals row * 4 + column where both are i, so this sets cells 0, 5, 10 and 15.
  for (int i = 0; i < 4; ++i) m[i * 5] = 1.0f;
  return m;
}

// Reference multiplication, each row of a by each column of b. It returns a new matrix, so it has
// no aliasing to consider and can judge the in-place forms.
Matrix Product(const Matrix& a, const Matrix& b) {
  Matrix out(16);
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) {
      // Summing in double and rounding once at the end keeps the reference at least as exact as
      // the float code it is compared with.
      double sum = 0;
      for (int k = 0; k < 4; ++k) sum += static_cast<double>(a[r * 4 + k]) * b[k * 4 + c];
      out[r * 4 + c] = static_cast<float>(sum);
    }
  return out;
}

// A tolerance of 0 asks for equal values, though 0 and -0 still count as equal. EXPECT rather than
// ASSERT lets one run report every cell that differs.
void ExpectNearMatrix(const float* actual, const Matrix& expected, float tolerance, const char* what) {
  for (int i = 0; i < 16; ++i) EXPECT_NEAR(actual[i], expected[i], tolerance) << what << " element " << i;
}

// Non-symmetric, so a swapped or transposed product shows.
Matrix Sample(float base) {
  Matrix m(16);
  // For i = 3 this is base + 9 % 7 - 1.5, or base + 0.5. With the whole-number bases used here the
  // cells are multiples of 0.5, which floats hold exactly.
  for (int i = 0; i < 16; ++i) m[i] = base + static_cast<float>(i * i % 7) - 0.5f * static_cast<float>(i);
  return m;
}

// The test pokes a cell of the shared table; it is put back after it.
class SinCosTables : public ::testing::Test {
 protected:
  // Runs after a failed assertion too. The restore matters because the table is filled once only:
  // a later BuildSinCosTables call would leave the poked cell as it is.
  void TearDown() override {
    if (poked_) SinTable[1] = saved_;
  }
  // Call it at most once in a test and after the table is built. A second call would save the
  // poked value, and TearDown would then put that back.
  void PokeCell(float value) {
    saved_ = SinTable[1];
    poked_ = true;
    SinTable[1] = value;
  }

 private:
  float saved_ = 0;
  bool poked_ = false;
};

// The indices are tenths of a degree: 900 is a quarter turn and 300 is 30 degrees, where the sine
// is 0.5.
TEST_F(SinCosTables, ValuesAndBuildOnce) {
  BuildSinCosTables();
  EXPECT_EQ(SinTable[0], 0.0f);
  EXPECT_EQ(CosTable[0], 1.0f);
  EXPECT_EQ(SinTable[900], 1.0f);
  EXPECT_NEAR(CosTable[900], 0.0f, 1e-6f);
  EXPECT_NEAR(SinTable[300], 0.5f, 1e-6f);
  EXPECT_NEAR(CosTable[1800], -1.0f, 1e-6f);
  EXPECT_NEAR(SinTable[2700], -1.0f, 1e-6f);
  // The last cell lies one step short of a full turn, so its sine is minus that of a single step.
  // The table does not repeat angle 0 at its end.
  EXPECT_NEAR(SinTable[3599], -std::sin(6.283185307179586 / 3600), 1e-6f);

  // The odd value acts as a marker: a refill would overwrite it with the sine of a tenth of a
  // degree.
  PokeCell(42.0f);
  BuildSinCosTables();
  EXPECT_EQ(SinTable[1], 42.0f) << "a second call must not refill";
}

TEST(WrapAngle, FoldsAnyAngleIntoOneTurn) {
  // Pairs of input and expected result. A negative angle gains whole turns until it is in 0..3599,
  // so -7300 + 3 * 3600 gives 3500; the plain % operator would leave -100.
  const int cases[][2] = {{0, 0}, {3599, 3599}, {3600, 0}, {3700, 100}, {-1, 3599}, {-3600, 0}, {-7300, 3500}};
  for (const auto& c : cases) EXPECT_EQ(WrapAngle(c[0]), c[1]) << c[0];
}

// The output may be the same array as an input. Code that wrote cells straight to the target would
// then read its own results in place of the operands, which the comparison with Product exposes.
TEST(MatrixMultiply, AliasingForms) {
  const Matrix a = Sample(1.0f), b = Sample(-2.0f);
  const Matrix expected = Product(a, b);
  enum Alias { kNone, kOutIsA, kOutIsB };
  // MatrixMultiply is tried with its output on either operand, MatrixMultiply2 only with its
  // output apart or on the first one.
  struct {
    bool second;  // MatrixMultiply2
    Alias alias;
  } cases[] = {{false, kNone}, {false, kOutIsA}, {false, kOutIsB}, {true, kNone}, {true, kOutIsA}};
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << (c.second ? "MatrixMultiply2" : "MatrixMultiply") << ", alias " << int(c.alias));
    // Fresh copies are needed in each pass because an aliased call overwrites its operand. The NaN
    // fill makes a cell that was not written fail, since NaN compares unequal to any number.
    Matrix ma = a, mb = b, out(16, std::nanf(""));
    float* target = c.alias == kOutIsA ? ma.data() : c.alias == kOutIsB ? mb.data() : out.data();
    if (c.second)
      MatrixMultiply2(target, ma.data(), mb.data());
    else
      MatrixMultiply(target, ma.data(), mb.data());
    for (int i = 0; i < 16; ++i)
      EXPECT_FLOAT_EQ(target[i], expected[i]) << "form " << c.second << " alias " << c.alias << " element " << i;
  }

  // Multiplying by the identity in place must give back the exact values, so whole vectors can be
  // compared without a tolerance.
  Matrix m = a;
  const Matrix identity = Identity();
  MatrixMultiply(m.data(), m.data(), identity.data());
  EXPECT_EQ(m, a);
}

TEST(TransposeMatrix, InPlaceAndApart) {
  const Matrix m = Sample(3.0f);
  Matrix out(16, 0.0f), same = m;
  TransposeMatrix(out.data(), m.data());
  // In place, each pair of cells across the diagonal has to be exchanged; copying one over the
  // other would lose a value. The loop compares with m, which stays untouched.
  TransposeMatrix(same.data(), same.data());
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) {
      EXPECT_EQ(out[c * 4 + r], m[r * 4 + c]);
      EXPECT_EQ(same[c * 4 + r], m[r * 4 + c]);
    }
}

// Rotation about one axis (0 = x, 1 = y, 2 = z), built straight from the tables. They must be
// filled already, and the angle is used as an index without wrapping, so it must lie in 0..3599.
Matrix AxisRotation(int axis, int angle) {
  const float s = SinTable[angle], c = CosTable[angle];
  Matrix m = Identity();
  if (axis == 0) m[5] = c, m[6] = -s, m[9] = s, m[10] = c;
  if (axis == 1) m[0] = c, m[2] = -s, m[8] = s, m[10] = c;
  if (axis == 2) m[0] = c, m[1] = -s, m[4] = s, m[5] = c;
  return m;
}

// AxisRotation indexes the tables with these directly, so new entries must stay within 0..3599.
// The set has no rotation, single axes and mixtures of all three.
const int kAngleTriples[][3] = {{0, 0, 0}, {450, 0, 0}, {0, 1234, 0}, {0, 0, 3599}, {17, 2500, 901}, {3000, 1799, 333}};

TEST(BuildRotationMatrix, OrdersAreTheAxisProducts) {
  BuildSinCosTables();
  for (const auto& angles : kAngleTriples) {
    SCOPED_TRACE(::testing::Message() << "angles " << angles[0] << " " << angles[1] << " " << angles[2]);
    const Matrix rx = AxisRotation(0, angles[0]), ry = AxisRotation(1, angles[1]), rz = AxisRotation(2, angles[2]);
    // Entry n is the product for order n: 0 is Ry Rx Rz, 1 is Rz Rx Ry, 2 is Rz Ry Rx and 3 is Rx
    // Ry Rz. Matrix products do not commute, so a mixed-up order shows for the mixed triples.
    const Matrix expected[4] = {Product(Product(ry, rx), rz), Product(Product(rz, rx), ry),
                                Product(Product(rz, ry), rx), Product(Product(rx, ry), rz)};
    for (int order = 0; order < 4; ++order) {
      float m[16], t[16], mt[16];
      BuildRotationMatrix(m, angles[0], angles[1], angles[2], order);
      ExpectNearMatrix(m, expected[order], 1e-6f, "product");
      TransposeMatrix(t, m);
      // The inverse of a rotation is its transpose, so this product must be the identity whatever
      // the order. The tolerance is wider because rounding from both factors adds up.
      MatrixMultiply(mt, m, t);
      ExpectNearMatrix(mt, Identity(), 1e-5f, "R x R-transpose");
    }
  }
}

TEST(BuildRotationMatrix, AxisSignsQuarterTurn) {
  BuildSinCosTables();
  // Ry keeps its -sin in row 0, unlike the textbook form.
  struct {
    int ax, ay, az;
    // Cells expected to hold -sin and +sin. For a quarter turn about x these are 6 (row 1, column
    // 2) and 9 (row 2, column 1).
    int minusOne, plusOne;
  } cases[] = {{900, 0, 0, 6, 9}, {0, 900, 0, 2, 8}, {0, 0, 900, 1, 4}};
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << "axes " << c.ax << " " << c.ay << " " << c.az);
    float m[16];
    BuildRotationMatrix(m, c.ax, c.ay, c.az, 0);
    EXPECT_NEAR(m[c.minusOne], -1.0f, 1e-6f) << c.ax << " " << c.ay << " " << c.az;
    EXPECT_NEAR(m[c.plusOne], 1.0f, 1e-6f) << c.ax << " " << c.ay << " " << c.az;
  }
}

TEST(BuildRotationMatrix, IdentityAndWrappedAngles) {
  BuildSinCosTables();
  for (int order = 0; order < 4; ++order) {
    float m[16];
    BuildRotationMatrix(m, 0, 0, 0, order);
    ExpectNearMatrix(m, Identity(), 0.0f, "zero angles");
  }
  // Orders outside 0..3 give the identity even though the angles are not zero.
  for (int order : {7, 4, -1}) {
    SCOPED_TRACE(::testing::Message() << "order " << order);
    float m[16];
    BuildRotationMatrix(m, 100, 200, 300, order);
    ExpectNearMatrix(m, Identity(), 0.0f, "unknown order");
  }
  float wrapped[16], plain[16];
  // Wrapping turns 3700 into 100, -100 into 3500 and 7205 into 5. Both calls then use the same
  // table cells, so the results must be equal to the bit and not merely near.
  BuildRotationMatrix(wrapped, 3700, -100, 7200 + 5, 1);
  BuildRotationMatrix(plain, 100, 3500, 5, 1);
  for (int i = 0; i < 16; ++i) EXPECT_EQ(wrapped[i], plain[i]);
}

// Components of size up to 0.0001 count as zero. If one axis remains, its component becomes
// exactly 1 or -1; a slanted normal keeps its values and gets PLANE_ANY plus a flag for each
// negative side. A normal that is tiny on all axes ends as PLANE_Z with a zero vector.
TEST(ClassifyPlane, SnapsNearAxisNormalsAndMarksNegativeSides) {
  struct {
    float nx, ny, nz;
    uint8_t type;
    float ex, ey, ez;
  } cases[] = {
      {0.00005f, -3.0f, 0.00002f, PLANE_Y | PLANE_NEG_Y, 0, -1, 0},
      {0.0f, 0.00009f, -0.5f, PLANE_Z | PLANE_NEG_Z, 0, 0, -1},
      {2.0f, 0.0f, -0.0001f, PLANE_X, 1, 0, 0},
      {-0.7f, 0.0001f, 0.0f, PLANE_X | PLANE_NEG_X, -1, 0, 0},
      {0.0f, 0.0f, 0.00005f, PLANE_Z, 0, 0, 0},
      {0.6f, 0.8f, 0.0f, PLANE_ANY, 0.6f, 0.8f, 0.0f},
      {-0.6f, 0.0f, -0.8f, PLANE_ANY | PLANE_NEG_X | PLANE_NEG_Z, -0.6f, 0.0f, -0.8f},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << "normal " << c.nx << " " << c.ny << " " << c.nz);
    // The type starts at 0xFF so that a bit left over from before the call shows up in the
    // comparison.
    Plane p{c.nx, c.ny, c.nz, 7.5f, 0xFF};
    ClassifyPlane(&p);
    EXPECT_EQ(p.type, c.type) << c.nx << " " << c.ny << " " << c.nz;
    EXPECT_EQ(p.nx, c.ex);
    EXPECT_EQ(p.ny, c.ey);
    EXPECT_EQ(p.nz, c.ez);
    // The distance stays as given even where the normal is rescaled, as for the row whose nx goes
    // from 2 to 1.
    EXPECT_EQ(p.d, 7.5f);
  }
}

TEST(ClassifyBox, TellsFrontBackAndSpanningBoxes) {
  struct {
    float nx, ny, nz, d;
    float lo, hi;  // the same range on every axis
    // With mixed signs the extreme corners mix lo and hi: for normal (0.6, -0.8) and box 1..2 the
    // distances run from 0.6 - 1.6 = -1 to 1.2 - 0.8 = 0.4, hence 3.
    int expected;
  } cases[] = {
      {1, 0, 0, -5, 0, 4, 2}, {1, 0, 0, -5, 6, 9, 1}, {1, 0, 0, -5, 0, 9, 3}, {1, 0, 0, -5, 0, 5, 3}, {1, 0, 0, -5, 5, 9, 1},
      {-1, 0, 0, 5, 0, 4, 1}, {-1, 0, 0, 5, 6, 9, 2}, {-1, 0, 0, 5, 0, 9, 3},
      {0.6f, -0.8f, 0, 0, 1, 2, 3}, {0.6f, 0.8f, 0, -3, 0, 1, 2}, {0.6f, 0.8f, 0, -3, 3, 4, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << "normal " << c.nx << " " << c.ny << " " << c.nz << ", d " << c.d << ", box " << c.lo << ".." << c.hi);
    Plane p{c.nx, c.ny, c.nz, c.d, 0};
    // Fills in the type, which is 0 until here, before the plane is handed to ClassifyBox.
    ClassifyPlane(&p);
    EXPECT_EQ(ClassifyBox(c.lo, c.lo, c.lo, c.hi, c.hi, c.hi, &p), c.expected)
        << c.nx << " " << c.ny << " " << c.d << " box " << c.lo << ".." << c.hi;
  }
}

Vertex MakeVertex(float x, float y, float z = 0.0f) {
  // Zeroing first gives the fields not set below a known value, which the bytewise comparisons of
  // whole vertices depend on.
  Vertex v{};
  v.x = x, v.y = y, v.z = z;
  // Proportional to x, so the right value at a cut point is known beforehand: at x = 0.5 attrA[0]
  // must be 5.
  v.attrA[0] = 10 * x;
  v.attrB[0] = x;
  v.attrB[3] = y;
  v.channels = static_cast<uint32_t>(x * 100) | (static_cast<uint32_t>(y * 100) << 8) | 0xAB000000u;
  v.carried6 = 0x66666666;
  // The same words in each vertex, with a different value per slot, so a piece that lost or
  // shifted them is noticed.
  for (int i = 0; i < 8; ++i) v.tail[i] = 0x1000u + static_cast<uint32_t>(i);
  return v;
}

// Copies the vertices out in stored order, and notes a failure if an index below the count is
// refused.
std::vector<Vertex> Vertices(const Polygon* polygon) {
  std::vector<Vertex> out(GetPolygonVertexCount(polygon));
  for (uint32_t i = 0; i < out.size(); ++i) EXPECT_EQ(GetPolygonVertex(polygon, i, &out[i]), 1);
  return out;
}

// Adds the cross products of neighbouring corners; half the length of the sum is the area of a
// flat polygon in any orientation. For the 2 x 2 square the z terms are 0, 4, 4 and 0, giving 4.
double Area(const std::vector<Vertex>& v) {
  double cx = 0, cy = 0, cz = 0;
  for (size_t i = 0; i < v.size(); ++i) {
    const Vertex& a = v[i];
    // The modulo pairs the last corner with the first, closing the outline.
    const Vertex& b = v[(i + 1) % v.size()];
    cx += a.y * b.z - a.z * b.y;
    cy += a.z * b.x - a.x * b.z;
    cz += a.x * b.y - a.y * b.x;
  }
  return 0.5 * std::sqrt(cx * cx + cy * cy + cz * cz);
}

// Sole owner of one polygon, whose p can be passed directly as an output argument. It may stay
// null, as FreePolygon accepts that. Do not copy a holder: both destructors would free the same
// polygon.
struct PolygonHolder {
  Polygon* p = nullptr;
  ~PolygonHolder() { FreePolygon(&p); }
};

// The first three vertices fix the plane, so they must not lie on one line or coincide. Counts
// below 3, negative ones included, and a null array are refused with a null result.
TEST(BuildPolygon, RefusesTooFewOrDegenerateVertices) {
  const Vertex collinear[] = {MakeVertex(0, 0), MakeVertex(1, 1), MakeVertex(3, 3)};
  const Vertex repeated[] = {MakeVertex(1, 2), MakeVertex(1, 2), MakeVertex(4, 0)};
  const Vertex good[] = {MakeVertex(0, 0), MakeVertex(1, 0), MakeVertex(0, 1)};
  struct {
    int count;
    const Vertex* vertices;
  } cases[] = {{3, collinear}, {3, repeated}, {2, good}, {0, good}, {-5, good}, {3, nullptr}};
  for (const auto& c : cases) EXPECT_EQ(BuildPolygon(c.count, c.vertices), nullptr) << c.count;
}

TEST(BuildPolygon, PlaneEdgesAndPackedLayout) {
  // A triangle in the plane z = 2 wound clockwise seen from +z: normal -z.
  const Vertex v[] = {MakeVertex(0, 0, 2), MakeVertex(0, 3, 2), MakeVertex(4, 0, 2)};
  PolygonHolder holder;
  holder.p = BuildPolygon(3, v);
  ASSERT_NE(holder.p, nullptr);
  const Plane plane = GetPolygonPlane(holder.p);
  EXPECT_EQ(plane.type, PLANE_Z | PLANE_NEG_Z);
  EXPECT_EQ(plane.nx, 0.0f);
  EXPECT_EQ(plane.ny, 0.0f);
  EXPECT_EQ(plane.nz, -1.0f);
  // The plane equation is n . p + d = 0: with normal -z and z = 2 that is -2 + d = 0, so d is 2.
  EXPECT_EQ(plane.d, 2.0f);
  float e1[3], e2[3];
  // Both edges start at the first vertex: v1 - v0 is (0, 3, 0) and v2 - v0 is (4, 0, 0). Their
  // cross product is (0, 0, -12), which gives the normal -z.
  GetPolygonEdges(holder.p, e1, e2);
  EXPECT_EQ(e1[0], 0.0f);
  EXPECT_EQ(e1[1], 3.0f);
  EXPECT_EQ(e2[0], 4.0f);
  EXPECT_EQ(e2[1], 0.0f);
  EXPECT_EQ(e2[2], 0.0f);

  const std::vector<Vertex> copy = Vertices(holder.p);
  ASSERT_EQ(copy.size(), 3u);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(std::memcmp(&copy[i], &v[i], sizeof(Vertex)), 0) << i;
  Vertex none;
  // The index equal to the count is the first one out of range.
  EXPECT_EQ(GetPolygonVertex(holder.p, 3, &none), 0);

  // The header is packed: the type byte is followed directly by the count,
  // and the vertices start at byte 45.
  const unsigned char* bytes = reinterpret_cast<const unsigned char*>(holder.p);
  EXPECT_EQ(bytes[16], PLANE_Z | PLANE_NEG_Z);
  uint32_t count;
  // The count sits at the odd offset 17, so it is copied out bytewise; reading it through a
  // uint32_t pointer would be a misaligned access.
  std::memcpy(&count, bytes + 17, 4);
  EXPECT_EQ(count, 3u);
  float edge1y;
  // The two edges fill bytes 21 to 44, three floats each, so the y of the first one is at 21 + 4 =
  // 25.
  std::memcpy(&edge1y, bytes + 25, 4);
  EXPECT_EQ(edge1y, 3.0f);
  EXPECT_EQ(std::memcmp(bytes + 45 + 80, &v[1], 80), 0);
}

// The pointer is passed by address so that it can be cleared. The result tells whether anything
// was freed, which makes a repeated call harmless.
TEST(FreePolygon, FreesOnceAndNulls) {
  const Vertex v[] = {MakeVertex(0, 0), MakeVertex(1, 0), MakeVertex(0, 1)};
  Polygon* p = BuildPolygon(3, v);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(FreePolygon(&p), 1);
  EXPECT_EQ(p, nullptr);
  EXPECT_EQ(FreePolygon(&p), 0);
  EXPECT_EQ(FreePolygon(nullptr), 0);
}

TEST(LerpVertex, FloatsChannelsAndCarriedWords) {
  Vertex a = MakeVertex(1, 2, 3), b = MakeVertex(5, -2, 7);
  a.attrA[2] = -1, b.attrA[2] = 3;
  Vertex out;
  // The fill pattern shows which fields LerpVertex leaves alone: carried6 and tail must still hold
  // it afterwards, so a caller has to supply them itself.
  std::memset(&out, 0xEE, sizeof out);
  LerpVertex(&out, &a, &b, 0.25f);
  EXPECT_FLOAT_EQ(out.x, 2.0f);
  EXPECT_FLOAT_EQ(out.y, 1.0f);
  EXPECT_FLOAT_EQ(out.z, 4.0f);
  EXPECT_FLOAT_EQ(out.attrA[0], 20.0f);
  EXPECT_FLOAT_EQ(out.attrA[2], 0.0f);
  EXPECT_FLOAT_EQ(out.attrB[0], 2.0f);
  EXPECT_FLOAT_EQ(out.attrB[3], 1.0f);
  EXPECT_EQ(out.carried6, 0xEEEEEEEEu);
  for (uint32_t word : out.tail) EXPECT_EQ(word, 0xEEEEEEEEu);

  // One channel at a time, in each byte position.
  struct {
    uint32_t from, to;
    float t;
    // Results are cut down to whole numbers, not rounded: 255 to 0 at 0.25 is 191.25, giving 191.
    // Outside 0..1 they wrap within the byte: 0 to 200 at 2.0 is 400 - 256 = 144, and at -0.5 it
    // is -100 + 256 = 156.
    uint32_t expected;
  } cases[] = {
      {0, 255, 1.0f, 255}, {255, 0, 1.0f, 0},    {0, 1, 0.5f, 0},      {1, 0, 0.5f, 0},
      {255, 0, 0.25f, 191}, {0, 255, 0.25f, 63}, {10, 0, 0.5f, 5},     {100, 100, 0.7f, 100},
      {0, 200, 2.0f, 144},  {3, 0, 0.999f, 0},   {200, 10, 0.0f, 200}, {0, 200, -0.5f, 156},
  };
  for (const auto& c : cases)
    for (int shift = 0; shift < 32; shift += 8) {
      Vertex ca{}, cb{};
      ca.channels = c.from << shift;
      cb.channels = c.to << shift;
      LerpVertex(&out, &ca, &cb, c.t);
      // Comparing the whole word also proves that a wrapped channel does not carry into its
      // neighbours, which must stay 0.
      EXPECT_EQ(out.channels, c.expected << shift) << c.from << " -> " << c.to << " t " << c.t << " byte " << shift / 8;
    }
}

Polygon* Square() {
  const Vertex v[] = {MakeVertex(0, 0), MakeVertex(2, 0), MakeVertex(2, 2), MakeVertex(0, 2)};
  return BuildPolygon(4, v);
}

Plane ClassifiedPlane(float nx, float ny, float nz, float d) {
  Plane p{nx, ny, nz, d, 0};
  ClassifyPlane(&p);
  return p;
}

// Pieces inherit the plane and edges of their source unchanged. They are not worked out again from
// the piece's own corners, so the comparison is exact.
void ExpectSourceHeader(const Polygon* piece, const Polygon* source) {
  const Plane a = GetPolygonPlane(piece), b = GetPolygonPlane(source);
  EXPECT_EQ(a.nx, b.nx);
  EXPECT_EQ(a.ny, b.ny);
  EXPECT_EQ(a.nz, b.nz);
  EXPECT_EQ(a.d, b.d);
  EXPECT_EQ(a.type, b.type);
  float pe1[3], pe2[3], se1[3], se2[3];
  GetPolygonEdges(piece, pe1, pe2);
  GetPolygonEdges(source, se1, se2);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(pe1[i], se1[i]);
    EXPECT_EQ(pe2[i], se2[i]);
  }
}

TEST(SplitPolygon, WhollyOnOneSide) {
  PolygonHolder square;
  square.p = Square();
  ASSERT_NE(square.p, nullptr);
  const std::vector<Vertex> source = Vertices(square.p);
  for (bool front : {true, false}) {
    SCOPED_TRACE(front ? "in front" : "behind");
    // The square covers x from 0 to 2. The front plane gives distances x + 1, from 1 to 3; the
    // other gives -x - 3, from -3 to -5.
    const Plane plane = ClassifiedPlane(front ? 1.0f : -1.0f, 0, 0, front ? 1.0f : -3.0f);
    PolygonHolder f, b;
    ASSERT_EQ(SplitPolygon(square.p, &plane, &f.p, &b.p), 1) << front;
    Polygon* copy = front ? f.p : b.p;
    // Success with an uncut polygon still means a null piece on the empty side, so callers must
    // check both outputs.
    EXPECT_EQ(front ? b.p : f.p, nullptr) << front;
    ASSERT_NE(copy, nullptr);
    ExpectSourceHeader(copy, square.p);
    const std::vector<Vertex> pieces = Vertices(copy);
    ASSERT_EQ(pieces.size(), source.size());
    for (size_t i = 0; i < source.size(); ++i) EXPECT_EQ(std::memcmp(&pieces[i], &source[i], sizeof(Vertex)), 0);
  }
}

TEST(SplitPolygon, CutsKeepAreaAndSides) {
  const Vertex pentagon[] = {MakeVertex(0, 0), MakeVertex(4, 0), MakeVertex(5, 3), MakeVertex(2, 5), MakeVertex(-1, 3)};
  const Vertex square[] = {MakeVertex(0, 0), MakeVertex(2, 0), MakeVertex(2, 2), MakeVertex(0, 2)};
  // A triangle with one vertex on the plane x = 0 and the others either side.
  const Vertex triangle[] = {MakeVertex(0, 1), MakeVertex(-1, -1), MakeVertex(1, -1)};
  struct {
    const char* name;
    const Vertex* vertices;
    int count;
    float nx, ny, d;
    // Each side gets its own corners plus the points on the plane. The pentagon's distances are
    // -3, -0.6, 2.4, 2.2 and -1.2: two corners in front and three behind, plus two cut points
    // each, make 4 and 5.
    uint32_t frontCount, backCount;
  } cases[] = {
      {"square through the middle", square, 4, 1, 0, -1, 4, 4},
      {"triangle through a vertex", triangle, 3, 1, 0, 0, 3, 3},
      {"pentagon on a slant", pentagon, 5, 0.6f, 0.8f, -3, 4, 5},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    PolygonHolder source, f, b;
    source.p = BuildPolygon(c.count, c.vertices);
    ASSERT_NE(source.p, nullptr) << c.name;
    const Plane plane = ClassifiedPlane(c.nx, c.ny, 0, c.d);
    ASSERT_EQ(SplitPolygon(source.p, &plane, &f.p, &b.p), 1) << c.name;
    ASSERT_NE(f.p, nullptr) << c.name;
    ASSERT_NE(b.p, nullptr) << c.name;
    const std::vector<Vertex> fv = Vertices(f.p), bv = Vertices(b.p);
    EXPECT_EQ(fv.size(), c.frontCount) << c.name;
    EXPECT_EQ(bv.size(), c.backCount) << c.name;
    // Together the pieces must cover the source exactly; a lost corner or a wrong cut point
    // changes the sum.
    EXPECT_NEAR(Area(fv) + Area(bv), Area(Vertices(source.p)), 1e-4) << c.name;
    for (const Vertex& v : fv) EXPECT_GE(plane.nx * v.x + plane.ny * v.y + plane.d, -1e-4f) << c.name;
    for (const Vertex& v : bv) EXPECT_LE(plane.nx * v.x + plane.ny * v.y + plane.d, 1e-4f) << c.name;
    ExpectSourceHeader(f.p, source.p);
    ExpectSourceHeader(b.p, source.p);
  }
}

TEST(SplitPolygon, CutPointsInterpolateAttributes) {
  PolygonHolder square, f, b;
  square.p = Square();
  const Plane plane = ClassifiedPlane(1, 0, 0, -0.5f);  // x = 0.5
  ASSERT_EQ(SplitPolygon(square.p, &plane, &f.p, &b.p), 1);
  // Walk order: (0,0) behind, then the cut on edge (0,0)-(2,0), then (2,0)...
  const std::vector<Vertex> fv = Vertices(f.p);
  ASSERT_EQ(fv.size(), 4u);
  // The first corner is behind the plane, so the front piece opens with the cut, a quarter of the
  // way from x = 0 to x = 2.
  const Vertex& cut = fv[0];
  EXPECT_FLOAT_EQ(cut.x, 0.5f);
  EXPECT_FLOAT_EQ(cut.y, 0.0f);
  EXPECT_FLOAT_EQ(cut.attrA[0], 5.0f);
  EXPECT_FLOAT_EQ(cut.attrB[0], 0.5f);
  // Red channel 0 -> 200 at a quarter: 50; the alpha channel stays 0xAB.
  EXPECT_EQ(cut.channels & 0xFF, 50u);
  EXPECT_EQ(cut.channels >> 24, 0xABu);
  // LerpVertex does not write tail, so the splitter must carry these words over from a source
  // vertex. Both ends of the edge hold the same value, so this does not tell which end is used.
  EXPECT_EQ(cut.tail[3], 0x1003u);
}

// A corner on the plane belongs to neither side by itself, so merely touching yields no sliver on
// the empty side. A polygon lying in the plane goes to both sides.
TEST(SplitPolygon, TouchingAndCoplanar) {
  const Vertex touchingVertex[] = {MakeVertex(0, 1), MakeVertex(1, -1), MakeVertex(2, 1)};
  const Vertex touchingEdge[] = {MakeVertex(0, 0), MakeVertex(2, 0), MakeVertex(2, 2), MakeVertex(0, 2)};
  struct {
    const char* name;
    const Vertex* vertices;
    int count;
    Plane plane;
    bool front, back;
  } cases[] = {
      {"vertex on the plane, rest in front", touchingVertex, 3, ClassifiedPlane(1, 0, 0, 0), true, false},
      {"edge on the plane, rest behind", touchingEdge, 4, ClassifiedPlane(1, 0, 0, -2), false, true},
      {"lying in the plane", touchingEdge, 4, ClassifiedPlane(0, 0, 1, 0), true, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    PolygonHolder source, f, b;
    source.p = BuildPolygon(c.count, c.vertices);
    ASSERT_NE(source.p, nullptr) << c.name;
    ASSERT_EQ(SplitPolygon(source.p, &c.plane, &f.p, &b.p), 1) << c.name;
    EXPECT_EQ(f.p != nullptr, c.front) << c.name;
    EXPECT_EQ(b.p != nullptr, c.back) << c.name;
    for (Polygon* piece : {f.p, b.p}) {
      if (!piece) continue;
      // Touching adds no cut points and drops no corners, so a piece has as many vertices as its
      // source.
      EXPECT_EQ(GetPolygonVertexCount(piece), static_cast<uint32_t>(c.count)) << c.name;
    }
  }
}

TEST(SplitPolygon, FailureLeavesOutputsAlone) {
  static unsigned char marker;
  // A non-null address that is only compared, never followed. It reveals a write of null as well
  // as one of a new polygon. It must not go into a PolygonHolder, which would try to free it.
  Polygon* sentinel = reinterpret_cast<Polygon*>(&marker);
  Polygon* f = sentinel;
  Polygon* b = sentinel;
  const Plane plane = ClassifiedPlane(1, 0, 0, 0);
  EXPECT_EQ(SplitPolygon(nullptr, &plane, &f, &b), 0);
  PolygonHolder square;
  square.p = Square();
  EXPECT_EQ(SplitPolygon(square.p, nullptr, &f, &b), 0);
  EXPECT_EQ(f, sentinel);
  EXPECT_EQ(b, sentinel);
}

TEST(BuildPerpendicularBasis, OrthonormalAndAxisChoice) {
  float first[3], second[3];
  // The values fit first = auxiliary x normal and second = normal x first: X x Z is -Y, and Z x -Y
  // is X again.
  BuildPerpendicularBasis(0, 0, 1, first, second);  // z largest: auxiliary axis X
  EXPECT_FLOAT_EQ(second[0], 1.0f);
  EXPECT_FLOAT_EQ(first[1], -1.0f);
  BuildPerpendicularBasis(1, 0, 0, first, second);  // x largest: auxiliary axis Z
  EXPECT_FLOAT_EQ(second[2], 1.0f);
  EXPECT_FLOAT_EQ(first[1], 1.0f);

  const float r = 1.0f / std::sqrt(3.0f);
  // Unit vectors, as the checks below expect, including negative components and a three-way tie
  // for the largest one.
  const float normals[][3] = {{0, 1, 0}, {0, 0, -1}, {r, r, r}, {-0.6f, 0, 0.8f}, {0.48f, -0.6f, 0.64f}};
  for (const auto& n : normals) {
    SCOPED_TRACE(::testing::Message() << "normal " << n[0] << " " << n[1] << " " << n[2]);
    BuildPerpendicularBasis(n[0], n[1], n[2], first, second);
    auto dot = [](const float* a, const float* b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; };
    EXPECT_NEAR(dot(first, first), 1.0f, 1e-5f);
    EXPECT_NEAR(dot(second, second), 1.0f, 1e-5f);
    EXPECT_NEAR(dot(first, second), 0.0f, 1e-5f);
    EXPECT_NEAR(dot(first, n), 0.0f, 1e-5f);
    EXPECT_NEAR(dot(second, n), 0.0f, 1e-5f);
  }
}

}  // namespace
