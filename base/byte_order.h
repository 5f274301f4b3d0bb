// libdaxo - loads and stores of 16-, 32- and 64-bit integers in a stated byte
// order, from and to any address.
//
// PNG chunks, the container header and the stream's row-group words are
// big-endian; the type word, the hardware pixel formats and the deflate bit
// readers are little-endian. Byte-wise forms compile to one load or store plus
// a swap where needed; the little-endian word loads of the bit readers go
// through memcpy, which is one unaligned load on every target we build for.
#ifndef DAXO_BASE_BYTE_ORDER_H
#define DAXO_BASE_BYTE_ORDER_H

#include <stdint.h>
#include <string.h>

inline uint32_t load_be16(const unsigned char* p) { return uint32_t(p[0]) << 8 | uint32_t(p[1]); }

inline uint32_t load_be32(const unsigned char* p) {
  return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | uint32_t(p[3]);
}

inline void store_be16(unsigned char* p, uint32_t v) {
  p[0] = static_cast<unsigned char>(v >> 8);
  p[1] = static_cast<unsigned char>(v);
}

inline void store_be32(unsigned char* p, uint32_t v) {
  p[0] = static_cast<unsigned char>(v >> 24);
  p[1] = static_cast<unsigned char>(v >> 16);
  p[2] = static_cast<unsigned char>(v >> 8);
  p[3] = static_cast<unsigned char>(v);
}

inline uint32_t load_le16(const unsigned char* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8; }

inline uint32_t load_le32(const unsigned char* p) {
  uint32_t v;
  memcpy(&v, p, 4);
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
  v = __builtin_bswap32(v);
#endif
  return v;
}

inline uint64_t load_le64(const unsigned char* p) {
  uint64_t v;
  memcpy(&v, p, 8);
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
  v = __builtin_bswap64(v);
#endif
  return v;
}

inline void store_le16(unsigned char* p, uint32_t v) {
  p[0] = static_cast<unsigned char>(v);
  p[1] = static_cast<unsigned char>(v >> 8);
}

inline void store_le32(unsigned char* p, uint32_t v) {
  p[0] = static_cast<unsigned char>(v);
  p[1] = static_cast<unsigned char>(v >> 8);
  p[2] = static_cast<unsigned char>(v >> 16);
  p[3] = static_cast<unsigned char>(v >> 24);
}

#endif
