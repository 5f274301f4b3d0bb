// libdaxo - a length-limited Huffman code built straight into a block
// writer's arrays: each symbol's length and its canonical code bit-reversed
// for the LSB-first writer, in the caller's storage, without a decode tree or
// a heap allocation. The lengths, codes and errors are those of
// huffman_table_for_writing with each code then reversed.
#ifndef DAXO_STREAM_WRITER_CODE_H
#define DAXO_STREAM_WRITER_CODE_H

#include <stdint.h>

namespace daxo {

/* Deflate's largest alphabet (the fixed literal/length code's). */
constexpr unsigned kWriterCodeSymbols = 288;

/* The code of symbol_count symbols (at most `capacity`, at most
   kWriterCodeSymbols, limit at most 16 bits) from their frequencies, with
   unused symbols at the end dropped down to min_symbols; *coded_count gets
   the count kept. Every entry of code[] and length[] up to `capacity` is
   written: 0 for an unused symbol and for those past the count. */
unsigned writer_code_from_frequencies(uint32_t* code, uint8_t* length, unsigned capacity, unsigned* coded_count,
                                      const unsigned* frequencies, unsigned min_symbols, unsigned symbol_count,
                                      unsigned max_bit_length);

}  // namespace daxo

#endif
