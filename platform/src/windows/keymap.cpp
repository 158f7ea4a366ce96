// SDL scancodes to Windows virtual keys and to set-1 scan codes, the numbers
// that keyboard messages and the keyboard device carry.
#include <SDL.h>

#include "host_internal.h"

// Translates SDL scancodes by two separate routes, one to virtual keys and one to set-1 scan codes
// with an extended flag. Both take contiguous runs of keys by arithmetic or table first and leave
// the rest to a switch, and both return 0 for a key they do not map. Neither keeps state, so they
// can be called in any order. Some keys are told apart by only one of the results: both Enter keys
// give VK_RETURN here, and only the extended flag from HostSet1FromScancode separates them.
int HostVkFromScancode(int sc) {
  if (sc >= SDL_SCANCODE_A && sc <= SDL_SCANCODE_Z) return 'A' + (sc - SDL_SCANCODE_A);
  // SDL numbers the digits 1 to 9 and then 0, while '0' comes before '1' in virtual keys, so 0 is
  // left to the switch.
  if (sc >= SDL_SCANCODE_1 && sc <= SDL_SCANCODE_9) return '1' + (sc - SDL_SCANCODE_1);
  if (sc >= SDL_SCANCODE_F1 && sc <= SDL_SCANCODE_F12) return VK_F1 + (sc - SDL_SCANCODE_F1);
  // SDL also puts keypad 0 after 9, hence the base of VK_NUMPAD0 + 1: keypad 5 gives VK_NUMPAD0 +
  // 5. Num Lock is not consulted, so these keys never turn into Home, End or arrows here.
  if (sc >= SDL_SCANCODE_KP_1 && sc <= SDL_SCANCODE_KP_9) return VK_NUMPAD0 + 1 + (sc - SDL_SCANCODE_KP_1);
  switch (sc) {
    case SDL_SCANCODE_0: return '0';
    case SDL_SCANCODE_RETURN: return VK_RETURN;
    case SDL_SCANCODE_ESCAPE: return VK_ESCAPE;
    case SDL_SCANCODE_BACKSPACE: return VK_BACK;
    case SDL_SCANCODE_TAB: return VK_TAB;
    case SDL_SCANCODE_SPACE: return VK_SPACE;
    // The OEM codes follow key positions as on a US keyboard, so the key for = gives VK_OEM_PLUS
    // whether or not Shift is held.
    case SDL_SCANCODE_MINUS: return VK_OEM_MINUS;
    case SDL_SCANCODE_EQUALS: return VK_OEM_PLUS;
    case SDL_SCANCODE_LEFTBRACKET: return VK_OEM_4;
    case SDL_SCANCODE_RIGHTBRACKET: return VK_OEM_6;
    case SDL_SCANCODE_BACKSLASH: return VK_OEM_5;
    case SDL_SCANCODE_SEMICOLON: return VK_OEM_1;
    case SDL_SCANCODE_APOSTROPHE: return VK_OEM_7;
    case SDL_SCANCODE_GRAVE: return VK_OEM_3;
    case SDL_SCANCODE_COMMA: return VK_OEM_COMMA;
    case SDL_SCANCODE_PERIOD: return VK_OEM_PERIOD;
    case SDL_SCANCODE_SLASH: return VK_OEM_2;
    case SDL_SCANCODE_NONUSBACKSLASH: return VK_OEM_102;
    case SDL_SCANCODE_CAPSLOCK: return VK_CAPITAL;
    case SDL_SCANCODE_PRINTSCREEN: return VK_SNAPSHOT;
    case SDL_SCANCODE_SCROLLLOCK: return VK_SCROLL;
    case SDL_SCANCODE_PAUSE: return VK_PAUSE;
    case SDL_SCANCODE_INSERT: return VK_INSERT;
    case SDL_SCANCODE_HOME: return VK_HOME;
    case SDL_SCANCODE_PAGEUP: return VK_PRIOR;
    case SDL_SCANCODE_DELETE: return VK_DELETE;
    case SDL_SCANCODE_END: return VK_END;
    case SDL_SCANCODE_PAGEDOWN: return VK_NEXT;
    case SDL_SCANCODE_RIGHT: return VK_RIGHT;
    case SDL_SCANCODE_LEFT: return VK_LEFT;
    case SDL_SCANCODE_DOWN: return VK_DOWN;
    case SDL_SCANCODE_UP: return VK_UP;
    case SDL_SCANCODE_NUMLOCKCLEAR: return VK_NUMLOCK;
    case SDL_SCANCODE_KP_DIVIDE: return VK_DIVIDE;
    case SDL_SCANCODE_KP_MULTIPLY: return VK_MULTIPLY;
    case SDL_SCANCODE_KP_MINUS: return VK_SUBTRACT;
    case SDL_SCANCODE_KP_PLUS: return VK_ADD;
    case SDL_SCANCODE_KP_ENTER: return VK_RETURN;
    case SDL_SCANCODE_KP_0: return VK_NUMPAD0;
    case SDL_SCANCODE_KP_PERIOD: return VK_DECIMAL;
    case SDL_SCANCODE_APPLICATION: return VK_APPS;
    // Modifiers come out as their left or right codes. A caller that wants plain VK_CONTROL,
    // VK_SHIFT or VK_MENU has to fold the pair itself.
    case SDL_SCANCODE_LCTRL: return VK_LCONTROL;
    case SDL_SCANCODE_RCTRL: return VK_RCONTROL;
    case SDL_SCANCODE_LSHIFT: return VK_LSHIFT;
    case SDL_SCANCODE_RSHIFT: return VK_RSHIFT;
    case SDL_SCANCODE_LALT: return VK_LMENU;
    case SDL_SCANCODE_RALT: return VK_RMENU;
    case SDL_SCANCODE_LGUI: return VK_LWIN;
    case SDL_SCANCODE_RGUI: return VK_RWIN;
    default: return 0;
  }
}

