// System information on made-up processors: classes, features, the clock
// measurement and its rounding, the record, and the log line.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "engine/base/registry_settings.h"
#include "engine/base/system_info.h"
#include "platform/drives.h"
#include "platform/hostctl.h"
#include "platform/machine.h"
#include "tests/support/private_store.h"
#include "tests/support/temp_folder.h"

namespace {

// A private store for this test program, set before the store is first used.
const bool kPrivateStore = (UsePrivateRegistryStore(), true);

constexpr uint32_t kFpu = 1u << 0, kTimeStamp = 1u << 4, kCmov = 1u << 15, kMmx = 1u << 23, kSse = 1u << 25,
                   kSse2 = 1u << 26;

// Packs four characters with the first in the lowest byte, as the identification instruction
// returns its maker text: "Genu" becomes 0x756E6547. No terminator is looked for, so the caller
// must supply four characters.
uint32_t Word(const char* four) {
  return uint32_t(uint8_t(four[0])) | uint32_t(uint8_t(four[1])) << 8 | uint32_t(uint8_t(four[2])) << 16 |
         uint32_t(uint8_t(four[3])) << 24;
}

// Answers for a processor that has the identification instruction. The vendor needs 12 characters;
// they go into slots 1, 3 and 2 because the instruction spreads them over EBX, EDX and ECX in that
// order. Family and model must each fit in four bits: 6 and 8 give 0x600 | 0x80 | 3 = 0x683.
// Fields not set here stay zero, so there is no extended leaf unless a test adds one.
HostCpuAnswers Cpu(const char* vendor, int family, int model, uint32_t features = kFpu, uint32_t maxLeaf = 1) {
  HostCpuAnswers a{};
  a.hasIdInstruction = true;
  a.alignmentCheckToggles = true;
  a.leaf0[0] = maxLeaf;
  a.leaf0[1] = Word(vendor);
  a.leaf0[3] = Word(vendor + 4);
  a.leaf0[2] = Word(vendor + 8);
  a.leaf1[0] = uint32_t(family) << 8 | uint32_t(model) << 4 | 3;  // stepping 3
  a.leaf1[3] = features;
  return a;
}

HostCpuAnswers NoIdInstruction(bool alignmentCheck) {
  HostCpuAnswers a{};
  a.alignmentCheckToggles = alignmentCheck;
  return a;
}

class SystemInfoTest : public ::testing::Test {
 protected:
  // Googletest runs this even after a failed ASSERT, so made-up answers do not reach the next
  // test. RealProcessorAnswers sets none of its own and relies on this reset.
  void TearDown() override {
    HostSetCpuAnswers(nullptr);
    HostSetVersionAnswer(true, VER_PLATFORM_HOST, 0, 0, 0);
  }
};

// The rows sit on both sides of the points where the class changes: Intel family 6 gives 0x1004 at
// model 2, 0x1005 at 3 and 6, and 0x1006 at 7. A missing version leaf or an unknown maker gives
// 0x1001. "GenuineIntex" differs from a known maker in its last letter alone, so a comparison that
// skips the end of the text fails here.
TEST_F(SystemInfoTest, ProcessorClassesFollowMakerFamilyAndModel) {
  struct {
    HostCpuAnswers cpu;
    int32_t type;
  } cases[] = {
      {NoIdInstruction(false), 1},
      {NoIdInstruction(true), 2},
      {Cpu("GenuineIntel", 6, 8, kFpu, 0), 0x1001},  // no version leaf
      {Cpu("GenuineIntel", 4, 0), 0x1002},
      {Cpu("GenuineIntel", 5, 3), 0x1002},
      {Cpu("GenuineIntel", 5, 4), 0x1003},
      {Cpu("GenuineIntel", 6, 2), 0x1004},
      {Cpu("GenuineIntel", 6, 3), 0x1005},
      {Cpu("GenuineIntel", 6, 6), 0x1005},
      {Cpu("GenuineIntel", 6, 7), 0x1006},
      {Cpu("GenuineIntel", 13, 0), 0x1002},
      {Cpu("GenuineIntel", 14, 0), 0x1007},
      {Cpu("GenuineIntel", 15, 2), 0x1007},
      {Cpu("AuthenticAMD", 5, 5), 0x2001},
      {Cpu("AuthenticAMD", 5, 6), 0x2002},
      {Cpu("AuthenticAMD", 5, 7), 0x2002},
      {Cpu("AuthenticAMD", 5, 8), 0x2003},
      {Cpu("AuthenticAMD", 5, 9), 0x2004},
      {Cpu("AuthenticAMD", 5, 13), 0x2004},
      {Cpu("AuthenticAMD", 6, 0), 0x2005},
      {Cpu("AuthenticAMD", 6, 2), 0x2005},
      {Cpu("AuthenticAMD", 6, 3), 0x2006},
      {Cpu("AuthenticAMD", 6, 4), 0x2007},
      {Cpu("AuthenticAMD", 6, 6), 0x2007},
      {Cpu("AuthenticAMD", 6, 7), 0x2008},
      {Cpu("AuthenticAMD", 15, 0), 0x2001},
      {Cpu("CyrixInstead", 5, 2), 0x3001},
      {Cpu("GenuineIntex", 6, 8), 0x1001},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << "family " << ((c.cpu.leaf1[0] >> 8) & 15) << " model " << ((c.cpu.leaf1[0] >> 4) & 15) << ", type " << std::hex << c.type);
    HostSetCpuAnswers(&c.cpu);
    EXPECT_EQ(GetCpuType(), c.type) << std::hex << c.type << " family " << ((c.cpu.leaf1[0] >> 8) & 15) << " model "
                                    << ((c.cpu.leaf1[0] >> 4) & 15);
  }
}

