// daxo tool - the pixel options, applied to a PNG before the conversion.
//
// The decoded image is RGBA 8. Whether the rewritten PNG carries alpha
// follows the library's own alpha test (palette, alpha channel or a tRNS
// key), so the service's switch between RGB565 and RGB565A decides as it
// would have for the original file. The rewritten PNG is stored, not
// compressed: it is read back at once, and filtering or deflating it would
// only cost time.
#include "tools/pixel_options.h"

#include <cstdlib>
#include <cstring>

#include "base/byte_order.h"
#include "base/checked_math.h"
#include "codec/decoder.h"
#include "codec/encoder.h"
#include "codec/png_signature.h"
#include "color/rgb565.h"
#include "convert/type_word.h"
#include "tools/codec_calls.h"
#include "tools/quantize.h"

using namespace daxo;

namespace daxo_tool {

const char kPixelOptionsHelp[] =
    "  --dither diffusion|ordered|none\n"
    "                how RGB565 and RGB565A drop the low bits: diffusion spreads\n"
    "                them to the neighbours (default), ordered uses an 8 x 8\n"
    "                threshold pattern, none rounds every pixel to its nearest\n"
    "                RGB565 value so flat colors stay flat\n"
    "  --background RRGGBB\n"
    "                flatten alpha onto this color (hex), for RGB565, RGB888,\n"
    "                RGB_GREY and RGB_PAL\n"
    "  --quantize[=N]\n"
    "                build a palette of at most N colors (2-256, default 256)\n"
    "                by median cut and map the image to it with error diffusion;\n"
    "                lets RGB_PAL convert any image\n"
    "  --swap        raw RGB565/RGB565A only: each 16-bit pixel value most\n"
    "                significant byte first, for panels that take big-endian data\n"
    "  with --raw -f RGB_PAL the palette is written beside OUT as OUT.pal: one\n"
    "  entry per index, 4 bytes each: blue, green, red, alpha\n";

namespace {

constexpr unsigned kServiceSizeLimit = 2048;

std::string upper(std::string s) {
  for (char& c : s)
    if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
  return s;
}

bool is_png(const std::vector<unsigned char>& data) {
  return daxo::has_png_signature(data.data(), data.size());
}

bool is_rgb565_name(const std::string& name) { return name == "RGB565" || name == "RGB565A"; }

int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

bool parse_color(std::string text, unsigned char* rgb) {
  if (!text.empty() && text[0] == '#') text.erase(0, 1);
  if (text.size() != 6) return false;
  for (int k = 0; k < 3; ++k) {
    const int hi = hex_digit(text[2 * k]), lo = hex_digit(text[2 * k + 1]);
    if (hi < 0 || lo < 0) return false;
    rgb[k] = static_cast<unsigned char>(hi * 16 + lo);
  }
  return true;
}

struct Image {
  std::vector<unsigned char> rgba;
  unsigned w = 0, h = 0;
  bool counts_as_alpha = false;  // what the service's alpha switch sees
  bool palette = false;
};

// False when the file is not a PNG the service would take; the caller then
// hands the input over unchanged.
bool decode_image(const std::vector<unsigned char>& png, Image* image) {
  DecodedImage decoded;
  if (decode_rgba(png, &decoded, kServiceSizeLimit) || !decoded.width || !decoded.height) return false;
  image->rgba.swap(decoded.rgba);
  image->w = decoded.width;
  image->h = decoded.height;
  image->palette = decoded.color_type == LCT_PALETTE;
  image->counts_as_alpha = image->palette || (decoded.color_type & 4) != 0 || decoded.color_key;
  return true;
}

// Writes 8-bit pixels of `type` as a stored PNG, exactly that mode; a
// palette mode carries its entries (PLTE and tRNS).
bool encode_stored(const unsigned char* pixels, unsigned w, unsigned h, LodePNGColorType type,
                   const std::vector<unsigned char>& palette, std::vector<unsigned char>* png) {
  PngWriting how;
  how.stored = true;
  how.palette = palette;
  return encode_png(pixels, w, h, type, 8, png, how) == 0;
}

// Over an opaque background the result is opaque: c a + bg (255 - a), rounded.
void flatten(Image* image, const unsigned char* bg) {
  for (size_t i = 0; i < image->rgba.size(); i += 4) {
    unsigned char* p = &image->rgba[i];
    const unsigned a = p[3];
    for (int c = 0; c < 3; ++c) p[c] = static_cast<unsigned char>((p[c] * a + bg[c] * (255 - a) + 127) / 255);
    p[3] = 255;
  }
  image->counts_as_alpha = false;
}

// The 5-bit value whose display form (f << 3 | f >> 2) is nearest to v, put
// back as the 8-bit value the library truncates to it (low bits zero).
unsigned char nearest5(unsigned v) {
  unsigned best = 0, best_d = 256;
  for (unsigned f = 0; f < 32; ++f) {
    const unsigned shown = f << 3 | f >> 2, d = shown > v ? shown - v : v - shown;
    if (d < best_d) best_d = d, best = f;
  }
  return static_cast<unsigned char>(best << 3);
}

unsigned char nearest6(unsigned v) {
  unsigned best = 0, best_d = 256;
  for (unsigned m = 0; m < 64; ++m) {
    const unsigned shown = m << 2 | m >> 4, d = shown > v ? shown - v : v - shown;
    if (d < best_d) best_d = d, best = m;
  }
  return static_cast<unsigned char>(best << 2);
}

void dither(Image* image, Dither how) {
  unsigned char r5[256], g6[256];
  for (unsigned v = 0; v < 256; ++v) {
    r5[v] = nearest5(v);
    g6[v] = nearest6(v);
  }
  for (unsigned y = 0; y < image->h; ++y) {
    for (unsigned x = 0; x < image->w; ++x) {
      unsigned char* p = &image->rgba[4 * (size_t(y) * image->w + x)];
      if (how == Dither::kNone) {
        p[0] = r5[p[0]];
        p[1] = g6[p[1]];
        p[2] = r5[p[2]];
      } else {
        const uint32_t v = dither_xy(int32_t(x), int32_t(y), p[0], p[1], p[2]);
        p[0] = static_cast<unsigned char>((v >> 11) << 3);
        p[1] = static_cast<unsigned char>(((v >> 5) & 63) << 2);
        p[2] = static_cast<unsigned char>((v & 31) << 3);
      }
    }
  }
}

bool changes_pixels(const PixelOptions& o) {
  return o.dither != Dither::kDiffusion || o.background || o.quantize;
}

}  // namespace

void add_pixel_options(PixelOptions* o, std::vector<Option>* options) {
  Option dither;
  dither.names = {"--dither"};
  dither.value = Option::kRequired;
  dither.value_name = "diffusion, ordered or none";
  dither.apply = [o](const std::string& v) {
    if (v == "diffusion")
      o->dither = Dither::kDiffusion;
    else if (v == "ordered")
      o->dither = Dither::kOrdered;
    else if (v == "none")
      o->dither = Dither::kNone;
    else
      return "--dither takes diffusion, ordered or none, not " + v;
    return std::string();
  };
  options->push_back(dither);

  Option background;
  background.names = {"--background"};
  background.value = Option::kRequired;
  background.value_name = "a color as six hex digits, RRGGBB";
  background.apply = [o](const std::string& v) {
    if (!parse_color(v, o->background_rgb)) return std::string("--background needs a color as six hex digits, RRGGBB");
    o->background = true;
    return std::string();
  };
  options->push_back(background);

  options->push_back(flag({"--swap"}, &o->swap));

  // The number is optional, so it is taken only as --quantize=N.
  Option quantize;
  quantize.names = {"--quantize"};
  quantize.value = Option::kOptional;
  quantize.value_name = "N";
  quantize.apply = [o](const std::string& v) {
    o->quantize = true;
    o->colors = 256;
    if (v.empty()) return std::string();
    char* end = nullptr;
    const long n = std::strtol(v.c_str(), &end, 10);
    if (!end || *end || n < 2 || n > 256) return std::string("--quantize=N takes a number of colors from 2 to 256");
    o->colors = unsigned(n);
    return std::string();
  };
  options->push_back(quantize);
}

bool check_pixel_options(const PixelOptions& o, const std::string& format, bool raw, std::string* error) {
  const std::string name = upper(format);
  if (o.swap && (!raw || !is_rgb565_name(name))) {
    *error = "--swap is for raw RGB565 or RGB565A output (with --raw); a container keeps the hardware's order";
    return false;
  }
  if (o.dither != Dither::kDiffusion && !is_rgb565_name(name)) {
    *error = "--dither applies to RGB565 and RGB565A only";
    return false;
  }
  if (o.dither != Dither::kDiffusion && o.quantize) {
    *error = "--dither ordered|none cannot be combined with --quantize: the palette's colors are what the display gets";
    return false;
  }
  if (o.background && name != "RGB565" && name != "RGB888" && name != "RGB_GREY" && name != "RGB_PAL") {
    *error = "--background is for formats without alpha (RGB565, RGB888, RGB_GREY, RGB_PAL), not " + format;
    return false;
  }
  return true;
}

bool prepare_pixels(const std::vector<unsigned char>& input, const std::string& format, const PixelOptions& o,
                    std::vector<unsigned char>* prepared, std::string* error) {
  if (!changes_pixels(o)) {
    *prepared = input;
    return true;
  }
  if (!is_png(input)) {
    *error = "--dither, --background and --quantize work on PNG input; this is not a PNG file";
    return false;
  }
  Image image;
  if (!decode_image(input, &image)) {
    *prepared = input;
    return true;
  }
  const std::string name = upper(format);
  if (o.background) flatten(&image, o.background_rgb);
  if (o.dither != Dither::kDiffusion) dither(&image, o.dither);

  // A palette input flattened for RGB_PAL keeps being a palette image: it has
  // at most 256 colors, so the palette is rebuilt without loss.
  const bool to_palette = o.quantize || (o.background && image.palette && name == "RGB_PAL");
  bool ok;
  if (to_palette) {
    const Quantized q = quantize(image.rgba, image.w, image.h, o.quantize ? o.colors : 256);
    ok = encode_stored(q.indices.data(), image.w, image.h, LCT_PALETTE, q.palette, prepared);
  } else if (image.counts_as_alpha) {
    ok = encode_stored(image.rgba.data(), image.w, image.h, LCT_RGBA, {}, prepared);
  } else {
    std::vector<unsigned char> rgb;
    rgb.reserve(image.rgba.size() / 4 * 3);
    for (size_t i = 0; i < image.rgba.size(); i += 4) rgb.insert(rgb.end(), &image.rgba[i], &image.rgba[i + 3]);
    ok = encode_stored(rgb.data(), image.w, image.h, LCT_RGB, {}, prepared);
  }
  if (!ok) *error = "out of memory while applying the pixel options";
  return ok;
}

void apply_swap(std::vector<unsigned char>* output) {
  std::vector<unsigned char>& out = *output;
  if (out.size() < 4) return;
  const daxo::TypeWord word = daxo::read_type_word(out.data());
  const uint32_t code = word.code, w = word.width, h = word.height;
  const size_t pixels = size_t(w) * h;
  if ((code != 4 && code != 5) || pixels == 0) return;
  const size_t bpp = (out.size() - 4) / pixels;
  if ((bpp != 2 && bpp != 3) || 4 + bpp * pixels != out.size()) return;
  for (size_t i = 4; i < out.size(); i += bpp) std::swap(out[i], out[i + 1]);
}

bool palette_for_raw(const std::vector<unsigned char>& prepared, const std::string& format,
                     std::vector<unsigned char>* palette) {
  if (upper(format) != "RGB_PAL" || !is_png(prepared)) return false;
  DecodedImage decoded;
  if (decode_rgba(prepared, &decoded) || decoded.color_type != LCT_PALETTE || decoded.palette.empty()) return false;
  palette->clear();
  for (size_t i = 0; i + 3 < decoded.palette.size(); i += 4) {
    const unsigned char* e = &decoded.palette[i];
    palette->insert(palette->end(), {e[2], e[1], e[0], e[3]});
  }
  return true;
}

std::string pixel_failure_hint(const std::vector<unsigned char>& prepared, const std::string& format,
                               const PixelOptions& o) {
  if (upper(format) != "RGB_PAL" || o.quantize || !is_png(prepared) || prepared.size() < 26) return "";
  if (prepared[25] == 3) return "";
  // An image the service cannot take at all gets its size reason alone: a
  // palette would not make it convert.
  if (load_be32(&prepared[16]) >= kServiceSizeLimit || load_be32(&prepared[20]) >= kServiceSizeLimit) return "";
  // The library's reason already says that a palette is missing.
  return "; add --quantize (or --quantize=N) to build a palette of at most N colors";
}

}  // namespace daxo_tool
