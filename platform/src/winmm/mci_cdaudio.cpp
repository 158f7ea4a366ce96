// The cdaudio device: the audio tracks of a CD drive's folder, played into
// the sound mixer under the compact-disc line.
//
// The disc is laid out as a real one is read: track 1 starts 2 seconds in,
// and each track follows the one before it, its length rounded up to whole
// frames (588 samples at 44100 Hz). Positions inside the device are samples
// from the start of the disc.
#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "platform/drives.h"
#include "sound_internal.h"
#include "winmm/mci_device.h"
#include "winmm/mci_track_file.h"

namespace mci {

namespace {

constexpr uint64_t kSamplesPerFrame = 588;  // 44100 / 75
constexpr uint32_t kFirstTrackStart = 150;  // frames: 00:02:00
// A data track's file counts one disc frame for each 2048 bytes.
constexpr uint32_t kDataSector = 2048;
// The two digits of a track's file name allow no more.
constexpr int kMaxTracks = 99;

// Track n is element n - 1 of the list. Each start is the previous start plus its frames, so a
// number without a usable file has length 0 and takes no room on the disc.
struct Track {
  bool audio = false;
  std::string path;
  uint32_t start = 0;   // frames from the disc's start
  uint32_t frames = 0;  // length
};

using SoundGuard = std::lock_guard<std::mutex>;

// "track07.wav" gives 7 and "wav"; 0 for anything else.
int TrackNumber(const char* name, std::string* extension) {
  std::string n = name;
  for (char& c : n) c = char(std::tolower(static_cast<unsigned char>(c)));
  // Five letters, two digits, the dot and a three-letter extension make 11.
  if (n.size() != 11 || n.compare(0, 5, "track") != 0 || n[7] != '.') return 0;
  if (!std::isdigit(static_cast<unsigned char>(n[5])) || !std::isdigit(static_cast<unsigned char>(n[6]))) return 0;
  *extension = n.substr(8);
  return (n[5] - '0') * 10 + (n[6] - '0');
}

// Commands turn positions into samples and set the range and mode under HostSoundLock; Render then
// moves position_ along until end_. The track list is read by Render without being copied, which
// works because it changes only while no disc is present, and Play refuses to start then.
class CDAudio : public Device {
 public:
  // The disc is scanned before the voice is added, so Render cannot meet a half-built list. The
  // voice keeps a pointer to this object, which must therefore stay at its address.
  explicit CDAudio(std::string folder) : folder_(std::move(folder)) {
    Scan();
    voice_.render = [](void* self, float* out, int frames) { static_cast<CDAudio*>(self)->Render(out, frames); };
    voice_.user = this;
    voice_.line = kHostLineCD;
    HostAddPulledVoice(&voice_);
  }
  // Runs before the members are destroyed, so the voice is removed while the reader and the tracks
  // still exist.
  ~CDAudio() override { HostRemovePulledVoice(&voice_); }

  MCIERROR Status(DWORD flags, MCI_STATUS_PARMS* p) override;
  MCIERROR Set(DWORD flags, const MCI_SET_PARMS* p) override;
  MCIERROR Play(DWORD flags, const MCI_PLAY_PARMS* p) override;
  // position_ is kept, so a later Play without MCI_FROM goes on from here.
  MCIERROR Stop() override {
    SoundGuard guard(HostSoundLock());
    mode_ = MCI_MODE_STOP;
    return 0;
  }
  MCIERROR Pause() override {
    SoundGuard guard(HostSoundLock());
    // A stopped device stays stopped, and the command still succeeds.
    if (mode_ == MCI_MODE_PLAY) mode_ = MCI_MODE_PAUSE;
    return 0;
  }

