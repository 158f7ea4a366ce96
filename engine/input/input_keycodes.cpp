// The virtual-key to KeyCode table.
#include "engine/input/input.h"
#include "platform/win32.h"

namespace {

struct VkPair {
  uint8_t vk;
  KeyCode code;
};

// Keys whose codes follow no run that BuildVkTable can count through.
constexpr VkPair kVkPairs[] = {
    {VK_BACK, 0x008},     {VK_TAB, 0x009},      {VK_RETURN, 0x00D},   {VK_ESCAPE, 0x01B},    {VK_SPACE, 0x020},
    {VK_INSERT, 0x101},   {VK_DELETE, 0x102},   {VK_HOME, 0x103},     {VK_END, 0x104},       {VK_PRIOR, 0x105},
    {VK_NEXT, 0x106},     {VK_LEFT, 0x108},     {VK_UP, 0x109},       {VK_RIGHT, 0x10A},     {VK_DOWN, 0x10B},
    {VK_SNAPSHOT, 0x110}, {VK_SCROLL, 0x112},   {VK_PAUSE, 0x113},    {VK_CAPITAL, 0x126},   {VK_LWIN, 0x127},
    {VK_RWIN, 0x128},     {VK_APPS, 0x129},     {VK_MULTIPLY, 0x13A}, {VK_ADD, 0x13B},       {VK_DECIMAL, 0x13C},
    {VK_SUBTRACT, 0x13D}, {VK_DIVIDE, 0x13F},   {VK_NUMLOCK, 0x141},
};

// Every entry starts as kKeyNone, then the runs are filled, then the single pairs. The pairs come
// last and would win over a run that covers the same key.
constexpr KeyCodeTable BuildVkTable() {
  KeyCodeTable t{};
  for (KeyCode& c : t.codes) c = kKeyNone;
  // Virtual-key numbers of digits and capital letters equal their ASCII codes, and so do the
  // KeyCodes.
  for (int d = 0; d < 10; ++d) t.codes['0' + d] = KeyCode('0' + d);
  for (int l = 0; l < 26; ++l) t.codes['A' + l] = KeyCode('A' + l);
  // The keypad digits have codes of their own: VK_NUMPAD0 + 5 becomes 0x135, while the 5 of the
  // top row stays '5'.
  for (int n = 0; n < 10; ++n) t.codes[VK_NUMPAD0 + n] = KeyCode(0x130 + n);
  for (int f = 0; f < 12; ++f) t.codes[VK_F1 + f] = KeyCode(0x150 + f);
  for (const VkPair& p : kVkPairs) t.codes[p.vk] = p.code;
  return t;
}

}  // namespace

// The builder is constexpr, so the table is ready before any start-up code runs.
const KeyCodeTable VkToKeyCode = BuildVkTable();

// ---- DirectInput keys ---------------------------------------------------------

