// libdaxo - growable byte vector.
#include "base/ucvector.h"

#include <cstdlib>

#include "base/byte_order.h"

namespace daxo {

namespace {
constexpr unsigned kGrowthSlack = 131072;
}

void ucvector_open(ucvector* v) {
  v->bytes = nullptr;
  v->length = 0;
  v->capacity = 0;
}

// Takes the buffer over without copying. Later growth passes it to realloc and ucvector_free to
// free, so it must be null with size 0 or come from malloc's family before either is called.
void ucvector_wrap(ucvector* v, unsigned char* buffer, unsigned size) {
  v->bytes = buffer;
  v->length = size;
  v->capacity = size;
}

void ucvector_free(ucvector* v) {
  std::free(v->bytes);
  ucvector_open(v);
}

unsigned ucvector_reserve_more(ucvector* v, unsigned size) {
  if (v->capacity >= size) return 1;
  // The slack would wrap for requests near 4 GiB; such a vector cannot exist
  // on a 32-bit length anyway, so refuse it like a failed allocation.
  if (size > 0xFFFFFFFFu - kGrowthSlack) return 0;
  unsigned newcap = size + kGrowthSlack;
  void* data = std::realloc(v->bytes, newcap);
  if (!data) return 0;
  v->bytes = static_cast<unsigned char*>(data);
  v->capacity = newcap;
  return 1;
}

unsigned ucvector_reserve_exact(ucvector* v, unsigned size) {
  // Also settles size 0, so realloc is not called with a zero size here.
  if (v->capacity >= size) return 1;
  void* data = std::realloc(v->bytes, size);
  if (!data) return 0;
  v->bytes = static_cast<unsigned char*>(data);
  v->capacity = size;
  return 1;
}

// Shrinking changes only the length and keeps the allocation; bytes gained by growing are
// uninitialised until the caller writes them.
unsigned ucvector_set_length(ucvector* v, unsigned size) {
  if (!ucvector_reserve_more(v, size)) return 0;
  v->length = size;
  return 1;
}

unsigned ucvector_push_byte(ucvector* v, unsigned char b) {
  // At the maximum length, adding 1 would wrap to 0, which any capacity satisfies, and the write
  // would land outside the buffer.
  if (v->length == 0xFFFFFFFFu || !ucvector_reserve_more(v, v->length + 1)) return 0;
  v->bytes[v->length++] = b;
  return 1;
}

void store_u32_be(unsigned char* address, unsigned x) { store_be32(address, x); }

unsigned ucvector_push_u32_be(ucvector* v, unsigned x) {
  if (v->length > 0xFFFFFFFFu - 4 || !ucvector_reserve_more(v, v->length + 4)) return 0;
  // The address is formed only after the reserve, since realloc may have moved the buffer.
  store_u32_be(v->bytes + v->length, x);
  v->length += 4;
  return 1;
}

}  // namespace daxo
