// The text box through the real input path: typed keys and the mouse go
// through ProcessGUIInput to a focused EDIT on the sample skin (a 5 x 8
// fixed font), and its events are read from a log.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "engine/windowkit/gui_edit.h"
#include "engine/windowkit/gui_edit_bars.h"
#include "engine/windowkit/gui_scrollbar.h"
#include "engine/windowkit/gui_state.h"
#include "engine/windowkit/skin.h"
#include "engine/windowkit/tests/gui_fixture.h"

namespace {

// The box's corner. It is created without a parent, so tests use the same numbers as its place on
// the screen when they aim the mouse.
constexpr int kBoxX = 100, kBoxY = 100;

int vetoLongerThan = -1;  // event 202 refuses texts longer than this (-1: none)

// Logs before it decides, so a refused offer still counts in the log. The argument a is read as
// text for the changing event alone, since other events carry plain numbers there, such as a
// selection start. With a limit of 1, "a" passes and "ab" gets -1, which refuses the edit.
int EditHandler(int kind, int code, intptr_t a, intptr_t b, void* object, void* user) {
  (void)LogEvent(kind, code, a, b, object, user);
  if (code == kEditEventChanging && vetoLongerThan >= 0 &&
      std::strlen(reinterpret_cast<const char*>(a)) > static_cast<size_t>(vetoLongerThan))
    return -1;
  return 0;
}

class EditTest : public GUITest {
 protected:
  // The base SetUp has to run first, because the skin is loaded into a running GUI. The skin must
  // land in slot 0, which the font check in a later test relies on.
  void SetUp() override {
    GUITest::SetUp();
    ASSERT_EQ(LoadSkin(WriteSkin(SampleLayout()).c_str(), 0), 0);
    vetoLongerThan = -1;
  }
  void TearDown() override {
    vetoLongerThan = -1;
    GUITest::TearDown();
  }

  // Gives a box that already has the focus, which puts the caret at the end and selects the whole
  // text. Tests that need another start call Place.
  CGUIEdit* Make(const char* text, uint32_t style = 0, int w = 200, int h = 30) {
    CGUIObject* w0 = CreateWidget("EDIT", 0, text, kBoxX, kBoxY, w, h, style, nullptr);
    EXPECT_NE(w0, nullptr);
    auto* edit = static_cast<CGUIEdit*>(w0);
    // EXPECT_NE does not stop the function, so a failed creation has to leave here before the
    // pointer is used.
    if (!edit) return nullptr;
    (void)SetWidgetEventHandler(edit, EditHandler, nullptr);
    (void)SetWidgetFocus(edit);
    // Drops what the setup itself reported, so counts in a test start from zero even when it makes
    // a second box.
    eventLog.clear();
    return edit;
  }
  // Places caret and selection by the commands, then clears the log.
  void Place(CGUIEdit* edit, int caret, int selStart, int selEnd) {
    // Caret and selection are set by separate messages, and setting the selection does not move
    // the caret. Both are needed for a known start.
    ASSERT_EQ(edit->HandleMessage(kEditSetSelection, selStart, selEnd), 1);
    ASSERT_EQ(edit->HandleMessage(kEditSetCaret, caret, 0), 1);
    eventLog.clear();
  }
  // One input step with a typed character or key code. It repeats the remembered mouse state,
  // since other values would look like a move or a button change.
  void Key(int c) { Step(mouseButtons_, mouseX_, mouseY_, static_cast<uint16_t>(c)); }
  void Type(const char* text) {
    // Goes through unsigned char so that a character above 127 does not turn into a negative key
    // code.
    for (const char* p = text; *p; ++p) Key(static_cast<unsigned char>(*p));
  }
  // Changes a key's held state and marks it as changed, then runs a step without a typed key. The
  // key stays down for later steps until Hold is called with false.
  void Hold(int key, bool down) {
    scriptedInput.changed.insert(key);
    if (down) {
      scriptedInput.down.insert(key);
    } else {
      scriptedInput.down.erase(key);
    }
    Step(mouseButtons_, mouseX_, mouseY_);
  }
  void Mouse(int buttons, int x, int y) {
    mouseButtons_ = buttons;
    mouseX_ = x;
    mouseY_ = y;
    Step(buttons, x, y);
  }
  // The screen x of the middle of character k of the first line.
  static int CharScreenX(const CGUIEdit* edit, int k) {
    int x0 = 0, x1 = 0, y = 0, h = 0;
    (void)edit->GetLayout().GetCharPosition(k, &x0, &y, &h);
    (void)edit->GetLayout().GetCharPosition(k + 1, &x1, &y, &h);
    return kBoxX + 2 + (x0 + x1) / 2;
  }
  static std::vector<int> Codes(int code) {
    std::vector<int> found;
    for (const LoggedEvent& e : eventLog)
      if (e.code == code) found.push_back(static_cast<int>(e.a));
    return found;
  }
  // Returns copies, so the result stays good after eventLog is cleared.
  static std::vector<LoggedEvent> EventsOf(int code) {
    std::vector<LoggedEvent> found;
    for (const LoggedEvent& e : eventLog)
      if (e.code == code) found.push_back(e);
    return found;
  }
  static void ExpectSelection(CGUIEdit* edit, int caret, int selStart, int selEnd) {
    // Starts at -2, a value no test expects, so a message that fails to write its outputs cannot
    // pass by luck.
    int s = -2, e = -2;
    EXPECT_EQ(edit->HandleMessage(kEditGetSelection, reinterpret_cast<intptr_t>(&s), reinterpret_cast<intptr_t>(&e)),
              1);
    EXPECT_EQ(s, selStart);
    EXPECT_EQ(e, selEnd);
    EXPECT_EQ(edit->HandleMessage(kEditGetCaret, 0, 0), caret);
  }

