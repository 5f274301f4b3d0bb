// libdaxo - LSB-first bit writer for deflate data, appending to a ucvector.
//
// Bits gather in a 64-bit accumulator and leave it four bytes at a time, so a
// put costs a shift, an OR and a rarely taken branch. Bytes that have not left
// the accumulator are not yet in the vector: bit_writer_flush() appends them,
// the last one padded with zero bits, after which the vector holds exactly
// ceil(bits written / 8) bytes. Every writer flushes before its output is
// looked at (group alignment, the end of a call, every error path).
//
// Budget: a put of at most 32 bits happens with fewer than 32 bits pending, so
// the accumulator never holds more than 63.
#ifndef DAXO_STREAM_BIT_WRITER_H
#define DAXO_STREAM_BIT_WRITER_H

#include <stdint.h>

#include "base/ucvector.h"

namespace daxo {

struct BitWriter {
  ucvector* out;
  uint64_t pending;       /* bits not yet in out, the oldest in bit 0 */
  unsigned pending_bits;  /* < 32 between puts */
  unsigned failed;        /* an append could not grow the vector */
};

/* A Huffman code of at most 16 bits, MSB-first value, in the order the
   LSB-first writer sends it: the 16 bits swapped end for end in four steps,
   then shifted down past the unused ones. */
static inline uint32_t reverse_code16(uint32_t code, unsigned length) {
  uint32_t x = code;
  x = ((x >> 1) & 0x5555u) | ((x & 0x5555u) << 1);
  x = ((x >> 2) & 0x3333u) | ((x & 0x3333u) << 2);
  x = ((x >> 4) & 0x0F0Fu) | ((x & 0x0F0Fu) << 4);
  x = ((x >> 8) & 0x00FFu) | ((x & 0x00FFu) << 8);
  return x >> (16 - length);
}

static inline void bit_writer_init(BitWriter* w, ucvector* out) {
  w->out = out;
  w->pending = 0;
  w->pending_bits = 0;
  w->failed = 0;
}

/* Moves four pending bytes into the vector. On a failed allocation the bytes
   that still fit are kept, so the output ends where a byte-wise writer's would
   have failed, and the writer stops writing. */
static inline void bit_writer_spill(BitWriter* w) {
  ucvector* v = w->out;
  if (v->capacity - v->length < 4 && !ucvector_reserve_more(v, v->length + 4)) {
    while (v->length < v->capacity && w->pending_bits >= 8) {
      v->bytes[v->length++] = static_cast<unsigned char>(w->pending);
      w->pending >>= 8;
      w->pending_bits -= 8;
    }
    w->failed = 1;
    w->pending = 0;
    w->pending_bits = 0;
    return;
  }
  unsigned char* p = v->bytes + v->length;
  uint32_t word = static_cast<uint32_t>(w->pending);
  p[0] = static_cast<unsigned char>(word);
  p[1] = static_cast<unsigned char>(word >> 8);
  p[2] = static_cast<unsigned char>(word >> 16);
  p[3] = static_cast<unsigned char>(word >> 24);
  v->length += 4;
  w->pending >>= 32;
  w->pending_bits -= 32;
}

/* value must fit in count bits; count <= 32. */
static inline void bit_writer_put(BitWriter* w, uint32_t value, unsigned count) {
  w->pending |= static_cast<uint64_t>(value) << w->pending_bits;
  w->pending_bits += count;
  if (w->pending_bits >= 32) {
    if (w->failed) {
      w->pending = 0;
      w->pending_bits = 0;
      return;
    }
    bit_writer_spill(w);
  }
}

/* Appends the pending bits as whole bytes, the last one zero-padded; the next
   put starts at bit 0 of a new byte. Returns 0 when an append failed at any
   point since init. */
static inline unsigned bit_writer_flush(BitWriter* w) {
  ucvector* v = w->out;
  while (!w->failed && w->pending_bits > 0) {
    if (!ucvector_push_byte(v, static_cast<unsigned char>(w->pending))) {
      w->failed = 1;
      break;
    }
    w->pending >>= 8;
    w->pending_bits = w->pending_bits > 8 ? w->pending_bits - 8 : 0;
  }
  w->pending = 0;
  w->pending_bits = 0;
  return !w->failed;
}

}  // namespace daxo

#endif
