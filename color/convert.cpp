// libdaxo - whole-image conversion between color modes, including RGB565 with
// error diffusion and the hand-over of an input palette to the encoder.
//
// The bulk paths (into RGB565, RGB565 with alpha, RGBA 8 and RGB 8, and the
// display's grey 8 and grey-with-alpha 8) run one inlined loop per input
// layout; the rest goes pixel by pixel through 8-bit (or, between two 16-bit
// modes, 16-bit) RGBA.
//
// Error diffusion keeps the caller's input intact. Every error is a channel's
// dropped low bits, so it is >= 0 and every addition is too; limiting each sum
// to 255 therefore equals limiting the total once, and a pixel's value is
// min(input + additions from the row above + addition from the left, 255).
// The row above's additions sit in one small buffer, the next row's in
// another: at most 1 + 2 per channel (errors <= 7), so bytes suffice.
#include "color/convert.h"
#include "color/convert_pixels.h"

#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include "base/cpu_features.h"
#include "base/error_codes.h"
#include "base/settings_lock.h"
#include "color/palette_tree.h"
#include "color/pixel_io.h"
#include "color/rgb565_pack.h"
#include "color/rgba8_rows.h"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define DAXO_CONVERT_X86 1
#endif

namespace daxo {

namespace {

using pixels::visit_rgba16;
using pixels::visit_rgba8;
using pixels::Widen565;

// Pixel count and both buffer sizes must be representable as the 32-bit
// sizes the caller allocated by; a wrapped product would describe a smaller
// buffer than w x h pixels need. Sub-byte pixels are addressed by bit
// position, so the bit count must fit size_t as well (it binds on 32-bit
// targets only).
bool sizes_fit(unsigned w, unsigned h, const LodePNGColorMode* a, const LodePNGColorMode* b,
               size_t* count) {
  uint64_t n = uint64_t(w) * h;
  if (n > UINT32_MAX) return false;
  const LodePNGColorMode* modes[2] = {a, b};
  for (const LodePNGColorMode* mode : modes) {
    uint64_t bits = n * lodepng_get_bpp(mode);
    if ((bits + 7) / 8 > UINT32_MAX || bits > SIZE_MAX) return false;
  }
  *count = static_cast<size_t>(n);
  return true;
}

template <bool kAlpha, unsigned kChannels, bool kKey>
void diffuse_rows(unsigned char* out, const unsigned char* in, size_t rows, size_t w,
                  const LodePNGColorMode* mode, unsigned char* above, unsigned char* below) {
  const unsigned bits = key_bits(mode);
  const unsigned kr = mode->key_red & bits, kg = mode->key_green & bits, kb = mode->key_blue & bits;
  const unsigned char* p = in;
  unsigned char* o = out;
  for (size_t y = 0; y < rows; ++y) {
    // Column x is slot x + 1 of both buffers. A pixel's additions to the row
    // below are gathered in registers: when pixel x is done, column x - 1 has
    // everything it will get (from x - 2, x - 1 and x), so each slot is
    // written once and never cleared or read back. Pixel 0's below-left share
    // lands in slot 0 and the last pixel's below-right share is dropped,
    // which is the diffusion's skipping of neighbours outside the row.
    const unsigned char* add = above + 3;
    unsigned char* done = below;
    unsigned carry_r = 0, carry_g = 0, carry_b = 0;
    unsigned prev_r = 0, prev_g = 0, prev_b = 0;  // column x - 1 so far
    unsigned cur_r = 0, cur_g = 0, cur_b = 0;     // column x so far
    for (size_t x = 0; x < w; ++x, p += kChannels, o += kAlpha ? 3 : 2, add += 3, done += 3) {
      unsigned r = p[0] + add[0] + carry_r;
      unsigned g = p[1] + add[1] + carry_g;
      unsigned b = p[2] + add[2] + carry_b;
      r = r > 255 ? 255 : r;
      g = g > 255 ? 255 : g;
      b = b > 255 ? 255 : b;
      const unsigned er = r & 7, eg = g & 3, eb = b & 7;
      carry_r = er * 7 / 16;
      carry_g = eg * 7 / 16;
      carry_b = eb * 7 / 16;
      done[0] = static_cast<unsigned char>(prev_r + er * 3 / 16);
      done[1] = static_cast<unsigned char>(prev_g + eg * 3 / 16);
      done[2] = static_cast<unsigned char>(prev_b + eb * 3 / 16);
      prev_r = cur_r + er * 5 / 16;
      prev_g = cur_g + eg * 5 / 16;
      prev_b = cur_b + eb * 5 / 16;
      cur_r = er / 16;
      cur_g = eg / 16;
      cur_b = eb / 16;
      store_be16(o, pack_rgb565(r, g, b));
      if (kAlpha) {
        if (kChannels == 4)
          o[2] = p[3];
        else
          // The key names a color of the image as stored: a keyed pixel
          // stays transparent whatever its neighbours diffused into it.
          o[2] = kKey && p[0] == kr && p[1] == kg && p[2] == kb ? 0 : 255;
      }
    }
    done[0] = static_cast<unsigned char>(prev_r);
    done[1] = static_cast<unsigned char>(prev_g);
    done[2] = static_cast<unsigned char>(prev_b);
    unsigned char* swap = above;
    above = below;
    below = swap;
  }
}

template <bool kAlpha, unsigned kChannels>
unsigned diffuse_to_rgb565(unsigned char* out, const unsigned char* in, size_t count, unsigned w,
                           const LodePNGColorMode* mode) {
  // w + 1 slots a row: slot 0 takes the first pixel's below-left share.
  const size_t slots = (size_t(w) + 1) * 3;
  if (slots / 3 != size_t(w) + 1 || slots > SIZE_MAX / 2) return kErrAlloc;
  unsigned char* buffers = static_cast<unsigned char*>(malloc(2 * slots));
  if (!buffers) return kErrAlloc;
  memset(buffers, 0, slots);  // the first row receives nothing from above
  const size_t rows = count / w;
  if (kAlpha && kChannels == 3 && mode->key_present)
    diffuse_rows<kAlpha, kChannels, true>(out, in, rows, w, mode, buffers, buffers + slots);
  else
    diffuse_rows<kAlpha, kChannels, false>(out, in, rows, w, mode, buffers, buffers + slots);
  free(buffers);
  return 0;
}

template <bool kAlpha>
unsigned to_rgb565(unsigned char* out, size_t count, const unsigned char* in,
                   const LodePNGColorMode* mode_in, unsigned w, const PixelReadOptions& options) {
  constexpr size_t kOut = kAlpha ? 3 : 2;
  const unsigned type = mode_in->color_type;
  if (type == LCT_RGB565 || type == LCT_RGB565A) {
    // Already RGB565: the two bytes pass in whatever order they arrived.
    const size_t step = type == LCT_RGB565A ? 3 : 2;
    for (size_t i = 0; i < count; ++i, in += step, out += kOut) {
      out[0] = in[0];
      out[1] = in[1];
      if (kAlpha) out[2] = step == 3 ? in[2] : 255;
    }
    return 0;
  }
  if (mode_in->bit_depth == 8 && type == LCT_RGB)
    return diffuse_to_rgb565<kAlpha, 3>(out, in, count, w, mode_in);
  if (mode_in->bit_depth == 8 && type == LCT_RGBA)
    return diffuse_to_rgb565<kAlpha, 4>(out, in, count, w, mode_in);
  const unsigned depth = mode_in->bit_depth;
  if (type == LCT_PALETTE && (depth == 8 || depth == 4 || depth == 2 || depth == 1)) {
    // Palette pixels are packed on their own, never diffused, so each index
    // has one output: build all 256 once, indices past the palette as
    // opaque black, and copy the entry per pixel.
    unsigned char table[256 * kOut];
    const unsigned entries = palette_entries(mode_in) < 256 ? palette_entries(mode_in) : 256;
    for (unsigned k = 0; k < 256; ++k) {
      unsigned char* t = table + kOut * k;
      if (k < entries) {
        const unsigned char* e = mode_in->palette + 4 * k;
        store_be16(t, pack_rgb565(e[0], e[1], e[2]));
        if (kAlpha) t[2] = e[3];
      } else {
        store_be16(t, 0);
        if (kAlpha) t[2] = 255;
      }
    }
    if (depth == 8) {
      for (size_t i = 0; i < count; ++i) memcpy(out + kOut * i, table + kOut * size_t(in[i]), kOut);
    } else {
      for (size_t i = 0; i < count; ++i)
        memcpy(out + kOut * i, table + kOut * size_t(read_packed_value(in, i, depth)), kOut);
    }
    return 0;
  }
  visit_rgba8(in, 0, count, mode_in, options, Widen565::kRepeatTopBits,
              [out](size_t i, unsigned char r, unsigned char g, unsigned char b, unsigned char a) {
                unsigned char* o = out + kOut * i;
                store_be16(o, pack_rgb565(r, g, b));
                if (kAlpha) o[2] = a;
                return true;
              });
  return 0;
}

// Into RGB565 (2 bytes a pixel) or RGB565 with alpha (3 bytes), always in
// standard byte order.
unsigned convert_to_rgb565(unsigned char* out, size_t count, bool with_alpha, const unsigned char* in,
                           const LodePNGColorMode* mode_in, unsigned w, const PixelReadOptions& options) {
  if (count == 0) return 0;
  return with_alpha ? to_rgb565<true>(out, count, in, mode_in, w, options)
                    : to_rgb565<false>(out, count, in, mode_in, w, options);
}

#ifdef DAXO_CONVERT_X86
// RGB to RGBA four pixels at a time with a byte shuffle, where the CPU has
// one (checked once at run time). A load takes 16 bytes, 12 of them the four
// pixels, so it stays inside the input while two more pixels follow. Returns
// the pixels done.
__attribute__((target("ssse3"))) size_t rgb_to_rgba_ssse3(unsigned char* out, const unsigned char* in,
                                                          size_t count) {
  const __m128i spread = _mm_setr_epi8(0, 1, 2, -1, 3, 4, 5, -1, 6, 7, 8, -1, 9, 10, 11, -1);
  const __m128i alpha = _mm_set1_epi32(static_cast<int>(0xFF000000u));  // byte 3 of each pixel
  size_t i = 0;
  for (; i + 6 <= count; i += 4) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + 3 * i));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 4 * i), _mm_or_si128(_mm_shuffle_epi8(v, spread), alpha));
  }
  return i;
}

