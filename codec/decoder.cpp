// libdaxo - the image decoder: header inspection, the PNG chunk loop or the
// container's data location, then inflation, reconstruction and conversion.
//
// Every position in the input is an offset compared with the input length
// before the bytes behind it are touched, so the chunk accessors only ever
// see chunks that lie wholly inside the input. All compressed data is gathered
// into one buffer and inflated in one pass. Sizes are 32-bit; no buffer is
// sized from the header before image_size_overflows has passed it.
#include "codec/decoder.h"

#include <cstdlib>
#include <cstring>

#include "base/byte_order.h"
#include "base/checked_math.h"
#include "base/error_codes.h"
#include "base/settings_lock.h"
#include "base/ucvector.h"
#include "codec/chunk_readers.h"
#include "codec/chunks.h"
#include "codec/container_reader.h"
#include "codec/decode_options.h"
#include "codec/decoder_internal.h"
#include "codec/png_signature.h"
#include "codec/reconstruct.h"
#include "color/convert.h"
#include "color/convert_pixels.h"
#include "color/pixel_io.h"

namespace daxo {

namespace {

constexpr unsigned kNoLimit = 0xFFFFFFFFu;
constexpr unsigned kPngHeaderSize = 33;  // signature + the whole IHDR chunk
constexpr unsigned kChunkFrame = 12;     // length, type, CRC
constexpr unsigned kMaxChunkLength = 2147483647u;

unsigned fail(LodePNGState* state, unsigned error) {
  state->last_error = error;
  return error;
}

unsigned inspect_png(unsigned* w, unsigned* h, LodePNGState* state, const unsigned char* in,
                     DecodeOptions* options) {
  LodePNGInfo* info = &state->image_info;
  if (!daxo::has_png_signature(in, sizeof daxo::kPngSignature)) return kErrBadSignature;
  if (lodepng_chunk_length(in + 8) != 13) return kErrHeaderSize;
  if (!lodepng_chunk_type_equals(in + 8, "IHDR")) return kErrFirstChunkNotHeader;
  const unsigned width = load_be32(in + 16);
  const unsigned height = load_be32(in + 20);
  *w = width;
  *h = height;
  if (options->limit_w != kNoLimit && options->limit_w < width) return kErrOutsideSizeLimits;
  if (options->limit_h != kNoLimit && options->limit_h < height) return kErrOutsideSizeLimits;
  if (options->up_limit_w != kNoLimit && options->up_limit_w > width) return kErrOutsideSizeLimits;
  if (options->up_limit_h != kNoLimit && options->up_limit_h > height) return kErrOutsideSizeLimits;
  info->color_mode.bit_depth = in[24];
  info->color_mode.color_type = static_cast<LodePNGColorType>(in[25]);
  info->compression_method = in[26];
  info->filter_method = in[27];
  info->interlace_method = in[28];
  info->container_variant = 0;
  options->one_code = false;
  options->multi_block = false;
  options->report->values.dc_one_huffcode.put(0);
  options->report->values.dc_multi_block.put(0);
  return 0;
}

// The compressed data of a PNG: a file with one IDAT chunk, as nearly every
// file has, is inflated straight from the input; only a second IDAT makes
// them gathered into `gathered`.
struct IdatData {
  const unsigned char* bytes = nullptr;
  unsigned length = 0;
  ucvector gathered;
};

// Finds the IDAT data of a PNG, reading the ancillary chunks into
// state->image_info on the way.
void read_png_chunks(LodePNGState* state, IdatData* idat, const unsigned char* in, unsigned insize,
                     DecodeCursor* cursor) {
  LodePNGDecoderSettings* settings = &state->decoder_settings;
  LodePNGInfo* info = &state->image_info;
  unsigned critical_pos = 1;
  unsigned text_budget = settings->inflate_settings.max_text_size;  // shared by all texts

  while (state->last_error == 0 && !cursor->end_seen) {
    const unsigned pos = cursor->chunk;
    if (pos > insize || insize - pos < kChunkFrame) {
      if (!settings->tolerate_truncation) state->last_error = kErrTruncatedChunk;
      break;
    }
    const unsigned char* chunk = in + pos;
    const unsigned length = lodepng_chunk_length(chunk);
    if (length > kMaxChunkLength) {
      if (!settings->tolerate_truncation) state->last_error = kErrChunkTooLong;
      break;
    }
    // length <= 2^31 - 1, so length + 12 cannot wrap.
    if (length + kChunkFrame > insize - pos) {
      state->last_error = kErrEndCodeLengthZero;
      break;
    }
    const unsigned char* data = lodepng_chunk_data_const(chunk);
    unsigned error = 0;
    bool unknown = false;
    if (lodepng_chunk_type_equals(chunk, "IDAT")) {
      unsigned total;
      if (!add_ok(idat->length, length, &total)) {
        error = kErrCombinedSizeOverflow;
      } else if (!idat->bytes) {
        idat->bytes = data;
      } else {
        ucvector* gathered = &idat->gathered;
        if (gathered->length == 0 && idat->length != 0) {
          if (!ucvector_set_length(gathered, idat->length))
            error = kErrAlloc;
          else
            std::memcpy(gathered->bytes, idat->bytes, idat->length);
        }
        if (!error && !ucvector_set_length(gathered, total))
          error = kErrAlloc;
        else if (!error && length)
          std::memcpy(gathered->bytes + idat->length, data, length);
        if (!error) idat->bytes = gathered->bytes;
      }
      if (!error) idat->length = total;
      critical_pos = 3;
    } else if (lodepng_chunk_type_equals(chunk, "IEND")) {
      cursor->end_seen = 1;
    } else if (lodepng_chunk_type_equals(chunk, "PLTE")) {
      error = read_plte_chunk(&info->color_mode, data, length);
      critical_pos = 2;
    } else if (lodepng_chunk_type_equals(chunk, "tRNS")) {
      error = read_trns_chunk(&info->color_mode, data, length);
    } else if (lodepng_chunk_type_equals(chunk, "bKGD")) {
      error = read_bkgd_chunk(info, data, length);
    } else if (lodepng_chunk_type_equals(chunk, "tEXt")) {
      if (settings->read_text) error = read_text_chunk(info, data, length);
    } else if (lodepng_chunk_type_equals(chunk, "zTXt")) {
      if (settings->read_text)
        error = read_ztxt_chunk(info, &settings->inflate_settings, data, length, &text_budget);
    } else if (lodepng_chunk_type_equals(chunk, "iTXt")) {
      if (settings->read_text)
        error = read_itxt_chunk(info, &settings->inflate_settings, data, length, &text_budget);
    } else if (lodepng_chunk_type_equals(chunk, "tIME")) {
      error = read_time_chunk(info, data, length);
    } else if (lodepng_chunk_type_equals(chunk, "pHYs")) {
      error = read_phys_chunk(info, data, length);
    } else {
      if (!settings->allow_unknown_critical && !lodepng_chunk_ancillary(chunk)) {
        error = kErrUnknownCriticalChunk;
      } else {
        unknown = true;
        if (settings->keep_unknown_chunks) {
          const unsigned slot = critical_pos - 1;
          error = lodepng_chunk_append(&info->unknown_chunk_data[slot], &info->unknown_chunk_sizes[slot],
                                       chunk);
        }
      }
    }
    if (error) {
      state->last_error = error;
      break;
    }
    // An unknown chunk is taken over without its CRC being checked, as its
    // contents are never interpreted. Its presence must not switch off the
    // check of the chunks that follow: nearly every file carries such a chunk
    // early, and a damaged PLTE or IDAT after it would pass as intact.
    if (!settings->skip_crc_check && !unknown && lodepng_chunk_check_crc(chunk)) {
      state->last_error = kErrBadCrc;
      break;
    }
    if (!cursor->end_seen) cursor->chunk = pos + length + kChunkFrame;
  }
}

}  // namespace

unsigned image_size_overflows(unsigned w, unsigned h, const LodePNGColorMode* stored,
                              const LodePNGColorMode* raw) {
  const unsigned bpp_stored = lodepng_get_bpp(stored);
  const unsigned bpp_raw = lodepng_get_bpp(raw);
  const unsigned bpp = bpp_stored > bpp_raw ? bpp_stored : bpp_raw;
  unsigned pixels, bits, row, tail, total;
  if (!mul_ok(w, h, &pixels)) return 1;
  if (!mul_ok(pixels, 8, &bits)) return 1;
  if (!mul_ok(w / 8, bpp, &row)) return 1;
  // At most 7 * 64 + 7 for any valid mode; raw modes it could wrap for are
  // refused by color_convert before a size is computed from them.
  tail = ((w % 8) * bpp + 7) / 8;
  if (!add_ok(row, tail, &row)) return 1;
  if (!add_ok(row, 5, &row)) return 1;
  if (!mul_ok(row, h, &total)) return 1;
  return 0;
}

unsigned color_convert(unsigned char** out, unsigned w, unsigned h, LodePNGState* state) {
  daxo::CodecReportScope report(nullptr);
  return color_convert(out, w, h, state, pixel_read_options_from_settings(), report.get()->values);
}

unsigned color_convert(unsigned char** out, unsigned w, unsigned h, LodePNGState* state,
                       const PixelReadOptions& options, daxo::Published& report) {
  if (state->last_error) return state->last_error & 0xFF;
  LodePNGColorMode* raw = &state->raw_mode;
  const LodePNGColorMode* stored = &state->image_info.color_mode;
  if (state->decoder_settings.convert_color) {
    // The comparison of lodepng_convert: a raw mode that equals the stored
    // mode needs no conversion.
    if (!color_modes_match(raw, stored)) {
      // A raw mode outside the valid pairs has no defined pixel layout; for
      // RGB565 at 8 bits the converter would write 2 bytes into each 1-byte
      // pixel. Refuse them all before anything is allocated.
      if (check_color_mode_valid(raw->color_type, raw->bit_depth)) {
        state->last_error = kErrUnsupportedOutputMode;
        return state->last_error;
      }
      unsigned char* converted =
          static_cast<unsigned char*>(std::malloc(lodepng_get_raw_size(w, h, raw)));
      if (!converted) {
        state->last_error = kErrAlloc;
      } else {
        state->last_error = daxo::convert_pixels(converted, *out, raw, stored, w, h, options, report);
      }
      std::free(*out);
      *out = converted;
    }
  } else {
    state->last_error = lodepng_color_mode_copy(raw, stored);
  }
  return state->last_error & 0xFF;
}

namespace {

unsigned inspect_image(unsigned* w, unsigned* h, LodePNGState* state, const unsigned char* in,
                       unsigned insize, DecodeOptions* options) {
  options->palette_bytes = 0;
  daxo::Published& report = options->report->values;
  report.palette_bytes.put(0);
  if (!in || insize == 0) return fail(state, kErrEmptyInput);
  if (insize < 16 || (!options->container && insize < kPngHeaderSize)) return fail(state, kErrTruncatedHeader);

  LodePNGInfo* info = &state->image_info;
  lodepng_info_cleanup(info);
  lodepng_info_init(info);

  unsigned width = 0, height = 0;
  unsigned error = options->container ? read_container_header(state, in, insize, &width, &height, options)
                                      : inspect_png(&width, &height, state, in, options);
  if (w) *w = width;
  if (h) *h = height;
  if (error) return fail(state, error);

  options->report->put_info(*info);
  report.dc_w.put(width);
  options->height = height;
  report.dc_h.put(height);
  report.dc_bpp.put(lodepng_get_bpp(&info->color_mode));

  // Lowering to height - 1 is meaningless for an empty image (it would wrap
  // to "whole image"); such a header fails just below anyway.
  if (options->container && options->multi_block && options->line_block != kNoLimit && height != 0 &&
      options->line_block >= height) {
    options->line_block = height - 1;
    report.dc_indicated_line_block.put(options->line_block);
  }

  if (width == 0 || height == 0) return fail(state, kErrZeroSize);
  if (!options->container && !state->decoder_settings.skip_crc_check &&
      load_be32(in + 29) != lodepng_crc32(in + 12, 17))
    return fail(state, kErrBadCrc);
  if (info->compression_method != 0) return fail(state, kErrIllegalCompressionMethod);
  if (info->filter_method != 0) return fail(state, kErrIllegalFilterMethod);
  if (info->interlace_method > 1) return fail(state, kErrIllegalInterlaceMethod);
  return fail(state, check_color_mode_valid(info->color_mode.color_type, info->color_mode.bit_depth));
}

}  // namespace

}  // namespace daxo

