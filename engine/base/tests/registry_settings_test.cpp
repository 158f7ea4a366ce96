// Registry settings: the application key, the result codes of the general
// reads and writes, and bounded text.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "engine/base/registry_settings.h"
#include "platform/hostctl.h"
#include "tests/support/private_store.h"

namespace {

// A private store for this test program, set before the store is first used.
const bool kPrivateStore = (UsePrivateRegistryStore(), true);

// The RegistryValues tests share this key and the values in it, so a new test must not write one
// called "missing", which the read tables expect to be absent.
const char kKey[] = "Software\\Rukaldo Tests\\Settings";

// Goes straight to the registry calls, so a test can store a type and a byte count that do not fit
// the data. A failed ASSERT leaves only this helper, and the calling test goes on.
void SetRaw(HKEY root, const char* path, const char* name, DWORD type, const void* data, DWORD size) {
  HKEY key;
  ASSERT_EQ(RegCreateKeyExA(root, path, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr), ERROR_SUCCESS);
  ASSERT_EQ(RegSetValueExA(key, name, 0, type, static_cast<const BYTE*>(data), size), ERROR_SUCCESS);
  RegCloseKey(key);
}

TEST(RegistryKeyName, UnsetNameRefusesAndLongNamesAreCut) {
  // With an empty name every call answers -1 and leaves the caller's buffer and number as they
  // were. The general reads further down differ: when they fail they empty the text or zero the
  // number.
  SetRegistryKeyName("");
  char buffer[8] = "keep";
  DWORD value = 77;
  EXPECT_EQ(ReadAppRegistryString("V_x", buffer, sizeof buffer), -1);
  EXPECT_STREQ(buffer, "keep");
  EXPECT_EQ(ReadAppRegistryDword("V_x", &value), -1);
  EXPECT_EQ(value, 77u);
  EXPECT_EQ(WriteAppRegistryString("V_x", "1"), -1);
  EXPECT_EQ(WriteAppRegistryDword("V_x", 1), -1);

  std::string longName(400, 'n');
  longName[0] = 'L';
  EXPECT_EQ(SetRegistryKeyName(longName.c_str()), 0);
  // Larger than the stored name can be, so the cut to 299 characters shows what SetRegistryKeyName
  // kept and not the limit of this buffer.
  char name[kRegistryKeyNameSize + 10];
  EXPECT_EQ(GetRegistryKeyName(name, sizeof name), 0);
  EXPECT_EQ(std::string(name), longName.substr(0, 299));
  char small[5];
  // A small buffer is no failure here: the name is cut to 4 characters and a terminator, and the
  // result is still 0.
  EXPECT_EQ(GetRegistryKeyName(small, sizeof small), 0);
  EXPECT_STREQ(small, "Lnnn");

  // The 299-character name still gives a usable key.
  EXPECT_EQ(WriteAppRegistryDword("V_long", 5), 0);
  EXPECT_EQ(ReadAppRegistryDword("V_long", &value), 0);
  EXPECT_EQ(value, 5u);
}

TEST(RegistryKeyName, AppValuesLiveUnderTheCompanyKey) {
  SetRegistryKeyName("Tavimbo - Belmaris");
  // The literal is split after \xE1 because the f that follows is a hex digit and would be read as
  // part of the escape.
  EXPECT_EQ(WriteAppRegistryString("V_cheats", "gr\xE1" "fico"), 0);
  EXPECT_EQ(WriteAppRegistryDword("V_count", 0x12345678), 0);
  char text[64];
  // Reads through the full path under HKEY_LOCAL_MACHINE, which pins down where the application
  // functions put their values.
  EXPECT_EQ(ReadRegistryString(HKEY_LOCAL_MACHINE, "SoftWare\\Brelloc Co\\Tavimbo - Belmaris", "V_cheats", text,
                               sizeof text),
            0);
  EXPECT_STREQ(text, "gr\xE1" "fico");
  DWORD value = 0;
  EXPECT_EQ(ReadAppRegistryDword("V_count", &value), 0);
  EXPECT_EQ(value, 0x12345678u);
  EXPECT_EQ(ReadAppRegistryString("V_cheats", text, sizeof text), 0);
  EXPECT_STREQ(text, "gr\xE1" "fico");
}

TEST(RegistryValues, ReadsGiveTheirCodesAndEmptyResults) {
  SetRaw(HKEY_CURRENT_USER, kKey, "text", REG_SZ, "hello", 6);
  SetRaw(HKEY_CURRENT_USER, kKey, "bare", REG_SZ, "bare", 4);  // no terminating zero
  // 0x12345678 with its lowest byte first. The last byte, 0x12, is not zero, which the text read
  // of this value depends on.
  const BYTE dword[4] = {0x78, 0x56, 0x34, 0x12};
  SetRaw(HKEY_CURRENT_USER, kKey, "dword", REG_DWORD, dword, 4);
  SetRaw(HKEY_CURRENT_USER, kKey, "four", REG_SZ, "abc", 4);
  SetRaw(HKEY_CURRENT_USER, kKey, "long", REG_BINARY, "0123456789", 10);
  SetRaw(HKEY_CURRENT_USER, kKey, "three", REG_SZ, "ab", 3);
  SetRaw(HKEY_CURRENT_USER, kKey, "short", REG_DWORD, dword, 2);

  // The size is what the reader is told. The 4 stored bytes of "bare" need 5, as the reader adds
  // the terminator: 5 gives the text and 4 gives -3. A missing value also gives -3, while a
  // missing key gives -2.
  struct {
    const char* path;
    const char* name;
    DWORD size;
    int result;
    const char* text;
  } strings[] = {
      {kKey, "text", 64, 0, "hello"},
      {kKey, "text", 6, 0, "hello"},  // exactly fits
      {kKey, "text", 5, -3, ""},      // one short: refused, not cut unterminated
      {kKey, "bare", 5, 0, "bare"},
      {kKey, "bare", 4, -3, ""},
      {kKey, "missing", 64, -3, ""},
      {kKey, "dword", 64, -5, ""},  // a DWORD whose last byte is not zero
      {"Software\\Rukaldo Tests\\Nowhere", "text", 64, -2, ""},
  };
  for (const auto& c : strings) {
    SCOPED_TRACE(::testing::Message() << c.path << " / " << c.name << ", size " << c.size);
    char buffer[64];
    // Filled so that a buffer left untouched or without a terminator cannot pass for the expected
    // text.
    std::memset(buffer, 'x', sizeof buffer);
    EXPECT_EQ(ReadRegistryString(HKEY_CURRENT_USER, c.path, c.name, buffer, c.size), c.result) << c.name << c.size;
    EXPECT_STREQ(buffer, c.text) << c.name << c.size;
  }

  // -6 covers a missing value and a wrong size, and -7 a value that fits in 4 bytes but is not a
  // DWORD. So the 10-byte binary value gives -6, not -7.
  struct {
    const char* path;
    const char* name;
    int result;
    DWORD value;
  } dwords[] = {
      {kKey, "dword", 0, 0x12345678},
      {kKey, "four", -7, 0},  // 4 bytes, but text
      {kKey, "long", -6, 0},  // more than 4 bytes
      {kKey, "three", -7, 0},  // fits in 4 bytes: the type decides
      {kKey, "short", -6, 0},  // a DWORD of 2 bytes
      {kKey, "missing", -6, 0},
      {"Software\\Rukaldo Tests\\Nowhere", "dword", -2, 0},
  };
  for (const auto& c : dwords) {
    SCOPED_TRACE(::testing::Message() << c.path << " / " << c.name);
    // Starts away from 0, so the zero expected on each failure has to come from the function.
    DWORD value = 99;
    EXPECT_EQ(ReadRegistryDword(HKEY_CURRENT_USER, c.path, c.name, &value), c.result) << c.name;
    EXPECT_EQ(value, c.value) << c.name;
  }
}

TEST(RegistryValues, WritesMakeTheWholePathAndReportFailures) {
  EXPECT_EQ(WriteRegistryDword(HKEY_CURRENT_USER, "Software\\Rukaldo Tests\\A\\B\\C", "n", 3), 0);
  HKEY key;
  // Opening the middle key shows that the write made each level of the path, not just the last
  // one.
  EXPECT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "Software\\Rukaldo Tests\\A\\B", 0, KEY_READ, &key), ERROR_SUCCESS);
  RegCloseKey(key);
  // Text is stored with its terminating zero.
  EXPECT_EQ(WriteRegistryString(HKEY_CURRENT_USER, kKey, "written", "abc"), 0);
  ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, kKey, 0, KEY_READ, &key), ERROR_SUCCESS);
  char data[8];
  DWORD type = 0, size = sizeof data;
  EXPECT_EQ(RegQueryValueExA(key, "written", nullptr, &type, reinterpret_cast<BYTE*>(data), &size), ERROR_SUCCESS);
  RegCloseKey(key);
  EXPECT_EQ(type, DWORD(REG_SZ));
  // The explicit length of 4 keeps the zero in the expected string. Without it the comparison
  // string would stop at abc.
  EXPECT_EQ(std::string(data, size), std::string("abc\0", 4));

  // The results are collected first and checked only after writes work again, so no check runs
  // while they are set to fail. A new key already fails when it is made, with -2. An existing key
  // opens and fails at the value, with -4 for text and -8 for a DWORD.
  HostFailRegistryWrites(true);
  int newKeyString = WriteRegistryString(HKEY_CURRENT_USER, "Software\\Rukaldo Tests\\New", "v", "x");
  int newKeyDword = WriteRegistryDword(HKEY_CURRENT_USER, "Software\\Rukaldo Tests\\New", "v", 1);
  int oldKeyString = WriteRegistryString(HKEY_CURRENT_USER, kKey, "written", "changed");
  int oldKeyDword = WriteRegistryDword(HKEY_CURRENT_USER, kKey, "n", 1);
  HostFailRegistryWrites(false);
  EXPECT_EQ(newKeyString, -2);
  EXPECT_EQ(newKeyDword, -2);
  EXPECT_EQ(oldKeyString, -4);
  EXPECT_EQ(oldKeyDword, -8);
  char text[16];
  // The refused write must leave the old text in place.
  EXPECT_EQ(ReadRegistryString(HKEY_CURRENT_USER, kKey, "written", text, sizeof text), 0);
  EXPECT_STREQ(text, "abc");
}

TEST(RegistryValues, VariableValueNamesAreBounded) {
  char name[kVariableValueNameSize];
  MakeVariableValueName(name, sizeof name, "showfps");
  EXPECT_STREQ(name, "V_showfps");
  std::string longName(3000, 'v');
  MakeVariableValueName(name, sizeof name, longName.c_str());
  // The prefix counts towards the limit: V_ and 2040 letters make 2042 characters.
  EXPECT_EQ(std::string(name), "V_" + longName.substr(0, 2040));
  char small[6];
  // Six bytes hold V_, three letters and the terminator.
  MakeVariableValueName(small, sizeof small, "showfps");
  EXPECT_STREQ(small, "V_sho");
}

}  // namespace
