// The registry store: values of any bytes, names without regard to case,
// the call results, other processes, writes cut short by a crash, lines it
// cannot read, a lock held elsewhere and a store that is not a file.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "platform/hostctl.h"
#include "platform/registry.h"
#include "tests/support/private_store.h"

// POSIX leaves it to the program to declare this list. RunChild copies it, so a child gets the
// parent's settings with the test's own added.
extern char** environ;

namespace {

// Every test process gets a private store folder before the store is first
// used; child processes started here inherit the parent's.
const std::string kStoreDir = UsePrivateRegistryStore();

// The parent writes under this path and the child reads it back, so both take it from this one
// constant.
const char kTestKey[] = "Software\\Rukaldo Tests\\Store";

// One registry value, used as a table row and as the argument of Set. The data is raw bytes with
// its own length, so it can hold zeros and states for itself whether a text ends in one. The name
// is handed on as a C string and so cannot hold a zero.
struct ValueCase {
  std::string name;
  DWORD type;
  std::string data;
};

// Names and data that a careless text format would break.
std::vector<ValueCase> AwkwardValues() {
  std::string allBytes;
  // The counter is an int so that it can reach 256 and end the loop; a byte would wrap from 255 to
  // 0 and run on.
  for (int b = 0; b < 256; ++b) allBytes += char(b);
  // The parent stores this table and the child builds it anew to compare, so it must come out the
  // same in both processes. The lengths beside the texts keep the ending zero: "text\0" with 5 is
  // four letters and the zero. The number's bytes are low byte first, 0x91 or 145.
  return {
      {"plain", REG_SZ, std::string("text\0", 5)},
      {"", REG_SZ, std::string("default value\0", 14)},
      {"gr\xE1" "ficos \"quoted\" 100%", REG_SZ, std::string("M\xFAsica \\ %41 \"x\"\0", 18)},
      {"line\nbreak\r\tand\\slash", REG_BINARY, "a\nb\rc\0d"},
      {"every byte", REG_BINARY, allBytes},
      {"empty", REG_BINARY, ""},
      {"count", REG_DWORD, std::string("\x91\0\0\0", 4)},
  };
}

std::string SelfPath() {
  char path[4096];
  // readlink writes no ending zero, so one byte of the buffer is held back for it. A link that
  // cannot be read gives an empty path.
  ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
  if (n <= 0) return "";
  path[n] = 0;
  return path;
}

// Runs one of the RegistryChild tests in a new process of this program;
// returns its wait status.
int RunChild(const char* test, const std::vector<std::string>& env = {}) {
  std::vector<std::string> envStrings;
  for (char** e = environ; *e; ++e) envStrings.push_back(*e);
  envStrings.push_back("RUKALDO_REGISTRY_CHILD=1");
  for (const std::string& e : env) envStrings.push_back(e);
  // Pointers are taken once the list of strings is complete, because a growing vector moves its
  // strings and would leave earlier pointers dangling. The null at the end marks where the
  // environment stops.
  std::vector<char*> envp;
  for (std::string& s : envStrings) envp.push_back(s.data());
  envp.push_back(nullptr);
  std::string program = SelfPath();
  // The name must match a RegistryChild test exactly. By default gtest exits with 0 when a filter
  // matches nothing, so a caller needs some other sign that the child did its work.
  std::string filter = std::string("--gtest_filter=RegistryChild.") + test;
  char* argv[] = {program.data(), filter.data(), nullptr};
  pid_t pid;
  // A child that could not be started gives -1. Otherwise the result is the raw status from
  // waitpid: 0 for a passing run, while a child ended by a signal is told apart with WIFSIGNALED.
  if (posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv, envp.data()) != 0) return -1;
  int status = 0;
  waitpid(pid, &status, 0);
  return status;
}

// The RegistryChild tests also belong to the ordinary run of this program. There the variable is
// unset and they skip, since they depend on what their parent test has stored first.
bool InChild() { return std::getenv("RUKALDO_REGISTRY_CHILD") != nullptr; }

// Makes the key or opens the one that is there. A failure is recorded without ending the test and
// gives nullptr, so callers that cannot go on without the key assert on the result. The caller
// closes the handle.
HKEY Create(const char* path) {
  HKEY key = nullptr;
  EXPECT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, path, 0, "Test Class", REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS,
                            nullptr, &key, nullptr),
            ERROR_SUCCESS);
  return key;
}

