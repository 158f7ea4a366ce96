// The AVI player on files ffmpeg makes at test time, on the virtual clock:
// the open codes, timer play with steps, loop and both rewind rules, sound
// play on the manual output, drawing through the imports, and the timer's
// thread racing the main thread.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "engine/media/avi_player.h"
#include "engine/media/media_facade.h"
#include "engine/media/tests/sound_fixture.h"
#include "platform/directdraw.h"
#include "platform/hostctl.h"
#include "platform/win32.h"
#include "tests/support/scoped_clock.h"
#include "tests/support/surfaces.h"
#include "tests/support/temp_folder.h"
#include "tests/support/test_files.h"

namespace {

// Checks the player's frames and sound against ffmpeg's own decode of the same file. Make writes a
// clip, the player draws through kImports into the surface held by the global target, and Pixel
// and Reference bring both sides to the same XRGB form. Playback advances as Sleep moves the
// virtual clock, so a test steps from one 200 ms frame to the next without real waiting. A drawing
// test calls OpenSurface first, then Open, SetTarget and Draw, since Draw without a target is
// refused.
constexpr int kW = 64, kH = 48;

// What the drawing imports answer: one image (handle 1, and the front
// buffer) backed by an off-screen surface.
struct DrawTarget {
  IDirectDrawSurface7* surface = nullptr;
  // At 0 the player's SetTarget fails with kVideoGraphicsNotOpen.
  int displayKind = 1;
  // When set, the import refuses its device context, which Draw reports as kVideoTargetNotLocked.
  int failDC = 0;
  uint32_t palette[256] = {};
  int paletteSets = 0;
  int report565 = 0;  // what IsImage565 answers
};
DrawTarget target;

// The entries fill the struct by position, so their order has to follow its declaration. They are
// plain function pointers without captures, which is why what they share sits in the global
// target. The constants 2 and 1 are the client area's origin, which the front buffer checks add to
// their coordinates.
const AVIPlayerImports kImports = {
    [] { return target.displayKind; },
    [](int image) { return image == 1 || image == kAVIFrontBuffer ? 0 : -1; },
    [] { return 2; },
    [] { return 1; },
    [](HDC* dc, int) { return target.failDC || !target.surface || target.surface->GetDC(dc) != DD_OK ? -1 : 0; },
    [](HDC dc, int) { return target.surface->ReleaseDC(dc) == DD_OK ? 0 : -1; },
    [](int first, int count, const uint32_t* entries) {
      std::memcpy(target.palette + first, entries, size_t(count) * 4);
      ++target.paletteSets;
      return 0;
    },
    [](int) { return target.report565; },
};

LRESULT PlainProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  return DefWindowProcA(window, message, wParam, lParam);
}

