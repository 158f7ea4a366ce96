// CGUIObject: the base class of every widget, and the event and drawing
// records that its virtual operations (slots) receive.
//
// Rules of this interface:
// - The toolkit core drives every widget only through these slots and the
//   type name; it never looks inside a subclass. The slots keep their order
//   (SetText first, GetSkinElement last).
// - Message and event arguments are pointer-sized (intptr_t): some carry
//   pointers. Mouse points travel packed as (y & 0xFFFF) << 16 | (x & 0xFFFF)
//   and are unpacked with their signs (PackGUIPoint, UnpackGUIPointX/Y).
// - Widgets are plain heap objects owned by the toolkit: a program makes
//   them with CreateWidget (its factory allocating its own classes with new)
//   and ends them with DestroyWidget (widget_tree.h), never with delete.
// - Fields follow the toolkit's record: x and y are screen coordinates for a
//   WINDOW and relative to the parent's client corner for every other
//   widget; width and height include the frame.
#pragma once

#include <cstdint>

#include "engine/graphics/driver_slots.h"
#include "engine/input/input.h"

class CGUIObject;

// Kind 2: a widget event (object is the widget); kind 1: a toolkit event
// (object is what raised it). The answer matters only where an event says so.
typedef int (*GUIEventHandler)(int kind, int code, intptr_t a, intptr_t b, void* object, void* user);

// What DrawFrame and DrawClient receive beside the screen position.
struct WidgetDrawInfo {
  int clipX, clipY, clipWidth, clipHeight;  // already inside every enclosing clip
  uint32_t flags;                           // WidgetDrawFlags
  float opacity;                            // 0..1
};

enum WidgetDrawFlags : uint32_t {
  kDrawDisabled = 1,      // the widget or an enclosing one is not enabled
  kDrawActiveWindow = 2,  // inside the active top-level window
  kDraw3DPass = 4,        // the 3D driver's second pass (after the children)
};

// Style bits every class shares; the rest belong to the classes.
enum WidgetStyle : uint32_t {
  kStyleAlwaysInFront = 0x100,  // WINDOW: in front of the windows without it
  kStyleModal = 0x400,          // WINDOW: modal for its parent window
  kStyleBorder = 1u << 29,      // draw a skin border
  kStyleTabStop = 1u << 31,
};

// Messages handed to HandleMessage; negative as int32_t. Every other
// negative code is free for a class's own posted messages.
enum WidgetMessage : int32_t {
  kMessageCreated = static_cast<int32_t>(0x80000001u),       // a negative answer refuses the creation
  kMessageDestroying = static_cast<int32_t>(0x80000002u),
  kMessageMenuBarItemAt = static_cast<int32_t>(0x80000003u),  // a, b: a frame point; the item or -1
  kMessageMenuBarItemRect = static_cast<int32_t>(0x80000004u),
  kMessageOpenMenuBarItem = static_cast<int32_t>(0xC0000001u),
};

constexpr intptr_t PackGUIPoint(int x, int y) {
  return static_cast<intptr_t>((static_cast<uint32_t>(y) & 0xFFFFu) << 16 | (static_cast<uint32_t>(x) & 0xFFFFu));
}
constexpr int UnpackGUIPointX(intptr_t a) { return static_cast<int16_t>(static_cast<uint16_t>(a & 0xFFFF)); }
constexpr int UnpackGUIPointY(intptr_t a) { return static_cast<int16_t>(static_cast<uint16_t>((a >> 16) & 0xFFFF)); }

class CGUIObject {
 public:
  CGUIObject();
  CGUIObject(const CGUIObject&) = delete;
  CGUIObject& operator=(const CGUIObject&) = delete;
  // Each class releases what it owns; the base releases the text.
  virtual ~CGUIObject();

  // ---- slots, in their order ----
  virtual void SetText(const char* text);
  virtual void SetRect(int x, int y, int width, int height);
  virtual void Move(int x, int y);
  virtual void Resize(int width, int height);
  virtual void SizeToImage(ImageHandle image);
  virtual void SetStyle(uint32_t style);
  virtual void SetOpacity(float opacity);
  virtual void SetEnabled(int enabled);
  virtual void SetVisible(int visible);
  virtual void SetColours(const uint32_t colours[16]);
  virtual int HandleMessage(int32_t code, intptr_t a, intptr_t b);
  virtual int* GetClientRect(int out[4]);
  virtual void GetMinSize(int* width, int* height);
  virtual void DrawFrame(int x, int y, const WidgetDrawInfo& info);
  virtual void DrawClient(int x, int y, const WidgetDrawInfo& info);
  // 1 client, 0 outside, above 1 a frame part of the class.
  virtual int HitTest(int x, int y);
  virtual void FrameMouseEnter(uint32_t buttons, int x, int y);
  virtual void FrameMouseLeave();
  virtual void FrameMouseDown(uint32_t button, int x, int y);
  virtual void FrameMouseUp(uint32_t button, int x, int y);
  virtual void FrameMouseMove(uint32_t buttons, int x, int y);
  virtual void MouseEnter(uint32_t buttons, int x, int y);
  virtual void MouseLeave();
  virtual void MouseDown(uint32_t button, int x, int y);
  virtual void MouseUp(uint32_t button, int x, int y);
  virtual void MouseMove(uint32_t buttons, int x, int y);
  virtual void KeyDown(KeyCode code);
  virtual void KeyUp(KeyCode code);
  virtual void KeyPress(int character);
  virtual void GotFocus();
  virtual void LostFocus();
  virtual const char* GetTypeName();
  virtual void Animate();
  virtual void ApplySkin();
  // Only BUTTON and the SCROLLBAR family answer; -1 elsewhere.
  virtual int GetSkinElement(int part, uint32_t flags, int state);

  // ---- plain members ----
  const char* GetText() const { return m_text ? m_text : ""; }
  int GetTextLength() const;
  int GetX() const { return m_x; }
  int GetY() const { return m_y; }
  int GetWidth() const { return m_width; }
  int GetHeight() const { return m_height; }
  uint32_t GetStyle() const { return m_style; }
  float GetOpacity() const { return m_opacity; }
  int IsEnabled() const { return m_enabled; }
  int IsVisible() const { return m_visible; }
  uint32_t* GetColours() { return m_colours; }
  void SetEventHandler(GUIEventHandler handler, void* user) {
    m_callback = handler;
    m_user = user;
  }

  // ---- fields ----
  int32_t m_x = 0, m_y = 0, m_width = 0, m_height = 0;
  int32_t m_enabled = 1, m_visible = 1;
  uint32_t m_style = 0;
  char* m_text = nullptr;
  uint32_t m_colours[16] = {};
  float m_opacity = 100.0f;
  // Siblings run from front to back; the core keeps the links.
  CGUIObject* m_next = nullptr;
  CGUIObject* m_prev = nullptr;
  CGUIObject* m_parent = nullptr;
  CGUIObject* m_firstChild = nullptr;
  int32_t m_skin = 0;
  GUIEventHandler m_callback = nullptr;
  void* m_user = nullptr;
  // WINDOW and DESKTOP: the widget that last had the focus inside it.
  CGUIObject* m_rememberedFocus = nullptr;
  // The core's own: set once destruction has begun, and the chain of
  // widgets whose memory waits for the outermost toolkit call to return.
  int32_t m_dying = 0;
  CGUIObject* m_nextDoomed = nullptr;
};

// The answer of a HandleMessage to a code it does not handle: 0 for the
// created and destroying messages, -1 for the rest.
[[nodiscard]] int DefaultMessageResult(int32_t code, intptr_t a, intptr_t b);