void Set(HKEY key, const ValueCase& v) {
  // The size is that of the data as given: a text without its ending zero is passed on without it,
  // which some tests rely on.
  EXPECT_EQ(RegSetValueExA(key, v.name.c_str(), 0, v.type, reinterpret_cast<const BYTE*>(v.data.data()),
                           DWORD(v.data.size())),
            ERROR_SUCCESS)
      << v.name;
}

// The value as read back, or "<error N>".
std::string Get(HKEY root, const char* path, const char* name, DWORD* type = nullptr) {
  // Failures come back as text so that a test can compare one string for either outcome: a missing
  // key or value reads as "<error 2>", the number of ERROR_FILE_NOT_FOUND. The type is filled in
  // only on success.
  HKEY key;
  LONG r = RegOpenKeyExA(root, path, 0, KEY_READ, &key);
  if (r != ERROR_SUCCESS) return "<error " + std::to_string(r) + ">";
  DWORD size = 0, t = 0;
  // The first query has no buffer and asks for the size and type; the second fetches the bytes
  // into a string of that size. An empty value gives size 0 and an empty string.
  r = RegQueryValueExA(key, name, nullptr, &t, nullptr, &size);
  std::string data(size, '?');
  if (r == ERROR_SUCCESS) r = RegQueryValueExA(key, name, nullptr, &t, reinterpret_cast<BYTE*>(data.data()), &size);
  RegCloseKey(key);
  if (r != ERROR_SUCCESS) return "<error " + std::to_string(r) + ">";
  if (type) *type = t;
  return data.substr(0, size);
}

// Reads the bytes unconverted, so two snapshots can be compared exactly. A store that cannot be
// opened gives an empty string.
std::string StoreText() {
  std::ifstream in(kStoreDir + "/store.txt", std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// The values are read back in a fresh process, so they must have gone through the file and not
// just through this process's memory. The child answers with a value of its own, which proves the
// other direction.
TEST(RegistryStore, AnyBytesSurviveAnotherProcess) {
  HKEY key = Create(kTestKey);
  ASSERT_NE(key, nullptr);
  for (const ValueCase& v : AwkwardValues()) Set(key, v);
  RegCloseKey(key);

  // Status 0 would also come from a child that skipped or matched no test. The answer value read
  // next is what shows that it ran.
  ASSERT_EQ(RunChild("ReadsTheAwkwardValuesAndAnswers"), 0);
  // The child's change reaches this process, which had the store loaded.
  EXPECT_EQ(Get(HKEY_LOCAL_MACHINE, "SOFTWARE\\RUKALDO TESTS\\ANSWER", "from child"), std::string("yes\0", 4));
}

TEST(RegistryChild, ReadsTheAwkwardValuesAndAnswers) {
  if (!InChild()) GTEST_SKIP() << "run by RegistryStore.AnyBytesSurviveAnotherProcess";
  for (const ValueCase& v : AwkwardValues()) {
    SCOPED_TRACE(::testing::Message() << "value \"" << v.name << "\"");
    DWORD type = 0;
    // The empty name in the table reads the key's default value, and the comparison covers zeros
    // and line breaks because both sides are std::string.
    EXPECT_EQ(Get(HKEY_CURRENT_USER, kTestKey, v.name.c_str(), &type), v.data) << v.name;
    EXPECT_EQ(type, v.type) << v.name;
  }
  HKEY key;
  ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, "Software\\Rukaldo Tests\\Answer", 0, nullptr, 0, KEY_ALL_ACCESS,
                            nullptr, &key, nullptr),
            ERROR_SUCCESS);
  // The text is given without its ending zero, yet the parent expects four bytes, "yes" and a
  // zero.
  Set(key, {"from child", REG_SZ, "yes"});
  RegCloseKey(key);
}

