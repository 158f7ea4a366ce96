// Global atoms and the window directory, shared by the processes of one user.
//
// Both live in a private runtime folder (mode 0700, owned by the user, checked
// before use). An atom is a file named after its name. Each process that has
// windows answers on a local socket in that folder: "FIND" looks a window up
// by title, "SHOW" asks it to show itself. Peers are accepted only when the
// socket reports the same user, so no other account can stop the program
// from starting or move its window.
//
// A program's single-instance check is "find the atom, else add it", then
// later "find the first window"; between the two its own window does not
// exist yet. So that simultaneous starts cannot both pass, a program started
// through the process entry holds the folder's start lock from its first
// look at the atoms until its first window can be found (or it ends): the
// next start's look then sees either no earlier start or one complete with
// its window. The lock is an flock, so a start that dies gives it up at once.
#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/eventfd.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <chrono>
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

// A start that holds the lock longer than this is taken to be hung; the next
// one goes on without it rather than never starting.
constexpr int kStartLockWaitMs = 10000;
constexpr int kStartLockRetryMs = 2;
// Other processes' sockets are "DIR/win-PID": the folder's path must leave
// room for the longest process number in a socket address.
constexpr size_t kSocketNameRoom = sizeof("/win-") + 10;

struct IpcState {
  std::mutex lock;
  bool dirChecked = false;
  std::string dir;
  std::vector<AtomEntry> atoms;
  ATOM nextAtom = 0xC001;
  int listenFd = -1;
  int wakeFd = -1;  // written once at stop: the listener's waits end at once
  std::string socketPath;
  std::thread listener;
  // The start lock: taken when a program (not a test) first looks at the
  // atoms, released when its first window is findable or it ends.
  bool programStarting = false;
  bool startLockDone = false;
  int startLockFd = -1;
};

IpcState& Ipc() {
  static auto* state = new IpcState;
  return *state;
}

// Why the folder cannot hold atoms and sockets; null when it can.
const char* FolderFault(const std::string& dir) {
  if (dir.size() + kSocketNameRoom > sizeof(sockaddr_un::sun_path)) return "its path is too long for a socket";
  if (mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) return std::strerror(errno);
  struct stat st;
  if (lstat(dir.c_str(), &st) != 0) return std::strerror(errno);
  if (!S_ISDIR(st.st_mode)) return "it is not a folder";
  if (st.st_uid != getuid()) return "it belongs to another user";
  if ((st.st_mode & 077) != 0) return "other users may enter it (its mode must be 0700)";
  return nullptr;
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
  if (const char* fault = FolderFault(dir)) {
    std::fprintf(stderr,
                 "platform: the private folder %s cannot be used: %s; atoms and windows stay in this process, "
                 "so a second start is not kept out\n",
                 dir.c_str(), fault);
    return {};
  }
  return dir;
}

// Takes the start lock once, for a program that is starting; returns at
// once in every other case.
void HoldStartLock(const std::string& dir) {
  IpcState& s = Ipc();
  if (!s.programStarting || s.startLockDone || dir.empty()) return;
  s.startLockDone = true;
  std::string path = dir + "/start.lock";
  int fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) {
    std::fprintf(stderr, "platform: cannot open %s (%s); a second start is not kept out\n", path.c_str(),
                 std::strerror(errno));
    return;
  }
  // Real time, whatever the program's clock: the wait is for another process.
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kStartLockWaitMs);
  while (flock(fd, LOCK_EX | LOCK_NB) != 0) {
    if (errno != EWOULDBLOCK && errno != EINTR) {
      close(fd);
      return;
    }
    if (std::chrono::steady_clock::now() >= deadline) {
      std::fprintf(stderr, "platform: another start has held %s for %d s; going on without it\n", path.c_str(),
                   kStartLockWaitMs / 1000);
      close(fd);
      return;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(kStartLockRetryMs));
  }
  s.startLockFd = fd;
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

// Reads one request or reply line; false on a timeout, an error, a line too
// long, or (wakeFd >= 0) once wakeFd is readable.
bool ReadLine(int fd, std::string* line, int timeoutMs, int wakeFd = -1) {
  line->clear();
  char c;
  while (line->size() < 4096) {
    pollfd p[2] = {{fd, POLLIN, 0}, {wakeFd, POLLIN, 0}};
    if (poll(p, wakeFd >= 0 ? 2 : 1, timeoutMs) <= 0 || (p[1].revents & POLLIN)) return false;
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

void Answer(int fd, int wakeFd) {
  if (!SameUser(fd)) return;
  std::string line;
  if (!ReadLine(fd, &line, 1000, wakeFd)) return;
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

// The listener sleeps in poll with no timeout: a request or the stop wakes
// it, so stopping costs nothing at exit.
void Listen(int listenFd, int wakeFd) {
  for (;;) {
    pollfd p[2] = {{listenFd, POLLIN, 0}, {wakeFd, POLLIN, 0}};
    if (poll(p, 2, -1) < 0) {
      if (errno == EINTR) continue;
      return;
    }
    if (p[1].revents) return;
    if (!(p[0].revents & POLLIN)) continue;
    int fd = accept4(listenFd, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) continue;
    Answer(fd, wakeFd);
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

bool HostReadRuntimeSettingAgain() {
  IpcState& s = Ipc();
  std::lock_guard<std::mutex> guard(s.lock);
  if (s.listenFd >= 0) return false;  // this process's windows are listed in the folder it has
  s.dirChecked = false;
  s.dir.clear();
  return true;
}

ATOM GlobalAddAtomA(const char* name) {
  if (!name || !*name || std::strlen(name) > 255) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  std::string dir = HostRuntimeDir();
  HoldStartLock(dir);
  if (ATOM found = GlobalFindAtomA(name)) return found;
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
  HoldStartLock(dir);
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

void HostBeginProgramStart() { Ipc().programStarting = true; }

void HostEndProgramStart() {
  IpcState& s = Ipc();
  s.programStarting = false;
  if (s.startLockFd >= 0) close(s.startLockFd);  // closing the only descriptor drops the flock
  s.startLockFd = -1;
}

bool HostStartWindowDirectory() {
  IpcState& s = Ipc();
  if (s.listenFd >= 0) return true;
  std::string dir = HostRuntimeDir();
  if (dir.empty()) return false;
  std::string path = dir + "/win-" + std::to_string(getpid());
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  if (path.size() >= sizeof addr.sun_path) return false;
  std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
  unlink(path.c_str());
  int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  int wake = eventfd(0, EFD_CLOEXEC);
  if (wake < 0 || bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || listen(fd, 16) != 0) {
    if (wake >= 0) close(wake);
    close(fd);
    std::fprintf(stderr, "platform: cannot answer on %s (%s); other starts will not find this program's windows\n",
                 path.c_str(), std::strerror(errno));
    return false;
  }
  s.listenFd = fd;
  s.wakeFd = wake;
  s.socketPath = path;
  s.listener = std::thread(Listen, fd, wake);
  return true;
}

void HostStopWindowDirectory() {
  IpcState& s = Ipc();
  if (s.listenFd < 0) return;
  uint64_t one = 1;
  ssize_t ignored = write(s.wakeFd, &one, sizeof one);
  (void)ignored;
  if (s.listener.joinable()) s.listener.join();
  close(s.listenFd);
  close(s.wakeFd);
  unlink(s.socketPath.c_str());
  s.listenFd = -1;
  s.wakeFd = -1;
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
