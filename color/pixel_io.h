// libdaxo - writing single pixels of raw images in any color mode, and the
// layout-dispatched loops that every reader of pixels shares.
//
// A raw image is one continuous bit stream: no row padding, samples wider
// than 8 bits most significant byte first, sub-byte pixels packed from the
// most significant bit. visit_rgba8/visit_rgba16 pick the input layout once
// and then run one tight loop over a pixel range, handing every pixel to an
// inlined sink, so the conversions and the color statistics decode
// each layout (keys, palette range, RGB565 byte order) in exactly one place.
// Every function here expects a color mode accepted by check_color_mode_valid.
#ifndef DAXO_COLOR_PIXEL_IO_H
#define DAXO_COLOR_PIXEL_IO_H

#include <stddef.h>
#include <stdint.h>

#include "base/byte_order.h"
#include "color/color_mode.h"
#include "color/palette_tree.h"

namespace daxo {

/* Same type, depth, key (values only when present) and palette, a palette
   counted by palette_entries. The one comparison of color modes: the
   converter, the decoder and the encoder all skip conversion on it. */
bool color_modes_match(const LodePNGColorMode* a, const LodePNGColorMode* b);

/* The bits of a color key that samples are compared with: those of the bit
   depth. The PNG standard uses only these, so a tRNS value with bits set
   above the depth still keys the pixels that equal its low bits. */
inline unsigned key_bits(const LodePNGColorMode* mode) {
  return mode->bit_depth >= 16 ? 0xFFFFu : (1u << mode->bit_depth) - 1;
}

/* Palette entries that can be read: a mode without palette memory has none. */
inline unsigned palette_entries(const LodePNGColorMode* mode) {
  return mode->palette ? mode->palette_size : 0;
}

/* How a call reads its input pixels. The exported color functions fill it
   from the process-wide settings once, as they start, and hand it down. */
struct PixelReadOptions {
  /* RGB565 input arrives least significant byte first, channels blue first:
     only when it was decoded from a container for the display hardware
     (self_png_asicOrder exactly 1 and self_png_dc set). */
  bool rgb565_hardware_order;
};

/* The options as the process-wide settings give them now; the caller holds
   the settings lock. */
PixelReadOptions pixel_read_options_from_settings();

/* Reads value i of a buffer of n-bit values (n dividing 8): such a value
   never straddles a byte, so one shift and mask read it. */
inline unsigned read_packed_value(const unsigned char* in, size_t i, unsigned n) {
  const size_t pos = i * n;
  return (in[pos >> 3] >> (8 - n - static_cast<unsigned>(pos & 7))) & ((1u << n) - 1);
}

/* Stores value i of a buffer of n-bit values (n dividing 8). The first value
   of a byte assigns the whole byte, so the buffer needs no clearing and the
   unused tail bits of the last byte end up zero. */
inline void write_packed_value(unsigned char* out, size_t i, unsigned n, unsigned value) {
  size_t pos = i * n;
  unsigned shift = 8 - n - static_cast<unsigned>(pos & 7);
  unsigned char bits = static_cast<unsigned char>((value & ((1u << n) - 1)) << shift);
  if ((pos & 7) == 0)
    out[pos >> 3] = bits;
  else
    out[pos >> 3] |= bits;
}

/* 0, or 82 when a palette output has no entry for the color. */
unsigned write_pixel_rgba8(unsigned char* out, size_t i, const LodePNGColorMode* mode,
                           const palette_tree* tree, unsigned char r, unsigned char g,
                           unsigned char b, unsigned char a);
void write_pixel_rgba16(unsigned char* out, size_t i, const LodePNGColorMode* mode,
                        unsigned short r, unsigned short g, unsigned short b, unsigned short a);

namespace pixels {

/* How the 5- and 6-bit fields of RGB565 input widen to 8 bits: the bulk
   reader repeats the top bits into the low ones (full range, 31 -> 255); the
   color statistics and the 16-bit reader leave the low bits zero. */
enum class Widen565 { kRepeatTopBits, kZeroLowBits };

/* The byte order is a template argument so that each order gets its own
   loop instead of a test per pixel. */
template <bool kHardware, class Sink>
bool visit_rgb565(const unsigned char* in, size_t begin, size_t end, bool with_alpha, bool repeat,
                  Sink&& sink) {
  const size_t step = with_alpha ? 3 : 2;
  // f * 8 + f / 4 is f << 3 | f >> 2: the top bits fit the three free ones.
  const unsigned keep5 = repeat ? 7 : 0, keep6 = repeat ? 3 : 0;
  for (size_t i = begin; i < end; ++i) {
    const unsigned char* p = in + step * i;
    unsigned v = kHardware ? load_le16(p) : load_be16(p);
    unsigned hi = v >> 11, mid = (v >> 5) & 63, lo = v & 31;
    unsigned char h8 = static_cast<unsigned char>(hi << 3 | ((hi >> 2) & keep5));
    unsigned char m8 = static_cast<unsigned char>(mid << 2 | ((mid >> 4) & keep6));
    unsigned char l8 = static_cast<unsigned char>(lo << 3 | ((lo >> 2) & keep5));
    unsigned char alpha = with_alpha ? p[2] : 255;
    // Hardware-order input stays blue first through the conversion.
    bool go_on = kHardware ? sink(i, l8, m8, h8, alpha) : sink(i, h8, m8, l8, alpha);
    if (!go_on) return false;
  }
  return true;
}

/* Calls sink(i, r, g, b, a) for pixels begin..end-1 in 8-bit form; stops
   early and returns false when the sink returns false. */
template <class Sink>
bool visit_rgba8(const unsigned char* in, size_t begin, size_t end, const LodePNGColorMode* mode,
                 const PixelReadOptions& options, Widen565 widen, Sink&& sink) {
  const unsigned depth = mode->bit_depth;
  const bool key = mode->key_present != 0;
  const unsigned bits = key_bits(mode);
  const unsigned kr = mode->key_red & bits, kg = mode->key_green & bits, kb = mode->key_blue & bits;
  switch (mode->color_type) {
    case LCT_GREY:
      if (depth == 8 && !key) {
        for (size_t i = begin; i < end; ++i) {
          if (!sink(i, in[i], in[i], in[i], 255)) return false;
        }
      } else if (depth == 8) {
        for (size_t i = begin; i < end; ++i) {
          unsigned char v = in[i];
          if (!sink(i, v, v, v, static_cast<unsigned char>(v == kr ? 0 : 255))) return false;
        }
      } else if (depth == 16) {
        for (size_t i = begin; i < end; ++i) {
          const unsigned char* p = in + 2 * i;
          bool transparent = key && load_be16(p) == kr;
          if (!sink(i, p[0], p[0], p[0], static_cast<unsigned char>(transparent ? 0 : 255)))
            return false;
        }
      } else if (depth >= 1 && depth < 8) {
        const unsigned top = (1u << depth) - 1;
        unsigned char scaled[128];
        for (unsigned v = 0; v <= top; ++v) scaled[v] = static_cast<unsigned char>(v * 255 / top);
        for (size_t i = begin; i < end; ++i) {
          unsigned v = read_packed_value(in, i, depth);
          unsigned char s = scaled[v];
          if (!sink(i, s, s, s, static_cast<unsigned char>(key && v == kr ? 0 : 255))) return false;
        }
      }
      return true;
    case LCT_RGB:
      if (depth == 8 && !key) {
        for (size_t i = begin; i < end; ++i) {
          const unsigned char* p = in + 3 * i;
          if (!sink(i, p[0], p[1], p[2], 255)) return false;
        }
      } else if (depth == 8) {
        for (size_t i = begin; i < end; ++i) {
          const unsigned char* p = in + 3 * i;
          bool transparent = p[0] == kr && p[1] == kg && p[2] == kb;
          if (!sink(i, p[0], p[1], p[2], static_cast<unsigned char>(transparent ? 0 : 255)))
            return false;
        }
      } else if (depth == 16) {
        for (size_t i = begin; i < end; ++i) {
          const unsigned char* p = in + 6 * i;
          bool transparent = key && load_be16(p) == kr && load_be16(p + 2) == kg && load_be16(p + 4) == kb;
          if (!sink(i, p[0], p[2], p[4], static_cast<unsigned char>(transparent ? 0 : 255)))
            return false;
        }
      }
      return true;
    case LCT_PALETTE: {
      const unsigned entries = palette_entries(mode);
      const unsigned char* palette = mode->palette;
      for (size_t i = begin; i < end; ++i) {
        unsigned index = depth == 8 ? in[i] : read_packed_value(in, i, depth);
        if (index < entries) {
          const unsigned char* e = palette + 4 * index;
          if (!sink(i, e[0], e[1], e[2], e[3])) return false;
        } else if (!sink(i, 0, 0, 0, 255)) {
          return false;
        }
      }
      return true;
    }
    case LCT_GREY_ALPHA: {
      const size_t step = depth == 16 ? 4 : 2, alpha_at = depth == 16 ? 2 : 1;
      for (size_t i = begin; i < end; ++i) {
        const unsigned char* p = in + step * i;
        if (!sink(i, p[0], p[0], p[0], p[alpha_at])) return false;
      }
      return true;
    }
    case LCT_RGBA: {
      const size_t sample = depth == 16 ? 2 : 1;
      for (size_t i = begin; i < end; ++i) {
        const unsigned char* p = in + 4 * sample * i;
        if (!sink(i, p[0], p[sample], p[2 * sample], p[3 * sample])) return false;
      }
      return true;
    }
    case LCT_RGB565:
    case LCT_RGB565A: {
      const bool with_alpha = mode->color_type == LCT_RGB565A;
      const bool repeat = widen == Widen565::kRepeatTopBits;
      if (options.rgb565_hardware_order)
        return visit_rgb565<true>(in, begin, end, with_alpha, repeat, sink);
      return visit_rgb565<false>(in, begin, end, with_alpha, repeat, sink);
    }
    default:
      return true;
  }
}

/* Calls sink(i, r, g, b, a) with 16-bit channels. 16-bit modes are read as
   stored (alpha 0 or 65535 by the key); any other mode is read in 8-bit form
   and widened by 257, so its two bytes are always equal. */
template <class Sink>
bool visit_rgba16(const unsigned char* in, size_t begin, size_t end, const LodePNGColorMode* mode,
                  const PixelReadOptions& options, Sink&& sink) {
  const bool key = mode->key_present != 0;
  const unsigned bits = key_bits(mode);
  const unsigned kr = mode->key_red & bits, kg = mode->key_green & bits, kb = mode->key_blue & bits;
  if (mode->bit_depth != 16 || mode->color_type == LCT_RGB565) {
    return visit_rgba8(
        in, begin, end, mode, options, Widen565::kZeroLowBits,
        [&](size_t i, unsigned char r, unsigned char g, unsigned char b, unsigned char a) {
          return sink(i, static_cast<unsigned short>(r * 257u),
                      static_cast<unsigned short>(g * 257u), static_cast<unsigned short>(b * 257u),
                      static_cast<unsigned short>(a * 257u));
        });
  }
  switch (mode->color_type) {
    case LCT_GREY:
      for (size_t i = begin; i < end; ++i) {
        unsigned v = load_be16(in + 2 * i);
        unsigned short s = static_cast<unsigned short>(v);
        if (!sink(i, s, s, s, static_cast<unsigned short>(key && v == kr ? 0 : 65535)))
          return false;
      }
      return true;
    case LCT_RGB:
      for (size_t i = begin; i < end; ++i) {
        const unsigned char* p = in + 6 * i;
        unsigned r = load_be16(p), g = load_be16(p + 2), b = load_be16(p + 4);
        bool transparent = key && r == kr && g == kg && b == kb;
        if (!sink(i, static_cast<unsigned short>(r), static_cast<unsigned short>(g),
                  static_cast<unsigned short>(b),
                  static_cast<unsigned short>(transparent ? 0 : 65535)))
          return false;
      }
      return true;
    case LCT_GREY_ALPHA:
      for (size_t i = begin; i < end; ++i) {
        const unsigned char* p = in + 4 * i;
        unsigned short v = static_cast<unsigned short>(load_be16(p));
        if (!sink(i, v, v, v, static_cast<unsigned short>(load_be16(p + 2)))) return false;
      }
      return true;
    case LCT_RGBA:
      for (size_t i = begin; i < end; ++i) {
        const unsigned char* p = in + 8 * i;
        if (!sink(i, static_cast<unsigned short>(load_be16(p)), static_cast<unsigned short>(load_be16(p + 2)),
                  static_cast<unsigned short>(load_be16(p + 4)),
                  static_cast<unsigned short>(load_be16(p + 6))))
          return false;
      }
      return true;
    default:
      return true;
  }
}

}  // namespace pixels

}  // namespace daxo

#endif
