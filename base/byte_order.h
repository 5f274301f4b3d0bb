// libdaxo - loads and stores of 16-, 32- and 64-bit integers at unaligned
// addresses, in a stated byte order: big-endian for PNG chunks, the container
// and the stream's framing; little-endian for the bit readers, the
// word-at-a-time match comparison, the type word and the hardware pixels.
//
// memcpy compiles to one load or store; the swap is a single instruction and
// only happens when the host order differs from the one asked for, so the
// result never depends on the host.
#ifndef DAXO_BASE_BYTE_ORDER_H
#define DAXO_BASE_BYTE_ORDER_H

#include <stdint.h>
#include <string.h>

namespace daxo {

#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
#define DAXO_HOST_BIG_ENDIAN 1
#else
#define DAXO_HOST_BIG_ENDIAN 0
#endif

inline uint64_t load_le64(const unsigned char* p) {
  uint64_t v;
  memcpy(&v, p, 8);
#if DAXO_HOST_BIG_ENDIAN
  v = __builtin_bswap64(v);
#endif
  return v;
}

inline uint32_t load_le32(const unsigned char* p) {
  uint32_t v;
  memcpy(&v, p, 4);
#if DAXO_HOST_BIG_ENDIAN
  v = __builtin_bswap32(v);
#endif
  return v;
}

inline uint16_t load_le16(const unsigned char* p) {
  uint16_t v;
  memcpy(&v, p, 2);
#if DAXO_HOST_BIG_ENDIAN
  v = __builtin_bswap16(v);
#endif
  return v;
}

inline uint64_t load_be64(const unsigned char* p) {
  uint64_t v;
  memcpy(&v, p, 8);
#if !DAXO_HOST_BIG_ENDIAN
  v = __builtin_bswap64(v);
#endif
  return v;
}

inline uint32_t load_be32(const unsigned char* p) {
  uint32_t v;
  memcpy(&v, p, 4);
#if !DAXO_HOST_BIG_ENDIAN
  v = __builtin_bswap32(v);
#endif
  return v;
}

inline uint16_t load_be16(const unsigned char* p) {
  uint16_t v;
  memcpy(&v, p, 2);
#if !DAXO_HOST_BIG_ENDIAN
  v = __builtin_bswap16(v);
#endif
  return v;
}

inline void store_le64(unsigned char* p, uint64_t v) {
#if DAXO_HOST_BIG_ENDIAN
  v = __builtin_bswap64(v);
#endif
  memcpy(p, &v, 8);
}

inline void store_le32(unsigned char* p, uint32_t v) {
#if DAXO_HOST_BIG_ENDIAN
  v = __builtin_bswap32(v);
#endif
  memcpy(p, &v, 4);
}

inline void store_le16(unsigned char* p, uint16_t v) {
#if DAXO_HOST_BIG_ENDIAN
  v = __builtin_bswap16(v);
#endif
  memcpy(p, &v, 2);
}

inline void store_be64(unsigned char* p, uint64_t v) {
#if !DAXO_HOST_BIG_ENDIAN
  v = __builtin_bswap64(v);
#endif
  memcpy(p, &v, 8);
}

inline void store_be32(unsigned char* p, uint32_t v) {
#if !DAXO_HOST_BIG_ENDIAN
  v = __builtin_bswap32(v);
#endif
  memcpy(p, &v, 4);
}

inline void store_be16(unsigned char* p, uint16_t v) {
#if !DAXO_HOST_BIG_ENDIAN
  v = __builtin_bswap16(v);
#endif
  memcpy(p, &v, 2);
}

}  // namespace daxo

#endif