// In the second stage the feature word is present in leaf1, but the highest leaf is 0, so the
// result must be 0 although HasCpuid gives 1.
TEST_F(SystemInfoTest, FeatureWordNeedsTheInstructionAndTheLeaf) {
  HostCpuAnswers cpu = NoIdInstruction(true);
  HostSetCpuAnswers(&cpu);
  EXPECT_EQ(HasCpuid(), 0);
  EXPECT_EQ(GetCpuFeatures(), 0u);
  cpu = Cpu("GenuineIntel", 6, 8, 0x0383FBFF, 0);
  HostSetCpuAnswers(&cpu);
  EXPECT_EQ(HasCpuid(), 1);
  EXPECT_EQ(GetCpuFeatures(), 0u);
  cpu = Cpu("GenuineIntel", 6, 8, 0x0383FBFF, 2);
  HostSetCpuAnswers(&cpu);
  EXPECT_EQ(GetCpuFeatures(), 0x0383FBFFu);
}

// The measurement runs on the virtual clock in a child process, where the
// made-up time-stamp counter keeps exact pace with the reference counter.
std::vector<int32_t> MeasureInChild(const std::vector<uint32_t>& clocks) {
  int fds[2];
  if (pipe(fds) != 0) return {};
  pid_t pid = fork();
  if (pid == 0) {
    close(fds[0]);
    HostUseVirtualClock(1000000);
    for (uint32_t mhz : clocks) {
      HostCpuAnswers cpu = Cpu("GenuineIntel", 6, 8, kFpu | kTimeStamp);
      cpu.timeStampMHz = mhz;
      HostSetCpuAnswers(&cpu);
      int32_t measured = GetCpuMHz();
      if (write(fds[1], &measured, sizeof measured) != sizeof measured) _exit(2);
    }
    // _exit skips the exit handlers and stream flushing inherited from the test program; a plain
    // exit could print buffered test output a second time.
    _exit(0);
  }
  // The parent must drop its own copy of the write end, or read would go on waiting after the
  // child is gone and the loop below would never end.
  close(fds[1]);
  std::vector<int32_t> out;
  int32_t value;
  while (read(fds[0], &value, sizeof value) == sizeof value) out.push_back(value);
  close(fds[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  return out;
}

// Rows one apart show where rounding stops: 2368 moves to 2366 but 2369 stays, and 598 becomes 600
// while 597 stays. In these rows a clock moves by at most 2, up or down.
TEST_F(SystemInfoTest, MeasuredClockIsRoundedToNominalClocks) {
  struct {
    uint32_t actual;
    int32_t reported;
  } cases[] = {
      {1999, 2000}, {1994, 1994}, {1732, 1733}, {1748, 1750}, {1768, 1766}, {2368, 2366}, {2369, 2369},
      {2400, 2400}, {3000, 3000}, {598, 600},   {597, 597},   {552, 550},   {553, 553},   {434, 433},
      {364, 366},   {90, 90},     {18, 20},     {17, 17},     {0, 0},
  };
  std::vector<uint32_t> clocks;
  for (const auto& c : cases) clocks.push_back(c.actual);
  std::vector<int32_t> measured = MeasureInChild(clocks);
  ASSERT_EQ(measured.size(), clocks.size());
  for (size_t i = 0; i < clocks.size(); ++i) EXPECT_EQ(measured[i], cases[i].reported) << cases[i].actual;
}

// No processor here has the time-stamp bit, so nothing can be measured. The number stays stored
// while the platform changes, and only NT may report it.
TEST_F(SystemInfoTest, WithoutTimeStampTheClockComesFromTheRegistryOnNtOnly) {
  const char* key = "HARDWARE\\Description\\System\\CentralProcessor\\0";
  ASSERT_EQ(WriteRegistryDword(HKEY_LOCAL_MACHINE, key, "~MHz", 731), 0);
  HostCpuAnswers cpu = Cpu("GenuineIntel", 6, 8, kFpu);
  HostSetCpuAnswers(&cpu);
  HostSetVersionAnswer(true, VER_PLATFORM_WIN32_NT, 5, 1, 2600);
  EXPECT_EQ(GetCpuMHz(), 731);  // as stored, not rounded
  cpu = NoIdInstruction(true);
  HostSetCpuAnswers(&cpu);
  EXPECT_EQ(GetCpuMHz(), 731);
  HostSetVersionAnswer(true, VER_PLATFORM_WIN32_WINDOWS, 4, 10, 2222);
  EXPECT_EQ(GetCpuMHz(), 0);
  HostSetVersionAnswer(true, VER_PLATFORM_HOST, 6, 1, 0);
  EXPECT_EQ(GetCpuMHz(), 0);
  HostSetVersionAnswer(true, VER_PLATFORM_WIN32_NT, 5, 1, 2600);
  // Back on NT, the same name now holds text instead of a number. The text is not converted, so
  // the clock is 0.
  ASSERT_EQ(WriteRegistryString(HKEY_LOCAL_MACHINE, key, "~MHz", "731"), 0);
  EXPECT_EQ(GetCpuMHz(), 0);
}

// With the same standard word, the Intel row reports SSE and SSE2 and the AMD row neither. For
// AMD, 3DNow! comes from the extended leaf, which counts as absent while extendedLeaf0[0] is 0. A
// processor without identification is still expected to report an FPU.
TEST_F(SystemInfoTest, RecordTakesFeaturesByMaker) {
  const uint32_t all = kFpu | kCmov | kMmx | kSse | kSse2 | 1u << 30 | 1u << 31;
  HostCpuAnswers intel = Cpu("GenuineIntel", 6, 8, all);
  HostCpuAnswers amdNoExtended = Cpu("AuthenticAMD", 6, 4, all);
  HostCpuAnswers amd = Cpu("AuthenticAMD", 6, 4, kFpu | kMmx);
  amd.extendedLeaf0[0] = 0x80000001;
  // Bit 31 is 3DNow! and bit 30 its extension. amdPlain keeps bit 31 alone and so must lose just
  // HasExtended3DNow.
  amd.extendedLeaf1[3] = 1u << 31 | 1u << 30;
  HostCpuAnswers amdPlain = amd;
  amdPlain.extendedLeaf1[3] = 1u << 31;
  HostCpuAnswers none = NoIdInstruction(false);
  struct {
    const char* what;
    HostCpuAnswers cpu;
    int32_t cls, fpu, cmov, mmx, sse, sse2, now, nowExtended;
  } cases[] = {
      {"intel", intel, 0x1006, 1, 1, 1, 1, 1, 0, 0},
      // The standard word's bits 30 and 31 are other features, not 3DNow!.
      {"amd without extended leaf", amdNoExtended, 0x2007, 1, 1, 1, 0, 0, 0, 0},
      {"amd", amd, 0x2007, 1, 0, 1, 0, 0, 1, 1},
      {"amd plain", amdPlain, 0x2007, 1, 0, 1, 0, 0, 1, 0},
      {"no identification", none, 1, 1, 0, 0, 0, 0, 0, 0},
  };
  HostSetVersionAnswer(true, VER_PLATFORM_HOST, 6, 1, 0);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    HostSetCpuAnswers(&c.cpu);
    SystemInfo info;
    // The fill makes a field that GetSystemInfoRecord leaves unwritten show up as a non-zero
    // pattern; many expected values are 0 and could otherwise match by luck.
    std::memset(&info, 0x5A, sizeof info);
    GetSystemInfoRecord(&info);
    EXPECT_EQ(int32_t(info.ProcessorClass), c.cls) << c.what;
    EXPECT_EQ(int32_t(info.HasFpu), c.fpu) << c.what;
    EXPECT_EQ(int32_t(info.HasConditionalMoves), c.cmov) << c.what;
    EXPECT_EQ(int32_t(info.HasMmx), c.mmx) << c.what;
    EXPECT_EQ(int32_t(info.HasSse), c.sse) << c.what;
    EXPECT_EQ(int32_t(info.HasSse2), c.sse2) << c.what;
    EXPECT_EQ(int32_t(info.Has3DNow), c.now) << c.what;
    EXPECT_EQ(int32_t(info.HasExtended3DNow), c.nowExtended) << c.what;
    EXPECT_EQ(int32_t(info.ClockMHz), 0) << c.what;  // no time-stamp counter, not NT
    EXPECT_EQ(int32_t(info.SafeMode), 0) << c.what;
    EXPECT_GT(uint32_t(info.TotalPhysicalMemory), 0u) << c.what;
    EXPECT_LE(int(info.MemoryLoad), 100) << c.what;
  }
}

// The system's platform ids 0, 1 and 2 become 1, 2 and 3 in the record, the host id becomes 0 and
// a failed query -1. The failed row still passes minor 7 and build 1234, which the record must
// replace with zeros.
TEST_F(SystemInfoTest, RecordTakesPlatformAndVersion) {
  HostCpuAnswers cpu = NoIdInstruction(true);
  HostSetCpuAnswers(&cpu);
  struct {
    bool ok;
    uint32_t id;
    int32_t platform, major;
  } cases[] = {{true, VER_PLATFORM_WIN32s, 1, 3},          {true, VER_PLATFORM_WIN32_WINDOWS, 2, 4},
               {true, VER_PLATFORM_WIN32_NT, 3, 5},        {true, VER_PLATFORM_HOST, 0, 6},
               {false, VER_PLATFORM_WIN32_NT, -1, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << "ok " << c.ok << ", platform id " << c.id << ", major " << c.major);
    HostSetVersionAnswer(c.ok, c.id, uint32_t(c.major), 7, 1234);
    SystemInfo info;
    GetSystemInfoRecord(&info);
    EXPECT_EQ(int32_t(info.Platform), c.platform) << c.id;
    EXPECT_EQ(int32_t(info.MajorVersion), c.major) << c.id;
    EXPECT_EQ(int32_t(info.MinorVersion), c.ok ? 7 : 0) << c.id;
    EXPECT_EQ(int32_t(info.BuildNumber), c.ok ? 1234 : 0) << c.id;
  }
}

#if defined(__x86_64__)
// The processor is whatever runs the test, so limits are checked instead of exact values. The
// time-stamp bit is asserted first because the clock cannot be measured without it.
TEST_F(SystemInfoTest, RealProcessorAnswers) {
  EXPECT_EQ(HasCpuid(), 1);
  EXPECT_GE(GetCpuType(), 0x1001);
  ASSERT_NE(GetCpuFeatures() & kTimeStamp, 0u);
  EXPECT_GT(GetCpuMHz(), 0);
}
#endif

std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// The result is the number of bytes appended: "speed=12" with its line end makes 9. The byte 0xE9
// must reach the file unchanged, which brings the length to 14.
TEST(AppendToLog, AppendsBoundedTextAndReportsFailures) {
  TempFolder folder("log");
  const std::string& dir = folder.Host();
  std::string host = dir + "/debug.txt";
  std::string file = WindowsPathFromHost(host.c_str());
  ASSERT_FALSE(file.empty());
  EXPECT_EQ(AppendToLog(file.c_str(), "%s=%d\n", "speed", 12), 9);
  EXPECT_EQ(AppendToLog(file.c_str(), "%s", ""), 0);
  EXPECT_EQ(AppendToLog(file.c_str(), "caf\xE9\n"), 5);
  EXPECT_EQ(ReadAll(host), "speed=12\ncaf\xE9\n");
  // Text beyond the limit is cut, not refused: of 5000 characters 4095 are written and counted.
  std::string longText(5000, 'z');
  EXPECT_EQ(AppendToLog(file.c_str(), "%s", longText.c_str()), 4095);
  EXPECT_EQ(ReadAll(host).size(), 14u + 4095u);

  std::string missing = WindowsPathFromHost(dir.c_str()) + "\\no such folder\\log.txt";
  EXPECT_EQ(AppendToLog(missing.c_str(), "x"), -1);
  // Appending nothing succeeds with 0 but must not create the file.
  std::string empty = dir + "/empty.txt";
  EXPECT_EQ(AppendToLog(WindowsPathFromHost(empty.c_str()).c_str(), "%s", ""), 0);
  EXPECT_FALSE(std::filesystem::exists(empty));
}

}  // namespace
