/*
 * Checks that TrimString and GetPathDirectory give the right text, also when source and
 * destination are the same buffer, and what they do when the buffer is too small: TrimString cuts
 * the text, while GetPathDirectory answers 0 and leaves an empty string.
 */
#include <gtest/gtest.h>

#include "engine/base/paths.h"
#include "engine/base/strings.h"

namespace {

TEST(TrimString, DropsOuterBlanksInPlaceAndWithinTheBuffer) {
  struct {
    const char* in;
    const char* out;
  } cases[] = {{"", ""}, {" \t \t", ""}, {"  +set a 1\t", "+set a 1"}, {"x", "x"}, {"\"a b\" ", "\"a b\""}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.in);
    char buffer[64];
    EXPECT_STREQ(TrimString(buffer, sizeof buffer, c.in), c.out) << c.in;
  }
  char same[] = "  in place  ";
  EXPECT_STREQ(TrimString(same, sizeof same, same), "in place");
  // The leading blanks take no room: three letters and the terminator fill the buffer.
  char small[4];
  EXPECT_STREQ(TrimString(small, sizeof small, "  abcdef "), "abc");
}

TEST(GetPathDirectory, KeepsUpToTheLastSeparatorOrDrive) {
  struct {
    const char* in;
    const char* out;
  } cases[] = {{"C:\\GAME\\RUN.EXE", "C:\\GAME\\"}, {"D:FILE", "D:"}, {"FILE", ""}, {"\\\\srv\\s\\a.b", "\\\\srv\\s\\"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.in);
    char buffer[64];
    EXPECT_EQ(GetPathDirectory(buffer, sizeof buffer, c.in), 1);
    EXPECT_STREQ(buffer, c.out) << c.in;
  }
  char path[] = "C:\\A\\B";
  GetPathDirectory(path, sizeof path, path);
  EXPECT_STREQ(path, "C:\\A\\");
  char tiny[5];
  EXPECT_EQ(GetPathDirectory(tiny, sizeof tiny, "C:\\LONG\\X"), 0);
  EXPECT_STREQ(tiny, "");
}

}  // namespace
