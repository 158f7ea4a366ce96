// A registry key held open for reading text values.
#pragma once

#include <string>

#include "platform/registry.h"

namespace kestrova {

class CRegistryKey {
 public:
  CRegistryKey() = default;
  ~CRegistryKey() { Close(); }
  CRegistryKey(const CRegistryKey&) = delete;
  CRegistryKey& operator=(const CRegistryKey&) = delete;
  // Opens the key for reading only: the launcher never changes the store.
  // Closes what was open first. Null subkey -3, empty -4, failure -0x80006.
  [[nodiscard]] int Open(HKEY root, const char* subKey);
  // A REG_SZ value of at most capacity - 1 characters. Not open -0x80001,
  // null/empty name -3/-4, capacity 0 -7, missing or too long -0x80008,
  // another type -0x8000A. The text is emptied first.
  [[nodiscard]] int QueryString(const char* valueName, std::string* text, size_t capacity);
  void Close();
  bool IsOpen() const { return key_ != nullptr; }

 private:
  HKEY key_ = nullptr;
};

}  // namespace kestrova
