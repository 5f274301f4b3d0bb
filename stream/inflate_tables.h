// libdaxo - the inflater's packed decode tables, which the table builders
// write and the symbol loops read: the entry layout and its lookup, the
// per-call code stores, and the builders' entry points.
//
// Fast table entry, 32 bits:
//   bits 0-3   bits consumed (a link: the root bits before its subtable)
//   bits 4-7   extra bits that follow (a link: its subtable's index bits)
//   bit 8      literal, byte value in bits 16-23; with bit 13 also a second
//              literal in bits 24-31, both codes within bits 0-3
//   bit 9      link, subtable offset in bits 16-31
//   bit 10     end of block
//   bit 11     length or distance, base value in bits 16-31; a length whose
//              extra bits fit in the root index holds the final length and
//              counts the extra bits in bits 0-3
//   bit 12     leave the symbol to the reference path
// A distance entry (bit 11) of a finished table instead counts in bits 0-4
// the code and extra bits together and keeps the code's bits in 12-15, so
// the bits to consume before the next lookup take one mask.
// Bits 8-15 of such a final length read as the distance root's width (bit 11
// alone), so that the fast loops can take the entry itself as a bit-field
// extraction's control word (start in bits 0-7, width in 8-15) that gives
// the distance table's index.
#ifndef DAXO_STREAM_INFLATE_TABLES_H
#define DAXO_STREAM_INFLATE_TABLES_H

#include <stdint.h>

#include "stream/deflate_constants.h"
#include "stream/huffman.h"

