// One PNG showing every picture entry as a labelled thumbnail, so a person
// can look over the whole set at once. Keyed pictures stand on a chequered
// ground, which shows where they are transparent.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tools/sample_data/canvas.h"
#include "tools/sample_data/pictures.h"
#include "tools/sample_data/text_raster.h"

// RGB PNG bytes of the canvas (alpha dropped); empty when zlib fails.
std::vector<uint8_t> EncodePNG(const Canvas& canvas);

Canvas DrawContactSheet(const std::vector<Picture>& pictures, TextRaster* raster);
