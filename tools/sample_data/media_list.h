// The list of the QZV files the game opens (data/qzv.txt): videos, music and
// voices, each with what it should hold; the generator makes them from it
// (tools/sample_data/media.h).
//
// Lines (cp1252; '#' starts a comment line):
//   PATH KIND SECONDS "content" [SCENE ["label"]]
// KIND one of video (320 x 240 frames with sound), video-only, music (sound
// only, looped) and voice (sound only, spoken). SCENE says how the file is
// made (media.h); a voice without one speaks its content, and the label is
// the Portuguese caption a video shows.
#pragma once

#include <string>
#include <vector>

enum class MediaKind { kVideo, kVideoOnly, kMusic, kVoice };

struct MediaFile {
  std::string path;  // Windows form, from the program folder: "SFX\PreguntaSalir_portugues.QZV"
  MediaKind kind = MediaKind::kVideo;
  double seconds = 0;
  std::string content;  // what it shows or says
  std::string scene;    // empty: none
  std::string label;
};

// false with the line's number on standard error when a line is not understood.
[[nodiscard]] bool ParseMediaList(const std::string& text, std::vector<MediaFile>* out);
