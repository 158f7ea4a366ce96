/*
 * Runs the toolkit one pass at a time from global script state and collects what happens in global
 * logs. SetUp opens the graphics driver and installs the scripted input functions before InitGUI,
 * and TearDown shuts the toolkit down before graphics. Step fills the script and runs one input
 * pass, during which LogEvent adds to eventLog and probe slots to probeLog. NewProbe hands its
 * setup over through the global nextProbe, because the factory function receives nothing but the
 * output slot.
 */
#include "engine/windowkit/tests/gui_fixture.h"

#include <cstdio>

#include "engine/windowkit/tests/forwarding_recorder.h"

ScriptedInput scriptedInput;
std::vector<LoggedEvent> eventLog;
std::vector<std::string> probeLog;
ProbeSetup nextProbe;
std::vector<Probe::Drawn> Probe::drawn;

namespace {

int ScriptButtons() { return scriptedInput.buttons; }
int ScriptX() { return scriptedInput.x; }
int ScriptY() { return scriptedInput.y; }
int ScriptChanged(KeyCode code) { return scriptedInput.changed.count(code) ? 1 : 0; }
int ScriptDown(KeyCode code) { return scriptedInput.down.count(code) ? 1 : 0; }
uint16_t ScriptTyped() { return scriptedInput.typed; }

const GUIInputSource kScripted{ScriptButtons, ScriptX, ScriptY, ScriptChanged, ScriptDown, ScriptTyped};

std::string MessageName(int32_t code) {
  if (code == kMessageCreated) return "Created";
  if (code == kMessageDestroying) return "Destroying";
  char text[32];
  std::snprintf(text, sizeof text, "Message%d", code);
  return text;
}

}  // namespace

int LogEvent(int kind, int code, intptr_t a, intptr_t b, void* object, void*) {
  eventLog.push_back({kind, code, a, b, object});
  return 0;
}

// The setup's createdAnswer lets a test choose the answer to the created message; other codes
// answer 0.
int Probe::HandleMessage(int32_t code, intptr_t, intptr_t) {
  Log(MessageName(code));
  return code == kMessageCreated ? setup_.createdAnswer : 0;
}

// The result is x, y, width and height. A 100 x 80 window probe with clientX 4 and clientY 20
// gives 4, 20, 92, 56: the bottom band is as thick as the sides.
int* Probe::GetClientRect(int out[4]) {
  out[0] = setup_.clientX;
  out[1] = setup_.clientY;
  out[2] = m_width - 2 * setup_.clientX;
  out[3] = m_height - setup_.clientY - setup_.clientX;
  return out;
}

// Answers 0 outside, 2 in the title band, 3 on the border and 1 in the client area. The title band
// is tested first, so the upper corners answer 2, not 3.
int Probe::HitTest(int x, int y) {
  if (x < 0 || y < 0 || x >= m_width || y >= m_height) return 0;
  if (y < setup_.clientY) return 2;
  if (setup_.clientX > 0 && (x < setup_.clientX || x >= m_width - setup_.clientX || y >= m_height - setup_.clientX))
    return 3;
  return 1;
}

void Probe::DrawFrame(int x, int y, const WidgetDrawInfo& info) { drawn.push_back({Name() + ".frame", x, y, info}); }
void Probe::DrawClient(int x, int y, const WidgetDrawInfo& info) {
  drawn.push_back({Name() + ".client", x, y, info});
}

void MakeProbe(CGUIObject** slot) { *slot = new Probe(nextProbe); }

CGUIObject* NewProbe(const ProbeSetup& setup, int x, int y, int w, int h, uint32_t style, CGUIObject* parent) {
  nextProbe = setup;
  return CreateWidget(kFactoryTypeName, 0, MakeProbe, x, y, w, h, style, parent);
}

CGUIObject* NewProbeWindow(const std::string& name, int x, int y, int w, int h, uint32_t style,
                           CGUIObject* parent) {
  ProbeSetup setup;
  setup.name = name;
  setup.type = "WINDOW";
  setup.clientX = 4;
  setup.clientY = 20;
  return NewProbe(setup, x, y, w, h, style, parent);
}

std::string SampleLayout() {
  std::ifstream in(RUKALDO_SOURCE_DIR "/data/skin/LAYOUT.INF", std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

int CountFontsInUse() {
  int n = 0;
  for (FontHandle f = 1; f <= kFontSlotCount; ++f) n += GetFontRecord(f) != nullptr;
  return n;
}

int CountImagesInUse() {
  int n = 0;
  for (int i = 0; i < 1024; ++i) {
    const GFXImage* record = GetImageRecordAt(i);
    // The record can be null, so it is tested before its flags are read.
    n += record && (record->flags & kImageFlagInUse) != 0;
  }
  return n;
}

void GUITest::SetUp() {
  HostResetDirectDraw();
  ASSERT_TRUE(OpenTestWindow());
  const GraphicsImports imports{GetTestWindow, nullptr, nullptr};
  SetGraphicsImports(&imports);
  ASSERT_EQ(InitGraphics(kGraphicsDirectDraw, 640, 480, 16, GFXWindowed), 0);
  // The script and the logs are globals that outlive a test, so they are emptied before InitGUI
  // starts the toolkit.
  scriptedInput = ScriptedInput{};
  SetGUIInputSource(&kScripted);
  eventLog.clear();
  probeLog.clear();
  Probe::drawn.clear();
  ASSERT_EQ(InitGUI(0), 0);
}

void GUITest::TearDown() {
  RemoveForwardingRecorder();
  ShutdownGUI();
  SetGUIInputSource(nullptr);
  ShutdownGraphics();
  SetGraphicsImports(nullptr);
  CloseTestWindow();
}

// The changed keys and the typed code last for one pass, or the next Step would report them again.
// Held keys in scriptedInput.down stay until the test removes them.
void GUITest::Step(int buttons, int x, int y, uint16_t typed) {
  scriptedInput.buttons = buttons;
  scriptedInput.x = x;
  scriptedInput.y = y;
  scriptedInput.typed = typed;
  EXPECT_EQ(ProcessGUIInput(0), 0);
  scriptedInput.changed.clear();
  scriptedInput.typed = 0;
}

std::string GUITest::WriteSkin(const std::string& layout, const char* name) {
  std::vector<uint8_t> bytes;
  EXPECT_EQ(BuildSkinArchive(layout, &bytes), 0);
  return folder_.Write(name, bytes);
}
