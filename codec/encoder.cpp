// libdaxo - the image encoder: pixels to a PNG file, or to a daxo container
// while self_png_ec is set.
//
// Both forms share the front half: validate, settle the stored color mode in
// a private copy of the image info, convert the pixels when the modes differ
// and build the filtered scanlines. Only the wrapping of the compressed
// stream differs. The output vector goes to the caller on every path past the
// first checks, so a failed encode still hands back what was written.
//
// RGB565 pixels bound for a PNG file with automatic color choice are widened
// to 8-bit RGB or RGBA once, up front: the statistics read pixels one by one
// (low bits zero) while the bulk conversion repeats the top bits, so a key or
// palette chosen from one form would miss the pixels written in the other.
//
// Later stages size their buffers in 32 bits; images whose pixel count, raw
// buffer or scanline data would not fit are refused with 92 up front instead
// of letting a wrapped size under-allocate.
#include "codec/encoder.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "base/checked_math.h"
#include "base/error_codes.h"
#include "base/settings_lock.h"
#include "codec/adam7.h"
#include "codec/chunk_writers.h"
#include "codec/container_writer.h"
#include "codec/encode_options.h"
#include "codec/encoder_internal.h"
#include "codec/filters.h"
#include "codec/state_init.h"
#include "codec/png_signature.h"
#include "color/color_profile.h"
#include "color/color_choice.h"
#include "color/convert.h"
#include "color/convert_pixels.h"
#include "color/pixel_io.h"

