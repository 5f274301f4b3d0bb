// libdaxo - scanline reconstruction: inflate the gathered compressed data,
// check its size, undo the filters (codec/unfilter.cpp), drop sub-byte row
// padding and put Adam7 passes back together (codec/adam7.cpp), giving the
// packed pixels of the stored color mode. A decode into RGBA 8 from a mode
// that converts row by row goes through codec/decode_in_output.cpp instead.
#include "codec/reconstruct.h"

#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include "base/checked_math.h"
#include "base/error_codes.h"
#include "codec/adam7.h"
#include "codec/decode_in_output.h"
#include "codec/unfilter.h"
#include "stream/zlib_decompress.h"

namespace daxo {

namespace {

// Empty rows may come with null pointers, which memmove does not accept.
inline void move_bytes(void* dst, const void* src, size_t n) {
  if (n) memmove(dst, src, n);
}

uint64_t packed_size(uint64_t w, uint64_t h, uint64_t bpp) {
  const uint64_t pixels = w * h;
  return (pixels / 8) * bpp + ((pixels % 8) * bpp + 7) / 8;
}

}  // namespace

uint64_t filtered_data_size(unsigned w, unsigned h, const LodePNGColorMode* mode) {
  const uint64_t bpp = lodepng_get_bpp(mode);
  return h * ((w / 8) * bpp + 1 + ((w & 7) * bpp + 7) / 8);
}


unsigned reconstruct_scanlines(unsigned char* out, unsigned char* in, unsigned w, unsigned h,
                               const LodePNGInfo* info, uint32_t group_rows) {
  const unsigned bpp = lodepng_get_bpp(&info->color_mode);
  if (bpp == 0) return kErrIllegalColorType;
  // The output is left exactly as if it had been zeroed first: bytes no step
  // writes, and the rows after a bad filter type, read as zero.
  const uint64_t rawsize = packed_size(w, h, bpp);

  if (info->interlace_method != 1) {
    const uint64_t linebits = uint64_t{w} * bpp;
    if (bpp < 8 && linebits % 8 != 0) {
      const uint64_t linebytes = (linebits + 7) / 8;
      const unsigned error = unfilter_rows(in, in, w, h, bpp, group_rows);
      if (error) {
        memset(out, 0, rawsize);
        return error;
      }
      strip_row_padding(out, in, static_cast<unsigned>(linebits), static_cast<unsigned>(linebytes * 8), h);
      return 0;
    }
    uint64_t rows_done;
    const unsigned error = unfilter_rows_counted(out, in, w, h, bpp, group_rows, &rows_done);
    if (error) {
      const uint64_t linebytes = linebits / 8;
      memset(out + rows_done * linebytes, 0, (h - rows_done) * linebytes);
    }
    return error;
  }

  unsigned passw[7], passh[7], filter_passstart[8], padded_passstart[8], passstart[8];
  if (!adam7_pass_geometry(passw, passh, filter_passstart, padded_passstart, passstart, w, h, bpp))
    return kErrTooManyPixels;
  for (int i = 0; i < 7; ++i) {
    if (passh[i] == 0) continue;
    const unsigned error =
        unfilter_rows(in + padded_passstart[i], in + filter_passstart[i], passw[i], passh[i], bpp, group_rows);
    if (error) {
      memset(out, 0, rawsize);
      return error;
    }
    if (bpp < 8) {
      const uint64_t linebits = uint64_t{passw[i]} * bpp;
      strip_row_padding(in + passstart[i], in + padded_passstart[i], static_cast<unsigned>(linebits),
                        static_cast<unsigned>((linebits + 7) / 8 * 8), passh[i]);
    }
  }
  if (bpp < 8) memset(out, 0, rawsize);  // pixels are ORed in bit by bit
  deinterlace_adam7(out, in, w, h, bpp);
  return 0;
}

void inflate_and_reconstruct(unsigned char** out, unsigned w, unsigned h, LodePNGState* state,
                             const unsigned char* compressed, unsigned compressed_size, ucvector* owner,
                             const DecodeOptions& options, bool* converted) {
  *out = nullptr;
  if (converted) *converted = false;
  const LodePNGInfo* info = &state->image_info;
  const unsigned bpp = lodepng_get_bpp(&info->color_mode);
  unsigned error = 0;

  uint64_t expected = 0;
  if (info->interlace_method == 1) {
    unsigned passw[7], passh[7], filter_passstart[8], padded_passstart[8], passstart[8];
    if (adam7_pass_geometry(passw, passh, filter_passstart, padded_passstart, passstart, w, h, bpp)) {
      expected = filter_passstart[7];
    } else {
      error = kErrTooManyPixels;
    }
  } else {
    expected = filtered_data_size(w, h, &info->color_mode);
    if (!fits_u32(expected)) error = kErrTooManyPixels;
  }
  const uint64_t rawsize = packed_size(w, h, bpp);
  if (!fits_u32(rawsize)) error = kErrTooManyPixels;

  // Reserve what the image needs, but never more than the compressed data
  // could possibly inflate to (a deflate code of 1 bit for a length symbol
  // and 1 for a distance produce 258 bytes from 2 bits: at most 1032 bytes a
  // byte), so a tiny file declaring a huge image cannot make us allocate it.
  const uint64_t reachable = uint64_t{compressed_size} * 1032u + 1024u;
  const LodePNGDecompressSettings& inflate_settings = state->decoder_settings.inflate_settings;
  const bool hooked = inflate_settings.zlib_hook || inflate_settings.inflate_hook;
  const bool filterless = options.rows_filterless();

  // The output buffer has the RGBA image's size, as the conversion's own
  // has; it holds the packed pixels, which are smaller, only after a bad
  // filter type. The ring of rows is a buffer apart: the output's size
  // stays what callers and the allocator have always seen.
  const uint64_t ring64 = 3 * (uint64_t{w} * bpp / 8);
  const bool by_rows = !error && !filterless && converted && ring64 <= SIZE_MAX && converts_rows_to_rgba8(state);
  // Without a hook the inflater fills a caller's buffer of max_output bytes
  // in place and never moves it, so the scanlines can lie in the output.
  uint64_t base = 0;
  if (by_rows && !hooked && scanlines_fit_in_output(w, h, expected, reachable, info, &base)) {
    state->last_error = decode_in_output(out, w, h, info, compressed, compressed_size, owner, inflate_settings,
                                         options, expected, base, converted);
    return;
  }

  ucvector scanlines;
  ucvector_open(&scanlines);
  const uint64_t reserve = expected < reachable ? expected : reachable;
  // Exactly that: the growth step's 128 KiB would be most of a small image's
  // memory traffic.
  if (!error && !ucvector_reserve_exact(&scanlines, static_cast<unsigned>(reserve ? reserve : 1))) error = kErrAlloc;
  if (!error) {
    // Bounded by the declared size: more would be error 91 anyway, and a
    // stream that inflates far beyond it must not take the memory first.
    // The inflater takes a pre-sized buffer's room from the length it is
    // handed, so the reservation is passed as that length: it then fills the
    // buffer in place instead of allocating and growing one of its own. A
    // hook is handed an empty buffer: its length is 0.
    if (!hooked) scanlines.length = scanlines.capacity;
    error = decompress_zlib_data_bounded(&scanlines.bytes, &scanlines.length, compressed, compressed_size,
                                         &inflate_settings, options.inflate_options(static_cast<unsigned>(expected)));
  }
  if (filterless) expected = expected >= h ? expected - h : 0;
  if (!error && scanlines.length != expected) error = kErrDecompressedSize;
  // Without filter bytes the rows are the packed pixels themselves; a state
  // that also claims Adam7 could leave fewer bytes than the image holds.
  if (!error && filterless && expected < rawsize) error = kErrDecompressedSize;
  ucvector_free(owner);

  if (by_rows && !error) {
    *out = static_cast<unsigned char*>(malloc(lodepng_get_raw_size(w, h, &state->raw_mode)));
    unsigned char* ring = *out ? static_cast<unsigned char*>(malloc(static_cast<size_t>(ring64))) : nullptr;
    if (!ring) {
      free(*out);
      *out = nullptr;
      error = kErrAlloc;
    } else {
      error = unfilter_and_convert_rows(*out, ring, scanlines.bytes, w, h, info, options.group_rows());
      free(ring);
      if (!error) *converted = true;
    }
  } else {
    if (!error) {
      *out = static_cast<unsigned char*>(malloc(rawsize ? rawsize : 1));
      if (!*out) error = kErrAlloc;
    }
    if (!error) {
      if (filterless) {
        move_bytes(*out, scanlines.bytes, rawsize);
      } else {
        error = reconstruct_scanlines(*out, scanlines.bytes, w, h, info, options.group_rows());
      }
    }
  }
  ucvector_free(&scanlines);
  state->last_error = error;
}

void inflate_and_reconstruct(unsigned char** out, unsigned w, unsigned h, LodePNGState* state,
                             ucvector* compressed, const DecodeOptions& options) {
  inflate_and_reconstruct(out, w, h, state, compressed->bytes, compressed->length, compressed, options, nullptr);
}

}  // namespace daxo
