// The encoder under allocation failure at every point: each failure comes back
// as 83 with nothing leaked, never as a truncated file reported as success,
// and once enough allocations succeed the output equals an unhindered encode.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <vector>

#include "codec/encode_test_support.h"
#include "codec/encoder.h"
#include "codec/state.h"
#include "convert/settings.h"
#include "support/failing_alloc.h"

namespace {

using encode_test::State;

struct Run {
  unsigned error;
  std::vector<unsigned char> bytes;
};

// `encode` must only call into the library: everything the test itself
// allocates happens outside the armed window.
void sweep(const std::function<unsigned(unsigned char**, unsigned*)>& encode) {
  unsigned char* out = nullptr;
  unsigned size = 0;
  ASSERT_EQ(encode(&out, &size), 0u);
  const std::vector<unsigned char> reference(out, out + size);
  std::free(out);

  for (long successes = 0;; ++successes) {
    SCOPED_TRACE(testing::Message() << "allocation " << successes << " fails");
    ASSERT_LT(successes, 100000) << "the encode never stopped allocating";
    const long live = failing_alloc::live_blocks();
    out = nullptr;
    size = 0;
    unsigned error;
    {
      failing_alloc::Guard guard(successes);
      error = encode(&out, &size);
    }
    // The output buffer is the one block the encode may leave behind.
    EXPECT_EQ(failing_alloc::live_blocks() - (out ? 1 : 0), live);
    Run run{error, out ? std::vector<unsigned char>(out, out + size) : std::vector<unsigned char>()};
    std::free(out);
    if (run.error == 0) {
      EXPECT_TRUE(run.bytes == reference);
      return;
    }
    ASSERT_EQ(run.error, 83u);
  }
}

class EncoderAlloc : public ::testing::Test {
 protected:
  void SetUp() override { inital_parameter(); }
  void TearDown() override { inital_parameter(); }
};

TEST_F(EncoderAlloc, ContainerUnderTheServicePreset) {
  SKIP_WITHOUT_FAILING_ALLOC();
  struct Case {
    LodePNGColorType type;
    unsigned depth, bytes_per_pixel;
    uint16_t palette_entries;
  };
  const Case cases[] = {{LCT_RGB565, 16, 2, 0}, {LCT_PALETTE, 8, 1, 16}, {LCT_PALETTE, 8, 1, 256}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "type " << c.type << " palette " << c.palette_entries);
    inital_parameter();
    self_png_ec = 1;
    self_png_ecMultiBlock = 1;
    self_png_ecOneHuffcode = 1;
    self_png_ecFilterless = 0;
    g_palettesize = c.palette_entries;
    for (unsigned i = 0; i < 1024; ++i) g_palette[i] = static_cast<unsigned char>(i);
    const unsigned w = 21, h = 10;
    const auto image = encode_test::noise(size_t(w) * h * c.bytes_per_pixel, 3);
    sweep([&](unsigned char** out, unsigned* size) {
      // Settings the compressor rewrites are put back for every attempt.
      self_png_ecRowSize = 4;
      self_png_ecBlockSize = 0xFFFFFFFFu;
      LodePNGState state;
      return lodepng_encode_memory(out, size, image.data(), w, h, c.type, c.depth, &state);
    });
  }
}

TEST_F(EncoderAlloc, PngWithEveryChunkKind) {
  SKIP_WITHOUT_FAILING_ALLOC();
  for (unsigned compress_text = 0; compress_text <= 1; ++compress_text) {
    SCOPED_TRACE(compress_text ? "compressed texts" : "plain texts");
    inital_parameter();
    State state;
    LodePNGInfo& info = state->image_info;
    state->encoder_settings.compress_text = compress_text;
    state->encoder_settings.write_version_text = 1;
    info.background_present = 1;
    info.physical_present = 1;
    info.time_present = 1;
    ASSERT_EQ(lodepng_add_text(&info, "Title", "a small picture"), 0u);
    ASSERT_EQ(lodepng_add_itext(&info, "Author", "en", "Author", "someone"), 0u);
    static const unsigned char kChunk[] = {0, 0, 0, 1, 'p', 'r', 'V', 't', 7, 0x12, 0x34, 0x56, 0x78};
    for (int position = 0; position < 3; ++position) {
      info.unknown_chunk_data[position] = static_cast<unsigned char*>(std::malloc(sizeof kChunk));
      std::memcpy(info.unknown_chunk_data[position], kChunk, sizeof kChunk);
      info.unknown_chunk_sizes[position] = sizeof kChunk;
    }
    // Three colors over 64 pixels: the automatic choice stores a palette,
    // so the conversion allocates too.
    std::vector<unsigned char> image;
    for (unsigned i = 0; i < 64; ++i) image.insert(image.end(), {(unsigned char)(i % 3 * 80), 10, 20, 255});
    sweep([&](unsigned char** out, unsigned* size) {
      // The compressor stores the block length it used in
      // self_png_ecBlockSize, which would split the next attempt's streams.
      self_png_ecBlockSize = 0xFFFFFFFFu;
      return lodepng_encode(out, size, image.data(), 8, 8, state.get());
    });
  }
}

}  // namespace
