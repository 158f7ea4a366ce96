// The sound object, buffers, duplicates, locks and notifications of the
// software mixer (mixing itself: mixer.cpp).
#include "platform/directsound.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "directsound/mixer_state.h"
#include "platform/hostctl.h"

// Implements DirectSound-style objects in software on top of one shared MixerState, whose mutex
// guards the lists of objects and buffers and the fields of each buffer. A caller loads the
// library token, asks it for the entry point, creates a sound object and then creates or
// duplicates buffers through it. Sample data is changed through Lock, which hands out a copy, and
// Unlock, which writes it back. The first object opens the audio output and releasing the last one
// closes it. Many calls first ask TakeFailure whether a test has ordered them to fail.
const GUID IID_IDirectSound8 = {0x52756B10, 0x5344, 0x0008, {0x8D, 0x53, 0x4F, 0x55, 0x4E, 0x44, 0x00, 0x08}};
const GUID IID_IDirectSoundNotify = {0x52756B11, 0x5344, 0x0008, {0x8D, 0x4E, 0x4F, 0x54, 0x49, 0x46, 0x00, 0x01}};
const GUID DSDEVID_DefaultPlayback = {0x52756B12, 0x5344, 0x0008, {0x8D, 0x44, 0x45, 0x46, 0x41, 0x55, 0x00, 0x01}};

