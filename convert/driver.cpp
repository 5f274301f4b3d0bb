// libdaxo - one conversion: decode a PNG file or daxo container to the pixels
// of a format name, put them into the hardware's byte order, and return them
// raw or re-encoded as a daxo container, each behind the type word.
//
// Ownership: the decoded image is freed by the decoding half on every path;
// g_pixelBuffer belongs to the driver until raw output hands it to the caller
// and is freed before png2daxo returns otherwise; the encoder's buffer becomes
// the caller's output. The caller frees the output with free_daxo whatever
// the outcome. Failures reach the caller only as an output length of 0.
//
// Sizes of 2048 and more are refused from the header, before any pixel is
// decoded: the type word and g_packedSize carry 11 bits per dimension.
#include <stdlib.h>
#include <string.h>

#include "codec/decoder.h"
#include "codec/encoder.h"
#include "codec/state.h"
#include "convert/driver_state.h"
#include "convert/format_names.h"
#include "convert/png2daxo.h"
#include "convert/settings.h"

uint8_t g_outputMode;
unsigned char* g_pixelBuffer;
uint32_t g_pixelLength;
uint32_t g_packedSize;

namespace {

constexpr size_t kNameCapacity = 20;  // 19 characters and the terminator
constexpr uint32_t kSizeFieldMask = daxo::kFramedSizeLimit - 1;

bool size_fits(unsigned width, unsigned height) {
  return width < daxo::kFramedSizeLimit && height < daxo::kFramedSizeLimit;
}

// Reads the header through the decoder's own header reader, so the refusal
// sees exactly the size the decode would produce. A header it rejects would
// fail the decode with the same error, so that ends the conversion here too.
bool header_size_fits(const unsigned char* data, uint32_t length) {
  LodePNGState scratch;
  lodepng_state_init(&scratch);
  unsigned width = 0, height = 0;
  const unsigned error = lodepng_inspect(&width, &height, &scratch, data, length);
  lodepng_state_cleanup(&scratch);
  return error == 0 && size_fits(width, height);
}

void drop_pixel_buffer() {
  free(g_pixelBuffer);
  g_pixelBuffer = nullptr;
}

}  // namespace

extern "C" int decode_daxo_to_pixel_data(const unsigned char* data, uint32_t length, char* name,
                                         unsigned char** out, uint32_t* out_length) {
  drop_pixel_buffer();
  if (out_length) *out_length = 0;
  if (!name || !out || !out_length) return -1;
  if (!data) length = 0;

  uint8_t bytes_per_pixel = 0, color_type = 0, bit_depth = 0;
  if (daxo::initial_decode_sized(data, length, name, &bytes_per_pixel, &color_type, &bit_depth) != 0)
    return -1;
  if (!header_size_fits(data, length)) return -1;

  unsigned char* image = nullptr;
  unsigned width = 0, height = 0;
  const unsigned error = lodepng_decode_memory(&image, &width, &height, data, length,
                                               static_cast<LodePNGColorType>(color_type), bit_depth);
  int result = -1;
  if (error == 0 && image && width && height && size_fits(width, height)) {
    g_pixelLength = width * height * bytes_per_pixel;
    g_packedSize = (width & kSizeFieldMask) << 10 | (height & kSizeFieldMask) << 21;
    if (reorder_color_byte_as_asic(image, name, width, height, bytes_per_pixel) == 0) {
      if (g_outputMode == 1) {
        *out_length = output_pixel_bin_file(g_pixelBuffer, name, width, height, bytes_per_pixel, out);
        if (*out_length) result = 0;
      } else {
        result = 0;
      }
    }
  }
  free(image);
  return result;
}

extern "C" int encode_pixel_data_to_daxo(char* name, uint8_t bit_depth, unsigned char** out,
                                         uint32_t* out_length) {
  if (!out || !out_length) return -1;
  *out_length = 0;
  if (g_pixelLength == 0 || !g_pixelBuffer) return -1;
  uint8_t color_type = 0;
  if (get_encode_color_info(name, &color_type, &bit_depth) != 0) return -1;

  const unsigned width = (g_packedSize >> 10) & kSizeFieldMask;
  const unsigned height = (g_packedSize >> 21) & kSizeFieldMask;
  // A name other than the one decoded could make the encoder read more pixel
  // bytes than g_pixelBuffer holds.
  if (lodepng_get_raw_size_lct(width, height, static_cast<LodePNGColorType>(color_type), bit_depth) >
      g_pixelLength) {
    return -1;
  }

  LodePNGState state;
  unsigned size = 0;
  const unsigned error = lodepng_encode_memory(out, &size, g_pixelBuffer, width, height,
                                               static_cast<LodePNGColorType>(color_type), bit_depth, &state);
  if (error || size == 0) return -1;
  *out_length = output_daxo_bin_file(out, name, size);
  return *out_length ? 0 : -1;
}

extern "C" int png2daxo(const unsigned char* data, uint32_t length, const char* name, int32_t force,
                        int32_t compressed, unsigned char** out, uint32_t* out_length) {
  if (!out || !out_length) return 0;
  *out = nullptr;
  *out_length = 0;

  char name_copy[kNameCapacity] = {0};
  for (size_t i = 0; name && i + 1 < kNameCapacity && name[i]; ++i) name_copy[i] = name[i];
  strupper(name_copy);

  inital_parameter();
  self_png_ec = 1;
  self_png_ecMultiBlock = 1;
  self_png_ecOneHuffcode = 1;
  self_png_ecRowSize = 4;
  self_png_ecFilterless = 0;
  g_mandatoryColorType = static_cast<uint8_t>(force);
  g_outputMode = compressed ? 2 : 1;

  if (decode_daxo_to_pixel_data(data, length, name_copy, out, out_length) == 0 && g_outputMode == 2) {
    encode_pixel_data_to_daxo(name_copy, 8, out, out_length);
  }
  drop_pixel_buffer();
  return 0;
}

extern "C" uint32_t png2daxo_middle(const unsigned char* data, uint32_t length, const char* name,
                                    int32_t force, int32_t compressed, unsigned char** out) {
  if (!out) return 0;
  *out = nullptr;
  uint32_t out_length = 0;
  png2daxo(data, length, name, force, compressed, out, &out_length);
  return out_length;
}

extern "C" void free_daxo(unsigned char** out) {
  if (out && *out) free(*out);
}
