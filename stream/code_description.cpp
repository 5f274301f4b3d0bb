// libdaxo - code descriptions: the lengths of two codes run-length coded
// (runs cross from the literal/length lengths into the distance ones), the
// code-length code built from that list, and their bits.
#include "stream/code_description.h"

#include <cstring>

#include "base/byte_order.h"
#include "stream/writer_code.h"

namespace daxo {

namespace {

// Room behind the lengths for one 8-byte load from the last of them.
constexpr unsigned kRunScanPad = 8;
// Stops every run: no length is this long.
constexpr uint8_t kRunStop = 0xFF;

// The first index from `from` on whose length is not `value`. The lengths end
// in kRunStop bytes, so the scan needs no bound of its own.
inline unsigned run_end(const uint8_t* lengths, unsigned from, unsigned value) {
  const uint64_t pattern = uint64_t(value) * 0x0101010101010101ull;
  for (;;) {
    const uint64_t diff = load_le64(lengths + from) ^ pattern;
    if (diff != 0) return from + (static_cast<unsigned>(__builtin_ctzll(diff)) >> 3);
    from += 8;
  }
}

}  // namespace

unsigned describe_code_lengths(const uint8_t* lit_lengths, unsigned lit_count, const uint8_t* dist_lengths,
                               unsigned dist_count, CodeDescription* desc) {
  uint8_t lengths[kLitLenCodes + kDistanceCodes + kRunScanPad];
  std::memcpy(lengths, lit_lengths, lit_count);
  std::memcpy(lengths + lit_count, dist_lengths, dist_count);
  const unsigned total = lit_count + dist_count;
  std::memset(lengths + total, kRunStop, kRunScanPad);

  // Runs may cross from the literal/length lengths into the distance ones.
  unsigned n = 0;
  for (unsigned p = 0; p < total;) {
    unsigned value = lengths[p];
    unsigned j = run_end(lengths, p + 1, value) - (p + 1);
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
  unsigned cl_count;
  unsigned error = writer_code_from_frequencies(desc->cl_code, desc->cl_length, kCodeLengthCodes, &cl_count, cl_freq,
                                                kCodeLengthCodes, kCodeLengthCodes, kMaxCodeLengthBits);
  if (error) return error;

  unsigned ordered_count = kCodeLengthCodes;
  for (unsigned i = 0; i < kCodeLengthCodes; ++i) desc->ordered[i] = desc->cl_length[kCodeLengthOrder[i]];
  while (ordered_count > 4 && desc->ordered[ordered_count - 1] == 0) --ordered_count;
  desc->hlit = lit_count - kFirstLengthSymbol;
  desc->hdist = dist_count - 1;
  desc->hclen = ordered_count - 4;
  return 0;
}

unsigned describe_codes(const HuffmanTable* litlen, const HuffmanTable* dist,
                        HuffmanTable* codelen, CodeDescription* desc) {
  unsigned lit_count = litlen->symbol_count < kLitLenCodes ? litlen->symbol_count : kLitLenCodes;
  unsigned dist_count = dist->symbol_count < kDistanceCodes ? dist->symbol_count : kDistanceCodes;
  uint8_t lit_lengths[kLitLenCodes], dist_lengths[kDistanceCodes];
  for (unsigned i = 0; i < lit_count; ++i) lit_lengths[i] = static_cast<uint8_t>(litlen->bit_lengths[i]);
  for (unsigned i = 0; i < dist_count; ++i) dist_lengths[i] = static_cast<uint8_t>(dist->bit_lengths[i]);
  unsigned error = describe_code_lengths(lit_lengths, lit_count, dist_lengths, dist_count, desc);
  if (error) return error;
  unsigned cl_freq[kCodeLengthCodes] = {};
  for (unsigned i = 0; i < desc->rle_count; ++i) ++cl_freq[desc->rle_code[i]];
  return huffman_table_for_writing(codelen, cl_freq, kCodeLengthCodes, kCodeLengthCodes, kMaxCodeLengthBits);
}

void write_code_description(BitWriter* w, const CodeDescription* desc) {
  bit_writer_put(w, desc->hlit, 5);
  bit_writer_put(w, desc->hdist, 5);
  bit_writer_put(w, desc->hclen, 4);
  for (unsigned i = 0; i < desc->hclen + 4; ++i) bit_writer_put(w, desc->ordered[i], 3);
  // Each code goes out with its repeat count's extra bits in one put.
  static constexpr uint8_t kExtraBits[kCodeLengthCodes] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                                                           0, 0, 0, 0, 0, 0, 2, 3, 7};
  for (unsigned i = 0; i < desc->rle_count; ++i) {
    const unsigned c = desc->rle_code[i], length = desc->cl_length[c];
    bit_writer_put(w, desc->cl_code[c] | unsigned(desc->rle_extra[i]) << length, length + kExtraBits[c]);
  }
}

}  // namespace daxo
