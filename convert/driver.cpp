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
// Threads: png2daxo runs the conversion core (convert/conversion_core.h), which
// works from the service's preset on records of its own and touches no
// process-wide variable, so conversions on many threads run at once; each
// takes the settings lock only at its end, to publish what it leaves in the
// variables. The exported stage functions read the variables once as they
// start and publish once as they return, under the lock, and share one stage
// state. A failure is an output length of 0, and its reason is kept for the
// calling thread (png2daxo_last_error).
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
#include "codec/decoder_internal.h"
#include "codec/encoder_internal.h"
#include "codec/state_init.h"
#include "codec/encoder.h"
#include "codec/png_signature.h"
#include "codec/state.h"
#include "convert/asic_order.h"
#include "convert/conversion_core.h"
#include "convert/driver_state.h"
#include "convert/format_names.h"
#include "convert/framing.h"
#include "convert/png2daxo.h"
#include "convert/service_preset.h"

namespace daxo {

namespace {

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
bool header_size_fits(daxo::Verdict& verdict, const unsigned char* data, uint32_t length, const char* name,
                      const daxo::StageSettings& settings, const DecodeOptions& options) {
  LodePNGState scratch;
  daxo::state_init_with(&scratch, settings.auto_color, settings.window);
  unsigned width = 0, height = 0;
  DecodeOptions inspect = options;
  const unsigned error = daxo::inspect_with_options(&width, &height, &scratch, data, length, &inspect);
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

// lodepng_decode_memory with the text chunks skipped, on the stage's options,
// which follow what the header inspection recorded as a decode reading the
// variables after it would.
unsigned decode_image(unsigned char** image, unsigned* width, unsigned* height, const unsigned char* data,
                      uint32_t length, LodePNGColorType color_type, unsigned bit_depth,
                      const daxo::StageSettings& settings, const DecodeOptions& options) {
  LodePNGState state;
  daxo::state_init_with(&state, settings.auto_color, settings.window);
  state.raw_mode.color_type = color_type;
  state.raw_mode.bit_depth = bit_depth;
  state.decoder_settings.read_text = 0;
  *image = nullptr;
  DecodeOptions decode = options;
  decode.follow(options.report->values);
  DecodeCursor cursor;
  read_and_decode_image(image, width, height, &state, data, length, &cursor, &decode);
  const unsigned error = state.last_error;
  lodepng_state_cleanup(&state);
  return error;
}

// g_palette as a run sees it: the variable (or nothing) under what the run
// has recorded.
void palette_now(const daxo::CodecReport& report, const daxo::StageSettings& settings, unsigned char* view) {
  if (settings.palette) memcpy(view, settings.palette, daxo::kPublishedPaletteBytes);
  else memset(view, 0, daxo::kPublishedPaletteBytes);
  memcpy(view, report.values.palette, report.values.palette_written);
}

uint16_t palette_size_now(const daxo::CodecReport& report, const daxo::StageSettings& settings) {
  return report.values.palette_size.or_else(settings.palette_size);
}

}  // namespace

namespace {
daxo::DriverState g_stages;  // constant-initialised: usable before any static constructor
}  // namespace

DriverState& stage_state() { return g_stages; }

int decode_to_pixels(DriverState& state, const StageSettings& settings, CodecReport& report, Verdict& verdict,
                     const unsigned char* data, uint32_t length, char* name, unsigned char** out,
                     uint32_t* out_length) {
  state.drop_pixels();
  if (out_length) *out_length = 0;
  if (!name || !out || !out_length) return -1;
  if (!data) length = 0;

  uint8_t bytes_per_pixel = 0, color_type = 0, bit_depth = 0, container = 0;
  const uint8_t known = detect_format_sized(data, length, name, settings.mandatory_color_type, &container,
                                            &bytes_per_pixel, &color_type, &bit_depth);
  report.values.dc.put(container);
  if (known != 0) {
    verdict.reason = DAXO_REASON_UNKNOWN_FORMAT;
    return -1;
  }
  DecodeOptions options = settings.decode;
  options.container = container != 0;
  options.pixels = PixelReadOptions{settings.asic_order == 1 && container != 0};
  options.report = &report;
  if (!header_size_fits(verdict, data, length, name, settings, options)) return -1;

  unsigned char* image = nullptr;
  unsigned width = 0, height = 0;
  const unsigned error = decode_image(&image, &width, &height, data, length,
                                      static_cast<LodePNGColorType>(color_type), bit_depth, settings, options);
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
    state.packed_size = pack_type_word(0, width, height);
    HardwareOrder order;
    order.reorder = reorders(settings.asic_order, container, settings.ec);
    if (order.reorder && strcmp(name, "RGB_PAL") == 0) {
      // The step exchanges red and blue in place: in the run's own copy.
      order.palette_entries = palette_size_now(report, settings);
      const uint32_t bytes = 4u * (order.palette_entries < 256 ? order.palette_entries : 256);
      if (report.values.palette_written < bytes) {
        unsigned char view[kPublishedPaletteBytes];
        palette_now(report, settings, view);
        report.values.put_palette(view, bytes);
      }
      order.palette = report.values.palette;
    }
    const int reordered = reorder_to_hardware(state, image, name, width, height, bytes_per_pixel, order);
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

int encode_pixels(DriverState& state, const StageSettings& settings, CodecReport& report, Verdict& verdict,
                  char* name, uint8_t bit_depth, unsigned char** out, uint32_t* out_length) {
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

  const TypeWord packed = unpack_type_word(state.packed_size);
  const unsigned width = packed.width;
  const unsigned height = packed.height;
  // A name other than the one decoded could make the encoder read more pixel
  // bytes than the pixel buffer holds.
  if (lodepng_get_raw_size_lct(width, height, static_cast<LodePNGColorType>(color_type), bit_depth) >
      state.pixel_length) {
    verdict.reason = DAXO_REASON_ENCODE_FAILED;
    return -1;
  }

  EncodeOptions options = settings.encode;
  options.pixels = PixelReadOptions{settings.asic_order == 1 && report.values.dc.or_else(settings.dc) != 0};
  options.report = &report;
  unsigned char palette[kPublishedPaletteBytes];
  palette_now(report, settings, palette);
  EncodeMemoryRequest request;
  request.color_type = static_cast<LodePNGColorType>(color_type);
  request.bit_depth = bit_depth;
  request.palette = palette;
  request.palette_size = palette_size_now(report, settings);
  request.auto_color = settings.auto_color;
  request.window = settings.window;

  LodePNGState codec;
  unsigned size = 0;
  const unsigned error = encode_memory_with(out, &size, state.pixel_buffer, width, height, &codec, request, options);
  if (error || size == 0) {
    verdict.reason = error == kErrAlloc ? DAXO_REASON_OUT_OF_MEMORY : DAXO_REASON_ENCODE_FAILED;
    verdict.error = error;
    return -1;
  }
  bool grow_failed = false;
  const uint32_t framed_w = report.values.ec_w.or_else(settings.ec_w);
  const uint32_t framed_h = report.values.ec_h.or_else(settings.ec_h);
  *out_length = frame_container(out, name, size, &grow_failed, framed_w, framed_h);
  if (*out_length) return 0;
  if (grow_failed) {
    verdict.reason = DAXO_REASON_OUT_OF_MEMORY;
  } else {
    verdict.reason = DAXO_REASON_TOO_LARGE;
    verdict.width = framed_w;
    verdict.height = framed_h;
  }
  return -1;
}

namespace {

uint32_t run_conversion_on(DriverState& state, const ConversionRequest& request, ConversionReport& report,
                           unsigned char** out) {
  char* name = report.name;
  copy_format_name(report.name, request.name);

  const uint8_t force = static_cast<uint8_t>(request.force);
  const StageSettings settings = service_stage_settings(force);
  state.output_mode = request.compressed ? 2 : 1;
  uint32_t out_length = 0;
  if (decode_to_pixels(state, settings, report.codec, report.verdict, request.data, request.length, name, out,
                       &out_length) == 0 &&
      state.output_mode == 2) {
    encode_pixels(state, settings, report.codec, report.verdict, name, 8, out, &out_length);
  }
  state.drop_pixels();

  report.mandatory_color_type = force;
  report.output_mode = state.output_mode;
  report.pixel_length = state.pixel_length;
  report.packed_size = state.packed_size;
  if (out_length) report.verdict = Verdict();
  return out_length;
}

// The preset, then what the conversion recorded.
void publish_variables(const ConversionReport& report) {
  apply_service_preset();
  g_mandatoryColorType = report.mandatory_color_type;
  publish_codec(report.codec);
}

}  // namespace

uint32_t run_conversion(const ConversionRequest& request, ConversionReport& report, unsigned char** out) {
  DriverState state;
  return run_conversion_on(state, request, report, out);
}

void publish(const ConversionReport& report) {
  publish_variables(report);
  // A stage function called next finds what it would have found after the
  // same conversion made with the stages one by one.
  DriverState& stages = stage_state();
  stages.drop_pixels();
  stages.output_mode = report.output_mode;
  stages.pixel_length = report.pixel_length;
  stages.packed_size = report.packed_size;
}

}  // namespace daxo

using namespace daxo;

extern "C" int decode_daxo_to_pixel_data(const unsigned char* data, uint32_t length, char* name,
                                         unsigned char** out, uint32_t* out_length) {
  daxo::SettingsLock lock;
  const daxo::StageSettings settings = daxo::stage_settings_from_globals();
  daxo::CodecReport report;
  daxo::Verdict ignored;
  const int result =
      daxo::decode_to_pixels(daxo::stage_state(), settings, report, ignored, data, length, name, out, out_length);
  daxo::publish_codec(report);
  return result;
}

extern "C" int encode_pixel_data_to_daxo(char* name, uint8_t bit_depth, unsigned char** out,
                                         uint32_t* out_length) {
  daxo::SettingsLock lock;
  const daxo::StageSettings settings = daxo::stage_settings_from_globals();
  daxo::CodecReport report;
  daxo::Verdict ignored;
  const int result =
      daxo::encode_pixels(daxo::stage_state(), settings, report, ignored, name, bit_depth, out, out_length);
  daxo::publish_codec(report);
  return result;
}

extern "C" int png2daxo(const unsigned char* data, uint32_t length, const char* name, int32_t force,
                        int32_t compressed, unsigned char** out, uint32_t* out_length) {
  if (!out || !out_length) return 0;  // nothing converted, no reason recorded
  *out = nullptr;
  *out_length = 0;

  daxo::ConversionRequest request;
  request.data = data;
  request.length = length;
  request.name = name;
  request.force = force;
  request.compressed = compressed;
  daxo::ConversionReport report;
  *out_length = daxo::run_conversion(request, report, out);
  {
    daxo::SettingsLock lock;
    daxo::publish(report);
  }
  daxo::record_verdict(report.verdict, name ? name : "");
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
