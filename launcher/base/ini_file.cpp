/*
 * Reads INI text strictly and answers lookups from memory. CIniFile::Load takes a storage through
 * CTextBuffer, which yields one ANSI string, splits that at CR LF and has ParseLine classify each
 * piece. Headers and keys are kept in one flat list in file order, so a section is whatever
 * follows its header up to the next one. One lock is shared by all CIniFile objects, and outcomes
 * are reported through the library's error code beside the return value.
 */
#include "launcher/base/ini_file.h"

#include <cstring>

#include "launcher/base/lib_error.h"
#include "launcher/base/sync_lock.h"
#include "launcher/base/text_encoding.h"

namespace kestrova {

namespace {

// The lock must allow the same thread to enter again: LoadFile holds it while calling Load, which
// in turn calls Clear, and each of them takes it.
CSyncLock& IniLock() {
  static auto* lock = new CSyncLock;  // outlives every reader, even at exit
  return *lock;
}

bool IsBlank(char c) { return c == ' ' || c == '\t'; }
// The cast keeps bytes of 128 and above, such as accented letters, from turning negative and
// passing for control characters. A tab does count as one.
bool IsControl(char c) { return static_cast<unsigned char>(c) < 32; }

std::string TrimBlanks(const std::string& s, bool leading) {
  size_t b = 0, e = s.size();
  if (leading)
    while (b < e && IsBlank(s[b])) ++b;
  while (e > b && IsBlank(s[e - 1])) --e;
  return s.substr(b, e - b);
}

struct ParsedLine {
  enum Kind { kSkip, kHeader, kKey, kInvalid } kind;
  std::string name, value;
};

ParsedLine ParseLine(const std::string& raw) {
  size_t i = 0;
  while (i < raw.size() && IsBlank(raw[i])) ++i;
  std::string line = raw.substr(i);
  if (line.empty() || line[0] == ';' || line[0] == '#') return {ParsedLine::kSkip, {}, {}};
  if (IsControl(line[0])) return {ParsedLine::kInvalid, {}, {}};
  if (line[0] == '[') {
    // The first ']' closes the name and only blanks may follow, so "[a] ; note" makes the line
    // invalid.
    size_t close = line.find(']');
    if (close == std::string::npos) return {ParsedLine::kInvalid, {}, {}};
    std::string inner = line.substr(1, close - 1);
    for (size_t k = close + 1; k < line.size(); ++k)
      if (!IsBlank(line[k])) return {ParsedLine::kInvalid, {}, {}};
    std::string name = TrimBlanks(inner, true);
    if (name.empty()) return {ParsedLine::kInvalid, {}, {}};
    // Blanks may sit inside the name, tabs only around it.
    for (char c : name)
      if (IsControl(c)) return {ParsedLine::kInvalid, {}, {}};
    return {ParsedLine::kHeader, name, {}};
  }
  // The first '=' divides the line, so "a = b=c" gives the key "a" and the value "b=c".
  size_t eq = line.find('=');
  if (eq == std::string::npos) return {ParsedLine::kInvalid, {}, {}};
  std::string key = line.substr(0, eq);
  // Checked before trimming, so a tab between the key and '=' makes the line invalid, while spaces
  // there are fine.
  for (char c : key)
    if (IsControl(c)) return {ParsedLine::kInvalid, {}, {}};
  key = TrimBlanks(key, false);
  if (key.empty()) return {ParsedLine::kInvalid, {}, {}};
  std::string value = TrimBlanks(line.substr(eq + 1), true);
  // Tabs may sit inside a value. A lone CR or LF may not, as Load splits only at the pair. An
  // empty value is accepted.
  for (char c : value)
    if (IsControl(c) && c != '\t') return {ParsedLine::kInvalid, {}, {}};
  return {ParsedLine::kKey, key, value};
}

}  // namespace

void CTextBuffer::Clear() {
  text_.clear();
  encoding_ = kTextAnsi;
}

bool CTextBuffer::ReadFrom(CBaseStorage* storage) {
  // Clearing first means that any failure below leaves the buffer empty; the new text is stored
  // only once everything has succeeded.
  Clear();
  if (!storage) {
    SetLibError(kLibNullArgument);
    return false;
  }
  uint64_t length = 0;
  if (!storage->GetLength(&length)) return false;
  if (length >= (uint64_t(1) << 32)) {
    SetLibError(kLibFileTooLarge);
    return false;
  }
  if (length == 0) {
    SetLibError(kLibOk);
    return true;
  }
  std::vector<uint8_t> bytes;
  try {
    bytes.resize(size_t(length));
  } catch (...) {
    SetLibError(kLibNoMemory);
    return false;
  }
  // Reading starts from the beginning wherever the storage was left before.
  if (!storage->Seek(0, kSeekStart)) return false;
  uint64_t got = storage->Read(bytes.data(), length);
  if (got != length) {
    // An error the storage has already reported is kept, and the general read error fills in only
    // when there is none.
    if (GetLibError() == kLibOk) SetLibError(kLibFileRead);
    return false;
  }
  uint8_t encoding = DetectTextEncoding(bytes.data(), bytes.size());
  std::string text;
  if (!ConvertTextToAnsi(&text, nullptr, bytes.data(), bytes.size(), encoding)) return false;
  // A zero byte would count as a control character and make its line invalid; as a space it is an
  // ordinary blank.
  for (char& c : text)
    if (c == 0) c = ' ';
  text_ = std::move(text);
  encoding_ = encoding;
  SetLibError(kLibOk);
  return true;
}

CIniFile::~CIniFile() { Clear(); }

int CIniFile::Clear() {
  CSyncGuard guard(IniLock());
  loaded_ = false;
  name_.clear();
  encoding_ = kTextAnsi;
  buffer_.Clear();
  lines_.clear();
  return 1;
}

int CIniFile::LoadFile(const char* name) {
  CSyncGuard guard(IniLock());
  CFileStorage file;
  if (!file.Open(name, kFileRead | kFileShareRead)) return 0;
  int ok = Load(&file);
  // The result of Load is put back after closing, so that Close cannot replace the code the caller
  // is to see.
  LibError code = GetLibError();
  file.Close();
  SetLibError(code);
  return ok;
}

int CIniFile::Load(CBaseStorage* storage) {
  CSyncGuard guard(IniLock());
  Clear();
  if (!storage) {
    SetLibError(kLibNullArgument);
    return 0;
  }
  std::string name;
  // Only a file storage lends its name; after loading from any other kind the name stays empty.
  if (IsKindOf(storage, &kFileStorageClass)) name = storage->GetName();
  if (!buffer_.ReadFrom(storage)) return 0;
  // Every line ends in CR LF; the last may end with the text.
  const std::string& text = buffer_.Text();
  std::vector<Line> lines;
  bool inSection = false;
  size_t at = 0;
  while (at < text.size()) {
    size_t end = text.find("\r\n", at);
    if (end == std::string::npos) end = text.size();
    ParsedLine p = ParseLine(text.substr(at, end - at));
    // When the text ends without CR LF this steps past its size, which ends the loop.
    at = end + 2;
    if (p.kind == ParsedLine::kSkip) continue;
    // One bad line, or a key before the first header, rejects the whole text. Clear also empties
    // the buffer that text refers to, so nothing may read it afterwards.
    if (p.kind == ParsedLine::kInvalid || (p.kind == ParsedLine::kKey && !inSection)) {
      Clear();
      SetLibError(kLibIniInvalid);
      return 0;
    }
    if (p.kind == ParsedLine::kHeader) inSection = true;
    lines.push_back({p.kind == ParsedLine::kHeader, std::move(p.name), std::move(p.value)});
  }
  lines_ = std::move(lines);
  name_ = std::move(name);
  encoding_ = buffer_.Encoding();
  loaded_ = true;
  SetLibError(kLibOk);
  return 1;
}

// Only the first section with the name is searched. When a key is repeated there, skip passes over
// that many matches: 0 gives the first, 1 the second. Whenever the lookup fails, value receives
// the default, or an empty string if that is null.
int CIniFile::GetString(const char* section, const char* key, std::string* value, const char* defaultText,
                        int skip) {
  CSyncGuard guard(IniLock());
  LibError code = kLibOk;
  if (!value) {
    code = kLibZeroLength;
  } else if (!loaded_) {
    code = kLibIniNotLoaded;
  } else if (!section || !*section) {
    code = kLibIniEmptySection;
  } else if (!key || !*key) {
    code = kLibIniEmptyKey;
  } else {
    size_t i = 0;
    while (i < lines_.size() && !(lines_[i].header && SameLetters(lines_[i].name, section))) ++i;
    if (i == lines_.size()) {
      code = kLibIniNoSection;
    } else {
      code = kLibIniNoKey;
      for (++i; i < lines_.size() && !lines_[i].header; ++i) {
        if (!SameLetters(lines_[i].name, key)) continue;
        if (skip-- > 0) continue;
        *value = lines_[i].value;
        SetLibError(kLibOk);
        return 1;
      }
    }
  }
  if (value) *value = defaultText ? defaultText : "";
  SetLibError(code);
  return 0;
}

// On entry *length is the buffer's size including the closing zero, and on return the number of
// characters copied. With a size of 4, "abcdef" is cut to "abc" and the length becomes 3, while
// the return value still tells only whether the key was found.
int CIniFile::GetString(const char* section, const char* key, char* buffer, size_t* length, const char* defaultText,
                        int skip) {
  if (!length || *length == 0) {
    SetLibError(kLibZeroLength);
    return 0;
  }
  std::string value;
  int ok = GetString(section, key, &value, defaultText, skip);
  LibError code = GetLibError();
  size_t n = value.size() < *length - 1 ? value.size() : *length - 1;
  if (buffer) {
    std::memcpy(buffer, value.data(), n);
    buffer[n] = 0;
  }
  *length = buffer ? n : 0;
  SetLibError(code);
  return ok;
}

// The index counts headers from 0 in file order, and a repeated section counts each time. A
// negative index matches none and ends as a missing section.
int CIniFile::GetSectionName(int index, std::string* name) {
  CSyncGuard guard(IniLock());
  if (!name) {
    SetLibError(kLibZeroLength);
    return 0;
  }
  name->clear();
  if (!loaded_) {
    SetLibError(kLibIniNotLoaded);
    return 0;
  }
  int seen = 0;
  for (const Line& l : lines_) {
    if (!l.header) continue;
    if (seen++ == index) {
      *name = l.name;
      SetLibError(kLibOk);
      return 1;
    }
  }
  SetLibError(kLibIniNoSection);
  return 0;
}

// Case is ignored for a to z only; other bytes, accented letters among them, must match exactly.
bool SameLetters(const std::string& a, const char* b) {
  size_t n = std::strlen(b);
  if (a.size() != n) return false;
  for (size_t i = 0; i < n; ++i) {
    unsigned char x = static_cast<unsigned char>(a[i]), y = static_cast<unsigned char>(b[i]);
    if (x >= 'a' && x <= 'z') x = x - 'a' + 'A';
    if (y >= 'a' && y <= 'z') y = y - 'a' + 'A';
    if (x != y) return false;
  }
  return true;
}

}  // namespace kestrova
