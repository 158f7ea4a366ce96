// Console variables and commands.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "engine/base/console_vars.h"
#include "engine/base/registry_settings.h"
#include "tests/support/child_process.h"

namespace {

class ConsoleVarsTest : public ::testing::Test {
 protected:
  // The variables live in one store shared by the whole program, so each test empties it; a name
  // left behind would give the next test its old node.
  void TearDown() override { UnregisterAllVariables(); }
};

// Shared by the tests, so a test sets it to 0 before counting.
int callbackCalls = 0;
int CountingCallback(ConsoleVariable*, void*) {
  ++callbackCalls;
  return 0;
}
// A nonzero return vetoes the change: SetVariable gives 0 and the old value stays.
int Refuse(ConsoleVariable*, void*) { return -1; }
// Both arms give 0, so the change is accepted whatever the inner set returned; the call is made
// for its effect alone.
int SetsItself(ConsoleVariable* node, void*) { return SetVariable(node->Name, "inner", 0) ? 0 : 0; }
// Removes the node while the SetVariable that called back is still working on it.
int UnregistersItself(ConsoleVariable* node, void*) {
  UnregisterVariable(node->Name);
  return 0;
}
// Carries the node made inside the callback out to the test, which compares it with what the store
// finds.
ConsoleVariable* reborn = nullptr;
// The name is read from the node after it was unregistered, which relies on the old node lasting
// until its callback returns.
int RegistersItselfAgain(ConsoleVariable* node, void*) {
  UnregisterVariable(node->Name);
  reborn = RegisterVariable(node->Name, "fresh", 0, nullptr, nullptr);
  return 0;
}
int UnregistersEverything(ConsoleVariable*, void*) {
  UnregisterAllVariables();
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
  // Values are compared as text: "0.0" differs from "0" though both are zero, so the callback
  // runs.
  EXPECT_EQ(SetVariable("showfps", "0.0", 0), 1);
  EXPECT_EQ(callbackCalls, 1);
  EXPECT_STREQ(GetVariableString("showfps"), "0.0");
  // The float is stored as text with six decimals and counts as the second change, which is why
  // the quiet set below still finds 2.
  EXPECT_EQ(SetVariableFloat("showfps", 1.0, 0), 1);
  EXPECT_STREQ(GetVariableString("showfps"), "1.000000");
  EXPECT_FLOAT_EQ(first->FloatValue, 1.0f);
  EXPECT_EQ(SetVariable("showfps", "2", SetQuiet), 1);
  EXPECT_EQ(callbackCalls, 2);  // quiet: no callback

  RegisterVariable("godmode", "0", 0, Refuse, nullptr);
  EXPECT_EQ(SetVariable("godmode", "1", 0), 0);
  // The refusal must bring back the text and the number alike.
  EXPECT_STREQ(GetVariableString("godmode"), "0");
  EXPECT_FLOAT_EQ(GetVariableFloat("godmode"), 0.0f);

  RegisterVariable("loop", "a", 0, SetsItself, nullptr);
  EXPECT_EQ(SetVariable("loop", "b", 0), 1);
  EXPECT_STREQ(GetVariableString("loop"), "b");  // the re-entered set was refused

  // Setting an unknown name does not create it, and reading one gives an empty string, not null.
  EXPECT_EQ(SetVariable("unknown", "1", 0), 0);
  EXPECT_STREQ(GetVariableString("unknown"), "");
  EXPECT_EQ(GetVariableKind("unknown"), 0);
}

TEST_F(ConsoleVarsTest, CallbackThatUnregistersItsVariableIsSafe) {
  RegisterVariable("gone", "1", 0, UnregistersItself, nullptr);
  EXPECT_EQ(SetVariable("gone", "2", 0), 1);
  EXPECT_EQ(FindVariable("gone"), nullptr);

  // Registered again under the same name while the old node's callback
  // runs: the old node goes when the callback ends, the new one stays.
  RegisterVariable("again", "1", 0, RegistersItselfAgain, nullptr);
  EXPECT_EQ(SetVariable("again", "2", 0), 1);
  ASSERT_NE(reborn, nullptr);
  EXPECT_EQ(FindVariable("again"), reborn);
  EXPECT_STREQ(GetVariableString("again"), "fresh");
  int nodes = 0;
  // The whole list is walked because a lookup by name returns one node and would hide a leftover
  // old one.
  for (ConsoleVariable* v = FirstVariable(); v; v = v->Next) nodes += std::strcmp(v->Name, "again") == 0;
  EXPECT_EQ(nodes, 1);
}

// The whole store emptied by a change callback (a shut-down from a console
// line): the node whose callback runs is freed only when the callback ends.
TEST_F(ConsoleVarsTest, CallbackThatUnregistersEveryVariableIsSafe) {
  RegisterVariable("other", "1", 0, nullptr, nullptr);
  RegisterVariable("all", "1", 0, UnregistersEverything, nullptr);
  // Registered after "all", as "other" was before it, so the running node has neighbours of both
  // ages when the store is emptied.
  RegisterVariable("newer", "1", 0, nullptr, nullptr);
  EXPECT_EQ(SetVariable("all", "2", 0), 1);
  EXPECT_EQ(FirstVariable(), nullptr);
  EXPECT_EQ(FindVariable("all"), nullptr);
}

TEST_F(ConsoleVarsTest, CompletionNewestFirst) {
  RegisterVariable("numpista", "1", 0, nullptr, nullptr);
  RegisterVariable("numauto", "1", 0, nullptr, nullptr);
  RegisterVariable("showfps", "1", 0, nullptr, nullptr);
  EXPECT_STREQ(CompleteVariableName("sho"), "showfps");
  EXPECT_STREQ(CompleteVariableName("NUM"), "numauto");
  // An empty prefix completes to nothing, not to the newest variable.
  EXPECT_EQ(CompleteVariableName(""), nullptr);
  const char* names[4];
  ASSERT_EQ(ListVariablesByPrefix("num", 4, names), 2);
  EXPECT_STREQ(names[0], "numauto");
  EXPECT_STREQ(names[1], "numpista");
  // The result is limited by the capacity given: two names match, but room for one returns 1.
  EXPECT_EQ(ListVariablesByPrefix("num", 1, names), 1);
}

}  // namespace