bool cpu_has_ssse3() {
  static const bool has = daxo::cpu_features().ssse3;
  return has;
}
#endif

}  // namespace

// The common decodes into RGBA 8, each a plain loop of byte moves with no
// per-pixel call; they give the bytes visit_rgba8 gives for these layouts.
bool rgba8_rows_supported(const LodePNGColorMode* mode) {
  if (mode->bit_depth != 8) return false;
  switch (mode->color_type) {
    case LCT_RGB:
    case LCT_GREY: return !mode->key_present;
    case LCT_GREY_ALPHA:
    case LCT_PALETTE: return true;
    default: return false;
  }
}

void rgba8_rows_init(Rgba8Rows* rows, const LodePNGColorMode* mode) {
  rows->mode = mode;
  if (mode->color_type != LCT_PALETTE) return;
  // Every index a pixel can hold, those past the palette as opaque black.
  unsigned char* colors = rows->colors;
  const unsigned entries = palette_entries(mode) < 256 ? palette_entries(mode) : 256;
  if (entries) memcpy(colors, mode->palette, size_t(entries) * 4);
  static const unsigned char kOpaqueBlack[4] = {0, 0, 0, 255};
  for (unsigned k = entries; k < 256; ++k) memcpy(colors + 4 * k, kOpaqueBlack, 4);
}