  // The mouse rests at (5, 5), outside the box at (100, 100), until a test moves it.
  int mouseButtons_ = 0, mouseX_ = 5, mouseY_ = 5;
};

TEST_F(EditTest, TypedKeysAreOfferedWholeAndARefusedEditChangesNothing) {
  CGUIEdit* edit = Make("");
  vetoLongerThan = 1;
  // The handler is offered the text as it would become: "a" first, then "ab", which is too long.
  // Both offers are logged, but only the first takes effect.
  Type("ab");
  EXPECT_STREQ(edit->GetText(), "a");
  ExpectSelection(edit, 1, 1, 1);
  std::vector<LoggedEvent> offers = EventsOf(kEditEventChanging);
  ASSERT_EQ(offers.size(), 2u);
  EXPECT_EQ(offers[1].b, 0);

  // A selection is replaced whole; the refused edit keeps caret and selection.
  vetoLongerThan = -1;
  SetWidgetText(edit, "abcdef");
  // Selects "bcd" with the caret at its end. Typing X turns "abcdef" into "aXef" and leaves the
  // caret behind the X at 2.
  Place(edit, 4, 1, 4);
  Type("X");
  EXPECT_STREQ(edit->GetText(), "aXef");
  ExpectSelection(edit, 2, 2, 2);
  // A limit of 0 refuses every text that is not empty, so the Y below cannot get in.
  vetoLongerThan = 0;
  Place(edit, 4, 1, 4);
  Type("Y");
  EXPECT_STREQ(edit->GetText(), "aXef");
  ExpectSelection(edit, 4, 1, 4);
}

TEST_F(EditTest, ASingleLineBoxCutsItsTextAtTheFirstLineBreak) {
  CGUIEdit* single = Make("one\r\ntwo");
  EXPECT_STREQ(single->GetText(), "one");
  CGUIEdit* multi = Make("one\r\ntwo", kEditMultiLine, 200, 60);
  EXPECT_STREQ(multi->GetText(), "one\r\ntwo");
  // Leaving multi-line cuts it too.
  (void)SetWidgetStyle(multi, 0);
  EXPECT_STREQ(multi->GetText(), "one");
}

// The line break counts as two characters. In "one\r\ntwo" the first line starts at 0, the break
// is at 3 and 4, the second line starts at 5 and the text ends at 8. Up from 7 keeps column 2 and
// gives 2, and Down from 1 gives 5 + 1 = 6.
TEST_F(EditTest, NavigationKeysMoveCaretAndSelection) {
  struct Case {
    const char* name;
    const char* text;
    uint32_t style;
    // Where the case starts. For selections made with Shift, the end that did not move stays
    // fixed: from 3, Left twice selects 1 to 3, and Right then brings it back to 2 to 3.
    int caret, selStart, selEnd;
    // Modifier keys held down for the whole case, and below them the keys typed one after another.
    std::vector<int> held;
    std::vector<int> keys;
    int wantCaret, wantStart, wantEnd;
  };
  const std::vector<Case> cases = {
      {"ctrl left stops on the space", "hello world", 0, 11, 11, 11, {kKeyLeftControl}, {kKeyLeft}, 5, 5, 5},
      {"ctrl right stops on the space", "hello world", 0, 0, 0, 0, {kKeyRightControl}, {kKeyRight}, 5, 5, 5},
      {"shift end then shift home", "abcdef", 0, 2, 2, 2, {kKeyLeftShift}, {kKeyEnd}, 6, 2, 6},
      {"shift end then shift home", "abcdef", 0, 2, 2, 2, {kKeyLeftShift}, {kKeyEnd, kKeyHome}, 0, 0, 6},
      {"shift left grows the start", "abcdef", 0, 3, 3, 3, {kKeyLeftShift}, {kKeyLeft, kKeyLeft}, 1, 1, 3},
      {"shift right after shift left shrinks it",
       "abcdef",
       0,
       3,
       3,
       3,
       {kKeyLeftShift},
       {kKeyLeft, kKeyLeft, kKeyRight},
       2,
       2,
       3},
      {"left collapses at the new caret", "abcdef", 0, 4, 1, 4, {}, {kKeyLeft}, 3, 3, 3},
      {"left at the start stays", "abc", 0, 0, 0, 0, {}, {kKeyLeft}, 0, 0, 0},
      {"home on the second line", "one\r\ntwo", kEditMultiLine, 7, 7, 7, {}, {kKeyHome}, 5, 5, 5},
      {"ctrl home in a multi-line box", "one\r\ntwo", kEditMultiLine, 7, 7, 7, {kKeyLeftControl}, {kKeyHome}, 0, 0, 0},
      {"end on the first line is the next line's start", "one\r\ntwo", kEditMultiLine, 1, 1, 1, {}, {kKeyEnd}, 5, 5, 5},
      {"up keeps the column", "one\r\ntwo", kEditMultiLine, 7, 7, 7, {}, {kKeyUp}, 2, 2, 2},
      {"down keeps the column", "one\r\ntwo", kEditMultiLine, 1, 1, 1, {}, {kKeyDown}, 6, 6, 6},
      {"down on the last line goes to the end", "one\r\ntwo", kEditMultiLine, 6, 6, 6, {}, {kKeyDown}, 8, 8, 8},
      {"up on the first line goes to the start", "one\r\ntwo", kEditMultiLine, 2, 2, 2, {}, {kKeyUp}, 0, 0, 0},
      {"shift down selects to the line below",
       "one\r\ntwo",
       kEditMultiLine,
       1,
       1,
       1,
       {kKeyLeftShift},
       {kKeyDown},
       6,
       1,
       6},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CGUIEdit* edit = Make(c.text, c.style, 200, 60);
    Place(edit, c.caret, c.selStart, c.selEnd);
    // Modifiers go down after Place, so the commands run first and the typed keys alone see them.
    // They must be released at the end, as the scripted keyboard lives on into the next case.
    for (int k : c.held) Hold(k, true);
    for (int k : c.keys) Key(k);
    ExpectSelection(edit, c.wantCaret, c.wantStart, c.wantEnd);
    // Every navigation key reports the selection it left.
    ASSERT_EQ(EventsOf(kEditEventSelection).size(), c.keys.size());
    EXPECT_EQ(EventsOf(kEditEventSelection).back().a, c.wantStart);
    EXPECT_EQ(EventsOf(kEditEventSelection).back().b, c.wantEnd);
    for (int k : c.held) Hold(k, false);
    DestroyWidget(edit);
  }
}

TEST_F(EditTest, CommandsClampAndAnswer) {
  CGUIEdit* edit = Make("abcdef");
  // An end of -1 stands for the end of the text, here 6.
  EXPECT_EQ(edit->HandleMessage(kEditSetSelection, 2, -1), 1);
  ExpectSelection(edit, 6, 2, 6);  // the focus put the caret at the end
  // Values out of range are pulled in: -5 becomes 0 and 99 becomes 6.
  EXPECT_EQ(edit->HandleMessage(kEditSetSelection, -5, 99), 1);
  ExpectSelection(edit, 6, 0, 6);
  EXPECT_EQ(edit->HandleMessage(kEditSetSelection, 4, 1), 1);  // the end is at least the start
  ExpectSelection(edit, 6, 4, 4);
  EXPECT_EQ(edit->HandleMessage(kEditSetCaret, 99, 0), 1);
  EXPECT_EQ(edit->HandleMessage(kEditGetCaret, 0, 0), 6);
  int caret = -1;
  // The caret is both returned and written through the pointer when one is given. The call above
  // passes 0 and just gets the return value.
  EXPECT_EQ(edit->HandleMessage(kEditGetCaret, reinterpret_cast<intptr_t>(&caret), 0), 6);
  EXPECT_EQ(caret, 6);
  // A mode of 3 is turned down with -1, while 2 is accepted for the other bar. An unknown message
  // number further down gets -1 too.
  EXPECT_EQ(edit->HandleMessage(kEditSetHBarMode, 3, 0), -1);
  EXPECT_EQ(edit->HandleMessage(kEditSetVBarMode, 2, 0), 1);
  EXPECT_EQ(edit->HandleMessage(kEditGetFont, 0, 0), GetSkinFont(0, 8));
  EXPECT_EQ(edit->HandleMessage(77, 0, 0), -1);
  // The length limit cuts an existing text and the caret with it.
  EXPECT_EQ(edit->HandleMessage(kEditSetMaxLength, 3, 0), 1);
  EXPECT_STREQ(edit->GetText(), "abc");
  EXPECT_EQ(edit->HandleMessage(kEditGetCaret, 0, 0), 3);
  EXPECT_EQ(edit->HandleMessage(kEditSetMaxLength, 0, 0), 1);  // at least one
  EXPECT_STREQ(edit->GetText(), "a");
}

// Counts the offers over the whole run: one for the Backspace, one for the Delete that removes a
// character and one for the Delete at the end, which makes 3. Escape and character 7 must not add
// to that.
TEST_F(EditTest, EditingKeysAndTheirEdges) {
  CGUIEdit* edit = Make("abc");
  Place(edit, 0, 0, 0);
  Key(8);  // Backspace at the start: nothing, not even an offer
  EXPECT_TRUE(EventsOf(kEditEventChanging).empty());
  EXPECT_TRUE(EventsOf(kEditEventSelection).empty());
  EXPECT_STREQ(edit->GetText(), "abc");
  Place(edit, 2, 2, 2);
  Key(8);
  EXPECT_STREQ(edit->GetText(), "ac");
  ExpectSelection(edit, 1, 1, 1);
  Key(kKeyDelete);
  EXPECT_STREQ(edit->GetText(), "a");
  Key(kKeyDelete);  // at the end: offered unchanged
  EXPECT_STREQ(edit->GetText(), "a");
  EXPECT_EQ(EventsOf(kEditEventChanging).size(), 3u);
  Key(27);
  EXPECT_EQ(EventsOf(kEditEventEscape).size(), 1u);
  Key(7);  // a control character is no edit
  EXPECT_EQ(EventsOf(kEditEventChanging).size(), 3u);
}

// Read-only stops the edit before it is offered, so the handler hears nothing of x or Backspace,
// while moving the caret still reports its selection.
TEST_F(EditTest, AReadOnlyBoxStillMovesAndReports) {
  CGUIEdit* edit = Make("abc");
  EXPECT_EQ(edit->HandleMessage(kEditSetReadOnly, 1, 0), 1);
  Place(edit, 3, 3, 3);
  Key(kKeyLeft);
  ExpectSelection(edit, 2, 2, 2);
  ASSERT_EQ(EventsOf(kEditEventSelection).size(), 1u);
  Type("x");
  Key(8);
  EXPECT_STREQ(edit->GetText(), "abc");
  EXPECT_TRUE(EventsOf(kEditEventChanging).empty());
}

// Enter alone raises the event in both kinds of box. In a multi-line box Ctrl with Enter breaks
// the line instead, and holding Shift as well turns it back into the event.
TEST_F(EditTest, EnterRaisesItsEventOrBreaksTheLine) {
  CGUIEdit* single = Make("ab");
  Place(single, 1, 1, 1);
  Key('\r');
  EXPECT_EQ(EventsOf(kEditEventEnter).size(), 1u);
  EXPECT_STREQ(single->GetText(), "ab");

  CGUIEdit* multi = Make("ab", kEditMultiLine, 200, 60);
  Place(multi, 1, 1, 1);
  Key('\r');
  EXPECT_EQ(EventsOf(kEditEventEnter).size(), 1u);
  EXPECT_STREQ(multi->GetText(), "ab");
  Hold(kKeyLeftControl, true);
  eventLog.clear();
  Key('\r');
  EXPECT_STREQ(multi->GetText(), "a\r\nb");
  // The break is stored as two characters, so the caret goes from 1 to 3.
  ExpectSelection(multi, 3, 3, 3);
  EXPECT_TRUE(EventsOf(kEditEventEnter).empty());
  Hold(kKeyRightShift, true);
  Key('\r');
  EXPECT_EQ(EventsOf(kEditEventEnter).size(), 1u);
  EXPECT_STREQ(multi->GetText(), "a\r\nb");
  Hold(kKeyRightShift, false);
  Hold(kKeyLeftControl, false);
}

// Without the bar the text gets 200 - 2 * 2 = 196 pixels. The bar takes 16 of them, which leaves
// 180 and puts its left edge at 200 - 16 = 184. The two widths depend on each other, so the text
// must wrap again whenever the bar comes or goes.
TEST_F(EditTest, TheVerticalBarAppearsWhenNeededAndTheTextReWraps) {
  CGUIEdit* edit = Make("", kEditMultiLine | kEditWordWrap, 200, 40);
  CGUIObject* bar = edit->GetVerticalBar();
  ASSERT_NE(bar, nullptr);
  EXPECT_FALSE(bar->IsVisible());
  EXPECT_EQ(edit->GetLayout().GetWrapWidth(), 196);
  std::string text;
  // Makes 300 characters. At 5 pixels each that is 1500 pixels, or at least nine lines of 180, far
  // more than a box 40 high can show.
  for (int i = 0; i < 30; ++i) text += "word word ";
  SetWidgetText(edit, text.c_str());
  ASSERT_EQ(edit->HandleMessage(kEditSetCaret, 9999, 0), 1);
  EXPECT_TRUE(bar->IsVisible());
  EXPECT_EQ(edit->GetLayout().GetWrapWidth(), 180);
  EXPECT_EQ(bar->GetX(), 184);
  EXPECT_EQ(bar->GetHeight(), 40);
  EXPECT_LE(edit->GetLayout().GetMaxLineWidth(), 180);
  EXPECT_FALSE(edit->GetHorizontalBar()->IsVisible());
  // The caret at the end is scrolled into view.
  EXPECT_GT(GetBarPos(bar), 0);
  SetWidgetText(edit, "short");
  EXPECT_FALSE(bar->IsVisible());
  EXPECT_EQ(edit->GetLayout().GetWrapWidth(), 196);
}

TEST_F(EditTest, ABarHandsNavigationKeysBackToTheBox) {
  CGUIEdit* edit = Make("abcdef", kEditMultiLine | kEditWordWrap, 200, 40);
  // Keeps the bar visible although the short text does not need it, so that it can take the focus.
  ASSERT_EQ(edit->HandleMessage(kEditSetVBarMode, kBarAlways, 0), 1);
  Place(edit, 3, 3, 3);
  ASSERT_TRUE(edit->GetVerticalBar()->IsVisible());
  ASSERT_EQ(SetWidgetFocus(edit->GetVerticalBar()), 0);
  Key(kKeyLeft);
  Step(0, mouseX_, mouseY_);  // the bar's typed-key event is posted
  EXPECT_EQ(GetWidgetFocus(), edit);
  // Taking the focus selected everything; Left then left the end.
  ExpectSelection(edit, 5, 5, 5);
}

// Checks the caret the GUI draws, held in GUIState, and not the offset within the text, which
// stays at 0 throughout.
TEST_F(EditTest, ScrollingByTheBarPlacesTheCaretAgain) {
  std::string text;
  for (int i = 0; i < 30; ++i) text += "word word ";
  CGUIEdit* edit = Make(text.c_str(), kEditMultiLine | kEditWordWrap, 200, 40);
  Place(edit, 0, 0, 0);
  CGUIObject* bar = edit->GetVerticalBar();
  ASSERT_TRUE(bar->IsVisible());
  EXPECT_EQ(GUIState.caretY, kBoxY + 1);
  const int heightBefore = GUIState.caretHeight;
  // The bar moves one pixel line and tells its owner: the caret, still at
  // offset 0, moves up with the text and is cut to what shows.
  SetBarPos(bar, 1);
  (void)DeliverWidgetEvent(bar, kEventScrolled, 1, 0);
  // Scrolled by one, the line's top would be at kBoxY, just above the visible text. The caret
  // therefore keeps its top at kBoxY + 1 and loses one pixel of height.
  EXPECT_EQ(GUIState.caretY, kBoxY + 1);
  EXPECT_EQ(GUIState.caretHeight, heightBefore - 1);
}

// The press at character 1 sets the anchor, and each drag selects from there. Dragging right takes
// in the character under the mouse, so character 3 gives 1 to 4. Dragging left of the anchor goes
// to that character's start, which gives 0 to 1.
TEST_F(EditTest, MouseSelectsFromThePressAndClampsPastTheEnd) {
  CGUIEdit* edit = Make("abcdef");
  Mouse(1, CharScreenX(edit, 1), kBoxY + 4);
  ExpectSelection(edit, 1, 1, 1);
  Mouse(1, CharScreenX(edit, 3), kBoxY + 4);
  ExpectSelection(edit, 4, 1, 4);
  Mouse(1, CharScreenX(edit, 0), kBoxY + 4);
  ExpectSelection(edit, 0, 0, 1);
  // Past the line's end the selection stops at the text's end.
  Mouse(1, kBoxX + 190, kBoxY + 4);
  ExpectSelection(edit, 6, 1, 6);
  Mouse(0, kBoxX + 190, kBoxY + 4);
  Step(0, kBoxX + 190, kBoxY + 4);  // delivers the posted click
  std::vector<LoggedEvent> clicks = EventsOf(kEventClick);
  ASSERT_EQ(clicks.size(), 1u);
  // The click carries the point inside the box: 290 - 100 = 190 and 104 - 100 = 4.
  EXPECT_EQ(clicks[0].a, PackGUIPoint(190, 4));
  // A press left of the text area anchors nothing: a drag then keeps the
  // selection, and Backspace edits inside the text.
  Mouse(1, kBoxX + 1, kBoxY + 4);
  Mouse(1, CharScreenX(edit, 3), kBoxY + 4);
  // The press at 1 lies within the 2 pixels before the text. The drag to character 3 does not
  // select 3 or 4, and the caret is still at 6, so Backspace takes the f.
  ExpectSelection(edit, 6, 6, 6);
  Mouse(0, CharScreenX(edit, 3), kBoxY + 4);
  Key(8);
  EXPECT_STREQ(edit->GetText(), "abcde");
}

TEST_F(EditTest, TheCaretFollowsTheFocus) {
  CGUIEdit* edit = Make("abc");
  ExpectSelection(edit, 3, 0, 3);  // the focus selects everything
  // With no widget in focus a typed key has no receiver, and the box's text stays as it was.
  ASSERT_EQ(SetWidgetFocus(nullptr), 0);
  Key('x');
  EXPECT_STREQ(edit->GetText(), "abc");
}

}  // namespace