namespace daxo {

namespace {

constexpr unsigned kMaxPaletteEntries = 256;
constexpr size_t kMaxKeyword = 79;
const char kVersionKeyword[] = "LodePNG";

uint64_t row_bytes(uint64_t w, uint64_t bpp) { return (w * bpp + 7) / 8; }

bool raw_size_fits(unsigned w, unsigned h, const LodePNGColorMode* mode) {
  const uint64_t pixels = uint64_t(w) * h;
  return fits_u32(pixels) && fits_u32((pixels * lodepng_get_bpp(mode) + 7) / 8);
}

bool scanlines_fit(unsigned w, unsigned h, const LodePNGColorMode* mode, unsigned interlace) {
  const uint64_t bpp = lodepng_get_bpp(mode);
  if (!interlace) return fits_u32(uint64_t(h) * (1 + row_bytes(w, bpp)));
  // The filtered passes are the largest of the pass layouts.
  unsigned passw[7], passh[7], filter_passstart[8], padded_passstart[8], passstart[8];
  return adam7_pass_geometry(passw, passh, filter_passstart, padded_passstart, passstart, w, h,
                             static_cast<unsigned>(bpp)) != 0;
}

unsigned check_request(const LodePNGState* state, const EncodeOptions& options) {
  const LodePNGInfo& info = state->image_info;
  if (state->encoder_settings.deflate_settings.block_type > 2) return kErrEncoderBlockType;
  if (info.interlace_method > 1) return kErrInterlaceMode;
  // The container has no interlace field and its reader assumes plain row
  // order, so Adam7 scanlines would come back scrambled.
  if (options.container && info.interlace_method != 0) return kErrInterlaceMode;
  unsigned error = check_color_mode_valid(info.color_mode.color_type, info.color_mode.bit_depth);
  if (!error) error = check_color_mode_valid(state->raw_mode.color_type, state->raw_mode.bit_depth);
  if (error) return error;
  // A color mode holds at most 256 entries; a larger count would be read past
  // its allocation by the copy, the conversion and the palette writers.
  if (info.color_mode.palette_size > kMaxPaletteEntries) return kErrPaletteSize;
  if (state->raw_mode.palette_size > kMaxPaletteEntries) return kErrPaletteSize;
  return 0;
}

bool widens_rgb565(const LodePNGState* state, const EncodeOptions& options) {
  const LodePNGColorType type = state->raw_mode.color_type;
  return (type == LCT_RGB565 || type == LCT_RGB565A) && state->encoder_settings.auto_color && !options.container &&
         state->image_info.color_mode.color_type != LCT_PALETTE;
}

// *wide receives the malloc'd 8-bit pixels; raw_mode describes them.
unsigned widen_rgb565(unsigned char** wide, LodePNGColorMode* raw_mode, const unsigned char* image, unsigned w,
                      unsigned h, const LodePNGState* state, const EncodeOptions& options) {
  raw_mode->color_type = state->raw_mode.color_type == LCT_RGB565A ? LCT_RGBA : LCT_RGB;
  raw_mode->bit_depth = 8;
  if (!raw_size_fits(w, h, &state->raw_mode) || !raw_size_fits(w, h, raw_mode)) return kErrTooManyPixels;
  const unsigned size = lodepng_get_raw_size(w, h, raw_mode);
  *wide = static_cast<unsigned char*>(std::malloc(size ? size : 1));
  if (!*wide) return kErrAlloc;
  return daxo::convert_pixels(*wide, image, raw_mode, &state->raw_mode, w, h, options.pixels,
                              options.report->values);
}

unsigned settle_color_mode(LodePNGInfo* info, const unsigned char* image, unsigned w, unsigned h,
                           const LodePNGColorMode* raw_mode, const LodePNGState* state,
                           const EncodeOptions& options) {
  if (!raw_size_fits(w, h, raw_mode)) return kErrTooManyPixels;
  unsigned error = 0;
  if (info->color_mode.color_type == LCT_PALETTE) {
    // Palette images are stored exactly as handed in.
    error = lodepng_color_mode_copy(&info->color_mode, raw_mode);
  } else if (state->encoder_settings.auto_color && !options.container) {
    error = daxo::auto_choose_color_with(&info->color_mode, image, w, h, raw_mode, options.pixels);
  }
  if (error) return error;
  if (!raw_size_fits(w, h, &info->color_mode)) return kErrTooManyPixels;
  if (!scanlines_fit(w, h, &info->color_mode, info->interlace_method)) return kErrTooManyPixels;
  return 0;
}

unsigned make_scanlines(unsigned char** out, unsigned* outsize, const unsigned char* image, unsigned w,
                        unsigned h, const LodePNGInfo* info, const LodePNGColorMode* raw_mode,
                        const LodePNGState* state, const EncodeOptions& options) {
  const LodePNGEncoderSettings* settings = &state->encoder_settings;
  if (color_modes_match(raw_mode, &info->color_mode)) {
    return daxo::filter_image(out, outsize, image, w, h, info, settings, options);
  }
  const unsigned size = lodepng_get_raw_size(w, h, &info->color_mode);
  unsigned char* converted = static_cast<unsigned char*>(std::malloc(size ? size : 1));
  if (!converted) return kErrAlloc;
  unsigned error =
      daxo::convert_pixels(converted, image, &info->color_mode, raw_mode, w, h, options.pixels, options.report->values);
  if (!error) error = daxo::filter_image(out, outsize, converted, w, h, info, settings, options);
  std::free(converted);
  return error;
}

unsigned write_container(ucvector* out, const unsigned char* scanlines, unsigned scansize, unsigned w,
                         unsigned h, const LodePNGInfo* info, const LodePNGState* state,
                         const EncodeOptions& options) {
  unsigned error = write_container_header(out, w, h, &info->color_mode,
                                          state->encoder_settings.deflate_settings.block_type, options);
  if (!error) error = addChunk_IDAT(out, scanlines, scansize, &state->encoder_settings.deflate_settings, options);
  if (!error) write_container_size(out);
  return error;
}

unsigned check_keyword(const char* keyword) {
  const size_t length = keyword ? std::strlen(keyword) : 0;
  if (length > kMaxKeyword) return kErrKeywordTooLong;
  if (length == 0) return kErrKeywordTooShort;
  return 0;
}

bool has_version_text(const LodePNGInfo* info) {
  for (unsigned i = 0; i < info->text_count; ++i) {
    if (info->text_keywords[i] && std::strcmp(info->text_keywords[i], kVersionKeyword) == 0) return true;
  }
  return false;
}

// Chunks up to and including the last one before IDAT.
unsigned write_png_head(ucvector* out, unsigned w, unsigned h, const LodePNGInfo* info,
                        const LodePNGEncoderSettings* settings) {
  if (!ucvector_reserve_more(out, out->length + sizeof daxo::kPngSignature)) return kErrAlloc;
  std::memcpy(out->bytes + out->length, daxo::kPngSignature, sizeof daxo::kPngSignature);
  out->length += sizeof daxo::kPngSignature;

  const LodePNGColorMode* mode = &info->color_mode;
  unsigned error = write_ihdr_chunk(out, w, h, mode, info->interlace_method);
  if (!error) error = write_unknown_chunks(out, info->unknown_chunk_data[0], info->unknown_chunk_sizes[0]);
  if (error) return error;
  // A suggested palette for a truecolor image is optional; an empty one is
  // simply left out, while a palette image cannot go without it.
  const bool truecolor = mode->color_type == LCT_RGB || mode->color_type == LCT_RGBA;
  if (mode->color_type == LCT_PALETTE ||
      (settings->always_write_palette && truecolor && mode->palette_size > 0)) {
    error = write_plte_chunk(out, mode);
  }
  if (!error) error = write_trns_chunk(out, mode);
  if (!error && info->background_present) error = write_bkgd_chunk(out, info);
  if (!error && info->physical_present) error = write_phys_chunk(out, info);
  if (!error) error = write_unknown_chunks(out, info->unknown_chunk_data[1], info->unknown_chunk_sizes[1]);
  return error;
}

// Chunks after IDAT, IEND last.
unsigned write_png_tail(ucvector* out, const LodePNGInfo* info, const LodePNGEncoderSettings* settings,
                        const EncodeOptions& options) {
  const LodePNGCompressSettings* zsettings = &settings->deflate_settings;
  unsigned error = 0;
  if (info->time_present) error = write_time_chunk(out, &info->time_value);
  for (unsigned i = 0; !error && i < info->text_count; ++i) {
    const char* keyword = info->text_keywords[i];
    error = check_keyword(keyword);
    if (error) break;
    error = settings->compress_text ? write_ztxt_chunk(out, keyword, info->text_values[i], zsettings, options)
                                    : write_text_chunk(out, keyword, info->text_values[i]);
  }
  if (!error && settings->write_version_text && !has_version_text(info)) {
    error = write_text_chunk(out, kVersionKeyword, LODEPNG_VERSION_STRING);
  }
  for (unsigned i = 0; !error && i < info->itext_count; ++i) {
    const char* keyword = info->itext_keywords[i];
    error = check_keyword(keyword);
    if (error) break;
    error = write_itxt_chunk(out, settings->compress_text ? 1 : 0, keyword, info->itext_languages[i],
                             info->itext_translations[i], info->itext_values[i], zsettings, options);
  }
  if (!error) error = write_unknown_chunks(out, info->unknown_chunk_data[2], info->unknown_chunk_sizes[2]);
  if (!error) error = write_chunk(out, "IEND", nullptr, 0);
  return error;
}

unsigned write_png(ucvector* out, const unsigned char* scanlines, unsigned scansize, unsigned w,
                   unsigned h, const LodePNGInfo* info, const LodePNGState* state, const EncodeOptions& options) {
  const LodePNGEncoderSettings* settings = &state->encoder_settings;
  unsigned error = write_png_head(out, w, h, info, settings);
  if (!error) error = addChunk_IDAT(out, scanlines, scansize, &settings->deflate_settings, options);
  if (!error) error = write_png_tail(out, info, settings, options);
  return error;
}

}  // namespace

}  // namespace daxo

