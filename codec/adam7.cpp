// libdaxo - Adam7 pass geometry, and each step between pass images and the
// image beside its inverse: the encoder's pass extraction and the decoder's
// deinterlacing, the row padding that makes sub-byte rows start on byte
// boundaries before filtering and its removal after unfiltering.
//
// Sizes are worked out in 64 bits and checked against the 32-bit limit once,
// in the geometry, so the loops below index with plain 64-bit arithmetic.
#include "codec/adam7.h"

#include <string.h>

#include "base/checked_math.h"

namespace daxo {

namespace {

uint64_t packed_bytes(uint64_t pixels, uint64_t bpp) {
  return (pixels / 8) * bpp + ((pixels % 8) * bpp + 7) / 8;
}

// Empty rows may come with null pointers, which memmove does not accept.
inline void move_bytes(void* dst, const void* src, size_t n) {
  if (n) memmove(dst, src, n);
}

template <size_t kB>
void deinterlace_bytes(unsigned char* out, const unsigned char* in, unsigned w, const unsigned passw[7],
                       const unsigned passh[7], const unsigned passstart[8], size_t bytewidth) {
  const size_t bw = kB ? kB : bytewidth;
  for (int i = 0; i < 7; ++i) {
    const unsigned char* src = in + passstart[i];
    for (uint64_t y = 0; y < passh[i]; ++y) {
      unsigned char* dst = out + ((kAdam7Iy[i] + y * kAdam7Dy[i]) * w + kAdam7Ix[i]) * bw;
      const size_t step = kAdam7Dx[i] * bw;
      for (uint64_t x = 0; x < passw[i]; ++x) {
        memcpy(dst, src, bw);
        dst += step;
        src += bw;
      }
    }
  }
}

}  // namespace

unsigned adam7_pass_geometry(unsigned passw[7], unsigned passh[7], unsigned filter_passstart[8],
                             unsigned padded_passstart[8], unsigned passstart[8], unsigned w,
                             unsigned h, unsigned bpp) {
  uint64_t filtered = 0, padded = 0, packed = 0;
  unsigned fits = 1;
  filter_passstart[0] = padded_passstart[0] = passstart[0] = 0;
  for (int i = 0; i < 7; ++i) {
    // In 64 bits: w + step - 1 would wrap for widths near 2^32.
    uint64_t pw = (uint64_t{w} + kAdam7Dx[i] - kAdam7Ix[i] - 1) / kAdam7Dx[i];
    uint64_t ph = (uint64_t{h} + kAdam7Dy[i] - kAdam7Iy[i] - 1) / kAdam7Dy[i];
    if (pw == 0 || ph == 0) pw = ph = 0;
    passw[i] = static_cast<unsigned>(pw);
    passh[i] = static_cast<unsigned>(ph);
    if (ph != 0) {
      const uint64_t rowbytes = (pw * bpp + 7) / 8;  // pw < 2^32, bpp <= 64: no wrap
      if (!fits_u32(rowbytes + 1)) {
        fits = 0;
      } else {
        filtered += ph * (rowbytes + 1);
        padded += ph * rowbytes;
        const uint64_t pixels = pw * ph;
        packed += fits_u32(pixels / 8) ? packed_bytes(pixels, bpp) : kMax32 + 1;
      }
    }
    if (!fits_u32(filtered) || !fits_u32(padded) || !fits_u32(packed)) fits = 0;
    if (!fits) filtered = padded = packed = 0;
    filter_passstart[i + 1] = static_cast<unsigned>(filtered);
    padded_passstart[i + 1] = static_cast<unsigned>(padded);
    passstart[i + 1] = static_cast<unsigned>(packed);
  }
  return fits;
}

void interlace_adam7(unsigned char* out, const unsigned char* in, unsigned w, unsigned h, unsigned bpp) {
  unsigned passw[7], passh[7], filter_passstart[8], padded_passstart[8], passstart[8];
  if (!adam7_pass_geometry(passw, passh, filter_passstart, padded_passstart, passstart, w, h, bpp)) return;
  if (bpp >= 8) {
    const size_t bytewidth = bpp / 8;
    for (int i = 0; i < 7; ++i) {
      unsigned char* dst = out + passstart[i];
      for (uint64_t y = 0; y < passh[i]; ++y) {
        const uint64_t row = kAdam7Iy[i] + y * kAdam7Dy[i];
        for (uint64_t x = 0; x < passw[i]; ++x) {
          const uint64_t col = kAdam7Ix[i] + x * kAdam7Dx[i];
          memcpy(dst, in + (row * w + col) * bytewidth, bytewidth);
          dst += bytewidth;
        }
      }
    }
    return;
  }
  const uint64_t ilinebits = uint64_t{w} * bpp;
  for (int i = 0; i < 7; ++i) {
    uint64_t obp = uint64_t{passstart[i]} * 8;
    for (uint64_t y = 0; y < passh[i]; ++y) {
      const uint64_t row = kAdam7Iy[i] + y * kAdam7Dy[i];
      for (uint64_t x = 0; x < passw[i]; ++x) {
        uint64_t ibp = row * ilinebits + (kAdam7Ix[i] + x * kAdam7Dx[i]) * bpp;
        for (unsigned b = 0; b < bpp; ++b) write_bit_msb_first(&obp, out, read_bit_msb_first(&ibp, in));
      }
    }
  }
}

void deinterlace_adam7(unsigned char* out, const unsigned char* in, unsigned w, unsigned h, unsigned bpp) {
  unsigned passw[7], passh[7], filter_passstart[8], padded_passstart[8], passstart[8];
  if (!adam7_pass_geometry(passw, passh, filter_passstart, padded_passstart, passstart, w, h, bpp)) return;
  if (bpp >= 8) {
    const size_t bytewidth = bpp / 8;
    switch (bytewidth) {
      case 1: deinterlace_bytes<1>(out, in, w, passw, passh, passstart, 1); break;
      case 2: deinterlace_bytes<2>(out, in, w, passw, passh, passstart, 2); break;
      case 3: deinterlace_bytes<3>(out, in, w, passw, passh, passstart, 3); break;
      case 4: deinterlace_bytes<4>(out, in, w, passw, passh, passstart, 4); break;
      case 6: deinterlace_bytes<6>(out, in, w, passw, passh, passstart, 6); break;
      case 8: deinterlace_bytes<8>(out, in, w, passw, passh, passstart, 8); break;
      default: deinterlace_bytes<0>(out, in, w, passw, passh, passstart, bytewidth); break;
    }
    return;
  }
  const uint64_t olinebits = uint64_t{w} * bpp;
  for (int i = 0; i < 7; ++i) {
    uint64_t ibp = uint64_t{passstart[i]} * 8;
    for (uint64_t y = 0; y < passh[i]; ++y) {
      const uint64_t row = kAdam7Iy[i] + y * kAdam7Dy[i];
      for (uint64_t x = 0; x < passw[i]; ++x) {
        uint64_t obp = row * olinebits + (kAdam7Ix[i] + x * kAdam7Dx[i]) * bpp;
        for (unsigned b = 0; b < bpp; ++b) or_bit_msb_first(&obp, out, read_bit_msb_first(&ibp, in));
      }
    }
  }
}

void add_row_padding(unsigned char* out, const unsigned char* in, size_t olinebits, size_t ilinebits,
                     unsigned h) {
  if (olinebits % 8 != 0 || ilinebits > olinebits) {
    // Not a byte-aligned target: only reachable by direct callers, so the
    // plain bit loop is enough.
    const uint64_t keep = ilinebits < olinebits ? ilinebits : olinebits;
    uint64_t obp = 0, ibp = 0;
    for (unsigned y = 0; y < h; ++y) {
      for (uint64_t b = 0; b < keep; ++b) write_bit_msb_first(&obp, out, read_bit_msb_first(&ibp, in));
      for (uint64_t b = keep; b < olinebits; ++b) write_bit_msb_first(&obp, out, 0);
      ibp += ilinebits - keep;
    }
    return;
  }
  // Whole output bytes, each gathered from at most two input bytes. The second
  // byte is read only when the wanted bits reach into it, so the last row
  // never reads past the packed input.
  const size_t obytes = olinebits / 8;
  for (uint64_t y = 0; y < h; ++y) {
    unsigned char* dst = out + y * obytes;
    const uint64_t rowbit = y * ilinebits;
    for (size_t j = 0; j < obytes; ++j) {
      const uint64_t done = uint64_t{j} * 8;
      if (done >= ilinebits) {
        memset(dst + j, 0, obytes - j);
        break;
      }
      const uint64_t take = ilinebits - done < 8 ? ilinebits - done : 8;
      const uint64_t bp = rowbit + done;
      const unsigned shift = static_cast<unsigned>(bp & 7);
      const unsigned char* src = in + (bp >> 3);
      unsigned v = static_cast<unsigned>(src[0]) << shift;
      if (shift + take > 8) v |= src[1] >> (8 - shift);
      v &= 0xFFu << (8 - take);
      dst[j] = static_cast<unsigned char>(v);
    }
  }
}

void strip_row_padding(unsigned char* out, const unsigned char* in, unsigned olinebits, unsigned ilinebits,
                       unsigned h) {
  if (ilinebits % 8 != 0 || olinebits > ilinebits) {
    // Input rows not byte aligned: only direct callers ask for this.
    const uint64_t keep = olinebits < ilinebits ? olinebits : ilinebits;
    uint64_t ibp = 0, obp = 0;
    for (unsigned y = 0; y < h; ++y) {
      for (uint64_t b = 0; b < keep; ++b) write_bit_msb_first(&obp, out, read_bit_msb_first(&ibp, in));
      ibp += ilinebits - keep;
    }
    return;
  }
  // Output bits gather in a small accumulator and leave a byte at a time; a
  // row that starts on a byte boundary of the output is a plain move. The
  // bits after the last pixel of the final byte are written as zero.
  const size_t ibytes = ilinebits / 8;
  const size_t full = olinebits / 8;
  const unsigned rest = olinebits % 8;
  uint32_t acc = 0;
  unsigned nacc = 0;
  size_t o = 0;
  for (uint64_t y = 0; y < h; ++y) {
    const unsigned char* src = in + y * ibytes;
    if (nacc == 0) {
      move_bytes(out + o, src, full);
      o += full;
    } else {
      for (size_t j = 0; j < full; ++j) {
        acc = (acc << 8) | src[j];
        out[o++] = static_cast<unsigned char>(acc >> nacc);
        acc &= (1u << nacc) - 1;
      }
    }
    if (rest) {
      acc = (acc << rest) | (static_cast<unsigned>(src[full]) >> (8 - rest));
      nacc += rest;
      if (nacc >= 8) {
        nacc -= 8;
        out[o++] = static_cast<unsigned char>(acc >> nacc);
        acc &= (1u << nacc) - 1;
      }
    }
  }
  if (nacc) out[o] = static_cast<unsigned char>(acc << (8 - nacc));
}

}  // namespace daxo
