// The settings-text reader: a small text of sections and keys, read from a
// storage object in ANSI, UTF-8 or UTF-16 (with a byte-order mark), and
// answered by section and key.
//
// The whole text is checked when it loads: a text with one bad line is kept
// not at all. Names compare without regard to case for A to Z. Every
// operation of every reader holds one global lock.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "launcher/base/storage.h"

namespace kestrova {

// Reads a whole storage and converts it to ANSI text with CR LF line ends;
// NUL bytes become blanks.
class CTextBuffer {
 public:
  [[nodiscard]] bool ReadFrom(CBaseStorage* storage);
  const std::string& Text() const { return text_; }
  uint8_t Encoding() const { return encoding_; }
  void Clear();

 private:
  std::string text_;
  uint8_t encoding_ = 0x01;
};

class CIniFile {
 public:
  CIniFile() = default;
  virtual ~CIniFile();
  CIniFile(const CIniFile&) = delete;
  CIniFile& operator=(const CIniFile&) = delete;

  // Opens the file (a Windows-form path) for reading and loads it.
  [[nodiscard]] int LoadFile(const char* name);
  [[nodiscard]] int Load(CBaseStorage* storage);
  int Clear();

  // The value of the key after skip earlier keys of that name, in the first
  // section of that name. On failure the text gets the default (or "").
  [[nodiscard]] int GetString(const char* section, const char* key, std::string* value, const char* defaultText,
                              int skip);
  // The same into a buffer of *length characters, cut to *length - 1; the
  // length becomes the number of characters copied.
  [[nodiscard]] int GetString(const char* section, const char* key, char* buffer, size_t* length,
                              const char* defaultText, int skip);
  // The index-th section's name, in text order.
  [[nodiscard]] int GetSectionName(int index, std::string* name);

  const char* GetName() const { return name_.c_str(); }
  uint8_t GetEncoding() const { return encoding_; }
  bool IsLoaded() const { return loaded_; }

 private:
  struct Line {
    bool header;
    std::string name;   // section or key
    std::string value;  // for keys
  };
  bool loaded_ = false;
  std::string name_;
  uint8_t encoding_ = 0x01;
  CTextBuffer buffer_;
  std::vector<Line> lines_;  // headers and keys in text order
};

// Letters A to Z compare without regard to case, every other byte as it is:
// how section names, keys and the settings' fixed values are matched.
[[nodiscard]] bool SameLetters(const std::string& a, const char* b);

}  // namespace kestrova
