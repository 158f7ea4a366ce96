// The registry store: one text file per user holding both roots.
//
// The file is rewritten whole for every change: the new contents go to a
// temporary file, which is flushed to disk and then renamed over the old one,
// so readers (this process or another) always find a complete file. Changes
// are made under a lock file, after reloading what other processes wrote.
//
// File format, one record a line:
//   rukaldo-host registry 1
//   key "<root>\<name>\<name>" "<class>"
//   value "<name>" <type> "<data>"
// Value lines belong to the key line above them. Inside quotes, the bytes
// 0x20..0x7E stand for themselves except '"' and '%'; every other byte is
// %XX (two upper-case hexadecimal digits), so any bytes round-trip.
//
// The file is shared with other programs and may be edited by hand, so a
// line the reader does not understand (damage, a truncated end, a key under
// a root it does not know, with the lines under it) is kept as it stands and
// written back after the values of the key above it: a rewrite never costs
// another line. A store that is not a regular file, or cannot be read, is
// refused rather than taken for empty, since the next change would replace it.
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "platform/hostctl.h"
#include "platform/registry.h"

struct HostRegistryKey {
  uint32_t magic;
  std::string path;  // spelled as created, the root's name first
  REGSAM access;
};

namespace {

constexpr uint32_t kKeyMagic = 0x59454B52;  // "RKEY"
constexpr const char* kHeader = "rukaldo-host registry 1";
constexpr const char* kStoreName = "store.txt";
constexpr const char* kTempName = "store.txt.tmp";
constexpr const char* kLockName = "store.lock";
constexpr int kDefaultLockWaitMs = 3000;
constexpr off_t kMaxStoreBytes = off_t(64) << 20;  // far above any real store; refuses a runaway file

struct StoredValue {
  std::string name;
  DWORD type = REG_NONE;
  std::string data;
};

struct StoredKey {
  std::string path;
  std::string className;
  std::vector<StoredValue> values;
  std::vector<std::string> keptLines;  // not understood; written back after the values
};

// Keys by their folded path, and the lines not understood before any key.
struct KeyTree {
  std::map<std::string, StoredKey> keys;
  std::vector<std::string> keptLines;
};

struct FileIdentity {
  bool exists = false;
  dev_t device = 0;
  ino_t inode = 0;
  off_t size = 0;
  long long mtimeSec = 0;
  long mtimeNsec = 0;
  bool operator==(const FileIdentity&) const = default;
};

struct RegistryState {
  std::mutex lock;
  bool initialised = false;
  std::string dir;
  KeyTree tree;
  FileIdentity loaded;
  bool everLoaded = false;
  std::set<HostRegistryKey*> openKeys;
  bool failWrites = false;
  long killAfterBytes = -1;
  int lockWaitMs = kDefaultLockWaitMs;
  bool reportedRefusal = false;
};

RegistryState& State() {
  static RegistryState* state = new RegistryState;  // never destroyed: exit handlers may still use it
  return *state;
}

// Case folding of code page 1252 letters.
unsigned char FoldByte(unsigned char c) {
  if (c >= 'a' && c <= 'z') return c - 32;
  if (c >= 0xE0 && c <= 0xFE && c != 0xF7) return c - 32;
  switch (c) {
    case 0x9A: return 0x8A;
    case 0x9C: return 0x8C;
    case 0x9E: return 0x8E;
    case 0xFF: return 0x9F;
    default: return c;
  }
}

std::string Fold(const std::string& s) {
  std::string out(s);
  for (char& c : out) c = char(FoldByte((unsigned char)c));
  return out;
}

bool SameName(const std::string& a, const std::string& b) { return a.size() == b.size() && Fold(a) == Fold(b); }

std::string DefaultDir() {
  const char* set = std::getenv("HOST_REGISTRY_DIR");
  if (set && *set) return set;
  const char* config = std::getenv("XDG_CONFIG_HOME");
  if (config && *config == '/') return std::string(config) + "/rukaldo-host/registry";
  const char* home = std::getenv("HOME");
  if (home && *home) return std::string(home) + "/.config/rukaldo-host/registry";
  return std::string();
}

void Initialise(RegistryState& s) {
  if (s.initialised) return;
  s.dir = DefaultDir();
  s.initialised = true;
}

bool MakeFolders(const std::string& dir) {
  if (dir.empty()) return false;
  std::string partial;
  size_t pos = 0;
  while (pos <= dir.size()) {
    size_t next = dir.find('/', pos);
    if (next == std::string::npos) next = dir.size();
    partial = dir.substr(0, next);
    if (!partial.empty() && mkdir(partial.c_str(), 0700) != 0 && errno != EEXIST) return false;
    pos = next + 1;
  }
  struct stat st;
  return stat(dir.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// ---- text form ----

std::string Encode(const std::string& bytes) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string out = "\"";
  for (unsigned char c : bytes) {
    if (c >= 0x20 && c <= 0x7E && c != '"' && c != '%') {
      out += char(c);
    } else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 15];
    }
  }
  out += '"';
  return out;
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// Reads a quoted field at *pos (after any spaces); false when malformed.
bool DecodeField(const std::string& line, size_t* pos, std::string* out) {
  size_t p = *pos;
  while (p < line.size() && line[p] == ' ') ++p;
  if (p >= line.size() || line[p] != '"') return false;
  ++p;
  out->clear();
  while (p < line.size() && line[p] != '"') {
    if (line[p] == '%') {
      if (p + 2 >= line.size()) return false;
      int hi = HexDigit(line[p + 1]), lo = HexDigit(line[p + 2]);
      if (hi < 0 || lo < 0) return false;
      *out += char(hi * 16 + lo);
      p += 3;
    } else {
      *out += line[p++];
    }
  }
  if (p >= line.size()) return false;
  *pos = p + 1;
  return true;
}

bool DecodeNumber(const std::string& line, size_t* pos, DWORD* out) {
  size_t p = *pos;
  while (p < line.size() && line[p] == ' ') ++p;
  uint64_t v = 0;
  size_t start = p;
  while (p < line.size() && line[p] >= '0' && line[p] <= '9' && p - start < 10) v = v * 10 + uint64_t(line[p++] - '0');
  if (p == start || v > 0xFFFFFFFFu) return false;
  *out = DWORD(v);
  *pos = p;
  return true;
}

// Only spaces (and the carriage return of a file edited elsewhere) may
// follow the last field.
bool AtLineEnd(const std::string& line, size_t pos) {
  while (pos < line.size() && (line[pos] == ' ' || line[pos] == '\r')) ++pos;
  return pos == line.size();
}

const char* RootName(HKEY root) {
  if (root == HKEY_LOCAL_MACHINE) return "HKEY_LOCAL_MACHINE";
  if (root == HKEY_CURRENT_USER) return "HKEY_CURRENT_USER";
  return nullptr;
}

// Adds the key and every key above it that is missing; returns the key.
StoredKey& EnsureKey(KeyTree& tree, const std::string& path, const std::string& className, bool* created) {
  size_t pos = path.find('\\');
  while (true) {
    std::string prefix = pos == std::string::npos ? path : path.substr(0, pos);
    auto [it, inserted] = tree.keys.try_emplace(Fold(prefix));
    if (inserted) {
      it->second.path = prefix;
      if (prefix.find('\\') != std::string::npos) it->second.className = className;
      if (created && pos == std::string::npos) *created = true;
    }
    if (pos == std::string::npos) return it->second;
    pos = path.find('\\', pos + 1);
  }
}

void EnsureRoots(KeyTree& tree) {
  EnsureKey(tree, "HKEY_LOCAL_MACHINE", "", nullptr);
  EnsureKey(tree, "HKEY_CURRENT_USER", "", nullptr);
}

bool ValidRootPath(const std::string& path) {
  std::string root = Fold(path.substr(0, path.find('\\')));
  return root == "HKEY_LOCAL_MACHINE" || root == "HKEY_CURRENT_USER";
}

bool ParseKeyLine(const std::string& line, std::string* path, std::string* className) {
  size_t pos = 4;
  return line.compare(0, 4, "key ") == 0 && DecodeField(line, &pos, path) && DecodeField(line, &pos, className) &&
         AtLineEnd(line, pos) && ValidRootPath(*path);
}

bool ParseValueLine(const std::string& line, StoredValue* v) {
  size_t pos = 6;
  return line.compare(0, 6, "value ") == 0 && DecodeField(line, &pos, &v->name) &&
         DecodeNumber(line, &pos, &v->type) && DecodeField(line, &pos, &v->data) && AtLineEnd(line, pos);
}

KeyTree Parse(const std::string& text) {
  KeyTree tree;
  EnsureRoots(tree);
  StoredKey* current = nullptr;  // the key that values belong to; none after a key line not understood
  StoredKey* lastGood = nullptr;  // where lines not understood are kept
  size_t start = 0;
  bool first = true;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(start, end - start);
    start = end + 1;
    if (first && line == kHeader) {
      first = false;
      continue;
    }
    first = false;
    std::string path, className;
    StoredValue v;
    if (ParseKeyLine(line, &path, &className)) {
      current = lastGood = &EnsureKey(tree, path, className, nullptr);
      current->className = className;
      continue;
    }
    if (current && ParseValueLine(line, &v)) {
      bool replaced = false;
      for (StoredValue& old : current->values)
        if (SameName(old.name, v.name)) {
          old = v;
          replaced = true;
        }
      if (!replaced) current->values.push_back(v);
      continue;
    }
    // Written back after the key's values, this line comes after a key line
    // again, so a key line not understood still leaves its values without a
    // key when read back.
    if (line.compare(0, 4, "key ") == 0) current = nullptr;
    (lastGood ? lastGood->keptLines : tree.keptLines).push_back(line);
  }
  return tree;
}

