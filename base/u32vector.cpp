// libdaxo - growable vector of unsigned 32-bit values.
#include "base/u32vector.h"

#include <cstdlib>

namespace daxo {

void u32vector_init(u32vector* v) {
  v->data = nullptr;
  v->size = 0;
  v->capacity = 0;
}

void u32vector_cleanup(u32vector* v) {
  std::free(v->data);
  u32vector_init(v);
}

unsigned u32vector_reserve(u32vector* v, unsigned size) {
  // 0x3FFFFFFF values take 0xFFFFFFFC bytes; one more would wrap the product to 0 and pass the
  // capacity test.
  if (size > 0x3FFFFFFFu) return 0;
  unsigned bytes = size * 4u;
  if (bytes <= v->capacity) return 1;
  // Pushing values one by one from empty takes the capacity through 4, 12 and 24 bytes. The 64-bit
  // arithmetic keeps the doubling and the factor 3 from wrapping.
  unsigned long long want = bytes > v->capacity * 2ull ? bytes : bytes * 3ull / 2u;
  if (want > 0xFFFFFFFFull) want = bytes;
  void* data = std::realloc(v->data, static_cast<size_t>(want));
  if (!data) return 0;
  v->data = static_cast<unsigned*>(data);
  v->capacity = static_cast<unsigned>(want);
  return 1;
}

unsigned u32vector_resize(u32vector* v, unsigned size) {
  if (!u32vector_reserve(v, size)) return 0;
  // Values gained by growing are uninitialised; shrinking keeps the allocation.
  v->size = size;
  return 1;
}

unsigned u32vector_push_back(u32vector* v, unsigned value) {
  if (v->size == 0xFFFFFFFFu || !u32vector_reserve(v, v->size + 1)) return 0;
  v->data[v->size++] = value;
  return 1;
}

}  // namespace daxo
