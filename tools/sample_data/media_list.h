// The list of the QZV files the game opens (data/qzv.txt): videos, music and
// voices, each with what it should hold. The QZV writer makes them from this
// list; until it lands the generator only checks the list.
//
// Lines (cp1252; '#' starts a comment line): PATH KIND SECONDS "content",
// KIND one of video (320 x 240 frames with sound), video-only, music (sound
// only, looped) and voice (sound only, spoken).
#pragma once

#include <string>
#include <vector>

enum class MediaKind { kVideo, kVideoOnly, kMusic, kVoice };

struct MediaFile {
  std::string path;  // Windows form, from the program folder: "SFX\PreguntaSalir_portugues.QZV"
  MediaKind kind = MediaKind::kVideo;
  double seconds = 0;
  std::string content;  // what it shows or says
};

// false with the line's number on standard error when a line is not understood.
[[nodiscard]] bool ParseMediaList(const std::string& text, std::vector<MediaFile>* out);
