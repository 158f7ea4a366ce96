// The sound bank over the platform's DirectSound-shaped mixer.
#include "engine/media/sound_bank.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "engine/base/collector.h"
#include "engine/base/fast_file.h"
#include "engine/media/media_imports.h"
#include "engine/media/wave_parse.h"
#include "platform/directsound.h"
#include "platform/files.h"
#include "platform/resources.h"

namespace {

// The bank's own state bits lie above the 24 bits that kCallerFlagsMask leaves to the caller, so
// flags passed to a load cannot mark a slot as used or deferred by accident.
constexpr uint32_t kSlotInUse = 0x10000000u;
constexpr uint32_t kSlotGroup = 0x08000000u;
constexpr uint32_t kSlotDeferred = 0x20000000u;
constexpr uint32_t kCallerFlagsMask = 0x00FFFFFFu;
// DirectSound fixes a buffer's abilities when it is created: without the frequency, pan, volume
// and notify bits the setters further down would be refused.
constexpr uint32_t kStaticBufferFlags = 0x101E2u;     // static, frequency, pan, volume, notify, cursor 2
constexpr uint32_t kStreamingBufferFlags = 0x101E8u;  // the same placed in software
constexpr uint32_t kMinimumImage = 28;
constexpr int32_t kArchiveMemberSlots = 5;

// One entry of the bank's table, reached by handle - 1. An all-zero entry is a free slot, which is
// why the table comes from calloc and ClearSlot ends in memset. The slot owns its voices array,
// the buffers in it and both name strings; the names stay after loading so that a lost buffer can
// be read again from its source.
struct SampleSlot {
  uint32_t dataBytes;
  // Zero-based, while callers see voice numbers from 1; PlaySample adds the 1 when it reports the
  // voice.
  uint16_t nextVoice;
  uint16_t voiceCount;
  uint32_t source;
  uint32_t flags;
  IDirectSoundBuffer** voices;
  // The flags as the caller gave them, kept so that LoadNextDeferredSample can repeat the load
  // with them.
  uint32_t loadFlags;
  char* name;
  char* archiveName;
  uint32_t rate;
  uint32_t bits;
  uint32_t channels;
  uint32_t locked;
  // The open LockSample region (pointers are pointer-sized here).
  void* lockPointer1;
  uint32_t lockLength1;
  void* lockPointer2;
  uint32_t lockLength2;
};

// sound and slots live and die together: after a successful InitSound both are set, and
// ShutdownSound clears both. Functions that test only sound rely on this before they index slots.
struct BankState {
  IDirectSound8* sound = nullptr;
  void* library = nullptr;
  SampleSlot* slots = nullptr;
  // When not -1, the slot that the next load must use instead of searching; LoadNextDeferredSample
  // sets it so that a deferred sample keeps its handle.
  int forcedSlot = -1;
};

BankState bank;

// Records the value as the last sound error and passes it on. Loads that succeed call
// SetSoundError(0) and return the handle separately, because a handle put through here would be
// recorded as an error.
int32_t Result(int32_t value) { return SetSoundError(value); }

char* CopyText(const char* text) {
  if (!text) return nullptr;
  size_t length = std::strlen(text) + 1;
  char* copy = static_cast<char*>(std::malloc(length));
  if (copy) std::memcpy(copy, text, length);
  return copy;
}

// A whole image read into memory, freed with the object.
struct ImageBytes {
  uint8_t* data = nullptr;
  uint32_t size = 0;
  // False for resource data, which belongs to the resource and must not be freed here.
  bool owned = false;
  ~ImageBytes() {
    if (owned) std::free(data);
  }
};

int FindFreeSampleSlot() {
  for (int i = 0; i < kSampleSlotCount; ++i)
    if (!(bank.slots[i].flags & kSlotInUse)) return i;
  return -1;
}

// The slot of a loaded (not deferred) sample, or null.
SampleSlot* LoadedSlot(SampleHandle handle) {
  // Handles count from 1, so 0 and the negative error codes are refused here before they can index
  // the table.
  if (!bank.slots || handle < 1 || handle > kSampleSlotCount) return nullptr;
  SampleSlot* s = &bank.slots[handle - 1];
  if (!(s->flags & kSlotInUse) || (s->flags & kSlotDeferred) || !s->voices) return nullptr;
  return s;
}

// Unlike LoadedSlot this accepts deferred samples too, so they can be freed and moved in or out of
// the group before they have any buffer.
SampleSlot* InUseSlot(SampleHandle handle) {
  if (!bank.slots || handle < 1 || handle > kSampleSlotCount) return nullptr;
  SampleSlot* s = &bank.slots[handle - 1];
  return (s->flags & kSlotInUse) ? s : nullptr;
}

// Voice 0 passes because it stands for all voices; with three voices the valid numbers are 0 to 3.
bool VoiceExists(const SampleSlot* s, int32_t voice) { return voice >= 0 && voice <= int32_t(s->voiceCount); }

uint32_t FrameBytes(const SampleSlot* s) { return s->bits / 8 * s->channels; }

// Reads a file whole into a buffer of size + 2 bytes.
int32_t ReadFileImage(const char* name, ImageBytes* image) {
  FILE* file = HostOpenFile(name, "rb");
  if (!file) return kSoundFileNotOpened;
  long size = -1;
  if (std::fseek(file, 0, SEEK_END) == 0) size = std::ftell(file);
  // size is still -1 if either the seek or ftell failed, which is reported as a file that could
  // not be opened; 0 to 27 bytes is reported as a bad wave. The upper bound keeps size + 2 within
  // 0x7FFFFFFF.
  if (size < long(kMinimumImage) || size > 0x7FFFFFFDL || std::fseek(file, 0, SEEK_SET) != 0) {
    std::fclose(file);
    return size < 0 ? kSoundFileNotOpened : kSoundBadWave;
  }
  image->data = static_cast<uint8_t*>(std::malloc(size_t(size) + 2));
  if (!image->data) {
    std::fclose(file);
    return kSoundNoMemory;
  }
  image->owned = true;
  image->size = uint32_t(size);
  size_t got = std::fread(image->data, 1, size_t(size), file);
  std::fclose(file);
  // A short read leaves the allocation to the ImageBytes destructor, which frees it when the
  // caller returns.
  if (got != size_t(size)) return kSoundFileNotOpened;
  return 0;
}

int32_t ReadMemberImage(CFastFile* archive, const char* member, ImageBytes* image) {
  FastFileMember handle = archive->OpenMember(member);
  if (handle < 0) return kSoundFileNotOpened;
  uint32_t size = 0;
  // If the seek to the end fails, size stays 0 and the check below rejects the member as a bad
  // wave.
  if (archive->Seek(handle, 0, 2)) size = archive->Tell(handle);
  if (size < kMinimumImage || !archive->Seek(handle, 0, 0)) {
    archive->CloseMember(handle);
    return kSoundBadWave;
  }
  image->data = static_cast<uint8_t*>(std::malloc(size_t(size) + 2));
  if (!image->data) {
    archive->CloseMember(handle);
    return kSoundNoMemory;
  }
  image->owned = true;
  image->size = size;
  int read = archive->Read(handle, image->data, size);
  archive->CloseMember(handle);
  return read ? 0 : kSoundFileNotOpened;
}

// Points the image straight at the resource's memory without a copy. The const_cast only fits the
// shared field type: the loading code reads through this pointer and does not write.
int32_t ReadResourceImage(const char* name, ImageBytes* image) {
  const HostResource* r = HostFindResource(kWaveResourceType, name);
  if (!r) return kSoundResourceNotFound;
  if (!r->data) return kSoundResourceNotLoaded;
  image->data = const_cast<uint8_t*>(r->data);
  image->size = r->size;
  return 0;
}

// Copies data into the whole buffer; 1 or 0.
int FillSampleBuffer(IDirectSoundBuffer* buffer, const uint8_t* data, uint32_t bytes) {
  void* p1 = nullptr;
  void* p2 = nullptr;
  DWORD n1 = 0, n2 = 0;
  if (FAILED(buffer->Lock(0, 0, &p1, &n1, &p2, &n2, DSBLOCK_ENTIREBUFFER))) return 0;
  // Each copy is bounded by both the locked length and the data left, so neither the buffer nor
  // the source is overrun. With 1000 bytes of data and a first part of 600, the second part gets
  // at most 400.
  uint32_t one = n1 < bytes ? n1 : bytes;
  std::memcpy(p1, data, one);
  if (p2 && n2) std::memcpy(p2, data + one, bytes - one < n2 ? bytes - one : n2);
  buffer->Unlock(p1, n1, p2, n2);
  return 1;
}

// Goes from the last voice to the first, so the buffer the others were duplicated from is released
// last. Null entries are skipped because a load can fail halfway through creating them.
void ReleaseVoices(SampleSlot* s, int count) {
  for (int v = count - 1; v >= 0; --v)
    if (s->voices[v]) s->voices[v]->Release();
}

// Usable on a free, half-built or loaded slot, since free accepts null and unfilled voices are
// null. It neither stops playback nor closes an open lock; FreeSample does that first.
void ClearSlot(SampleSlot* s) {
  if (s->voices) {
    ReleaseVoices(s, s->voiceCount);
    std::free(s->voices);
  }
  std::free(s->name);
  std::free(s->archiveName);
  std::memset(s, 0, sizeof *s);
}

WAVEFORMATEX FormatOf(const WaveImage& w) {
  WAVEFORMATEX f = {};
  f.wFormatTag = w.FormatTag;
  f.nChannels = w.Channels;
  f.nSamplesPerSec = w.Rate;
  f.nAvgBytesPerSec = w.AverageBytesPerSecond;
  f.nBlockAlign = w.BlockAlign;
  f.wBitsPerSample = w.Bits;
  return f;
}

// Steps 4 to 9 of every load, once the bytes are in memory.
SampleHandle FinishLoad(int index, const ImageBytes& image, uint32_t source, const char* name,
                        const char* archiveName, int32_t voices, uint32_t flags) {
  WaveImage wave;
  // Parsed before the slot is touched, so a bad image leaves the slot as it was.
  if (!ParseWave(image.data, image.size, &wave)) return Result(kSoundBadWave);
  SampleSlot* s = &bank.slots[index];
  ClearSlot(s);
  // The strings are copied because the caller's may go away: LoadSampleFromArchiveFile deletes its
  // archive, whose name is passed in here, right after the load.
  s->name = CopyText(name);
  s->archiveName = CopyText(archiveName);
  if (!s->name || (archiveName && !s->archiveName)) {
    ClearSlot(s);
    return Result(kSoundNoMemory);
  }
  s->rate = wave.Rate;
  s->bits = wave.Bits;
  s->channels = wave.Channels;
  s->source = source;
  s->voiceCount = uint16_t(voices);
  s->loadFlags = flags;
  // The slot counts as in use from here on, so each failure below has to go through ClearSlot to
  // give it back.
  s->flags = (flags & kCallerFlagsMask) | kSlotInUse | ((flags & kSampleLoadGroup) ? kSlotGroup : 0);
  // A deferred load has read and parsed the whole wave, but keeps only its format, names and
  // flags. No voices are made, so LoadedSlot refuses the handle until LoadNextDeferredSample does
  // the real load.
  if (flags & kSampleLoadDeferred) {
    s->flags |= kSlotDeferred;
    SetSoundError(0);
    return index + 1;
  }
  s->dataBytes = wave.DataBytes;
  s->voices = static_cast<IDirectSoundBuffer**>(std::calloc(size_t(voices), sizeof(IDirectSoundBuffer*)));
  if (!s->voices) {
    ClearSlot(s);
    return Result(kSoundNoMemory);
  }
  WAVEFORMATEX format = FormatOf(wave);
  DSBUFFERDESC desc = {sizeof desc, kStaticBufferFlags, wave.DataBytes, 0, &format, {}};
  if (FAILED(bank.sound->CreateSoundBuffer(&desc, &s->voices[0], nullptr)) || !s->voices[0]) {
    ClearSlot(s);
    return Result(kSoundBufferNotCreated);
  }
  if (!FillSampleBuffer(s->voices[0], wave.Data, wave.DataBytes)) {
    ClearSlot(s);
    return Result(kSoundBufferNotFilled);
  }
  // Duplicates share the first voice's sample memory but have their own play cursor, volume, pan
  // and frequency. Filling voice 0 is therefore enough, and it must come first. If one duplicate
  // fails, the whole load is undone.
  for (int v = 1; v < voices; ++v) {
    if (FAILED(bank.sound->DuplicateSoundBuffer(s->voices[0], &s->voices[v])) || !s->voices[v]) {
      ClearSlot(s);
      return Result(kSoundVoiceNotDuplicated);
    }
  }
  SetSoundError(0);
  return index + 1;
}

// Steps 1 and 2 of every load: the bank, the voice count and the slot.
int BeginLoad(int32_t voices, int32_t* failure) {
  if (!bank.sound) {
    *failure = kSoundNotStarted;
    return -1;
  }
  if (voices < 1 || voices > kSampleMaxVoices) {
    *failure = kSoundBadCount;
    return -1;
  }
  // A forced slot skips the search. failure is written only on the paths that return a negative
  // index, so callers read it only then.
  int index = bank.forcedSlot != -1 ? bank.forcedSlot : FindFreeSampleSlot();
  if (index < 0) *failure = kSoundNoFreeSlot;
  return index;
}

// Reads the slot's source again into a lost voice; 1 or 0.
int RefillSampleVoice(int index, IDirectSoundBuffer* buffer) {
  SampleSlot* s = &bank.slots[index];
  ImageBytes image;
  int32_t r = 0;
  switch (s->source) {
    case kSampleFromResource:
      r = ReadResourceImage(s->name, &image);
      break;
    case kSampleFromFile:
      r = ReadFileImage(s->name, &image);
      break;
    case kSampleFromArchive: {
      // The archive used for the original load may be closed by now, so it is opened again by its
      // stored name.
      CFastFile* archive = NewCollected<CFastFile>();
      if (!archive) return 0;
      r = archive->Open(s->archiveName, kArchiveMemberSlots) < 0 ? kSoundArchiveNotOpened
                                                                 : ReadMemberImage(archive, s->name, &image);
      delete archive;
      break;
    }
    default:
      return 1;  // a streaming sample's contents are its writer's
  }
  if (r < 0) return 0;
  WaveImage wave;
  // The buffer's size was fixed when it was created, so a source that now holds a different amount
  // of data is refused instead of being cut or leaving a stale tail.
  if (!ParseWave(image.data, image.size, &wave) || wave.DataBytes != s->dataBytes) return 0;
  return FillSampleBuffer(buffer, wave.Data, wave.DataBytes);
}

// factor scales the sample's own rate: 22050 Hz at 1.5 gives 33075. The negated test also catches
// NaN, and the range check comes first because converting an out-of-range double to DWORD is
// undefined.
DWORD FrequencyFor(const SampleSlot* s, float factor) {
  double hz = std::trunc(double(s->rate) * double(factor));
  if (!(hz >= 0) || hz > 4294967295.0) return 0xFFFFFFFFu;  // refused by the buffer
  return DWORD(hz);
}

// The one-voice-or-all pattern of the setters.
template <class Apply>
int32_t ForVoices(SampleSlot* s, int32_t voice, int32_t failure, Apply apply) {
  // One voice is addressed by its number less 1. For voice 0 the loop below carries on after a
  // failure, so the remaining voices still get the setting and the failure is reported at the end.
  if (voice != 0) return Result(FAILED(apply(s->voices[voice - 1])) ? failure : 0);
  int32_t result = 0;
  for (int v = 0; v < s->voiceCount; ++v)
    if (FAILED(apply(s->voices[v]))) result = failure;
  return Result(result);
}

}  // namespace

