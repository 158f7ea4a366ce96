// The toolkit's tests: the DirectDraw driver open windowed at 640 x 480 on a
// test window, the toolkit started, input read from a scripted source, a
// log of every event that reaches a callback, and probe widgets made
// through the factory that log every slot the core calls.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "engine/graphics/fonts.h"
#include "engine/graphics/graphics.h"
#include "engine/graphics/image_table.h"
#include "engine/windowkit/gui.h"
#include "engine/windowkit/gui_events.h"
#include "engine/windowkit/widget_tree.h"
#include "platform/hostctl.h"
#include "tests/support/temp_folder.h"
#include "tests/support/test_window.h"
#include "tools/make_skin/skin_writer.h"

// What the scripted input source answers.
struct ScriptedInput {
  int buttons = 0, x = 320, y = 240;
  std::set<int> changed, down;
  uint16_t typed = 0;
};
extern ScriptedInput scriptedInput;

// One event as a callback saw it.
struct LoggedEvent {
  int kind, code;
  intptr_t a, b;
  void* object;
  bool operator==(const LoggedEvent&) const = default;
};
extern std::vector<LoggedEvent> eventLog;
// Logs the event and answers 0.
int LogEvent(int kind, int code, intptr_t a, intptr_t b, void* object, void* user);

// A widget whose slots append "<name>.<slot>" to probeLog. Its type name,
// minimum size, client inset and frame band come from the probe's setup.
struct ProbeSetup {
  std::string name = "probe";
  std::string type = "OBJECT";
  int minWidth = 0, minHeight = 0;
  int clientX = 0, clientY = 0;  // client corner inside the frame; 0: the whole widget
  int createdAnswer = 0;         // HandleMessage (created)
};
extern std::vector<std::string> probeLog;
// The setup the next factory call uses.
extern ProbeSetup nextProbe;

class Probe : public CGUIObject {
 public:
  explicit Probe(const ProbeSetup& setup) : setup_(setup) {}
  ~Probe() override { Log("freed"); }
  void Log(const std::string& slot) { probeLog.push_back(setup_.name + "." + slot); }
  const std::string& Name() const { return setup_.name; }

  void SetText(const char* t) override { Log("SetText"), CGUIObject::SetText(t); }
  void Move(int x, int y) override { Log("Move"), CGUIObject::Move(x, y); }
  void Resize(int w, int h) override { Log("Resize"), CGUIObject::Resize(w, h); }
  void SetStyle(uint32_t s) override { Log("SetStyle"), CGUIObject::SetStyle(s); }
  int HandleMessage(int32_t code, intptr_t a, intptr_t b) override;
  int* GetClientRect(int out[4]) override;
  void GetMinSize(int* w, int* h) override {
    *w = setup_.minWidth;
    *h = setup_.minHeight;
  }
  void DrawFrame(int x, int y, const WidgetDrawInfo& info) override;
  void DrawClient(int x, int y, const WidgetDrawInfo& info) override;
  int HitTest(int x, int y) override;
  void FrameMouseEnter(uint32_t, int, int) override { Log("FrameMouseEnter"); }
  void FrameMouseLeave() override { Log("FrameMouseLeave"); }
  void FrameMouseDown(uint32_t, int, int) override { Log("FrameMouseDown"); }
  void FrameMouseUp(uint32_t, int, int) override { Log("FrameMouseUp"); }
  void FrameMouseMove(uint32_t, int, int) override { Log("FrameMouseMove"); }
  void MouseEnter(uint32_t, int, int) override { Log("MouseEnter"); }
  void MouseLeave() override { Log("MouseLeave"); }
  void MouseDown(uint32_t, int, int) override { Log("MouseDown"); }
  void MouseUp(uint32_t, int, int) override { Log("MouseUp"); }
  void MouseMove(uint32_t, int, int) override { Log("MouseMove"); }
  void KeyDown(KeyCode) override { Log("KeyDown"); }
  void KeyUp(KeyCode) override { Log("KeyUp"); }
  void KeyPress(int) override { Log("KeyPress"); }
  void GotFocus() override { Log("GotFocus"); }
  void LostFocus() override { Log("LostFocus"); }
  const char* GetTypeName() override { return setup_.type.c_str(); }
  void ApplySkin() override { Log("ApplySkin"); }

  // Drawing calls seen, "<name>.frame" or "<name>.client", with their info.
  struct Drawn {
    std::string what;
    int x, y;
    WidgetDrawInfo info;
  };
  static std::vector<Drawn> drawn;

 private:
  ProbeSetup setup_;
};

void MakeProbe(CGUIObject** slot);

// A probe made through the factory with the given setup; null on failure.
CGUIObject* NewProbe(const ProbeSetup& setup, int x, int y, int w, int h, uint32_t style = 0,
                     CGUIObject* parent = nullptr);
// A probe of type "WINDOW" with a 20-pixel title band and 4-pixel sides.
CGUIObject* NewProbeWindow(const std::string& name, int x, int y, int w, int h, uint32_t style = 0,
                           CGUIObject* parent = nullptr);

// The sample skin's layout text as committed.
std::string SampleLayout();

// Fonts and images in use in graphics' tables.
int CountFontsInUse();
int CountImagesInUse();

class GUITest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;
  // The scripted input as ProcessGUIInput will read it, then one pass.
  void Step(int buttons, int x, int y, uint16_t typed = 0);
  // Writes the layout with the sample pieces as an archive; its path.
  std::string WriteSkin(const std::string& layout, const char* name = "SKIN.DAT");
  TempFolder folder_{"windowkit"};
};
