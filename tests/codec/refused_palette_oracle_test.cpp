// A PNG whose PLTE holds more than 256 entries is refused with 38, while the
// refused palette stays in the caller's state. Its bytes must be defined:
// callers walk all palette_size entries, and stale heap contents there would
// make the answers depend on earlier allocations.
#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "codec/decoder.h"
#include "codec/state.h"
#include "convert/settings.h"

namespace {

using Bytes = std::vector<unsigned char>;

void put32(Bytes* out, uint32_t v) {
  for (int shift = 24; shift >= 0; shift -= 8) out->push_back(static_cast<unsigned char>(v >> shift));
}

// CRCs come from zlib, so the fixture does not depend on our own chunk code.
void chunk(Bytes* out, const char type[4], const Bytes& data) {
  put32(out, uint32_t(data.size()));
  size_t start = out->size();
  out->insert(out->end(), type, type + 4);
  out->insert(out->end(), data.begin(), data.end());
  put32(out, uint32_t(crc32(0, out->data() + start, unsigned(out->size() - start))));
}

Bytes png_with_plte_of(size_t plte_bytes) {
  Bytes png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  chunk(&png, "IHDR", {0, 0, 0, 1, 0, 0, 0, 1, 8, 3, 0, 0, 0});  // 1x1, palette, 8 bits
  Bytes plte(plte_bytes);
  for (size_t i = 0; i < plte.size(); ++i) plte[i] = static_cast<unsigned char>(i * 7 + 1);
  chunk(&png, "PLTE", plte);
  chunk(&png, "IEND", {});
  return png;
}

}  // namespace

TEST(RefusedPalette, OversizedPaletteIsReportedAndHoldsNoStaleBytes) {
  inital_parameter();  // the size limits are process-wide; start from their presets
  // 771 bytes are 257 entries, one more than a palette may have.
  Bytes png = png_with_plte_of(771);
  // Leave a block of the palette's size full of non-zero bytes on the heap so
  // that an allocator reusing it would expose any entry left unwritten.
  const size_t palette_bytes = 4 * 257;
  void* dirty = std::malloc(palette_bytes);
  ASSERT_NE(dirty, nullptr);
  std::memset(dirty, 0xA5, palette_bytes);
  std::free(dirty);

  LodePNGState state;
  lodepng_state_init(&state);
  unsigned char* out = nullptr;
  unsigned w = 0, h = 0;
  EXPECT_EQ(lodepng_decode(&out, &w, &h, &state, png.data(), unsigned(png.size())), 38u);
  EXPECT_EQ(out, nullptr);
  const LodePNGColorMode& kept = state.image_info.color_mode;
  ASSERT_NE(kept.palette, nullptr);
  EXPECT_EQ(kept.palette_size, 257u);
  for (size_t i = 0; i < palette_bytes; ++i) ASSERT_EQ(kept.palette[i], 0) << "byte " << i;
  // All alpha values are 0, so the refused palette counts as translucent.
  EXPECT_EQ(lodepng_has_palette_alpha(&kept), 1u);
  std::free(out);
  lodepng_state_cleanup(&state);
}
