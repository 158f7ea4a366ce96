// The music decode thread: runs a body (the MPEG or the Ogg Vorbis decoder)
// on a worker over a file name, with a stop event, a volume event and a
// ready handshake. Every wait of a body and of its output is bounded and
// looks at the stop event, so Stop ends the worker; a worker that does not
// end within 5000 ms is let go and frees its own state when it does.
#pragma once

#include <atomic>
#include <memory>
#include <string>

#include "engine/media/pcm_stream_output.h"
#include "platform/win32.h"

struct IDirectSound8;

enum DecodeOutputKind : int { kDecodeWaveOut = 0, kDecodeDSound = 1 };

// What the worker and the owner share; the worker keeps it alive while it
// runs, so a worker let go by Stop never reads freed memory.
struct DecodeContext {
  ~DecodeContext();
  std::string fileName;
  bool loop = false;
  int outputKind = kDecodeDSound;
  IDirectSound8* device = nullptr;
  HANDLE ready = nullptr;        // manual reset: the body is about to decode
  HANDLE stop = nullptr;         // manual reset: stop requested
  HANDLE volumeEvent = nullptr;  // auto reset: the volume changed
  std::atomic<int> volume{100};
  // The body's progress word (MPEG: frames; Ogg Vorbis: the link).
  std::atomic<int> progress{0};
  // The volume the body gave its output last (-1 before any), for tests.
  std::atomic<int> outputVolume{-1};

  [[nodiscard]] bool StopRequested() const { return WaitForSingleObject(stop, 0) == WAIT_OBJECT_0; }
  // Gives the output the new volume when the volume event was set.
  void ApplyVolumeChange(CPCMOutput& output);
  void GiveVolume(CPCMOutput& output);
  [[nodiscard]] std::unique_ptr<CPCMOutput> MakeOutput(const void* info, int mode, bool forceMono,
                                                       PCMFrameSizeCallback frameSize);
};

// A body returns its result as the thread's exit code: negative before the
// ready event means it could not start.
using DecodeBody = int (*)(DecodeContext& context);

class CDecodeThread {
 public:
  static constexpr DWORD kStopWaitMs = 5000;
  static constexpr size_t kStackBytes = 0x30000;

  explicit CDecodeThread(DecodeBody body) : body_(body) {}
  ~CDecodeThread() { Stop(); }
  CDecodeThread(const CDecodeThread&) = delete;
  CDecodeThread& operator=(const CDecodeThread&) = delete;

  // The DirectSound form: 0 once the body is ready; -1 already started, -2..-4
  // an event, -5 the name, -6 the thread; a body that ended first gives its
  // code - 10 (a code of 0 or more counts as -4).
  [[nodiscard]] int Start(IDirectSound8* device, const char* fileName, int loop);
  // The wave-out form, with the same codes.
  [[nodiscard]] int StartWaveOut(const char* fileName, int loop);
  void Stop();
  [[nodiscard]] int IsRunning() const;
  void SetVolume(int volume);
  [[nodiscard]] int GetVolume() const { return volume_; }
  // The volume the body gave its output last (-1 before any).
  [[nodiscard]] int OutputVolume() const { return context_ ? context_->outputVolume.load() : -1; }

 private:
  int StartWith(int kind, IDirectSound8* device, const char* fileName, int loop);

  DecodeBody body_;
  int volume_ = 100;
  HANDLE thread_ = nullptr;
  std::shared_ptr<DecodeContext> context_;
};
