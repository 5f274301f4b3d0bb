// libdaxo - the description of a literal/length and a distance code as a
// dynamic block's header carries it after its three header bits (HLIT,
// HDIST, HCLEN, the code-length code, the run-length coded lengths): the
// default writer's dynamic blocks and shared code, and the best effort's.
#ifndef DAXO_STREAM_CODE_DESCRIPTION_H
#define DAXO_STREAM_CODE_DESCRIPTION_H

#include <stdint.h>

#include "stream/bit_writer.h"
#include "stream/deflate_constants.h"
#include "stream/huffman.h"

namespace daxo {

// The run-length coded code lengths and the code-length code of one code
// description, computed before anything is written.
struct CodeDescription {
  unsigned hlit, hdist, hclen;         // symbol counts - 257, - 1; ordered lengths - 4
  unsigned ordered[kCodeLengthCodes];  // code-length-code lengths in transmission order
  unsigned rle_count;
  uint8_t rle_code[kLitLenCodes + kDistanceCodes];
  uint8_t rle_extra[kLitLenCodes + kDistanceCodes];
  uint32_t cl_code[kCodeLengthCodes];  // bit-reversed
  uint8_t cl_length[kCodeLengthCodes];
};

/* The run-length coded lengths of two codes (lit_count <= kLitLenCodes and
   dist_count <= kDistanceCodes lengths of at most 15) and their code-length
   code, into *desc alone. */
unsigned describe_code_lengths(const uint8_t* lit_lengths, unsigned lit_count, const uint8_t* dist_lengths,
                               unsigned dist_count, CodeDescription* desc);
/* The same for two tables, with the code-length code also built into
   *codelen. */
unsigned describe_codes(const HuffmanTable* litlen, const HuffmanTable* dist, HuffmanTable* codelen,
                        CodeDescription* desc);
/* From HLIT on: what follows the three block-header bits of a dynamic block. */
void write_code_description(BitWriter* w, const CodeDescription* desc);

}  // namespace daxo

#endif