const char* rgba8_rows_rgb_path() {
#ifdef DAXO_CONVERT_X86
  if (cpu_has_ssse3()) return "ssse3";
#endif
  return "portable";
}

// Where a pixel is written as a 4-byte copy whose last byte is then set, the
// copy reads one byte past the pixel, so the last pixel is written apart.
void rgba8_rows_convert(const Rgba8Rows* rows, unsigned char* out, const unsigned char* in, size_t count) {
  if (count == 0) return;
  switch (rows->mode->color_type) {
    case LCT_RGB: {
      size_t i = 0;
#ifdef DAXO_CONVERT_X86
      if (cpu_has_ssse3()) i = rgb_to_rgba_ssse3(out, in, count);
#endif
      for (; i + 1 < count; ++i) {
        memcpy(out + 4 * i, in + 3 * i, 4);
        out[4 * i + 3] = 255;
      }
      memcpy(out + 4 * i, in + 3 * i, 3);
      out[4 * i + 3] = 255;
      return;
    }
    case LCT_GREY:
      for (size_t i = 0; i < count; ++i) {
        const unsigned char v = in[i];
        unsigned char* o = out + 4 * i;
        o[0] = v, o[1] = v, o[2] = v, o[3] = 255;
      }
      return;
    case LCT_GREY_ALPHA:
      for (size_t i = 0; i < count; ++i) {
        const unsigned char v = in[2 * i], a = in[2 * i + 1];
        unsigned char* o = out + 4 * i;
        o[0] = v, o[1] = v, o[2] = v, o[3] = a;
      }
      return;
    default: {
      // Four lookups at a time, each color moved as one word.
      const unsigned char* colors = rows->colors;
      size_t i = 0;
      for (; i + 4 <= count; i += 4) {
        uint32_t c[4];
        for (size_t k = 0; k < 4; ++k) memcpy(&c[k], colors + 4 * size_t(in[i + k]), 4);
        memcpy(out + 4 * i, c, 16);
      }
      for (; i < count; ++i) memcpy(out + 4 * i, colors + 4 * size_t(in[i]), 4);
      return;
    }
  }
}

