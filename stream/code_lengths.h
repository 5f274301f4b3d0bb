// libdaxo - length-limited Huffman code lengths, internal entry points.
//
// lodepng_huffman_code_lengths (stream/zlib.h) takes the level run for
// deflate's limits; this one always takes the reclaiming run, so that the two
// can be held against each other.
#ifndef DAXO_STREAM_CODE_LENGTHS_H
#define DAXO_STREAM_CODE_LENGTHS_H

#include <stdint.h>

namespace daxo {

/* lodepng_huffman_code_lengths for at most 288 symbols, also listing the
   symbols whose length is not 0 in symbol order (*coded_count of them). */
unsigned huffman_code_lengths_listed(unsigned* lengths, uint16_t* coded, unsigned* coded_count,
                                     const unsigned* frequencies, unsigned n, unsigned maxbitlen);

unsigned huffman_code_lengths_reclaiming(unsigned* lengths, const unsigned* frequencies, unsigned n,
                                         unsigned maxbitlen);

}  // namespace daxo

#endif
