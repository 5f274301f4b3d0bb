// libdaxo - PNG chunk toolkit: big-endian reads, chunk accessors and builders
// (the CRC-32 they use comes with codec/crc32.h). Accessors trust the buffer to hold the whole chunk (L + 12 bytes);
// the decoder checks that before calling them.
#ifndef DAXO_CODEC_CHUNKS_H
#define DAXO_CODEC_CHUNKS_H

#include "base/export.h"
#include "codec/crc32.h"

DAXO_EXTERN_C_BEGIN

DAXO_EXPORT unsigned lodepng_read32bitInt(const unsigned char* buffer);
DAXO_EXPORT unsigned lodepng_chunk_length(const unsigned char* chunk);
DAXO_EXPORT void lodepng_chunk_type(char type[5], const unsigned char* chunk);
DAXO_EXPORT unsigned char lodepng_chunk_type_equals(const unsigned char* chunk, const char* type);
DAXO_EXPORT unsigned char lodepng_chunk_ancillary(const unsigned char* chunk);
DAXO_EXPORT unsigned char lodepng_chunk_private(const unsigned char* chunk);
DAXO_EXPORT unsigned char lodepng_chunk_safetocopy(const unsigned char* chunk);
DAXO_EXPORT unsigned char* lodepng_chunk_data(unsigned char* chunk);
DAXO_EXPORT const unsigned char* lodepng_chunk_data_const(const unsigned char* chunk);
DAXO_EXPORT unsigned lodepng_chunk_check_crc(const unsigned char* chunk);
DAXO_EXPORT void lodepng_chunk_generate_crc(unsigned char* chunk);
DAXO_EXPORT unsigned char* lodepng_chunk_next(unsigned char* chunk);
DAXO_EXPORT const unsigned char* lodepng_chunk_next_const(const unsigned char* chunk);
DAXO_EXPORT unsigned lodepng_chunk_append(unsigned char** out, unsigned* outlength,
                                          const unsigned char* chunk);
DAXO_EXPORT unsigned lodepng_chunk_create(unsigned char** out, unsigned* outlength, unsigned length,
                                          const char* type, const unsigned char* data);

DAXO_EXTERN_C_END

#endif