 private:
  void Scan();
  // A disc put in since the last look is seen at the next command.
  bool Present() {
    // Once a disc is found, the folder is not scanned again for the life of the device.
    if (!present_) Scan();
    return present_;
  }
  bool ValidTrack(DWORD track) const { return track >= 1 && track <= tracks_.size(); }
  // Needs a non-empty list; Scan gives at least one track whenever it sets present_.
  uint32_t DiscEnd() const { return tracks_.back().start + tracks_.back().frames; }
  // The 1-based track that holds the frame (the last one past the end).
  size_t TrackAt(uint64_t frame) const {
    // A frame in the lead-in before track 1 gives 1. A track of length 0 holds no frame and is
    // passed over.
    for (size_t i = 0; i < tracks_.size(); ++i)
      if (frame < uint64_t(tracks_[i].start) + tracks_[i].frames) return i + 1;
    return tracks_.size();
  }
  DWORD EncodeLength(uint64_t frames) const {
    // Frames are 75 to the second, so 150 give 2000 ms.
    if (format_ == MCI_FORMAT_MILLISECONDS) return DWORD(frames * 1000 / 75);
    // A minute is 4500 frames: 10000 frames give 02:13:25. Lengths in TMSF format also come out in
    // this form, since a length belongs to no track.
    return MCI_MAKE_MSF(frames / 4500, frames / 75 % 60, frames % 75);
  }
  DWORD EncodePosition(uint64_t frame) const {
    if (format_ != MCI_FORMAT_TMSF) return EncodeLength(frame);
    size_t t = TrackAt(frame);
    // In the lead-in the frame lies before the track's start; the min makes the offset 0 instead
    // of wrapping round.
    uint64_t r = frame - std::min<uint64_t>(frame, tracks_[t - 1].start);
    return MCI_MAKE_TMSF(t, r / 4500, r / 75 % 60, r % 75);
  }
  // Gives samples from the start of the disc. Just the track number is checked here; Play checks
  // the result against the disc's range.
  bool DecodePosition(DWORD value, uint64_t* sample) const {
    uint64_t frame;
    if (format_ == MCI_FORMAT_MILLISECONDS) {
      *sample = uint64_t(value) * 44100 / 1000;
      // Milliseconds are not rounded to frames: 2010 ms is sample 88641, three quarters into frame
      // 150.
      return true;
    }
    if (format_ == MCI_FORMAT_TMSF) {
      if (!ValidTrack(MCI_TMSF_TRACK(value))) return false;
      // The offset may reach beyond the named track, and then simply means a place in a later one.
      frame = tracks_[MCI_TMSF_TRACK(value) - 1].start + MCI_TMSF_MINUTE(value) * 4500u +
              MCI_TMSF_SECOND(value) * 75u + MCI_TMSF_FRAME(value);
    } else {
      frame = MCI_MSF_MINUTE(value) * 4500u + MCI_MSF_SECOND(value) * 75u + MCI_MSF_FRAME(value);
    }
    *sample = frame * kSamplesPerFrame;
    return true;
  }
  void Render(float* out, int frames);