// The accented letters differ in case as well, \xF3 against \xD3 and \xFA against \xDA, so
// comparing just A to Z without case would fail here.
TEST(RegistryStore, NamesCompareWithoutRegardToCase) {
  HKEY key = Create("Software\\Rukaldo Tests\\Configuraci\xF3n");
  Set(key, {"Volumen M\xFAsica", REG_DWORD, std::string("\x07\0\0\0", 4)});
  RegCloseKey(key);
  EXPECT_EQ(Get(HKEY_CURRENT_USER, "software\\RUKALDO tests\\CONFIGURACI\xD3N", "VOLUMEN M\xDAsica"),
            std::string("\x07\0\0\0", 4));
  // The same key is opened, not made again, and a value is replaced, not added.
  DWORD disposition = 0;
  // Called directly and not through Create because the disposition is needed to tell an opened key
  // from a new one.
  ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, "SOFTWARE\\Rukaldo Tests\\configuraci\xD3n", 0, nullptr, 0,
                            KEY_ALL_ACCESS, nullptr, &key, &disposition),
            ERROR_SUCCESS);
  EXPECT_EQ(disposition, DWORD(REG_OPENED_EXISTING_KEY));
  // The replacement changes the type as well, from a number to a text. Reading it under the first
  // spelling must then give the text.
  Set(key, {"volumen m\xFAsica", REG_SZ, std::string("alto\0", 5)});
  RegCloseKey(key);
  EXPECT_EQ(Get(HKEY_CURRENT_USER, "Software\\Rukaldo Tests\\Configuraci\xF3n", "Volumen M\xFAsica"),
            std::string("alto\0", 5));
  // Roots are apart: the same path under the other root does not exist.
  EXPECT_EQ(Get(HKEY_LOCAL_MACHINE, "Software\\Rukaldo Tests\\Configuraci\xF3n", "Volumen M\xFAsica"), "<error 2>");
}

