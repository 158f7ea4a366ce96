// JPEG in memory over libjpeg.
//
// Each function that makes a library object calls setjmp itself and keeps
// no object with a destructor alive in its frame, so the error exit's
// longjmp only crosses library frames and our plain callbacks. Pointers
// that change after setjmp and are used on the error path are volatile.
#include "engine/graphics/decoders/jpeg_memory.h"

#include <csetjmp>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <jpeglib.h>
#include <jerror.h>

namespace {

struct JPEGErrorManager {
  jpeg_error_mgr library;  // first: the library sees only this part
  jmp_buf jump;
};

struct JPEGMemorySource {
  jpeg_source_mgr library;
  const uint8_t* data;
  size_t size;
  size_t position;
  JOCTET* buffer;
  int startOfFile;
};

struct JPEGMemoryDestination {
  jpeg_destination_mgr library;
  uint8_t* output;
  size_t capacity;
  size_t written;
  JOCTET* buffer;
};

const JOCTET kEndOfImage[2] = {0xFF, JPEG_EOI};

[[noreturn]] void ReturnToCaller(j_common_ptr object) {
  JPEGErrorManager* errors = reinterpret_cast<JPEGErrorManager*>(object->err);
  std::longjmp(errors->jump, 1);
}

void DropMessage(j_common_ptr) {}

jpeg_error_mgr* UseErrorManager(JPEGErrorManager* errors) {
  jpeg_std_error(&errors->library);
  errors->library.error_exit = ReturnToCaller;
  errors->library.output_message = DropMessage;
  return &errors->library;
}

// Source methods.

void InitSource(j_decompress_ptr info) {
  reinterpret_cast<JPEGMemorySource*>(info->src)->startOfFile = 1;
}

boolean FillInput(j_decompress_ptr info) {
  JPEGMemorySource* source = reinterpret_cast<JPEGMemorySource*>(info->src);
  size_t n = source->size - source->position;
  if (n > size_t(kJPEGMemoryWindowBytes)) n = kJPEGMemoryWindowBytes;
  if (n > 0) {
    std::memcpy(source->buffer, source->data + source->position, n);
    source->position += n;
  } else {
    // Out of data: an end of image, so the library ends the picture as for
    // a premature end instead of asking again.
    std::memcpy(source->buffer, kEndOfImage, sizeof kEndOfImage);
    n = sizeof kEndOfImage;
  }
  source->library.next_input_byte = source->buffer;
  source->library.bytes_in_buffer = n;
  source->startOfFile = 0;
  return TRUE;
}

void SkipInput(j_decompress_ptr info, long count) {
  if (count <= 0) return;
  jpeg_source_mgr* source = info->src;
  size_t left = size_t(count);
  while (left > source->bytes_in_buffer) {
    left -= source->bytes_in_buffer;
    FillInput(info);
  }
  source->next_input_byte += left;
  source->bytes_in_buffer -= left;
}

void TermSource(j_decompress_ptr) {}

// Destination methods.

void InitDestination(j_compress_ptr info) {
  JPEGMemoryDestination* dest = reinterpret_cast<JPEGMemoryDestination*>(info->dest);
  dest->buffer = static_cast<JOCTET*>(
      (*info->mem->alloc_small)(reinterpret_cast<j_common_ptr>(info), JPOOL_IMAGE, kJPEGMemoryWindowBytes));
  dest->library.next_output_byte = dest->buffer;
  dest->library.free_in_buffer = kJPEGMemoryWindowBytes;
}

void AppendOutput(j_compress_ptr info, size_t n) {
  JPEGMemoryDestination* dest = reinterpret_cast<JPEGMemoryDestination*>(info->dest);
  if (dest->capacity - dest->written < n) ERREXIT(info, JERR_FILE_WRITE);
  std::memcpy(dest->output + dest->written, dest->buffer, n);
  dest->written += n;
}

boolean EmptyOutput(j_compress_ptr info) {
  AppendOutput(info, kJPEGMemoryWindowBytes);
  info->dest->next_output_byte = reinterpret_cast<JPEGMemoryDestination*>(info->dest)->buffer;
  info->dest->free_in_buffer = kJPEGMemoryWindowBytes;
  return TRUE;
}

void TermDestination(j_compress_ptr info) {
  size_t n = kJPEGMemoryWindowBytes - info->dest->free_in_buffer;
  if (n > 0) AppendOutput(info, n);
}

// Reads the header into a decompressor made by the caller's setjmp frame.
void StartReading(jpeg_decompress_struct* info, JPEGErrorManager* errors, const uint8_t* data, int size) {
  std::memset(info, 0, sizeof *info);
  info->err = UseErrorManager(errors);
  jpeg_create_decompress(info);
  SetJPEGMemorySource(info, data, size);
  jpeg_read_header(info, TRUE);
}

}  // namespace