namespace {

bool fast_to_rgba8(unsigned char* out, size_t count, const unsigned char* in, const LodePNGColorMode* mode) {
  if (rgba8_rows_supported(mode)) {
    Rgba8Rows rows;
    rgba8_rows_init(&rows, mode);
    rgba8_rows_convert(&rows, out, in, count);
    return true;
  }
  const unsigned depth = mode->bit_depth;
  if (mode->color_type == LCT_PALETTE && (depth == 4 || depth == 2 || depth == 1)) {
    Rgba8Rows rows;
    rgba8_rows_init(&rows, mode);
    for (size_t i = 0; i < count; ++i)
      memcpy(out + 4 * i, rows.colors + 4 * size_t(read_packed_value(in, i, depth)), 4);
    return true;
  }
  return false;
}

template <bool kAlpha>
void to_rgba8(unsigned char* out, size_t count, const unsigned char* in,
              const LodePNGColorMode* mode_in, const PixelReadOptions& options) {
  constexpr size_t kOut = kAlpha ? 4 : 3;
  // The same layout with only key or palette differing reads back byte for byte.
  if (mode_in->bit_depth == 8 && mode_in->color_type == (kAlpha ? LCT_RGBA : LCT_RGB)) {
    memcpy(out, in, count * kOut);
    return;
  }
  if (kAlpha && fast_to_rgba8(out, count, in, mode_in)) return;
  visit_rgba8(in, 0, count, mode_in, options, Widen565::kRepeatTopBits,
              [out](size_t i, unsigned char r, unsigned char g, unsigned char b, unsigned char a) {
                unsigned char* o = out + kOut * i;
                o[0] = r;
                o[1] = g;
                o[2] = b;
                if (kAlpha) o[3] = a;
                return true;
              });
}

void convert_to_rgba8(unsigned char* out, size_t count, bool with_alpha, const unsigned char* in,
                      const LodePNGColorMode* mode_in, const PixelReadOptions& options) {
  if (count == 0) return;
  if (with_alpha)
    to_rgba8<true>(out, count, in, mode_in, options);
  else
    to_rgba8<false>(out, count, in, mode_in, options);
}

bool is_rgb565_type(LodePNGColorType type) { return type == LCT_RGB565 || type == LCT_RGB565A; }

}  // namespace

}  // namespace daxo

using namespace daxo;

extern "C" unsigned lodepng_convert(unsigned char* out, const unsigned char* in,
                                    const LodePNGColorMode* mode_out,
                                    const LodePNGColorMode* mode_in, unsigned w, unsigned h) {
  daxo::SettingsLock lock;
  daxo::PublishScope report(nullptr);
  return daxo::convert_pixels(out, in, mode_out, mode_in, w, h, pixel_read_options_from_settings(),
                              *report.get());
}