  const std::string folder_;
  bool present_ = false;
  std::vector<Track> tracks_;
  DWORD format_ = MCI_FORMAT_MSF;
  HostPulledVoice voice_;
  // What the voice reads, under HostSoundLock.
  DWORD mode_ = MCI_MODE_STOP;
  // The next sample to play, at first the start of track 1. end_ is the first sample not played.
  uint64_t position_ = kFirstTrackStart * kSamplesPerFrame;
  uint64_t end_ = 0;
  std::unique_ptr<TrackFile> reader_;
  // The 1-based track reader_ was opened for, 0 before the first Play. Render compares it with the
  // current track to see when to change files.
  size_t readerTrack_ = 0;
};

// Collects the files by number first, as readdir gives them in no fixed order, then lays the
// tracks out in order.
void CDAudio::Scan() {
  present_ = false;
  tracks_.clear();
  DIR* dir = opendir(folder_.c_str());
  if (!dir) return;
  // One extra element lets the track number be the index.
  std::vector<std::string> audio(kMaxTracks + 1), data(kMaxTracks + 1);
  int highest = 0;
  bool any = false;
  while (dirent* e = readdir(dir)) {
    if (std::strcmp(e->d_name, ".") == 0 || std::strcmp(e->d_name, "..") == 0) continue;
    // Any entry counts as a disc, even one that is no track. Such a folder gives a single
    // non-audio track of length 0.
    any = true;
    std::string extension;
    int n = TrackNumber(e->d_name, &extension);
    if (n < 1) continue;
    const std::string path = folder_ + "/" + e->d_name;
    if (extension == "wav" || extension == "ogg")
      audio[size_t(n)] = path;
    else if (extension == "iso" || extension == "bin")
      data[size_t(n)] = path;
    else
      continue;
    highest = std::max(highest, n);
  }
  closedir(dir);
  // An empty folder is an empty drive, so present_ stays false and the next command looks again.
  if (!any) return;
  present_ = true;
  uint32_t start = kFirstTrackStart;
  // Gaps keep their numbers: files 2 and 4 alone give four tracks, with 1 and 3 empty.
  for (int n = 1; n <= std::max(highest, 1); ++n) {
    Track t;
    t.start = start;
    // An audio file wins over a data file of the same number, which is used when the audio file is
    // absent or does not open.
    if (auto file = audio[size_t(n)].empty() ? nullptr : TrackFile::Open(audio[size_t(n)])) {
      t.audio = true;
      t.path = audio[size_t(n)];
      // Rounds up: 1000 samples take 2 frames.
      t.frames = uint32_t((file->Frames() + kSamplesPerFrame - 1) / kSamplesPerFrame);
    } else if (struct stat st; !data[size_t(n)].empty() && stat(data[size_t(n)].c_str(), &st) == 0) {
      t.frames = uint32_t(uint64_t(st.st_size) / kDataSector);
    }
    start += t.frames;
    tracks_.push_back(t);
  }
}

// The first switch answers what can be asked of an empty drive; the items of the second need a
// disc.
MCIERROR CDAudio::Status(DWORD flags, MCI_STATUS_PARMS* p) {
  if (!(flags & MCI_STATUS_ITEM)) return MCIERR_MISSING_PARAMETER;
  const bool byTrack = flags & MCI_TRACK;
  switch (p->dwItem) {
    case MCI_STATUS_MEDIA_PRESENT:
    case MCI_STATUS_READY:
      p->dwReturn = Present() ? TRUE : FALSE;
      return 0;
    case MCI_STATUS_TIME_FORMAT:
      p->dwReturn = format_;
      return 0;
    case MCI_STATUS_MODE: {
      if (!Present()) {
        p->dwReturn = MCI_MODE_OPEN;
        return 0;
      }
      SoundGuard guard(HostSoundLock());
      p->dwReturn = mode_;
      return 0;
    }
    default:
      break;
  }
  if (!Present()) return MCIERR_DEVICE_NOT_READY;
  // Checked once for all items below, which index the list with dwTrack - 1.
  if (byTrack && !ValidTrack(p->dwTrack)) return MCIERR_OUTOFRANGE;
  switch (p->dwItem) {
    case MCI_STATUS_NUMBER_OF_TRACKS:
      p->dwReturn = tracks_.size();
      return 0;
    case MCI_STATUS_LENGTH:
      // The disc's length leaves out the 150 frames before track 1.
      p->dwReturn = EncodeLength(byTrack ? tracks_[p->dwTrack - 1].frames : DiscEnd() - kFirstTrackStart);
      return 0;
    case MCI_STATUS_POSITION: {
      if (byTrack) {
        // Built from the number itself, because TrackAt would name the next track for one of
        // length 0.
        p->dwReturn = format_ == MCI_FORMAT_TMSF ? MCI_MAKE_TMSF(p->dwTrack, 0, 0, 0)
                                                 : EncodePosition(tracks_[p->dwTrack - 1].start);
        return 0;
      }
      SoundGuard guard(HostSoundLock());
      p->dwReturn = EncodePosition(position_ / kSamplesPerFrame);
      return 0;
    }
    case MCI_STATUS_CURRENT_TRACK: {
      SoundGuard guard(HostSoundLock());
      p->dwReturn = TrackAt(position_ / kSamplesPerFrame);
      return 0;
    }
    case MCI_CDA_STATUS_TYPE_TRACK:
      if (!byTrack) return MCIERR_MISSING_PARAMETER;
      p->dwReturn = tracks_[p->dwTrack - 1].audio ? MCI_CDA_TRACK_AUDIO : MCI_CDA_TRACK_OTHER;
      return 0;
    default:
      return MCIERR_UNSUPPORTED_FUNCTION;
  }
}

MCIERROR CDAudio::Set(DWORD flags, const MCI_SET_PARMS* p) {
  // Other flags sent along with the time format are ignored.
  if (!(flags & MCI_SET_TIME_FORMAT)) return MCIERR_UNSUPPORTED_FUNCTION;
  if (p->dwTimeFormat != MCI_FORMAT_MILLISECONDS && p->dwTimeFormat != MCI_FORMAT_MSF &&
      p->dwTimeFormat != MCI_FORMAT_TMSF)
    return MCIERR_BAD_TIME_FORMAT;
  // Stored positions are samples, so nothing has to be converted.
  format_ = p->dwTimeFormat;
  return 0;
}

MCIERROR CDAudio::Play(DWORD flags, const MCI_PLAY_PARMS* p) {
  if (!Present()) return MCIERR_DEVICE_NOT_READY;
  const uint64_t first = uint64_t(kFirstTrackStart) * kSamplesPerFrame;
  const uint64_t last = uint64_t(DiscEnd()) * kSamplesPerFrame;
  uint64_t from, to = last;
  if (flags & MCI_FROM) {
    if (!DecodePosition(p->dwFrom, &from)) return MCIERR_OUTOFRANGE;
  } else {
    SoundGuard guard(HostSoundLock());
    // Goes on from where the last pause, stop or end of play left it.
    from = position_;
  }
  if ((flags & MCI_TO) && !DecodePosition(p->dwTo, &to)) return MCIERR_OUTOFRANGE;
  // A start in the lead-in moves to track 1: 00:00:00 plays from sample 88200.
  from = std::max(from, first);
  // from may equal to, which sets the position without playing.
  if (to > last || from > to) return MCIERR_OUTOFRANGE;
  // The track's file is opened and placed here, not on the output's thread.
  const size_t track = TrackAt(from / kSamplesPerFrame);
  const Track& t = tracks_[track - 1];
  std::unique_ptr<TrackFile> reader;
  if (t.audio) {
    reader = TrackFile::Open(t.path);
    // The file's own samples begin at 0, so the track's start is taken off.
    if (!reader || !reader->Seek(from - uint64_t(t.start) * kSamplesPerFrame)) return MCIERR_HARDWARE;
  }
  SoundGuard guard(HostSoundLock());
  // The old reader passes to the local, which is declared before the guard and so is closed after
  // the lock is released.
  reader_.swap(reader);
  readerTrack_ = track;
  position_ = from;
  end_ = to;
  mode_ = from < to ? MCI_MODE_PLAY : MCI_MODE_STOP;
  return 0;
}

// Takes no lock itself; the fields it uses must already be guarded by HostSoundLock.
void CDAudio::Render(float* out, int frames) {
  if (mode_ != MCI_MODE_PLAY) return;
  int done = 0;
  while (done < frames && position_ < end_) {
    const size_t track = TrackAt(position_ / kSamplesPerFrame);
    const Track& t = tracks_[track - 1];
    const uint64_t trackStart = uint64_t(t.start) * kSamplesPerFrame;
    const uint64_t trackEnd = (uint64_t(t.start) + t.frames) * kSamplesPerFrame;
    // Limited by the buffer, the range and the track, so one pass stays within one file.
    const int n = int(std::min<uint64_t>({uint64_t(frames - done), end_ - position_, trackEnd - position_}));
    if (n <= 0) break;
    if (t.audio && readerTrack_ != track) {
      reader_ = TrackFile::Open(t.path);
      if (reader_ && !reader_->Seek(position_ - trackStart)) reader_.reset();
      // Set even when opening failed, so a bad file is not tried again for every buffer; its track
      // passes in silence.
      readerTrack_ = track;
    }
    // Two floats per sample frame, hence 2 * done. Data tracks write nothing, yet the position
    // still moves on at playing speed.
    if (t.audio && reader_) reader_->Read(out + 2 * done, n);  // the rest of a track's last frame stays silent
    position_ += uint64_t(n);
    done += n;
  }
  // A caller that polls MCI_STATUS_MODE sees the end of play through this.
  if (position_ >= end_) mode_ = MCI_MODE_STOP;
}

// The drive letter of the element, or of the first CD drive; 0 when none.
char DriveOf(const char* element, MCIERROR* error) {
  if (!element) {
    for (char letter = 'A'; letter <= 'Z'; ++letter)
      if (HostDriveType(letter) == DRIVE_CDROM) return letter;
    *error = MCIERR_DEVICE_NOT_INSTALLED;
    return 0;
  }
  const char letter = char(std::toupper(static_cast<unsigned char>(element[0])));
  // Accepts "D:", "D:\" and "D:/". The tests run left to right and stop at the first mismatch, so
  // a short string is not read past its end.
  const bool form = letter >= 'A' && letter <= 'Z' && element[1] == ':' &&
                    (element[2] == 0 || ((element[2] == '\\' || element[2] == '/') && element[3] == 0));
  if (!form || HostDriveType(letter) != DRIVE_CDROM) {
    *error = MCIERR_INVALID_DEVICE_NAME;
    return 0;
  }
  return letter;
}

}  // namespace

std::unique_ptr<Device> OpenCDAudioDevice(const char* element, MCIERROR* error) {
  const char letter = DriveOf(element, error);
  if (!letter) return nullptr;
  const char root[] = {letter, ':', '\\', 0};
  // Trailing slashes are removed because Scan adds its own; a lone "/" is kept.
  std::string folder = HostPathFromWindows(root);
  while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
  auto device = std::make_unique<CDAudio>(folder);
  if (!device) *error = MCIERR_OUT_OF_MEMORY;
  return device;
}

}  // namespace mci
