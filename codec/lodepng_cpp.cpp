// libdaxo - C++ convenience layer over the C codec functions.
//
// Each wrapper owns the malloc'd buffer of the C call until it is copied into
// the caller's vector, so every path frees it exactly once; the vector is
// only written after the copy has succeeded.
#include "codec/lodepng.h"

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <new>

#include "base/error_codes.h"
#include "base/malloc_ptr.h"

namespace daxo {

}  // namespace daxo

using namespace daxo;

namespace lodepng {
namespace {

using Buffer = daxo::MallocPtr<unsigned char>;

unsigned take(std::vector<unsigned char>& out, const Buffer& buffer, size_t size) {
  try {
    if (size == 0)
      out.clear();
    else
      out.assign(buffer.get(), buffer.get() + size);
  } catch (const std::bad_alloc&) {
    return kErrAlloc;
  }
  return 0;
}

// Bytes of a w x h image, without the 32-bit wrap of the C size query;
// saturates where even 64 bits of bits would wrap.
uint64_t image_bytes(unsigned w, unsigned h, const LodePNGColorMode& mode) {
  const uint64_t pixels = uint64_t(w) * h;
  const unsigned bpp = lodepng_get_bpp(&mode);
  if (bpp && pixels > (UINT64_MAX - 7) / bpp) return UINT64_MAX;
  return (pixels * bpp + 7) / 8;
}

// A shift, not a comparison, so that a 32-bit size_t (where every length
// fits) raises no always-true warning.
bool fits_32(size_t n) { return (uint64_t(n) >> 32) == 0; }

}  // namespace

State::State() { lodepng_state_init(this); }

State::State(const State& other) : LodePNGState() {
  lodepng_state_init(this);
  lodepng_state_copy(this, &other);
}

State& State::operator=(const State& other) {
  if (this != &other) lodepng_state_copy(this, &other);
  return *this;
}

State::~State() { lodepng_state_cleanup(this); }

unsigned decode(std::vector<unsigned char>& out, unsigned& w, unsigned& h, const std::vector<unsigned char>& in,
                LodePNGColorType colortype, unsigned bitdepth) {
  if (!fits_32(in.size())) return kErrSizeOverflow;
  unsigned char* raw = nullptr;
  unsigned error = lodepng_decode_memory(&raw, &w, &h, in.data(), unsigned(in.size()), colortype, bitdepth);
  Buffer pixels(raw);
  if (error) return error;
  if (!pixels) {
    out.clear();  // a file without image data
    return 0;
  }
  LodePNGColorMode mode;
  lodepng_color_mode_init(&mode);
  mode.color_type = colortype;
  mode.bit_depth = bitdepth;
  return take(out, pixels, lodepng_get_raw_size(w, h, &mode));
}

unsigned decode(std::vector<unsigned char>& out, unsigned& w, unsigned& h, State& state,
                const std::vector<unsigned char>& in) {
  if (!fits_32(in.size())) return state.last_error = kErrSizeOverflow;
  unsigned char* raw = nullptr;
  unsigned error = lodepng_decode(&raw, &w, &h, &state, in.data(), unsigned(in.size()));
  Buffer pixels(raw);
  if (error) return error;
  if (!pixels) {
    out.clear();
    return 0;
  }
  error = take(out, pixels, lodepng_get_raw_size(w, h, &state.raw_mode));
  if (error) state.last_error = error;
  return error;
}

unsigned encode(std::vector<unsigned char>& out, const std::vector<unsigned char>& in, unsigned w, unsigned h,
                LodePNGColorType colortype, unsigned bitdepth) {
  LodePNGColorMode mode;
  lodepng_color_mode_init(&mode);
  mode.color_type = colortype;
  mode.bit_depth = bitdepth;
  // The encoder reads the whole image from the vector's storage.
  if (image_bytes(w, h, mode) > in.size()) return kErrImageTooSmall;
  unsigned char* raw = nullptr;
  unsigned size = 0;
  LodePNGState state;
  unsigned error = lodepng_encode_memory(&raw, &size, in.data(), w, h, colortype, bitdepth, &state);
  Buffer encoded(raw);
  if (error) return error;
  return take(out, encoded, size);
}

unsigned encode(std::vector<unsigned char>& out, const std::vector<unsigned char>& in, unsigned w, unsigned h,
                State& state) {
  if (image_bytes(w, h, state.raw_mode) > in.size()) return state.last_error = kErrImageTooSmall;
  unsigned char* raw = nullptr;
  unsigned size = 0;
  unsigned error = lodepng_encode(&raw, &size, in.data(), w, h, &state);
  Buffer encoded(raw);
  if (error) return error;
  error = take(out, encoded, size);
  if (error) state.last_error = error;
  return error;
}

unsigned compress(std::vector<unsigned char>& out, const std::vector<unsigned char>& in,
                  const LodePNGCompressSettings& settings) {
  if (!fits_32(in.size())) return kErrSizeOverflow;
  unsigned char* raw = nullptr;
  unsigned size = 0;
  unsigned error = lodepng_zlib_compress(&raw, &size, in.data(), unsigned(in.size()), &settings);
  Buffer compressed(raw);
  if (error) return error;
  return take(out, compressed, size);
}

unsigned decompress(std::vector<unsigned char>& out, const std::vector<unsigned char>& in,
                    const LodePNGDecompressSettings& settings) {
  if (!fits_32(in.size())) return kErrSizeOverflow;
  unsigned char* raw = nullptr;
  unsigned size = 0;
  unsigned error = lodepng_zlib_decompress(&raw, &size, in.data(), unsigned(in.size()), &settings);
  Buffer inflated(raw);
  if (error) return error;
  return take(out, inflated, size);
}

}  // namespace lodepng
