// The launcher's base library: file storage, registry reads, paths, class
// records and the registry of live objects.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "launcher/base/lib_error.h"
#include "launcher/base/paths.h"
#include "launcher/base/registry_key.h"
#include "launcher/base/runtime_class.h"
#include "launcher/base/storage.h"
#include "platform/registry.h"
#include "tests/support/temp_folder.h"

namespace kestrova {
namespace {

// Makes test bytes whose sequence does not simply repeat every 256: the i / 251 term shifts it as
// it goes. Byte 65536 is 5 while byte 0 is 0, so a piece copied from the wrong offset shows up.
std::vector<uint8_t> Pattern(size_t n) {
  std::vector<uint8_t> bytes(n);
  for (size_t i = 0; i < n; ++i) bytes[i] = uint8_t(i * 7 + i / 251);
  return bytes;
}

// Each refused open must leave the storage closed and without a name. The missing file matters
// most here, as its name is already stored when the open fails.
TEST(FileStorage, OpenRefusesMissingFilesAndBadModes) {
  TempFolder folder("kestrova-storage");
  std::string present = folder.Write("a.bin", {1, 2, 3});
  struct Case {
    const char* what;
    std::string name;
    uint32_t mode;
    LibError code;
  } cases[] = {
      {"missing file", folder.WindowsPath("none.bin"), 0, kLibFileOpen},
      {"access 3", present, 3, kLibFileBadMode},
      {"sharing above 0x30", present, 0x40, kLibFileBadMode},
      {"empty name", "", 0, kLibFileNoName},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CFileStorage file;
    EXPECT_EQ(file.Open(c.name.c_str(), c.mode), 0);
    EXPECT_EQ(GetLibError(), c.code);
    EXPECT_FALSE(file.IsOpen());
    EXPECT_STREQ(file.GetName(), "");
  }
  // The same file opens with a valid mode, so the refusals above came from the mode and not from
  // the file.
  CFileStorage file;
  EXPECT_EQ(file.Open(present.c_str(), kFileRead | kFileShareRead), 1);
  EXPECT_STREQ(file.GetName(), present.c_str());
}

// Takes 250000 bytes in counts of 200000, so that the first read spans several of the storage's
// pieces and the second runs out early.
TEST(FileStorage, ReadsLargeCountsWholeAndReportsTheEnd) {
  TempFolder folder("kestrova-storage");
  std::vector<uint8_t> bytes = Pattern(250000);
  std::string name = folder.Write("big.bin", bytes);
  CFileStorage file;
  ASSERT_EQ(file.Open(name.c_str(), 0), 1);
  std::vector<uint8_t> got(200000);
  EXPECT_EQ(file.Read(got.data(), got.size()), 200000u);
  EXPECT_EQ(GetLibError(), kLibOk);
  EXPECT_TRUE(std::equal(got.begin(), got.end(), bytes.begin()));
  uint64_t at = 0, size = 0;
  ASSERT_EQ(file.GetPosition(&at), 1);
  // GetLength moves the stream to the end and back. The position is asked for before it, so it is
  // the following read, with exactly 50000 bytes, that shows the place was kept.
  ASSERT_EQ(file.GetLength(&size), 1);
  EXPECT_EQ(at, 200000u);
  EXPECT_EQ(size, 250000u);
  EXPECT_EQ(file.IsEOF(), 0);
  // The rest comes up short, then nothing is left.
  EXPECT_EQ(file.Read(got.data(), got.size()), 50000u);
  // Already 1 before any read has come back empty.
  EXPECT_EQ(file.IsEOF(), 1);
  EXPECT_EQ(file.Read(got.data(), 10), 0u);
  EXPECT_EQ(GetLibError(), kLibNothingRead);
  // Moves to 250000 - 10 = 249990, and also shows that the storage reads again after having met
  // the end. Asking for 100 there gives the 10 that are left.
  ASSERT_EQ(file.Seek(-10, kSeekEnd), 1);
  EXPECT_EQ(file.Read(got.data(), 100), 10u);
  EXPECT_EQ(got[0], bytes[249990]);
}

// Goes through the closed state first, then an open file with null buffers, since the closed check
// comes first and would hide the null one.
TEST(FileStorage, ClosedStorageAndNullBuffersGiveTheirCodes) {
  CFileStorage file;
  // Both stay unset: the calls that get them fail before using them.
  uint8_t b[4];
  uint64_t v;
  EXPECT_EQ(file.Read(b, 4), 0u);
  EXPECT_EQ(GetLibError(), kLibFileNotOpen);
  EXPECT_EQ(file.Seek(0, 0), 0);
  EXPECT_EQ(GetLibError(), kLibFileNotOpen);
  EXPECT_EQ(file.GetLength(&v), 0);
  EXPECT_EQ(GetLibError(), kLibFileNotOpen);
  // A closed storage answers 1, so a loop that reads until the end stops; the code gives the
  // reason.
  EXPECT_EQ(file.IsEOF(), 1);
  EXPECT_EQ(GetLibError(), kLibFileNotOpen);
  TempFolder folder("kestrova-storage");
  std::string name = folder.Write("a.bin", {1, 2, 3});
  // Opened for reading and writing, so that the write below can succeed.
  ASSERT_EQ(file.Open(name.c_str(), kFileReadWrite), 1);
  EXPECT_EQ(file.Read(nullptr, 4), 0u);
  EXPECT_EQ(GetLibError(), kLibNullOutput);
  EXPECT_EQ(file.Write(nullptr, 4), 0u);
  EXPECT_EQ(GetLibError(), kLibNullArgument);
  EXPECT_EQ(file.Write("xy", 2), 2u);
  EXPECT_EQ(file.Flush(), 1);
}

// Stores one text and one number through the platform's registry calls, then reads them back
// through CRegistryKey. The key is opened in other letter case than it was created with, as
// registry key names ignore case.
TEST(RegistryKey, ReadsTextValuesOnly) {
  HKEY key;
  ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE\\Brelloc\\Prueba", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                            &key, nullptr),
            ERROR_SUCCESS);
  const char text[] = "C:\\Juegos\\Rukaldo";
  DWORD number = 7;
  // sizeof counts the closing NUL, so 18 bytes are stored for 17 characters. The text read back
  // must come without it.
  ASSERT_EQ(RegSetValueExA(key, "InstallFolder", 0, REG_SZ, reinterpret_cast<const BYTE*>(text), sizeof text),
            ERROR_SUCCESS);
  ASSERT_EQ(RegSetValueExA(key, "Count", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&number), sizeof number),
            ERROR_SUCCESS);
  RegCloseKey(key);

