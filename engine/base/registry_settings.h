// Persistent settings in the registry: the application's own key under
// HKEY_LOCAL_MACHINE, and reads and writes of text and DWORD values anywhere.
//
// Rules: results are 0 or a RegistrySettingsError; nothing is kept
// as a last error and nothing is reported to the user. A read that fails
// always leaves an empty text (when the buffer has room for one) or a DWORD
// of 0, so callers may keep their default. Text read back always ends in a
// zero inside the buffer. Main thread only.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/registry.h"

// Keys the engine creates carry this class.
inline constexpr const char kRegistryKeyClass[] = "QZ-PRG Internal Data";
// The application's key below HKEY_LOCAL_MACHINE, %s the key name.
inline constexpr const char kAppRegistryKeyFormat[] = "SoftWare\\Brelloc Co\\%s";
inline constexpr size_t kRegistryKeyNameSize = 300;

enum RegistrySettingsError : int32_t {
  kRegistryNoKeyName = -1,        // the application key's operations, before SetRegistryKeyName
  kRegistryKeyNotOpened = -2,     // not opened for a read, not created or opened for a write
  kRegistryStringNotRead = -3,    // missing, or larger than the buffer
  kRegistryStringNotSet = -4,
  kRegistryNotString = -5,        // the value is not REG_SZ
  kRegistryDwordNotRead = -6,
  kRegistryNotDword = -7,         // the value is not REG_DWORD
  kRegistryDwordNotSet = -8,
};

// Keeps the first 299 characters of name (null: none); 0.
int SetRegistryKeyName(const char* name);
// Copies the key name, cut to outSize - 1 characters; 0.
int GetRegistryKeyName(char* out, size_t outSize);

// The application key's values: kRegistryNoKeyName while no key name is set
// (the buffer or out value untouched), else as the general operations below.
[[nodiscard]] int ReadAppRegistryString(const char* valueName, char* buffer, DWORD bufferSize);
int WriteAppRegistryString(const char* valueName, const char* text);
[[nodiscard]] int ReadAppRegistryDword(const char* valueName, DWORD* value);
int WriteAppRegistryDword(const char* valueName, DWORD value);

// 0, kRegistryKeyNotOpened, kRegistryStringNotRead or kRegistryNotString.
[[nodiscard]] int ReadRegistryString(HKEY root, const char* subKey, const char* valueName, char* buffer,
                                     DWORD bufferSize);
// 0, kRegistryKeyNotOpened or kRegistryStringNotSet.
int WriteRegistryString(HKEY root, const char* subKey, const char* valueName, const char* text);
// 0, kRegistryKeyNotOpened, kRegistryDwordNotRead or kRegistryNotDword.
[[nodiscard]] int ReadRegistryDword(HKEY root, const char* subKey, const char* valueName, DWORD* value);
// 0, kRegistryKeyNotOpened or kRegistryDwordNotSet.
int WriteRegistryDword(HKEY root, const char* subKey, const char* valueName, DWORD value);

// The value name under which a saved console variable lives: "V_" and at
// most 2040 characters of the variable's name, cut to outSize - 1.
inline constexpr size_t kVariableValueNameSize = 2043;
void MakeVariableValueName(char* out, size_t outSize, const char* variableName);
