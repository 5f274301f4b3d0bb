// libdaxo - what an image needs (color, alpha or a key, bits per channel,
// distinct colors) and the smallest PNG color mode that holds it exactly.
//
// The main scan drops each question as soon as it is answered and ends when
// all are. A key is proposed by the first fully
// transparent pixel and withdrawn by anything a single key cannot express,
// and because an opaque pixel of the key color may precede the key's first
// appearance, a kept key is checked once more over the whole image.
// The key is held in 16-bit form throughout (an 8-bit v as v * 257), which is
// how the profile reports it, so a profile can keep collecting over images.
#include "color/color_profile.h"
#include "color/color_choice.h"

#include <stdint.h>

#include "base/error_codes.h"
#include "base/settings_lock.h"
#include "color/palette_tree.h"
#include "color/pixel_io.h"

namespace daxo {

namespace {

using pixels::visit_rgba16;
using pixels::visit_rgba8;
using pixels::Widen565;

// scale widens a channel to the profile's 16-bit key form, opaque is the
// largest alpha of the channel width. True when the pixel forced alpha.
bool alpha_test(LodePNGColorProfile* p, unsigned r, unsigned g, unsigned b, unsigned a,
                unsigned scale, unsigned opaque, bool* alpha_done) {
  const bool match =
      r * scale == p->key_red16 && g * scale == p->key_green16 && b * scale == p->key_blue16;
  if ((a != opaque && a != 0) || (a == 0 && p->use_key && !match) ||
      (a == opaque && p->use_key && match)) {
    p->needs_alpha = 1;
    p->use_key = 0;
    *alpha_done = true;
    return true;
  }
  if (a == 0 && !p->needs_alpha && !p->use_key) {
    p->use_key = 1;
    p->key_red16 = static_cast<uint16_t>(r * scale);
    p->key_green16 = static_cast<uint16_t>(g * scale);
    p->key_blue16 = static_cast<uint16_t>(b * scale);
  }
  return false;
}

unsigned bits_for_value(unsigned char v) {
  if (v == 0 || v == 255) return 1;
  if (v % 85 == 0) return 2;
  if (v % 17 == 0) return 4;
  return 8;
}

void raise_bits(LodePNGColorProfile* p, unsigned bits) {
  if (p->channel_bits < bits) p->channel_bits = bits;
}

}  // namespace

}  // namespace daxo

using namespace daxo;

extern "C" {

void lodepng_color_profile_init(LodePNGColorProfile* profile) {
  profile->is_colored = 0;
  profile->use_key = 0;
  profile->key_red16 = 0;
  profile->key_green16 = 0;
  profile->key_blue16 = 0;
  profile->needs_alpha = 0;
  profile->color_count = 0;
  profile->channel_bits = 1;
}

unsigned lodepng_get_color_profile(LodePNGColorProfile* profile, const unsigned char* image,
                                   unsigned w, unsigned h, const LodePNGColorMode* mode) {
  daxo::SettingsLock lock;
  return daxo::color_profile_with(profile, image, w, h, mode, pixel_read_options_from_settings());
}

unsigned lodepng_auto_choose_color(LodePNGColorMode* mode_out, const unsigned char* image,
                                   unsigned w, unsigned h, const LodePNGColorMode* mode_in) {
  daxo::SettingsLock lock;
  return daxo::auto_choose_color_with(mode_out, image, w, h, mode_in, pixel_read_options_from_settings());
}

}  // extern "C"

