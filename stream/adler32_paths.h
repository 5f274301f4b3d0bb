// libdaxo - the Adler-32 implementations side by side, for the test that
// holds every path the machine can run against the portable reference and
// against zlib.
//
// adler32_paths has default visibility so that the stream test library
// exports it; the library's version script keeps it out of libdaxo.so.
#ifndef DAXO_STREAM_ADLER32_PATHS_H
#define DAXO_STREAM_ADLER32_PATHS_H

#include "base/checksum_paths.h"

namespace daxo {

typedef ChecksumFunction Adler32Function;
typedef ChecksumPath Adler32Path;

/* Every path compiled in, the portable reference first; adler32_checksum
   uses the last available one. */
__attribute__((visibility("default"))) const Adler32Path* adler32_paths(size_t* count);

}  // namespace daxo

#endif
