// libdaxo - growable vector of unsigned 32-bit values for symbol sequences,
// frequency tables and code-length lists.
//
// Growing to n values when 4n bytes exceed the capacity reallocates to 4n
// bytes if that is more than twice the capacity, else to 1.5 x 4n bytes.
#ifndef DAXO_BASE_U32VECTOR_H
#define DAXO_BASE_U32VECTOR_H

namespace daxo {

typedef struct u32vector {
  unsigned* data;
  unsigned size;     /* values in use */
  unsigned capacity; /* bytes allocated */
} u32vector;

void u32vector_init(u32vector* v);
void u32vector_cleanup(u32vector* v);
/* 1 on success, 0 when the allocation failed (the vector is unchanged). */
unsigned u32vector_reserve(u32vector* v, unsigned size);
unsigned u32vector_resize(u32vector* v, unsigned size);
unsigned u32vector_push_back(u32vector* v, unsigned value);

}  // namespace daxo

#endif
