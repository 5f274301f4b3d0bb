// The inflater's promise that the decode into the tail of its own output
// buffer stands on: a caller's buffer of max_output bytes is filled in place
// and never moved, grown or released, whatever the stream inflates to, and
// no byte outside it changes.
//
// The streams come from our own compressor (stored and dynamic blocks): the
// test is about where the bytes go, and the inflater's bytes are held
// against zlib elsewhere.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "stream/zlib.h"
#include "stream/zlib_decompress.h"
#include "support/settings_guard.h"

using namespace daxo;

namespace {

using Bytes = std::vector<unsigned char>;

TEST(DecodeInOutput, InflaterFillsACallersBufferInPlaceAndNeverMovesIt) {
  const DefaultSettings defaults;  // plain zlib streams, not the container's variants
  const size_t window = 70000, guard = 64;
  Bytes data(window + 1000);
  uint32_t rng = 12345;
  for (unsigned char& b : data) {
    rng = rng * 1103515245u + 12345u;
    b = static_cast<unsigned char>((rng >> 16) % 16);
  }
  struct Case {
    const char* name;
    size_t produced;  // bytes the stream inflates to
    unsigned error;
  };
  const Case cases[] = {
      {"exactly the window", window, 0},
      {"less than the window", window - 999, 0},
      {"one byte beyond", window + 1, 91},
      {"far beyond", window + 1000, 91},
  };
  for (unsigned block_type : {0u, 2u}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.name) + ", block type " + std::to_string(block_type));
      LodePNGCompressSettings settings = lodepng_default_compress_settings;
      settings.block_type = block_type;
      unsigned char* stream = nullptr;
      unsigned stream_size = 0;
      ASSERT_EQ(lodepng_zlib_compress(&stream, &stream_size, data.data(), unsigned(c.produced), &settings), 0u);
      Bytes buffer(guard + window + guard, 0xA5);
      unsigned char* at = buffer.data() + guard;
      unsigned char* p = at;
      unsigned length = unsigned(window);
      InflateOptions options;
      options.max_output = uint32_t(window);
      const unsigned error = decompress_zlib_data_bounded(&p, &length, stream, stream_size,
                                                          &lodepng_default_decompress_settings, options);
      free(stream);
      EXPECT_EQ(error, c.error);
      EXPECT_EQ(p, at);
      EXPECT_LE(length, window);
      if (!error) {
        ASSERT_EQ(length, c.produced);
        EXPECT_EQ(0, memcmp(at, data.data(), length));
      }
      for (size_t i = 0; i < guard; ++i) {
        EXPECT_EQ(buffer[i], 0xA5) << "before the window, byte " << i;
        EXPECT_EQ(buffer[guard + window + i], 0xA5) << "after the window, byte " << i;
      }
    }
  }
}

}  // namespace
