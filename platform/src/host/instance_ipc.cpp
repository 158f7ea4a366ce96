// Global atoms and the window directory, shared by the processes of one user.
//
// Both live in a private runtime folder (mode 0700, owned by the user, checked
// before use). An atom is a file named after its name. Each process that has
// windows answers on a local socket in that folder: "FIND" looks a window up
// by title, "SHOW" asks it to show itself. Peers are accepted only when the
// socket reports the same user, so no other account can stop the program
// from starting or move its window.
#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "host_internal.h"
#include "platform/hostctl.h"

namespace {

struct AtomEntry {
  ATOM atom;
  std::string file;
};

struct IpcState {
  std::mutex lock;
  bool dirChecked = false;
  std::string dir;
  std::vector<AtomEntry> atoms;
  ATOM nextAtom = 0xC001;
  int listenFd = -1;
  std::string socketPath;
  std::thread listener;
  std::atomic<bool> stop{false};
};

IpcState& Ipc() {
  static auto* state = new IpcState;
  return *state;
}

bool SafeFolder(const std::string& dir) {
  struct stat st;
  if (lstat(dir.c_str(), &st) != 0) return false;
  return S_ISDIR(st.st_mode) && st.st_uid == getuid() && (st.st_mode & 077) == 0;
}

std::string FindRuntimeDir() {
  std::string dir;
  if (const char* s = std::getenv("HOST_RUNTIME_DIR"); s && *s) {
    dir = s;
  } else if (const char* x = std::getenv("XDG_RUNTIME_DIR"); x && *x) {
    dir = std::string(x) + "/rukaldo-host";
  } else {
    dir = "/tmp/rukaldo-host-" + std::to_string(getuid());
  }
  if (mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) return {};
  if (!SafeFolder(dir)) {
    std::fprintf(stderr, "platform: %s is not a private folder of this user; atoms stay in this process\n",
                 dir.c_str());
    return {};
  }
  return dir;
}

// File name of an atom: the name folded to lower case, in hex, so that any
// name is a safe file name.
std::string AtomFile(const char* name) {
  std::string out = "atom-";
  static const char hex[] = "0123456789abcdef";
  for (const unsigned char* p = reinterpret_cast<const unsigned char*>(name); *p; ++p) {
    unsigned char c = static_cast<unsigned char>(std::tolower(*p));
    out += hex[c >> 4];
    out += hex[c & 15];
  }
  return out;
}

bool SameUser(int fd) {
  ucred cred;
  socklen_t len = sizeof cred;
  return getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) == 0 && cred.uid == getuid();
}

bool ReadLine(int fd, std::string* line, int timeoutMs) {
  line->clear();
  char c;
  while (line->size() < 4096) {
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, timeoutMs) <= 0) return false;
    ssize_t n = read(fd, &c, 1);
    if (n <= 0) return false;
    if (c == '\n') return true;
    *line += c;
  }
  return false;
}

bool WriteAll(int fd, const std::string& s) {
  size_t done = 0;
  while (done < s.size()) {
    ssize_t n = send(fd, s.data() + done, s.size() - done, MSG_NOSIGNAL);
    if (n <= 0) return false;
    done += size_t(n);
  }
  return true;
}

// Fields are separated by tabs; titles hold no tab or line break.
std::vector<std::string> Split(const std::string& line) {
  std::vector<std::string> out(1);
  for (char c : line) {
    if (c == '\t') {
      out.emplace_back();
    } else {
      out.back() += c;
    }
  }
  return out;
}

void Answer(int fd) {
  if (!SameUser(fd)) return;
  std::string line;
  if (!ReadLine(fd, &line, 1000)) return;
  std::vector<std::string> f = Split(line);
  if (f[0] == "FIND" && f.size() == 3) {
    uint32_t id = HostFindLocalWindowId(f[1].c_str(), f[2].c_str());
    WriteAll(fd, id ? "OK\t" + std::to_string(id) + "\n" : "NO\n");
  } else if (f[0] == "SHOW" && f.size() == 3) {
    HostQueueRemoteShow(uint32_t(std::strtoul(f[1].c_str(), nullptr, 10)), std::atoi(f[2].c_str()));
    WriteAll(fd, "OK\n");
  } else {
    WriteAll(fd, "NO\n");
  }
}

void Listen() {
  IpcState& s = Ipc();
  while (!s.stop) {
    pollfd p{s.listenFd, POLLIN, 0};
    if (poll(&p, 1, 100) <= 0) continue;
    int fd = accept4(s.listenFd, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) continue;
    Answer(fd);
    close(fd);
  }
}

int Connect(const std::string& path) {
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  if (path.size() >= sizeof addr.sun_path) return -1;
  std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
  int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  if (connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
    int error = errno;
    close(fd);
    errno = error;
    return -1;
  }
  if (!SameUser(fd)) {
    close(fd);
    return -1;
  }
  return fd;
}