std::string Serialise(const KeyTree& tree) {
  std::string out = kHeader;
  out += '\n';
  for (const std::string& line : tree.keptLines) out += line + "\n";
  for (const auto& [folded, key] : tree.keys) {
    out += "key " + Encode(key.path) + " " + Encode(key.className) + "\n";
    for (const StoredValue& v : key.values)
      out += "value " + Encode(v.name) + " " + std::to_string(v.type) + " " + Encode(v.data) + "\n";
    for (const std::string& line : key.keptLines) out += line + "\n";
  }
  return out;
}

// ---- the file ----

std::string StorePath(const RegistryState& s, const char* name) { return s.dir + "/" + name; }

FileIdentity IdentityOf(const struct stat& st) {
  FileIdentity id;
  id.exists = true;
  id.device = st.st_dev;
  id.inode = st.st_ino;
  id.size = st.st_size;
  id.mtimeSec = st.st_mtim.tv_sec;
  id.mtimeNsec = st.st_mtim.tv_nsec;
  return id;
}

// The store's identity; false when something stands there that is not a
// regular file (a FIFO, a folder, a device) or cannot be looked at.
bool Identify(const std::string& path, FileIdentity* id) {
  *id = FileIdentity{};
  struct stat st;
  if (stat(path.c_str(), &st) != 0) return errno == ENOENT;
  if (!S_ISREG(st.st_mode)) return false;
  *id = IdentityOf(st);
  return true;
}