using namespace daxo;

unsigned lodepng_encode(unsigned char** out, unsigned* outsize, const unsigned char* image, unsigned w,
                        unsigned h, LodePNGState* state) {
  daxo::SettingsLock lock;
  return daxo::encode_with_options(out, outsize, image, w, h, state, encode_options_from_settings());
}

unsigned daxo::encode_with_options(unsigned char** out, unsigned* outsize, const unsigned char* image, unsigned w,
                                   unsigned h, LodePNGState* state, const EncodeOptions& given) {
  CodecReportScope report(given.report);
  EncodeOptions options = given;
  options.report = report.get();
  *out = nullptr;
  *outsize = 0;
  state->last_error = 0;
  unsigned error = check_request(state, options);
  if (error) return state->last_error = error;

  LodePNGInfo info;
  lodepng_info_init(&info);
  unsigned char* scanlines = nullptr;
  unsigned scansize = 0;
  error = lodepng_info_copy(&info, &state->image_info);
  LodePNGColorMode wide_mode;
  lodepng_color_mode_init(&wide_mode);
  const LodePNGColorMode* raw_mode = &state->raw_mode;
  unsigned char* wide = nullptr;
  if (!error && widens_rgb565(state, options)) {
    error = widen_rgb565(&wide, &wide_mode, image, w, h, state, options);
    image = wide;
    raw_mode = &wide_mode;
  }
  if (!error) error = settle_color_mode(&info, image, w, h, raw_mode, state, options);
  if (!error) error = make_scanlines(&scanlines, &scansize, image, w, h, &info, raw_mode, state, options);
  std::free(wide);
  lodepng_color_mode_cleanup(&wide_mode);
  // The window the container header announces is the one last recorded: the
  // brute-force filter's trial compressions record theirs before the header.
  options.window = options.report->values.ec_win_size.or_else(options.window);

  ucvector output;
  ucvector_open(&output);
  options.report->values.palette_bytes.put(0);
  if (!error) {
    error = options.container ? write_container(&output, scanlines, scansize, w, h, &info, state, options)
                              : write_png(&output, scanlines, scansize, w, h, &info, state, options);
  }

  lodepng_info_cleanup(&info);
  std::free(scanlines);
  *out = output.bytes;
  *outsize = output.length;
  return state->last_error = error;
}

