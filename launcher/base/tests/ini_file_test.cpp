// The settings-text reader: encodings and line ends, the syntax, and the
// queries.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "launcher/base/ini_file.h"
#include "launcher/base/lib_error.h"
#include "launcher/base/memory_storage.h"
#include "launcher/base/text_encoding.h"
#include "tests/support/temp_folder.h"

namespace kestrova {
namespace {

// A cp1252 text with LF line ends, turned into each encoding and line-end
// style by hand (the code points of cp1252's letters used here are their
// byte values).
const char kText[] =
    "; comentario\n"
    "[General]\n"
    "MostrarCat\xE1logo = SI\n"
    "  LenguajePorDefecto=espa\xF1ol\n"
    "\n"
    "[  Espa\xF1ol  ]\n"
    "Producto =  Rukaldo \t\n"
    "Precio=\x80 5\n";

// Gives code points rather than bytes, so that Encode can write one text in each encoding. The
// euro sign is the one character here whose cp1252 byte, 0x80, differs from its code point,
// U+20AC.
std::vector<uint32_t> Chars(const std::string& lineEnd) {
  std::vector<uint32_t> out;
  for (const char* p = kText; *p; ++p) {
    unsigned char c = static_cast<unsigned char>(*p);
    if (c == '\n') {
      // One LF of kText grows into the whole line end: "\r\n" adds 13 and then 10.
      for (char e : lineEnd) out.push_back(uint32_t(static_cast<unsigned char>(e)));
    } else {
      out.push_back(c == 0x80 ? 0x20AC : c);
    }
  }
  return out;
}

// Names other than "ansi" and "utf8" fall through to UTF-16, where just "utf16le" gives
// little-endian order. ANSI gets no byte-order mark, which is how the detection tells it apart.
std::vector<uint8_t> Encode(const std::vector<uint32_t>& chars, const char* encoding) {
  std::vector<uint8_t> out;
  std::string e = encoding;
  if (e == "ansi") {
    for (uint32_t c : chars) out.push_back(c == 0x20AC ? 0x80 : uint8_t(c));
  } else if (e == "utf8") {
    out = {0xEF, 0xBB, 0xBF};
    for (uint32_t c : chars) {
      if (c < 0x80) {
        out.push_back(uint8_t(c));
      } else if (c < 0x800) {
        // The n with tilde, U+00F1, becomes C3 B1: 0xF1 >> 6 is 3, and its low six bits are 0x31.
        out.push_back(uint8_t(0xC0 | c >> 6));
        out.push_back(uint8_t(0x80 | (c & 0x3F)));
      } else {
        // The euro sign, U+20AC, takes three bytes here: E2 82 AC.
        out.push_back(uint8_t(0xE0 | c >> 12));
        out.push_back(uint8_t(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(uint8_t(0x80 | (c & 0x3F)));
      }
    }
  } else {
    bool little = e == "utf16le";
    out = little ? std::vector<uint8_t>{0xFF, 0xFE} : std::vector<uint8_t>{0xFE, 0xFF};
    for (uint32_t c : chars) {
      // One unit for each character is enough because kText has nothing above U+FFFF. U+20AC is
      // written AC 20 in little-endian order and 20 AC in big-endian.
      uint8_t lo = uint8_t(c), hi = uint8_t(c >> 8);
      out.push_back(little ? lo : hi);
      out.push_back(little ? hi : lo);
    }
  }
  return out;
}

// The storage ends with this call, so later queries run on what Load left in the object.
int LoadBytes(CIniFile* ini, const std::vector<uint8_t>& bytes) {
  CMemoryStorage storage(bytes.data(), bytes.size());
  return ini->Load(&storage);
}

// A literal passed here is cut at its first zero byte, so texts that contain zeros are written as
// byte lists instead.
std::vector<uint8_t> Bytes(const std::string& text) { return {text.begin(), text.end()}; }

// Runs four line ends against four encodings, sixteen loads in all, and expects the same cp1252
// answers from each.
TEST(IniFile, EveryEncodingAndLineEndReadsTheSame) {
  struct LineEnd {
    const char* what;
    const char* chars;
    uint8_t style;
  } ends[] = {{"CR LF", "\r\n", kTextLineCrLf}, {"LF", "\n", kTextLineLf}, {"CR", "\r", kTextLineCr},
              {"LF CR", "\n\r", kTextLineLfCr}};
  struct Encoding {
    const char* name;
    uint8_t kind;
  } encodings[] = {{"ansi", kTextAnsi}, {"utf8", kTextUtf8}, {"utf16le", kTextUtf16Le}, {"utf16be", kTextUtf16Be}};
  for (const LineEnd& end : ends) {
    for (const Encoding& enc : encodings) {
      SCOPED_TRACE(std::string(enc.name) + " with " + end.what);
      CIniFile ini;
      ASSERT_EQ(LoadBytes(&ini, Encode(Chars(end.chars), enc.name)), 1) << GetLibError();
      // The encoding sits in the low nibble and the line-end style in the high one: UTF-8 with CR
      // is 0x02 | 0x20 = 0x22.
      EXPECT_EQ(ini.GetEncoding(), enc.kind | end.style);
      std::string v;
      // Section and key are found whatever the case of their plain letters. The accented byte is
      // the same in the text and in the query, so its case folding isn't tested.
      EXPECT_EQ(ini.GetString("general", "MOSTRARCAT\xE1LOGO", &v, nullptr, 0), 1);
      EXPECT_EQ(v, "SI");
      EXPECT_EQ(ini.GetString("General", "LenguajePorDefecto", &v, nullptr, 0), 1);
      EXPECT_EQ(v, "espa\xF1ol");
      // The header has blanks inside its brackets and the value ends in a blank and a tab; neither
      // may reach the results.
      EXPECT_EQ(ini.GetString("Espa\xF1ol", "Producto", &v, nullptr, 0), 1);
      EXPECT_EQ(v, "Rukaldo");
      EXPECT_EQ(ini.GetString("Espa\xF1ol", "Precio", &v, nullptr, 0), 1);
      // The euro sign must come back as byte 0x80 from each encoding, and the blank inside the
      // value stays.
      EXPECT_EQ(v, "\x80 5");
      EXPECT_EQ(ini.GetSectionName(1, &v), 1);
      EXPECT_EQ(v, "Espa\xF1ol");
    }
  }
}

// Syntax errors give kLibIniInvalid and bytes that can't be decoded give kLibTextConversion. In
// the first case the first line end fixes the style as CR LF, so the later bare LF isn't converted
// and is refused. The overlong bytes C1 81 would decode to 0x41, a plain "A" that needs one byte.
// The odd UTF-16 text leaves five bytes after its mark, half a unit too many.
TEST(IniFile, InvalidTextsGiveTheirCodes) {
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
    LibError code;
  } cases[] = {
      {"CR LF first, LF later", Bytes("[A]\r\nk=v\nj=w\r\n"), kLibIniInvalid},
      {"tab before the equals sign", Bytes("[A]\nk\t=v\n"), kLibIniInvalid},
      {"key before the first section", Bytes("k=v\n[A]\n"), kLibIniInvalid},
      {"header without bracket", Bytes("[A\nk=v\n"), kLibIniInvalid},
      {"empty header", Bytes("[ \t]\n"), kLibIniInvalid},
      {"text after the header", Bytes("[A] x\n"), kLibIniInvalid},
      {"tab inside a header", Bytes("[A\tB]\n"), kLibIniInvalid},
      {"line without equals sign", Bytes("[A]\nvalor\n"), kLibIniInvalid},
      {"empty key", Bytes("[A]\n =v\n"), kLibIniInvalid},
      {"control character in a value", Bytes("[A]\nk=a\x01" "b\n"), kLibIniInvalid},
      {"control character starts a line", Bytes("[A]\n\x02k=v\n"), kLibIniInvalid},
      {"stray UTF-8 continuation byte", {0xEF, 0xBB, 0xBF, '[', 'A', ']', 0x80}, kLibTextConversion},
      {"truncated UTF-8 sequence", {0xEF, 0xBB, 0xBF, '[', 'A', ']', 0xC3}, kLibTextConversion},
      {"overlong UTF-8", {0xEF, 0xBB, 0xBF, '[', 0xC1, 0x81, ']'}, kLibTextConversion},
      {"four-byte UTF-8", {0xEF, 0xBB, 0xBF, 0xF0, 0x9F, 0x98, 0x80}, kLibTextConversion},
      {"UTF-8 surrogate half", {0xEF, 0xBB, 0xBF, 0xED, 0xA0, 0x80}, kLibTextConversion},
      {"odd UTF-16 length", {0xFF, 0xFE, '[', 0, 'A', 0, ']'}, kLibTextConversion},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CIniFile ini;
    EXPECT_EQ(LoadBytes(&ini, c.bytes), 0);
    // Read straight after the load, because the query below sets a code of its own.
    EXPECT_EQ(GetLibError(), c.code);
    EXPECT_FALSE(ini.IsLoaded());
    std::string v;
    // After a failed load a query reports that nothing is loaded, not a missing section or key.
    EXPECT_EQ(ini.GetString("A", "k", &v, nullptr, 0), 0);
    EXPECT_EQ(GetLibError(), kLibIniNotLoaded);
  }
}

// The text holds "k" twice in [A], differing only in case, and a later [a] that counts as the same
// name. That separates repeated keys from repeated sections.
TEST(IniFile, QueriesFollowTheirRules) {
  CIniFile ini;
  ASSERT_EQ(LoadBytes(&ini, Bytes("# antes\n[A]\nk=uno\nK = dos\nvac\xEDo=\n[B]\n[a]\nk=otro\nlast=fin")), 1);
  std::string v;
  EXPECT_EQ(ini.GetString("A", "k", &v, nullptr, 0), 1);
  EXPECT_EQ(v, "uno");
  // The last argument picks among equal keys, counting from 0: 0 gives "uno" and 1 gives "dos".
  EXPECT_EQ(ini.GetString("A", "k", &v, nullptr, 1), 1);
  EXPECT_EQ(v, "dos");
  // A second section of the same name is never searched.
  EXPECT_EQ(ini.GetString("A", "k", &v, "def", 2), 0);
  EXPECT_EQ(GetLibError(), kLibIniNoKey);
  // The default is delivered even though the call returns 0, so the result alone tells a found
  // value from a default.
  EXPECT_EQ(v, "def");
  EXPECT_EQ(ini.GetString("A", "last", &v, nullptr, 0), 0);
  EXPECT_EQ(GetLibError(), kLibIniNoKey);
  // A key with nothing after its equals sign counts as found, unlike a missing key.
  EXPECT_EQ(ini.GetString("A", "vac\xEDo", &v, nullptr, 0), 1);
  EXPECT_EQ(v, "");
  EXPECT_EQ(ini.GetString("C", "k", &v, nullptr, 0), 0);
  EXPECT_EQ(GetLibError(), kLibIniNoSection);
  EXPECT_EQ(ini.GetString("", "k", &v, nullptr, 0), 0);
  EXPECT_EQ(GetLibError(), kLibIniEmptySection);
  EXPECT_EQ(ini.GetString("A", "", &v, nullptr, 0), 0);
  EXPECT_EQ(GetLibError(), kLibIniEmptyKey);
  // The last line needs no line end.
  EXPECT_EQ(ini.GetString("a", "last", &v, nullptr, 0), 0);
  // Listing by index does reach the repeated section: 0 is A, 1 is B and 2 is a. The code for an
  // index past the end is what a caller's loop can stop on.
  EXPECT_EQ(ini.GetSectionName(2, &v), 1);
  EXPECT_EQ(v, "a");
  EXPECT_EQ(ini.GetSectionName(3, &v), 0);
  EXPECT_EQ(GetLibError(), kLibIniNoSection);

  char buffer[4];
  // On entry the length is the buffer's size with room for the terminator; on return it is the
  // number of characters copied. Size 3 therefore cuts "uno" to "un", sets 2 and still succeeds,
  // while size 0 is an error.
  size_t length = sizeof buffer;
  EXPECT_EQ(ini.GetString("A", "k", buffer, &length, nullptr, 1), 1);
  EXPECT_STREQ(buffer, "dos");
  length = 3;
  EXPECT_EQ(ini.GetString("A", "k", buffer, &length, nullptr, 0), 1);
  EXPECT_STREQ(buffer, "un");
  EXPECT_EQ(length, 2u);
  length = 0;
  EXPECT_EQ(ini.GetString("A", "k", buffer, &length, nullptr, 0), 0);
  EXPECT_EQ(GetLibError(), kLibZeroLength);
}

TEST(IniFile, LoadFileKeepsTheNameAndNulsBecomeBlanks) {
  TempFolder folder("kestrova-ini");
  // Written as a byte list so that the zero between "a" and "b" reaches the file.
  std::string name = folder.Write("Kestrova.INI", {'[', 'A', ']', '\n', 'k', '=', 'a', 0, 'b', '\n'});
  CIniFile ini;
  ASSERT_EQ(ini.LoadFile(name.c_str()), 1);
  EXPECT_STREQ(ini.GetName(), name.c_str());
  std::string v;
  EXPECT_EQ(ini.GetString("A", "k", &v, nullptr, 0), 1);
  EXPECT_EQ(v, "a b");
  EXPECT_EQ(ini.LoadFile(folder.WindowsPath("none.ini").c_str()), 0);
  EXPECT_EQ(GetLibError(), kLibFileOpen);
  // An empty file is a valid text with nothing in it.
  std::string empty = folder.Write("empty.ini", {});
  // ConvertTextToAnsi refuses zero bytes of input, yet loading an empty file has to succeed.
  EXPECT_EQ(ini.LoadFile(empty.c_str()), 1);
  EXPECT_EQ(ini.GetSectionName(0, &v), 0);
}

TEST(TextEncoding, UnknownCharactersBecomeQuestionMarks) {
  // U+0416 and a surrogate pair (U+1F600) have no cp1252 letter.
  std::vector<uint8_t> bytes = {0xFF, 0xFE, 0x16, 0x04, 'a', 0, 0x3D, 0xD8, 0x00, 0xDE, 0xAC, 0x20};
  std::string out;
  size_t length = 0;
  // The units after the mark are 0416, 0061, D83D DE00 and 20AC. The surrogate pair counts as one
  // unknown character, so four characters come out, not five.
  ASSERT_TRUE(ConvertTextToAnsi(&out, &length, bytes.data(), bytes.size(), 0));
  EXPECT_EQ(out, "?a?\x80");
  EXPECT_EQ(length, 4u);
  // In 0x43 the low nibble is a valid UTF-16 kind, but the style 0x40 lies above the highest one,
  // 0x30.
  EXPECT_FALSE(ConvertTextToAnsi(&out, &length, bytes.data(), bytes.size(), 0x43));
  EXPECT_EQ(GetLibError(), kLibBadTextType);
  EXPECT_FALSE(ConvertTextToAnsi(&out, &length, bytes.data(), 0, 0));
  EXPECT_EQ(GetLibError(), kLibEmptyString);
}

}  // namespace
}  // namespace kestrova
