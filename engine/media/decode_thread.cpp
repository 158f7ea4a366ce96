/*
 * Runs a decoder body on a worker thread and shares one DecodeContext with it, held by a
 * shared_ptr on both sides. StartWith builds the context and its events, starts the thread and
 * waits until ready is set or the thread ends; only a successful start fills thread_ and context_.
 * From then on the owner reaches the worker through the stop event and the atomic volume with its
 * event. Stop must run before another start, even when the worker has ended by itself.
 */
#include "engine/media/decode_thread.h"

#include <new>

#include "platform/file_mapping.h"

namespace {

struct Launch {
  std::shared_ptr<DecodeContext> context;
  DecodeBody body;
};

DWORD ThreadMain(void* parameter) {
  // Takes over the record StartWith allocated. Its share of the context lasts until the body has
  // returned.
  std::unique_ptr<Launch> launch(static_cast<Launch*>(parameter));
  return DWORD(launch->body(*launch->context));
}

}  // namespace

DecodeContext::~DecodeContext() {
  if (ready) CloseHandle(ready);
  if (stop) CloseHandle(stop);
  if (volumeEvent) CloseHandle(volumeEvent);
}

void DecodeContext::GiveVolume(CPCMOutput& output) {
  output.SetVolume(volume.load(std::memory_order_acquire));
  outputVolume.store(output.GetVolume(), std::memory_order_release);
}

void DecodeContext::ApplyVolumeChange(CPCMOutput& output) {
  // A successful wait resets the event, so several volume changes between two calls become one,
  // with the latest value.
  if (WaitForSingleObject(volumeEvent, 0) == WAIT_OBJECT_0) GiveVolume(output);
}

std::unique_ptr<CPCMOutput> DecodeContext::MakeOutput(const void* info, int mode, bool forceMono,
                                                      PCMFrameSizeCallback frameSize) {
  PCMOutputRequest request;
  request.owner = this;
  request.device = device;
  request.stopEvent = stop;
  request.info = info;
  request.mode = mode;
  request.forceMono = forceMono;
  request.frameSize = frameSize;
  return outputKind == kDecodeWaveOut ? CreateWaveOutOutput(request) : CreateDSoundOutput(request);
}

int CDecodeThread::Start(IDirectSound8* device, const char* fileName, int loop) {
  return StartWith(kDecodeDSound, device, fileName, loop);
}

int CDecodeThread::StartWaveOut(const char* fileName, int loop) {
  return StartWith(kDecodeWaveOut, nullptr, fileName, loop);
}

int CDecodeThread::StartWith(int kind, IDirectSound8* device, const char* fileName, int loop) {
  if (thread_) return -1;
  // Each early return below drops this share, and the destructor closes the events made so far.
  auto context = std::shared_ptr<DecodeContext>(new (std::nothrow) DecodeContext);
  if (!context) return -2;
  context->outputKind = kind;
  context->device = device;
  if (!(context->ready = CreateEventA(nullptr, TRUE, FALSE, nullptr))) return -2;
  if (!(context->stop = CreateEventA(nullptr, TRUE, FALSE, nullptr))) return -3;
  if (!(context->volumeEvent = CreateEventA(nullptr, FALSE, FALSE, nullptr))) return -4;
  context->loop = loop != 0;
  context->volume = volume_;
  if (!fileName) return -5;
  try {
    context->fileName = fileName;
  } catch (...) {
    return -5;
  }
  auto* launch = new (std::nothrow) Launch{context, body_};
  if (!launch) return -6;
  HANDLE thread = CreateThread(nullptr, kStackBytes, ThreadMain, launch, 0, nullptr);
  if (!thread) {
    // No thread took the record over, so it is freed here.
    delete launch;
    return -6;
  }
  (void)SetThreadPriority(thread, kind == kDecodeWaveOut ? THREAD_PRIORITY_HIGHEST : THREAD_PRIORITY_TIME_CRITICAL);
  HANDLE both[2] = {context->ready, thread};
  for (;;) {
    const DWORD r = WaitForMultipleObjects(2, both, FALSE, 1000);
    // When both handles are signaled the lower index wins, so a body that became ready and has
    // already ended still counts as started. A timeout just waits again.
    if (r == WAIT_OBJECT_0) break;
    if (r == WAIT_OBJECT_0 + 1) {
      DWORD code = 0;
      (void)GetExitCodeThread(thread, &code);
      CloseHandle(thread);
      // A body code of -3 gives -13, and 0 gives -14, which keeps both apart from the codes -1 to
      // -6 of this function.
      const int c = int(code) >= 0 ? -4 : int(code);
      return c - 10;
    }
    if (r == WAIT_FAILED) {
      SetEvent(context->stop);
      CloseHandle(thread);
      return -6;
    }
  }
  thread_ = thread;
  context_ = std::move(context);
  return 0;
}

void CDecodeThread::Stop() {
  if (!thread_) return;
  SetEvent(context_->stop);
  // Past the bound the worker is let go: it holds its own share of the
  // context and ends at its next look at the stop event.
  (void)WaitForSingleObject(thread_, kStopWaitMs);
  CloseHandle(thread_);
  thread_ = nullptr;
  context_.reset();
}

int CDecodeThread::IsRunning() const {
  if (!thread_) return 0;
  DWORD code = 0;
  if (!GetExitCodeThread(thread_, &code)) return 1;
  return code == STILL_ACTIVE ? 1 : 0;
}

void CDecodeThread::SetVolume(int volume) {
  volume_ = volume < 0 ? 0 : (volume > 100 ? 100 : volume);
  if (!context_) return;
  // Stored before the event is set, so a worker woken by it reads the new value. Without a context
  // the volume waits in volume_ for the next start.
  context_->volume.store(volume_, std::memory_order_release);
  SetEvent(context_->volumeEvent);
}
