// libdaxo - DAXO_EFFORT_BEST on a conversion's result.
//
// The container after the type word is rewritten as a whole; the type word
// names the format and the size, neither of which changes. A container the
// rewrite does not apply to stays as the service wrote it.
#include "convert/best_effort.h"

#include <stdlib.h>
#include <string.h>

#include "base/error_codes.h"
#include "codec/best_container.h"
#include "convert/png2daxo.h"
#include "convert/type_word.h"

bool daxo::shrink_container(Conversion* result, Verdict* verdict) {
  if (result->length <= kTypeWordBytes) return true;
  unsigned char* smaller = nullptr;
  size_t smaller_size = 0;
  const unsigned error = best_container(result->bytes.get() + kTypeWordBytes, result->length - kTypeWordBytes,
                                        &smaller, &smaller_size);
  MallocPtr<unsigned char> container(smaller);
  if (error == kErrAlloc) return refuse(verdict, DAXO_REASON_OUT_OF_MEMORY);
  if (!container) return true;
  MallocPtr<unsigned char> framed(static_cast<unsigned char*>(malloc(kTypeWordBytes + smaller_size)));
  if (!framed) return refuse(verdict, DAXO_REASON_OUT_OF_MEMORY);
  memcpy(framed.get(), result->bytes.get(), kTypeWordBytes);
  memcpy(framed.get() + kTypeWordBytes, container.get(), smaller_size);
  result->bytes = std::move(framed);
  result->length = kTypeWordBytes + smaller_size;
  return true;
}
