/*
 * Builds a frame widget holding buttons, labels, a check box, radio buttons and scrollbars, then
 * gives them pictures and starting states through messages. BuildDemoControls makes every widget
 * and checks them together before it sends the first message. The picture button's two images are
 * painted in memory by HoledPicture and turned into colour-keyed images by KeyedImage, while the
 * other picture is a cell of the skin.
 */
#include "tools/windowkit_demo/demo_controls.h"

#include <cstdint>
#include <vector>

#include "engine/graphics/driver_table.h"
#include "engine/graphics/pixel_formats.h"
#include "engine/windowkit/gui_button.h"
#include "engine/windowkit/gui_button_check.h"
#include "engine/windowkit/gui_label.h"
#include "engine/windowkit/gui_scrollbar.h"
#include "engine/windowkit/skin.h"
#include "engine/windowkit/widget_tree.h"
#include "tools/make_skin/skin_writer.h"

namespace {

// The pictures' pixels stay with the program while their images live.
struct DemoPictures {
  // BuildDemoControls fills both before KeyedImage hands their data() to the driver. Resizing or
  // reassigning one later could move the buffer its image was made from.
  std::vector<uint8_t> normal, over;
} pictures;

// Gives 32 * 16 * 3 = 1536 bytes, rows without padding, in the given colour but for the hole,
// which gets the skin's key colour.
std::vector<uint8_t> HoledPicture(uint32_t colour) {
  std::vector<uint8_t> pixels(size_t(kDemoPictureW) * kDemoPictureH * 3);
  const DemoRect& hole = kDemoPictureHole;
  for (int y = 0; y < kDemoPictureH; ++y)
    for (int x = 0; x < kDemoPictureW; ++x) {
      // The far edges are left out: columns 12 to 19 and rows 4 to 11 are keyed, column 20 and row
      // 12 are not.
      const bool keyed = x >= hole.x && x < hole.x + hole.w && y >= hole.y && y < hole.y + hole.h;
      const uint32_t c = keyed ? kSkinKeyColour : colour;
      // Three bytes a pixel: the hole's corner (12, 4) starts at byte (4 * 32 + 12) * 3 = 420.
      uint8_t* p = &pixels[size_t((y * kDemoPictureW + x) * 3)];
      // Bits 16 to 23 go first, so 0x112233 is stored as the bytes 11 22 33.
      p[0] = uint8_t(c >> 16);
      p[1] = uint8_t(c >> 8);
      p[2] = uint8_t(c);
    }
  return pixels;
}

// Gives a handle of 1 or more, or a value below 1 when either the image or its key fails, so
// callers need one test for both.
ImageHandle KeyedImage(std::vector<uint8_t>* pixels) {
  const ImageHandle image = GraphicsDriverTable.CreateImageFromPixels(pixels->data(), kGFXFormatRGB24, nullptr,
                                                                      kDemoPictureW, kDemoPictureH, 0, 0, 0);
  if (image < 1) return image;
  // The key is read back from the hole's first pixel, so it follows whatever colour HoledPicture
  // put there; the corner must stay inside the picture.
  if (GraphicsDriverTable.SetImageColorKeyFromPixel(image, kDemoPictureHole.x, kDemoPictureHole.y) != 0) return -1;
  return image;
}

CGUIObject* Control(const char* type, int skin, const char* text, const DemoRect& r, uint32_t style,
                    CGUIObject* parent) {
  return CreateWidget(type, skin, text, r.x, r.y, r.w, r.h, style, parent);
}

}  // namespace

// False means a widget or a keyed image could not be made. The results of the messages are
// dropped, so true does not show that each setting was taken.
bool BuildDemoControls(int skin) {
  const DemoRect& f = kDemoControlsFrame;
  CGUIObject* frame = CreateWidget("FRAME", skin, "Controls", f.x, f.y, f.w, f.h, 0, nullptr);
  if (!frame) return false;
  CGUIObject* push = Control("BUTTON", skin, "Play", kDemoPushButton, kButtonBorder | kStyleTabStop, frame);
  CGUIObject* picture = Control("BUTTON", skin, "", kDemoPictureButton, kButtonPictureMode | kStyleTabStop, frame);
  CGUIObject* pic = Control("PICBUTTON", skin, "", kDemoPicButton, kPicButtonBorder | kStyleTabStop, frame);
  CGUIObject* label = Control("LABEL", skin, "Score 42", kDemoLabel, kLabelBorder, frame);
  CGUIObject* clear = Control("LABEL", skin, "100% clear", kDemoClearLabel, kLabelTransparent | kLabelCentred, frame);
  CGUIObject* check = Control("CHECKBOX", skin, "Sound", kDemoCheckBox, kStyleTabStop, frame);
  // The 0x10 bit puts "Easy" and "Hard" in one group and 0x20 puts "Other" in a second, so
  // checking "Hard" unchecks "Easy" and leaves "Other" alone.
  CGUIObject* easy = Control("RADIOBUTTON", skin, "Easy", kDemoRadioEasy, 0x10 | kStyleTabStop, frame);
  CGUIObject* hard = Control("RADIOBUTTON", skin, "Hard", kDemoRadioHard, 0x10 | kStyleTabStop, frame);
  CGUIObject* other = Control("RADIOBUTTON", skin, "Other", kDemoRadioOther, 0x20 | kStyleTabStop, frame);
  CGUIObject* across = Control("SCROLLBAR", skin, "", kDemoHorizontalBar, kStyleTabStop, frame);
  CGUIObject* down = Control("SCROLLBAR", skin, "", kDemoVerticalBar, kScrollBarVertical | kStyleTabStop, frame);
  if (!push || !picture || !pic || !label || !clear || !check || !easy || !hard || !other || !across || !down)
    return false;
  pictures.normal = HoledPicture(SkinElementColour(kDemoPictureNormal));
  pictures.over = HoledPicture(SkinElementColour(kDemoPictureOver));
  const ImageHandle normal = KeyedImage(&pictures.normal), over = KeyedImage(&pictures.over);
  if (normal < 1 || over < 1) return false;
  (void)SendWidgetMessage(picture, kButtonSetNormalPicture, normal, 0);
  (void)SendWidgetMessage(picture, kButtonSetOverPicture, over, 0);
  const int* cell = GetSkinImageRect(skin, kDemoPicButtonCell);
  // The skin gives a corner and a size, the message takes two corners: a cell {8, 16, 10, 12}
  // becomes {8, 16, 18, 28}.
  const int source[4] = {cell[0], cell[1], cell[0] + cell[2], cell[1] + cell[3]};
  (void)SendWidgetMessage(pic, kPicButtonSetPicture, GetSkinImage(skin, kDemoPicButtonCell),
                          reinterpret_cast<intptr_t>(source));
  (void)SendWidgetMessage(easy, kCheckSetChecked, 1, 0);
  (void)SendWidgetMessage(other, kCheckSetChecked, 1, 0);
  (void)SendWidgetMessage(across, kScrollSetStep, 10, 0);
  (void)SendWidgetMessage(down, kScrollSetRange, 0, 50);
  (void)SendWidgetMessage(down, kScrollSetStep, 5, 0);
  return true;
}
