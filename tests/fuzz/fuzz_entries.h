// One entry per fuzz target, shared by the libFuzzer targets and by the replay
// of tests/fuzz/regressions, so a stored finding runs through exactly the code
// and option decoding that found it. Only exported library functions are used,
// which keeps the header usable against both the static and the shared library.
#ifndef DAXO_TESTS_FUZZ_FUZZ_ENTRIES_H
#define DAXO_TESTS_FUZZ_FUZZ_ENTRIES_H

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "codec/decoder.h"
#include "codec/encoder.h"
#include "convert/daxo_options.h"
#include "convert/png2daxo.h"
#include "convert/settings.h"
#include "stream/zlib.h"
#include "tests/fuzz/fuzz_options.h"

namespace fuzz_entry {

// PNG decoding with varied decoder settings and target color modes.
// Options: decoder flags (bit 0 skip CRC, 1 skip Adler-32, 2 tolerate
// truncation, 3 no color conversion, 4 read text, 5 keep unknown chunks,
// 6 allow unknown critical chunks), then the color mode.
inline void png_decode(const uint8_t* bytes, size_t n) {
  FuzzInput in(bytes, n, 2);
  uint8_t flags = in.option(0);
  ColorChoice mode = color_choice(in.option(1));
  inital_parameter();
  LodePNGState state;
  lodepng_state_init(&state);
  state.raw_mode.color_type = LodePNGColorType(mode.type);
  state.raw_mode.bit_depth = mode.depth;
  state.decoder_settings.skip_crc_check = flags & 1;
  state.decoder_settings.inflate_settings.skip_adler_check = (flags >> 1) & 1;
  state.decoder_settings.tolerate_truncation = (flags >> 2) & 1;
  state.decoder_settings.convert_color = !((flags >> 3) & 1);
  state.decoder_settings.read_text = (flags >> 4) & 1;
  state.decoder_settings.keep_unknown_chunks = (flags >> 5) & 1;
  state.decoder_settings.allow_unknown_critical = (flags >> 6) & 1;
  unsigned char* out = nullptr;
  unsigned w = 0, h = 0;
  lodepng_decode(&out, &w, &h, &state, in.data.get(), unsigned(in.size));
  std::free(out);
  lodepng_state_cleanup(&state);
}

// Container decoding, whole or one row group, to varied color modes.
// Options: bit 0 one group, bits 1-6 the high bits of its row, bit 7 the
// hardware byte order; the row's low byte; the color mode.
inline void container_decode(const uint8_t* bytes, size_t n) {
  FuzzInput in(bytes, n, 3);
  inital_parameter();
  self_png_dc = 1;
  // Half the runs decode a single row group, selected by a row index.
  if (in.option(0) & 1) self_png_dcIndicatedLineBlock = uint32_t(in.option(1)) | uint32_t(in.option(0) >> 1) << 8;
  self_png_asicOrder = (in.option(0) >> 7) & 1;
  ColorChoice mode = color_choice(in.option(2));
  unsigned char* out = nullptr;
  unsigned w = 0, h = 0;
  lodepng_decode_memory(&out, &w, &h, in.data.get(), unsigned(in.size), LodePNGColorType(mode.type), mode.depth);
  std::free(out);
  inital_parameter();
}

// The zlib layer in the PNG form and in every container variant.
// Options: bit 0 container form, 1 row groups, 2 one Huffman code, 3 decode
// group 0 alone, 4 skip the Adler-32.
inline void zlib_decompress(const uint8_t* bytes, size_t n) {
  FuzzInput in(bytes, n, 1);
  uint8_t flags = in.option(0);
  inital_parameter();
  self_png_dc = flags & 1;
  self_png_dcMultiBlock = (flags >> 1) & 1;
  self_png_dcOneHuffcode = (flags >> 2) & 1;
  if ((flags >> 3) & 1) self_png_dcIndicatedLineBlock = 0;
  LodePNGDecompressSettings settings;
  lodepng_decompress_settings_init(&settings);
  settings.skip_adler_check = (flags >> 4) & 1;
  unsigned char* out = nullptr;
  unsigned size = 0;
  lodepng_zlib_decompress(&out, &size, in.data.get(), unsigned(in.size), &settings);
  std::free(out);
  inital_parameter();
}

// The conversion service with the format name, force and output kind taken
// from the input. Option: bits 0-3 the format name (modulo 9), 4 force,
// 5 compressed output.
inline void png2daxo(const uint8_t* bytes, size_t n) {
  static const char* const kNames[] = {"RGB565", "RGB565A", "RGB888", "RGB888A", "RGB_GREY",
                                       "RGB_GREY_A", "RGB_PAL", "rgb565", "RGB"};
  FuzzInput in(bytes, n, 1);
  uint8_t flags = in.option(0);
  unsigned char* out = nullptr;
  png2daxo_middle(in.data.get(), uint32_t(in.size), kNames[(flags & 15) % 9], (flags >> 4) & 1, (flags >> 5) & 1,
                  &out);
  free_daxo(&out);
}

// The option calls. Options: format, force and output (byte 0), dither,
// alpha, grey, expand (byte 1), background, premultiply, swap and quantize
// (byte 2), row alignment (byte 3). A conversion that succeeds must render
// with the same record, raw RGB_PAL with daxo_palette's palette; with bit 7
// of byte 0 set, the data is rendered as it stands instead (hostile type
// words, cut containers, raw bytes of any length). Returns false when a
// successful conversion does not render.
inline bool option_calls(const uint8_t* bytes, size_t n) {
  static const char* const kNames[] = {"RGB565", "RGB565A", "RGB888", "RGB888A", "RGB_GREY", "RGB_GREY_A", "RGB_PAL",
                                       "rgb565"};
  FuzzInput in(bytes, n, 4);
  const uint8_t a = in.option(0), b = in.option(1), c = in.option(2), d = in.option(3);
  daxo_options o;
  daxo_options_init(&o);
  o.format = kNames[a & 7];
  o.force = (a >> 3) & 1;
  o.compressed = (a >> 4) & 1;
  o.dither = b & 3;
  o.alpha = (b >> 2) & 1;
  o.grey = ((b >> 3) & 3) % 3;
  o.expand = (b >> 5) & 1;
  o.has_background = c & 1;
  o.background = 0x010203u * (c >> 4);
  o.premultiply = (c >> 1) & 1;
  o.swap = (c >> 2) & 1;
  o.quantize = (c >> 3) & 1 ? 2 + (d % 255) : 0;
  o.row_align = d >> 5;
  o.effort = (d >> 4) & 1;
  unsigned char* rgba = nullptr;
  uint32_t w = 0, h = 0;
  if (a & 0x80) {
    daxo_render_rgba(in.data.get(), in.size, &o, nullptr, 0, &rgba, &w, &h);
    free_daxo(&rgba);
    return true;
  }
  unsigned char* out = nullptr;
  size_t length = 0;
  bool rendered = true;
  if (daxo_convert(in.data.get(), in.size, &o, &out, &length) == 0) {
    unsigned char* palette = nullptr;
    uint32_t entries = 0;
    if (!o.compressed && (a & 7) == 6) daxo_palette(in.data.get(), in.size, &o, &palette, &entries);
    rendered = daxo_render_rgba(out, length, &o, palette, entries, &rgba, &w, &h) == 0;
    // The best effort's container: no larger than the default's, and the
    // display shows the same pixels.
    if (rendered && o.effort == DAXO_EFFORT_BEST) {
      daxo_options plain = o;
      plain.effort = DAXO_EFFORT_DEFAULT;
      unsigned char* other = nullptr;
      size_t other_length = 0;
      unsigned char* other_rgba = nullptr;
      uint32_t ow = 0, oh = 0;
      rendered = daxo_convert(in.data.get(), in.size, &plain, &other, &other_length) == 0 && length <= other_length &&
                 daxo_render_rgba(other, other_length, &plain, palette, entries, &other_rgba, &ow, &oh) == 0 &&
                 ow == w && oh == h && std::memcmp(rgba, other_rgba, size_t(w) * h * 4) == 0;
      free_daxo(&other);
      free_daxo(&other_rgba);
    }
    free_daxo(&palette);
    free_daxo(&rgba);
  }
  free_daxo(&out);
  return rendered;
}

// Random pixels in a random color mode, encoded to PNG and to the container,
// must decode back to exactly the same pixels. Returns false when they do not.
struct RoundtripMode {
  unsigned type, depth;
  bool container_ok;  // the container stores whole bytes per row only
};

inline bool roundtrip_one(const unsigned char* pixels, unsigned w, unsigned h, const RoundtripMode& m,
                          bool container, uint8_t variant_bits) {
  inital_parameter();
  // The automatic color choice may store RGB565 as 8-bit RGB, which reads back
  // through error diffusion: not a lossless path, so keep the given mode there.
  if (m.type == 8 || m.type == 12) g_autoConvert = 0;
  if (container) {
    self_png_ec = 1;
    self_png_ecMultiBlock = variant_bits & 1;
    self_png_ecOneHuffcode = (variant_bits >> 1) & 1;
    self_png_ecRowSize = 1 + ((variant_bits >> 2) & 7);
    self_png_ecFilterless = (variant_bits >> 5) & 1;
  }
  LodePNGState state;
  unsigned char* encoded = nullptr;
  unsigned size = 0;
  unsigned error = lodepng_encode_memory(&encoded, &size, pixels, w, h, LodePNGColorType(m.type), m.depth, &state);
  if (error) {
    std::free(encoded);
    return false;
  }
  self_png_dc = container ? 1 : 0;
  self_png_asicOrder = 0;
  unsigned char* decoded = nullptr;
  unsigned dw = 0, dh = 0;
  error = lodepng_decode_memory(&decoded, &dw, &dh, encoded, size, LodePNGColorType(m.type), m.depth);
  size_t bytes = lodepng_get_raw_size_lct(w, h, LodePNGColorType(m.type), m.depth);
  bool same = !error && decoded && dw == w && dh == h && std::memcmp(decoded, pixels, bytes) == 0;
  std::free(encoded);
  std::free(decoded);
  return same;
}

inline bool roundtrip(const uint8_t* bytes, size_t n) {
  static const RoundtripMode kModes[] = {{0, 1, false}, {0, 2, false}, {0, 4, false}, {0, 8, true},  {0, 16, true},
                                         {2, 8, true},  {2, 16, true}, {4, 8, true},  {4, 16, true}, {6, 8, true},
                                         {6, 16, true}, {8, 16, true}, {12, 24, true}};
  if (n < 4) return true;
  const RoundtripMode& m = kModes[bytes[0] % (sizeof kModes / sizeof kModes[0])];
  unsigned w = 1 + bytes[1] % 24, h = 1 + bytes[2] % 24;
  uint8_t variant_bits = bytes[3];
  size_t need = lodepng_get_raw_size_lct(w, h, LodePNGColorType(m.type), m.depth);
  std::unique_ptr<unsigned char[]> pixels(new unsigned char[need]);
  for (size_t i = 0; i < need; ++i) pixels[i] = n > 4 ? bytes[4 + i % (n - 4)] ^ static_cast<unsigned char>(i * 31) : 0;
  // Bits after the last pixel of a sub-byte image are not pixel data and come
  // back as zero, so they must not take part in the comparison.
  size_t used_bits = size_t(w) * h * m.depth % 8;
  if (used_bits) pixels[need - 1] &= static_cast<unsigned char>(0xFF00u >> used_bits);
  bool same = roundtrip_one(pixels.get(), w, h, m, false, variant_bits);
  if (same && m.container_ok) same = roundtrip_one(pixels.get(), w, h, m, true, variant_bits);
  inital_parameter();
  return same;
}

}  // namespace fuzz_entry

#endif
