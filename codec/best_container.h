// libdaxo - the best effort on a finished container: the same header,
// palette, pixels and stream layout (variant 4, its window, its rows per
// group), with filter types and a stream chosen for size.
#ifndef DAXO_CODEC_BEST_CONTAINER_H
#define DAXO_CODEC_BEST_CONTAINER_H

#include <stddef.h>

namespace daxo {

/* Rewrites the variant 4 container `in` (as the service's encoder writes
   it). Returns 0 and in *out (from malloc) a container that is smaller and
   that inflates to the same pixels, or 0 and *out null when none smaller
   was found or the container is not one it rewrites (another variant, a
   window above 32768); an error code when memory ran out or `in` does not
   decode. */
unsigned best_container(const unsigned char* in, size_t size, unsigned char** out, size_t* out_size);

}  // namespace daxo

#endif