// Returns the code without its 0xE0 prefix and reports the prefix through extended, which must not
// be null. The flag is written before any return, so it is false for plain and unmapped keys
// alike.
int HostSet1FromScancode(int sc, bool* extended) {
  *extended = false;
  // Indexed by letter, because set-1 codes run along the keyboard rows and not the alphabet: Q, W
  // and E are 0x10, 0x11 and 0x12 but sit at indices 16, 22 and 4.
  static const unsigned char letters[26] = {0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22, 0x23, 0x17,
                                            0x24, 0x25, 0x26, 0x32, 0x31, 0x18, 0x19, 0x10, 0x13,
                                            0x1F, 0x14, 0x16, 0x2F, 0x11, 0x2D, 0x15, 0x2C};
  if (sc >= SDL_SCANCODE_A && sc <= SDL_SCANCODE_Z) return letters[sc - SDL_SCANCODE_A];
  // Here 0 can join the run, as set 1 also places it after 9: it gives 0x02 + 9 = 0x0B.
  if (sc >= SDL_SCANCODE_1 && sc <= SDL_SCANCODE_0) return 0x02 + (sc - SDL_SCANCODE_1);
  // The run stops at F10, 0x44. F11 and F12 have codes elsewhere and are handled in the switch.
  if (sc >= SDL_SCANCODE_F1 && sc <= SDL_SCANCODE_F10) return 0x3B + (sc - SDL_SCANCODE_F1);
  // Sets the flag and passes the code through, so an extended key still fits on one return line.
  auto ext = [extended](int code) {
    *extended = true;
    return code;
  };
  switch (sc) {
    case SDL_SCANCODE_RETURN: return 0x1C;
    case SDL_SCANCODE_ESCAPE: return 0x01;
    case SDL_SCANCODE_BACKSPACE: return 0x0E;
    case SDL_SCANCODE_TAB: return 0x0F;
    case SDL_SCANCODE_SPACE: return 0x39;
    case SDL_SCANCODE_MINUS: return 0x0C;
    case SDL_SCANCODE_EQUALS: return 0x0D;
    case SDL_SCANCODE_LEFTBRACKET: return 0x1A;
    case SDL_SCANCODE_RIGHTBRACKET: return 0x1B;
    case SDL_SCANCODE_BACKSLASH: return 0x2B;
    case SDL_SCANCODE_SEMICOLON: return 0x27;
    case SDL_SCANCODE_APOSTROPHE: return 0x28;
    case SDL_SCANCODE_GRAVE: return 0x29;
    case SDL_SCANCODE_COMMA: return 0x33;
    case SDL_SCANCODE_PERIOD: return 0x34;
    case SDL_SCANCODE_SLASH: return 0x35;
    case SDL_SCANCODE_NONUSBACKSLASH: return 0x56;
    case SDL_SCANCODE_CAPSLOCK: return 0x3A;
    case SDL_SCANCODE_F11: return 0x57;
    case SDL_SCANCODE_F12: return 0x58;
    case SDL_SCANCODE_SCROLLLOCK: return 0x46;
    // Pause and Num Lock share 0x45, and the flag marks Num Lock, as in Windows keyboard messages.
    case SDL_SCANCODE_PAUSE: return 0x45;
    case SDL_SCANCODE_NUMLOCKCLEAR: return ext(0x45);
    case SDL_SCANCODE_PRINTSCREEN: return ext(0x37);
    // The navigation keys reuse the keypad's codes: Home and keypad 7 are both 0x47 and differ
    // only in the flag. Dropping it would merge the two groups.
    case SDL_SCANCODE_INSERT: return ext(0x52);
    case SDL_SCANCODE_HOME: return ext(0x47);
    case SDL_SCANCODE_PAGEUP: return ext(0x49);
    case SDL_SCANCODE_DELETE: return ext(0x53);
    case SDL_SCANCODE_END: return ext(0x4F);
    case SDL_SCANCODE_PAGEDOWN: return ext(0x51);
    case SDL_SCANCODE_RIGHT: return ext(0x4D);
    case SDL_SCANCODE_LEFT: return ext(0x4B);
    case SDL_SCANCODE_DOWN: return ext(0x50);
    case SDL_SCANCODE_UP: return ext(0x48);
    case SDL_SCANCODE_KP_DIVIDE: return ext(0x35);
    case SDL_SCANCODE_KP_MULTIPLY: return 0x37;
    case SDL_SCANCODE_KP_MINUS: return 0x4A;
    case SDL_SCANCODE_KP_PLUS: return 0x4E;
    case SDL_SCANCODE_KP_ENTER: return ext(0x1C);
    case SDL_SCANCODE_KP_7: return 0x47;
    case SDL_SCANCODE_KP_8: return 0x48;
    case SDL_SCANCODE_KP_9: return 0x49;
    case SDL_SCANCODE_KP_4: return 0x4B;
    case SDL_SCANCODE_KP_5: return 0x4C;
    case SDL_SCANCODE_KP_6: return 0x4D;
    case SDL_SCANCODE_KP_1: return 0x4F;
    case SDL_SCANCODE_KP_2: return 0x50;
    case SDL_SCANCODE_KP_3: return 0x51;
    case SDL_SCANCODE_KP_0: return 0x52;
    case SDL_SCANCODE_KP_PERIOD: return 0x53;
    case SDL_SCANCODE_LCTRL: return 0x1D;
    case SDL_SCANCODE_RCTRL: return ext(0x1D);
    case SDL_SCANCODE_LSHIFT: return 0x2A;
    // Right Shift has a code of its own and needs no flag, unlike right Ctrl and right Alt, which
    // repeat the left key's code.
    case SDL_SCANCODE_RSHIFT: return 0x36;
    case SDL_SCANCODE_LALT: return 0x38;
    case SDL_SCANCODE_RALT: return ext(0x38);
    case SDL_SCANCODE_LGUI: return ext(0x5B);
    case SDL_SCANCODE_RGUI: return ext(0x5C);
    case SDL_SCANCODE_APPLICATION: return ext(0x5D);
    // Without the flag 0x2E and 0x30 are the letters C and B. The volume, power and sleep keys
    // have a code here but no virtual key above.
    case SDL_SCANCODE_VOLUMEDOWN: return ext(0x2E);
    case SDL_SCANCODE_VOLUMEUP: return ext(0x30);
    case SDL_SCANCODE_POWER: return ext(0x5E);
    case SDL_SCANCODE_SLEEP: return ext(0x5F);
    default: return 0;
  }
}