  CRegistryKey k;
  // Starts with old content, though only the code is checked for a key not yet open.
  std::string value = "old";
  EXPECT_EQ(k.QueryString("InstallFolder", &value, 100), 0);
  EXPECT_EQ(GetLibError(), kLibKeyNotOpen);
  EXPECT_EQ(k.Open(HKEY_LOCAL_MACHINE, "software\\brelloc\\missing"), 0);
  EXPECT_EQ(GetLibError(), kLibKeyOpen);
  ASSERT_EQ(k.Open(HKEY_LOCAL_MACHINE, "software\\BRELLOC\\prueba"), 1);
  EXPECT_EQ(k.QueryString("InstallFolder", &value, 100), 1);
  EXPECT_EQ(value, text);
  // Each row fails at a different point: the type check, the query itself or the argument checks.
  // Capacity 5 cannot hold the 18 stored bytes, so the query fails and no shortened text is given.
  struct Case {
    const char* what;
    const char* name;
    size_t capacity;
    LibError code;
  } cases[] = {
      {"a number", "Count", 100, kLibKeyNotText},
      {"longer than the buffer", "InstallFolder", 5, kLibKeyQuery},
      {"missing value", "Nada", 100, kLibKeyQuery},
      {"empty name", "", 100, kLibEmptyString},
      {"no capacity", "InstallFolder", 0, kLibZeroLength},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Filled again each round, so that the empty text below proves this call cleared it, even
    // where the arguments were refused.
    value = "old";
    EXPECT_EQ(k.QueryString(c.name, &value, c.capacity), 0);
    EXPECT_EQ(GetLibError(), c.code);
    EXPECT_EQ(value, "");
  }
}

