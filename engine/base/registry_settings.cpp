// Registry settings over the platform's registry store.
#include "engine/base/registry_settings.h"

#include <cstdio>
#include <cstring>

namespace {

// The one piece of state here: the key name that the App functions put into their path. An empty
// name means none is set.
struct RegistrySettingsState {
  char keyName[kRegistryKeyNameSize];
};

RegistrySettingsState State{};

constexpr size_t kAppKeyPathSize = 512;
constexpr size_t kVariableNameChars = 2040;

// Cuts to both maxChars and the buffer, and always terminates. strnlen reads no further than
// maxChars, so text may be longer than that; null counts as empty. The memcpy needs text and out
// not to overlap.
void CopyBounded(char* out, size_t outSize, const char* text, size_t maxChars) {
  if (!out || outSize == 0) return;
  size_t n = text ? strnlen(text, maxChars) : 0;
  if (n > outSize - 1) n = outSize - 1;
  if (n) std::memcpy(out, text, n);
  out[n] = 0;
}

// Builds the application's key path afresh for each call, so a new key name takes effect at once.
// False while no name is set; the callers then return before they touch the registry or the
// caller's buffer.
bool AppKeyPath(char (&path)[kAppKeyPathSize]) {
  if (State.keyName[0] == 0) return false;
  std::snprintf(path, sizeof path, kAppRegistryKeyFormat, State.keyName);
  return true;
}

void EmptyText(char* buffer, DWORD bufferSize) {
  if (buffer && bufferSize) buffer[0] = 0;
}

}  // namespace

int SetRegistryKeyName(const char* name) {
  // A null or empty name clears the setting, after which the App functions answer
  // kRegistryNoKeyName again.
  CopyBounded(State.keyName, sizeof State.keyName, name, sizeof State.keyName - 1);
  return 0;
}

int GetRegistryKeyName(char* out, size_t outSize) {
  CopyBounded(out, outSize, State.keyName, sizeof State.keyName - 1);
  return 0;
}

int ReadAppRegistryString(const char* valueName, char* buffer, DWORD bufferSize) {
  char path[kAppKeyPathSize];
  if (!AppKeyPath(path)) return kRegistryNoKeyName;
  return ReadRegistryString(HKEY_LOCAL_MACHINE, path, valueName, buffer, bufferSize);
}

int WriteAppRegistryString(const char* valueName, const char* text) {
  char path[kAppKeyPathSize];
  if (!AppKeyPath(path)) return kRegistryNoKeyName;
  return WriteRegistryString(HKEY_LOCAL_MACHINE, path, valueName, text);
}

int ReadAppRegistryDword(const char* valueName, DWORD* value) {
  char path[kAppKeyPathSize];
  if (!AppKeyPath(path)) return kRegistryNoKeyName;
  return ReadRegistryDword(HKEY_LOCAL_MACHINE, path, valueName, value);
}

int WriteAppRegistryDword(const char* valueName, DWORD value) {
  char path[kAppKeyPathSize];
  if (!AppKeyPath(path)) return kRegistryNoKeyName;
  return WriteRegistryDword(HKEY_LOCAL_MACHINE, path, valueName, value);
}

// Reads open the key for reading only: asking for full access would fail
// wherever the machine's settings are read-only, and the settings would then
// silently never load.
int ReadRegistryString(HKEY root, const char* subKey, const char* valueName, char* buffer, DWORD bufferSize) {
  // Emptied before the key is opened, so the early return below also leaves an empty text.
  EmptyText(buffer, bufferSize);
  HKEY key;
  if (RegOpenKeyExA(root, subKey, 0, KEY_READ, &key) != ERROR_SUCCESS) return kRegistryKeyNotOpened;
  DWORD type = REG_NONE, size = bufferSize;
  // With a null buffer the registry would report success and just the size, so that case is turned
  // into a failure without asking.
  LONG r = buffer && bufferSize ? RegQueryValueExA(key, valueName, nullptr, &type, reinterpret_cast<BYTE*>(buffer), &size)
                                : LONG(ERROR_MORE_DATA);
  RegCloseKey(key);
  int result = 0;
  // The registry stores the bytes it was given, so a REG_SZ value may lack its zero. size counts
  // the terminator: "abc" reads as 4 bytes and buffer[3] must be 0. The test for size 0 comes
  // first because size - 1 would wrap.
  if (r != ERROR_SUCCESS)
    result = kRegistryStringNotRead;
  else if (type != REG_SZ)
    result = kRegistryNotString;
  else if (size == 0 || size > bufferSize || buffer[size - 1] != 0)
    result = kRegistryStringNotRead;
  // A value of another type has already been copied into the buffer by now and must not reach the
  // caller as text.
  if (result != 0) EmptyText(buffer, bufferSize);
  return result;
}

