// libdaxo - growable byte vector that every writer in the codec appends to.
//
// Growth rule: when a request exceeds the capacity the buffer is reallocated
// to the requested length plus 131072 bytes, so a writer that appends byte by
// byte reallocates once per 128 KiB. A failed reallocation leaves the vector
// unchanged and returns 0.
#ifndef DAXO_BASE_UCVECTOR_H
#define DAXO_BASE_UCVECTOR_H

#include <stdint.h>

namespace daxo {

typedef struct ucvector {
  unsigned char* bytes;
  unsigned length;   /* bytes in use */
  unsigned capacity; /* bytes allocated */
} ucvector;

void ucvector_open(ucvector* v);
void ucvector_wrap(ucvector* v, unsigned char* buffer, unsigned size);
void ucvector_free(ucvector* v);
unsigned ucvector_reserve_more(ucvector* v, unsigned size);
unsigned ucvector_set_length(ucvector* v, unsigned size);
/* Makes room for exactly `size` bytes, without the growth slack: for writers
   that know (or bound) what they will append, so that a small output does
   not take 128 KiB it never uses. 1 on success, 0 (vector unchanged) when the
   reallocation fails. */
unsigned ucvector_reserve_exact(ucvector* v, unsigned size);
unsigned ucvector_push_byte(ucvector* v, unsigned char b);
unsigned ucvector_push_u32_be(ucvector* v, unsigned x);
void store_u32_be(unsigned char* address, unsigned x);

}  // namespace daxo

#endif
