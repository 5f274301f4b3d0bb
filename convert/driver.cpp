// libdaxo - one conversion: decode a PNG file or daxo container to the pixels
// of a format name, put them into the hardware's byte order, and return them
// raw or re-encoded as a daxo container, each behind the type word.
//
// Ownership: the decoded image is freed by the decoding half on every path;
// the state's pixel buffer belongs to the driver until raw output hands it to
// the caller and is freed before png2daxo returns otherwise; the encoder's
// buffer becomes the caller's output. The caller frees the output with
// free_daxo whatever the outcome.
//
// Threads: png2daxo works on a state of its own and holds the settings lock
// for its whole run, since the codec reads and writes the exported settings;
// the exported stage functions share one state under the same lock. A
// failure is an output length of 0, and its reason is kept for the calling
// thread (png2daxo_last_error).
//
// Sizes of 2048 and more are refused from the header, before any pixel is
// decoded: the type word and the packed size carry 11 bits per dimension.
// The decoder skips text chunks: a conversion never uses them, and their
// inflation is the one cost a small file could blow up.
#include <stdlib.h>
#include <string.h>

#include "base/byte_order.h"
#include "base/error_codes.h"
#include "base/settings.h"
#include "base/settings_lock.h"
#include "codec/container_layout.h"
#include "codec/decoder.h"
#include "codec/encoder.h"
#include "codec/png_signature.h"
#include "codec/state.h"
#include "convert/asic_order.h"
#include "convert/driver_state.h"
#include "convert/format_names.h"
#include "convert/framing.h"
#include "convert/png2daxo.h"
#include "convert/service_preset.h"