int ReadRegistryDword(HKEY root, const char* subKey, const char* valueName, DWORD* value) {
  // Zeroed first, so each failing return below leaves 0.
  if (value) *value = 0;
  HKEY key;
  if (RegOpenKeyExA(root, subKey, 0, KEY_READ, &key) != ERROR_SUCCESS) return kRegistryKeyNotOpened;
  BYTE bytes[4];
  DWORD type = REG_NONE, size = sizeof bytes;
  LONG r = RegQueryValueExA(key, valueName, nullptr, &type, bytes, &size);
  RegCloseKey(key);
  // The type decides before the size: text short enough to fit is still text.
  if (r != ERROR_SUCCESS) return kRegistryDwordNotRead;
  if (type != REG_DWORD) return kRegistryNotDword;
  if (size != sizeof bytes) return kRegistryDwordNotRead;
  // Lowest byte first, as WriteRegistryDword stores it: 78 56 34 12 gives 0x12345678.
  if (value) *value = DWORD(bytes[0]) | DWORD(bytes[1]) << 8 | DWORD(bytes[2]) << 16 | DWORD(bytes[3]) << 24;
  return 0;
}

namespace {

// Shared by both writers; setFailure is the caller's own code for a value that could not be set,
// while a key that could not be opened has one code for both.
int WriteValue(HKEY root, const char* subKey, const char* valueName, DWORD type, const BYTE* data, DWORD size,
               int setFailure) {
  HKEY key;
  // Creates the key when it is missing and opens it otherwise, so a first write needs no
  // preparation.
  if (RegCreateKeyExA(root, subKey, 0, kRegistryKeyClass, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS, nullptr, &key,
                      nullptr) != ERROR_SUCCESS)
    return kRegistryKeyNotOpened;
  LONG r = RegSetValueExA(key, valueName, 0, type, data, size);
  RegCloseKey(key);
  return r == ERROR_SUCCESS ? 0 : setFailure;
}

}  // namespace

int WriteRegistryString(HKEY root, const char* subKey, const char* valueName, const char* text) {
  if (!text) text = "";
  // The terminator is stored too, because ReadRegistryString refuses text without it.
  size_t length = std::strlen(text) + 1;
  // Where size_t has 64 bits, the cast to DWORD would otherwise cut the length silently.
  if (length > 0xFFFFFFFFu) return kRegistryStringNotSet;
  return WriteValue(root, subKey, valueName, REG_SZ, reinterpret_cast<const BYTE*>(text), DWORD(length),
                    kRegistryStringNotSet);
}

int WriteRegistryDword(HKEY root, const char* subKey, const char* valueName, DWORD value) {
  const BYTE bytes[4] = {BYTE(value), BYTE(value >> 8), BYTE(value >> 16), BYTE(value >> 24)};
  return WriteValue(root, subKey, valueName, REG_DWORD, bytes, sizeof bytes, kRegistryDwordNotSet);
}

void MakeVariableValueName(char* out, size_t outSize, const char* variableName) {
  if (!out || outSize == 0) return;
  CopyBounded(out, outSize, "V_", 2);
  size_t used = std::strlen(out);
  // used is at most outSize - 1, so at least the terminator fits. With outSize 5, "speed" becomes
  // "V_sp"; a null name gives "V_" alone.
  CopyBounded(out + used, outSize - used, variableName, kVariableNameChars);
}
