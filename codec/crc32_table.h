// libdaxo - the CRC-32 byte table, visible inside the library so that a test
// can pin the stored constants against a generator.
#ifndef DAXO_CODEC_CRC32_TABLE_H
#define DAXO_CODEC_CRC32_TABLE_H

#include <stdint.h>

namespace daxo {

/* Entry k: CRC register after shifting byte k through 8 rounds of 0xEDB88320. */
extern const uint32_t crc32_byte_table[256];

}  // namespace daxo

#endif
