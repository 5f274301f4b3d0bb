// libdaxo - length-limited Huffman code lengths, internal entry points.
//
// lodepng_huffman_code_lengths (stream/zlib.h) takes the level run for
// deflate's limits; this one always takes the reclaiming run, so that the two
// can be held against each other.
#ifndef DAXO_STREAM_CODE_LENGTHS_H
#define DAXO_STREAM_CODE_LENGTHS_H

namespace daxo {

unsigned huffman_code_lengths_reclaiming(unsigned* lengths, const unsigned* frequencies, unsigned n,
                                         unsigned maxbitlen);

}  // namespace daxo

#endif