namespace daxo {

namespace {

constexpr size_t kNameCapacity = 20;  // 19 characters and the terminator
constexpr uint32_t kSizeFieldMask = daxo::kFramedSizeLimit - 1;

bool size_fits(unsigned width, unsigned height) {
  return width < daxo::kFramedSizeLimit && height < daxo::kFramedSizeLimit;
}

// A header the container writer could have produced: a known stream
// variant, a valid color mode, a non-empty size, the reserved bytes zero and
// a total length that holds at least the header and the checksum. Anything
// else without the PNG signature is taken for a file that is no image at all
// (random bytes, a JPEG), not for a damaged container. The length field is
// not compared with the input, so a cut container still counts as one.
bool plausible_container(const unsigned char* data, uint32_t length) {
  if (!data || length < kContainerHeaderSize) return false;
  const uint32_t size = load_be32(data + kContainerSizeAt);
  const unsigned variant = data[kContainerTypeAt] >> 4, color_type = data[kContainerTypeAt] & 15;
  if (variant < 1 || variant > 4) return false;
  if (check_color_mode_valid(static_cast<LodePNGColorType>(color_type), data[kContainerDepthAt]) != 0) return false;
  if (load_be16(data + kContainerWidthAt) == 0 || load_be16(data + kContainerHeightAt) == 0) return false;
  if (data[kContainerPaletteMarkAt] != 0 || data[kContainerPaletteMarkAt + 1] != 0) return false;
  if (color_type != LCT_PALETTE && data[kContainerPaletteCountAt] != 0) return false;
  return size >= kContainerHeaderSize + kContainerChecksumSize;
}

// Whether the header announces a palette image (PNG color type at byte 25,
// container color type in the low nibble of byte 4).
bool header_has_palette(const unsigned char* data, uint32_t length) {
  if (daxo::has_png_signature(data, length)) return length > 25 && data[25] == LCT_PALETTE;
  return data && length > 4 && (data[4] & 15) == LCT_PALETTE;
}

// Sorts a codec error of the decoding half into a reason.
void decode_failed(daxo::Verdict& verdict, unsigned error, const unsigned char* data, uint32_t length,
                   const char* name) {
  verdict.error = error;
  if (error == kErrAlloc) {
    verdict.reason = DAXO_REASON_OUT_OF_MEMORY;
  } else if (!daxo::has_png_signature(data, length) && !plausible_container(data, length)) {
    verdict.reason = DAXO_REASON_NOT_AN_IMAGE;
  } else if (error == kErrNotInPalette && strcmp(name, "RGB_PAL") == 0 && !header_has_palette(data, length)) {
    verdict.reason = DAXO_REASON_NO_PALETTE;
  } else {
    verdict.reason = DAXO_REASON_CORRUPT_INPUT;
  }
}

// Reads the header through the decoder's own header reader, so the refusal
// sees exactly the size the decode would produce. A header it rejects would
// fail the decode with the same error, so that ends the conversion here too.
bool header_size_fits(daxo::Verdict& verdict, const unsigned char* data, uint32_t length, const char* name) {
  LodePNGState scratch;
  lodepng_state_init(&scratch);
  unsigned width = 0, height = 0;
  const unsigned error = lodepng_inspect(&width, &height, &scratch, data, length);
  lodepng_state_cleanup(&scratch);
  if (error) {
    decode_failed(verdict, error, data, length, name);
    return false;
  }
  if (!size_fits(width, height)) {
    // The container's header reader takes any 16 bytes for a size.
    if (!daxo::has_png_signature(data, length) && !plausible_container(data, length)) {
      verdict.reason = DAXO_REASON_NOT_AN_IMAGE;
      return false;
    }
    verdict.reason = DAXO_REASON_TOO_LARGE;
    verdict.width = width;
    verdict.height = height;
    return false;
  }
  return true;
}

// lodepng_decode_memory with the text chunks skipped.
unsigned decode_image(unsigned char** image, unsigned* width, unsigned* height, const unsigned char* data,
                      uint32_t length, LodePNGColorType color_type, unsigned bit_depth) {
  LodePNGState state;
  lodepng_state_init(&state);
  state.raw_mode.color_type = color_type;
  state.raw_mode.bit_depth = bit_depth;
  state.decoder_settings.read_text = 0;
  const unsigned error = lodepng_decode(image, width, height, &state, data, length);
  lodepng_state_cleanup(&state);
  return error;
}

}  // namespace

namespace {
daxo::DriverState g_stages;  // constant-initialised: usable before any static constructor
}  // namespace

DriverState& stage_state() { return g_stages; }

int decode_to_pixels(DriverState& state, Verdict& verdict, const unsigned char* data, uint32_t length,
                           char* name, unsigned char** out, uint32_t* out_length) {
  state.drop_pixels();
  if (out_length) *out_length = 0;
  if (!name || !out || !out_length) return -1;
  if (!data) length = 0;

  uint8_t bytes_per_pixel = 0, color_type = 0, bit_depth = 0;
  if (daxo::initial_decode_sized(data, length, name, &bytes_per_pixel, &color_type, &bit_depth) != 0) {
    verdict.reason = DAXO_REASON_UNKNOWN_FORMAT;
    return -1;
  }
  if (!header_size_fits(verdict, data, length, name)) return -1;

  unsigned char* image = nullptr;
  unsigned width = 0, height = 0;
  const unsigned error = decode_image(&image, &width, &height, data, length,
                                      static_cast<LodePNGColorType>(color_type), bit_depth);
  int result = -1;
  if (error) {
    decode_failed(verdict, error, data, length, name);
  } else if (!image || !width || !height) {
    // A header without image data: the codec has no error number for it.
    decode_failed(verdict, 0, data, length, name);
  } else if (!size_fits(width, height)) {
    verdict.reason = DAXO_REASON_TOO_LARGE;  // the header passed, so this cannot be reached
    verdict.width = width;
    verdict.height = height;
  } else {
    state.pixel_length = width * height * bytes_per_pixel;
    state.packed_size = (width & kSizeFieldMask) << 10 | (height & kSizeFieldMask) << 21;
    const int reordered = reorder_to_hardware(state, image, name, width, height, bytes_per_pixel);
    if (reordered == -1) {
      verdict.reason = DAXO_REASON_OUT_OF_MEMORY;
    } else if (reordered != 0) {
      verdict.reason = DAXO_REASON_UNKNOWN_FORMAT;  // the name has no byte moves for these pixels
    } else if (state.output_mode == 1) {
      *out_length = frame_pixels(state, state.pixel_buffer, name, width, height, bytes_per_pixel, out);
      if (*out_length) result = 0;
      else verdict.reason = DAXO_REASON_TOO_LARGE;  // the only way the framing refuses these pixels
    } else {
      result = 0;
    }
  }
  free(image);
  return result;
}

int encode_pixels(DriverState& state, Verdict& verdict, char* name, uint8_t bit_depth, unsigned char** out,
                        uint32_t* out_length) {
  if (!out || !out_length) return -1;
  *out_length = 0;
  if (state.pixel_length == 0 || !state.pixel_buffer) {
    verdict.reason = DAXO_REASON_ENCODE_FAILED;
    return -1;
  }
  uint8_t color_type = 0;
  if (get_encode_color_info(name, &color_type, &bit_depth) != 0) {
    verdict.reason = DAXO_REASON_UNKNOWN_FORMAT;
    return -1;
  }

  const unsigned width = (state.packed_size >> 10) & kSizeFieldMask;
  const unsigned height = (state.packed_size >> 21) & kSizeFieldMask;
  // A name other than the one decoded could make the encoder read more pixel
  // bytes than the pixel buffer holds.
  if (lodepng_get_raw_size_lct(width, height, static_cast<LodePNGColorType>(color_type), bit_depth) >
      state.pixel_length) {
    verdict.reason = DAXO_REASON_ENCODE_FAILED;
    return -1;
  }

  LodePNGState codec;
  unsigned size = 0;
  const unsigned error = lodepng_encode_memory(out, &size, state.pixel_buffer, width, height,
                                               static_cast<LodePNGColorType>(color_type), bit_depth, &codec);
  if (error || size == 0) {
    verdict.reason = error == kErrAlloc ? DAXO_REASON_OUT_OF_MEMORY : DAXO_REASON_ENCODE_FAILED;
    verdict.error = error;
    return -1;
  }
  bool grow_failed = false;
  *out_length = frame_container(out, name, size, &grow_failed);
  if (*out_length) return 0;
  if (grow_failed) {
    verdict.reason = DAXO_REASON_OUT_OF_MEMORY;
  } else {
    verdict.reason = DAXO_REASON_TOO_LARGE;
    verdict.width = self_png_ecW;
    verdict.height = self_png_ecH;
  }
  return -1;
}

void run_service(DriverState& state, Verdict& verdict, const unsigned char* data, uint32_t length, char* name,
                 int32_t force, int32_t compressed, unsigned char** out, uint32_t* out_length) {
  apply_service_preset();
  g_mandatoryColorType = static_cast<uint8_t>(force);
  state.output_mode = compressed ? 2 : 1;
  if (decode_to_pixels(state, verdict, data, length, name, out, out_length) == 0 && state.output_mode == 2)
    encode_pixels(state, verdict, name, 8, out, out_length);
  state.drop_pixels();
}

}  // namespace daxo