// A second call while the bank is running succeeds and changes nothing. Each failure undoes the
// earlier steps, so a later call can start again from the beginning.
int32_t InitSound() {
  if (bank.sound) return Result(0);
  bank.library = LoadDirectSoundLibrary("DSOUND.DLL");
  if (!bank.library) return Result(kSoundLibraryMissing);
  DirectSoundCreate8Proc create = GetDirectSoundEntry(bank.library, "DirectSoundCreate8");
  if (!create) {
    FreeDirectSoundLibrary(bank.library);
    bank.library = nullptr;
    return Result(kSoundEntryMissing);
  }
  HWND window = GetMediaMainWindow();
  bank.forcedSlot = -1;
  if (FAILED(create(&DSDEVID_DefaultPlayback, &bank.sound, nullptr)) || !bank.sound) {
    bank.sound = nullptr;
    FreeDirectSoundLibrary(bank.library);
    bank.library = nullptr;
    return Result(kSoundNoDevice);
  }
  bank.slots = static_cast<SampleSlot*>(std::calloc(kSampleSlotCount, sizeof(SampleSlot)));
  if (!bank.slots) {
    // Shutdown comes before Result because it resets the last error to 0 and would wipe out the
    // failure code if it ran afterwards.
    ShutdownSound();
    return Result(kSoundNoMemory);
  }
  if (FAILED(bank.sound->SetCooperativeLevel(window, DSSCL_NORMAL))) {
    ShutdownSound();
    return Result(kSoundCooperativeLevel);
  }
  return Result(0);
}