unsigned daxo::convert_pixels(unsigned char* out, const unsigned char* in, const LodePNGColorMode* mode_out,
                              const LodePNGColorMode* mode_in, unsigned w, unsigned h,
                              const PixelReadOptions& options, Published& report) {
  if (color_modes_match(mode_out, mode_in)) {
    unsigned size = lodepng_get_raw_size(w, h, mode_in);
    if (size) memcpy(out, in, size);
    return 0;
  }
  // Beyond a plain copy, a pair the layouts do not cover would make the
  // readers and writers step outside buffers sized by the modes' own bpp.
  if (check_color_mode_valid(mode_out->color_type, mode_out->bit_depth) ||
      check_color_mode_valid(mode_in->color_type, mode_in->bit_depth))
    return kErrConversionUnsupported;
  size_t count = 0;
  if (!sizes_fit(w, h, mode_in, mode_out, &count)) return kErrTooManyPixels;

  report.palette_size.put(0);
  palette_tree tree;
  palette_tree_init(&tree);
  if (mode_out->color_type == LCT_PALETTE) {
    const LodePNGColorMode* source = palette_entries(mode_out) ? mode_out : mode_in;
    // Indices keep their values whatever their width, and the palette is
    // handed on with them: without it an image of 1, 2 or 4 bits per index
    // would reach the display with no colours at all.
    if (source == mode_in && mode_in->color_type == LCT_PALETTE &&
        (mode_in->bit_depth == mode_out->bit_depth || mode_out->bit_depth == 8)) {
      if (mode_in->bit_depth == mode_out->bit_depth) {
        size_t size = lodepng_get_raw_size(w, h, mode_in);
        if (size) memcpy(out, in, size);
      } else {
        for (size_t i = 0; i < count; ++i) out[i] = static_cast<unsigned char>(read_packed_value(in, i, mode_in->bit_depth));
      }
      // g_palette has room for 256 entries, the most an index can address.
      unsigned entries = palette_entries(mode_in);
      if (entries > 256) entries = 256;
      report.put_palette(mode_in->palette, uint32_t(entries) * 4);
      report.palette_size.put(static_cast<uint16_t>(entries));
      return 0;
    }
    unsigned entries = palette_entries(source);
    const unsigned addressable = 1u << mode_out->bit_depth;
    if (entries > addressable) entries = addressable;
    for (unsigned i = 0; i < entries; ++i) {
      const unsigned char* e = source->palette + 4 * i;
      unsigned error = palette_tree_add(&tree, e[0], e[1], e[2], e[3], i);
      if (error) {
        palette_tree_free(&tree);
        return error;
      }
    }
  }

  unsigned error = 0;
  if (mode_out->bit_depth == 16 && mode_in->bit_depth == 16 &&
      !is_rgb565_type(mode_out->color_type) && !is_rgb565_type(mode_in->color_type)) {
    visit_rgba16(
        in, 0, count, mode_in, options,
        [&](size_t i, unsigned short r, unsigned short g, unsigned short b, unsigned short a) {
          write_pixel_rgba16(out, i, mode_out, r, g, b, a);
          return true;
        });
  } else if (mode_out->color_type == LCT_RGB565A) {
    error = convert_to_rgb565(out, count, true, in, mode_in, w, options);
  } else if (mode_out->color_type == LCT_RGB565) {
    error = convert_to_rgb565(out, count, false, in, mode_in, w, options);
  } else if (mode_out->color_type == LCT_RGBA && mode_out->bit_depth == 8) {
    convert_to_rgba8(out, count, true, in, mode_in, options);
  } else if (mode_out->color_type == LCT_RGB && mode_out->bit_depth == 8) {
    convert_to_rgba8(out, count, false, in, mode_in, options);
  } else if (mode_out->color_type == LCT_GREY && mode_out->bit_depth == 8) {
    // The display's grey formats, inlined; the same bytes write_pixel_rgba8 makes.
    visit_rgba8(in, 0, count, mode_in, options, Widen565::kZeroLowBits,
                [out](size_t i, unsigned char r, unsigned char g, unsigned char b, unsigned char) {
                  out[i] = static_cast<unsigned char>((unsigned(r) + g + b) / 3);
                  return true;
                });
  } else if (mode_out->color_type == LCT_GREY_ALPHA && mode_out->bit_depth == 8) {
    visit_rgba8(in, 0, count, mode_in, options, Widen565::kZeroLowBits,
                [out](size_t i, unsigned char r, unsigned char, unsigned char, unsigned char a) {
                  out[2 * i] = r;
                  out[2 * i + 1] = a;
                  return true;
                });
  } else {
    visit_rgba8(in, 0, count, mode_in, options, Widen565::kZeroLowBits,
                [&](size_t i, unsigned char r, unsigned char g, unsigned char b, unsigned char a) {
                  error = write_pixel_rgba8(out, i, mode_out, &tree, r, g, b, a);
                  return error == 0;
                });
  }
  palette_tree_free(&tree);
  return error;
}
