// The command console driven by keys through the real event path: the
// window procedure hands keys and characters to it while it is shown.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "engine/app/app.h"
#include "engine/app/app_state.h"
#include "engine/app/console.h"
#include "engine/app/console_state.h"
#include "engine/app/main_window.h"
#include "engine/base/console_vars.h"
#include "engine/input/input.h"
#include "platform/hostctl.h"
#include "tests/support/engine_window.h"

namespace {

const char kReadOnly[] = " (S\xF3" "lo lectura)";

// The game's rule: god mode only while cheats are on.
int GodModeCallback(ConsoleVariable* node, void*) {
  if (node->FloatValue != 0 && GetVariableFloat("cheats") == 0) return -1;
  return 0;
}

class ConsoleTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(OpenEngineWindow());
    InputConfig.ConsoleEnabled = 1;  // as "-console" sets it
    ASSERT_EQ(CreateConsole(), 0);
    SetConsoleScreenSize(640, 480);
    RegisterVariable("cheats", "0", 0, nullptr, nullptr);
    RegisterVariable("godmode", "0", 0, GodModeCallback, nullptr);
    RegisterVariable("ogl_driver", "opengl32.dll", VarReadOnly, nullptr, nullptr);
    RegisterVariable("showfps", "0", 0, nullptr, nullptr);
    RegisterVariable("numpista", "1", 0, nullptr, nullptr);
    RegisterVariable("numauto", "2", 0, nullptr, nullptr);
    DrainTyped();
  }
  void TearDown() override {
    for (const char* name : {"cheats", "godmode", "ogl_driver", "showfps", "numpista", "numauto"})
      UnregisterVariable(name);
    DestroyConsole();
    ShutdownInput();
    InputConfig.ConsoleEnabled = 0;
    CloseEngineWindow();
  }
  static void DrainTyped() {
    PumpMessages();
    for (int i = 0; i < 130; ++i) PopTypedChar();
  }
  static std::string TypedQueue() {
    std::string out;
    for (int i = 0; i < 130; ++i) {
      PopTypedChar();
      if (uint16_t c = GetLastKeyChar()) out += char(c);
    }
    return out;
  }
  static void PressConsoleKey() {
    HostInjectKey("`", true);
    HostInjectKey("`", false);
    PumpMessages();
  }
  // Opens the console by its key and lets it slide fully in.
  static void OpenByKey() {
    PressConsoleKey();
    for (int i = 0; i < 40; ++i) UpdateEngineFrame();
    ASSERT_EQ(IsConsoleOpen(), 1);
  }
  static void Type(const std::string& text) {
    for (size_t i = 0; i < text.size(); i += 16) {
      HostInjectText(text.substr(i, 16).c_str());
      PumpMessages();
    }
  }
  static void Key(const char* name) {
    ASSERT_TRUE(HostInjectKey(name, true)) << name;
    HostInjectKey(name, false);
    PumpMessages();
  }
  static void Enter(const std::string& text) {
    Type(text);
    Key("Return");
  }
  static std::string EditLine() { return ConsoleState.editLine; }
  // The scroll-back as text, blanks for cells outside the set.
  static std::string ScrollBack() {
    std::string out;
    for (int i = 0; i < ConsoleState.cellCount; ++i) {
      uint32_t g = ConsoleState.text[i] & kCellGlyphMask;
      out += g == kCellLineEnd ? '\n' : g == kCellBlank ? ' ' : ConsoleCharacters[g];
    }
    return out;
  }
  static std::string LastPrinted() {
    std::string s = ScrollBack();
    if (!s.empty() && s.back() == '\n') s.pop_back();
    size_t start = s.rfind('\n');
    return start == std::string::npos ? s : s.substr(start + 1);
  }
};

TEST_F(ConsoleTest, CharacterSetHasItsGlyphOrder) {
  EXPECT_EQ(std::strlen(ConsoleCharacters), 124u);
  EXPECT_EQ(ConsoleGlyphIndex('a'), 0);
  EXPECT_EQ(ConsoleGlyphIndex('-'), 76);
  EXPECT_EQ(ConsoleGlyphIndex('"'), 88);
  EXPECT_EQ(ConsoleGlyphIndex('\\'), 97);
  EXPECT_EQ(ConsoleGlyphIndex(0xBA), 100);  // the first of its two places
  EXPECT_EQ(ConsoleGlyphIndex('9'), 123);
  EXPECT_EQ(ConsoleGlyphIndex(' '), int(kCellBlank));
  EXPECT_EQ(ConsoleGlyphIndex(0x80), int(kCellBlank));
}