// Frees in the order of dependence: samples first, then the device that made their buffers, then
// the library that holds the device's code.
void ShutdownSound() {
  if (!bank.sound) return;
  if (bank.slots) {
    for (SampleHandle h = 1; h <= kSampleSlotCount; ++h) {
      // FreeSample writes -1 into the handle it is given, so it gets a copy; passing h itself
      // would upset the loop.
      SampleHandle handle = h;
      if (bank.slots[h - 1].flags & kSlotInUse) FreeSample(&handle);
    }
    std::free(bank.slots);
    bank.slots = nullptr;
  }
  bank.sound->Release();
  bank.sound = nullptr;
  FreeDirectSoundLibrary(bank.library);
  bank.library = nullptr;
  SetSoundError(0);
}

IDirectSound8* GetSoundDevice() { return bank.sound; }

SampleHandle LoadSampleFromResource(const char* name, int32_t voices, uint32_t flags) {
  int32_t failure = 0;
  int index = BeginLoad(voices, &failure);
  if (index < 0) return Result(failure);
  ImageBytes image;
  int32_t r = ReadResourceImage(name, &image);
  if (r < 0) return Result(r);
  return FinishLoad(index, image, kSampleFromResource, name, nullptr, voices, flags);
}

SampleHandle LoadSampleFromFile(const char* fileName, int32_t voices, uint32_t flags) {
  int32_t failure = 0;
  int index = BeginLoad(voices, &failure);
  if (index < 0) return Result(failure);
  if (!fileName) return Result(kSoundFileNotOpened);
  ImageBytes image;
  int32_t r = ReadFileImage(fileName, &image);
  if (r < 0) return Result(r);
  return FinishLoad(index, image, kSampleFromFile, fileName, nullptr, voices, flags);
}

