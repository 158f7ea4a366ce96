// The virtual-key to KeyCode table.
#include "engine/core/input.h"
#include "platform/win32.h"

namespace {

// One key whose code cannot be worked out from its virtual key by a fixed offset.
struct VkPair {
  uint8_t vk;
  KeyCode code;
};

constexpr VkPair kVkPairs[] = {
    {VK_BACK, 0x008},     {VK_TAB, 0x009},      {VK_RETURN, 0x00D},   {VK_ESCAPE, 0x01B},    {VK_SPACE, 0x020},
    {VK_INSERT, 0x101},   {VK_DELETE, 0x102},   {VK_HOME, 0x103},     {VK_END, 0x104},       {VK_PRIOR, 0x105},
    {VK_NEXT, 0x106},     {VK_LEFT, 0x108},     {VK_UP, 0x109},       {VK_RIGHT, 0x10A},     {VK_DOWN, 0x10B},
    {VK_SNAPSHOT, 0x110}, {VK_SCROLL, 0x112},   {VK_PAUSE, 0x113},    {VK_CAPITAL, 0x126},   {VK_LWIN, 0x127},
    {VK_RWIN, 0x128},     {VK_APPS, 0x129},     {VK_MULTIPLY, 0x13A}, {VK_ADD, 0x13B},       {VK_DECIMAL, 0x13C},
    {VK_SUBTRACT, 0x13D}, {VK_DIVIDE, 0x13F},   {VK_NUMLOCK, 0x141},
};

constexpr KeyCodeTable BuildVkTable() {
  KeyCodeTable t{};
  // Slots that nothing below fills keep 0xFFFF, which lies outside the 0 to 511 range of real
  // codes.
  for (KeyCode& c : t.codes) c = kKeyNone;
  for (int d = 0; d < 10; ++d) t.codes['0' + d] = KeyCode('0' + d);
  for (int l = 0; l < 26; ++l) t.codes['A' + l] = KeyCode('A' + l);
  // The keypad digits get codes apart from the top row: VK_NUMPAD0 + 7 gives 0x137, while '7'
  // gives 0x37.
  for (int n = 0; n < 10; ++n) t.codes[VK_NUMPAD0 + n] = KeyCode(0x130 + n);
  for (int f = 0; f < 12; ++f) t.codes[VK_F1 + f] = KeyCode(0x150 + f);
  for (const VkPair& p : kVkPairs) t.codes[p.vk] = p.code;
  return t;
}

}  // namespace

// The initializer is a constant expression, so the table is filled before constructors of global
// objects could read it.
const KeyCodeTable VkToKeyCode = BuildVkTable();