TEST(RegistryStore, CallsAnswerAsTheirContractsSay) {
  DWORD disposition = 0;
  HKEY key = nullptr;
  // Missing levels on the way are made too: the open of "Deep" below succeeds although nothing
  // created that key by itself.
  ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, "Software\\Rukaldo Tests\\Calls\\Deep\\Down", 0, nullptr, 0,
                            KEY_ALL_ACCESS, nullptr, &key, &disposition),
            ERROR_SUCCESS);
  EXPECT_EQ(disposition, DWORD(REG_CREATED_NEW_KEY));
  HKEY parent = nullptr;
  EXPECT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "Software\\Rukaldo Tests\\Calls\\Deep", 0, KEY_READ, &parent),
            ERROR_SUCCESS);
  // A key below an open key.
  HKEY child = nullptr;
  EXPECT_EQ(RegOpenKeyExA(parent, "down", 0, KEY_READ, &child), ERROR_SUCCESS);
  // The variable still holds the handle from the line before, so finding nullptr in it shows that
  // a failed open clears its output.
  EXPECT_EQ(RegOpenKeyExA(parent, "missing", 0, KEY_READ, &child), ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(child, nullptr);

  // A text stored without its zero is read back with one.
  Set(key, {"bare", REG_SZ, "abc"});
  DWORD type = 0, size = 0;
  EXPECT_EQ(RegQueryValueExA(key, "bare", nullptr, &type, nullptr, &size), ERROR_SUCCESS);
  EXPECT_EQ(size, 4u);
  char small[3] = {'x', 'x', 'x'};
  size = sizeof small;
  // Three bytes are too few for "abc" and its zero. The call reports the four it needs and leaves
  // the buffer untouched, where a partly copied text would show in place of the x's.
  EXPECT_EQ(RegQueryValueExA(key, "bare", nullptr, &type, reinterpret_cast<BYTE*>(small), &size), ERROR_MORE_DATA);
  EXPECT_EQ(size, 4u);
  EXPECT_EQ(std::string(small, 3), "xxx");
  char exact[4];
  size = sizeof exact;
  EXPECT_EQ(RegQueryValueExA(key, "bare", nullptr, &type, reinterpret_cast<BYTE*>(exact), &size), ERROR_SUCCESS);
  EXPECT_STREQ(exact, "abc");
  EXPECT_EQ(type, DWORD(REG_SZ));

  EXPECT_EQ(RegQueryValueExA(key, "absent", nullptr, &type, nullptr, &size), ERROR_FILE_NOT_FOUND);
  // Deletion ignores case too; the second attempt below finds nothing left to delete.
  EXPECT_EQ(RegDeleteValueA(key, "BARE"), ERROR_SUCCESS);
  EXPECT_EQ(RegQueryValueExA(key, "bare", nullptr, &type, nullptr, &size), ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(RegDeleteValueA(key, "bare"), ERROR_FILE_NOT_FOUND);

  // Rights are those asked for.
  BYTE one = 1;
  // This handle was opened with KEY_READ, so the write is refused whatever the key itself would
  // allow.
  EXPECT_EQ(RegSetValueExA(parent, "x", 0, REG_BINARY, &one, 1), ERROR_ACCESS_DENIED);
  EXPECT_EQ(RegCloseKey(parent), ERROR_SUCCESS);
  // A closed handle stays invalid for closing and for queries, while closing a predefined root
  // such as HKEY_CURRENT_USER is accepted.
  EXPECT_EQ(RegCloseKey(parent), ERROR_INVALID_HANDLE);
  EXPECT_EQ(RegQueryValueExA(parent, "x", nullptr, nullptr, nullptr, &size), ERROR_INVALID_HANDLE);
  EXPECT_EQ(RegCloseKey(key), ERROR_SUCCESS);
  EXPECT_EQ(RegCloseKey(HKEY_CURRENT_USER), ERROR_SUCCESS);
}

TEST(RegistryStore, FailedWritesChangeNothing) {
  HKEY key = Create("Software\\Rukaldo Tests\\Full Disk");
  Set(key, {"kept", REG_SZ, std::string("before\0", 7)});
  // The switch stays on until it is turned off below, so the checks in between do not end the test
  // early; otherwise later tests would find their writes failing.
  HostFailRegistryWrites(true);
  BYTE data[] = "after";
  EXPECT_NE(RegSetValueExA(key, "kept", 0, REG_SZ, data, sizeof data), ERROR_SUCCESS);
  EXPECT_NE(RegDeleteValueA(key, "kept"), ERROR_SUCCESS);
  HKEY other = nullptr;
  EXPECT_NE(RegCreateKeyExA(HKEY_CURRENT_USER, "Software\\Rukaldo Tests\\Never", 0, nullptr, 0, KEY_ALL_ACCESS,
                            nullptr, &other, nullptr),
            ERROR_SUCCESS);
  EXPECT_EQ(other, nullptr);
  // Keys that exist still open.
  EXPECT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, "Software\\Rukaldo Tests\\Full Disk", 0, nullptr, 0, KEY_ALL_ACCESS,
                            nullptr, &other, nullptr),
            ERROR_SUCCESS);
  RegCloseKey(other);
  HostFailRegistryWrites(false);
  // Read with writes working again: neither the failed change nor the failed deletion may have
  // left a trace.
  EXPECT_EQ(Get(HKEY_CURRENT_USER, "Software\\Rukaldo Tests\\Full Disk", "kept"), std::string("before\0", 7));
  EXPECT_EQ(Get(HKEY_CURRENT_USER, "Software\\Rukaldo Tests\\Never", "x"), "<error 2>");
  RegCloseKey(key);
}

TEST(RegistryStore, ACrashWhileWritingKeepsThePreviousContents) {
  HKEY key = Create("Software\\Rukaldo Tests\\Crash");
  Set(key, {"setting", REG_SZ, std::string("old\0", 4)});
  RegCloseKey(key);
  // This snapshot is the state that each crash below must leave byte for byte.
  const std::string before = StoreText();
  ASSERT_FALSE(before.empty());
  // Cut at the start, inside the header, midway and at the old length.
  for (long cut : {0L, 5L, long(before.size() / 2), long(before.size())}) {
    SCOPED_TRACE(::testing::Message() << "cut after " << cut << " bytes");
    // The child adds one value, so its new text is longer than the old one and a cut at the old
    // length still falls before its end.
    int status = RunChild("CrashesWhileWriting", {"RUKALDO_REGISTRY_CUT=" + std::to_string(cut)});
    // A child that lived through the write would exit normally with a failed test, and that is no
    // proof about crashes. It has to end by a signal.
    ASSERT_TRUE(WIFSIGNALED(status)) << cut;
    EXPECT_EQ(StoreText(), before) << cut;
    EXPECT_EQ(Get(HKEY_CURRENT_USER, "Software\\Rukaldo Tests\\Crash", "setting"), std::string("old\0", 4)) << cut;
    EXPECT_EQ(Get(HKEY_CURRENT_USER, "Software\\Rukaldo Tests\\Crash", "added"), "<error 2>") << cut;
  }
  // The half-written file left behind does not stand in the way.
  key = Create("Software\\Rukaldo Tests\\Crash");
  Set(key, {"setting", REG_SZ, std::string("new\0", 4)});
  RegCloseKey(key);
  EXPECT_EQ(Get(HKEY_CURRENT_USER, "Software\\Rukaldo Tests\\Crash", "setting"), std::string("new\0", 4));
}