namespace sound {

// The state is allocated once and never deleted, so it stays usable by code that still runs while
// static objects are destroyed at exit.
MixerState& Mixer() {
  static auto* s = new MixerState;
  return *s;
}

// Call with the mixer lock held, as the counter is changed here. A count of 2 makes the next two
// calls of that kind fail, and the third goes on normally. When this returns false, the result is
// left unset.
bool TakeFailure(int call, HRESULT* result) {
  MixerState& m = Mixer();
  if (m.failCount[call] <= 0) return false;
  --m.failCount[call];
  *result = m.failResult[call];
  return true;
}

namespace {

// Only the address matters: it serves as the library handle that GetDirectSoundEntry recognises.
int libraryToken;

Buffer* Self(IDirectSoundBuffer* b) { return static_cast<Buffer*>(b); }
Object* Self(IDirectSound8* o) { return static_cast<Object*>(o); }
Notify* Self(IDirectSoundNotify* n) { return static_cast<Notify*>(n); }

bool SameGuid(const GUID& a, const GUID& b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// Accepts plain PCM whose block size agrees with its other fields: 16-bit stereo needs 2 * 16 / 8
// = 4 bytes per frame. Later code divides by the block size, and this check keeps it from being
// zero.
bool UsableFormat(const WAVEFORMATEX* f) {
  return f && f->wFormatTag == WAVE_FORMAT_PCM && (f->nChannels == 1 || f->nChannels == 2) &&
         (f->wBitsPerSample == 8 || f->wBitsPerSample == 16) && f->nSamplesPerSec >= DSBFREQUENCY_MIN &&
         f->nSamplesPerSec <= DSBFREQUENCY_MAX && f->nBlockAlign == f->nChannels * f->wBitsPerSample / 8;
}

using Guard = std::lock_guard<std::mutex>;

}  // namespace

}  // namespace sound

using sound::Buffer;
using sound::Guard;
using sound::Mixer;
using sound::Notify;
using sound::Object;

// ---- the library and the sound object ---------------------------------------------

void* LoadDirectSoundLibrary(const char* name) {
  if (!name || Mixer().availability == 0) return nullptr;
  return &sound::libraryToken;
}

// Reached through the pointer from GetDirectSoundEntry. A null device means the default one, and
// any other device than the default is reported as having no driver.
static HRESULT CreateSoundObject(const GUID* device, IDirectSound8** object, void* outer) {
  if (!object) return DSERR_INVALIDPARAM;
  *object = nullptr;
  if (outer) return DSERR_INVALIDPARAM;
  if (device && !sound::SameGuid(*device, DSDEVID_DefaultPlayback)) return DSERR_NODRIVER;
  sound::MixerState& m = Mixer();
  bool first;
  {
    Guard guard(m.lock);
    HRESULT failure;
    if (sound::TakeFailure(kHostDSCreate, &failure)) return failure;
    first = m.objects.empty();
  }
  if (first && !sound::OpenOutput()) return DSERR_NODRIVER;
  auto* o = new (std::nothrow) Object;
  if (!o) {
    // No object was added to the list, so no later Release would close the output opened just
    // above.
    if (first) sound::CloseOutput();
    return DSERR_OUTOFMEMORY;
  }
  Guard guard(m.lock);
  m.objects.insert(o);
  *object = o;
  return DS_OK;
}

DirectSoundCreate8Proc GetDirectSoundEntry(void* library, const char* entryName) {
  // Availability 0 makes the library fail to load, 1 lets it load without its entry point, and 2
  // or more provides both.
  if (library != &sound::libraryToken || !entryName || Mixer().availability < 2) return nullptr;
  if (std::strcmp(entryName, "DirectSoundCreate8") != 0) return nullptr;
  return CreateSoundObject;
}

// The token is a static variable, so there is nothing to free.
void FreeDirectSoundLibrary(void*) {}

HRESULT IDirectSound8::SetCooperativeLevel(HWND window, DWORD level) {
  Guard guard(Mixer().lock);
  HRESULT failure;
  if (sound::TakeFailure(kHostDSSetCooperativeLevel, &failure)) return failure;
  if (level != DSSCL_NORMAL && level != DSSCL_PRIORITY) return DSERR_INVALIDPARAM;
  Object* o = sound::Self(this);
  o->window = window;
  o->level = level;
  return DS_OK;
}

HRESULT IDirectSound8::CreateSoundBuffer(const DSBUFFERDESC* desc, IDirectSoundBuffer** buffer, void* outer) {
  if (!buffer) return DSERR_INVALIDPARAM;
  *buffer = nullptr;
  if (!desc || outer || (desc->dwFlags & DSBCAPS_PRIMARYBUFFER)) return DSERR_INVALIDPARAM;
  if (!sound::UsableFormat(desc->lpwfxFormat)) return DSERR_BADFORMAT;
  const WAVEFORMATEX& f = *desc->lpwfxFormat;
  // The size must be a whole number of frames: with 4-byte frames, 1002 bytes is refused because 2
  // are left over.
  if (desc->dwBufferBytes < DSBSIZE_MIN || desc->dwBufferBytes > DSBSIZE_MAX || desc->dwBufferBytes % f.nBlockAlign)
    return DSERR_INVALIDPARAM;
  sound::MixerState& m = Mixer();
  Guard guard(m.lock);
  HRESULT failure;
  // Arguments are checked before this, so a refused call does not use up an ordered failure.
  if (sound::TakeFailure(kHostDSCreateBuffer, &failure)) return failure;
  auto* b = new (std::nothrow) Buffer;
  if (!b) return DSERR_OUTOFMEMORY;
  b->data = std::make_shared<std::vector<uint8_t>>();
  // Silence is the middle value 0x80 for unsigned 8-bit samples and 0 for signed 16-bit ones.
  b->data->resize(desc->dwBufferBytes, f.wBitsPerSample == 8 ? 0x80 : 0);
  b->format = f;
  // Only the base structure is copied, so the stored format must not announce extra bytes after
  // it.
  b->format.cbSize = 0;
  b->flags = desc->dwFlags;
  b->frequency = f.nSamplesPerSec;
  m.buffers.insert(b);
  *buffer = b;
  return DS_OK;
}

HRESULT IDirectSound8::DuplicateSoundBuffer(IDirectSoundBuffer* original, IDirectSoundBuffer** duplicate) {
  if (!duplicate) return DSERR_INVALIDPARAM;
  *duplicate = nullptr;
  sound::MixerState& m = Mixer();
  Guard guard(m.lock);
  Buffer* from = static_cast<Buffer*>(original);
  // The pointer is looked up among the live buffers before anything is read through it.
  if (!original || !m.buffers.count(from)) return DSERR_INVALIDPARAM;
  HRESULT failure;
  if (sound::TakeFailure(kHostDSDuplicate, &failure)) return failure;
  auto* b = new (std::nothrow) Buffer;
  if (!b) return DSERR_OUTOFMEMORY;
  // Both buffers now own the same sample vector, so data written through one is heard through the
  // other, and it lives until the last owner goes. Frequency, volume and pan are copied as they
  // stand and can differ afterwards. Position, play state and notifications are not taken over.
  b->data = from->data;
  b->format = from->format;
  b->flags = from->flags;
  b->line = from->line;
  b->frequency = from->frequency;
  b->volume = from->volume;
  b->pan = from->pan;
  m.buffers.insert(b);
  *duplicate = b;
  return DS_OK;
}

uint32_t IDirectSound8::AddRef() {
  Guard guard(Mixer().lock);
  return ++sound::Self(this)->refs;
}

uint32_t IDirectSound8::Release() {
  sound::MixerState& m = Mixer();
  Object* o = sound::Self(this);
  bool last;
  {
    Guard guard(m.lock);
    if (o->refs > 1) return --o->refs;
    m.objects.erase(o);
    delete o;
    // Decided under the lock, while the output is closed only after the lock is released. Buffers
    // still in the list are not touched by this.
    last = m.objects.empty();
  }
  if (last) sound::CloseOutput();
  return 0;
}

// ---- buffers ------------------------------------------------------------------------

HRESULT IDirectSoundBuffer::GetCurrentPosition(DWORD* play, DWORD* write) {
  Guard guard(Mixer().lock);
  Buffer* b = sound::Self(this);
  // The upper 32 bits of the position hold the whole frame and the lower 32 the fraction. Frame
  // 100 with 4-byte frames gives byte 400.
  DWORD cursor = DWORD(b->position >> 32) * b->format.nBlockAlign;
  if (play) *play = cursor;
  // The write cursor wraps at the end: in a 4000-byte buffer, a play cursor of 3600 and a lead of
  // 200 frames of 4 bytes give 4400 % 4000 = 400. When stopped, both cursors are equal.
  if (write) {
    // The write cursor leads by about one output chunk while playing.
    DWORD lead = b->playing ? DWORD(uint64_t(b->frequency) * sound::kOutputChunk / sound::kOutputRate + 1) : 0;
    *write = DWORD((uint64_t(cursor) + uint64_t(lead) * b->format.nBlockAlign) % b->data->size());
  }
  return DS_OK;
}

HRESULT IDirectSoundBuffer::GetFormat(WAVEFORMATEX* format, DWORD size, DWORD* written) {
  Guard guard(Mixer().lock);
  // A null format is allowed, so a caller can ask for the size alone.
  if (format && size < sizeof(WAVEFORMATEX)) return DSERR_INVALIDPARAM;
  if (format) *format = sound::Self(this)->format;
  if (written) *written = sizeof(WAVEFORMATEX);
  return DS_OK;
}

HRESULT IDirectSoundBuffer::GetVolume(LONG* volume) {
  if (!volume) return DSERR_INVALIDPARAM;
  Guard guard(Mixer().lock);
  *volume = sound::Self(this)->volume;
  return DS_OK;
}

HRESULT IDirectSoundBuffer::GetPan(LONG* pan) {
  if (!pan) return DSERR_INVALIDPARAM;
  Guard guard(Mixer().lock);
  *pan = sound::Self(this)->pan;
  return DS_OK;
}

HRESULT IDirectSoundBuffer::GetFrequency(DWORD* frequency) {
  if (!frequency) return DSERR_INVALIDPARAM;
  Guard guard(Mixer().lock);
  *frequency = sound::Self(this)->frequency;
  return DS_OK;
}

HRESULT IDirectSoundBuffer::GetStatus(DWORD* status) {
  if (!status) return DSERR_INVALIDPARAM;
  Guard guard(Mixer().lock);
  // Looping is reported only together with playing, even if the flag is still set after a stop.
  Buffer* b = sound::Self(this);
  *status = (b->playing ? DSBSTATUS_PLAYING : 0) | (b->playing && b->looping ? DSBSTATUS_LOOPING : 0) |
            (b->lost ? DSBSTATUS_BUFFERLOST : 0);
  return DS_OK;
}

// Gives the caller a private copy of the region, so the mixer keeps reading the old samples until
// Unlock. Several locks may be open at once, each known by the address of its copy. The output
// pointers are cleared first, so they are null after any later failure.
HRESULT IDirectSoundBuffer::Lock(DWORD offset, DWORD bytes, void** first, DWORD* firstBytes, void** second,
                                 DWORD* secondBytes, DWORD flags) {
  if (!first || !firstBytes) return DSERR_INVALIDPARAM;
  *first = nullptr;
  *firstBytes = 0;
  if (second) *second = nullptr;
  if (secondBytes) *secondBytes = 0;
  Guard guard(Mixer().lock);
  HRESULT failure;
  if (sound::TakeFailure(kHostDSLock, &failure)) return failure;
  Buffer* b = sound::Self(this);
  if (b->lost) return DSERR_BUFFERLOST;
  const DWORD size = DWORD(b->data->size());
  // The caller's offset is replaced by the write cursor, worked out as in GetCurrentPosition.
  if (flags & DSBLOCK_FROMWRITECURSOR) {
    DWORD lead = b->playing ? DWORD(uint64_t(b->frequency) * sound::kOutputChunk / sound::kOutputRate + 1) : 0;
    offset = DWORD(((b->position >> 32) + lead) * b->format.nBlockAlign % size);
  }
  // Only the length changes; the offset stays, so a lock of the whole buffer from the middle comes
  // back in two parts.
  if (flags & DSBLOCK_ENTIREBUFFER) bytes = size;
  if (offset >= size || bytes == 0 || bytes > size) return DSERR_INVALIDPARAM;
  // A region past the end continues at the start: offset 900 and 300 bytes in a 1000-byte buffer
  // give parts of 100 and 200. Without somewhere to return the second part, the call fails instead
  // of shortening the region.
  DWORD one = std::min(bytes, size - offset);
  DWORD two = bytes - one;
  if (two && (!second || !secondBytes)) return DSERR_INVALIDPARAM;
  auto lock = std::make_unique<sound::OpenLock>();
  lock->copy.reset(new (std::nothrow) uint8_t[bytes]);
  if (!lock->copy) return DSERR_OUTOFMEMORY;
  std::memcpy(lock->copy.get(), b->data->data() + offset, one);
  if (two) std::memcpy(lock->copy.get() + one, b->data->data(), two);
  lock->offset = offset;
  lock->firstBytes = one;
  lock->secondBytes = two;
  *first = lock->copy.get();
  *firstBytes = one;
  if (two) {
    *second = lock->copy.get() + one;
    *secondBytes = two;
  }
  // The buffer now owns the record. Moving it does not move the copy, so the pointers already
  // handed out stay valid until Unlock.
  b->locks.push_back(std::move(lock));
  return DS_OK;
}

HRESULT IDirectSoundBuffer::Unlock(void* first, DWORD firstBytes, void*, DWORD secondBytes) {
  Guard guard(Mixer().lock);
  Buffer* b = sound::Self(this);
  // The first pointer alone identifies the lock. The second is not needed, because its part
  // follows the first in the same copy.
  auto it = std::find_if(b->locks.begin(), b->locks.end(), [&](const auto& l) { return l->copy.get() == first; });
  if (!first || it == b->locks.end()) return DSERR_INVALIDPARAM;
  const sound::OpenLock& l = **it;
  // Only what the caller says it wrote goes back, never past the region.
  DWORD one = std::min(firstBytes, l.firstBytes);
  DWORD two = std::min(secondBytes, l.secondBytes);
  // Writing to a lost buffer is skipped, but the lock is still closed and the call succeeds.
  if (!b->lost) {
    std::memcpy(b->data->data() + l.offset, l.copy.get(), one);
    // The source starts after the full first part, not after the bytes reported as written. With
    // parts of 100 and 200, the second is read from copy + 100 even if the caller wrote only 40
    // bytes of the first.
    std::memcpy(b->data->data(), l.copy.get() + l.firstBytes, two);
  }
  // This frees the copy, so the caller's pointers and the reference above end here.
  b->locks.erase(it);
  return DS_OK;
}

HRESULT IDirectSoundBuffer::Play(DWORD, DWORD, DWORD flags) {
  Guard guard(Mixer().lock);
  HRESULT failure;
  if (sound::TakeFailure(kHostDSPlay, &failure)) return failure;
  Buffer* b = sound::Self(this);
  if (b->lost) return DSERR_BUFFERLOST;
  // Playback goes on from the current position. On a buffer that already plays, only the looping
  // choice changes.
  b->playing = true;
  b->looping = (flags & DSBPLAY_LOOPING) != 0;
  HostLog("sound-play%s", b->looping ? " looping" : "");
  return DS_OK;
}

HRESULT IDirectSoundBuffer::Stop() {
  // Events are gathered under the lock and signalled after it is released. A buffer that was not
  // playing fires none. The position is kept, so a later Play resumes there.
  std::vector<HANDLE> fired;
  {
    Guard guard(Mixer().lock);
    Buffer* b = sound::Self(this);
    if (b->playing)
      for (const DSBPOSITIONNOTIFY& n : b->notifications)
        if (n.dwOffset == DSBPN_OFFSETSTOP) fired.push_back(n.hEventNotify);
    b->playing = false;
  }
  sound::SetFiredEvents(&fired);
  return DS_OK;
}

HRESULT IDirectSoundBuffer::SetCurrentPosition(DWORD position) {
  Guard guard(Mixer().lock);
  Buffer* b = sound::Self(this);
  if (position >= b->data->size()) return DSERR_INVALIDPARAM;
  // Rounds down to a whole frame and clears the fraction: byte 403 with 4-byte frames becomes
  // frame 100.
  b->position = uint64_t(position / b->format.nBlockAlign) << 32;
  return DS_OK;
}

HRESULT IDirectSoundBuffer::SetVolume(LONG volume) {
  Guard guard(Mixer().lock);
  HRESULT failure;
  if (sound::TakeFailure(kHostDSSetVolume, &failure)) return failure;
  Buffer* b = sound::Self(this);
  // Volume can change only if the buffer was created with this control, and a value outside the
  // range is refused, not clamped. SetPan works the same way.
  if (!(b->flags & DSBCAPS_CTRLVOLUME)) return DSERR_CONTROLUNAVAIL;
  if (volume < DSBVOLUME_MIN || volume > DSBVOLUME_MAX) return DSERR_INVALIDPARAM;
  b->volume = volume;
  return DS_OK;
}

HRESULT IDirectSoundBuffer::SetPan(LONG pan) {
  Guard guard(Mixer().lock);
  HRESULT failure;
  if (sound::TakeFailure(kHostDSSetPan, &failure)) return failure;
  Buffer* b = sound::Self(this);
  if (!(b->flags & DSBCAPS_CTRLPAN)) return DSERR_CONTROLUNAVAIL;
  if (pan < DSBPAN_LEFT || pan > DSBPAN_RIGHT) return DSERR_INVALIDPARAM;
  b->pan = pan;
  return DS_OK;
}

HRESULT IDirectSoundBuffer::SetFrequency(DWORD frequency) {
  Guard guard(Mixer().lock);
  HRESULT failure;
  if (sound::TakeFailure(kHostDSSetFrequency, &failure)) return failure;
  Buffer* b = sound::Self(this);
  if (!(b->flags & DSBCAPS_CTRLFREQUENCY)) return DSERR_CONTROLUNAVAIL;
  // The special value is replaced before the range check, so the stored frequency is a real rate
  // that the cursor sums can use.
  if (frequency == DSBFREQUENCY_ORIGINAL) frequency = b->format.nSamplesPerSec;
  if (frequency < DSBFREQUENCY_MIN || frequency > DSBFREQUENCY_MAX) return DSERR_INVALIDPARAM;
  b->frequency = frequency;
  return DS_OK;
}

HRESULT IDirectSoundBuffer::Restore() {
  Guard guard(Mixer().lock);
  HRESULT failure;
  if (sound::TakeFailure(kHostDSRestore, &failure)) return failure;
  Buffer* b = sound::Self(this);
  if (b->lost) {
    b->lost = false;
    // The old samples do not come back; the caller has to fill the buffer again. A buffer that was
    // not lost keeps its data.
    std::fill(b->data->begin(), b->data->end(), uint8_t(b->format.wBitsPerSample == 8 ? 0x80 : 0));
  }
  return DS_OK;
}

HRESULT IDirectSoundBuffer::QueryInterface(const GUID& interfaceId, void** object) {
  if (!object) return DSERR_INVALIDPARAM;
  *object = nullptr;
  Guard guard(Mixer().lock);
  Buffer* b = sound::Self(this);
  if (!sound::SameGuid(interfaceId, IID_IDirectSoundNotify) || !(b->flags & DSBCAPS_CTRLPOSITIONNOTIFY))
    return DSERR_NOINTERFACE;
  // A buffer has at most one notify object, and further queries return the same one with one more
  // reference.
  if (b->notify) {
    ++b->notify->refs;
  } else {
    b->notify = new (std::nothrow) Notify;
    if (!b->notify) return DSERR_OUTOFMEMORY;
    b->notify->buffer = b;
  }
  ++b->refs;  // the interface holds its buffer
  *object = static_cast<IDirectSoundNotify*>(b->notify);
  return DS_OK;
}

uint32_t IDirectSoundBuffer::AddRef() {
  Guard guard(Mixer().lock);
  return ++sound::Self(this)->refs;
}

// Call with the mixer lock held; both Release methods do, and the mutex is not recursive. The
// sample data goes only when no duplicate still shares it.
static uint32_t ReleaseBufferLocked(Buffer* b) {
  if (b->refs > 1) return --b->refs;
  Mixer().buffers.erase(b);
  delete b->notify;
  delete b;
  return 0;
}

uint32_t IDirectSoundBuffer::Release() {
  Guard guard(Mixer().lock);
  return ReleaseBufferLocked(sound::Self(this));
}

// ---- notifications ------------------------------------------------------------------

HRESULT IDirectSoundNotify::SetNotificationPositions(DWORD count, const DSBPOSITIONNOTIFY* positions) {
  Guard guard(Mixer().lock);
  HRESULT failure;
  if (sound::TakeFailure(kHostDSSetNotify, &failure)) return failure;
  Buffer* b = sound::Self(this)->buffer;
  if (count > DSBNOTIFICATIONS_MAX || (count && !positions)) return DSERR_INVALIDPARAM;
  if (b->playing) return DSERR_INVALIDCALL;
  // All entries are checked before the list is replaced, so one bad offset leaves the old list in
  // place. A count of 0 clears it.
  for (DWORD i = 0; i < count; ++i)
    if (positions[i].dwOffset != DSBPN_OFFSETSTOP && positions[i].dwOffset >= b->data->size())
      return DSERR_INVALIDPARAM;
  b->notifications.assign(positions, positions + count);
  return DS_OK;
}

uint32_t IDirectSoundNotify::AddRef() {
  Guard guard(Mixer().lock);
  Notify* n = sound::Self(this);
  // Each notify reference is matched by one on the buffer, so the buffer cannot go away while the
  // interface is held. Release gives back both.
  ++n->buffer->refs;
  return ++n->refs;
}

uint32_t IDirectSoundNotify::Release() {
  Guard guard(Mixer().lock);
  Notify* n = sound::Self(this);
  uint32_t left = --n->refs;
  Buffer* b = n->buffer;
  if (left == 0) {
    // Cleared before the buffer is released: otherwise ReleaseBufferLocked could delete the notify
    // object a second time, and QueryInterface could return a dead one.
    b->notify = nullptr;
    delete n;
  }
  ReleaseBufferLocked(b);
  return left;
}

// ---- inside the platform and test controls --------------------------------------------

void HostSetSoundBufferLine(IDirectSoundBuffer* buffer, int line) {
  if (!buffer || line < 0 || line >= kHostLineCount) return;
  Guard guard(Mixer().lock);
  // Duplicates made afterwards take this line over; existing ones keep their own.
  sound::Self(buffer)->line = line;
}

void HostSetAudioOutput(int output) {
  Guard guard(Mixer().lock);
  // An output outside the known range is stored as -1, the same value that HostResetDirectSound
  // sets.
  Mixer().outputChoice = output >= kHostAudioSdl && output <= kHostAudioFast ? output : -1;
}

void HostLoseSoundBuffers() {
  Guard guard(Mixer().lock);
  // Playback ends without the stop events that Stop would fire. Play and Lock then fail until
  // Restore is called on each buffer.
  for (Buffer* b : Mixer().buffers) {
    b->lost = true;
    b->playing = false;
  }
}

void HostSetDirectSoundLibrary(int availability) {
  Guard guard(Mixer().lock);
  Mixer().availability = availability;
}

void HostFailDirectSoundCalls(int call, int32_t result, int count) {
  if (call < 0 || call >= kHostDSCallCount) return;
  Guard guard(Mixer().lock);
  Mixer().failResult[call] = result;
  // Replaces any earlier order for this call; zero or a negative count cancels it.
  Mixer().failCount[call] = count < 0 ? 0 : count;
}

void HostResetDirectSound() {
  Guard guard(Mixer().lock);
  sound::MixerState& m = Mixer();
  m.availability = 2;
  m.outputChoice = -1;
  // Clearing the counts is enough, since TakeFailure reads a stored result only while its count is
  // above zero. Existing objects and buffers are left as they are.
  for (int i = 0; i < kHostDSCallCount; ++i) m.failCount[i] = 0;
  m.paused = false;
}