TEST(Paths, DirectoryAndBaseName) {
  // The rows pair each path with both of its parts. Among them are a drive without a separator, a
  // path ending in one, a sole leading one, a dot in a folder name and a double extension, of
  // which only the last part goes.
  struct Case {
    const char* path;
    const char* directory;
    const char* base;
  } cases[] = {
      {"C:\\juego\\programa.exe", "C:\\juego\\", "programa"},
      {"C:programa.exe", "C:", "programa"},
      {"programa.exe", "", "programa"},
      {"C:\\juego\\", "C:\\juego\\", ""},
      {"\\programa.exe", "\\", "programa"},
      {"C:\\a.b\\c.tar.gz", "C:\\a.b\\", "c.tar"},
      {"/cd/setup", "/cd/", "setup"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    std::string dir, base;
    EXPECT_TRUE(GetDirectory(&dir, c.path));
    EXPECT_EQ(dir, c.directory);
    EXPECT_TRUE(GetFileBaseName(&base, c.path));
    EXPECT_EQ(base, c.base);
  }
  std::string out;
  EXPECT_FALSE(GetDirectory(&out, nullptr));
  EXPECT_EQ(GetLibError(), kLibNullArgument);
  // The path is valid here, so the code can only come from the null output.
  EXPECT_FALSE(GetFileBaseName(nullptr, "a"));
  EXPECT_EQ(GetLibError(), kLibNullOutput);
  std::string p = "C:\\juego";
  EXPECT_EQ(AppendBackslash(&p), 1);
  EXPECT_EQ(p, "C:\\juego\\");
  // The backslash added by the first call makes the second one change nothing.
  EXPECT_EQ(AppendBackslash(&p), 0);
  char* copy = StrDup(nullptr, true);
  ASSERT_NE(copy, nullptr);
  EXPECT_STREQ(copy, "");
  // The copy comes from malloc, so it is released with free and not delete.
  std::free(copy);
  EXPECT_EQ(StrDup(nullptr, false), nullptr);
}

// Follows the whole chain from the file storage's record through the base storage and collected
// object to the root record, whose base is null.
TEST(RuntimeClass, KindFollowsTheBaseLinks) {
  CFileStorage file;
  EXPECT_EQ(IsKindOf(&file, &kFileStorageClass), 1);
  EXPECT_EQ(IsKindOf(&file, &kBaseStorageClass), 1);
  EXPECT_EQ(IsKindOf(&file, &kGCObjectClass), 1);
  EXPECT_EQ(IsKindOf(&file, &kRuntimeClassInfoClass), 1);
  // Shares a base with the storages but is not on the file's own chain. The walk goes only from a
  // class to its bases, so it is not found.
  const CRuntimeClassInfo unrelated = {"Otro", 4, 0, &kGCObjectClass};
  EXPECT_EQ(IsKindOf(&file, &unrelated), 0);
  EXPECT_EQ(IsKindOf(nullptr, &kGCObjectClass), 0);
}

// Checks the sweep's order through a log the probes write to. The log is declared before them and
// outlives both, as their destructors still use it.
TEST(ObjectRegistry, CollectCallsOnCollectThenDeletes) {
  struct Probe : CGCObject {
    std::vector<std::string>* log;
    explicit Probe(std::vector<std::string>* l) : log(l) {}
    ~Probe() override { log->push_back("delete"); }
    void OnCollect() override { log->push_back("collect"); }
  };
  std::vector<std::string> log;
  // Made with new because Collect deletes it.
  auto* kept = new Probe(&log);
  CObjectRegistry::Add(kept);
  {
    // Lives on the stack, so it has to be off the list before the sweep, which would otherwise
    // delete it.
    Probe gone(&log);
    CObjectRegistry::Add(&gone);
  }  // its destructor took it off the list
  // Drops the "delete" that the stack probe logged, leaving only what the sweep does.
  log.clear();
  CObjectRegistry::Collect();
  EXPECT_EQ(log, (std::vector<std::string>{"collect", "delete"}));
  // The object is gone by now; Contains only compares addresses and does not look inside it.
  EXPECT_FALSE(CObjectRegistry::Contains(kept));
}

}  // namespace
}  // namespace kestrova
