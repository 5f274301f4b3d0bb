// libdaxo - the owner of a buffer from malloc: freed with free when the owner
// goes out of scope, unless release() hands it on first.
//
// Every buffer the library gives a caller comes from malloc, so the internal
// owners must free with free, never with delete.
#ifndef DAXO_BASE_MALLOC_PTR_H
#define DAXO_BASE_MALLOC_PTR_H

#include <stdlib.h>

#include <memory>

namespace daxo {

struct FreeDeleter {
  void operator()(void* p) const { free(p); }
};

template <class T>
using MallocPtr = std::unique_ptr<T, FreeDeleter>;

}  // namespace daxo

#endif