void SetJPEGMemorySource(jpeg_decompress_struct* info, const uint8_t* data, int size) {
  if (!info->src) {
    j_common_ptr common = reinterpret_cast<j_common_ptr>(info);
    JPEGMemorySource* made = static_cast<JPEGMemorySource*>(
        (*info->mem->alloc_small)(common, JPOOL_PERMANENT, sizeof(JPEGMemorySource)));
    made->buffer = static_cast<JOCTET*>((*info->mem->alloc_small)(common, JPOOL_PERMANENT, kJPEGMemoryWindowBytes));
    info->src = &made->library;
  }
  JPEGMemorySource* source = reinterpret_cast<JPEGMemorySource*>(info->src);
  source->library.init_source = InitSource;
  source->library.fill_input_buffer = FillInput;
  source->library.skip_input_data = SkipInput;
  source->library.resync_to_restart = jpeg_resync_to_restart;
  source->library.term_source = TermSource;
  source->library.next_input_byte = nullptr;
  source->library.bytes_in_buffer = 0;
  source->data = data;
  source->size = (data && size > 0) ? size_t(size) : 0;
  source->position = 0;
}

void SetJPEGMemoryDestination(jpeg_compress_struct* info, uint8_t* output, int capacity) {
  if (!info->dest) {
    info->dest = static_cast<jpeg_destination_mgr*>((*info->mem->alloc_small)(
        reinterpret_cast<j_common_ptr>(info), JPOOL_PERMANENT, sizeof(JPEGMemoryDestination)));
  }
  JPEGMemoryDestination* dest = reinterpret_cast<JPEGMemoryDestination*>(info->dest);
  dest->library.init_destination = InitDestination;
  dest->library.empty_output_buffer = EmptyOutput;
  dest->library.term_destination = TermDestination;
  dest->output = output;
  dest->capacity = (output && capacity > 0) ? size_t(capacity) : 0;
  dest->written = 0;
  dest->buffer = nullptr;
}

int GetJPEGSizeFromMemory(const uint8_t* data, int size, int* width, int* height) {
  if (!width || !height) return -1;
  jpeg_decompress_struct info;
  JPEGErrorManager errors;
  if (setjmp(errors.jump)) {
    jpeg_destroy_decompress(&info);
    return -1;
  }
  StartReading(&info, &errors, data, size);
  *width = int(info.image_width);
  *height = int(info.image_height);
  jpeg_destroy_decompress(&info);
  return 0;
}

int DecodeJPEGFromMemory(const uint8_t* data, int size, uint8_t** pixels, int* width, int* height) {
  if (!pixels || !width || !height) return -1;
  *pixels = nullptr;
  jpeg_decompress_struct info;
  JPEGErrorManager errors;
  uint8_t* volatile buffer = nullptr;
  if (setjmp(errors.jump)) {
    jpeg_destroy_decompress(&info);
    std::free(buffer);
    return -1;
  }
  StartReading(&info, &errors, data, size);
  // Grey pictures come out as RGB too; CMYK cannot and fails here.
  info.out_color_space = JCS_RGB;
  jpeg_start_decompress(&info);
  if (info.output_components != 3) ERREXIT(&info, JERR_CONVERSION_NOTIMPL);
  const size_t row = size_t(info.output_width) * 3;
  const size_t bytes = row * info.output_height;
  // Every row is written below (a stream cut short still yields all of
  // them), so only the spare byte needs clearing.
  buffer = static_cast<uint8_t*>(std::malloc(bytes + 1));
  if (!buffer) ERREXIT(&info, JERR_OUT_OF_MEMORY);
  buffer[bytes] = 0;
  // Several rows a call where the library offers them: one row at a time
  // makes it copy through its spare row for subsampled pictures.
  JSAMPROW lines[16];
  while (info.output_scanline < info.output_height) {
    JDIMENSION count = info.output_height - info.output_scanline;
    if (count > 16) count = 16;
    for (JDIMENSION i = 0; i < count; ++i) lines[i] = buffer + size_t(info.output_scanline + i) * row;
    jpeg_read_scanlines(&info, lines, count);
  }
  jpeg_finish_decompress(&info);
  *pixels = buffer;
  *width = int(info.output_width);
  *height = int(info.output_height);
  jpeg_destroy_decompress(&info);
  return 0;
}

