// libdaxo - daxo_render_rgba: what the display shows for an output of the
// conversion service or of daxo_convert, as 8-bit RGBA.
//
// The type word tells container (codes 1, 2) or raw pixels (4, 5) and the
// size. A container is decoded to the pixels it stores, which are in the
// display's order (RGB565 least significant byte first, 8-bit colour blue
// first, palette entries blue, green, red, alpha). Raw pixels carry no format
// name: the family of the options' format and the type code's alpha mark
// give it, and the length must then match the rows as the options lay them
// out; without a matching family the bytes per pixel follow from the length
// of unpadded rows. RGB565 channels widen as the panel widens them: high bits
// repeated in the low ones, or zeros.
#include <stdlib.h>
#include <string.h>

#include "base/error_codes.h"
#include "codec/codec_report.h"
#include "codec/decode_cursor.h"
#include "codec/decode_options.h"
#include "codec/decoder_internal.h"
#include "codec/state.h"
#include "codec/state_init.h"
#include "convert/daxo_options.h"
#include "convert/format_table.h"
#include "convert/last_error.h"
#include "convert/options_record.h"
#include "convert/pixel_transforms.h"
#include "convert/png2daxo.h"
#include "convert/raw_layout.h"
#include "convert/stage_settings.h"
#include "convert/type_word.h"

namespace daxo {
namespace {

constexpr const char kLengthMismatch[] = "raw pixels whose length fits neither the format nor the type word's size";

struct Pixels {
  const unsigned char* bytes = nullptr;  // the first row
  size_t stride = 0;                     // bytes from one row to the next
  const daxo::FormatInfo* format = nullptr;
  bool swapped = false;                  // RGB565 values most significant byte first
  const unsigned char* palette = nullptr;  // red, green, blue, alpha
  uint32_t entries = 0;
};

unsigned char widen5(unsigned v, bool zero) { return static_cast<unsigned char>(zero ? v << 3 : v << 3 | v >> 2); }
unsigned char widen6(unsigned v, bool zero) { return static_cast<unsigned char>(zero ? v << 2 : v << 2 | v >> 4); }

void render(const Pixels& px, uint32_t width, uint32_t height, bool zero, unsigned char* out) {
  const unsigned type = px.format->color_type;
  const unsigned bpp = px.format->bytes_per_pixel;
  for (uint32_t y = 0; y < height; ++y) {
    const unsigned char* p = px.bytes + y * px.stride;
    for (uint32_t x = 0; x < width; ++x, p += bpp, out += 4) {
      switch (type) {
        case LCT_RGB565:
        case LCT_RGB565A: {
          const unsigned v = px.swapped ? unsigned(p[0]) << 8 | p[1] : unsigned(p[1]) << 8 | p[0];
          out[0] = widen5(v >> 11, zero);
          out[1] = widen6((v >> 5) & 63, zero);
          out[2] = widen5(v & 31, zero);
          out[3] = type == LCT_RGB565A ? p[2] : 255;
          break;
        }
        case LCT_RGB:
        case LCT_RGBA:
          out[0] = p[2], out[1] = p[1], out[2] = p[0];
          out[3] = type == LCT_RGBA ? p[3] : 255;
          break;
        case LCT_GREY:
        case LCT_GREY_ALPHA:
          out[0] = out[1] = out[2] = p[0];
          out[3] = type == LCT_GREY_ALPHA ? p[1] : 255;
          break;
        default:
          // An index past the palette shows as the converter shows it: opaque black.
          if (p[0] < px.entries) {
            memcpy(out, px.palette + 4 * size_t(p[0]), 4);
          } else {
            out[0] = out[1] = out[2] = 0;
            out[3] = 255;
          }
          break;
      }
    }
  }
}

// Letters that name a format's family: RGB565 and RGB888 with their twins,
// the two greys, the palette. 0 for a name of none.
size_t family_letters(const char* name) {
  if (strncmp(name, "RGB565", 6) == 0 || strncmp(name, "RGB888", 6) == 0) return 6;
  if (strncmp(name, "RGB_GREY", 8) == 0) return 8;
  return strcmp(name, "RGB_PAL") == 0 ? 7 : 0;
}

// The raw format: the options' family with the code's alpha mark when the
// length fits its rows, else the one format whose unpadded rows fit.
bool raw_pixels(const unsigned char* data, size_t length, uint32_t code, uint32_t width, uint32_t height,
                const daxo::Options& options, Pixels* px, daxo::Verdict* verdict) {
  const bool marked = code == 5;
  const size_t payload = length - kTypeWordBytes;
  const size_t letters = family_letters(options.name);
  const daxo::FormatInfo* family = nullptr;
  for (const daxo::FormatInfo& f : daxo::kFormats) {
    if (letters && family_letters(f.name) == letters && strncmp(f.name, options.name, letters) == 0 &&
        (strchr(f.name, 'A') != nullptr) == marked)
      family = &f;
  }
  const uint32_t align = options.record.row_align;
  if (family && daxo::raw_row_bytes(width, family->bytes_per_pixel, align) * height == payload) {
    px->format = family;
    px->stride = size_t(daxo::raw_row_bytes(width, family->bytes_per_pixel, align));
  } else {
    const uint64_t pixels = uint64_t(width) * height;
    if (pixels && payload % pixels == 0 && payload / pixels <= 4)
      px->format = daxo::format_for_raw_pixels(unsigned(payload / pixels), marked);
    if (!px->format) return refuse(verdict, DAXO_REASON_CORRUPT_INPUT, kLengthMismatch);
    px->stride = size_t(width) * px->format->bytes_per_pixel;
  }
  px->bytes = data + kTypeWordBytes;
  px->swapped = options.record.swap != 0;
  if (px->format->color_type == LCT_PALETTE && !px->palette)
    return refuse(verdict, DAXO_REASON_BAD_OPTIONS, "raw RGB_PAL needs its palette (daxo_palette)");
  return true;
}

}  // namespace
}  // namespace daxo

