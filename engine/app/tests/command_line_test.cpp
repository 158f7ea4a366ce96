// Options of the program's command line.
#include <gtest/gtest.h>

#include <cstdio>

#include "engine/app/app.h"
#include "engine/app/app_state.h"
#include "engine/app/command_line.h"
#include "engine/base/console_vars.h"

namespace {

// Overwrites the application's own command line buffer, which the functions under test then read.
// The text goes through "%s", so a percent sign in it stays plain text.
void SetCommandLine(const char* text) { std::snprintf(App.AppCommandLine, sizeof App.AppCommandLine, "%s", text); }

int Refuse(ConsoleVariable*, void*) { return -1; }

class CommandLineTest : public ::testing::Test {
 protected:
  // Registered variables outlive a test body, so they are dropped here for the next test.
  void TearDown() override { UnregisterAllVariables(); }
};

TEST_F(CommandLineTest, CommandLineOptions) {
  // Positions are zero-based offsets into the whole line: the quoted path fills 0 to 16 and a
  // space 17, so "-console" starts at 18. A miss gives -1.
  struct {
    const char* line;
    const char* option;
    int position;
  } cases[] = {
      {"-console", "-con", -1},
      {"-console", "-CONSOLE", 0},
      {"\"C:\\Mis juegos\\x\" -console", "-console", 18},
      {"\"word +set a 1\"", "+set", -1},
      {"nosoundx", "nosound", -1},
      {"a NOSOUND b", "nosound", 2},
      {"", "x", -1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    SetCommandLine(c.line);
    EXPECT_EQ(FindCommandLineOption(c.option), c.position) << c.line << " / " << c.option;
  }
  SetCommandLine("abcdef");
  // Only four characters follow offset 2, so a count of 100 cuts to the end.
  RemoveCommandLineSpan(2, 100);
  EXPECT_STREQ(GetAppCommandLine(), "ab");
  // A start past the end or below zero leaves the text as it is.
  RemoveCommandLineSpan(5, 1);
  RemoveCommandLineSpan(-1, 1);
  EXPECT_STREQ(GetAppCommandLine(), "ab");
}

TEST_F(CommandLineTest, SetOptionsFromTheCommandLine) {
  // An option without its value still leaves the line, and a quoted name counts as one word.
  struct {
    const char* line;
    const char* numpista;
    const char* numauto;
    const char* rest;
  } cases[] = {
      {"+set numpista 3 +set numauto \"2\"", "3", "2", ""},
      {"x \"+set numpista 3\"", "1", "1", "x \"+set numpista 3\""},
      {"-console   +set numauto 4   nosound", "1", "4", "-console nosound"},
      {"+set numpista", "1", "1", ""},
      {"a +set", "1", "1", "a "},
      {"+set \"num auto\" 5 \"a  b\"", "1", "1", "\"a  b\""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    RegisterVariable("numpista", "1", 0, nullptr, nullptr);
    RegisterVariable("numauto", "1", VarReadOnly, Refuse, nullptr);
    ConsoleVariable* readOnly = FindVariable("numauto");
    // Without Refuse, only the read-only flag could still block the change.
    readOnly->Callback = nullptr;  // read-only does not stop "+set"
    SetCommandLine(c.line);
    ApplySetOptions();
    EXPECT_STREQ(GetVariableString("numpista"), c.numpista) << c.line;
    EXPECT_STREQ(GetVariableString("numauto"), c.numauto) << c.line;
    EXPECT_STREQ(GetAppCommandLine(), c.rest) << c.line;
    // The next case must start again from "1".
    UnregisterAllVariables();
  }
}

}  // namespace
