/*
 * Supplies the behaviour a widget has until its class overrides a slot: it stores geometry, style,
 * state and text, and answers input and drawing with nothing. SetRect, SizeToImage and SetStyle go
 * through the virtual Move and Resize, so a subclass that overrides those sees these changes too.
 * Moves, size changes and style changes are posted as widget events after the fields are stored.
 */
#include "engine/windowkit/gui_object.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "engine/graphics/image_table.h"
#include "engine/windowkit/gui_events.h"

CGUIObject::CGUIObject() = default;

CGUIObject::~CGUIObject() { std::free(m_text); }

void CGUIObject::SetText(const char* text) {
  std::free(m_text);
  m_text = nullptr;
  // Null removes the text, and GetText then answers an empty string.
  if (text == nullptr) return;
  const size_t size = std::strlen(text) + 1;
  // A copy that cannot be made leaves the widget without text.
  m_text = static_cast<char*>(std::malloc(size));
  if (m_text) std::memcpy(m_text, text, size);
}

void CGUIObject::SetRect(int x, int y, int width, int height) {
  Move(x, y);
  Resize(width, height);
}

void CGUIObject::Move(int x, int y) {
  m_x = x;
  m_y = y;
  (void)PostWidgetEvent(this, kEventMoved, x, y);
}

void CGUIObject::Resize(int width, int height) {
  m_width = width;
  m_height = height;
  // Starting from the requested size means that an override which leaves a value alone sets no
  // minimum for it. A request of 10x50 against a minimum of 20x20 becomes 20x50, and the event
  // carries that.
  int minWidth = width, minHeight = height;
  GetMinSize(&minWidth, &minHeight);
  if (m_width < minWidth) m_width = minWidth;
  if (m_height < minHeight) m_height = minHeight;
  (void)PostWidgetEvent(this, kEventResized, m_width, m_height);
}

void CGUIObject::SizeToImage(ImageHandle image) {
  // Without a usable image the widget keeps its size.
  if (image < 1) return;
  GFXImageInfo info{};
  if (GetImageInfo(image, &info) < 0) return;
  Resize(static_cast<int>(info.width), static_cast<int>(info.height));
}

void CGUIObject::SetStyle(uint32_t style) {
  m_style = style;
  (void)PostWidgetEvent(this, kEventStyleChanged, static_cast<intptr_t>(style), 0);
  // The minimum can depend on the style, as with a border, so the present size is checked against
  // it again.
  Resize(m_width, m_height);
}

void CGUIObject::SetOpacity(float opacity) {
  // NaN fails both comparisons, so it needs its own test. The range is 0 to 100 here, while
  // WidgetDrawInfo carries 0 to 1.
  if (std::isnan(opacity) || opacity < 0.0f) opacity = 0.0f;
  if (opacity > 100.0f) opacity = 100.0f;
  m_opacity = opacity;
}

void CGUIObject::SetEnabled(int enabled) { m_enabled = enabled; }
void CGUIObject::SetVisible(int visible) { m_visible = visible; }
void CGUIObject::SetColours(const uint32_t colours[16]) {
  if (colours) std::memcpy(m_colours, colours, sizeof m_colours);
}
int CGUIObject::HandleMessage(int32_t, intptr_t, intptr_t) { return 0; }

int* CGUIObject::GetClientRect(int out[4]) {
  out[0] = 0;
  out[1] = 0;
  out[2] = m_width;
  out[3] = m_height;
  return out;
}

void CGUIObject::GetMinSize(int* width, int* height) {
  *width = 0;
  *height = 0;
}

void CGUIObject::DrawFrame(int, int, const WidgetDrawInfo&) {}
void CGUIObject::DrawClient(int, int, const WidgetDrawInfo&) {}
// The right and bottom edges lie outside: a widget 10 wide is hit from 0 to 9.
int CGUIObject::HitTest(int x, int y) { return x >= 0 && x < m_width && y >= 0 && y < m_height ? 1 : 0; }
void CGUIObject::FrameMouseEnter(uint32_t, int, int) {}
void CGUIObject::FrameMouseLeave() {}
void CGUIObject::FrameMouseDown(uint32_t, int, int) {}
void CGUIObject::FrameMouseUp(uint32_t, int, int) {}
void CGUIObject::FrameMouseMove(uint32_t, int, int) {}
void CGUIObject::MouseEnter(uint32_t, int, int) {}
void CGUIObject::MouseLeave() {}
void CGUIObject::MouseDown(uint32_t, int, int) {}
void CGUIObject::MouseUp(uint32_t, int, int) {}
void CGUIObject::MouseMove(uint32_t, int, int) {}
void CGUIObject::KeyDown(KeyCode) {}
void CGUIObject::KeyUp(KeyCode) {}
void CGUIObject::KeyPress(int) {}
void CGUIObject::GotFocus() {}
void CGUIObject::LostFocus() {}
const char* CGUIObject::GetTypeName() { return "OBJECT"; }
void CGUIObject::Animate() {}
void CGUIObject::ApplySkin() {}
int CGUIObject::GetSkinElement(int, uint32_t, int) { return -1; }

int CGUIObject::GetTextLength() const { return m_text ? static_cast<int>(std::strlen(m_text)) : 0; }

int DefaultMessageResult(int32_t code, intptr_t, intptr_t) {
  return code == kMessageCreated || code == kMessageDestroying ? 0 : -1;
}
