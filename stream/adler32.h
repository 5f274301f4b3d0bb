// libdaxo - the zlib layer's checksum, shared by its compressor and
// decompressor.
#ifndef DAXO_STREAM_ADLER32_H
#define DAXO_STREAM_ADLER32_H

namespace daxo {

/* RFC 1950 Adler-32 of a byte range, starting from the value 1. */
unsigned adler32_checksum(const unsigned char* data, unsigned length);

}  // namespace daxo

#endif