extern "C" uint32_t daxo_render_rgba(const unsigned char* converted, size_t length, const daxo_options* options,
                                     const unsigned char* palette, uint32_t entries, unsigned char** rgba,
                                     uint32_t* width, uint32_t* height) {
  if (rgba) *rgba = nullptr;
  if (width) *width = 0;
  if (height) *height = 0;
  daxo::Verdict verdict;
  daxo::Options read;
  const char* given_name = daxo::given_format(options);
  auto finish = [&]() {
    daxo::record_verdict(verdict, given_name);
    return verdict.reason;
  };
  if (!rgba || !width || !height) {
    daxo::refuse(&verdict, DAXO_REASON_BAD_OPTIONS, "rgba, width and height must not be null");
    return finish();
  }
  // Without a record the format follows from the output alone.
  if (options) {
    if (!daxo::read_options(options, &read, &verdict)) return finish();
  } else {
    daxo_options_init(&read.record);
    memset(read.name, 0, sizeof read.name);
  }
  if (!converted || length < daxo::kTypeWordBytes) {
    daxo::refuse(&verdict, DAXO_REASON_CORRUPT_INPUT, "shorter than the type word");
    return finish();
  }
  const daxo::TypeWord word = daxo::read_type_word(converted);
  const uint32_t code = word.code, w = word.width, h = word.height;

  daxo::Pixels px;
  px.palette = palette;
  px.entries = palette ? (entries < 256 ? entries : 256) : 0;
  unsigned char* decoded = nullptr;
  unsigned char container_palette[1024];
  bool ok = true;
  if (code == 4 || code == 5) {
    ok = daxo::raw_pixels(converted, length, code, w, h, read, &px, &verdict);
  } else if (code == 1 || code == 2) {
    // The service's decode of a container, on records of its own.
    const daxo::StageSettings settings = daxo::service_stage_settings(0);
    daxo::DecodeOptions decode = settings.decode;
    decode.container = true;
    decode.pixels = daxo::PixelReadOptions{settings.asic_order == 1};
    daxo::CodecReport report;
    decode.report = &report;
    LodePNGState state;
    daxo::state_init_with(&state, settings.auto_color, settings.window);
    state.decoder_settings.convert_color = 0;
    state.decoder_settings.read_text = 0;
    unsigned dw = 0, dh = 0;
    const size_t container = length - daxo::kTypeWordBytes;
    unsigned error = daxo::error_codes::kErrTooManyPixels;
    if (container <= UINT32_MAX) {
      daxo::DecodeCursor cursor;
      daxo::read_and_decode_image(&decoded, &dw, &dh, &state, converted + daxo::kTypeWordBytes, unsigned(container),
                                  &cursor, &decode);
      error = state.last_error;
    }
    const LodePNGColorMode& mode = state.image_info.color_mode;
    if (error) {
      verdict.error = error;
      ok = daxo::refuse(&verdict,
                        error == daxo::error_codes::kErrAlloc ? DAXO_REASON_OUT_OF_MEMORY : DAXO_REASON_CORRUPT_INPUT);
    } else if (!decoded || dw != w || dh != h) {
      ok = daxo::refuse(&verdict, DAXO_REASON_CORRUPT_INPUT, "the container's size is not the type word's");
    } else if (!(px.format = daxo::format_for_color_type(mode.color_type)) ||
               px.format->bit_depth != mode.bit_depth) {
      ok = daxo::refuse(&verdict, DAXO_REASON_CORRUPT_INPUT, "the container holds no format of the display");
    } else {
      px.bytes = decoded;
      px.stride = size_t(w) * px.format->bytes_per_pixel;
      if (mode.color_type == LCT_PALETTE) {
        px.entries = mode.palette && mode.palette_size ? (mode.palette_size < 256 ? mode.palette_size : 256) : 0;
        daxo::swap_red_blue(mode.palette, container_palette, px.entries);
        px.palette = container_palette;
      }
    }
    lodepng_state_cleanup(&state);
  } else {
    ok = daxo::refuse(&verdict, DAXO_REASON_CORRUPT_INPUT, "the type word's code is none of 1, 2, 4, 5");
  }

  if (ok) {
    const size_t bytes = size_t(w) * h * 4;
    unsigned char* out = static_cast<unsigned char*>(malloc(bytes ? bytes : 1));
    if (!out) {
      daxo::refuse(&verdict, DAXO_REASON_OUT_OF_MEMORY);
    } else {
      daxo::render(px, w, h, read.record.expand == DAXO_EXPAND_ZERO, out);
      *rgba = out;
      *width = w;
      *height = h;
    }
  }
  free(decoded);
  return finish();
}
