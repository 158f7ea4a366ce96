// The dialog facility's pieces that need no window: splitting a registered
// command line, the raster operations with clipping, and reading BMP files.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/dialogs.h"
#include "tests/support/temp_folder.h"
#include "tests/support/test_files.h"

namespace {

// In the program name a backslash is plain text, so a quote after it still closes the name. In
// later words backslashes matter only before a quote: two give one backslash and the quote keeps
// its role, one makes the quote literal. A doubled quote inside quotes gives one quote, an
// unclosed quote runs to the end of the line, and an empty pair still makes a word.
TEST(SplitCommandLine, FollowsTheQuotingRules) {
  struct Case {
    const char* line;
    std::vector<std::string> words;
  } cases[] = {
      {"", {}},
      {"   ", {}},
      {"C:\\Juegos\\unins000.exe", {"C:\\Juegos\\unins000.exe"}},
      {"\"C:\\Mis Juegos\\unins000.exe\" /x", {"C:\\Mis Juegos\\unins000.exe", "/x"}},
      {"\"C:\\Mis Juegos\\\" a", {"C:\\Mis Juegos\\", "a"}},  // the program's backslashes are its own
      {"p \"dos palabras\"  tres", {"p", "dos palabras", "tres"}},
      {"p a\\\\\"b c\"", {"p", "a\\b c"}},
      {"p a\\\"b", {"p", "a\"b"}},
      {"p a\\b\\\\", {"p", "a\\b\\\\"}},
      {"p \"a\"\"b\"", {"p", "a\"b"}},
      {"p \"sin cierre", {"p", "sin cierre"}},
      {"\tp\t\"\"", {"p", ""}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    EXPECT_EQ(SplitCommandLine(c.line), c.words);
  }
}

TEST(Bitmaps, RasterOperationsAreClippedToBothBitmaps) {
  HBITMAP target = CreateBitmapOfSize(4, 3);
  HBITMAP source = CreateBitmapOfSize(2, 2);
  ASSERT_TRUE(target && source);
  ASSERT_TRUE(FillBitmapRect(target, {0, 0, 4, 3}, 0x0F0F0F));
  ASSERT_TRUE(FillBitmapRect(source, {0, 0, 2, 2}, 0x00FF30));
  // Rows are packed top first, so pixel (x, y) is t[y * 4 + x]. The pointer is fetched once and
  // must show the later blits.
  const uint32_t* t = GetBitmapPixels(target);
  EXPECT_TRUE(BlitBitmap(target, 3, 2, 5, 5, source, 0, 0, SRCAND));  // one pixel survives the clip
  EXPECT_EQ(t[2 * 4 + 3], 0x000F00u);
  EXPECT_EQ(t[2 * 4 + 2], 0x0F0F0Fu);
  // Only source pixel (1, 1) lands on the target, at (0, 0): 0x0F0F0F | 0x00FF30 = 0x0FFF3F.
  EXPECT_TRUE(BlitBitmap(target, -1, -1, 2, 2, source, 0, 0, SRCPAINT));
  EXPECT_EQ(t[0], 0x0FFF3Fu);
  EXPECT_EQ(t[1], 0x0F0F0Fu);
  // Starting at source (1, 1) leaves one source pixel to copy, so t[2] keeps its colour though the
  // target has room.
  EXPECT_TRUE(BlitBitmap(target, 1, 0, 2, 2, source, 1, 1, SRCCOPY));
  EXPECT_EQ(t[1], 0x00FF30u);
  EXPECT_EQ(t[2], 0x0F0F0Fu);
  EXPECT_FALSE(BlitBitmap(target, 0, 0, 1, 1, source, 0, 0, 0x00660046));  // another operation
  EXPECT_FALSE(BlitBitmap(target, 0, 0, 1, 1, nullptr, 0, 0, SRCCOPY));
  EXPECT_EQ(CreateBitmapOfSize(0, 5), nullptr);
  DeleteBitmap(source);
  DeleteBitmap(target);
}

TEST(Bitmaps, FilesLoadInTheirColoursOrNotAtAll) {
  TempFolder folder("dialogs-bitmaps");
  struct Case {
    const char* what;
    std::string options;
  } cases[] = {{"24 bits", "-type TrueColor BMP3:"}, {"8 bits with a palette", "-type Palette BMP3:"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string file = folder.HostPath("p.bmp");
    ASSERT_EQ(RunTool("convert -size 5x3 xc:'#123456' -fill '#FF0000' -draw 'point 0,0' " + c.options + "'" + file +
                      "'"),
              0);
    // The file was written as p.bmp, so the lookup has to ignore case.
    HBITMAP b = LoadBitmapImage(folder.WindowsPath("P.BMP").c_str(), LR_LOADFROMFILE);
    ASSERT_NE(b, nullptr);
    int w = 0, h = 0;
    EXPECT_TRUE(GetBitmapSize(b, &w, &h));
    EXPECT_EQ(w, 5);
    EXPECT_EQ(h, 3);
    EXPECT_EQ(GetBitmapPixels(b)[0], 0xFF0000u);  // top row first
    EXPECT_EQ(GetBitmapPixels(b)[14], 0x123456u);
    DeleteBitmap(b);
  }
  // The signature is right, but the data ends inside the header.
  folder.Write("bad.bmp", {'B', 'M', 1, 2, 3});
  EXPECT_EQ(LoadBitmapImage(folder.WindowsPath("bad.bmp").c_str(), LR_LOADFROMFILE), nullptr);
  EXPECT_EQ(LoadBitmapImage(folder.WindowsPath("none.bmp").c_str(), LR_LOADFROMFILE), nullptr);
  EXPECT_EQ(LoadBitmapImage("NO_SUCH_RESOURCE", 0), nullptr);
}

}  // namespace