TEST_F(ConsoleTest, ConsoleKeyOpensAndTakesTheTypedCharacters) {
  Type("ab");
  EXPECT_EQ(TypedQueue(), "ab");  // hidden: the game gets them
  PressConsoleKey();
  UpdateEngineFrame();  // the first slide step shows its bottom row
  EXPECT_EQ(IsConsoleVisible(), 1);
  Type("hola");
  EXPECT_EQ(EditLine(), "hola");
  EXPECT_EQ(TypedQueue(), "");
  Key("Left");  // navigation keys too
  Key("Backspace");
  EXPECT_EQ(EditLine(), "hoa");
  EXPECT_EQ(TypedQueue(), "");
  for (int i = 0; i < 40; ++i) UpdateEngineFrame();
  PressConsoleKey();  // closes
  for (int i = 0; i < 40; ++i) UpdateEngineFrame();
  EXPECT_EQ(IsConsoleVisible(), 0);
  Type("z");
  EXPECT_EQ(TypedQueue(), "z");
}

TEST_F(ConsoleTest, SlidesEightPixelsAStepBothWays) {
  EXPECT_EQ(ConsoleState.height, 240);
  EXPECT_EQ(IsConsoleVisible(), 0);  // starts hidden
  PressConsoleKey();
  RECT r;
  int steps = 0;
  for (; steps < 100; ++steps) {
    GetConsoleRect(&r);
    if (r.bottom == 240) break;
    UpdateEngineFrame();
  }
  EXPECT_EQ(steps, 30);
  EXPECT_EQ(r.right, 640);
  EXPECT_EQ(IsConsoleOpen(), 1);
  PressConsoleKey();
  EXPECT_EQ(IsConsoleOpen(), 1);  // still fully shown
  UpdateEngineFrame();
  EXPECT_EQ(IsConsoleOpen(), 0);  // moving up and no longer whole
  for (steps = 1; steps < 100 && IsConsoleVisible(); ++steps) UpdateEngineFrame();
  EXPECT_EQ(steps, 30);
  // Immediately jumps to the end state.
  EXPECT_EQ(SetConsoleOpen(1, 1), 0);
  GetConsoleRect(&r);
  EXPECT_EQ(r.bottom, 240);
}

TEST_F(ConsoleTest, VariableCommandsSetAndEcho) {
  OpenByKey();
  struct {
    const char* typed;
    const char* printed;  // the console's answer
    const char* variable;
    const char* value;  // afterwards
  } cases[] = {
      {"godmode 1", "\"godmode\" = \"0\"", "godmode", "0"},  // refused while cheats are off
      {"/showfps", "\"showfps\" = \"0\"", "showfps", "0"},    // shows without changing
      {"  /cheats   1", "\"cheats\" = \"1\"", "cheats", "1"},
      {"godmode 1", "\"godmode\" = \"1\"", "godmode", "1"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.typed);
    Enter(c.typed);
    EXPECT_EQ(LastPrinted(), c.printed) << c.typed;
    EXPECT_STREQ(GetVariableString(c.variable), c.value) << c.typed;
    EXPECT_EQ(EditLine(), "") << c.typed;
  }
  EXPECT_STREQ(ConsoleState.history[0], "/godmode 1");  // the implied slash is kept
  Enter("/ogl_driver x");
  EXPECT_EQ(LastPrinted(), std::string("\"ogl_driver\" = \"opengl32.dll\"") + kReadOnly);
  EXPECT_STREQ(GetVariableString("ogl_driver"), "opengl32.dll");
  std::string before = ScrollBack();
  Enter("/nosuchname 3");  // unknown: nothing printed, nothing queued
  EXPECT_EQ(ScrollBack(), before);
  char line[64];
  EXPECT_EQ(TakeConsoleLine(line, sizeof line), 0);
  EXPECT_STREQ(line, "");
}

int commandCalls;
std::string commandArguments;
int CountingCommand(ConsoleVariable*, const char* arguments, void*) {
  ++commandCalls;
  commandArguments = arguments;
  return 0;
}