SampleHandle LoadSampleFromArchive(CFastFile* archive, const char* memberName, int32_t voices, uint32_t flags) {
  int32_t failure = 0;
  int index = BeginLoad(voices, &failure);
  if (index < 0) return Result(failure);
  if (!archive) return Result(kSoundNoArchive);
  if (!memberName) return Result(kSoundFileNotOpened);
  ImageBytes image;
  int32_t r = ReadMemberImage(archive, memberName, &image);
  if (r < 0) return Result(r);
  return FinishLoad(index, image, kSampleFromArchive, memberName, archive->GetName(), voices, flags);
}

// The archive is needed only while the member is read and is deleted on each path. Its name stays
// in the slot, and RefillSampleVoice opens it again from there if the buffer is lost.
SampleHandle LoadSampleFromArchiveFile(const char* archiveName, const char* memberName, int32_t voices,
                                       uint32_t flags) {
  CFastFile* archive = NewCollected<CFastFile>();
  if (!archive) return Result(kSoundNoMemory);
  if (!archiveName || archive->Open(archiveName, kArchiveMemberSlots) < 0) {
    delete archive;
    return Result(kSoundArchiveNotOpened);
  }
  SampleHandle handle = LoadSampleFromArchive(archive, memberName, voices, flags);
  delete archive;
  return handle;
}