unsigned lodepng_encode_memory(unsigned char** out, unsigned* outsize, const unsigned char* image,
                               unsigned w, unsigned h, LodePNGColorType colortype, unsigned bitdepth,
                               LodePNGState* state) {
  daxo::SettingsLock lock;
  daxo::EncodeMemoryRequest request;
  request.color_type = colortype;
  request.bit_depth = bitdepth;
  request.palette = g_palette;
  request.palette_size = g_palettesize;
  request.auto_color = g_autoConvert;
  request.window = self_png_ecWinSize;
  return daxo::encode_memory_with(out, outsize, image, w, h, state, request, encode_options_from_settings());
}

unsigned daxo::encode_memory_with(unsigned char** out, unsigned* outsize, const unsigned char* image, unsigned w,
                                  unsigned h, LodePNGState* state, const EncodeMemoryRequest& request,
                                  const EncodeOptions& options) {
  *out = nullptr;
  *outsize = 0;
  state_init_with(state, request.auto_color, request.window);
  unsigned error = 0;
  const LodePNGColorType colortype = request.color_type;
  if (colortype == LCT_PALETTE && request.palette_size) {
    // g_palette holds 256 entries; a larger count would read past it.
    if (request.palette_size > kMaxPaletteEntries) {
      error = kErrPaletteSize;
    } else {
      const unsigned bytes = 4u * request.palette_size;
      unsigned char* palette = static_cast<unsigned char*>(std::malloc(bytes));
      if (!palette) {
        error = kErrAlloc;
      } else {
        std::memcpy(palette, request.palette, bytes);
        state->raw_mode.palette = palette;
        state->raw_mode.palette_size = request.palette_size;
      }
    }
  }
  if (error) {
    state->last_error = error;
  } else {
    state->raw_mode.color_type = colortype;
    state->raw_mode.bit_depth = request.bit_depth;
    state->image_info.color_mode.color_type = colortype;
    state->image_info.color_mode.bit_depth = request.bit_depth;
    encode_with_options(out, outsize, image, w, h, state, options);
    error = state->last_error;
  }
  lodepng_state_cleanup(state);
  return error;
}

unsigned lodepng_encode32(unsigned char** out, unsigned* outsize, const unsigned char* image, unsigned w,
                          unsigned h) {
  LodePNGState state;
  return lodepng_encode_memory(out, outsize, image, w, h, LCT_RGBA, 8, &state);
}

unsigned lodepng_encode24(unsigned char** out, unsigned* outsize, const unsigned char* image, unsigned w,
                          unsigned h) {
  LodePNGState state;
  return lodepng_encode_memory(out, outsize, image, w, h, LCT_RGB, 8, &state);
}