TEST_F(ConsoleTest, CommandsRunWithTheRestOfTheLine) {
  RegisterCommand("mapa", CountingCommand, nullptr);
  OpenByKey();
  Enter("mapa uno dos");
  EXPECT_EQ(commandCalls, 1);
  EXPECT_EQ(commandArguments, "uno dos");
  UnregisterVariable("mapa");
}

TEST_F(ConsoleTest, TabCompletesOneNameAndListsSeveral) {
  OpenByKey();
  Type("sho");
  Key("Tab");
  EXPECT_EQ(EditLine(), "/SHOWFPS ");
  EXPECT_EQ(ConsoleState.cursor, 9);
  Enter("1");
  EXPECT_STREQ(GetVariableString("showfps"), "1");  // names compare without case

  Type("/num");
  Key("Tab");
  EXPECT_EQ(ScrollBack().substr(ScrollBack().find("/num\n")), "/num\n  /numauto\n  /numpista\n");
  EXPECT_EQ(EditLine(), "/num");

  // Only at the end of the line.
  std::string before = ScrollBack();
  Key("Left");
  Key("Tab");
  EXPECT_EQ(ScrollBack(), before);
  EXPECT_EQ(ConsoleState.cursor, 4);
}

TEST_F(ConsoleTest, CompletingAVeryLongNameStaysInsideTheLine) {
  std::string name = "largo" + std::string(600, 'x');
  RegisterVariable(name.c_str(), "0", 0, nullptr, nullptr);
  OpenByKey();
  Type("largo");
  Key("Tab");
  EXPECT_EQ(EditLine().size(), 511u);
  EXPECT_EQ(EditLine().substr(0, 6), "/LARGO");
  UnregisterVariable(name.c_str());
}

TEST_F(ConsoleTest, HistoryAtBothEnds) {
  OpenByKey();
  Type("abc");
  Key("Down");  // empty history: nothing
  EXPECT_EQ(EditLine(), "abc");
  Key("Up");  // empty history: the line is emptied
  EXPECT_EQ(EditLine(), "");
  for (int i = 0; i < 21; ++i) Enter("linea " + std::to_string(i));
  Key("Up");
  EXPECT_EQ(EditLine(), "linea 20");
  EXPECT_EQ(ConsoleState.cursor, 8);
  for (int i = 0; i < 19; ++i) Key("Up");
  EXPECT_EQ(EditLine(), "linea 1");  // the oldest of 20 kept; line 0 is gone
  Key("Up");
  EXPECT_EQ(EditLine(), "");
  Key("Down");  // from none to the oldest
  EXPECT_EQ(EditLine(), "linea 1");
  for (int i = 0; i < 19; ++i) Key("Down");
  EXPECT_EQ(EditLine(), "linea 20");
  Key("Down");
  EXPECT_EQ(EditLine(), "");
}

TEST_F(ConsoleTest, EditingKeys) {
  OpenByKey();
  Type("abcdef");
  Key("Home");
  Key("Delete");
  EXPECT_EQ(EditLine(), "bcdef");
  Key("Backspace");  // nothing before the cursor
  EXPECT_EQ(EditLine(), "bcdef");
  Key("Right");
  Key("Insert");
  Type("XY");
  EXPECT_EQ(EditLine(), "bXYef");
  Key("End");
  Type("Z");  // overwrite at the end appends
  EXPECT_EQ(EditLine(), "bXYefZ");
  Key("Insert");
  Key("Home");
  Type("\xE2\x82\xAC\xC3\xB1");  // a euro sign is not typeable; n with tilde is
  EXPECT_EQ(EditLine(), "\xF1" "bXYefZ");
  Key("End");
  Key("Delete");  // nothing at the end
  EXPECT_EQ(EditLine(), "\xF1" "bXYefZ");
}

TEST_F(ConsoleTest, ControlJumpsByWords) {
  HostInjectFocus(true);
  PumpMessages();
  ASSERT_EQ(InitInput(kInputKeyboard), 0);
  PumpMessages();
  OpenByKey();
  Type("uno  dos tres");
  HostInjectKey("Left Ctrl", true);
  PumpMessages();
  PollInputDevices();
  Key("Left");
  EXPECT_EQ(ConsoleState.cursor, 9);
  Key("Left");
  EXPECT_EQ(ConsoleState.cursor, 5);
  Key("Home");
  Key("Right");
  EXPECT_EQ(ConsoleState.cursor, 3);
  Key("Right");
  EXPECT_EQ(ConsoleState.cursor, 8);
  HostInjectKey("Left Ctrl", false);
  PumpMessages();
  PollInputDevices();
  Key("Left");
  EXPECT_EQ(ConsoleState.cursor, 7);
  ShutdownInput();
}