class AVIPlayerTest : public SoundBankTest {
 protected:
  void SetUp() override {
    if (RunTool("ffmpeg -version") != 0) GTEST_SKIP() << "ffmpeg is needed";
    SoundBankTest::SetUp();
    SetAVIPlayerImports(&kImports);
    // Clears what an earlier test left in the global, such as a scripted failure or a palette
    // count.
    target = DrawTarget{};
  }
  void TearDown() override {
    // The player goes first, while the imports and the surface its timer could still reach exist.
    // Then the surface is released before its DirectDraw object, and that before the window.
    // googletest runs this after a skip or a failed assertion too, so each pointer may still be
    // null.
    player.reset();
    if (target.surface) target.surface->Release();
    target.surface = nullptr;
    if (dd) dd->Release();
    if (window) DestroyWindow(window);
    HostResetDirectDraw();
    SetAVIPlayerImports(nullptr);
    SoundBankTest::TearDown();
  }
  // testsrc at 5 frames a second with sine, through ffmpeg.
  std::string Make(const std::string& name, const std::string& args, int frames = 10) {
    // At 5 frames a second the default 10 frames make 2 seconds, and 7 frames make 1.4. Picture
    // and tone get the same length.
    const std::string seconds = std::to_string(frames / 5.0);
    std::string cmd = "ffmpeg -v error -y -f lavfi -i testsrc=s=64x48:r=5:d=" + seconds +
                      " -f lavfi -i sine=frequency=440:sample_rate=44100:d=" + seconds + " " + args + " " +
                      folder.HostPath(name);
    // EXPECT and not ASSERT, because ASSERT returns without a value and cannot stand in a function
    // that returns a string.
    EXPECT_EQ(RunTool(cmd), 0) << cmd;
    // ffmpeg wrote to the host's path, while the player opens the same file by its Windows path.
    return folder.WindowsPath(name);
  }
  // Raw 24-bit frames lose nothing, so drawn pixels can be compared for equality. A second call
  // with the same name writes the file over again.
  std::string Video(const std::string& name = "v.avi") { return Make(name, "-c:v rawvideo -pix_fmt bgr24 -an"); }
  // A 32-bit off-screen surface the imports draw into.
  void OpenSurface() {
    // A window class stays registered for the whole process, and registering the name a second
    // time fails, so this is done once for all tests that open a surface.
    static bool registered = false;
    if (!registered) {
      WNDCLASSEXA wc{};
      wc.cbSize = sizeof wc;
      wc.lpfnWndProc = PlainProc;
      wc.lpszClassName = "AVIPlayerTest";
      ASSERT_NE(RegisterClassExA(&wc), 0);
      registered = true;
    }
    window = CreateWindowExA(0, "AVIPlayerTest", "avi", WS_POPUP, 0, 0, 640, 480, nullptr, nullptr, nullptr, nullptr);
    void* object = nullptr;
    ASSERT_EQ(GetDirectDrawEntry(LoadDirectDrawLibrary("ddraw.dll"), "DirectDrawCreateEx")(nullptr, &object,
                                                                                           IID_IDirectDraw7, nullptr),
              DD_OK);
    dd = static_cast<IDirectDraw7*>(object);
    // The exclusive level has to be held before the display mode can be set. The mode is 32 bits
    // deep because Pixel reads four bytes for each pixel.
    ASSERT_EQ(dd->SetCooperativeLevel(window, DDSCL_FULLSCREEN | DDSCL_EXCLUSIVE | DDSCL_NOWINDOWCHANGES), DD_OK);
    ASSERT_EQ(dd->SetDisplayMode(640, 480, 32, 0, 0), DD_OK);
    target.surface = MakeOffscreenSurface(dd, 160, 120);
    ASSERT_NE(target.surface, nullptr);
  }
  uint32_t Pixel(int x, int y) {
    DDSURFACEDESC2 desc{};
    desc.dwSize = sizeof desc;
    uint32_t v = 0;
    // The value for a failed lock has its top byte set. A pixel that was read is masked to 24
    // bits, so the two can never be equal.
    if (target.surface->Lock(nullptr, &desc, DDLOCK_WAIT, nullptr) != DD_OK) return 0xDEADBEEF;
    // Rows are lPitch bytes apart, which may be more than four times the width.
    std::memcpy(&v, static_cast<uint8_t*>(desc.lpSurface) + desc.lPitch * y + 4 * x, 4);
    target.surface->Unlock(nullptr);
    return v & 0xFFFFFF;
  }
  // ffmpeg's decode of a file's frame n, XRGB.
  std::vector<uint32_t> Reference(const std::string& name, int n) {
    std::string out = folder.HostPath("ref.bgra");
    EXPECT_EQ(RunTool("ffmpeg -v error -y -i " + folder.HostPath(name) + " -f rawvideo -pix_fmt bgra " + out), 0);
    std::vector<uint8_t> b = ReadBytes(out);
    std::vector<uint32_t> px;
    // A frame is 64 * 48 = 3072 pixels, so frame 3 starts at pixel 9216, byte 36864. If the file
    // is too short the result comes back short, which is why callers check its size before
    // indexing.
    for (size_t i = size_t(n) * kW * kH; i < size_t(n + 1) * kW * kH && 4 * i + 3 < b.size(); ++i) {
      // The bytes lie as blue, green, red, alpha. The alpha is dropped to match what Pixel
      // returns.
      px.push_back(uint32_t(b[4 * i + 2]) << 16 | uint32_t(b[4 * i + 1]) << 8 | b[4 * i]);
    }
    return px;
  }
  static void Put32(std::vector<uint8_t>& f, size_t at, uint32_t v) { std::memcpy(&f[at], &v, 4); }
  static size_t Find(const std::vector<uint8_t>& f, const char* id, size_t from = 0) {
    for (size_t i = from; i + 4 <= f.size(); ++i)
      if (std::memcmp(&f[i], id, 4) == 0) return i;
    // 0 means not found. An AVI file starts with its RIFF tag, so none of the identifiers looked
    // for here can be at 0.
    return 0;
  }