// Makes a single-voice buffer that starts out silent and is then written through LockSample. It
// has no name or source to read again, so after a loss its contents are up to whoever writes the
// stream.
SampleHandle CreateStreamingSample(int32_t seconds, int32_t rate, int32_t bits, int32_t channels, uint32_t flags) {
  if (!bank.sound) return Result(kSoundNotStarted);
  if (seconds < 1 || (rate != 11025 && rate != 22050 && rate != 44100) || (bits != 8 && bits != 16) ||
      (channels != 1 && channels != 2))
    return Result(kSoundBadStreamFormat);
  // Computed in 64 bits so that a large number of seconds cannot wrap past the limit check. Four
  // seconds of 22050 Hz 16-bit stereo make 22050 * 2 * 4 * 2 = 352800 bytes.
  const uint64_t bytes = uint64_t(rate) * uint64_t(bits / 8) * uint64_t(seconds) * uint64_t(channels);
  if (bytes > DSBSIZE_MAX) return Result(kSoundBadStreamFormat);
  int index = FindFreeSampleSlot();
  if (index < 0) return Result(kSoundNoFreeSlot);
  SampleSlot* s = &bank.slots[index];
  ClearSlot(s);
  s->source = kSampleStreaming;
  s->voiceCount = 1;
  s->rate = uint32_t(rate);
  s->bits = uint32_t(bits);
  s->channels = uint32_t(channels);
  s->loadFlags = flags;
  s->dataBytes = uint32_t(bytes);
  s->voices = static_cast<IDirectSoundBuffer**>(std::calloc(1, sizeof(IDirectSoundBuffer*)));
  if (!s->voices) {
    ClearSlot(s);
    return Result(kSoundNoMemory);
  }
  WAVEFORMATEX format = {};
  format.wFormatTag = WAVE_FORMAT_PCM;
  format.nChannels = WORD(channels);
  format.nSamplesPerSec = DWORD(rate);
  format.wBitsPerSample = WORD(bits);
  format.nBlockAlign = WORD(bits / 8 * channels);
  format.nAvgBytesPerSec = format.nBlockAlign * DWORD(rate);
  DSBUFFERDESC desc = {sizeof desc, kStreamingBufferFlags, s->dataBytes, 0, &format, {}};
  if (FAILED(bank.sound->CreateSoundBuffer(&desc, &s->voices[0], nullptr)) || !s->voices[0]) {
    ClearSlot(s);
    return Result(kSoundBufferNotCreated);
  }
  void* p1 = nullptr;
  void* p2 = nullptr;
  DWORD n1 = 0, n2 = 0;
  if (FAILED(s->voices[0]->Lock(0, 0, &p1, &n1, &p2, &n2, DSBLOCK_ENTIREBUFFER))) {
    ClearSlot(s);
    return Result(kSoundBufferNotFilled);
  }
  // Silence is the midpoint 0x80 for unsigned 8-bit samples and 0 for signed 16-bit ones; a new
  // buffer's contents are undefined until written.
  std::memset(p1, bits == 8 ? 0x80 : 0, n1);
  if (p2) std::memset(p2, bits == 8 ? 0x80 : 0, n2);
  s->voices[0]->Unlock(p1, n1, p2, n2);
  // Set last, so the slot is not marked in use until its buffer exists and is silent.
  s->flags = (flags & kCallerFlagsMask) | kSlotInUse | ((flags & kSampleLoadGroup) ? kSlotGroup : 0);
  SetSoundError(0);
  return index + 1;
}