unsigned daxo::color_profile_with(LodePNGColorProfile* profile, const unsigned char* image, unsigned w,
                                  unsigned h, const LodePNGColorMode* mode, const PixelReadOptions& options) {
  // The pixel readers trust the mode's layout; refuse what they cannot read
  // and images whose size the 32-bit buffer arithmetic cannot express.
  if (check_color_mode_valid(mode->color_type, mode->bit_depth)) return kErrConversionUnsupported;
  const uint64_t pixels = uint64_t(w) * h;
  const unsigned bpp = lodepng_get_bpp(mode);
  if (pixels > UINT32_MAX || (pixels * bpp + 7) / 8 > UINT32_MAX || pixels * bpp > SIZE_MAX)
    return kErrTooManyPixels;
  const size_t count = static_cast<size_t>(pixels);

  LodePNGColorProfile* p = profile;
  bool colored_done = lodepng_is_greyscale_type(mode) != 0;
  bool alpha_done = lodepng_can_have_alpha(mode) == 0;
  bool bits_done = bpp == 1;
  bool colors_done = false;
  const unsigned color_limit = bpp == 1 ? 2 : bpp == 2 ? 4 : bpp == 4 ? 16 : bpp > 8 ? 257 : 256;

  bool sixteen = false;
  if (mode->bit_depth == 16) {
    visit_rgba16(
        image, 0, count, mode, options,
        [&](size_t, unsigned short r, unsigned short g, unsigned short b, unsigned short a) {
          sixteen = (r >> 8) != (r & 255) || (g >> 8) != (g & 255) || (b >> 8) != (b & 255) ||
                    (a >> 8) != (a & 255);
          return !sixteen;
        });
  }

  if (sixteen) {
    p->channel_bits = 16;
    visit_rgba16(
        image, 0, count, mode, options,
        [&](size_t, unsigned short r, unsigned short g, unsigned short b, unsigned short a) {
          if (!colored_done && (r != g || r != b)) {
            p->is_colored = 1;
            colored_done = true;
          }
          if (!alpha_done) alpha_test(p, r, g, b, a, 1, 65535, &alpha_done);
          return !(alpha_done && colored_done);
        });
    if (p->use_key && !p->needs_alpha) {
      visit_rgba16(
          image, 0, count, mode, options,
          [&](size_t, unsigned short r, unsigned short g, unsigned short b, unsigned short a) {
            if (a != 0 && r == p->key_red16 && g == p->key_green16 && b == p->key_blue16) {
              p->needs_alpha = 1;
              p->use_key = 0;
              return false;
            }
            return true;
          });
    }
    return 0;
  }

  palette_tree seen;
  palette_tree_init(&seen);
  unsigned error = 0;
  visit_rgba8(image, 0, count, mode, options, Widen565::kZeroLowBits,
              [&](size_t, unsigned char r, unsigned char g, unsigned char b, unsigned char a) {
                if (!bits_done && p->channel_bits < 8) raise_bits(p, bits_for_value(r));
                bits_done = p->channel_bits >= bpp;

                if (!colored_done && (r != g || r != b)) {
                  p->is_colored = 1;
                  colored_done = true;
                  raise_bits(p, 8);
                }

                if (!alpha_done && alpha_test(p, r, g, b, a, 257, 255, &alpha_done))
                  raise_bits(p, 8);

                if (!colors_done) {
                  if (palette_tree_find(&seen, r, g, b, a) < 0) {
                    error = palette_tree_add(&seen, r, g, b, a, p->color_count);
                    if (error) return false;
                    if (p->color_count < 256) {
                      unsigned char* c = p->first_colors + 4 * p->color_count;
                      c[0] = r;
                      c[1] = g;
                      c[2] = b;
                      c[3] = a;
                    }
                    ++p->color_count;
                  }
                  colors_done = p->color_count >= color_limit;
                }
                return !(alpha_done && colors_done && colored_done && bits_done);
              });
  palette_tree_free(&seen);
  if (error) return error;

  if (p->use_key && !p->needs_alpha) {
    visit_rgba8(image, 0, count, mode, options, Widen565::kZeroLowBits,
                [&](size_t, unsigned char r, unsigned char g, unsigned char b, unsigned char a) {
                  if (a != 0 && r * 257u == p->key_red16 && g * 257u == p->key_green16 &&
                      b * 257u == p->key_blue16) {
                    p->needs_alpha = 1;
                    p->use_key = 0;
                    raise_bits(p, 8);
                    return false;
                  }
                  return true;
                });
  }
  return 0;
}

unsigned daxo::auto_choose_color_with(LodePNGColorMode* mode_out, const unsigned char* image, unsigned w,
                                      unsigned h, const LodePNGColorMode* mode_in,
                                      const PixelReadOptions& options) {
  LodePNGColorProfile prof;
  lodepng_color_profile_init(&prof);
  unsigned error = color_profile_with(&prof, image, w, h, mode_in, options);
  if (error) return error;
  mode_out->key_present = 0;

  const uint64_t pixels = uint64_t(w) * h;
  // A key costs a tRNS chunk; for a tiny image an alpha channel is no larger.
  if (prof.use_key && pixels <= 16) {
    prof.use_key = 0;
    prof.needs_alpha = 1;
    if (prof.channel_bits < 8) prof.channel_bits = 8;
  }

  const unsigned n = prof.color_count;
  const unsigned palette_bits = n <= 2 ? 1 : n <= 4 ? 2 : n <= 16 ? 4 : 8;
  bool use_palette = n <= 256 && prof.channel_bits <= 8;
  if (pixels < uint64_t(2) * n) use_palette = false;  // the palette would outweigh the pixels
  if (!prof.is_colored && prof.channel_bits <= palette_bits)
    use_palette = false;  // grey is smaller

  if (use_palette) {
    lodepng_palette_clear(mode_out);
    for (unsigned i = 0; i < n && !error; ++i) {
      const unsigned char* c = prof.first_colors + 4 * i;
      error = lodepng_palette_add(mode_out, c[0], c[1], c[2], c[3]);
    }
    mode_out->color_type = LCT_PALETTE;
    mode_out->bit_depth = palette_bits;
    if (error) return error;
    // An input palette that already fits keeps the caller's index order.
    if (mode_in->color_type == LCT_PALETTE && palette_entries(mode_in) >= mode_out->palette_size &&
        mode_in->bit_depth == mode_out->bit_depth && mode_in != mode_out)
      return lodepng_color_mode_copy(mode_out, mode_in);
    return 0;
  }

  mode_out->bit_depth = prof.channel_bits;
  if (prof.needs_alpha)
    mode_out->color_type = prof.is_colored ? LCT_RGBA : LCT_GREY_ALPHA;
  else
    mode_out->color_type = prof.is_colored ? LCT_RGB : LCT_GREY;
  if (prof.use_key) {
    const unsigned mask = (1u << mode_out->bit_depth) - 1;
    mode_out->key_red = prof.key_red16 & mask;
    mode_out->key_green = prof.key_green16 & mask;
    mode_out->key_blue = prof.key_blue16 & mask;
    mode_out->key_present = 1;
  }
  return 0;
}

