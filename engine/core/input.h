// Input: key codes, key state and the typed-character queue.
//
// KeyCode values run from 0 to 511: a printable key is the character it
// gives without Shift on a United States layout (letters as capitals),
// Backspace, Tab, Enter, Esc and Space are 8, 9, 13, 27 and 32, and the other
// keys have codes from 0x100. Main thread only.
#pragma once

#include <cstdint>

typedef uint16_t KeyCode;

enum : KeyCode {
  kKeyInsert = 0x101,
  kKeyDelete = 0x102,
  kKeyHome = 0x103,
  kKeyEnd = 0x104,
  kKeyPageUp = 0x105,
  kKeyPageDown = 0x106,
  kKeyLeft = 0x108,
  kKeyUp = 0x109,
  kKeyRight = 0x10A,
  kKeyDown = 0x10B,
  kKeyNone = 0xFFFF,
};

struct KeyCodeTable {
  KeyCode codes[256];
  KeyCode operator[](unsigned index) const { return codes[index & 0xFF]; }
};

// KeyCode of each Windows virtual key; kKeyNone where there is no key.
extern const KeyCodeTable VkToKeyCode;

// The typed-character queue: 128 entries, entry 0 the character of the
// current logic step (0 = none).
void PushTypedChar(uint16_t character);
void PopTypedChar();
uint16_t GetLastKeyChar();
