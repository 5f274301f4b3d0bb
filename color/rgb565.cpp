// libdaxo - reduction of 8-bit channels to the 5-6-5 bits of an RGB565 pixel,
// and a stand-alone ordered dither of one pixel.
#include "color/rgb565.h"

#include "color/rgb565_pack.h"

namespace daxo {

namespace {

// 8 x 8 thresholds per channel, indexed (y & 7) * 8 + (x & 7). Red and blue
// spread over 0..8 (the 3 dropped bits), green over 0..4 (the 2 dropped bits).
constexpr unsigned char kRedThreshold[64] = {
    1, 7, 3, 5, 0, 8, 2, 6, 7, 1, 5, 3, 8, 0, 6, 2, 3, 5, 0, 8, 2, 6, 1, 7, 5, 3, 8, 0, 6, 2, 7, 1,
    0, 8, 2, 6, 1, 7, 3, 5, 8, 0, 6, 2, 7, 1, 5, 3, 2, 6, 1, 7, 3, 5, 0, 8, 6, 2, 7, 1, 5, 3, 8, 0};
constexpr unsigned char kGreenThreshold[64] = {
    1, 3, 2, 2, 3, 1, 2, 2, 2, 2, 0, 4, 2, 2, 4, 0, 3, 1, 2, 2, 1, 3, 2, 2, 2, 2, 4, 0, 2, 2, 0, 4,
    1, 3, 2, 2, 3, 1, 2, 2, 2, 2, 0, 4, 2, 2, 4, 0, 3, 1, 2, 2, 1, 3, 2, 2, 2, 2, 4, 0, 2, 2, 0, 4};
constexpr unsigned char kBlueThreshold[64] = {
    5, 3, 8, 0, 6, 2, 7, 1, 3, 5, 0, 8, 2, 6, 1, 7, 8, 0, 6, 2, 7, 1, 5, 3, 0, 8, 2, 6, 1, 7, 3, 5,
    6, 2, 7, 1, 5, 3, 8, 0, 2, 6, 1, 7, 3, 5, 0, 8, 7, 1, 5, 3, 8, 0, 6, 2, 1, 7, 3, 5, 0, 8, 2, 6};

unsigned char add_saturated(unsigned char v, unsigned char t) {
  unsigned sum = unsigned(v) + t;
  return sum >= 255 ? 255 : static_cast<unsigned char>(sum);
}

}  // namespace

}  // namespace daxo

using namespace daxo;

extern "C" {

unsigned char closest_rb(unsigned char v) { return static_cast<unsigned char>(v & 0xF8); }

unsigned char closest_g(unsigned char v) { return static_cast<unsigned char>(v & 0xFC); }

uint16_t RGB16BIT(unsigned char r, unsigned char g, unsigned char b) {
  return pack_rgb565(r, g, b);
}

uint32_t dither_xy(int32_t x, int32_t y, unsigned char r, unsigned char g, unsigned char b) {
  unsigned index = (static_cast<uint32_t>(y) & 7u) * 8u + (static_cast<uint32_t>(x) & 7u);
  unsigned char rd = closest_rb(add_saturated(r, kRedThreshold[index]));
  unsigned char gd = closest_g(add_saturated(g, kGreenThreshold[index]));
  unsigned char bd = closest_rb(add_saturated(b, kBlueThreshold[index]));
  return RGB16BIT(rd, gd, bd);
}

}  // extern "C"