TEST_F(ConsoleTest, LongLineScrollsToKeepTheCursorShown) {
  OpenByKey();
  Type(std::string(100, 'a'));
  EXPECT_EQ(ConsoleState.firstShownChar, 21);  // 100 + 1 - 80 columns
  Key("Home");
  EXPECT_EQ(ConsoleState.firstShownChar, 0);
  for (int i = 0; i < 85; ++i) Key("Right");
  EXPECT_EQ(ConsoleState.firstShownChar, 6);
  Key("End");
  for (int i = 0; i < 30; ++i) Key("Backspace");
  EXPECT_EQ(ConsoleState.firstShownChar, 0);  // 70 fit again
  Type(std::string(500, 'b'));
  EXPECT_EQ(EditLine().size(), 511u);  // the line's limit
}

TEST_F(ConsoleTest, OtherLinesAreQueuedOldestFirst) {
  OpenByKey();
  Enter("hola mundo");
  Enter("adi\xC3\xB3s");
  Enter("/showfps");  // a command is not queued
  char line[64];
  EXPECT_EQ(GetConsoleLine(line, sizeof line), 1);
  EXPECT_STREQ(line, "hola mundo");
  char small[4];
  EXPECT_EQ(TakeConsoleLine(small, sizeof small), 0);
  EXPECT_STREQ(small, "adi");  // cut to the buffer
  EXPECT_EQ(GetConsoleLine(line, sizeof line), 0);
  EXPECT_STREQ(line, "");
}

TEST_F(ConsoleTest, PrintingEscapes) {
  struct {
    const char* format;
    std::string shown;
    int color;       // of the last printed cell
    int background;  // -1 none
    uint32_t bits;   // blink and underline
  } cases[] = {
      {"\\fc0Cpalabra", "palabra", 12, -1, 0},
      {"\\FC0fx", "x", 15, -1, 0},
      {"\\bc01\\fc0Ex", "x", 14, 1, 0},
      {"\\bcnx", "x", 15, -1, 0},
      {"\\lx", "x", 15, -1, kCellBlink},
      {"\\l\\ux", "x", 15, -1, kCellBlink | kCellUnderline},
      {"\\fcAZ", "Z", 10, -1, 0},   // a non-digit ends the value and prints
      {"\\fcq", "q", 0, -1, 0},     // no digits: colour 0
      {"\\qx\\", "x", 15, -1, 0},   // other escapes drop their character
      {"\\fZx", "x", 15, -1, 0},
      {"a b\x01", "a b", 15, -1, 0},  // control characters vanish
  };
  OpenByKey();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.format);
    ClearConsole();
    SetConsoleTextColor(15);
    SetConsoleTextBackground(-1);
    ASSERT_EQ(ConsolePrintf("%s", c.format), 0);  // escapes work in arguments too
    EXPECT_EQ(ScrollBack(), c.shown) << c.format;
    ConsoleCell last = ConsoleState.text[ConsoleState.cellCount - 1];
    EXPECT_EQ(int((last >> kCellTextShift) & 0xFF), c.color) << c.format;
    if (c.background < 0) {
      EXPECT_TRUE(last & kCellNoBackground) << c.format;
    } else {
      EXPECT_EQ(int((last >> kCellBackShift) & 0xFF), c.background) << c.format;
      EXPECT_FALSE(last & kCellNoBackground) << c.format;
    }
    EXPECT_EQ(last & (kCellBlink | kCellUnderline), c.bits) << c.format;
  }
  // Colours last beyond the call; blink does not.
  ClearConsole();
  ConsolePrintf("\\fc0C\\lx");
  ConsolePrintf("y");
  EXPECT_EQ(ConsoleState.text[1], uint32_t(ConsoleGlyphIndex('y')) | 12u << 8 | kCellNoBackground);
  // Outside text as an argument keeps its accents.
  ClearConsole();
  ConsolePrintf("%s", "S\xF3lo");
  EXPECT_EQ(ScrollBack(), "S\xF3lo");
}