  // Members are destroyed in reverse order, so the clock declared first outlives the player and
  // the folder.
  ScopedVirtualClock clock{6000000};
  TempFolder folder{"avi"};
  std::unique_ptr<CAVIPlayer> player = std::make_unique<CAVIPlayer>();
  HWND window = nullptr;
  IDirectDraw7* dd = nullptr;
};

TEST_F(AVIPlayerTest, OpenCodesAndSoundFlags) {
  const std::string withSound = Make("s.avi", "-c:v rawvideo -pix_fmt bgr24 -c:a pcm_s16le -ac 1 -ar 22050");
  const std::string silent = Video();
  std::vector<uint8_t> good = ReadBytes(folder.HostPath("s.avi"));
  const size_t vidsHeader = Find(good, "vids");  // strh of the video: fccType at 0
  const size_t audsHeader = Find(good, "auds");
  // The 8 bytes skipped are the chunk's tag and its size.
  const size_t audsFormat = Find(good, "strf", audsHeader) + 8;  // WAVEFORMATEX
  auto patched = [&](const char* name, size_t at, const void* value, size_t size) {
    // Each patch starts from a fresh copy of the good file, so a case has just one fault.
    std::vector<uint8_t> f = good;
    std::memcpy(&f[at], value, size);
    return folder.Write(name, f);
  };
  const uint32_t zero = 0, fast = 2000;
  struct Case {
    std::string name;
    std::string file;
    int wantVideo, wantAudio;
    int32_t code;  // 0: opens
    int hasAudio, audioEnabled;
  };
  // The rows are built in order, which the row that reopens alaw.avi needs: the row before it
  // makes the file. In the stream header the scale is at 20 and the rate at 24, and in the picture
  // format the FOURCC is at 16. In the sound format the sample rate is at 4 and the byte rate at
  // 8.
  const Case cases[] = {
      {"sound wanted and there", withSound, 1, 1, 0, 1, 1},
      {"sound there, not wanted", withSound, 1, 0, 0, 1, 0},
      {"no sound, not wanted", silent, 1, 0, 0, 0, 0},
      {"no sound, wanted", silent, 1, 1, kVideoAVISoundStreamFailed, 0, 0},
      {"no video wanted", withSound, 0, 1, kVideoNothingWanted, 0, 0},
      {"no such file", folder.WindowsPath("none.avi"), 1, 0, kVideoAVIVideoStreamFailed, 0, 0},
      {"48 kHz sound", Make("48k.avi", "-c:v rawvideo -pix_fmt bgr24 -c:a pcm_s16le -ar 48000"), 1, 1,
       kVideoStreamingSampleFailed, 0, 0},
      {"A-law sound", Make("alaw.avi", "-c:v rawvideo -pix_fmt bgr24 -c:a pcm_alaw -ar 22050"), 1, 1,
       kVideoAVISoundFormatUnusable, 0, 0},
      {"A-law sound, not wanted", folder.WindowsPath("alaw.avi"), 1, 0, 0, 1, 0},
      {"unknown FOURCC", patched("fourcc.avi", Find(good, "strf", vidsHeader) + 8 + 16, "QQQQ", 4), 1, 0,
       kVideoAVIDecoderFailed, 0, 0},
      {"video scale 0", patched("scale.avi", vidsHeader + 20, &zero, 4), 1, 0, kVideoAVIVideoStreamFailed, 0, 0},
      {"video rate 0", patched("rate.avi", vidsHeader + 24, &zero, 4), 1, 0, kVideoAVIVideoStreamFailed, 0, 0},
      {"2000 frames a second", patched("fps.avi", vidsHeader + 24, &fast, 4), 1, 0, kVideoAVIVideoStreamFailed, 0, 0},
      {"sound rate 0", patched("srate.avi", audsFormat + 4, &zero, 4), 1, 1, kVideoAVISoundFormatUnusable, 0, 0},
      {"sound byte rate 0", patched("brate.avi", audsFormat + 8, &zero, 4), 1, 1, kVideoAVISoundFormatUnusable, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // One player goes through all the cases, so each open also shows that the failure before it
    // left nothing behind.
    const int opened = player->Open(c.file.c_str(), c.wantVideo, c.wantAudio);
    EXPECT_EQ(opened, c.code == 0 ? 1 : 0);
    EXPECT_EQ(player->GetLastError(), c.code);
    EXPECT_EQ(player->HasAudio(), c.hasAudio);
    EXPECT_EQ(player->IsAudioEnabled(), c.audioEnabled);
    // A refused open reports no video and no length, even when the sound alone was at fault.
    EXPECT_EQ(player->HasVideo(), c.code == 0 ? 1 : 0);
    EXPECT_EQ(player->GetLength(), c.code == 0 ? 10u : 0u);
    // Close answers 1 after a refused open as well.
    EXPECT_EQ(player->Close(), 1);
  }
}

TEST_F(AVIPlayerTest, TimerPlayStepsEndsAndRewinds) {
  ASSERT_EQ(player->Open(Video().c_str(), 1, 0), 1);
  struct Case {
    const char* name;
    int start, step, rewind;
    std::vector<int> positions;  // after each 200 ms tick
    int end;
  };
  // With 10 frames the last is 9. Forward by 2 from 8 would give 10, so play ends, at 9 or with
  // rewind at 0. Backward from 0 it ends at 0, or with rewind at 9: the rewind goes to the end
  // that the step started out from.
  const Case cases[] = {
      {"step 2 shows every second frame", 0, 2, 0, {2, 4, 6, 8}, 9},
      {"step 2, rewind on", 0, 2, 1, {2, 4, 6, 8}, 0},
      {"step -1 ends at 0", 4, -1, 0, {3, 2, 1, 0}, 0},
      {"step -1, rewind on", 4, -1, 1, {3, 2, 1, 0}, 9},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(player->SetRewindOnEnd(c.rewind), 1);
    ASSERT_EQ(player->Seek(c.start), 1);
    ASSERT_EQ(player->Play(0, c.step), 1);
    EXPECT_EQ(player->GetPlayStep(), c.step);
    for (int p : c.positions) {
      Sleep(200);
      EXPECT_EQ(int(player->GetPosition()), p);
      // Reaching the last position does not end play. Only the next tick, which has no frame to go
      // to, does that.
      EXPECT_EQ(player->IsPlaying(), 1);
    }
    Sleep(200);
    EXPECT_EQ(player->IsPlaying(), 0);
    EXPECT_EQ(player->GetPlayStep(), 0);
    EXPECT_EQ(int(player->GetPosition()), c.end);
  }
}

TEST_F(AVIPlayerTest, LoopGoesOnFromTheStartAndStopHolds) {
  ASSERT_EQ(player->Open(Video().c_str(), 1, 0), 1);
  ASSERT_EQ(player->Play(1, 1), 1);
  // A second Play is refused and leaves the running one alone, as the positions further down show.
  EXPECT_EQ(player->Play(1, 1), 0);
  EXPECT_EQ(player->GetLastError(), kVideoAlreadyPlaying);
  Sleep(10 * 200);  // the tenth tick reaches the end and plays again from 0
  EXPECT_EQ(player->IsPlaying(), 1);
  EXPECT_EQ(player->GetPosition(), 0u);
  Sleep(3 * 200);
  EXPECT_EQ(player->GetPosition(), 3u);
  EXPECT_EQ(player->Stop(), 1);
  EXPECT_EQ(player->Stop(), 0);
  EXPECT_EQ(player->GetLastError(), kVideoNotPlaying);
  // Five frame times pass, so a timer that survived Stop would have moved the position.
  Sleep(1000);
  EXPECT_EQ(player->GetPosition(), 3u);
  // Seeking while playing plays on from there; the clamp at both ends.
  ASSERT_EQ(player->Play(0, 1), 1);
  // -5 is clamped to frame 0, so one tick later the position is 1. Further down 17 is clamped to
  // 9.
  EXPECT_EQ(player->Seek(-5), 1);
  Sleep(200);
  EXPECT_EQ(player->GetPosition(), 1u);
  EXPECT_EQ(player->Seek(10 + 7), 1);
  EXPECT_EQ(player->GetPosition(), 9u);
}

TEST_F(AVIPlayerTest, DrawShowsFfmpegsFrameAtTheTargetAndTheLastAfterTheEnd) {
  OpenSurface();
  ASSERT_EQ(player->Open(Video().c_str(), 1, 0), 1);
  EXPECT_EQ(player->Draw(0, 0, 0, 0), 0);
  EXPECT_EQ(player->GetLastError(), kVideoNoTarget);
  // The import knows just image 1 and the front buffer, so 7 is refused and there is still no
  // target.
  EXPECT_EQ(player->SetTarget(7), 0);
  EXPECT_EQ(player->GetLastError(), kVideoNoTarget);
  target.displayKind = 0;
  EXPECT_EQ(player->SetTarget(1), 0);
  EXPECT_EQ(player->GetLastError(), kVideoGraphicsNotOpen);
  target.displayKind = 1;
  ASSERT_EQ(player->SetTarget(1), 1);
  ASSERT_EQ(player->Seek(3), 1);
  // The last argument doubles the picture, which then takes 128 by 96 pixels from (10, 20) and
  // still fits the 160 by 120 surface.
  ASSERT_EQ(player->Draw(10, 20, 0, 1), 1);
  std::vector<uint32_t> frame3 = Reference("v.avi", 3);
  ASSERT_EQ(frame3.size(), size_t(kW * kH));
  for (int y : {0, 17, kH - 1}) {
    for (int x : {0, 33, kW - 1}) {
      SCOPED_TRACE(std::to_string(x) + "," + std::to_string(y));
      // Each source pixel becomes a block of two by two, and its lower right pixel is read. For
      // (33, 17) that is 10 + 66 + 1 = 77 across and 20 + 34 + 1 = 55 down.
      EXPECT_EQ(Pixel(10 + 2 * x + 1, 20 + 2 * y + 1), frame3[size_t(y * kW + x)]);
    }
  }
  // The front buffer is drawn relative to the client area (2, 1 here).
  ASSERT_EQ(player->SetTarget(kAVIFrontBuffer), 1);
  ASSERT_EQ(player->Draw(0, 0, 0, 0), 1);
  EXPECT_EQ(Pixel(2 + 5, 1 + 6), frame3[size_t(6 * kW + 5)]);
  // Played to the end with rewind off: the last frame.
  ASSERT_EQ(player->SetRewindOnEnd(0), 1);
  ASSERT_EQ(player->Play(0, 1), 1);
  // Nine ticks go to frame 9 and the tenth ends play.
  Sleep(10 * 200);
  ASSERT_EQ(player->IsPlaying(), 0);
  ASSERT_EQ(player->Draw(0, 0, 0, 0), 1);
  std::vector<uint32_t> frame9 = Reference("v.avi", 9);
  EXPECT_EQ(Pixel(2 + 40, 1 + 30), frame9[size_t(30 * kW + 40)]);
  target.failDC = 1;
  EXPECT_EQ(player->Draw(0, 0, 0, 0), 0);
  EXPECT_EQ(player->GetLastError(), kVideoTargetNotLocked);
}

// A 5-6-5 target takes 5-6-5 frames from the decoder: the same pixels,
// converted once; a target that is not 5-6-5 again takes the default ones.
TEST_F(AVIPlayerTest, AFiveSixFiveTargetDrawsTheSamePixelsFromFiveSixFiveFrames) {
  OpenSurface();
  ASSERT_EQ(player->Open(Video().c_str(), 1, 0), 1);
  const std::vector<uint32_t> frame3 = Reference("v.avi", 3);
  ASSERT_EQ(frame3.size(), size_t(kW * kH));
  // The form changes in both directions on one open file, so a form kept from the target before
  // would show.
  for (int form : {1, 0, 1}) {
    SCOPED_TRACE(form ? "5-6-5 frames" : "default frames");
    // The answer is changed before SetTarget, which is called anew each round so that the player
    // can choose its frames for that target.
    target.report565 = form;
    ASSERT_EQ(player->SetTarget(1), 1);
    ASSERT_EQ(player->Seek(3), 1);
    ASSERT_EQ(player->Draw(10, 20, 0, 0), 1);
    for (int y : {0, 17, kH - 1})
      for (int x : {0, 33, kW - 1}) {
        SCOPED_TRACE(std::to_string(x) + "," + std::to_string(y));
        EXPECT_EQ(Pixel(10 + x, 20 + y), frame3[size_t(y * kW + x)]);
      }
  }
}

TEST_F(AVIPlayerTest, DrawWithPaletteHandsTheColourTableOn) {
  OpenSurface();
  ASSERT_EQ(player->Open(Make("p.avi", "-c:v rawvideo -pix_fmt pal8 -an").c_str(), 1, 0), 1);
  ASSERT_EQ(player->SetTarget(1), 1);
  VideoPaletteEntry before[256];
  ASSERT_EQ(player->GetPalette(before), 1);
  // In a 3-3-2 index the top three bits are red. 0xE0 has all three set and no others, which is
  // full red.
  EXPECT_EQ(before[0xE0].red, 255);  // the 3-3-2 palette until a frame is drawn
  ASSERT_EQ(player->Draw(0, 0, 1, 0), 1);
  EXPECT_EQ(target.paletteSets, 1);
  VideoPaletteEntry after[256];
  ASSERT_EQ(player->GetPalette(after), 1);
  std::vector<uint32_t> frame0 = Reference("p.avi", 0);
  // Every colour of the frame is in the palette that was handed on.
  for (size_t i = 0; i < frame0.size(); i += 97) {
    uint32_t want = frame0[i];
    bool found = false;
    for (int k = 0; k < 256 && !found; ++k) {
      // The same entry is packed in two orders: red on top to match the frame, and red in the low
      // byte to match what the import received. Pure red is 0xFF0000 in the first and 0x0000FF in
      // the second.
      uint32_t have = uint32_t(after[k].red) << 16 | uint32_t(after[k].green) << 8 | after[k].blue;
      found =
          have == want && (target.palette[k] & 0xFFFFFF) ==
                              (uint32_t(after[k].red) | uint32_t(after[k].green) << 8 | uint32_t(after[k].blue) << 16);
    }
    EXPECT_TRUE(found) << std::hex << want;
  }
  ASSERT_EQ(player->Close(), 1);
  EXPECT_EQ(player->GetPalette(after), 0);
  EXPECT_EQ(player->GetLastError(), kVideoNotOpen);
}

TEST_F(AVIPlayerTest, SoundOnTheOutputIsTheFilesPcmAfterTheVolumeTablePaddedWithSilence) {
  // 1.4 seconds of sound: the second second is padded.
  const std::string file = Make("snd.avi", "-c:v rawvideo -pix_fmt bgr24 -c:a pcm_s16le -ac 1 -ar 44100", 7);
  ASSERT_EQ(RunTool("ffmpeg -v error -y -i " + folder.HostPath("snd.avi") + " -f s16le " + folder.HostPath("ref.pcm")),
            0);
  std::vector<uint8_t> bytes = ReadBytes(folder.HostPath("ref.pcm"));
  std::vector<int16_t> reference(bytes.size() / 2);
  std::memcpy(reference.data(), bytes.data(), reference.size() * 2);
  // 1.4 seconds are about 61740 samples. The two bounds make sure that the second second is begun
  // but not full, or there would be no padding to check.
  ASSERT_GT(reference.size(), 44100u);
  ASSERT_LT(reference.size(), 88200u);
  ASSERT_EQ(player->Open(file.c_str(), 1, 1), 1);
  ASSERT_EQ(player->SetVolume(60), 1);
  ASSERT_EQ(player->Play(0, 1), 1);
  std::vector<int16_t> left;
  // Each round renders 4410 frames, a tenth of a second, and moves the clock by as much, so sound
  // and time keep step. The limit of 40 rounds ends the test if play never stops.
  for (int tick = 0; tick < 40 && player->IsPlaying(); ++tick) {
    std::vector<int16_t> mix = RenderMix(4410);
    // The mix is in stereo pairs and the file is mono, so the left side is enough.
    for (size_t i = 0; i < mix.size(); i += 2) left.push_back(mix[i]);
    Sleep(100);
    if (tick == 4) {
      EXPECT_EQ(player->GetPosition(), 2u);  // 0.5 s heard: frame 2 at 5 a second
    }
  }
  EXPECT_EQ(player->IsPlaying(), 0);
  ASSERT_GE(left.size(), size_t(88200));
  size_t mismatches = 0;
  for (size_t i = 0; i < 88200; ++i) {
    // The division cuts towards zero: a sample of -101 at volume 60 is expected as -60. Beyond the
    // file's own samples silence is expected, up to two whole seconds.
    int16_t want = i < reference.size() ? int16_t(reference[i] * 60 / 100) : 0;
    // Every mismatch is counted, but only the first four are printed.
    if (left[i] != want && ++mismatches < 5) {
      ADD_FAILURE() << "sample " << i << ": " << left[i] << " not " << want;
    }
  }
  EXPECT_EQ(mismatches, 0u);
}

TEST_F(AVIPlayerTest, PlaySeekStopCloseRaceTheTimerThread) {
  const std::string file = Make("race.avi", "-c:v rawvideo -pix_fmt bgr24 -c:a pcm_u8 -ac 1 -ar 11025");
  std::atomic<bool> done{false};
  // Another thread moves the clock, so ticks run while the main thread calls.
  std::thread clock([&] {
    while (!done) {
      Sleep(7);
      std::this_thread::yield();
    }
  });
  for (int round = 0; round < 60; ++round) {
    SCOPED_TRACE(round);
    auto p = std::make_unique<CAVIPlayer>();
    // The round number varies the mix of calls: odd rounds have sound, every third loops, and
    // every fourth plays in single steps. The results of most later calls are dropped, because
    // they depend on how far the other thread has come.
    ASSERT_EQ(p->Open(file.c_str(), 1, round % 2), 1);
    ASSERT_EQ(p->Play(round % 3 == 0, round % 4 == 0 ? 1 : 2), 1);
    (void)p->Seek(round % 10);
    // 250 ms is more than one frame time, so in these rounds a tick falls due while playing.
    if (round % 5 == 0) Sleep(250);
    (void)p->GetPosition();
    (void)p->Stop();
    (void)p->Play(1, 1);
    (void)p->SetVolume(round);
    // Odd rounds close before the player is destroyed. Even ones leave it to the destructor, which
    // then has to end the play itself.
    if (round % 2) (void)p->Close();
    p.reset();  // a tick after this would touch freed memory
  }
  done = true;
  clock.join();
}

TEST_F(AVIPlayerTest, FacadeMakesTheAVIPlayerForKindOne) {
  // The factory table is shared by the process, so the previous entry is kept and put back, after
  // the inner block has destroyed the facade.
  VideoPlayerFactory previous = SetVideoPlayerFactory(kMediaFileAVI, CreateAVIPlayer);
  {
    CVideoAudioFile facade;
    EXPECT_EQ(facade.Open(Video().c_str(), 1, 0), 1);
    EXPECT_EQ(facade.GetLength(), 10u);
    // The file is silent but sound is wanted, so the open fails, and the facade passes on the
    // player's own code.
    EXPECT_EQ(facade.Open(Video().c_str(), 1, 1), 0);
    EXPECT_EQ(facade.GetLastError(), kVideoAVISoundStreamFailed);
  }
  SetVideoPlayerFactory(kMediaFileAVI, previous);
}

}  // namespace
