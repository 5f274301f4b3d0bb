// The PNG decoder against libpng: whenever libpng decodes the whole image
// (IEND included), the library must decode it too and give the same pixels,
// in RGBA 8, RGB 8, RGBA 16 and the stored mode, with the checksums checked
// or ignored on both sides. Where the two read a file apart on purpose, the
// harness lists it below with the reason: refusals the library makes that
// libpng does not (checks libpng skips), and chunks the two treat apart
// (ancillary chunks the library refuses, a later PLTE). Any other refusal,
// or any pixel that differs, stops the fuzzer.
//
// Option byte: bits 0-1 the pixel mode, bit 2 checksums ignored, bit 3 every
// chunk's CRC made right first (so mutations reach the chunk contents with
// the checksums checked).
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "codec/decoder.h"
#include "codec/errors.h"
#include "codec/state.h"
#include "convert/settings.h"
#include "tests/fuzz/fuzz_options.h"
#include "tests/fuzz/libpng_pixels.h"

namespace {

using libpng_pixels::Layout;

// What the refusal is judged by: the file, its header and zlib's view of its
// joined IDAT data.
struct Facts {
  const libpng_pixels::Stream& stream;
  uint64_t scanline_bytes;  // filter bytes included, from the header
  bool checksums;
  bool header_first;  // the first chunk is IHDR
};

struct Deliberate {
  const unsigned* errors;  // ended by 0
  bool (*applies)(const Facts&);
  const char* reason;
};

const unsigned kStreamErrors[] = {10, 11, 13, 14, 15, 16, 18, 20, 21, 23, 49, 50, 51, 52, 53, 54, 55, 64, 0};
const unsigned kAdler[] = {58, 0};
const unsigned kTooMuchData[] = {91, 0};
const unsigned kHeaderNotFirst[] = {29, 0};

// The library's refusals of files libpng reads.
const Deliberate kDeliberate[] = {
    {kStreamErrors, [](const Facts& f) { return !f.stream.complete; },
     "the deflate data does not end within the IDAT data: libpng stops inflating once it has every row, "
     "the library inflates to the final block and reports what it finds"},
    {kAdler, [](const Facts& f) { return f.checksums && (!f.stream.adler_ok || f.stream.trailing > 0); },
     "the Adler-32 is read from the IDAT data's last 4 bytes, so a wrong one, or bytes after it, fail; "
     "libpng stops at the end of the rows and does not look"},
    {kTooMuchData, [](const Facts& f) { return f.stream.inflated > f.scanline_bytes; },
     "the stream inflates to more than the header's scanlines: the library bounds the output by them, "
     "so a decompression bomb costs no more memory than the image; libpng drops the excess"},
    {kHeaderNotFirst, [](const Facts& f) { return !f.header_first; },
     "the format puts IHDR first and the library holds a file to that; libpng reads an unknown ancillary "
     "chunk before it"},
};

const char* deliberate_reason(unsigned error, const Facts& facts) {
  for (const Deliberate& d : kDeliberate)
    for (const unsigned* e = d.errors; *e; ++e)
      if (*e == error && d.applies(facts)) return d.reason;
  return nullptr;
}

// Bytes of the filtered scanlines the header declares, all passes included.
uint64_t scanline_bytes(const libpng_pixels::Image& image, bool interlaced) {
  static const unsigned kChannels[] = {1, 0, 3, 1, 2, 0, 4};
  const uint64_t bits = uint64_t(image.color_type < 7 ? kChannels[image.color_type] : 0) * image.bit_depth;
  auto pass = [&](uint64_t w, uint64_t h) { return w && h ? h * (1 + (w * bits + 7) / 8) : 0; };
  if (!interlaced) return pass(image.width, image.height);
  static const unsigned kStart[7][2] = {{0, 0}, {4, 0}, {0, 4}, {2, 0}, {0, 2}, {1, 0}, {0, 1}};
  static const unsigned kStep[7][2] = {{8, 8}, {8, 8}, {4, 8}, {4, 4}, {2, 4}, {2, 2}, {1, 2}};
  uint64_t total = 0;
  for (int p = 0; p < 7; ++p)
    total += pass((uint64_t(image.width) + kStep[p][0] - 1 - kStart[p][0]) / kStep[p][0],
                  (uint64_t(image.height) + kStep[p][1] - 1 - kStart[p][1]) / kStep[p][1]);
  return total;
}

[[noreturn]] void fail(const char* what, unsigned mode, bool checksums, unsigned error) {
  std::fprintf(stderr, "PNG differential: %s (mode %u, checksums %s, library error %u: %s)\n", what, mode,
               checksums ? "checked" : "ignored", error, lodepng_error_text(error));
  std::abort();
}

uint32_t be32(const unsigned char* p) {
  return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
}

const Layout kLayouts[] = {Layout::kRgba8, Layout::kRgb8, Layout::kRgba16, Layout::kStored};

struct Decoded {
  unsigned error = 1;
  unsigned w = 0, h = 0;
  LodePNGColorType type = LCT_RGBA;
  unsigned depth = 8;
  std::vector<unsigned char> pixels;
};

Decoded decode(const unsigned char* png, size_t size, unsigned mode, bool checksums) {
  static const struct {
    LodePNGColorType type;
    unsigned depth;
  } kModes[] = {{LCT_RGBA, 8}, {LCT_RGB, 8}, {LCT_RGBA, 16}, {LCT_RGBA, 8}};
  inital_parameter();
  LodePNGState state;
  lodepng_state_init(&state);
  state.raw_mode.color_type = kModes[mode].type;
  state.raw_mode.bit_depth = kModes[mode].depth;
  state.decoder_settings.convert_color = kLayouts[mode] != Layout::kStored;
  state.decoder_settings.skip_crc_check = !checksums;
  state.decoder_settings.inflate_settings.skip_adler_check = !checksums;
  unsigned char* out = nullptr;
  Decoded d;
  d.error = lodepng_decode(&out, &d.w, &d.h, &state, png, unsigned(size));
  d.type = state.raw_mode.color_type;
  d.depth = state.raw_mode.bit_depth;
  if (out && !d.error) d.pixels.assign(out, out + lodepng_get_raw_size(d.w, d.h, &state.raw_mode));
  std::free(out);
  lodepng_state_cleanup(&state);
  return d;
}

bool same_image(const Decoded& got, const libpng_pixels::Image& want) {
  return !got.error && got.w == want.width && got.h == want.height && got.pixels == want.pixels;
}

// Files that the library and libpng read apart on purpose: each step takes
// chunks out of the file (walked by their lengths, as the decoder walks
// them). A file may need several of them at once, in any combination (an
// unknown critical chunk after the data beside a later tRNS that must stay
// dropped, say), so when the library's result differs from libpng's, some
// set of the steps must bring it to libpng's pixels, or to a refusal listed
// above.
enum class Which { kAll, kLater, kWrongSize, kUnknownCriticalAfterData };

struct Step {
  const char* drop[6];  // chunk types dropped, ended by nullptr
  Which which;          // all of them, the second and later ones, those of the wrong size, or
                        // (no types) every unknown critical chunk after the first IDAT
  const char* reason;
};

const Step kSteps[] = {
    {{"PLTE", nullptr}, Which::kLater,
     "the library reads every PLTE it meets, so a later one replaces the palette; libpng keeps the first"},
    {{"bKGD", "tEXt", "zTXt", "iTXt", "tIME", "pHYs"}, Which::kAll,
     "the library stops at the first ancillary chunk it cannot read, with that chunk's own code; libpng warns "
     "and drops the chunk"},
    {{"tRNS", nullptr}, Which::kWrongSize,
     "the library refuses a tRNS chunk of the wrong size for the color type; libpng ignores it and reads a "
     "later one"},
    {{"tRNS", nullptr}, Which::kLater,
     "the library reads every tRNS it meets, so a later one replaces the transparency; libpng keeps the first"},
    {{"tRNS", nullptr}, Which::kAll,
     "the library reads a tRNS chunk wherever it is; libpng ignores one it finds out of place"},
    {{nullptr}, Which::kUnknownCriticalAfterData,
     "the library refuses an unknown critical chunk wherever it is (69); libpng reads past one after the "
     "image data"},
};
constexpr size_t kStepCount = sizeof kSteps / sizeof kSteps[0];

// A tRNS chunk of a size its color type cannot have (IHDR's color type is
// byte 25 of the file). Palette images are left to the other steps.
bool wrong_trns_size(const unsigned char* png, size_t size, size_t length) {
  const unsigned type = size > 25 ? png[25] : 0;
  if (type == 3) return false;
  return type == 0 ? length != 2 : type == 2 ? length != 6 : true;
}

// The file with the chunks of the steps in `steps` (bit k: step k) taken out.
std::vector<unsigned char> after_steps(const unsigned char* png, size_t size, unsigned steps) {
  std::vector<unsigned char> out(png, png + (size < 8 ? size : 8));
  unsigned seen[kStepCount] = {};
  bool after_data = false;
  size_t at = 8;
  while (size >= at && size - at >= 12) {
    const size_t length = be32(png + at);
    const size_t end = length > size - at - 12 ? size : at + 12 + length;
    const unsigned char* type = png + at + 4;
    bool drop = false;
    for (size_t k = 0; k < kStepCount; ++k) {
      if (!((steps >> k) & 1)) continue;
      if (kSteps[k].which == Which::kUnknownCriticalAfterData) {
        static const char* const kKnownCritical[] = {"IHDR", "PLTE", "IDAT", "IEND"};
        bool known = false;
        for (const char* c : kKnownCritical) known = known || std::memcmp(type, c, 4) == 0;
        drop = drop || (after_data && !known && (type[0] & 32) == 0);
        continue;
      }
      for (const char* const* t = kSteps[k].drop; t < kSteps[k].drop + 6 && *t; ++t) {
        if (std::memcmp(type, *t, 4) != 0) continue;
        switch (kSteps[k].which) {
          case Which::kAll: drop = true; break;
          case Which::kLater: drop = drop || seen[k]++ > 0; break;
          case Which::kWrongSize: drop = drop || wrong_trns_size(png, size, length); break;
          case Which::kUnknownCriticalAfterData: break;  // handled above
        }
      }
    }
    if (!drop) out.insert(out.end(), png + at, png + end);
    after_data = after_data || std::memcmp(type, "IDAT", 4) == 0;
    at = end;
  }
  out.insert(out.end(), png + at, png + size);
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t n) {
  FuzzInput in(bytes, n, 1);
  const unsigned mode = in.option(0) & 3;
  const bool checksums = !((in.option(0) >> 2) & 1);
  if ((in.option(0) >> 3) & 1) libpng_pixels::fix_crcs(in.data.get(), in.size);
  const unsigned char* png = in.data.get();
  // Huge images only slow the fuzzer down; libpng_pixels refuses them too.
  if (in.size >= 24 && std::memcmp(png + 12, "IHDR", 4) == 0 &&
      uint64_t(be32(png + 16)) * be32(png + 20) > libpng_pixels::kMaxPixels)
    return 0;

  const libpng_pixels::Image want = libpng_pixels::decode(png, in.size, kLayouts[mode], checksums);
  const Decoded got = decode(png, in.size, mode, checksums);
  if (!want.ok) return 0;
  if (kLayouts[mode] == Layout::kStored && !got.error &&
      (got.type != LodePNGColorType(want.color_type) || got.depth != want.bit_depth))
    fail("stored mode differs from the header", mode, checksums, 0);
  if (same_image(got, want)) return 0;

  const libpng_pixels::Stream stream = libpng_pixels::idat_stream(png, in.size);
  const Facts facts{stream, scanline_bytes(want, in.size > 28 && png[28] == 1), checksums,
                    in.size >= 16 && std::memcmp(png + 12, "IHDR", 4) == 0};
  if (got.error && deliberate_reason(got.error, facts)) return 0;
  static_assert(kStepCount < 8, "every set of steps is tried");
  unsigned after[1u << kStepCount] = {};
  for (unsigned steps = 1; steps < (1u << kStepCount); ++steps) {
    const std::vector<unsigned char> plain = after_steps(png, in.size, steps);
    const Decoded again = decode(plain.data(), plain.size(), mode, checksums);
    if (same_image(again, want) || (again.error && deliberate_reason(again.error, facts))) return 0;
    after[steps] = again.error;
  }
  std::fprintf(stderr, "IDAT stream: %s, Adler-32 %s, %zu bytes after it, inflates to %zu of %llu bytes\n",
               stream.complete ? "complete" : "incomplete", stream.adler_ok ? "right" : "wrong", stream.trailing,
               stream.inflated, static_cast<unsigned long long>(facts.scanline_bytes));
  std::fprintf(stderr, "after each set of steps (bit k: step k), sets 1 up: errors");
  for (unsigned steps = 1; steps < (1u << kStepCount); ++steps) std::fprintf(stderr, " %u", after[steps]);
  std::fprintf(stderr, "\n");
  if (!got.error && (got.w != want.width || got.h != want.height)) fail("size differs from libpng's", mode, checksums, 0);
  fail(got.error ? "refused a file libpng decodes" : "pixels differ from libpng's", mode, checksums, got.error);
}
