/*
 * Packs a canvas into PNG bytes held in memory, and lays a list of pictures out on one canvas as a
 * grid of labelled thumbnails. For the PNG, the pixel rows are gathered into one buffer, deflated
 * in a single call and wrapped in chunks that carry their own length and CRC. The two public
 * functions share no state: the canvas DrawContactSheet returns is ordinary input for EncodePNG.
 */
#include "tools/sample_data/contact_sheet.h"

#include <zlib.h>

#include <algorithm>

namespace {

constexpr int kColumns = 12, kCellWidth = 128, kCellHeight = 104, kThumbHeight = 84;

void PutBig32(std::vector<uint8_t>& out, uint32_t v) {
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(uint8_t(v >> shift));
}

// The length counts the data alone, but the CRC runs over the four type letters and the data, so
// start is taken only after the length has been written.
void PutChunk(std::vector<uint8_t>& out, const char* type, const std::vector<uint8_t>& data) {
  PutBig32(out, uint32_t(data.size()));
  const size_t start = out.size();
  out.insert(out.end(), type, type + 4);
  out.insert(out.end(), data.begin(), data.end());
  PutBig32(out, uint32_t(crc32(0, out.data() + start, uInt(out.size() - start))));
}

}  // namespace

std::vector<uint8_t> EncodePNG(const Canvas& canvas) {
  const int w = canvas.Width(), h = canvas.Height();
  std::vector<uint8_t> raw;
  raw.reserve(size_t(w * 3 + 1) * h);
  for (int y = 0; y < h; ++y) {
    // PNG expects a filter type byte ahead of each row; 0 means the row is stored unfiltered. This
    // is the + 1 in the reserve above.
    raw.push_back(0);
    for (int x = 0; x < w; ++x) {
      const Rgba c = canvas.At(x, y);
      raw.push_back(uint8_t(RedOf(c)));
      raw.push_back(uint8_t(GreenOf(c)));
      raw.push_back(uint8_t(BlueOf(c)));
    }
  }
  uLongf packedSize = compressBound(uLong(raw.size()));
  std::vector<uint8_t> packed(packedSize);
  // packedSize goes in as the room available and comes back as the bytes used, hence the resize
  // that follows.
  if (compress2(packed.data(), &packedSize, raw.data(), uLong(raw.size()), 6) != Z_OK) return {};
  packed.resize(packedSize);

  std::vector<uint8_t> png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  std::vector<uint8_t> header;
  PutBig32(header, uint32_t(w));
  PutBig32(header, uint32_t(h));
  header.insert(header.end(), {8, 2, 0, 0, 0});  // 8 bits, RGB, deflate, no filter, no interlace
  PutChunk(png, "IHDR", header);
  PutChunk(png, "IDAT", packed);
  PutChunk(png, "IEND", {});
  return png;
}

Canvas DrawContactSheet(const std::vector<Picture>& pictures, TextRaster* raster) {
  // Rounds up, so 13 pictures take 2 rows. An empty list gives 0, which the canvas below raises to
  // one blank row.
  const int rows = (int(pictures.size()) + kColumns - 1) / kColumns;
  Canvas sheet(kColumns * kCellWidth, std::max(rows, 1) * kCellHeight, MakeRgba(250, 250, 245));
  for (size_t i = 0; i < pictures.size(); ++i) {
    const Picture& p = pictures[i];
    const int cx = int(i % kColumns) * kCellWidth, cy = int(i / kColumns) * kCellHeight;
    const int pw = p.canvas.Width(), ph = p.canvas.Height();
    // Whole-number reduction keeps the thumbnails crisp and exact.
    const int step = std::max({1, (pw + kCellWidth - 9) / (kCellWidth - 8), (ph + kThumbHeight - 1) / kThumbHeight});
    // A 640 x 480 picture has step 6 and becomes 106 x 80, placed 11 pixels right of and 4 below
    // its cell's corner.
    const int tw = pw / step, th = ph / step;
    const int ox = cx + (kCellWidth - tw) / 2, oy = cy + 2 + (kThumbHeight - th) / 2;
    const bool keyed = p.storage == PictureStorage::kKeyed24;
    for (int y = 0; y < th; ++y)
      for (int x = 0; x < tw; ++x) {
        const Rgba ground = ((x / 6 + y / 6) % 2) ? MakeRgba(200, 200, 200) : MakeRgba(235, 235, 235);
        Rgba c = p.canvas.At(x * step, y * step);
        // The comparison covers all 32 bits, so it must come before alpha is forced to 255 below.
        if (keyed && c == kKeyColour) c = ground;
        sheet.Set(ox + x, oy + y, c | 0xFF000000u);
      }
    std::string label = p.name;
    const size_t cut = label.find_last_of('\\');
    // A label that is too wide first loses its folder, then leading characters until it fits or
    // only four remain.
    if (cut != std::string::npos && raster->MeasureText(label, 8) > kCellWidth - 4) label = label.substr(cut + 1);
    while (label.size() > 4 && raster->MeasureText(label, 8) > kCellWidth - 4) label.erase(0, 1);
    raster->DrawText(&sheet, label, cx + kCellWidth / 2, cy + kCellHeight - 6, 8, MakeRgba(20, 20, 20), TextAlign::kCentre);
  }
  return sheet;
}