// Works for loaded, deferred and streaming samples alike. The caller's handle becomes -1 on
// success, so using it again is refused instead of reaching whatever sample takes the slot next.
int32_t FreeSample(SampleHandle* handle) {
  if (!handle) return Result(kSoundBadWave);
  SampleSlot* s = InUseSlot(*handle);
  if (!s) return Result(kSoundBadWave);
  // An open lock is closed while the buffer still exists, since ClearSlot wipes the stored
  // pointers that Unlock needs.
  if (s->locked && s->voices && s->voices[0])
    s->voices[0]->Unlock(s->lockPointer1, s->lockLength1, s->lockPointer2, s->lockLength2);
  if (s->voices)
    for (int v = s->voiceCount - 1; v >= 0; --v)
      if (s->voices[v]) s->voices[v]->Stop();
  ClearSlot(s);
  *handle = -1;
  return Result(0);
}

// Takes the voices in turn, so overlapping plays of one sample do not cut each other off until
// they run out: with three voices the fourth play restarts voice 1. The chosen number is reported
// before playing starts, so voice is filled in even when the play fails.
int32_t PlaySample(SampleHandle handle, uint32_t playFlags, int32_t* voice, int32_t startFrame, float factor) {
  SampleSlot* s = LoadedSlot(handle);
  if (!s) return Result(kSoundBadWave);
  if (voice) *voice = s->nextVoice + 1;
  IDirectSoundBuffer* b = s->voices[s->nextVoice];
  s->nextVoice = uint16_t((s->nextVoice + 1) % s->voiceCount);
  const uint32_t frames = s->dataBytes / FrameBytes(s);
  // A start outside the sample plays from its beginning.
  const DWORD start = startFrame > 0 && uint32_t(startFrame) < frames ? DWORD(startFrame) * FrameBytes(s) : 0;
  const DWORD flags = (playFlags & kSamplePlayLooping) ? DSBPLAY_LOOPING : 0;
  // Stopped first because this voice may still be sounding from an earlier turn.
  b->Stop();
  b->SetCurrentPosition(start);
  b->SetFrequency(FrequencyFor(s, factor));
  HRESULT played = b->Play(0, 0, flags);
  if (played == DSERR_BUFFERLOST) {
    // Restore gives the buffer its memory back but not its contents, so the wave is read again
    // from its source before the second attempt. Position and frequency are set again as well.
    if (FAILED(b->Restore())) return Result(kSoundBufferLost);
    if (!RefillSampleVoice(int(handle - 1), b)) return Result(kSoundRefillFailed);
    b->SetCurrentPosition(start);
    b->SetFrequency(FrequencyFor(s, factor));
    // Restored, refilled and playing: that is a success for the caller.
    return Result(FAILED(b->Play(0, 0, flags)) ? kSoundPlayFailed : 0);
  }
  return Result(FAILED(played) ? kSoundPlayFailed : 0);
}

int32_t StopSample(SampleHandle handle, int32_t voice) {
  SampleSlot* s = LoadedSlot(handle);
  if (!s || !VoiceExists(s, voice)) return Result(kSoundBadWave);
  if (voice != 0) {
    s->voices[voice - 1]->Stop();
  } else {
    for (int v = s->voiceCount - 1; v >= 0; --v) s->voices[v]->Stop();
  }
  return Result(0);
}

// Answers a byte offset into the buffer, not a frame number; divide by the frame size to get
// frames. Voice 0 is refused because all voices together have no single position, and a cursor
// that cannot be read counts as 0.
int32_t GetSamplePosition(SampleHandle handle, int32_t voice) {
  SampleSlot* s = LoadedSlot(handle);
  if (!s || voice < 1 || voice > int32_t(s->voiceCount)) return Result(kSoundBadWave);
  DWORD play = 0;
  if (FAILED(s->voices[voice - 1]->GetCurrentPosition(&play, nullptr))) play = 0;
  SetSoundError(0);
  return int32_t(play);
}

int32_t SetSampleFrequency(SampleHandle handle, int32_t voice, float factor) {
  SampleSlot* s = LoadedSlot(handle);
  if (!s || !VoiceExists(s, voice)) return Result(kSoundBadWave);
  DWORD hz = FrequencyFor(s, factor);
  return ForVoices(s, voice, kSoundFrequencyNotSet, [hz](IDirectSoundBuffer* b) { return b->SetFrequency(hz); });
}

