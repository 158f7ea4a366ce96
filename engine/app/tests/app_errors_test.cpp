// The error text, the error box and the shell status of a failed run.
#include <gtest/gtest.h>

#include <cstring>
#include <ostream>
#include <string>

#include "engine/app/app.h"
#include "engine/app/app_state.h"
#include "platform/crt.h"

namespace {

struct FatalCase {
  int32_t code;
  const char* message;
  int status;
  const char* stderrPattern;
};

// gtest names the case by these fields, not by its bytes.
void PrintTo(const FatalCase& c, std::ostream* out) {
  *out << "code " << c.code << ", message \"" << c.message << "\", status " << c.status;
}

class FatalErrorTest : public ::testing::TestWithParam<FatalCase> {};

TEST_P(FatalErrorTest, ShowsTextAndEndsWithNonZeroStatus) {
  const FatalCase& c = GetParam();
  EXPECT_EXIT(
      {
        PreInitApplication(GetModuleHandleA(nullptr));
        CrtAtExit(ShowExitError);
        FatalError(c.code, "%s", c.message);
      },
      ::testing::ExitedWithCode(c.status), c.stderrPattern);
}

INSTANTIATE_TEST_SUITE_P(
    Codes, FatalErrorTest,
    ::testing::Values(FatalCase{-101, "", 155, "Error: Error 00101\n"},
                      FatalCase{-101, "Insuficiente memoria.", 155, "Error: Error 00101: Insuficiente memoria\\.\n"},
                      // Its low byte is 0: the status must still say failure.
                      FatalCase{-11008, "No puedo inicializar", 1, "Error: Error 11008: No puedo inicializar\n"},
                      FatalCase{-13000, "x", 56, "Error 13000: x"}),
    [](const ::testing::TestParamInfo<FatalCase>& info) {
      return "code" + std::to_string(-info.param.code) + "_" + std::to_string(info.index);
    });

TEST(ErrorText, SetErrorMessageKeepsRunningAndBuildsText) {
  PreInitApplication(GetModuleHandleA(nullptr));
  EXPECT_EQ(SetErrorMessage(-10001, "No puedo crear clase de ventana principal. (%08X)", 0x57u), -10001);
  EXPECT_EQ(GetExitCode(), -10001);
  EXPECT_STREQ(GetErrorText(), "Error 10001: No puedo crear clase de ventana principal. (00000057)");
}

TEST(ErrorText, LongMessageIsCutToTheTextBuffer) {
  PreInitApplication(GetModuleHandleA(nullptr));
  std::string longMessage(3000, 'x');
  SetErrorMessage(-1, "%s", longMessage.c_str());
  EXPECT_EQ(std::strlen(GetErrorText()), sizeof App.ErrorText - 1);
  EXPECT_EQ(std::string(GetErrorText()).substr(0, 13), "Error 00001: ");
}

TEST(ErrorText, CodeWithoutTextShowsInternalError) {
  EXPECT_EXIT(
      {
        PreInitApplication(GetModuleHandleA(nullptr));
        CrtAtExit(ShowExitError);
        App.ExitCode = -42;
        CrtExit(App.ExitCode);
      },
      ::testing::ExitedWithCode(214), "Error interno: C\xC3\xB3" "digo -42");
}

TEST(ErrorText, FirstErrorWinsDuringShutDown) {
  // A failure while the exit handlers run must neither re-enter them nor
  // replace the error the user needs to see.
  EXPECT_EXIT(
      {
        PreInitApplication(GetModuleHandleA(nullptr));
        CrtAtExit(ShowExitError);
        CrtAtExit([] { FatalError(-999, "second"); });
        FatalError(-101, "first");
      },
      ::testing::ExitedWithCode(155), "Error 00101: first\n$");
}

}  // namespace
