// Test-only writer of hand-made deflate bit streams: fields least significant
// bit first, Huffman codes most significant bit first, as RFC 1951 sends them.
// Kept independent of the library's own writer so a shared mistake cannot
// hide.
#ifndef DAXO_TESTS_STREAM_TEST_BIT_WRITER_H
#define DAXO_TESTS_STREAM_TEST_BIT_WRITER_H

#include <cstddef>
#include <cstdint>
#include <vector>

struct TestBitWriter {
  std::vector<unsigned char> bytes;
  size_t bits = 0;

  void bit(unsigned b) {
    if (bits % 8 == 0) bytes.push_back(0);
    bytes.back() |= static_cast<unsigned char>((b & 1u) << (bits % 8));
    ++bits;
  }
  // A header or extra-bits field.
  void field(uint32_t value, unsigned count) {
    for (unsigned i = 0; i < count; ++i) bit(value >> i);
  }
  // A Huffman code of `length` bits.
  void code(uint32_t value, unsigned length) {
    for (unsigned i = length; i-- > 0;) bit(value >> i);
  }
  void align(unsigned multiple_bits) {
    while (bits % multiple_bits) bit(0);
  }
  void raw_byte(unsigned char b) {
    align(8);
    field(b, 8);
  }

  // RFC 1951 fixed code: 0-143 8 bits from 00110000, 144-255 9 bits from
  // 110010000, 256-279 7 bits from 0000000, 280-287 8 bits from 11000000.
  void fixed_symbol(unsigned s) {
    if (s < 144) code(0x30 + s, 8);
    else if (s < 256) code(0x190 + (s - 144), 9);
    else if (s < 280) code(s - 256, 7);
    else code(0xC0 + (s - 280), 8);
  }
  void fixed_distance(unsigned d) { code(d, 5); }
  void block_header(unsigned final, unsigned btype) {
    field(final, 1);
    field(btype, 2);
  }
};

// RFC 1951 section 3.2.2 canonical codes, for fixtures that use dynamic codes.
inline std::vector<uint32_t> canonical_codes(const std::vector<unsigned>& lengths) {
  unsigned count[33] = {};
  for (unsigned l : lengths) ++count[l];
  count[0] = 0;
  uint32_t next[33] = {};
  uint32_t c = 0;
  for (unsigned bits = 1; bits <= 32; ++bits) {
    c = (c + count[bits - 1]) << 1;
    next[bits] = c;
  }
  std::vector<uint32_t> codes(lengths.size(), 0);
  for (size_t s = 0; s < lengths.size(); ++s) {
    if (lengths[s]) codes[s] = next[lengths[s]]++;
  }
  return codes;
}

// A code description (HLIT on) with a fixed, complete code-length code:
// symbols 0-12 get 4 bits and 13-18 5 bits, so canonically symbol s < 13 is
// the 4-bit code s and symbol s >= 13 the 5-bit code s + 13 (26..31).
// `symbols` is the sequence of code-length symbols, each with its extra
// value (ignored for 0-15), exactly as it goes on the wire.
struct LengthSymbol {
  unsigned symbol;
  unsigned extra;
};

inline void write_length_symbol(TestBitWriter& w, unsigned s) {
  if (s < 13) w.code(s, 4);
  else w.code(s + 13, 5);
}

inline void write_description(TestBitWriter& w, unsigned hlit_count, unsigned hdist_count,
                              const std::vector<LengthSymbol>& symbols) {
  // RFC 1951 section 3.2.7 transmission order of the code-length-code lengths.
  static const unsigned kOrder[19] = {16, 17, 18, 0, 8, 7, 9, 6, 10, 5,
                                      11, 4, 12, 3, 13, 2, 14, 1, 15};
  w.field(hlit_count - 257, 5);
  w.field(hdist_count - 1, 5);
  w.field(19 - 4, 4);
  for (unsigned s : kOrder) w.field(s < 13 ? 4 : 5, 3);
  for (const LengthSymbol& s : symbols) {
    write_length_symbol(w, s.symbol);
    if (s.symbol == 16) w.field(s.extra, 2);
    if (s.symbol == 17) w.field(s.extra, 3);
    if (s.symbol == 18) w.field(s.extra, 7);
  }
}

// The same with plain lengths, one code-length symbol per length.
inline void write_description(TestBitWriter& w, const std::vector<unsigned>& lit_lengths,
                              const std::vector<unsigned>& dist_lengths) {
  std::vector<LengthSymbol> symbols;
  for (unsigned l : lit_lengths) symbols.push_back({l, 0});
  for (unsigned l : dist_lengths) symbols.push_back({l, 0});
  write_description(w, static_cast<unsigned>(lit_lengths.size()),
                    static_cast<unsigned>(dist_lengths.size()), symbols);
}

#endif