using namespace daxo;

extern "C" unsigned lodepng_inspect(unsigned* w, unsigned* h, LodePNGState* state, const unsigned char* in,
                                    unsigned insize) {
  daxo::SettingsLock lock;
  DecodeOptions options = decode_options_from_settings();
  return daxo::inspect_with_options(w, h, state, in, insize, &options);
}

namespace daxo {

unsigned inspect_with_options(unsigned* w, unsigned* h, LodePNGState* state, const unsigned char* in,
                              unsigned insize, DecodeOptions* options) {
  CodecReportScope report(options->report);
  DecodeOptions run = *options;
  run.report = report.get();
  const unsigned error = inspect_image(w, h, state, in, insize, &run);
  run.report = options->report;
  *options = run;
  return error;
}

namespace {
void read_and_decode_reported(unsigned char** out, unsigned* w, unsigned* h, LodePNGState* state,
                              const unsigned char* in, unsigned insize, DecodeCursor* cursor,
                              DecodeOptions* options);
}  // namespace

void read_and_decode_image(unsigned char** out, unsigned* w, unsigned* h, LodePNGState* state,
                           const unsigned char* in, unsigned insize, DecodeCursor* cursor,
                           DecodeOptions* given) {
  daxo::CodecReportScope scope(given->report);
  DecodeOptions run = *given;
  run.report = scope.get();
  read_and_decode_reported(out, w, h, state, in, insize, cursor, &run);
  run.report = given->report;
  *given = run;
}

namespace {

void read_and_decode_reported(unsigned char** out, unsigned* w, unsigned* h, LodePNGState* state,
                              const unsigned char* in, unsigned insize, DecodeCursor* cursor,
                              DecodeOptions* options) {
  // A fresh start, so that nothing a caller's record held leaks in, even when
  // this decode stops at the header.
  cursor->chunk = kPngHeaderSize;
  cursor->end_seen = 0;
  cursor->payload_offset = 0;

  if (inspect_image(w, h, state, in, insize, options)) return;
  if (image_size_overflows(*w, *h, &state->image_info.color_mode, &state->raw_mode)) {
    state->last_error = kErrTooManyPixels;
    return;
  }
  *out = nullptr;
  IdatData compressed;
  ucvector_open(&compressed.gathered);

  if (options->container) {
    cursor->payload_offset = kContainerHeaderSize + options->palette_bytes;
    state->last_error =
        locate_container_data(&compressed.gathered, h, &state->image_info, in, insize, cursor, options);
    compressed.bytes = compressed.gathered.bytes;
    compressed.length = compressed.gathered.length;
  } else {
    read_png_chunks(state, &compressed, in, insize, cursor);
  }
  // Without any data (a PNG without IDAT, an empty container stream) the
  // decode ends without pixels, and that is not an error.
  if (state->last_error || compressed.length == 0) {
    ucvector_free(&compressed.gathered);
    return;
  }
  // A caller's hook reads the process-wide variables, so it finds what the
  // decode has recorded so far published.
  const LodePNGDecompressSettings& inflate = state->decoder_settings.inflate_settings;
  if (inflate.zlib_hook || inflate.inflate_hook) daxo::flush_codec(*options->report);
  bool converted = false;
  inflate_and_reconstruct(out, *w, *h, state, compressed.bytes, compressed.length, &compressed.gathered, *options,
                          &converted);
  if (converted) {
    options->report->values.palette_size.put(0);  // as the whole-image conversion leaves it
  } else {
    color_convert(out, *w, *h, state, options->pixels, options->report->values);
  }
}

}  // namespace

}  // namespace daxo

