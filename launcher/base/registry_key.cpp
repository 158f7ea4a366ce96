/*
 * Reads text values from one registry key at a time. Open has to succeed before QueryString; a
 * null handle marks the closed state that QueryString and Close test for.
 */
#include "launcher/base/registry_key.h"

#include <vector>

#include "launcher/base/lib_error.h"

namespace kestrova {

int CRegistryKey::Open(HKEY root, const char* subKey) {
  if (!subKey) {
    SetLibError(kLibNullArgument);
    return 0;
  }
  if (!*subKey) {
    SetLibError(kLibEmptyString);
    return 0;
  }
  // Comes after the argument checks: a null or empty subkey leaves the earlier key open, while a
  // failed open does not.
  Close();
  if (RegOpenKeyExA(root, subKey, 0, KEY_READ, &key_) != ERROR_SUCCESS) {
    key_ = nullptr;
    SetLibError(kLibKeyOpen);
    return 0;
  }
  SetLibError(kLibOk);
  return 1;
}

int CRegistryKey::QueryString(const char* valueName, std::string* text, size_t capacity) {
  if (text) text->clear();
  if (!key_) {
    SetLibError(kLibKeyNotOpen);
    return 0;
  }
  if (!valueName) {
    SetLibError(kLibNullArgument);
    return 0;
  }
  if (!*valueName) {
    SetLibError(kLibEmptyString);
    return 0;
  }
  if (!text || capacity == 0) {
    SetLibError(kLibZeroLength);
    return 0;
  }
  std::vector<BYTE> data(capacity);
  DWORD size = DWORD(capacity);
  DWORD type = REG_NONE;
  if (RegQueryValueExA(key_, valueName, nullptr, &type, data.data(), &size) != ERROR_SUCCESS) {
    SetLibError(kLibKeyQuery);
    return 0;
  }
  if (type != REG_SZ) {
    SetLibError(kLibKeyNotText);
    return 0;
  }
  // Ends the text at its first NUL or at capacity - 1, since stored data need not end in a NUL: 5
  // such bytes with capacity 5 give 4 characters.
  size_t n = 0;
  while (n < size && n + 1 < capacity && data[n]) ++n;
  text->assign(reinterpret_cast<const char*>(data.data()), n);
  SetLibError(kLibOk);
  return 1;
}

void CRegistryKey::Close() {
  if (key_) RegCloseKey(key_);
  key_ = nullptr;
}

}  // namespace kestrova