// Reads the store whole. It is opened without blocking and checked again
// once open, so that a FIFO or device put there meanwhile cannot hang the
// program; a missing store reads as empty.
bool ReadStore(const std::string& path, std::string* out, FileIdentity* id) {
  out->clear();
  *id = FileIdentity{};
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) return errno == ENOENT;
  struct stat st;
  bool ok = fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size <= kMaxStoreBytes;
  if (ok) *id = IdentityOf(st);
  char buffer[65536];
  while (ok) {
    ssize_t n = read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 || out->size() + size_t(n) > size_t(kMaxStoreBytes)) ok = false;
    if (!ok || n <= 0) break;
    out->append(buffer, size_t(n));
  }
  close(fd);
  return ok;
}

// Says once per process why the store is not used.
void ReportRefusal(RegistryState& s, const std::string& path) {
  if (s.reportedRefusal) return;
  s.reportedRefusal = true;
  std::fprintf(stderr, "platform: the registry store %s is not a readable regular file; settings are not used\n",
               path.c_str());
}

// Brings the tree up to what is on disk; false when the store exists but
// cannot be read, and the tree is then not to be trusted or written.
bool Refresh(RegistryState& s) {
  Initialise(s);
  if (s.dir.empty()) {
    if (!s.everLoaded) EnsureRoots(s.tree);
    s.everLoaded = true;
    return true;
  }
  std::string path = StorePath(s, kStoreName);
  FileIdentity id;
  if (!Identify(path, &id)) {
    ReportRefusal(s, path);
    return false;
  }
  if (s.everLoaded && id == s.loaded) return true;
  std::string text;
  if (!ReadStore(path, &text, &id)) {
    ReportRefusal(s, path);
    return false;
  }
  s.tree = Parse(text);
  s.loaded = id;
  s.everLoaded = true;
  return true;
}