int32_t SetSampleVolume(SampleHandle handle, int32_t voice, int32_t volume) {
  SampleSlot* s = LoadedSlot(handle);
  if (!s || !VoiceExists(s, voice)) return Result(kSoundBadWave);
  LONG level = DSBVOLUME_MIN;
  if (volume > 0) {
    if (volume > 100) volume = 100;
    // DirectSound counts attenuation in hundredths of a decibel. Volume 50 gives 50 * 0.301 =
    // 15.05, cut to 15, so level -1500 or -15 dB; volume 10 gives -5000 and volume 1 reaches
    // -10000, the minimum. Zero and below skip the logarithm, which has no value there, and take
    // the minimum directly.
    int n = int(std::trunc(-50.0 * std::log10(double(volume) / 100.0)));
    level = LONG(-100 * n);
    if (level < DSBVOLUME_MIN) level = DSBVOLUME_MIN;
  }
  return ForVoices(s, voice, kSoundVolumeNotSet, [level](IDirectSoundBuffer* b) { return b->SetVolume(level); });
}

int32_t SetSamplePan(SampleHandle handle, int32_t voice, int32_t pan) {
  SampleSlot* s = LoadedSlot(handle);
  if (!s || !VoiceExists(s, voice)) return Result(kSoundBadWave);
  if (pan < -100) pan = -100;
  if (pan > 100) pan = 100;
  // -100 to 100 becomes -10000 to 10000, the full pan range in hundredths of a decibel.
  LONG level = LONG(100 * pan);
  return ForVoices(s, voice, kSoundPanNotSet, [level](IDirectSoundBuffer* b) { return b->SetPan(level); });
}

// Opens part of the sample for writing, measured in frames, and only one region at a time. The
// region wraps at the end of the buffer and then comes back as two pieces: in 88200 frames, a lock
// of 22050 from frame 80000 gives 8200 frames at the end and 13850 at the start. Writers must fill
// both pieces and then call UnlockSample.
int32_t LockSample(SampleLock* lock, SampleHandle handle, int32_t startFrame, int32_t frames) {
  SampleSlot* s = LoadedSlot(handle);
  if (!s || !lock) return Result(kSoundBadWave);
  if (s->locked) return Result(kSoundAlreadyLocked);
  const uint32_t frameBytes = FrameBytes(s);
  const uint32_t total = s->dataBytes / frameBytes;
  // A start outside the sample falls back to frame 0, as in PlaySample, and the length is capped
  // at one whole buffer.
  uint32_t start = startFrame > 0 && uint32_t(startFrame) < total ? uint32_t(startFrame) : 0;
  uint32_t length = frames > 0 ? uint32_t(frames) : 0;
  if (length > total) length = total;
  IDirectSoundBuffer* b = s->voices[0];
  void* p1 = nullptr;
  void* p2 = nullptr;
  DWORD n1 = 0, n2 = 0;
  if (FAILED(b->Lock(start * frameBytes, length * frameBytes, &p1, &n1, &p2, &n2, 0))) {
    // A lock also fails on a lost buffer, so the memory is restored and the lock tried once more.
    b->Restore();
    if (FAILED(b->Lock(start * frameBytes, length * frameBytes, &p1, &n1, &p2, &n2, 0)))
      return Result(kSoundLockFailed);
  }
  lock->Pointer1 = p1;
  lock->Length1 = n1;
  lock->Pointer2 = p2;
  lock->Length2 = n2;
  lock->Rate = s->rate;
  lock->Bits = s->bits;
  lock->Channels = s->channels;
  // The slot keeps its own copy of the region, so UnlockSample and FreeSample can close it without
  // relying on the caller's structure.
  s->lockPointer1 = p1;
  s->lockLength1 = n1;
  s->lockPointer2 = p2;
  s->lockLength2 = n2;
  s->locked = 1;
  return Result(0);
}

int32_t UnlockSample(SampleHandle handle) {
  SampleSlot* s = LoadedSlot(handle);
  if (!s) return Result(kSoundBadWave);
  // Unlocking a sample with no open region is not an error, so the call can be repeated.
  if (s->locked) {
    s->voices[0]->Unlock(s->lockPointer1, s->lockLength1, s->lockPointer2, s->lockLength2);
    s->locked = 0;
  }
  return Result(0);
}

// Sets the same list on each voice, turning frames into byte offsets. It is meant to be all or
// nothing: if one voice refuses, the voices already set have their lists emptied. They do not get
// back the positions they had before the call.
int32_t SetSampleNotifications(SampleHandle handle, int32_t count, const SampleNotification* notifications) {
  SampleSlot* s = LoadedSlot(handle);
  if (!s) return Result(kSoundBadWave);
  if (count < 0 || count > kSampleMaxNotifications || (count > 0 && !notifications)) return Result(kSoundBadCount);
  DSBPOSITIONNOTIFY positions[kSampleMaxNotifications];
  for (int32_t i = 0; i < count; ++i) {
    positions[i].dwOffset = notifications[i].Frame * FrameBytes(s);
    positions[i].hEventNotify = notifications[i].Event;
  }
  for (int v = 0; v < s->voiceCount; ++v) {
    IDirectSoundNotify* notify = nullptr;
    bool ok = SUCCEEDED(s->voices[v]->QueryInterface(IID_IDirectSoundNotify, reinterpret_cast<void**>(&notify))) &&
              notify && SUCCEEDED(notify->SetNotificationPositions(DWORD(count), positions));
    // Released whether or not the positions were accepted, since QueryInterface added a reference.
    if (notify) notify->Release();
    if (!ok) {
      for (int u = v - 1; u >= 0; --u) {
        IDirectSoundNotify* undo = nullptr;
        if (SUCCEEDED(s->voices[u]->QueryInterface(IID_IDirectSoundNotify, reinterpret_cast<void**>(&undo))) &&
            undo) {
          undo->SetNotificationPositions(0, nullptr);
          undo->Release();
        }
      }
      return Result(kSoundNotificationsNotSet);
    }
  }
  return Result(0);
}

