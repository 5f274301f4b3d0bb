// libdaxo - Huffman codes for the deflate writer (from frequencies, length
// limited) and the inflater (from transmitted lengths): canonical codes, bit
// lengths and a binary decode tree in one record.
//
// Decode tree layout: entry 2n + b is where bit b leads from internal node n
// (node 0 is the root). A value below symbol_count is a decoded symbol; a
// value v >= symbol_count continues at internal node v - symbol_count. Paths
// that no code uses decode as symbol 0.
#ifndef DAXO_STREAM_HUFFMAN_H
#define DAXO_STREAM_HUFFMAN_H

#include <stdint.h>

namespace daxo {

struct HuffmanTable {
  uint32_t* decode_tree;    /* 2 x symbol_count entries */
  uint32_t* codes;          /* canonical code per symbol, MSB-first value */
  uint32_t* bit_lengths;    /* code length per symbol, 0 for unused */
  uint32_t max_bit_length;  /* 15 for literal/length and distance, 7 for code lengths */
  uint32_t symbol_count;    /* alphabet size after trimming */
  /* A packed lookup table that a user of the table may attach; owned by the
     table and released with it. May be null. */
  uint32_t* fast_table;
};

void huffman_table_init(HuffmanTable* table);
void huffman_table_release(HuffmanTable* table);

/* A table that is empty from its construction and released when it goes out
   of scope, whichever way its owner's call ends. */
struct OwnedHuffmanTable : HuffmanTable {
  OwnedHuffmanTable() { huffman_table_init(this); }
  ~OwnedHuffmanTable() { huffman_table_release(this); }
  OwnedHuffmanTable(const OwnedHuffmanTable&) = delete;
  OwnedHuffmanTable& operator=(const OwnedHuffmanTable&) = delete;
};
unsigned huffman_table_from_frequencies(HuffmanTable* table, const unsigned* frequencies,
                                        unsigned min_symbols, unsigned symbol_count,
                                        unsigned max_bit_length);
/* As huffman_table_from_frequencies, for a writer: codes and lengths only,
   no decode tree (decode_tree stays null). The lengths are a complete code,
   for which the tree could never fail to build, so no error code changes. */
unsigned huffman_table_for_writing(HuffmanTable* table, const unsigned* frequencies,
                                   unsigned min_symbols, unsigned symbol_count, unsigned max_bit_length);
unsigned huffman_table_from_lengths(HuffmanTable* table, const unsigned* bit_lengths,
                                    unsigned symbol_count, unsigned max_bit_length);
unsigned make_fixed_litlen_table(HuffmanTable* table);
unsigned make_fixed_distance_table(HuffmanTable* table);

/* Writes the symbols below n whose length is not 0 to `coded`, in order, and
   returns their count. Most of a transmitted alphabet is unused, so four
   unused symbols at a time pass with one test. */
inline unsigned huffman_coded_symbols(uint16_t* coded, const uint32_t* lengths, unsigned n) {
  unsigned count = 0, s = 0;
  for (; s + 4 <= n; s += 4) {
    if ((lengths[s] | lengths[s + 1] | lengths[s + 2] | lengths[s + 3]) == 0) continue;
    for (unsigned k = s; k < s + 4; ++k) {
      coded[count] = static_cast<uint16_t>(k);
      count += lengths[k] != 0;
    }
  }
  for (; s < n; ++s) {
    coded[count] = static_cast<uint16_t>(s);
    count += lengths[s] != 0;
  }
  return count;
}

/* Reverses the low `length` bits of code: Huffman codes travel most
   significant bit first in an LSB-first stream, so the writer sends them
   reversed and the inflater's tables are indexed by them reversed. */
constexpr uint32_t reverse_code_bits(uint32_t code, unsigned length) {
  uint32_t result = 0;
  for (unsigned i = 0; i < length; ++i) {
    result = (result << 1) | (code & 1u);
    code >>= 1;
  }
  return result;
}

/* Every byte bit-reversed, so that the writer's code builder and the
   inflater's table builders, which reverse every code they make, reverse a
   code of up to 16 bits in two lookups. */
struct ByteReversal {
  uint8_t of[256];
};

constexpr ByteReversal make_byte_reversal() {
  ByteReversal t{};
  for (unsigned b = 0; b < 256; ++b) t.of[b] = static_cast<uint8_t>(reverse_code_bits(b, 8));
  return t;
}

inline constexpr ByteReversal kByteReversal = make_byte_reversal();

/* reverse_code_bits for length 1 to 16, by the byte table. */
constexpr uint32_t reverse_code_bits16(uint32_t code, unsigned length) {
  return (uint32_t(kByteReversal.of[code & 0xFF]) << 8 | kByteReversal.of[(code >> 8) & 0xFF]) >> (16 - length);
}

static_assert(reverse_code_bits16(0x1, 1) == 0x1 && reverse_code_bits16(0x6, 3) == 0x3 &&
                  reverse_code_bits16(0x1234, 15) == 0x1624 && reverse_code_bits16(0x8001, 16) == 0x8001,
              "two byte lookups reverse a code as bit by bit");

}  // namespace daxo

#endif