bool WriteAll(int fd, const std::string& text, long killAfter) {
  size_t limit = text.size();
  if (killAfter >= 0 && size_t(killAfter) < limit) limit = size_t(killAfter);
  size_t done = 0;
  while (done < limit) {
    ssize_t n = write(fd, text.data() + done, limit - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += size_t(n);
  }
  if (killAfter >= 0) {
    fsync(fd);
    kill(getpid(), SIGKILL);
  }
  return true;
}

bool Persist(RegistryState& s, const KeyTree& tree) {
  if (s.failWrites || !MakeFolders(s.dir)) return false;
  std::string temp = StorePath(s, kTempName), path = StorePath(s, kStoreName);
  // Under the lock, whatever a crashed writer left is ours to replace; made
  // afresh, so nothing standing there (a FIFO, a link) is written through.
  unlink(temp.c_str());
  int fd = open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) return false;
  bool ok = WriteAll(fd, Serialise(tree), s.killAfterBytes) && fsync(fd) == 0;
  ok = close(fd) == 0 && ok;
  if (!ok || rename(temp.c_str(), path.c_str()) != 0) {
    unlink(temp.c_str());
    return false;
  }
  int dirFd = open(s.dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dirFd >= 0) {
    fsync(dirFd);
    close(dirFd);
  }
  Identify(path, &s.loaded);
  return true;
}

uint64_t MonotonicMs() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return uint64_t(ts.tv_sec) * 1000 + uint64_t(ts.tv_nsec) / 1000000;
}

// Holds the store's lock file for a change made by this process. Another
// process holds it only while it writes, so a lock held longer belongs to a
// process that hangs: the wait is bounded, on the real clock.
class ChangeLock {
 public:
  explicit ChangeLock(RegistryState& s) {
    if (s.failWrites || !MakeFolders(s.dir)) return;
    fd_ = open(StorePath(s, kLockName).c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NONBLOCK | O_NOFOLLOW, 0600);
    struct stat st;
    if (fd_ >= 0 && (fstat(fd_, &st) != 0 || !S_ISREG(st.st_mode))) {
      close(fd_);
      fd_ = -1;
    }
    if (fd_ < 0) return;
    const uint64_t deadline = MonotonicMs() + uint64_t(s.lockWaitMs);
    for (;;) {
      if (flock(fd_, LOCK_EX | LOCK_NB) == 0) {
        result_ = ERROR_SUCCESS;
        return;
      }
      if (errno != EWOULDBLOCK && errno != EINTR) break;
      // Past the deadline, not at it: the clock's milliseconds are truncated,
      // so "at" could come up to 1 ms before the whole wait has passed.
      if (MonotonicMs() > deadline) {
        result_ = ERROR_LOCK_VIOLATION;
        break;
      }
      timespec pause{0, 5 * 1000000L};
      nanosleep(&pause, nullptr);
    }
    close(fd_);
    fd_ = -1;
  }
  ~ChangeLock() {
    if (fd_ >= 0) close(fd_);
  }
  LONG result() const { return result_; }
  ChangeLock(const ChangeLock&) = delete;
  ChangeLock& operator=(const ChangeLock&) = delete;

 private:
  int fd_ = -1;
  LONG result_ = ERROR_WRITE_FAULT;
};

// Applies a change to a copy of the tree and keeps it once it is on disk.
template <typename Change>
LONG Commit(RegistryState& s, Change change) {
  ChangeLock guard(s);
  if (guard.result() != ERROR_SUCCESS) return guard.result();
  if (!Refresh(s)) return ERROR_READ_FAULT;
  KeyTree copy = s.tree;
  LONG r = change(copy);
  if (r != ERROR_SUCCESS) return r;
  if (!Persist(s, copy)) return ERROR_WRITE_FAULT;
  s.tree = std::move(copy);
  return ERROR_SUCCESS;
}

// The path and rights of a root or an open key; false for anything else.
bool Resolve(RegistryState& s, HKEY key, std::string* path, REGSAM* access) {
  if (const char* root = RootName(key)) {
    *path = root;
    *access = KEY_ALL_ACCESS;
    return true;
  }
  if (!key || !s.openKeys.count(key) || key->magic != kKeyMagic) return false;
  *path = key->path;
  *access = key->access;
  return true;
}