namespace {

struct DikPair {
  uint8_t dik;
  KeyCode code;
};

// DirectInput key numbers are set-1 scan codes, E0 keys with 0x80 added.
constexpr DikPair kDikPairs[] = {
    {0x01, 0x01B}, {0x0C, '-'},   {0x0D, '='},   {0x0E, 0x008}, {0x0F, 0x009}, {0x1A, '['},   {0x1B, ']'},
    {0x1C, 0x00D}, {0x1D, 0x122}, {0x27, ';'},   {0x28, '\''},  {0x29, '`'},   {0x2A, 0x120}, {0x2B, '\\'},
    {0x33, ','},   {0x34, '.'},   {0x35, '/'},   {0x36, 0x121}, {0x37, 0x13A}, {0x38, 0x124}, {0x39, 0x020},
    {0x3A, 0x126}, {0x45, 0x141}, {0x46, 0x112}, {0x47, 0x137}, {0x48, 0x138}, {0x49, 0x139}, {0x4A, 0x13D},
    {0x4B, 0x134}, {0x4C, 0x135}, {0x4D, 0x136}, {0x4E, 0x13B}, {0x4F, 0x131}, {0x50, 0x132}, {0x51, 0x133},
    {0x52, 0x130}, {0x53, 0x13C}, {0x56, 0x07C}, {0x57, 0x15A}, {0x58, 0x15B}, {0x9C, 0x140}, {0x9D, 0x123},
    {0xAE, 0x160}, {0xB0, 0x161}, {0xB5, 0x13F}, {0xB7, 0x111}, {0xB8, 0x125}, {0xC5, 0x113}, {0xC7, 0x103},
    {0xC8, 0x109}, {0xC9, 0x105}, {0xCB, 0x108}, {0xCD, 0x10A}, {0xCF, 0x104}, {0xD0, 0x10B}, {0xD1, 0x106},
    {0xD2, 0x101}, {0xD3, 0x102}, {0xDB, 0x127}, {0xDC, 0x128}, {0xDD, 0x129}, {0xDE, 0x118}, {0xDF, 0x119},
    {0xE3, 0x11A},
};

// The zero bytes hold the places of keys that are not letters. Q to P take 0x10 to 0x19, four
// zeros pass 0x1A to 0x1D, A lands on 0x1E, and five more zeros after L put Z on 0x2C. Changing
// their number would shift every letter that follows.
constexpr char kLetterRows[] = "QWERTYUIOP\0\0\0\0ASDFGHJKL\0\0\0\0\0ZXCVBNM";  // from scan code 0x10

constexpr KeyCodeTable BuildDikTable() {
  KeyCodeTable t{};
  for (KeyCode& c : t.codes) c = kKeyNone;
  // Scan code 0x02 is '1' and 0x0A is '9'. The zero key comes after the nine on the keyboard, so
  // it is set separately.
  for (int d = 1; d <= 9; ++d) t.codes[0x01 + d] = KeyCode('0' + d);
  t.codes[0x0B] = '0';
  // The length comes from sizeof, less the terminator, because a string length would stop at the
  // first gap, after P.
  for (int i = 0; i < int(sizeof kLetterRows) - 1; ++i)
    if (kLetterRows[i]) t.codes[0x10 + i] = KeyCode(kLetterRows[i]);
  // Just F1 to F10 have consecutive scan codes, 0x3B to 0x44. F11 and F12 lie apart at 0x57 and
  // 0x58 and come from the pairs.
  for (int f = 0; f < 10; ++f) t.codes[0x3B + f] = KeyCode(0x150 + f);
  for (const DikPair& p : kDikPairs) t.codes[p.dik] = p.code;
  return t;
}

struct KeyName {
  KeyCode code;
  const char* name;
};

// Characters 33 to 126 need no entry, as GetKeyName answers them first; other codes that the key
// tables produce need one here. Accented letters are single bytes written as hex escapes. Such an
// escape swallows any hex digits after it, so a letter from a to f there would need a split
// string.
constexpr KeyName kKeyNames[] = {
    {0x007, "Campana"},
    {0x008, "Retroceso"},
    {0x009, "Tab"},
    {0x00D, "Enter"},
    {0x01B, "Esc"},
    {0x020, "Espacio"},
    {0x101, "Insertar"},
    {0x102, "Suprimir"},
    {0x103, "Comienzo"},
    {0x104, "Fin"},
    {0x105, "P\xE1g. anterior"},
    {0x106, "Siguiente p\xE1g."},
    {0x108, "Izquierda"},
    {0x109, "Arriba"},
    {0x10A, "Derecha"},
    {0x10B, "Abajo"},
    {0x110, "Imprimir"},
    {0x111, "Sys. Req."},
    {0x112, "Scroll Lock"},
    {0x113, "Pausa"},
    {0x114, "Detener"},
    {0x118, "Apagar"},
    {0x119, "Dormir"},
    {0x11A, "Levantar"},
    {0x120, "May\xFAs. izq."},
    {0x121, "May\xFAs. der."},
    {0x122, "Control izq."},
    {0x123, "Control der."},
    {0x124, "Alt izq."},
    {0x125, "Alt der."},
    {0x126, "Bloq. May\xFAs."},
    {0x127, "Win. izq."},
    {0x128, "Win. der."},
    {0x129, "Aplicaci\xF3n"},
    {0x130, "NumPad 0"},
    {0x131, "NumPad 1"},
    {0x132, "NumPad 2"},
    {0x133, "NumPad 3"},
    {0x134, "NumPad 4"},
    {0x135, "NumPad 5"},
    {0x136, "NumPad 6"},
    {0x137, "NumPad 7"},
    {0x138, "NumPad 8"},
    {0x139, "NumPad 9"},
    {0x13A, "NumPad *"},
    {0x13B, "NumPad +"},
    {0x13C, "NumPad ."},
    {0x13D, "NumPad -"},
    {0x13F, "NumPad /"},
    {0x140, "NumPad Enter"},
    {0x141, "NumLock"},
    {0x150, "F1"},
    {0x151, "F2"},
    {0x152, "F3"},
    {0x153, "F4"},
    {0x154, "F5"},
    {0x155, "F6"},
    {0x156, "F7"},
    {0x157, "F8"},
    {0x158, "F9"},
    {0x159, "F10"},
    {0x15A, "F11"},
    {0x15B, "F12"},
    {0x160, "Volumen -"},
    {0x161, "Volumen +"},
};

// The one-character names of the characters 33 to 126.
struct CharacterNames {
  // 94 rows cover 33 to 126. The second byte stays zero from the initialisation and ends the
  // string.
  char names[94][2];
};

constexpr CharacterNames BuildCharacterNames() {
  CharacterNames n{};
  for (int c = 33; c <= 126; ++c) n.names[c - 33][0] = char(c);
  return n;
}

// Kept for the life of the program, since GetKeyName returns pointers into it.
constexpr CharacterNames kCharacterNames = BuildCharacterNames();

}  // namespace

const KeyCodeTable DikToKeyCode = BuildDikTable();

// The result is a constant string that the caller must not free, and it is not null: a code
// without a name, such as 0x107, gives an empty string.
const char* GetKeyName(KeyCode code) {
  // The row is the code less 33, so 'A' (65) is row 32. Space, 32, falls just outside and takes
  // its name from the list.
  if (code >= 33 && code <= 126) return kCharacterNames.names[code - 33];
  for (const KeyName& k : kKeyNames)
    if (k.code == code) return k.name;
  return "";
}
