// Helpers shared by the encoder's tests: an owned codec state, owned encode
// results, deterministic pixel data and a reference expansion of raw pixels
// to 16-bit RGBA computed independently of the library.
#ifndef DAXO_TESTS_CODEC_ENCODE_TEST_SUPPORT_H
#define DAXO_TESTS_CODEC_ENCODE_TEST_SUPPORT_H

#include <cstdint>
#include <cstdlib>
#include <vector>

#include "codec/encoder.h"
#include "codec/state.h"

namespace encode_test {

// A state that is initialised on construction (reading the process-wide
// window and auto-color values at that moment) and cleaned up on scope exit.
struct State {
  LodePNGState s;
  State() { lodepng_state_init(&s); }
  ~State() { lodepng_state_cleanup(&s); }
  State(const State&) = delete;
  State& operator=(const State&) = delete;
  LodePNGState* operator->() { return &s; }
  LodePNGState* get() { return &s; }
};

struct Encoded {
  unsigned error = 1;
  bool out_was_null = true;
  std::vector<unsigned char> bytes;
};

// The output buffer is the caller's on every path, so it is always taken over
// and freed here.
inline Encoded take(unsigned error, unsigned char* out, unsigned outsize) {
  Encoded e;
  e.error = error;
  e.out_was_null = out == nullptr;
  if (out) e.bytes.assign(out, out + outsize);
  std::free(out);
  return e;
}

inline Encoded encode(const std::vector<unsigned char>& image, unsigned w, unsigned h, LodePNGState* state) {
  unsigned char* out = reinterpret_cast<unsigned char*>(1);  // must be overwritten
  unsigned size = 12345;
  unsigned error = lodepng_encode(&out, &size, image.data(), w, h, state);
  return take(error, out, size);
}

inline Encoded encode_memory(const std::vector<unsigned char>& image, unsigned w, unsigned h,
                             LodePNGColorType type, unsigned depth) {
  LodePNGState state;
  unsigned char* out = nullptr;
  unsigned size = 0;
  unsigned error = lodepng_encode_memory(&out, &size, image.data(), w, h, type, depth, &state);
  return take(error, out, size);
}

inline std::vector<unsigned char> noise(size_t n, uint32_t seed) {
  std::vector<unsigned char> v(n);
  uint32_t x = seed * 2654435761u + 1;
  for (auto& b : v) {
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    b = static_cast<unsigned char>(x >> 11);
  }
  return v;
}

inline unsigned channels_of(unsigned color_type) {
  switch (color_type) {
    case 0: case 3: return 1;
    case 2: return 3;
    case 4: return 2;
    case 6: return 4;
    default: return 0;
  }
}

inline size_t raw_bytes(unsigned w, unsigned h, unsigned color_type, unsigned depth) {
  return (size_t(w) * h * channels_of(color_type) * depth + 7) / 8;
}

inline unsigned read_bits(const std::vector<unsigned char>& buf, size_t bitpos, unsigned n) {
  unsigned v = 0;
  for (unsigned i = 0; i < n; ++i, ++bitpos) v = (v << 1) | ((buf[bitpos >> 3] >> (7 - (bitpos & 7))) & 1u);
  return v;
}

// Raw pixels (PNG color types, packed without row padding) as four 16-bit
// channels, the way a PNG reader expands them: samples widened by bit
// replication, palette indices looked up, a matching color key made
// transparent.
inline std::vector<uint16_t> to_rgba16(const std::vector<unsigned char>& image, unsigned w, unsigned h,
                                       const LodePNGColorMode& m) {
  const unsigned d = m.bit_depth;
  const unsigned n = channels_of(m.color_type);
  const unsigned maxval = d == 16 ? 65535u : (1u << d) - 1;
  auto widen = [&](unsigned s) { return static_cast<uint16_t>(s * 65535u / maxval); };
  std::vector<uint16_t> out;
  out.reserve(size_t(w) * h * 4);
  for (size_t i = 0; i < size_t(w) * h; ++i) {
    unsigned s[4] = {0, 0, 0, 0};
    for (unsigned c = 0; c < n; ++c) s[c] = read_bits(image, (i * n + c) * d, d);
    uint16_t r, g, b, a;
    switch (m.color_type) {
      case 0:
        r = g = b = widen(s[0]);
        a = m.key_present && s[0] == m.key_red ? 0 : 65535;
        break;
      case 2:
        r = widen(s[0]), g = widen(s[1]), b = widen(s[2]);
        a = m.key_present && s[0] == m.key_red && s[1] == m.key_green && s[2] == m.key_blue ? 0 : 65535;
        break;
      case 3: {
        const unsigned char* e = m.palette + 4 * s[0];
        r = uint16_t(e[0] * 257), g = uint16_t(e[1] * 257), b = uint16_t(e[2] * 257), a = uint16_t(e[3] * 257);
        break;
      }
      case 4:
        r = g = b = widen(s[0]);
        a = widen(s[1]);
        break;
      default:
        r = widen(s[0]), g = widen(s[1]), b = widen(s[2]), a = widen(s[3]);
        break;
    }
    out.insert(out.end(), {r, g, b, a});
  }
  return out;
}

// libpng's 16-bit RGBA rows (most significant byte first) as values.
inline std::vector<uint16_t> be16_values(const std::vector<unsigned char>& bytes) {
  std::vector<uint16_t> v(bytes.size() / 2);
  for (size_t i = 0; i < v.size(); ++i) v[i] = static_cast<uint16_t>(bytes[2 * i] << 8 | bytes[2 * i + 1]);
  return v;
}

}  // namespace encode_test

#endif