// The path below base; empty names (doubled or outer backslashes) are skipped.
std::string JoinPath(const std::string& base, const char* subKey) {
  std::string out = base;
  if (!subKey) return out;
  const char* p = subKey;
  while (*p) {
    const char* end = std::strchr(p, '\\');
    size_t len = end ? size_t(end - p) : std::strlen(p);
    if (len) {
      out += '\\';
      out.append(p, len);
    }
    p += len;
    if (*p) ++p;
  }
  return out;
}

HKEY NewHandle(RegistryState& s, const std::string& path, REGSAM access) {
  HKEY key = new HostRegistryKey{kKeyMagic, path, access};
  s.openKeys.insert(key);
  return key;
}

StoredKey* FindKey(KeyTree& tree, const std::string& path) {
  auto it = tree.keys.find(Fold(path));
  return it == tree.keys.end() ? nullptr : &it->second;
}

std::string ValueName(const char* name) { return name ? name : ""; }

bool IsText(DWORD type) { return type == REG_SZ || type == REG_EXPAND_SZ || type == REG_MULTI_SZ; }

}  // namespace

LONG RegOpenKeyExA(HKEY key, const char* subKey, DWORD, REGSAM access, HKEY* result) {
  if (!result) return ERROR_INVALID_PARAMETER;
  *result = nullptr;
  RegistryState& s = State();
  std::lock_guard<std::mutex> guard(s.lock);
  std::string base;
  REGSAM baseAccess;
  if (!Resolve(s, key, &base, &baseAccess)) return ERROR_INVALID_HANDLE;
  if (!Refresh(s)) return ERROR_READ_FAULT;
  StoredKey* found = FindKey(s.tree, JoinPath(base, subKey));
  if (!found) return ERROR_FILE_NOT_FOUND;
  *result = NewHandle(s, found->path, access);
  return ERROR_SUCCESS;
}

LONG RegCreateKeyExA(HKEY key, const char* subKey, DWORD, const char* className, DWORD, REGSAM access,
                     const SECURITY_ATTRIBUTES*, HKEY* result, DWORD* disposition) {
  if (!result) return ERROR_INVALID_PARAMETER;
  *result = nullptr;
  RegistryState& s = State();
  std::lock_guard<std::mutex> guard(s.lock);
  std::string base;
  REGSAM baseAccess;
  if (!Resolve(s, key, &base, &baseAccess)) return ERROR_INVALID_HANDLE;
  std::string path = JoinPath(base, subKey);
  if (!Refresh(s)) return ERROR_READ_FAULT;
  bool created = false;
  if (!FindKey(s.tree, path)) {
    if (!(baseAccess & KEY_CREATE_SUB_KEY)) return ERROR_ACCESS_DENIED;
    LONG r = Commit(s, [&](KeyTree& tree) {
      EnsureKey(tree, path, className ? className : "", &created);
      return LONG(ERROR_SUCCESS);
    });
    if (r != ERROR_SUCCESS) return r;
  }
  StoredKey* found = FindKey(s.tree, path);
  if (!found) return ERROR_KEY_DELETED;
  if (disposition) *disposition = created ? REG_CREATED_NEW_KEY : REG_OPENED_EXISTING_KEY;
  *result = NewHandle(s, found->path, access);
  return ERROR_SUCCESS;
}

LONG RegQueryValueExA(HKEY key, const char* valueName, DWORD*, DWORD* type, BYTE* data, DWORD* dataSize) {
  if (data && !dataSize) return ERROR_INVALID_PARAMETER;
  RegistryState& s = State();
  std::lock_guard<std::mutex> guard(s.lock);
  std::string path;
  REGSAM access;
  if (!Resolve(s, key, &path, &access)) return ERROR_INVALID_HANDLE;
  if (!(access & KEY_QUERY_VALUE)) return ERROR_ACCESS_DENIED;
  if (!Refresh(s)) return ERROR_READ_FAULT;
  StoredKey* found = FindKey(s.tree, path);
  if (!found) return ERROR_KEY_DELETED;
  std::string name = ValueName(valueName);
  for (const StoredValue& v : found->values) {
    if (!SameName(v.name, name)) continue;
    std::string bytes = v.data;
    if (IsText(v.type) && (bytes.empty() || bytes.back() != 0)) bytes += '\0';
    if (bytes.size() > 0xFFFFFFFFu) return ERROR_MORE_DATA;
    if (type) *type = v.type;
    DWORD needed = DWORD(bytes.size());
    if (data && *dataSize < needed) {
      *dataSize = needed;
      return ERROR_MORE_DATA;
    }
    if (data) std::memcpy(data, bytes.data(), needed);
    if (dataSize) *dataSize = needed;
    return ERROR_SUCCESS;
  }
  return ERROR_FILE_NOT_FOUND;
}

