// libdaxo - code descriptions: the lengths of two codes run-length coded
// (runs cross from the literal/length lengths into the distance ones), the
// code-length code built from that list, and their bits.
#include "stream/code_description.h"

namespace daxo {

unsigned describe_codes(const HuffmanTable* litlen, const HuffmanTable* dist,
                        HuffmanTable* codelen, CodeDescription* desc) {
  unsigned lit_count = litlen->symbol_count < kLitLenCodes ? litlen->symbol_count : kLitLenCodes;
  unsigned dist_count = dist->symbol_count < kDistanceCodes ? dist->symbol_count : kDistanceCodes;
  unsigned lengths[kLitLenCodes + kDistanceCodes];
  unsigned total = 0;
  for (unsigned i = 0; i < lit_count; ++i) lengths[total++] = litlen->bit_lengths[i];
  for (unsigned i = 0; i < dist_count; ++i) lengths[total++] = dist->bit_lengths[i];

  // Runs may cross from the literal/length lengths into the distance ones.
  unsigned n = 0;
  for (unsigned p = 0; p < total;) {
    unsigned value = lengths[p];
    unsigned j = 0;
    while (p + 1 + j < total && lengths[p + 1 + j] == value) ++j;
    if (value == 0 && j >= 2) {
      unsigned k = j + 1;
      if (k <= 10) {
        desc->rle_code[n] = 17;
        desc->rle_extra[n++] = static_cast<uint8_t>(k - 3);
      } else {
        if (k > 138) k = 138;
        desc->rle_code[n] = 18;
        desc->rle_extra[n++] = static_cast<uint8_t>(k - 11);
      }
      p += k;
    } else if (j >= 3) {
      desc->rle_code[n] = static_cast<uint8_t>(value);
      desc->rle_extra[n++] = 0;
      for (unsigned r = 0; r < j / 6; ++r) {
        desc->rle_code[n] = 16;
        desc->rle_extra[n++] = 3;
      }
      unsigned q = j % 6;
      if (q >= 3) {
        desc->rle_code[n] = 16;
        desc->rle_extra[n++] = static_cast<uint8_t>(q - 3);
        p += 1 + j;
      } else {
        p += 1 + j - q;
      }
    } else {
      desc->rle_code[n] = static_cast<uint8_t>(value);
      desc->rle_extra[n++] = 0;
      p += 1;
    }
  }
  desc->rle_count = n;

  unsigned cl_freq[kCodeLengthCodes] = {};
  for (unsigned i = 0; i < n; ++i) ++cl_freq[desc->rle_code[i]];
  unsigned error = huffman_table_for_writing(codelen, cl_freq, kCodeLengthCodes, kCodeLengthCodes, kMaxCodeLengthBits);
  if (error) return error;

  unsigned ordered_count = kCodeLengthCodes;
  for (unsigned i = 0; i < kCodeLengthCodes; ++i) desc->ordered[i] = codelen->bit_lengths[kCodeLengthOrder[i]];
  while (ordered_count > 4 && desc->ordered[ordered_count - 1] == 0) --ordered_count;
  for (unsigned s = 0; s < kCodeLengthCodes; ++s) {
    desc->cl_length[s] = static_cast<uint8_t>(codelen->bit_lengths[s]);
    desc->cl_code[s] = reverse_code16(codelen->codes[s], codelen->bit_lengths[s]);
  }
  desc->hlit = lit_count - kFirstLengthSymbol;
  desc->hdist = dist_count - 1;
  desc->hclen = ordered_count - 4;
  return 0;
}

void write_code_description(BitWriter* w, const CodeDescription* desc) {
  bit_writer_put(w, desc->hlit, 5);
  bit_writer_put(w, desc->hdist, 5);
  bit_writer_put(w, desc->hclen, 4);
  for (unsigned i = 0; i < desc->hclen + 4; ++i) bit_writer_put(w, desc->ordered[i], 3);
  for (unsigned i = 0; i < desc->rle_count; ++i) {
    unsigned c = desc->rle_code[i];
    bit_writer_put(w, desc->cl_code[c], desc->cl_length[c]);
    if (c == 16) bit_writer_put(w, desc->rle_extra[i], 2);
    else if (c == 17) bit_writer_put(w, desc->rle_extra[i], 3);
    else if (c == 18) bit_writer_put(w, desc->rle_extra[i], 7);
  }
}

}  // namespace daxo