namespace {

// The part of the encoder that runs under the error exit; the buffers are
// made and freed by the caller.
int CompressRows(const uint8_t* rgb, int width, int height, int quality, uint8_t* row, uint8_t* output,
                 size_t capacity) {
  jpeg_compress_struct info;
  JPEGErrorManager errors;
  if (setjmp(errors.jump)) {
    jpeg_destroy_compress(&info);
    return kJPEGEncodeLibraryError;
  }
  std::memset(&info, 0, sizeof info);
  info.err = UseErrorManager(&errors);
  jpeg_create_compress(&info);
  info.image_width = JDIMENSION(width);
  info.image_height = JDIMENSION(height);
  info.input_components = 3;
  info.in_color_space = JCS_RGB;
  jpeg_set_defaults(&info);
  jpeg_simple_progression(&info);
  jpeg_set_quality(&info, quality, TRUE);
  info.dct_method = JDCT_ISLOW;
  SetJPEGMemoryDestination(&info, output, int(capacity));
  jpeg_start_compress(&info, TRUE);
  const size_t rowBytes = size_t(width) * 3;
  for (int y = 0; y < height; ++y) {
    std::memcpy(row, rgb + size_t(y) * rowBytes, rowBytes);
    JSAMPROW line = row;
    jpeg_write_scanlines(&info, &line, 1);
  }
  jpeg_finish_compress(&info);
  jpeg_destroy_compress(&info);
  return kJPEGEncodeOK;
}

}  // namespace

int EncodeJPEGToMemory(const uint8_t* rgb, int width, int height, int quality, uint8_t** output, int* outputSize) {
  if (!output || !outputSize) return kJPEGEncodeLibraryError;
  *output = nullptr;
  *outputSize = 0;
  if (!rgb || width <= 0 || height <= 0) return kJPEGEncodeLibraryError;
  const size_t rowBytes = size_t(width) * 3;
  const size_t capacity = rowBytes * size_t(height) + 1024;
  uint8_t* row = static_cast<uint8_t*>(std::malloc(rowBytes));
  if (!row) return kJPEGEncodeNoRowBuffer;
  // The destination counts in int, as the result size does.
  uint8_t* buffer = capacity <= 0x7FFFFFFF ? static_cast<uint8_t*>(std::calloc(capacity, 1)) : nullptr;
  if (!buffer) {
    std::free(row);
    return kJPEGEncodeNoOutputBuffer;
  }
  int result = CompressRows(rgb, width, height, quality, row, buffer, capacity);
  std::free(row);
  if (result != kJPEGEncodeOK) {
    std::free(buffer);
    return result;
  }
  // The buffer was zeroed, so the last 0xD9 is the end-of-image marker.
  size_t length = capacity;
  while (length > 0 && buffer[length - 1] != JPEG_EOI) --length;
  if (length == 0) {
    std::free(buffer);
    return kJPEGEncodeNoEndMarker;
  }
  uint8_t* shrunk = static_cast<uint8_t*>(std::realloc(buffer, length));
  if (!shrunk) {
    std::free(buffer);
    return kJPEGEncodeShrinkFailed;
  }
  *output = shrunk;
  *outputSize = int(length);
  return kJPEGEncodeOK;
}
