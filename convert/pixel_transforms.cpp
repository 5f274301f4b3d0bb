// libdaxo - background, premultiplied alpha, grey and the display's pixels
// from 8-bit RGBA.
//
// RGB565 under the service's diffusion goes through the codec's own
// converter, so an image the options leave unchanged gets the service's
// values; the other dithers come from color/dither.h and are told how the
// panel widens its channels.
#include "convert/pixel_transforms.h"

#include <stdlib.h>


#include "base/error_codes.h"
#include "base/malloc_ptr.h"
#include "color/color_mode.h"
#include "color/convert_pixels.h"
#include "color/dither.h"

namespace daxo {

namespace {

// Adding 127 before the division rounds to the nearest value: c 200 at alpha 128 over 0 gives
// (25600 + 127) / 255 = 100. Alpha 255 returns c and alpha 0 returns bg exactly, and the result
// cannot pass 255, so the cast loses nothing.
unsigned char blend(unsigned c, unsigned a, unsigned bg) {
  return static_cast<unsigned char>((c * a + bg * (255 - a) + 127) / 255);
}

// DAXO_DITHER_SERVICE never gets here, since rgba_to_display sends it to service_rgb565; a value
// other than the two named ones means no dithering.
DitherMode dither_mode(int32_t dither) {
  return dither == DAXO_DITHER_ORDERED           ? DitherMode::kOrdered
         : dither == DAXO_DITHER_FLOYD_STEINBERG ? DitherMode::kFloydSteinberg
                                                 : DitherMode::kNone;
}

// The service's diffusion: the converter from RGBA 8 to RGB565 (with
// alpha), whose output is most significant byte first.
unsigned service_rgb565(const unsigned char* rgba, unsigned w, unsigned h, bool alpha, uint16_t* values,
                        unsigned char* alphas) {
  LodePNGColorMode in, out;
  lodepng_color_mode_init(&in);
  lodepng_color_mode_init(&out);
  in.color_type = LCT_RGBA;
  in.bit_depth = 8;
  // The bit depth here counts the whole pixel, 16 or 24 bits, and must agree with `step`, which
  // sizes the buffer and walks it.
  out.color_type = alpha ? LCT_RGB565A : LCT_RGB565;
  out.bit_depth = alpha ? 24 : 16;
  const size_t step = alpha ? 3 : 2, pixels = size_t(w) * h;
  MallocPtr<unsigned char> standard(static_cast<unsigned char*>(malloc(pixels * step)));
  if (!standard) return error_codes::kErrAlloc;
  Published unused;  // a palette is all the converter records, and RGB565 has none
  const unsigned error = convert_pixels(standard.get(), rgba, &out, &in, w, h, PixelReadOptions{false}, unused);
  if (error) return error;
  for (size_t i = 0; i < pixels; ++i) {
    // Joins the two bytes high first, so F8 00 becomes 0xF800; rgba_to_display later writes that
    // value out as 00 F8.
    values[i] = static_cast<uint16_t>(standard.get()[step * i] << 8 | standard.get()[step * i + 1]);
    if (alpha) alphas[i] = standard.get()[step * i + 2];
  }
  return 0;
}

}  // namespace

void swap_red_blue(const unsigned char* from, unsigned char* to, size_t pixels) {
  for (size_t i = 0; i < 4 * pixels; i += 4) {
    // Red is saved before to[i] is overwritten; without that, an in-place swap would lose it.
    const unsigned char r = from[i];
    to[i] = from[i + 2], to[i + 1] = from[i + 1], to[i + 2] = r, to[i + 3] = from[i + 3];
  }
}

void flatten_rgba(unsigned char* rgba, size_t pixels, uint32_t rgb) {
  const unsigned bg[3] = {rgb >> 16 & 255, rgb >> 8 & 255, rgb & 255};
  for (size_t i = 0; i < pixels; ++i, rgba += 4) {
    const unsigned a = rgba[3];
    for (int c = 0; c < 3; ++c) rgba[c] = blend(rgba[c], a, bg[c]);
    // The image is opaque from here on, so flattening it again changes nothing.
    rgba[3] = 255;
  }
}

// Alpha itself stays as it was, so a second pass would darken the colours again. A fully
// transparent pixel becomes black: (0 + 127) / 255 is 0.
void premultiply_rgba(unsigned char* rgba, size_t pixels) {
  for (size_t i = 0; i < pixels; ++i, rgba += 4) {
    const unsigned a = rgba[3];
    for (int c = 0; c < 3; ++c) rgba[c] = static_cast<unsigned char>((rgba[c] * a + 127) / 255);
  }
}

// Pure red (255, 0, 0) gives 76 by luma, 85 by the average, and 255 in the service's mode with
// alpha. The luma weights add up to 1000, so white stays 255.
unsigned char grey_of(unsigned r, unsigned g, unsigned b, int32_t mode, bool with_alpha) {
  if (mode == DAXO_GREY_LUMA) return static_cast<unsigned char>((299 * r + 587 * g + 114 * b + 500) / 1000);
  if (mode == DAXO_GREY_SERVICE && with_alpha) return static_cast<unsigned char>(r);
  return static_cast<unsigned char>((r + g + b) / 3);
}

unsigned rgba_to_display(const unsigned char* rgba, unsigned w, unsigned h, const FormatInfo& format,
                         int32_t dither, int32_t expand, int32_t grey, unsigned char* out) {
  const size_t pixels = size_t(w) * h;
  const unsigned type = format.color_type;
  if (type == LCT_RGB565 || type == LCT_RGB565A) {
    const bool alpha = type == LCT_RGB565A;
    // The extra byte keeps the request above zero for an empty image, where malloc may return null
    // and be taken for a failure.
    uint16_t* values = static_cast<uint16_t*>(malloc(pixels * sizeof(uint16_t) + 1));
    unsigned char* alphas = static_cast<unsigned char*>(malloc(pixels + 1));
    unsigned error = values && alphas ? 0 : error_codes::kErrAlloc;
    if (!error && dither == DAXO_DITHER_SERVICE) {
      error = service_rgb565(rgba, w, h, alpha, values, alphas);
    } else if (!error) {
      const PanelExpand panel = expand == DAXO_EXPAND_ZERO ? PanelExpand::kZero : PanelExpand::kReplicate;
      error = dither_rgb565(rgba, 4, w, h, dither_mode(dither), panel, values);
      // The ditherer fills only the colour values, so alpha is copied across undithered.
      for (size_t i = 0; !error && i < pixels; ++i) alphas[i] = rgba[4 * i + 3];
    }
    for (size_t i = 0; !error && i < pixels; ++i, out += alpha ? 3 : 2) {
      out[0] = static_cast<unsigned char>(values[i]);
      out[1] = static_cast<unsigned char>(values[i] >> 8);
      if (alpha) out[2] = alphas[i];
    }
    // Both buffers are released here on success and failure alike; free accepts the null of a
    // failed allocation.
    free(values);
    free(alphas);
    return error;
  }
  for (size_t i = 0; i < pixels; ++i, rgba += 4) {
    switch (type) {
      case LCT_RGB:
      case LCT_RGBA:
        out[0] = rgba[2], out[1] = rgba[1], out[2] = rgba[0];
        if (type == LCT_RGBA) out[3] = rgba[3];
        out += type == LCT_RGBA ? 4 : 3;
        break;
      // Every remaining type is written as grey, so a palette format must be handled before this
      // call, as convert_transformed does.
      default: {
        const bool alpha = type == LCT_GREY_ALPHA;
        *out++ = grey_of(rgba[0], rgba[1], rgba[2], grey, alpha);
        if (alpha) *out++ = rgba[3];
        break;
      }
    }
  }
  return 0;
}

}  // namespace daxo
