// The QZV files of data/qzv.txt (media_list.h), made with the QZV writer:
// short animations drawn on the canvas with their sound, synthesised music
// loops, and voices spoken by espeak-ng (voice.h).
//
// Scenes ("kind:argument" with ",modifier"s):
//   logo:COLOUR     a block of the colour bounces and turns into the label
//   wipe:COLOUR     the label draws itself from left to right; a whoosh
//   build:OBJECT    toy bricks fall into a wall that becomes the object (car,
//                   f1, boat, plane, ship, garage, dome); a tock per brick
//   road:VEHICLE    the car or f1 drives away down a country road; its engine
//   sea:boat, sky:plane, space:ship   the vehicle in its setting
//   music:STYLE     a loop of 6 to 12 bars (menu, country, fast, sea, sky,
//                   space): a bass on every beat, an arpeggio over it
//   jingle:win, jingle:lose   a short tune in place of speech
// Modifiers: 640 (a 640 x 480 picture, not 320 x 240), theora (Theora
// frames with Vorbis sound), vorbis (Vorbis sound).
//
// Videos run at 10 frames a second as RGB565 frames packed with zlib, with
// 8-bit sound at 11025 Hz; Theora videos take 24-bit frames and 16-bit
// sound at 22050 Hz. Music and jingles are 16-bit at 22050 Hz; voices
// 16-bit at 11025 Hz with a quarter second of silence after the words, so
// the player's early end does not cut them. Every loop is made periodic:
// what rings past its end is added at its start, so it loops without a
// click.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tools/sample_data/media_list.h"
#include "tools/sample_data/text_raster.h"

enum MediaError : int32_t {
  kMediaBadScene = -1,      // a scene or modifier not understood
  kMediaNoVoice = -2,       // espeak-ng missing or failing
  kMediaWriterFailed = -3,  // the QZV writer refused the file
};

struct MediaOutput {
  std::string path;  // Windows form, as listed
  std::vector<uint8_t> bytes;
};

inline constexpr uint16_t kVideoFramesPerSecond = 10;

// Every listed file, in the list's order; 0 or a MediaError with the file's
// name on standard error.
[[nodiscard]] int32_t MakeMediaFiles(const std::vector<MediaFile>& list, TextRaster* raster,
                                     std::vector<MediaOutput>* out);