int32_t GetSampleInfo(SampleHandle handle, SampleInfo* info) {
  SampleSlot* s = LoadedSlot(handle);
  if (!s || !info) return Result(kSoundBadWave);
  info->DataBytes = s->dataBytes;
  info->VoiceCount = s->voiceCount;
  info->NextVoice = s->nextVoice;
  info->Rate = s->rate;
  info->Bits = s->bits;
  info->Channels = s->channels;
  return Result(0);
}

// Only the value 1 puts the sample in the group; other values take it out. The group decides what
// FreeGroupSamples frees.
int32_t SetSampleGroup(SampleHandle handle, int32_t on) {
  if (!bank.sound) return Result(kSoundNotStarted);
  SampleSlot* s = InUseSlot(handle);
  if (!s) return Result(kSoundBadWave);
  if (on == 1)
    s->flags |= kSlotGroup;
  else
    s->flags &= ~kSlotGroup;
  return Result(0);
}

int32_t FreeGroupSamples() {
  if (!bank.sound) return Result(kSoundNotStarted);
  for (SampleHandle h = 1; h <= kSampleSlotCount; ++h) {
    SampleHandle handle = h;
    // The group bit is tested together with the in-use bit, so deferred and streaming samples in
    // the group are freed as well.
    const uint32_t flags = bank.slots[h - 1].flags;
    if ((flags & kSlotInUse) && (flags & kSlotGroup)) FreeSample(&handle);
  }
  return Result(0);
}

// The count goes out both through the pointer, which may be null, and as the return value; a
// negative answer is an error.
int32_t CountDeferredSamples(int32_t* count) {
  if (!bank.sound) return Result(kSoundNotStarted);
  int32_t n = 0;
  for (int i = 0; i < kSampleSlotCount; ++i)
    if ((bank.slots[i].flags & kSlotInUse) && (bank.slots[i].flags & kSlotDeferred)) ++n;
  if (count) *count = n;
  SetSoundError(0);
  return n;
}

// Does the real load of one deferred sample, the one in the lowest slot, so a caller can spread
// the loading out by calling it repeatedly. kSoundNoDeferredSample says that none are left. The
// handle given out by the deferred load stays valid, because the sample goes back into the same
// slot.
int32_t LoadNextDeferredSample() {
  if (!bank.sound) return Result(kSoundNotStarted);
  int index = -1;
  for (int i = 0; i < kSampleSlotCount && index < 0; ++i)
    if ((bank.slots[i].flags & kSlotInUse) && (bank.slots[i].flags & kSlotDeferred)) index = i;
  if (index < 0) return Result(kSoundNoDeferredSample);
  SampleSlot* s = &bank.slots[index];
  // FreeSample below frees the slot's own strings, so the load needs copies; the other values are
  // saved for the same reason.
  char* name = CopyText(s->name);
  char* archiveName = CopyText(s->archiveName);
  if (!name || (s->archiveName && !archiveName)) {
    std::free(name);
    std::free(archiveName);
    return Result(kSoundNoMemory);
  }
  const int32_t voices = s->voiceCount;
  // Without this mask the load would only defer the sample again.
  const uint32_t flags = s->loadFlags & ~uint32_t(kSampleLoadDeferred);
  const uint32_t source = s->source;
  // Leads BeginLoad back to this slot. It must return to -1 after the load, whatever the outcome,
  // or later loads would overwrite this sample instead of finding a free slot.
  bank.forcedSlot = index;
  SampleHandle handle = index + 1;
  FreeSample(&handle);
  SampleHandle loaded = kSoundBadWave;
  switch (source) {
    case kSampleFromResource:
      loaded = LoadSampleFromResource(name, voices, flags);
      break;
    case kSampleFromFile:
      loaded = LoadSampleFromFile(name, voices, flags);
      break;
    default:
      loaded = LoadSampleFromArchiveFile(archiveName, name, voices, flags);
      break;
  }
  bank.forcedSlot = -1;
  std::free(name);
  std::free(archiveName);
  // A failed reload leaves the slot free, so its handle names no sample.
  return Result(loaded < 0 ? loaded : 0);
}