bool Ask(int pid, const std::string& request, std::string* reply) {
  std::string dir = HostRuntimeDir();
  if (dir.empty()) return false;
  std::string path = dir + "/win-" + std::to_string(pid);
  int fd = Connect(path);
  if (fd < 0) {
    // A process that ended without tidying up leaves its socket behind.
    if (errno == ECONNREFUSED && kill(pid, 0) != 0) unlink(path.c_str());
    return false;
  }
  bool ok = WriteAll(fd, request) && ReadLine(fd, reply, 2000);
  close(fd);
  return ok;
}

}  // namespace

std::string HostRuntimeDir() {
  IpcState& s = Ipc();
  std::lock_guard<std::mutex> guard(s.lock);
  if (!s.dirChecked) {
    s.dir = FindRuntimeDir();
    s.dirChecked = true;
  }
  return s.dir;
}

ATOM GlobalAddAtomA(const char* name) {
  if (!name || !*name || std::strlen(name) > 255) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  if (ATOM found = GlobalFindAtomA(name)) return found;
  std::string dir = HostRuntimeDir();
  std::string file = AtomFile(name);
  if (!dir.empty()) {
    int fd = open((dir + "/" + file).c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) return 0;
    std::string pid = std::to_string(getpid()) + "\n";
    ssize_t ignored = write(fd, pid.data(), pid.size());
    (void)ignored;
    close(fd);
  }
  IpcState& s = Ipc();
  std::lock_guard<std::mutex> guard(s.lock);
  s.atoms.push_back({s.nextAtom++, file});
  HostLog("atom-add %s", name);
  return s.atoms.back().atom;
}

ATOM GlobalFindAtomA(const char* name) {
  if (!name || !*name) return 0;
  std::string file = AtomFile(name);
  std::string dir = HostRuntimeDir();
  IpcState& s = Ipc();
  std::lock_guard<std::mutex> guard(s.lock);
  bool exists;
  if (dir.empty()) {
    exists = false;
    for (const AtomEntry& a : s.atoms) exists = exists || a.file == file;
  } else {
    struct stat st;
    exists = lstat((dir + "/" + file).c_str(), &st) == 0 && S_ISREG(st.st_mode);
  }
  if (!exists) return 0;
  for (const AtomEntry& a : s.atoms)
    if (a.file == file) return a.atom;
  s.atoms.push_back({s.nextAtom++, file});
  return s.atoms.back().atom;
}

ATOM GlobalDeleteAtom(ATOM atom) {
  std::string dir = HostRuntimeDir();
  IpcState& s = Ipc();
  std::lock_guard<std::mutex> guard(s.lock);
  for (auto it = s.atoms.begin(); it != s.atoms.end(); ++it) {
    if (it->atom != atom) continue;
    if (!dir.empty()) unlink((dir + "/" + it->file).c_str());
    HostLog("atom-delete %s", it->file.c_str());
    s.atoms.erase(it);
    return 0;
  }
  return atom;  // not an atom of ours: returned unchanged, as a failure
}

void HostStartWindowDirectory() {
  IpcState& s = Ipc();
  if (s.listenFd >= 0) return;
  std::string dir = HostRuntimeDir();
  if (dir.empty()) return;
  std::string path = dir + "/win-" + std::to_string(getpid());
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  if (path.size() >= sizeof addr.sun_path) return;
  std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
  unlink(path.c_str());
  int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return;
  if (bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || listen(fd, 8) != 0) {
    close(fd);
    return;
  }
  s.listenFd = fd;
  s.socketPath = path;
  s.stop = false;
  s.listener = std::thread(Listen);
}

void HostStopWindowDirectory() {
  IpcState& s = Ipc();
  if (s.listenFd < 0) return;
  s.stop = true;
  if (s.listener.joinable()) s.listener.join();
  close(s.listenFd);
  unlink(s.socketPath.c_str());
  s.listenFd = -1;
}

bool HostFindRemoteWindow(const char* className, const char* title, int* pid, uint32_t* id) {
  std::string dir = HostRuntimeDir();
  if (dir.empty() || !title || std::strpbrk(title, "\t\n")) return false;
  if (className && std::strpbrk(className, "\t\n")) return false;
  std::vector<int> pids;
  if (DIR* d = opendir(dir.c_str())) {
    while (dirent* e = readdir(d)) {
      if (std::strncmp(e->d_name, "win-", 4) != 0) continue;
      int p = std::atoi(e->d_name + 4);
      if (p > 0 && p != getpid()) pids.push_back(p);
    }
    closedir(d);
  }
  std::string request = std::string("FIND\t") + (className ? className : "") + "\t" + title + "\n";
  for (int p : pids) {
    std::string reply;
    if (!Ask(p, request, &reply)) continue;
    std::vector<std::string> f = Split(reply);
    if (f[0] == "OK" && f.size() == 2) {
      *pid = p;
      *id = uint32_t(std::strtoul(f[1].c_str(), nullptr, 10));
      return true;
    }
  }
  return false;
}

bool HostSendRemoteShow(int pid, uint32_t id, int command) {
  std::string reply;
  return Ask(pid, "SHOW\t" + std::to_string(id) + "\t" + std::to_string(command) + "\n", &reply) && reply == "OK";
}