TEST(RegistryChild, CrashesWhileWriting) {
  if (!InChild()) GTEST_SKIP() << "run by RegistryStore.ACrashWhileWritingKeepsThePreviousContents";
  HKEY key = Create("Software\\Rukaldo Tests\\Crash");
  // Armed after the key is open, so that the write cut short is the one made by Set. The number of
  // bytes arrives as text from the parent's list of cuts.
  HostKillDuringRegistryWrite(std::atol(std::getenv("RUKALDO_REGISTRY_CUT")));
  Set(key, {"added", REG_SZ, std::string("lost\0", 5)});
  ADD_FAILURE() << "the write should have ended the process";
}

TEST(RegistryStore, ReadsAFileWrittenByHandAndSkipsDamage) {
  // The file's own format, as documented, with damaged lines among good ones.
  const std::string text =
      "rukaldo-host registry 1\n"
      "key \"HKEY_CURRENT_USER\\Software\\Rukaldo Tests\\By Hand\" \"\"\n"
      "value \"text\" 1 \"caf%E9 50%25 %22q%22%00\"\n"
      "value \"number\" 4 \"%D0%07%00%00\"\n"
      "value \"bad escape\" 1 \"%G1\"\n"
      "value \"unterminated\" 1 \"abc\n"
      "value \"no type\" \"x\"\n"
      "key \"HKEY_NOWHERE\\Elsewhere\" \"\"\n"
      "value \"orphan\" 1 \"x\"\n"
      "garbage line\n"
      "key \"HKEY_CURRENT_USER\\Software\\Rukaldo Tests\\By Hand\" \"\"\n"
      "value \"last\" 3 \"%00%FF\"";
  {
    // The inner block closes the stream, which flushes the text to the file before the first read.
    std::ofstream out(kStoreDir + "/store.txt", std::ios::binary | std::ios::trunc);
    out << text;
  }
  const char* path = "Software\\Rukaldo Tests\\By Hand";
  // The escapes are two hex digits after a percent sign: %E9 is one byte, %25 a percent sign, %22
  // a quote and %00 the ending zero, 13 bytes together.
  EXPECT_EQ(Get(HKEY_CURRENT_USER, path, "text"), std::string("caf\xE9 50% \"q\"\0", 13));
  // The bytes D0 07 00 00, low byte first, are 0x07D0 or 2000.
  EXPECT_EQ(Get(HKEY_CURRENT_USER, path, "number"), std::string("\xD0\x07\0\0", 4));
  // The key's second heading continues the same key, and the last line counts although no line
  // break ends it.
  EXPECT_EQ(Get(HKEY_CURRENT_USER, path, "last"), std::string("\0\xFF", 2));
  // "orphan" stood below a key with an unknown root. It must not slip into the key that was read
  // before it.
  for (const char* bad : {"bad escape", "unterminated", "no type", "orphan"})
    EXPECT_EQ(Get(HKEY_CURRENT_USER, path, bad), "<error 2>") << bad;
  EXPECT_EQ(Get(HKEY_CURRENT_USER, "Software\\Rukaldo Tests\\Crash", "setting"), "<error 2>");
}

// Puts text in place as the store, as another program would: a new file
// renamed over the old one.
void WriteStore(const std::string& text) {
  std::string temp = kStoreDir + "/by-hand.tmp";
  {
    std::ofstream out(temp, std::ios::binary | std::ios::trunc);
    out << text;
  }
  // The stream is closed by now, so the whole text is in place before the name changes. An
  // assertion in a helper leaves just the helper; the calling test goes on.
  ASSERT_EQ(std::rename(temp.c_str(), (kStoreDir + "/store.txt").c_str()), 0);
}

// Splits at line breaks and drops them. A final break adds no empty line, so "a\nb" and "a\nb\n"
// both give two lines. Carriage returns and zero bytes stay part of their line.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    lines.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return lines;
}

