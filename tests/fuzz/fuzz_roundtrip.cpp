// Random pixels in a random color mode, encoded to PNG and to the container,
// must decode back to exactly the same pixels.
#include <cstdlib>
#include <cstring>

#include "codec/decoder.h"
#include "codec/encoder.h"
#include "convert/settings.h"
#include "tests/fuzz/fuzz_options.h"

namespace {

struct Mode {
  unsigned type, depth;
  bool container_ok;  // the container stores whole bytes per row only
};

const Mode kModes[] = {{0, 1, false}, {0, 2, false}, {0, 4, false}, {0, 8, true},  {0, 16, true},
                       {2, 8, true},  {2, 16, true}, {4, 8, true},  {4, 16, true}, {6, 8, true},
                       {6, 16, true}, {8, 16, true}, {12, 24, true}};

void roundtrip(const unsigned char* pixels, unsigned w, unsigned h, const Mode& m, bool container,
               uint8_t variant_bits) {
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
  if (error) __builtin_trap();
  self_png_dc = container ? 1 : 0;
  self_png_asicOrder = 0;
  unsigned char* decoded = nullptr;
  unsigned dw = 0, dh = 0;
  error = lodepng_decode_memory(&decoded, &dw, &dh, encoded, size, LodePNGColorType(m.type), m.depth);
  size_t bytes = lodepng_get_raw_size_lct(w, h, LodePNGColorType(m.type), m.depth);
  if (error || !decoded || dw != w || dh != h || std::memcmp(decoded, pixels, bytes) != 0) __builtin_trap();
  std::free(encoded);
  std::free(decoded);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t n) {
  if (n < 4) return 0;
  const Mode& m = kModes[bytes[0] % (sizeof kModes / sizeof kModes[0])];
  unsigned w = 1 + bytes[1] % 24, h = 1 + bytes[2] % 24;
  uint8_t variant_bits = bytes[3];
  size_t need = lodepng_get_raw_size_lct(w, h, LodePNGColorType(m.type), m.depth);
  std::unique_ptr<unsigned char[]> pixels(new unsigned char[need]);
  for (size_t i = 0; i < need; ++i) pixels[i] = n > 4 ? bytes[4 + i % (n - 4)] ^ static_cast<unsigned char>(i * 31) : 0;
  // Bits after the last pixel of a sub-byte image are not pixel data and come
  // back as zero, so they must not take part in the comparison.
  size_t used_bits = size_t(w) * h * m.depth % 8;
  if (used_bits) pixels[need - 1] &= static_cast<unsigned char>(0xFF00u >> used_bits);
  roundtrip(pixels.get(), w, h, m, false, variant_bits);
  if (m.container_ok) roundtrip(pixels.get(), w, h, m, true, variant_bits);
  inital_parameter();
  return 0;
}
