// ReadSkinValue: the line grammar of "LAYOUT.INF". Lines end at a carriage
// return; every other byte below 33 between tokens is white space. The
// scan never passes the text's NUL: a text that ends inside a section
// header counts as a control byte in its name, one that ends inside a key
// name (or its line) as a key without "=".
#include <cstring>

#include "engine/base/strings.h"
#include "engine/windowkit/skin.h"

namespace {

constexpr size_t kSkinNameLimit = 256;

bool IsBlank(unsigned char c) { return c != 0 && c != '\r' && c < 33; }

void SkipBlanks(const unsigned char*& p) {
  while (IsBlank(*p)) ++p;
}

void SkipToLineEnd(const unsigned char*& p) {
  while (*p != 0 && *p != '\r') ++p;
}

bool IsComment(const unsigned char* p) { return p[0] == '/' && p[1] == '/'; }

unsigned char Lower(unsigned char c) { return c >= 'A' && c <= 'Z' ? static_cast<unsigned char>(c + 32) : c; }

// name (length bytes) equals want, without regard to case.
bool SameName(const unsigned char* name, size_t length, const char* want) {
  if (std::strlen(want) != length) return false;
  for (size_t i = 0; i < length; ++i)
    if (Lower(name[i]) != Lower(static_cast<unsigned char>(want[i]))) return false;
  return true;
}

}  // namespace

int ReadSkinValue(const char* text, const char* section, const char* key, char* value, size_t size) {
  if (value && size > 0) value[0] = 0;
  if (!text || !section || !key || !value || size == 0) return kSkinValueMissing;
  const unsigned char* p = reinterpret_cast<const unsigned char*>(text);
  bool inSection = false;
  for (;;) {
    SkipBlanks(p);
    if (*p == 0) return kSkinValueMissing;
    if (*p == '\r') {
      ++p;
      continue;
    }
    if (IsComment(p)) {
      SkipToLineEnd(p);
      continue;
    }
    if (*p == '[') {
      const unsigned char* name = ++p;
      while (*p != ']') {
        if (*p < 32) return kSkinValueControlByte;
        if (static_cast<size_t>(p - name) >= kSkinNameLimit) return kSkinValueNameTooLong;
        ++p;
      }
      size_t length = static_cast<size_t>(p - name);
      if (length >= kSkinNameLimit) return kSkinValueNameTooLong;
      // Trimmed of spaces only.
      while (length > 0 && *name == ' ') ++name, --length;
      while (length > 0 && name[length - 1] == ' ') --length;
      inSection = SameName(name, length, section);
      ++p;
      SkipBlanks(p);
      if (IsComment(p)) SkipToLineEnd(p);
      if (*p != 0 && *p != '\r') return kSkinValueAfterHeader;
      continue;
    }
    const unsigned char* name = p;
    while (*p != 0 && *p != '\r' && *p != ' ' && *p != '=') {
      if (*p < 32) return kSkinValueControlByte;
      if (static_cast<size_t>(p - name) >= kSkinNameLimit) return kSkinValueNameTooLong;
      ++p;
    }
    const size_t length = static_cast<size_t>(p - name);
    if (length >= kSkinNameLimit) return kSkinValueNameTooLong;
    SkipBlanks(p);
    if (*p != '=') return kSkinValueNoEquals;
    ++p;
    SkipBlanks(p);
    const bool match = inSection && SameName(name, length, key);
    size_t kept = 0;
    while (*p != 0 && *p != '\r' && !IsComment(p)) {
      if (match && kept + 1 < size) value[kept++] = static_cast<char>(*p < 32 ? ' ' : *p);
      ++p;
    }
    SkipToLineEnd(p);
    if (match) {
      value[kept] = 0;
      TrimString(value, size, value);
      return kSkinValueFound;
    }
  }
}