LONG RegSetValueExA(HKEY key, const char* valueName, DWORD, DWORD type, const BYTE* data, DWORD dataSize) {
  if (!data && dataSize) return ERROR_INVALID_PARAMETER;
  RegistryState& s = State();
  std::lock_guard<std::mutex> guard(s.lock);
  std::string path;
  REGSAM access;
  if (!Resolve(s, key, &path, &access)) return ERROR_INVALID_HANDLE;
  if (!(access & KEY_SET_VALUE)) return ERROR_ACCESS_DENIED;
  StoredValue value{ValueName(valueName), type, std::string(reinterpret_cast<const char*>(data), dataSize)};
  return Commit(s, [&](KeyTree& tree) {
    StoredKey* found = FindKey(tree, path);
    if (!found) return LONG(ERROR_KEY_DELETED);
    for (StoredValue& v : found->values)
      if (SameName(v.name, value.name)) {
        v.type = value.type;
        v.data = value.data;
        return LONG(ERROR_SUCCESS);
      }
    found->values.push_back(value);
    return LONG(ERROR_SUCCESS);
  });
}

LONG RegDeleteValueA(HKEY key, const char* valueName) {
  RegistryState& s = State();
  std::lock_guard<std::mutex> guard(s.lock);
  std::string path;
  REGSAM access;
  if (!Resolve(s, key, &path, &access)) return ERROR_INVALID_HANDLE;
  if (!(access & KEY_SET_VALUE)) return ERROR_ACCESS_DENIED;
  std::string name = ValueName(valueName);
  if (!Refresh(s)) return ERROR_READ_FAULT;
  StoredKey* found = FindKey(s.tree, path);
  if (!found) return ERROR_KEY_DELETED;
  bool present = false;
  for (const StoredValue& v : found->values) present = present || SameName(v.name, name);
  if (!present) return ERROR_FILE_NOT_FOUND;
  return Commit(s, [&](KeyTree& tree) {
    StoredKey* k = FindKey(tree, path);
    if (!k) return LONG(ERROR_KEY_DELETED);
    for (auto it = k->values.begin(); it != k->values.end(); ++it)
      if (SameName(it->name, name)) {
        k->values.erase(it);
        return LONG(ERROR_SUCCESS);
      }
    return LONG(ERROR_FILE_NOT_FOUND);
  });
}

LONG RegCloseKey(HKEY key) {
  if (RootName(key)) return ERROR_SUCCESS;
  RegistryState& s = State();
  std::lock_guard<std::mutex> guard(s.lock);
  if (!key || !s.openKeys.erase(key)) return ERROR_INVALID_HANDLE;
  key->magic = 0;
  delete key;
  return ERROR_SUCCESS;
}

void HostFailRegistryWrites(bool fail) {
  RegistryState& s = State();
  std::lock_guard<std::mutex> guard(s.lock);
  s.failWrites = fail;
}

void HostKillDuringRegistryWrite(long byteCount) {
  RegistryState& s = State();
  std::lock_guard<std::mutex> guard(s.lock);
  s.killAfterBytes = byteCount;
}

void HostReadRegistrySettingAgain() {
  RegistryState& s = State();
  std::lock_guard<std::mutex> guard(s.lock);
  // Open keys name their paths, so they go on in the store read next.
  s.initialised = false;
  s.dir.clear();
  s.tree = KeyTree{};
  s.loaded = FileIdentity{};
  s.everLoaded = false;
  s.reportedRefusal = false;
}

void HostSetRegistryLockWait(int milliseconds) {
  RegistryState& s = State();
  std::lock_guard<std::mutex> guard(s.lock);
  s.lockWaitMs = milliseconds < 0 ? kDefaultLockWaitMs : milliseconds;
}

std::string HostRewriteRegistryStore(const std::string& text, size_t* keptLines) {
  KeyTree tree = Parse(text);
  if (keptLines) {
    size_t count = tree.keptLines.size();
    for (const auto& [folded, key] : tree.keys) count += key.keptLines.size();
    *keptLines = count;
  }
  return Serialise(tree);
}
