// libdaxo - CRC-32 of PNG chunks (ISO 3309 polynomial, as zlib's crc32).
// codec/chunks.h includes this header, so callers of the chunk toolkit keep
// finding lodepng_crc32 there.
#ifndef DAXO_CODEC_CRC32_H
#define DAXO_CODEC_CRC32_H

#include "base/export.h"

DAXO_EXTERN_C_BEGIN

DAXO_EXPORT unsigned lodepng_crc32(const unsigned char* data, unsigned length);

DAXO_EXTERN_C_END

#endif
