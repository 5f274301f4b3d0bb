// Test helpers for the pixel conversion tests: an owning color mode with a
// fluent builder, and a conversion call into an exact-size heap buffer
// pre-filled with a marker byte, so unwritten or over-written bytes show.
#ifndef DAXO_TESTS_COLOR_MODE_BUILDER_H
#define DAXO_TESTS_COLOR_MODE_BUILDER_H

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <vector>

#include "codec/state.h"
#include "color/convert.h"
#include "convert/settings.h"

using Bytes = std::vector<unsigned char>;

constexpr unsigned char kMarker = 0xA5;

class Mode {
 public:
  Mode(LodePNGColorType type, unsigned depth) {
    lodepng_color_mode_init(&m_);
    m_.color_type = type;
    m_.bit_depth = depth;
  }
  ~Mode() { lodepng_color_mode_cleanup(&m_); }
  Mode(const Mode&) = delete;
  Mode& operator=(const Mode&) = delete;

  Mode& key(unsigned r, unsigned g = 0, unsigned b = 0) {
    m_.key_present = 1;
    m_.key_red = r;
    m_.key_green = g;
    m_.key_blue = b;
    return *this;
  }
  Mode& entry(unsigned char r, unsigned char g, unsigned char b, unsigned char a = 255) {
    EXPECT_EQ(lodepng_palette_add(&m_, r, g, b, a), 0u);
    return *this;
  }
  const LodePNGColorMode* get() const { return &m_; }
  LodePNGColorMode* get() { return &m_; }

 private:
  LodePNGColorMode m_;
};

struct Converted {
  unsigned error;
  Bytes bytes;
};

/* Converts into a buffer of exactly lodepng_get_raw_size bytes. */
inline Converted convert(const Mode& out, const Mode& in, const Bytes& pixels, unsigned w,
                         unsigned h) {
  Converted result;
  result.bytes.assign(lodepng_get_raw_size(w, h, out.get()), kMarker);
  result.error = lodepng_convert(result.bytes.data(), pixels.data(), out.get(), in.get(), w, h);
  return result;
}

/* Process-wide settings the converter reads, at their defaults before every
   test: hardware order on, input not a container, no palette handed over. */
class ColorTest : public ::testing::Test {
 protected:
  void SetUp() override { inital_parameter(); }
  void TearDown() override { inital_parameter(); }
};

#endif
