// Console variables and the command-line options.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "engine/core/app.h"
#include "engine/core/app_state.h"
#include "engine/core/console_vars.h"
#include "engine/core/registry_settings.h"
#include "tests/support/child_process.h"

namespace {

// Replaces the shared command line that the functions under test read and edit in place.
void SetCommandLine(const char* text) { std::snprintf(App.AppCommandLine, sizeof App.AppCommandLine, "%s", text); }

// Variables live outside the fixture, so each test removes them all; otherwise a leftover name
// would keep its old node in the next test.
class ConsoleVarsTest : public ::testing::Test {
 protected:
  void TearDown() override { UnregisterAllVariables(); }
};

// The fixture does not reset this, so a test sets it to 0 before counting.
int callbackCalls = 0;
int CountingCallback(ConsoleVariable*, void*) {
  ++callbackCalls;
  return 0;
}
// A nonzero result vetoes the change, and the variable keeps its old value.
int Refuse(ConsoleVariable*, void*) { return -1; }
// Tries a second set while the first is still running, then accepts the outer one whatever the
// inner call returned.
int SetsItself(ConsoleVariable* node, void*) { return SetVariable(node->Name, "inner", 0) ? 0 : 0; }
// Removes the variable in the middle of its own set, when SetVariable could still go on to use the
// node.
int UnregistersItself(ConsoleVariable* node, void*) {
  UnregisterVariable(node->Name);
  return 0;
}

TEST_F(ConsoleVarsTest, RegistrationAndSetting) {
  ConsoleVariable* first = RegisterVariable("showfps", "0", 0, CountingCallback, nullptr);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(RegisterVariable("ShowFPS", "7", 0, nullptr, nullptr), first);  // same node, default kept
  EXPECT_STREQ(GetVariableString("SHOWFPS"), "0");

  callbackCalls = 0;
  EXPECT_EQ(SetVariable("showfps", "0", 0), 1);
  EXPECT_EQ(callbackCalls, 0);  // an equal value changes nothing
  // Values are compared as text: "0.0" is the same number as "0" but still counts as a change.
  EXPECT_EQ(SetVariable("showfps", "0.0", 0), 1);
  EXPECT_EQ(callbackCalls, 1);
  EXPECT_STREQ(GetVariableString("showfps"), "0.0");
  // This set runs the callback a second time, which is why the count below is 2 although the quiet
  // set adds nothing.
  EXPECT_EQ(SetVariableFloat("showfps", 1.0, 0), 1);
  EXPECT_STREQ(GetVariableString("showfps"), "1.000000");
  EXPECT_FLOAT_EQ(first->FloatValue, 1.0f);
  EXPECT_EQ(SetVariable("showfps", "2", SetQuiet), 1);
  EXPECT_EQ(callbackCalls, 2);  // quiet: no callback

  RegisterVariable("godmode", "0", 0, Refuse, nullptr);
  EXPECT_EQ(SetVariable("godmode", "1", 0), 0);
  EXPECT_STREQ(GetVariableString("godmode"), "0");
  EXPECT_FLOAT_EQ(GetVariableFloat("godmode"), 0.0f);

  RegisterVariable("loop", "a", 0, SetsItself, nullptr);
  EXPECT_EQ(SetVariable("loop", "b", 0), 1);
  EXPECT_STREQ(GetVariableString("loop"), "b");  // the re-entered set was refused

  // Setting an unknown name does not create it, and reading one gives an empty string rather than
  // null.
  EXPECT_EQ(SetVariable("unknown", "1", 0), 0);
  EXPECT_STREQ(GetVariableString("unknown"), "");
  EXPECT_EQ(GetVariableKind("unknown"), 0);
}

TEST_F(ConsoleVarsTest, CallbackThatUnregistersItsVariableIsSafe) {
  RegisterVariable("gone", "1", 0, UnregistersItself, nullptr);
  EXPECT_EQ(SetVariable("gone", "2", 0), 1);
  EXPECT_EQ(FindVariable("gone"), nullptr);
}

TEST_F(ConsoleVarsTest, CompletionNewestFirst) {
  RegisterVariable("numpista", "1", 0, nullptr, nullptr);
  RegisterVariable("numauto", "1", 0, nullptr, nullptr);
  RegisterVariable("showfps", "1", 0, nullptr, nullptr);
  EXPECT_STREQ(CompleteVariableName("sho"), "showfps");
  EXPECT_STREQ(CompleteVariableName("NUM"), "numauto");
  // An empty prefix completes to nothing instead of matching every variable.
  EXPECT_EQ(CompleteVariableName(""), nullptr);
  const char* names[4];
  ASSERT_EQ(ListVariablesByPrefix("num", 4, names), 2);
  EXPECT_STREQ(names[0], "numauto");
  EXPECT_STREQ(names[1], "numpista");
  // Two names match, but the result is held to the capacity of 1.
  EXPECT_EQ(ListVariablesByPrefix("num", 1, names), 1);
}

TEST_F(ConsoleVarsTest, CommandLineOptions) {
  // An option must match a whole word outside quotes, in any letter case. In the third case the
  // quoted path takes indexes 0 to 16 and the blank 17, so the option is at 18.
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
    SetCommandLine(c.line);
    EXPECT_EQ(FindCommandLineOption(c.option), c.position) << c.line << " / " << c.option;
  }
  SetCommandLine("abcdef");
  // A span that runs past the end is cut there; a start beyond the end or below 0, as in the next
  // two calls, removes nothing.
  RemoveCommandLineSpan(2, 100);
  EXPECT_STREQ(GetAppCommandLine(), "ab");
  RemoveCommandLineSpan(5, 1);
  RemoveCommandLineSpan(-1, 1);
  EXPECT_STREQ(GetAppCommandLine(), "ab");
}

TEST_F(ConsoleVarsTest, SetOptionsFromTheCommandLine) {
  // rest is what the command line must hold afterwards. A "+set" lacking its value, or naming an
  // unknown variable, is still removed, while quoted text is neither searched nor has its blanks
  // squeezed.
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
    RegisterVariable("numpista", "1", 0, nullptr, nullptr);
    RegisterVariable("numauto", "1", VarReadOnly, Refuse, nullptr);
    ConsoleVariable* readOnly = FindVariable("numauto");
    // Refuse would veto the set, so it is taken out to leave the read-only flag as the one thing
    // under test.
    readOnly->Callback = nullptr;  // read-only does not stop "+set"
    SetCommandLine(c.line);
    ApplySetOptions();
    EXPECT_STREQ(GetVariableString("numpista"), c.numpista) << c.line;
    EXPECT_STREQ(GetVariableString("numauto"), c.numauto) << c.line;
    EXPECT_STREQ(GetAppCommandLine(), c.rest) << c.line;
    UnregisterAllVariables();
  }
}

}  // namespace