using namespace daxo;

extern "C" int decode_daxo_to_pixel_data(const unsigned char* data, uint32_t length, char* name,
                                         unsigned char** out, uint32_t* out_length) {
  daxo::SettingsLock lock;
  daxo::Verdict ignored;
  return daxo::decode_to_pixels(daxo::stage_state(), ignored, data, length, name, out, out_length);
}

extern "C" int encode_pixel_data_to_daxo(char* name, uint8_t bit_depth, unsigned char** out,
                                         uint32_t* out_length) {
  daxo::SettingsLock lock;
  daxo::Verdict ignored;
  return daxo::encode_pixels(daxo::stage_state(), ignored, name, bit_depth, out, out_length);
}

extern "C" int png2daxo(const unsigned char* data, uint32_t length, const char* name, int32_t force,
                        int32_t compressed, unsigned char** out, uint32_t* out_length) {
  if (!out || !out_length) return 0;  // nothing converted, no reason recorded
  *out = nullptr;
  *out_length = 0;

  char name_copy[kNameCapacity] = {0};
  for (size_t i = 0; name && i + 1 < kNameCapacity && name[i]; ++i) name_copy[i] = name[i];
  strupper(name_copy);

  daxo::SettingsLock lock;
  daxo::DriverState state;
  daxo::Verdict verdict;
  daxo::run_service(state, verdict, data, length, name_copy, force, compressed, out, out_length);

  // A stage function called next finds what it would have found after the
  // same conversion made with the stages one by one.
  daxo::DriverState& stages = daxo::stage_state();
  stages.drop_pixels();
  stages.output_mode = state.output_mode;
  stages.pixel_length = state.pixel_length;
  stages.packed_size = state.packed_size;

  if (*out_length) verdict = daxo::Verdict();
  daxo::record_verdict(verdict, name ? name : "");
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