TEST_F(ConsoleTest, ScrollBackKeepsTheNewestRows) {
  OpenByKey();
  // 72000 cells, in calls of 1000 lines.
  for (int call = 0; call < 12; ++call) {
    std::string lines;
    char number[16];
    for (int i = call * 1000; i < (call + 1) * 1000; ++i) {
      std::snprintf(number, sizeof number, "%05d\n", i);
      lines += number;
    }
    ConsolePrintf("%s", lines.c_str());
  }
  EXPECT_LE(ConsoleState.cellCount, 65535);
  std::string text = ScrollBack();
  EXPECT_EQ(text.substr(text.size() - 6), "11999\n");
  // Whole rows went: the text still starts at a row.
  ASSERT_GE(text.size(), 6u);
  EXPECT_EQ(text[5], '\n');
  int rows = ConsoleState.cellCount / 6;
  EXPECT_EQ(ConsoleState.scrollLimit, rows - 13);  // 15 rows, 13 for text
  EXPECT_EQ(ConsoleState.firstShownCell, (rows - 13) * 6);
  Key("PageUp");
  EXPECT_EQ(ConsoleState.scrollOffset, 1);
  EXPECT_EQ(ConsoleState.firstShownCell, (rows - 14) * 6);
  Key("PageDown");
  Key("PageDown");
  EXPECT_EQ(ConsoleState.scrollOffset, 0);
}

TEST_F(ConsoleTest, RowsWrapAtTheColumns) {
  ConsolePrintf("%s", std::string(170, 'a').c_str());  // two full rows and part of one
  EXPECT_EQ(ConsoleState.scrollLimit, 0);
  for (int i = 0; i < 12; ++i) ConsolePrintf("\n");
  EXPECT_EQ(ConsoleState.scrollLimit, 1);  // 14 rows: the first is scrolled out
  EXPECT_EQ(ConsoleState.firstShownCell, 80);
}

TEST(ConsoleLifeTest, CreateOnceAndAnswersWhenMissing) {
  RECT r{1, 2, 3, 4};
  char line[8] = "x";
  EXPECT_EQ(SetConsoleOpen(1, 1), kConsoleNotCreated);
  EXPECT_EQ(IsConsoleOpen(), 0);
  EXPECT_EQ(IsConsoleVisible(), 0);
  EXPECT_EQ(ConsolePrintf("x"), kConsoleNotCreated);
  EXPECT_EQ(ClearConsole(), kConsoleNotCreated);
  EXPECT_EQ(TakeConsoleLine(line, sizeof line), kConsoleNotCreated);
  EXPECT_STREQ(line, "");
  EXPECT_EQ(GetConsoleRect(&r), kConsoleNotCreated);
  EXPECT_EQ(r.right, 0);
  EXPECT_EQ(SetConsoleTextColor(3), kConsoleNotCreated);
  ConsoleKey(13);  // nothing
  EXPECT_EQ(GetConsoleError(), kConsoleNotCreated);

  ASSERT_EQ(CreateConsole(), 0);
  EXPECT_EQ(CreateConsole(), kConsoleAlreadyCreated);
  struct {
    int (*set)(int);
    int value, result;
  } colors[] = {
      {SetConsoleTextColor, 255, 0},        {SetConsoleTextColor, 256, kConsoleBadColor},
      {SetConsoleTextColor, -1, kConsoleBadColor}, {SetConsoleTextBackground, -1, 0},
      {SetConsoleTextBackground, -2, kConsoleBadColor}, {SetConsoleInputColor, 7, 0},
      {SetConsoleBackgroundColor, 300, kConsoleBadColor},
  };
  for (const auto& c : colors) EXPECT_EQ(c.set(c.value), c.result) << c.value;
  SetConsoleBackground(5, 1, 2, 1);
  EXPECT_EQ(SetConsoleBackgroundColor(4), 0);
  EXPECT_EQ(ConsoleState.backgroundImage, -1);  // the colour replaces the image
  DestroyConsole();
  EXPECT_EQ(IsConsoleVisible(), 0);
  EXPECT_EQ(CreateConsole(), 0);  // and again after destruction
  DestroyConsole();
}

}  // namespace
