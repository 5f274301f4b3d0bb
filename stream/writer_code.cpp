// libdaxo - length-limited writer codes in the caller's arrays.
//
// A small image's alphabet is mostly unused, so the lengths come with the
// list of coded symbols in symbol order, and only those are counted,
// numbered and reversed.
#include "stream/writer_code.h"

#include <cstring>

#include "base/error_codes.h"
#include "stream/huffman.h"
#include "stream/code_lengths.h"

namespace daxo {

namespace {

constexpr unsigned kLongestWriterCode = 16;

}  // namespace

unsigned writer_code_from_frequencies(uint32_t* code, uint8_t* length, unsigned capacity, unsigned* coded_count,
                                      const unsigned* frequencies, unsigned min_symbols, unsigned symbol_count,
                                      unsigned max_bit_length) {
  if (symbol_count > capacity || capacity > kWriterCodeSymbols || max_bit_length > kLongestWriterCode)
    return kErrPastTree;
  unsigned n = symbol_count;
  while (n > min_symbols && frequencies[n - 1] == 0) --n;
  *coded_count = n;
  std::memset(code, 0, capacity * sizeof(uint32_t));
  std::memset(length, 0, capacity);
  unsigned lengths[kWriterCodeSymbols];
  uint16_t coded[kWriterCodeSymbols];
  unsigned used = 0;
  const unsigned error = huffman_code_lengths_listed(lengths, coded, &used, frequencies, n, max_bit_length);
  if (error) return error;
  uint32_t count[kLongestWriterCode + 1] = {};
  for (unsigned k = 0; k < used; ++k) {
    const unsigned l = lengths[coded[k]];
    if (l > max_bit_length) return kErrPastTree;
    ++count[l];
  }
  uint32_t next[kLongestWriterCode + 1] = {};
  uint32_t value = 0;
  for (unsigned bits = 1; bits <= max_bit_length; ++bits) {
    value = (value + count[bits - 1]) << 1;
    next[bits] = value;
  }
  for (unsigned k = 0; k < used; ++k) {
    const unsigned s = coded[k], l = lengths[s];
    length[s] = static_cast<uint8_t>(l);
    code[s] = reverse_code_bits16(next[l]++, l);
  }
  return 0;
}

}  // namespace daxo
