// libdaxo - the CRC-32 implementations side by side, for the test that holds
// every path the machine can run against the table reference.
//
// crc32_paths has default visibility, like the Adler-32 paths; the library's
// version script keeps it out of libdaxo.so.
#ifndef DAXO_CODEC_CRC32_PATHS_H
#define DAXO_CODEC_CRC32_PATHS_H

#include "base/checksum_paths.h"

namespace daxo {

typedef ChecksumFunction Crc32Function;
typedef ChecksumPath Crc32Path;

/* Every path compiled in, the table reference first; lodepng_crc32 uses the
   last available one. */
__attribute__((visibility("default"))) const Crc32Path* crc32_paths(size_t* count);

}  // namespace daxo

#endif