extern "C" {

unsigned lodepng_decode(unsigned char** out, unsigned* w, unsigned* h, LodePNGState* state,
                        const unsigned char* in, unsigned insize) {
  daxo::SettingsLock lock;
  *out = nullptr;
  unsigned width = 0, height = 0;
  DecodeCursor cursor;
  DecodeOptions options = decode_options_from_settings();
  read_and_decode_image(out, &width, &height, state, in, insize, &cursor, &options);
  if (w) *w = width;
  if (h) *h = height;
  return state->last_error;
}

unsigned lodepng_decode_memory(unsigned char** out, unsigned* w, unsigned* h, const unsigned char* in,
                               unsigned insize, LodePNGColorType colortype, unsigned bitdepth) {
  daxo::SettingsLock lock;
  LodePNGState state;
  lodepng_state_init(&state);
  state.raw_mode.color_type = colortype;
  state.raw_mode.bit_depth = bitdepth;
  unsigned error = lodepng_decode(out, w, h, &state, in, insize);
  lodepng_state_cleanup(&state);
  return error;
}

unsigned lodepng_decode32(unsigned char** out, unsigned* w, unsigned* h, const unsigned char* in,
                          unsigned insize) {
  return lodepng_decode_memory(out, w, h, in, insize, LCT_RGBA, 8);
}

unsigned lodepng_decode24(unsigned char** out, unsigned* w, unsigned* h, const unsigned char* in,
                          unsigned insize) {
  return lodepng_decode_memory(out, w, h, in, insize, LCT_RGB, 8);
}

}  // extern "C"
