// The OpenGL driver's images as textures, read back from OpenGL: sizes,
// scaling to the largest texture, mip levels against our own halving, a
// DXT1 picture's blocks, lock writes, colour keys and masks, and the handle
// and lock errors. Pictures are BMP files written here.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "engine/graphics/decoders/image_decode.h"
#include "engine/graphics/fonts.h"
#include "engine/graphics/graphics.h"
#include "engine/graphics/image_table.h"
#include "engine/graphics/lock_info.h"
#include "engine/graphics/opengl/gl_driver.h"
#include "engine/graphics/opengl/gl_loader.h"
#include "engine/graphics/opengl/tests/gl_fixture.h"
#include "tests/support/temp_folder.h"
#include "tests/support/test_files.h"

namespace {

// The DXT1 test runs this ImageMagick program to make its picture, and asserts a result of 0, so
// it fails where the tool is not installed at this path.
const char* const kConvert = "/usr/bin/convert";

// Low byte first, as BMP files store their numbers. Bits of v above the sixteenth are dropped.
void Put16(std::vector<uint8_t>& b, uint32_t v) {
  b.push_back(uint8_t(v));
  b.push_back(uint8_t(v >> 8));
}
// Four bytes, low byte first; the font data in GlyphTextureSides is built with it too.
void Put32(std::vector<uint8_t>& b, uint32_t v) {
  for (int i = 0; i < 4; ++i) b.push_back(uint8_t(v >> (8 * i)));
}

// A bottom-up BMP of 24 or 32 bits; colour(x, y) gives red, green, blue and
// alpha in the GFXColor layout.
template <typename Colour>
std::vector<uint8_t> MakeBmp(int width, int height, int bits, Colour colour) {
  // BMP rows are padded to a multiple of four bytes: a 24-bit row of 3 pixels is 9 bytes, and (9 +
  // 3) & ~3 gives 12; a row of 1 pixel gives 4.
  const size_t row = (size_t(width) * size_t(bits / 8) + 3) & ~size_t(3);
  std::vector<uint8_t> b;
  b.push_back('B');
  b.push_back('M');
  // File size: 14 bytes of file header and 40 of picture header come before the rows, hence the 54
  // here and in the pixel offset below.
  Put32(b, uint32_t(54 + row * size_t(height)));
  Put32(b, 0);
  Put32(b, 54);
  Put32(b, 40);
  Put32(b, uint32_t(width));
  // A positive height tells the reader that the bottom row comes first, which the loop over y
  // below must match.
  Put32(b, uint32_t(height));
  Put16(b, 1);
  Put16(b, uint32_t(bits));
  // Zero means uncompressed pixels, so the decoder takes the rows as they stand.
  Put32(b, 0);
  Put32(b, uint32_t(row * size_t(height)));
  for (int i = 0; i < 4; ++i) Put32(b, 0);
  for (int y = height - 1; y >= 0; --y) {
    const size_t start = b.size();
    for (int x = 0; x < width; ++x) {
      const uint32_t c = colour(x, y);
      // The file holds blue, green, red, while the colour has red in its low byte, so the bytes
      // leave in reverse order.
      b.push_back(uint8_t(c >> 16));
      b.push_back(uint8_t(c >> 8));
      b.push_back(uint8_t(c));
      if (bits == 32) b.push_back(uint8_t(c >> 24));
    }
    // Pads the row with zeros to its stored length; a 32-bit row is already a multiple of four and
    // gains nothing.
    b.resize(start + row, 0);
  }
  return b;
}

// Red follows x and green follows y, so a shifted or flipped picture gives other values; blue
// stays 0x40. Pattern(3, 2) has red 21 and green 26, which makes 0xFF401A15. Both channels wrap at
// 256: x = 37 gives 259, stored as 3.
uint32_t Pattern(int x, int y) {
  return 0xFF000000u | uint32_t(x * 7 & 0xFF) | uint32_t(y * 13 & 0xFF) << 8 | 0x400000u;
}

// Size of one mip level in texels, as OpenGL reports it; a level that was never defined has width
// 0.
struct LevelSize {
  int width, height;
};

// An image handle is also its OpenGL texture name, hence the plain cast. The texture stays bound
// afterwards, and TextureTexels counts on that.
LevelSize TextureLevelSize(ImageHandle image, int level) {
  GLExtensions.bindTexture(GL_TEXTURE_2D, GLuint(image));
  GLint w = 0, h = 0;
  GLEntryPoints.glGetTexLevelParameteriv(GL_TEXTURE_2D, level, GL_TEXTURE_WIDTH, &w);
  GLEntryPoints.glGetTexLevelParameteriv(GL_TEXTURE_2D, level, GL_TEXTURE_HEIGHT, &h);
  return {w, h};
}

// Sizes the buffer from what OpenGL reports rather than from the picture, so it also fits a scaled
// texture or a mip level. Layouts other than GL_RGBA are taken as one byte per texel, which suits
// GL_ALPHA but not GL_RGB.
std::vector<uint8_t> TextureTexels(ImageHandle image, int level, GLenum layout = GL_RGBA) {
  const LevelSize size = TextureLevelSize(image, level);
  std::vector<uint8_t> texels(size_t(size.width) * size_t(size.height) * (layout == GL_RGBA ? 4 : 1));
  // The default alignment of 4 would pad short rows: a 2 x 2 alpha texture would need more than
  // the 4 bytes allotted, and its second row would not start at byte 2.
  GLEntryPoints.glPixelStorei(GL_PACK_ALIGNMENT, 1);
  GLEntryPoints.glGetTexImage(GL_TEXTURE_2D, level, layout, GL_UNSIGNED_BYTE, texels.data());
  return texels;
}

class OpenGLTexturesTest : public OpenGLFixture {
 protected:
  // The driver must be open before a test touches GraphicsDriverTable or the OpenGL entry points;
  // a failed assertion here keeps the test body from running.
  void SetUp() override {
    OpenGLFixture::SetUp();
    ASSERT_TRUE(Open());
  }
  // Each picture gets a file name of its own from count_, so a later load in the same test does
  // not meet an earlier file. The result is a handle above zero or an error code, which the caller
  // tells apart.
  ImageHandle LoadBmp(const std::vector<uint8_t>& bmp, uint32_t flags = 0) {
    const std::string path = folder_.Write("p" + std::to_string(count_++) + ".bmp", bmp);
    return GraphicsDriverTable.LoadImageFromFile(path.c_str(), flags, 0, 0);
  }
  TempFolder folder_{"gltex"};
  int count_ = 0;
};

// 640 x 480 fails on both sides and 3 x 4 on one alone, while 1 x 1 counts as a power of two.
// Sizes that load must reach OpenGL unchanged.
TEST_F(OpenGLTexturesTest, SidesMustBePowersOfTwo) {
  const struct {
    int width, height;
    bool loads;
  } cases[] = {{640, 480, false}, {512, 256, true}, {3, 4, false}, {1, 1, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
    const ImageHandle image = LoadBmp(MakeBmp(c.width, c.height, 24, Pattern));
    if (!c.loads) {
      // The error code comes back in place of the handle.
      EXPECT_EQ(image, kGraphicsBadImageSize);
      continue;
    }
    ASSERT_GT(image, 0);
    const LevelSize size = TextureLevelSize(image, 0);
    EXPECT_EQ(size.width, c.width);
    EXPECT_EQ(size.height, c.height);
  }
  // Blank images follow the same rule as loaded ones, without any file being read.
  EXPECT_EQ(GraphicsDriverTable.CreateImage(0, 0, 640, 480, 0, 0, 0), kGraphicsBadImageSize);
}

// The texels sent are the picture's, alpha 255 for a picture without alpha.
TEST_F(OpenGLTexturesTest, TexelsAreThePicturesPixels) {
  const ImageHandle image = LoadBmp(MakeBmp(16, 8, 24, Pattern));
  ASSERT_GT(image, 0);
  const std::vector<uint8_t> texels = TextureTexels(image, 0);
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 16; ++x) {
      uint32_t t = 0;
      // With red in the first byte, four RGBA bytes read as a little-endian word have the same
      // layout as Pattern, so they compare in one step.
      std::memcpy(&t, &texels[(size_t(y) * 16 + size_t(x)) * 4], 4);
      ASSERT_EQ(t, Pattern(x, y)) << x << "," << y;
    }
  // The driver's own pixel query must agree with what OpenGL holds.
  EXPECT_EQ(GraphicsDriverTable.GetImagePixelRGB(image, 3, 2), Pattern(3, 2));
}

// Twice the largest texture on each side, so the driver has to shrink the picture before sending
// it.
TEST_F(OpenGLTexturesTest, LargestPictureIsSentAtTheLargestTexture) {
  const ImageHandle image = LoadBmp(MakeBmp(2048, 2048, 24, Pattern));
  ASSERT_GT(image, 0);
  const LevelSize size = TextureLevelSize(image, 0);
  EXPECT_EQ(size.width, 1024);
  EXPECT_EQ(size.height, 1024);
  // Nearest neighbour from half a step: texel (x, y) is pixel (2x + 1, 2y).
  const std::vector<uint8_t> texels = TextureTexels(image, 0);
  uint32_t t = 0;
  // Texel (7, 5) comes from pixel (2 * 7 + 1, 2 * 5) = (15, 10), whose red is 105 and green 130.
  // The wrong neighbour would differ by 7 in red or 13 in green.
  std::memcpy(&t, &texels[(size_t(5) * 1024 + 7) * 4], 4);
  EXPECT_EQ(t, Pattern(15, 10));
}

// Level 0 is read back once and halved here again and again, so each level is checked against a
// halving of the one before it, not against a fresh scaling of the picture.
TEST_F(OpenGLTexturesTest, MipLevelsAreOurHalving) {
  const ImageHandle image = LoadBmp(MakeBmp(1024, 1024, 24, Pattern), kImageLoadMipmaps);
  ASSERT_GT(image, 0);
  std::vector<uint8_t> expected = TextureTexels(image, 0);
  int side = 1024;
  // Ten halvings take 1024 down to 1, the last level of a full chain.
  for (int level = 1; level <= 10; ++level) {
    SCOPED_TRACE(level);
    // Works in place: the smaller level ends up packed at the front of the buffer, which keeps its
    // full size. That is why the comparison below runs over texels.size() and not expected.size().
    HalveTexture(4, expected.data(), side, side);
    side /= 2;
    const LevelSize size = TextureLevelSize(image, level);
    ASSERT_EQ(size.width, side);
    ASSERT_EQ(size.height, side);
    const std::vector<uint8_t> texels = TextureTexels(image, level);
    ASSERT_EQ(std::memcmp(texels.data(), expected.data(), texels.size()), 0);
  }
  // There must be no level beyond the 1 x 1 one.
  EXPECT_EQ(TextureLevelSize(image, 11).width, 0);
}

// Calls the scaling helpers directly on small arrays, so it needs no open driver and is a plain
// TEST.
TEST(OpenGLTextureHelpers, HalvingAveragesBlocksAndPairs) {
  uint8_t square[] = {0, 4, 8, 13};  // 2 x 2 of one byte: (0 + 4 + 8 + 13) / 4
  HalveTexture(1, square, 2, 2);
  // 25 / 4 is 6.25, and the fraction is dropped.
  EXPECT_EQ(square[0], 6);
  uint8_t column[] = {10, 21, 30, 41};  // 1 x 4: pairs
  HalveTexture(1, column, 1, 4);
  // With a width of 1 there is no neighbour to the side, so rows are averaged in pairs: 31 / 2
  // gives 15 and 71 / 2 gives 35.
  EXPECT_EQ(column[0], 15);
  EXPECT_EQ(column[1], 35);
  uint8_t row[] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
  uint8_t scaled[4] = {};
  // The sample positions are 1.25, 3.75, 6.25 and 8.75; cut to whole indices 1, 3, 6 and 8 they
  // pick the values 2, 4, 7 and 9.
  RescaleTexture(1, scaled, 4, 1, row, 10, 1);  // 2.5 steps from 1.25
  EXPECT_EQ(scaled[0], 2);
  EXPECT_EQ(scaled[1], 4);
  EXPECT_EQ(scaled[2], 7);
  EXPECT_EQ(scaled[3], 9);
}

// The compressed blocks must arrive in OpenGL byte for byte as the file has them. A driver that
// unpacked the picture and sent plain texels would fail on the internal format.
TEST_F(OpenGLTexturesTest, DXT1PictureReadsBackItsBlocks) {
  const std::string file = folder_.HostPath("p.dds");
  ASSERT_EQ(RunTool(std::string(kConvert) +
                    " -size 16x16 gradient:red-blue -define dds:compression=dxt1 "
                    "-define dds:mipmaps=2 '" +
                    file + "'"),
            0);
  const std::vector<uint8_t> dds = ReadBytes(file);
  ASSERT_GT(dds.size(), 128u);
  // The tool and ReadBytes take the host's path, the driver a Windows one, both for the same file.
  const ImageHandle image = GraphicsDriverTable.LoadImageFromFile(folder_.WindowsPath("p.dds").c_str(), 0, 0, 0);
  ASSERT_GT(image, 0);
  using GetCompressed = void (*)(GLenum, GLint, void*);
  // This function belongs to an extension, so it is looked up by name at run time and checked
  // before use.
  auto get = reinterpret_cast<GetCompressed>(GetGLExtensionProc("glGetCompressedTexImageARB"));
  ASSERT_NE(get, nullptr);
  GLExtensions.bindTexture(GL_TEXTURE_2D, GLuint(image));
  // The blocks follow the DDS header: 4 bytes of magic and 124 of description.
  size_t offset = 128;
  const size_t sizes[] = {128, 32, 8};  // 16, 8 and 4 pixels square, 8 bytes a 4 x 4 block
  for (int level = 0; level < 3; ++level) {
    SCOPED_TRACE(level);
    GLint format = 0;
    GLEntryPoints.glGetTexLevelParameteriv(GL_TEXTURE_2D, level, GL_TEXTURE_INTERNAL_FORMAT, &format);
    EXPECT_EQ(format, GLint(kCompressedFormatDXT1));
    std::vector<uint8_t> blocks(sizes[level]);
    get(GL_TEXTURE_2D, level, blocks.data());
    // Checked before the comparison, which would otherwise read past the end of a file with fewer
    // mip levels than expected.
    ASSERT_LE(offset + sizes[level], dds.size());
    EXPECT_EQ(std::memcmp(blocks.data(), dds.data() + offset, sizes[level]), 0);
    offset += sizes[level];
  }
}

// A blank image kept whole (the console's font texture): what is written
// through the lock is what the texture shows, and a restore keeps it.
TEST_F(OpenGLTexturesTest, LockWritesReachTheTextureAndSurviveARestore) {
  // Runs with and without kImageLoadKeepPixels, since the write has to last through the restore
  // either way.
  const struct {
    const char* name;
    uint32_t flags;
  } cases[] = {{"kept", kImageLoadKeepPixels}, {"not kept", 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ImageHandle image = GraphicsDriverTable.CreateImage(0, 0, 8, 4, c.flags, 0, 0);
    ASSERT_GT(image, 0);
    GFXLockInfo lock{};
    ASSERT_EQ(GraphicsDriverTable.LockImage(&lock, image, 1), 0);
    // 8 pixels of 4 bytes make a row of 32 bytes, with no padding; the index used for the write
    // below relies on this.
    EXPECT_EQ(lock.pitch, 32u);
    EXPECT_EQ(lock.bits, 32u);
    EXPECT_EQ(lock.alphaMask, 0xFF000000u);
    auto* texels = static_cast<uint32_t*>(lock.pixels);
    // Column 2 of row 1, which is word 10 of the surface.
    texels[1 * 8 + 2] = 0xFF00FF00u;
    ASSERT_EQ(GraphicsDriverTable.UnlockImage(image), 0);
    uint32_t shown = 0;
    // The temporary vector lives until the end of the full expression, so the pointer into it is
    // still good while memcpy runs.
    std::memcpy(&shown, &TextureTexels(image, 0)[(1 * 8 + 2) * 4], 4);
    EXPECT_EQ(shown, 0xFF00FF00u);
    ASSERT_EQ(GraphicsDriverTable.RestoreImage(image), 0);
    std::memcpy(&shown, &TextureTexels(image, 0)[(1 * 8 + 2) * 4], 4);
    EXPECT_EQ(shown, 0xFF00FF00u);
    ASSERT_EQ(GraphicsDriverTable.FreeImage(&image), 0);
  }
}

// The order matters: the unlock before any lock must fail, and the refused second lock must leave
// the first in force, so that the unlock after it still succeeds.
TEST_F(OpenGLTexturesTest, LockErrors) {
  ImageHandle image = GraphicsDriverTable.CreateImage(0, 0, 4, 4, 0, 0, 0);
  ASSERT_GT(image, 0);
  GFXLockInfo lock{};
  EXPECT_EQ(GraphicsDriverTable.LockImage(&lock, GFX_BACK_BUFFER, 1), kGraphicsBadImage);
  EXPECT_EQ(GraphicsDriverTable.UnlockImage(GFX_FRONT_BUFFER), kGraphicsBadImage);
  EXPECT_EQ(GraphicsDriverTable.UnlockImage(image), kGraphicsNotLocked);
  ASSERT_EQ(GraphicsDriverTable.LockImage(&lock, image, 0), 0);
  EXPECT_EQ(GraphicsDriverTable.LockImage(&lock, image, 0), kGraphicsAlreadyLocked);
  EXPECT_EQ(GraphicsDriverTable.UnlockImage(image), 0);
  EXPECT_EQ(GraphicsDriverTable.LockImage(&lock, 77, 0), kGraphicsBadImage);
}

TEST_F(OpenGLTexturesTest, ColourKeysAndMasks) {
  // Red and blue are 0xF8 and green is 0. Pattern's blue is 0x40, so none of its pixels can match
  // the key by chance.
  const uint32_t key = 0xFFF800F8u;
  // The left column and the bottom row hold the key. One that matched only the chosen pixel, or
  // only its row, would miss (2, 3).
  auto keyed = [&](int x, int y) { return x == 0 || y == 3 ? key : Pattern(x, y); };
  const struct {
    const char* name;
    int bits;
    uint32_t flags;
    int result;
  } cases[] = {
      {"24 bits", 24, 0, 0}, {"alpha, opaque", 32, kImageLoadOpaque, 0}, {"alpha", 32, 0, kGraphicsColorKeyFailed}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ImageHandle image = LoadBmp(MakeBmp(8, 4, c.bits, keyed), c.flags);
    ASSERT_GT(image, 0);
    // The key is the colour found at (0, 0), not a colour passed in.
    ASSERT_EQ(GraphicsDriverTable.SetImageColorKeyFromPixel(image, 0, 0), c.result);
    if (c.result != 0) continue;
    const std::vector<uint8_t> texels = TextureTexels(image, 0);
    EXPECT_EQ(texels[3], 0);  // (0, 0): the key
    // Pixel (1, 1) holds a Pattern colour, so its alpha stays 255.
    EXPECT_EQ(texels[(1 * 8 + 1) * 4 + 3], 255);
    // The mask follows the key: 0 where the pixel is keyed out, 1 where it is solid.
    EXPECT_EQ(TestImageMaskPixel(image, 0, 1), 0);
    EXPECT_EQ(TestImageMaskPixel(image, 2, 3), 0);
    EXPECT_EQ(TestImageMaskPixel(image, 1, 1), 1);
    // An x of -1 takes the key off again, and the mask at (0, 1) turns solid with it.
    ASSERT_EQ(GraphicsDriverTable.SetImageColorKeyFromPixel(image, -1, 0), 0);
    EXPECT_EQ(GetImageRecord(image)->keyX, -1);
    EXPECT_EQ(TestImageMaskPixel(image, 0, 1), 1);
    ASSERT_EQ(GraphicsDriverTable.FreeImage(&image), 0);
  }
}

// The colour query puts the alpha in the top byte and leaves the colour black.
TEST_F(OpenGLTexturesTest, AlphaImagePixelIsItsAlphaByte) {
  uint8_t alpha[4] = {0x80, 0x10, 0x20, 0x30};
  const ImageHandle image = GraphicsDriverTable.CreateImageFromPixels(alpha, kGFXFormatAlpha8, nullptr, 2, 2, 0, 0, 0);
  ASSERT_GT(image, 0);
  EXPECT_EQ(GraphicsDriverTable.GetImagePixelRGB(image, 0, 0), 0x80000000u);
  // Byte 3 is texel (1, 1), the last of the four given.
  EXPECT_EQ(TextureTexels(image, 0, GL_ALPHA)[3], 0x30);
  // Column 2 lies just outside a width of 2, and the query answers 0 there.
  EXPECT_EQ(GraphicsDriverTable.GetImagePixelRGB(image, 2, 0), 0u);
}

// Loading one path twice with kImageLoadShare gives the same handle, and each load needs its own
// FreeImage.
TEST_F(OpenGLTexturesTest, SharedImageTextureGoesWithItsLastReference) {
  const std::vector<uint8_t> bmp = MakeBmp(4, 4, 24, Pattern);
  const std::string path = folder_.Write("shared.bmp", bmp);
  ImageHandle first = GraphicsDriverTable.LoadImageFromFile(path.c_str(), kImageLoadShare, 0, 0);
  ImageHandle second = GraphicsDriverTable.LoadImageFromFile(path.c_str(), kImageLoadShare, 0, 0);
  ASSERT_GT(first, 0);
  ASSERT_EQ(second, first);
  // Copied beforehand, because FreeImage is given the address of the handle and the name is still
  // needed after it.
  const GLuint name = GLuint(first);
  ASSERT_EQ(GraphicsDriverTable.FreeImage(&first), 0);
  EXPECT_TRUE(GLEntryPoints.glIsTexture(name));
  ASSERT_EQ(GraphicsDriverTable.FreeImage(&second), 0);
  EXPECT_FALSE(GLEntryPoints.glIsTexture(name));
}

// The handle is handed out before the picture has a texture; drawing and uploading are refused
// until LoadNextDeferredImage has run, and the same handle works from then on.
TEST_F(OpenGLTexturesTest, DeferredImageGetsItsTextureWhenLoaded) {
  const std::string path = folder_.Write("later.bmp", MakeBmp(8, 8, 24, Pattern));
  const ImageHandle image = GraphicsDriverTable.LoadImageFromFile(path.c_str(), kImageLoadDeferred, 0, 0);
  ASSERT_GT(image, 0);
  EXPECT_EQ(GraphicsDriverTable.DrawImage(image, 0, 0, 0, nullptr, 1.0f), kGraphicsBadImage);
  EXPECT_EQ(GraphicsDriverTable.UploadImageTexture(image, -1, 0, 0, 0), kGraphicsBadImage);
  ASSERT_EQ(LoadNextDeferredImage(), 0);
  EXPECT_EQ(TextureLevelSize(image, 0).width, 8);
  EXPECT_EQ(GraphicsDriverTable.DrawImage(image, 0, 0, 0, nullptr, 1.0f), 0);
  EXPECT_EQ(GraphicsDriverTable.GetImagePixelRGB(image, 1, 1), Pattern(1, 1));
}

// The glyph texture is the smallest square of 64, 128 or 256 that holds the
// glyphs; beyond 256 the font is refused.
TEST_F(OpenGLTexturesTest, GlyphTextureSides) {
  // By area alone, 40 glyphs of 20 x 16 need 12800 texels, more than 64 x 64 has but fewer than
  // 128 x 128. 200 glyphs of 40 x 20 need 160000, more than the 65536 of the largest square.
  const struct {
    uint32_t glyphs, width, height;
    int side;
  } cases[] = {{4, 10, 10, 64}, {40, 20, 16, 128}, {200, 40, 20, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.glyphs);
    std::vector<uint8_t> bytes(kFontMagic, kFontMagic + kFontMagicSize);
    Put32(bytes, c.glyphs);
    Put32(bytes, c.height);
    bytes.push_back(0);
    bytes.resize(bytes.size() + 768, 0x40);
    for (uint32_t i = 0; i < c.glyphs; ++i) {
      // Each glyph has a character code, counted from 33, and a width. The last code used is 33 +
      // 199 = 232, which still fits in a byte.
      bytes.push_back(uint8_t(33 + i));
      Put32(bytes, c.width);
    }
    // One byte for each pixel of every glyph, after all the glyph entries.
    bytes.resize(bytes.size() + size_t(c.glyphs) * c.width * c.height, 1);
    FontHandle font = LoadFontFromMemory(bytes.data(), bytes.size(), 0);
    if (c.side == 0) {
      EXPECT_EQ(font, kGraphicsFontTooLarge);
      continue;
    }
    ASSERT_GT(font, 0);
    const ImageHandle glyphs = GetFontRecord(font)->glyphImage;
    EXPECT_EQ(TextureLevelSize(glyphs, 0).width, c.side);
    EXPECT_EQ(TextureLevelSize(glyphs, 0).height, c.side);
    ASSERT_EQ(FreeFont(&font), 0);
  }
}

// A rectangle sends only its texels; a negative top shrinks it.
TEST_F(OpenGLTexturesTest, RectangleUploadSendsOnlyItsTexels) {
  ImageHandle image = GraphicsDriverTable.CreateImage(0xFF000000, 0, 8, 8, 0, 0, 0);
  ASSERT_GT(image, 0);
  // Writes to the surface directly, without a lock, so the texture still holds the blank image
  // until the upload below.
  auto* texels = static_cast<uint32_t*>(GetImageRecord(image)->surface);
  for (int i = 0; i < 64; ++i) texels[i] = 0xFFFFFFFFu;
  ASSERT_EQ(GraphicsDriverTable.UploadImageTexture(image, 2, -1, 3, 3), 0);  // rows 0 and 1, columns 2 to 4
  const std::vector<uint8_t> sent = TextureTexels(image, 0);
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 8; ++x) {
      const bool inside = x >= 2 && x < 5 && y < 2;
      // The first byte of each texel is red: 255 where the white reached the texture, 0 where the
      // black fill remains.
      ASSERT_EQ(sent[(size_t(y) * 8 + size_t(x)) * 4], inside ? 255 : 0) << x << "," << y;
    }
  EXPECT_EQ(GraphicsDriverTable.UploadImageTexture(image, 9, 0, 2, 2), 0);  // wholly outside: nothing
}

TEST_F(OpenGLTexturesTest, FiltersAndWraps) {
  ImageHandle plain = GraphicsDriverTable.CreateImage(0, 0, 4, 4, 0, 0, 0);
  ImageHandle mipmapped = GraphicsDriverTable.CreateImage(0, 0, 4, 4, kImageLoadMipmaps, 0, 0);
  ASSERT_GT(plain, 0);
  ASSERT_GT(mipmapped, 0);
  // Binds the texture before each query, since OpenGL answers for whichever one is bound.
  auto parameter = [](ImageHandle image, GLenum name) {
    GLExtensions.bindTexture(GL_TEXTURE_2D, GLuint(image));
    GLint value = 0;
    GLEntryPoints.glGetTexParameteriv(GL_TEXTURE_2D, name, &value);
    return value;
  };
  EXPECT_EQ(parameter(plain, GL_TEXTURE_MIN_FILTER), GL_LINEAR);
  EXPECT_EQ(parameter(mipmapped, GL_TEXTURE_MIN_FILTER), GL_LINEAR_MIPMAP_NEAREST);
  EXPECT_EQ(parameter(plain, GL_TEXTURE_WRAP_S), GL_REPEAT);
  ASSERT_EQ(GraphicsDriverTable.SetImageFilter(mipmapped, 0), 0);
  ASSERT_EQ(GraphicsDriverTable.SetImageWrap(plain, 1), 0);
  // GL_NEAREST as the minifying filter also means that the smaller levels are no longer sampled.
  EXPECT_EQ(parameter(mipmapped, GL_TEXTURE_MIN_FILTER), GL_NEAREST);
  EXPECT_EQ(parameter(mipmapped, GL_TEXTURE_MAG_FILTER), GL_NEAREST);
  EXPECT_EQ(parameter(plain, GL_TEXTURE_WRAP_T), GL_CLAMP);
}

// Covers unused small handles, zero, a large number and a negative one; each entry point has to
// check the handle for itself.
TEST_F(OpenGLTexturesTest, HandlesOfNoImageAreRefused) {
  EXPECT_EQ(GraphicsDriverTable.DrawImage(5, 0, 0, 0, nullptr, 1.0f), kGraphicsBadImage);
  EXPECT_EQ(GraphicsDriverTable.UploadImageTexture(5, -1, 0, 0, 0), kGraphicsBadImage);
  EXPECT_EQ(GraphicsDriverTable.SetImageFilter(0, 1), kGraphicsBadImage);
  EXPECT_EQ(GraphicsDriverTable.RestoreImage(2000), kGraphicsBadImage);
  EXPECT_EQ(GraphicsDriverTable.SetImageColorKeyFromPixel(-3, 0, 0), kGraphicsBadImage);
  ImageHandle none = 9;
  EXPECT_EQ(GraphicsDriverTable.FreeImage(&none), kGraphicsBadImage);
}

}  // namespace
