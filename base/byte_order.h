// libdaxo - little-endian loads from unaligned addresses, for the bit readers
// and the word-at-a-time match comparison. memcpy compiles to one load.
#ifndef DAXO_BASE_BYTE_ORDER_H
#define DAXO_BASE_BYTE_ORDER_H

#include <stdint.h>
#include <string.h>

inline uint64_t load_le64(const unsigned char* p) {
  uint64_t v;
  memcpy(&v, p, 8);
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
  v = __builtin_bswap64(v);
#endif
  return v;
}

inline uint32_t load_le32(const unsigned char* p) {
  uint32_t v;
  memcpy(&v, p, 4);
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
  v = __builtin_bswap32(v);
#endif
  return v;
}

#endif