struct DamageCase {
  const char* name;
  std::string lines;  // placed between two good keys
  bool atEnd;         // placed last instead, without a final line break
};

// Each case starts from a store made afresh, changes an unrelated key and then looks for the
// unreadable lines in the rewritten file.
TEST(RegistryStore, LinesItCannotReadSurviveAWriteOfAnotherKey) {
  const std::string good =
      "key \"HKEY_CURRENT_USER\\Software\\Rukaldo Tests\\Kept\" \"\"\n"
      "value \"volume\" 4 \"%07%00%00%00\"\n";
  const std::string goodAfter =
      "key \"HKEY_LOCAL_MACHINE\\Software\\Rukaldo Tests\\After\" \"\"\n"
      "value \"name\" 1 \"after%00\"\n";
  const DamageCase cases[] = {
      {"bad escape in a key name and the values under it",
       "key \"HKEY_CURRENT_USER\\Software\\Bad%G1Name\" \"\"\n"
       "value \"under bad\" 1 \"x%00\"\n"
       "value \"also under bad\" 4 \"%01%00%00%00\"\n",
       false},
      {"binary garbage", std::string("\x01\xFF\xFEgar\0bage\x7F\r\n", 14), false},
      {"a key under an unknown root", "key \"HKEY_NOWHERE\\Elsewhere\" \"\"\nvalue \"orphan\" 1 \"x\"\n", false},
      {"a value with a bad escape, type or end",
       "value \"bad escape\" 1 \"%G1\"\nvalue \"no type\" \"x\"\nvalue \"trailing\" 1 \"x\" junk\n", false},
      {"a truncated last line", "value \"cut\" 1 \"abc", true},
      {"a truncated last key line", "key \"HKEY_CURRENT_USER\\Software\\Cut", true},
  };
  for (const DamageCase& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string text = c.atEnd ? "rukaldo-host registry 1\n" + good + goodAfter + c.lines
                                     : "rukaldo-host registry 1\n" + good + c.lines + goodAfter;
    WriteStore(text);
    HKEY key = Create("Software\\Rukaldo Tests\\Other");
    ASSERT_NE(key, nullptr);
    Set(key, {"written", REG_SZ, std::string("yes\0", 4)});
    RegCloseKey(key);

    const std::string after = StoreText();
    ASSERT_NE(after, text);  // it was rewritten
    // Every line of the damaged part is there whole, in its order.
    std::string damaged = c.lines;
    // The cut line had no break. The rewrite must supply one, or the text written after it would
    // run on into the damaged line.
    if (c.atEnd) damaged += '\n';
    EXPECT_NE(after.find(damaged), std::string::npos) << after;
    for (const std::string& line : Lines(text)) EXPECT_NE(after.find(line), std::string::npos) << line;
    EXPECT_EQ(Get(HKEY_CURRENT_USER, "Software\\Rukaldo Tests\\Kept", "volume"), std::string("\x07\0\0\0", 4));
    EXPECT_EQ(Get(HKEY_LOCAL_MACHINE, "Software\\Rukaldo Tests\\After", "name"), std::string("after\0", 6));
    EXPECT_EQ(Get(HKEY_CURRENT_USER, "Software\\Rukaldo Tests\\Other", "written"), std::string("yes\0", 4));

    // A second rewrite changes nothing but the value written.
    key = Create("Software\\Rukaldo Tests\\Other");
    Set(key, {"written", REG_SZ, std::string("yes\0", 4)});
    RegCloseKey(key);
    // Storing the same value again must give the same bytes, so the kept lines are neither doubled
    // nor moved by repeated rewrites.
    EXPECT_EQ(StoreText(), after);
  }
}