namespace daxo {

constexpr uint32_t kLiteral = 1u << 8;
constexpr uint32_t kLink = 1u << 9;
constexpr uint32_t kEndOfBlock = 1u << 10;
constexpr uint32_t kBase = 1u << 11;
constexpr uint32_t kSlow = 1u << 12;
constexpr uint32_t kPair = 1u << 13;

constexpr unsigned kLitLenRootBits = 10;
constexpr unsigned kDistanceRootBits = 8;
static_assert(kBase >> 8 == kDistanceRootBits, "a final length's bits 8-15 read as the distance root's width");
// Code-length codes have at most 7 bits, so one 128-entry table resolves them.
constexpr unsigned kCodeLengthRootBits = 7;
static_assert(kDistanceRootBits <= kLitLenRootBits, "root-sized scratch arrays use the larger");
// Longest code the fast tables resolve; deeper paths (possible only in trees
// built from over-subscribed lengths) go to the reference path.
constexpr unsigned kFastCodeBits = 15;
enum class TableKind { kLitLen, kDistance, kCodeLength };

// Packed-table sizes. Below the root, a complete code's subtable of depth k
// is a full binary tree and so holds at least k + 1 of the alphabet's codes;
// as 2^k / (k + 1) grows with k, no mix of subtables needs more entries than
// floor(symbols / (k + 1)) + 1 subtables of the deepest kind.
constexpr uint32_t complete_table_size(unsigned root_bits, uint32_t symbols, unsigned longest) {
  return longest <= root_bits
             ? 1u << root_bits
             : (1u << root_bits) + (symbols / (longest - root_bits + 1) + 1) * (1u << (longest - root_bits));
}
// A table walked from a decode tree (an incomplete or over-subscribed code)
// at the widest root: a subtable k deep holds a chain of k internal nodes of
// its own, the tree has at most symbols - 1 of them, and the fast tables
// resolve paths of up to 15 bits, so subtables are at most 15 - root deep.
constexpr uint32_t tree_table_size(unsigned root_bits, uint32_t symbols) {
  return (1u << root_bits) +
         ((symbols - 1) / (kFastCodeBits - root_bits) + 1) * (1u << (kFastCodeBits - root_bits));
}
constexpr uint32_t larger(uint32_t a, uint32_t b) { return a > b ? a : b; }
constexpr uint32_t kLitLenTableSize =
    larger(complete_table_size(kLitLenRootBits, kLitLenSymbols, kMaxCodeBits),
           tree_table_size(kLitLenRootBits, kLitLenSymbols));
constexpr uint32_t kDistanceTableSize =
    larger(complete_table_size(kDistanceRootBits, kDistanceSymbols, kMaxCodeBits),
           tree_table_size(kDistanceRootBits, kDistanceSymbols));
constexpr uint32_t kCodeLengthTableSize =
    larger(complete_table_size(kCodeLengthRootBits, kCodeLengthCodes, kMaxCodeLengthBits),
           tree_table_size(kCodeLengthRootBits, kCodeLengthCodes));
static_assert(kLitLenTableSize <= 0xFFFFu && kDistanceTableSize <= 0xFFFFu, "subtable offsets take 16 bits");

// Codes per length, and whether the lengths make a complete code: none
// longer than 15 bits, and a Kraft sum of exactly 1.
struct LengthCounts {
  uint32_t count[kFastCodeBits + 1];
  bool complete;
};

// What the symbol loops decode one alphabet with: the packed table (null:
// the tree walk alone) and the decode tree, which a complete code builds
// only when a walk first needs it, from the lengths its store keeps.
struct CodeStore;
struct Code {
  const uint32_t* fast;
  unsigned root_bits;   // of the packed table
  const uint32_t* tree;
  uint32_t count;       // the tree's symbol_count
  CodeStore* deferred;  // set while the tree is still to be built
};

// One alphabet's code for the blocks of a call, in storage the call owns and
// every block reuses, sized for any packed table: no allocation for a
// complete code. An incomplete or over-subscribed code gets its decode tree
// at once, so that its error 55 comes as its description is read, and its
// packed table comes from walking that tree.
struct CodeStore {
  TableKind kind;
  unsigned root_bits;    // the most a packed table's root takes
  unsigned max_bits;     // the tree builder's length limit
  LengthCounts counts;
  uint32_t capacity;     // entries of `entries`
  uint32_t* entries;
  // The symbols of each length l in increasing order (canonical order),
  // from by_length + l * symbols on: for a complete code, once prepared.
  uint16_t* by_length;
  uint32_t symbols;      // room for each length's symbols: the alphabet's size
  HuffmanTable table;    // holds a built tree
  Code code;
  unsigned lengths[kLitLenSymbols + kDistanceSymbols];  // a description's whole run
};

template <uint32_t kEntries, uint32_t kSymbols>
struct SizedCodeStore : CodeStore {
  // Nothing is cleared: every array is written before it is read.
  SizedCodeStore(TableKind k, unsigned root, unsigned max) {
    kind = k;
    root_bits = root;
    max_bits = max;
    capacity = kEntries;
    entries = storage;
    by_length = sorted;
    symbols = kSymbols;
    huffman_table_init(&table);
    code = Code{nullptr, 0, nullptr, 0, nullptr};
  }
  ~SizedCodeStore() {
    // Most calls never build a tree; they need not pay for freeing none.
    if (table.decode_tree || table.codes || table.bit_lengths || table.fast_table) huffman_table_release(&table);
  }
  SizedCodeStore(const SizedCodeStore&) = delete;
  SizedCodeStore& operator=(const SizedCodeStore&) = delete;
  uint32_t storage[kEntries];
  uint16_t sorted[(kFastCodeBits + 1) * kSymbols];
};

// The code of the first n lengths of the store: a complete code is only
// counted, its tree waiting for a walk; any other gets its decode tree now
// (55, 83). The packed table follows once both of a block's codes stand.
// `counts`: the lengths' counts (0-15 bits only) when the caller has them,
// and then it has also put every symbol into by_length, in order.
unsigned prepare_code(CodeStore& st, uint32_t n, const uint32_t* counts = nullptr);

// The store's packed table for a block, after prepare_code; a likely long
// block gets the widest roots and the folded and paired literal/length root.
void fill_fast_table(CodeStore& st, bool long_block);

// A deferred tree, built the one way every tree is; false when it cannot be.
bool build_deferred_tree(Code& code);

// The RFC 1951 fixed codes' constant tables, made at compile time: their
// packed tables, folded and paired as a long block's, and their trees.
// The codes fit the root tables, so there are no subtables.
static_assert(kLitLenRootBits >= 9 && kDistanceRootBits >= 5, "the fixed codes fit the root tables");
struct FixedTables {
  uint32_t litlen_fast[1u << kLitLenRootBits];
  uint32_t dist_fast[1u << kDistanceRootBits];
  uint32_t litlen_tree[2 * kLitLenSymbols];
  uint32_t dist_tree[2 * kDistanceSymbols];
};

const FixedTables& fixed_tables();

// The entry for the low bits of `bits`, through a link when there is one.
inline uint32_t lookup(const uint32_t* table, uint64_t bits, unsigned root_bits) {
  uint32_t e = table[bits & ((1u << root_bits) - 1)];
  if (e & kLink) {
    e = table[(e >> 16) + ((bits >> root_bits) & ((1u << ((e >> 4) & 15)) - 1))];
  }
  return e;
}

}  // namespace daxo

#endif