TEST(RegistryStore, ALockHeldElsewhereFailsAChangeAfterABoundedWait) {
  HKEY key = Create("Software\\Rukaldo Tests\\Locked");
  ASSERT_NE(key, nullptr);
  Set(key, {"setting", REG_SZ, std::string("before\0", 7)});
  // Another open of the lock file holds it, as another process would.
  int other = open((kStoreDir + "/store.lock").c_str(), O_RDWR | O_CLOEXEC);
  ASSERT_GE(other, 0);
  ASSERT_EQ(flock(other, LOCK_EX | LOCK_NB), 0);
  HostSetRegistryLockWait(200);

  auto start = std::chrono::steady_clock::now();
  BYTE data[] = "after";
  EXPECT_EQ(RegSetValueExA(key, "setting", 0, REG_SZ, data, sizeof data), ERROR_LOCK_VIOLATION);
  auto waited = std::chrono::steady_clock::now() - start;
  // The lower bound shows that the call did wait, the upper one that it gave up. The wide gap
  // between them leaves room for a slow machine.
  EXPECT_GE(waited, std::chrono::milliseconds(200));
  EXPECT_LT(waited, std::chrono::milliseconds(2000));
  HKEY created = nullptr;
  EXPECT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, "Software\\Rukaldo Tests\\Locked\\New", 0, nullptr, 0, KEY_ALL_ACCESS,
                            nullptr, &created, nullptr),
            ERROR_LOCK_VIOLATION);
  EXPECT_EQ(created, nullptr);
  EXPECT_EQ(RegDeleteValueA(key, "setting"), ERROR_LOCK_VIOLATION);
  // Reads do not wait for the lock.
  EXPECT_EQ(Get(HKEY_CURRENT_USER, "Software\\Rukaldo Tests\\Locked", "setting"), std::string("before\0", 7));

  // Closing the one descriptor of that open file gives up its lock, and the same key handle can
  // write again.
  close(other);
  EXPECT_EQ(RegSetValueExA(key, "setting", 0, REG_SZ, data, sizeof data), ERROR_SUCCESS);
  HostSetRegistryLockWait(-1);
  RegCloseKey(key);
  EXPECT_EQ(Get(HKEY_CURRENT_USER, "Software\\Rukaldo Tests\\Locked", "setting"), std::string("after\0", 6));
}

TEST(RegistryStore, AStoreThatIsNotARegularFileIsRefused) {
  // The key is opened while the store is still good, so that the loop can also try a write through
  // a handle that was valid before.
  HKEY key = Create("Software\\Rukaldo Tests\\Refused");
  ASSERT_NE(key, nullptr);
  const std::string store = kStoreDir + "/store.txt";
  const std::string saved = kStoreDir + "/store.saved";
  // The real store is moved aside and put back at the end, with what earlier tests left in it.
  ASSERT_EQ(std::rename(store.c_str(), saved.c_str()), 0);
  struct {
    const char* name;
    std::function<int()> make;
    bool isDirectory;
  } cases[] = {
      {"a FIFO", [&] { return mkfifo(store.c_str(), 0600); }, false},
      {"a folder", [&] { return mkdir(store.c_str(), 0700); }, true},
      {"a device", [&] { return symlink("/dev/zero", store.c_str()); }, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(c.make(), 0);
    HKEY opened = nullptr;
    // Returning at all is part of the check: opening a FIFO for reading can block until a writer
    // comes, and /dev/zero has no end to read to.
    EXPECT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "Software\\Rukaldo Tests\\Refused", 0, KEY_READ, &opened),
              ERROR_READ_FAULT);
    EXPECT_EQ(opened, nullptr);
    BYTE one = 1;
    EXPECT_EQ(RegSetValueExA(key, "x", 0, REG_BINARY, &one, 1), ERROR_READ_FAULT);
    EXPECT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, "Software\\Rukaldo Tests\\Refused\\Below", 0, nullptr, 0,
                              KEY_ALL_ACCESS, nullptr, &opened, nullptr),
              ERROR_READ_FAULT);
    // What stands there is left as it was.
    struct stat st;
    // lstat looks at the symbolic link itself and not at the device behind it. A store that had
    // been written over the obstacle would show as a regular file.
    ASSERT_EQ(lstat(store.c_str(), &st), 0);
    EXPECT_FALSE(S_ISREG(st.st_mode));
    ASSERT_EQ(c.isDirectory ? rmdir(store.c_str()) : unlink(store.c_str()), 0);
  }
  ASSERT_EQ(std::rename(saved.c_str(), store.c_str()), 0);
  EXPECT_EQ(RegCloseKey(key), ERROR_SUCCESS);
  EXPECT_EQ(Get(HKEY_CURRENT_USER, "Software\\Rukaldo Tests\\Refused", "x"), "<error 2>");
}

}  // namespace
