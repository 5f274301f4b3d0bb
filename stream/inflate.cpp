// libdaxo - the inflater: RFC 1951 blocks, and the container's variants with
// row groups on 32-bit boundaries and one Huffman code shared by every block.
//
// Everything a call works with, the shared code of the one-code variants
// included, lives in that call, so inflations on different threads share
// nothing but the process-wide settings and the fixed codes' tables, which
// are built once for the process and never change. A call keeps its codes
// in storage of its own, sized for the largest packed table any complete
// code needs, so a block's tables cost no allocation.
//
// Two decoders share the work and must agree bit for bit:
//  - the reference path walks the decode tree one bit at a time over a bit
//    position that may run up to the end of the input. It is the definition
//    of every result, and it alone raises the end-of-input and bad-code
//    errors (10, 11, 18, 51, 52 ...).
//  - the fast path runs only while its 64-bit buffer holds at least 48 real
//    input bits, enough for a 15-bit length code, 5 extra bits, a 15-bit
//    distance code and 13 extra bits, and the output has room for a longest
//    match plus the overshoot of word copies. It refills a word at a time,
//    a byte at a time in the last 8 bytes, looks the next symbol up before
//    the current match is copied, and decodes through packed tables
//    that give what the tree walk gives for every index: built from the
//    codes for complete codes, whose tree is exactly their trie, and by
//    walking the tree itself otherwise, so incomplete codes and every oddity
//    of the tree decode the same way. A symbol it does not handle (a bad
//    code, a distance too far back, a code deeper than its tables) it hands
//    back before consuming any of its bits, and the reference path takes it.
//
// Fast table entry, 32 bits:
//   bits 0-3   bits consumed (a link: the root bits before its subtable)
//   bits 4-7   extra bits that follow (a link: its subtable's index bits)
//   bit 8      literal, byte value in bits 16-23; with bit 13 also a second
//              literal in bits 24-31, both codes within bits 0-3
//   bit 9      length or distance, base value in bits 16-31; a length whose
//              extra bits fit in the root index holds the final length and
//              counts the extra bits in bits 0-3
//   bit 10     end of block
//   bit 11     link, subtable offset in bits 16-31
//   bit 12     leave the symbol to the reference path
// A distance entry (bit 9) of a finished table instead counts in bits 0-4
// the code and extra bits together and keeps the code's bits in 12-15, so
// the bits to consume before the next lookup take one mask.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "base/byte_order.h"
#include "base/error_codes.h"
#include "base/settings_lock.h"
#include "base/ucvector.h"
#include "stream/deflate_constants.h"
#include "stream/hook_dispatch.h"
#include "stream/huffman.h"
#include "stream/inflate_internal.h"
#include "stream/zlib.h"

namespace daxo {

namespace {

constexpr uint32_t kInvalidSymbol = 0xFFFFFFFFu;
// What a walk returns when the tree it needed could not be built (83).
constexpr uint32_t kNoMemory = 0xFFFFFFFEu;

constexpr uint32_t kLiteral = 1u << 8;
constexpr uint32_t kBase = 1u << 9;
constexpr uint32_t kEndOfBlock = 1u << 10;
constexpr uint32_t kLink = 1u << 11;
constexpr uint32_t kSlow = 1u << 12;
constexpr uint32_t kPair = 1u << 13;

constexpr unsigned kLitLenRootBits = 10;
constexpr unsigned kDistanceRootBits = 8;
// Code-length codes have at most 7 bits, so one 128-entry table resolves them.
constexpr unsigned kCodeLengthRootBits = 7;
static_assert(kDistanceRootBits <= kLitLenRootBits, "root-sized scratch arrays use the larger");
// Longest code the fast tables resolve; deeper paths (possible only in trees
// built from over-subscribed lengths) go to the reference path.
constexpr unsigned kFastCodeBits = 15;
// Bits the fast path needs in its buffer for one whole symbol: a 15-bit
// length code, 5 extra bits, a 15-bit distance code and 13 extra bits.
constexpr unsigned kSymbolBits = 15 + 5 + 15 + 13;

// Room the fast path needs in the output. A match copied in 16-byte steps
// (distances 16 to 31) writes whole steps: 3 bytes take 16 and 258 take
// 272. One copied 16 bytes and then in 32-byte steps (a distance of 1 or of
// at least 32) writes 16 + 32 k, again 272 for 258. One copied
// 16 bytes and then in 8-byte steps (distances 8 to 15) writes at most 264
// for 258; a short-distance match stores 8 bytes at steps of at least 5, so
// it ends at most 7 bytes past its end.
constexpr uint32_t kLongestMatch = 258;
constexpr uint32_t kWideStep = 16;
constexpr uint32_t kOutputMargin = (kLongestMatch + kWideStep - 1) / kWideStep * kWideStep;
constexpr uint32_t kDoubleStepEnd =
    kWideStep + (kLongestMatch - kWideStep + 2 * kWideStep - 1) / (2 * kWideStep) * (2 * kWideStep);
static_assert(kOutputMargin >= 272 && kOutputMargin >= kDoubleStepEnd && kOutputMargin >= 264 &&
                  kOutputMargin >= 3 + 13,
              "word-wise copies overshoot");

enum class TableKind { kLitLen, kDistance, kCodeLength };

struct Inflater {
  const unsigned char* in;
  size_t size;
  uint64_t bit_length;  // 8 x size; 64 bits so that no input size wraps it
  uint64_t bp;          // may pass bit_length only through 32-bit rounding
  ucvector* out;
  bool fast;            // use the table-driven path (off: the tree walk alone)
  uint32_t max_output;  // more output than this is an error (91)
};

// ---------------------------------------------------------------------------
// Fast tables

constexpr uint32_t leaf_entry(TableKind kind, uint32_t symbol, unsigned bits) {
  if (kind == TableKind::kCodeLength) return kLiteral | symbol << 16 | bits;
  if (kind == TableKind::kLitLen) {
    if (symbol < kEndOfBlockSymbol) return kLiteral | symbol << 16 | bits;
    if (symbol == kEndOfBlockSymbol) return kEndOfBlock | bits;
    if (symbol < kLitLenCodes) {
      const uint32_t li = symbol - kFirstLengthSymbol;
      return kBase | kLengthBase[li] << 16 | kLengthExtra[li] << 4 | bits;
    }
    return kSlow;
  }
  if (symbol < kDistanceCodes) return kBase | kDistanceBase[symbol] << 16 | kDistanceExtra[symbol] << 4 | bits;
  return kSlow;
}

// Every symbol's entry without its bit count, for the table builders.
struct LeafEntries {
  uint32_t litlen[kLitLenSymbols];
  uint32_t dist[kDistanceSymbols];
  uint32_t code_length[kCodeLengthCodes];
  constexpr LeafEntries() : litlen(), dist(), code_length() {
    for (uint32_t s = 0; s < kLitLenSymbols; ++s) litlen[s] = leaf_entry(TableKind::kLitLen, s, 0);
    for (uint32_t s = 0; s < kDistanceSymbols; ++s) dist[s] = leaf_entry(TableKind::kDistance, s, 0);
    for (uint32_t s = 0; s < kCodeLengthCodes; ++s) code_length[s] = leaf_entry(TableKind::kCodeLength, s, 0);
  }
  const uint32_t* of(TableKind kind) const {
    return kind == TableKind::kLitLen ? litlen : kind == TableKind::kDistance ? dist : code_length;
  }
};
constexpr LeafEntries kLeaves;

struct FastBuilder {
  const uint32_t* tree;
  uint32_t count;  // symbol_count
  TableKind kind;
  unsigned root_bits;
  uint32_t* table;
  uint32_t used;

  bool is_internal(uint32_t v) const { return v >= count && v - count < count; }

  // Depth of the deepest entry below `node`, counted from node, at most `cap`.
  unsigned depth_below(uint32_t node, unsigned cap) const {
    unsigned deepest = 1;
    for (unsigned b = 0; b < 2; ++b) {
      const uint32_t v = tree[2 * node + b];
      if (is_internal(v) && cap > 1) {
        const unsigned d = 1 + depth_below(v - count, cap - 1);
        if (d > deepest) deepest = d;
      }
    }
    return deepest;
  }

  uint32_t sub_bits(uint32_t node) const {
    return depth_below(node, kFastCodeBits - root_bits);
  }

  // Subtable entries needed below the root, so the table is sized once.
  uint32_t count_links(uint32_t node, unsigned depth) const {
    uint32_t total = 0;
    for (unsigned b = 0; b < 2; ++b) {
      const uint32_t v = tree[2 * node + b];
      if (!is_internal(v)) continue;
      if (depth + 1 == root_bits) {
        total += 1u << sub_bits(v - count);
      } else {
        total += count_links(v - count, depth + 1);
      }
    }
    return total;
  }

  // Fills the entries reached from `node`, which sits `depth` bits below the
  // start of a table of 2^width entries; `prefix` holds the bits taken so far,
  // the first one lowest, as the bit buffer presents them.
  void fill(uint32_t* t, unsigned width, unsigned consumed_before, uint32_t node,
            unsigned depth, uint32_t prefix) {
    for (uint32_t b = 0; b < 2; ++b) {
      const uint32_t v = tree[2 * node + b];
      const uint32_t path = prefix | b << depth;
      const unsigned d = depth + 1;
      uint32_t e;
      if (v < count) {
        e = leaf_entry(kind, v, consumed_before + d);
      } else if (!is_internal(v)) {
        e = kSlow;  // the tree walk calls this an invalid symbol
      } else if (d < width) {
        fill(t, width, consumed_before, v - count, d, path);
        continue;
      } else if (consumed_before == 0) {
        const unsigned bits = sub_bits(v - count);
        const uint32_t offset = used;
        used += 1u << bits;
        t[path] = kLink | offset << 16 | bits << 4 | width;
        fill(table + offset, bits, width, v - count, 0, 0);
        continue;
      } else {
        e = kSlow;  // deeper than the fast tables resolve
      }
      for (uint32_t i = path; i < (1u << width); i += 1u << d) t[i] = e;
    }
  }
};

struct ByteReversal {
  uint8_t value[256];
  constexpr ByteReversal() : value() {
    for (uint32_t i = 0; i < 256; ++i) value[i] = static_cast<uint8_t>(reverse_code_bits(i, 8));
  }
};
constexpr ByteReversal kReversed;

// A code's bits in the order the bit buffer presents them (first bit lowest):
// reverse_code_bits by byte lookup, for codes of up to 16 bits.
inline uint32_t reversed_code(uint32_t code, unsigned length) {
  const uint32_t r16 = uint32_t(kReversed.value[code & 0xFF]) << 8 | kReversed.value[(code >> 8) & 0xFF];
  return r16 >> (16 - length);
}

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

// Whether counts of lengths of at most 15 bits make a complete code.
bool complete_counts(const uint32_t* count) {
  int32_t free_codes = 1;  // at the length reached, never above 2^15
  for (unsigned l = 1; l <= kFastCodeBits && free_codes >= 0; ++l) free_codes = 2 * free_codes - int32_t(count[l]);
  return free_codes == 0;
}

LengthCounts count_lengths(const unsigned* lengths, uint32_t n) {
  LengthCounts c{};
  unsigned all = 0;
  for (uint32_t s = 0; s < n; ++s) {
    const unsigned length = lengths[s];
    all |= length;
    ++c.count[length & kFastCodeBits];  // 15 is a mask; a longer length only makes the code unusable
  }
  c.complete = all <= kFastCodeBits && complete_counts(c.count);
  return c;
}

// A complete code's table straight from its lengths, which is what the tree
// walk gives, as its tree is exactly the trie of the canonical codes. The
// symbols are sorted by length (canonical order). A code of `length` bits
// up to the root's belongs at every index whose low bits are its bits,
// 2^length apart: it is stored once within the first 2^length entries, and
// that part is doubled onto the next as longer codes come, so each root
// entry is written once, in runs. A code longer than the root lands in the
// subtable of its first root_bits bits. In canonical order the codes under
// one prefix come one after the other and fill its subtree from the left,
// so the subtable is as deep as the length at which the codes still to come
// first fill what is left of it. A complete code over at most 288 symbols
// always has codes within a root of 7 bits or more, so the root is filled.
void build_from_complete_code(const unsigned* lengths, uint32_t n, const LengthCounts& c, TableKind kind,
                              unsigned root_bits, uint32_t* t) {
  uint32_t next[kFastCodeBits + 1];
  uint32_t left[kFastCodeBits + 1];
  uint32_t at = 0;
  for (unsigned l = 1; l <= kFastCodeBits; ++l) {
    next[l] = at;
    at += c.count[l];
    left[l] = c.count[l];
  }
  uint16_t sorted[kLitLenSymbols];
  for (uint32_t s = 0; s < n; ++s) {
    if (lengths[s]) sorted[next[lengths[s]]++] = static_cast<uint16_t>(s);
  }
  const uint32_t root = 1u << root_bits;
  auto grow_to = [t](uint32_t& span, uint32_t size) {
    for (; span < size; span *= 2) std::memcpy(t + span, t, span * sizeof(uint32_t));
  };
  const uint32_t* const leaves = kLeaves.of(kind);
  uint32_t code = 0, used = root, prefix = root, sub_base = 0, span = 0;
  unsigned previous = 0, sub_bits = 0;
  for (uint32_t k = 0; k < at; ++k) {
    const uint32_t s = sorted[k];
    const unsigned length = lengths[s];
    if (k) code = (code + 1) << (length - previous);
    previous = length;
    const uint32_t e = leaves[s] == kSlow ? kSlow : leaves[s] | length;
    if (length <= root_bits) {
      if (!span) span = 1u << length;
      grow_to(span, 1u << length);
      t[reversed_code(code, length)] = e;
    } else {
      grow_to(span, root);
      const unsigned rest = length - root_bits;
      const uint32_t p = reversed_code(code >> rest, root_bits);
      if (p != prefix) {
        prefix = p;
        unsigned depth = length;
        for (int32_t room = 1 << rest;; room <<= 1, ++depth) {
          room -= int32_t(left[depth]);
          if (room <= 0 || depth == kFastCodeBits) break;
        }
        sub_bits = depth - root_bits;
        sub_base = used;
        used += 1u << sub_bits;
        t[p] = kLink | sub_base << 16 | sub_bits << 4 | root_bits;
      }
      uint32_t* sub = t + sub_base;
      for (uint32_t i = reversed_code(code & ((1u << rest) - 1), rest); i < (1u << sub_bits); i += 1u << rest) {
        sub[i] = e;
      }
    }
    --left[length];
  }
  grow_to(span, root);
}

// Lets a root entry whose literal code leaves room for a second whole
// literal code carry both: decoding them together takes the same bits and
// gives the same bytes as decoding them one after the other. Entries are
// visited downwards so that every entry read (at i >> l1 <= i) still holds
// a single symbol.
void pair_literals(uint32_t* t, unsigned root_bits) {
  for (uint32_t i = 1u << root_bits; i-- > 0;) {
    const uint32_t first = t[i];
    if (!(first & kLiteral)) continue;
    const uint32_t l1 = first & 15;
    if (l1 >= root_bits) continue;
    const uint32_t second = t[i >> l1];
    if (!(second & kLiteral) || l1 + (second & 15) > root_bits) continue;
    t[i] = kLiteral | kPair | (first & 0x00FF0000u) | (second & 0x00FF0000u) << 8 |
           (l1 + (second & 15));
  }
}

// A root entry for a length code whose extra bits also lie within the root
// index already knows them: it becomes the final length, consuming code and
// extra bits at once, exactly the bits the two reads would take.
void fold_length_extra_bits(uint32_t* t, unsigned root_bits) {
  for (uint32_t i = 0; i < (1u << root_bits); ++i) {
    const uint32_t e = t[i];
    if (!(e & kBase)) continue;
    const uint32_t bits = e & 15, extra = (e >> 4) & 15;
    if (extra == 0 || bits + extra > root_bits) continue;
    const uint32_t length = (e >> 16) + ((i >> bits) & ((1u << extra) - 1));
    t[i] = kBase | length << 16 | (bits + extra);
  }
}

// Gives every distance entry, in the root and in each subtable reached from
// it, the layout the symbol loops read: the whole count of bits in 0-4 and
// the code's bits in 12-15. Link and slow entries stay as they are.
void total_distance_bits(uint32_t* t, unsigned root_bits) {
  auto finish = [](uint32_t& e) {
    if (!(e & kBase)) return;
    const uint32_t bits = e & 15, extra = (e >> 4) & 15;
    e = (e & 0xFFFF0000u) | kBase | bits << 12 | (bits + extra);
  };
  for (uint32_t i = 0; i < (1u << root_bits); ++i) {
    const uint32_t e = t[i];
    if (!(e & kLink)) {
      finish(t[i]);
      continue;
    }
    uint32_t* sub = t + (e >> 16);
    for (uint32_t j = 0; j < (1u << ((e >> 4) & 15)); ++j) finish(sub[j]);
  }
}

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
// at once, so that its 55 comes where it always came, and its packed table
// comes from walking that tree.
struct CodeStore {
  TableKind kind;
  unsigned root_bits;    // the most a packed table's root takes
  unsigned max_bits;     // the tree builder's length limit
  LengthCounts counts;
  uint32_t capacity;     // entries of `entries`
  uint32_t* entries;
  HuffmanTable table;    // holds a built tree
  Code code;
  unsigned lengths[kLitLenSymbols + kDistanceSymbols];  // a description's whole run
};

template <uint32_t kEntries>
struct SizedCodeStore : CodeStore {
  // Nothing is cleared: every array is written before it is read.
  SizedCodeStore(TableKind k, unsigned root, unsigned max) {
    kind = k;
    root_bits = root;
    max_bits = max;
    capacity = kEntries;
    entries = storage;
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
};

// The code of the first n lengths of the store: a complete code is only
// counted, its tree waiting for a walk; any other gets its decode tree now
// (55, 83). The packed table follows once both of a block's codes stand.
// `counts`: the lengths' counts when the caller has them (0-15 bits only).
unsigned prepare_code(CodeStore& st, uint32_t n, const uint32_t* counts = nullptr) {
  st.code = Code{nullptr, 0, nullptr, n, nullptr};
  if (counts) {
    std::memcpy(st.counts.count, counts, sizeof st.counts.count);
    st.counts.complete = complete_counts(st.counts.count);
  } else {
    st.counts = count_lengths(st.lengths, n);
  }
  if (st.counts.complete) {
    st.code.deferred = &st;
    return 0;
  }
  const unsigned error = huffman_table_from_lengths(&st.table, st.lengths, n, st.max_bits);
  st.code.tree = error ? nullptr : st.table.decode_tree;
  return error;
}

// A short block's root is no wider than its longest code, as the table's
// entries cost more to write than such a block decodes through; a table
// walked from a tree keeps the widest root, for which its storage is sized.
// A long block's tables get the widest roots, which the symbol loop then
// knows as constants, and its literal/length table two more passes over the
// root that save work on every symbol.
void fill_fast_table(CodeStore& st, bool long_block) {
  const uint32_t n = st.code.count;
  unsigned root_bits = st.root_bits;
  if (!long_block && st.code.deferred) {
    unsigned longest = kFastCodeBits;
    while (longest > 1 && st.counts.count[longest] == 0) --longest;
    if (longest < root_bits) root_bits = longest;
  }
  uint32_t* t = nullptr;
  if (st.code.deferred) {
    t = st.entries;
    build_from_complete_code(st.lengths, n, st.counts, st.kind, root_bits, t);
  } else if (st.code.tree) {
    FastBuilder builder{st.code.tree, n, st.kind, root_bits, nullptr, 0};
    const uint32_t root = 1u << root_bits;
    // The storage holds any such table; were one larger, the tree walk
    // alone would decode the block, with the same results.
    if (root + builder.count_links(0, 0) <= st.capacity) {
      t = st.entries;
      builder.table = t;
      builder.used = root;
      builder.fill(t, root_bits, 0, 0, 0, 0);
    }
  }
  if (t && long_block && st.kind == TableKind::kLitLen) {
    fold_length_extra_bits(t, root_bits);
    pair_literals(t, root_bits);
  }
  if (t && st.kind == TableKind::kDistance) total_distance_bits(t, root_bits);
  st.code.fast = t;
  st.code.root_bits = root_bits;
}

// A deferred tree, built the one way every tree is; false when it cannot be.
bool build_deferred_tree(Code& code) {
  CodeStore& st = *code.deferred;
  if (huffman_table_from_lengths(&st.table, st.lengths, code.count, st.max_bits) || !st.table.decode_tree) {
    huffman_table_release(&st.table);
    return false;
  }
  code.tree = st.table.decode_tree;
  code.deferred = nullptr;
  return true;
}

// The RFC 1951 fixed codes, built once per process into constant tables:
// their packed tables, folded and paired as a long block's, and their trees.
// The codes fit the root tables, so there are no subtables.
static_assert(kLitLenRootBits >= 9 && kDistanceRootBits >= 5, "the fixed codes fit the root tables");
struct FixedTables {
  uint32_t litlen_fast[1u << kLitLenRootBits];
  uint32_t dist_fast[1u << kDistanceRootBits];
  uint32_t litlen_tree[2 * kLitLenSymbols];
  uint32_t dist_tree[2 * kDistanceSymbols];
};

unsigned fixed_litlen_length(uint32_t s) { return s < 144 ? 8 : s < 256 ? 9 : s < 280 ? 7 : 8; }

// The decode tree of a prefix-free code by inserting its canonical codes
// from the root, the one rule every decode tree follows; such a code never
// meets a taken entry, and entries left over decode as symbol 0.
void insert_prefix_free(const unsigned* lengths, uint32_t n, uint32_t* tree) {
  uint32_t count[kFastCodeBits + 1] = {};
  for (uint32_t s = 0; s < n; ++s) ++count[lengths[s]];
  count[0] = 0;
  uint32_t next[kFastCodeBits + 1] = {};
  for (unsigned l = 1, code = 0; l <= kFastCodeBits; ++l) {
    code = (code + count[l - 1]) << 1;
    next[l] = code;
  }
  constexpr uint32_t kUnfilled = 0xFFFFFFFFu;
  for (uint32_t i = 0; i < 2 * n; ++i) tree[i] = kUnfilled;
  uint32_t filled = 0;
  for (uint32_t s = 0; s < n; ++s) {
    const unsigned length = lengths[s];
    if (!length) continue;
    const uint32_t code = next[length]++;
    uint32_t node = 0;
    for (unsigned i = 0; i < length; ++i) {
      uint32_t& slot = tree[2 * node + ((code >> (length - 1 - i)) & 1u)];
      if (i + 1 == length) {
        slot = s;
      } else {
        if (slot == kUnfilled) slot = ++filled + n;
        node = slot - n;
      }
    }
  }
  for (uint32_t i = 0; i < 2 * n; ++i) {
    if (tree[i] == kUnfilled) tree[i] = 0;
  }
}

FixedTables make_fixed_tables() {
  FixedTables f;
  unsigned lengths[kLitLenSymbols];
  for (uint32_t s = 0; s < kLitLenSymbols; ++s) lengths[s] = fixed_litlen_length(s);
  build_from_complete_code(lengths, kLitLenSymbols, count_lengths(lengths, kLitLenSymbols), TableKind::kLitLen,
                           kLitLenRootBits, f.litlen_fast);
  fold_length_extra_bits(f.litlen_fast, kLitLenRootBits);
  pair_literals(f.litlen_fast, kLitLenRootBits);
  insert_prefix_free(lengths, kLitLenSymbols, f.litlen_tree);
  for (uint32_t s = 0; s < kDistanceSymbols; ++s) lengths[s] = 5;
  build_from_complete_code(lengths, kDistanceSymbols, count_lengths(lengths, kDistanceSymbols),
                           TableKind::kDistance, kDistanceRootBits, f.dist_fast);
  total_distance_bits(f.dist_fast, kDistanceRootBits);
  insert_prefix_free(lengths, kDistanceSymbols, f.dist_tree);
  return f;
}

const FixedTables& fixed_tables() {
  static const FixedTables tables = make_fixed_tables();
  return tables;
}

// ---------------------------------------------------------------------------
// Reference path

uint32_t read_bit(Inflater& z) {
  const uint64_t byte = z.bp >> 3;
  const uint32_t bit = byte < z.size ? (z.in[byte] >> (z.bp & 7)) & 1u : 0u;
  ++z.bp;
  return bit;
}

// Callers have checked that the bits exist; past the end they read as 0.
// At most 16 bits, so one 32-bit load covers them wherever 4 bytes remain.
uint32_t peek_bits(const Inflater& z, unsigned count) {
  const uint64_t byte = z.bp >> 3;
  if (byte + 4 <= z.size) {
    return (load_le32(z.in + byte) >> (z.bp & 7)) & ((1u << count) - 1);
  }
  uint32_t value = 0;
  for (unsigned i = 0; i < count; ++i) {
    const uint64_t at = z.bp + i;
    const uint32_t bit = (at >> 3) < z.size ? (z.in[at >> 3] >> (at & 7)) & 1u : 0u;
    value |= bit << i;
  }
  return value;
}

uint32_t read_bits(Inflater& z, unsigned count) {
  const uint32_t value = peek_bits(z, count);
  z.bp += count;
  return value;
}

// Node numbers only grow along a path, so the walk ends within symbol_count steps.
// A complete code's tree is built here, on the first walk that needs it.
uint32_t decode_symbol(Code& code, Inflater& z) {
  const uint32_t count = code.count;
  if (code.deferred && !build_deferred_tree(code)) return kNoMemory;
  if (!code.tree || count == 0) return kInvalidSymbol;
  uint32_t node = 0;
  for (;;) {
    if (z.bp >= z.bit_length) return kInvalidSymbol;
    const uint32_t v = code.tree[2 * node + read_bit(z)];
    if (v < count) return v;
    node = v - count;
    if (node >= count) return kInvalidSymbol;
  }
}

unsigned invalid_symbol_error(const Inflater& z) { return z.bp > z.bit_length ? kErrNoEndCode : kErrCodeOutsideTree; }

// Grows ahead of need, doubling, so long outputs reallocate (and copy)
// rarely, but never beyond the call's output limit: a stream that inflates
// past what its caller can use stops there (91) instead of taking memory.
unsigned reserve_output(Inflater& z, uint64_t need) {
  if (need > 0xFFFFFFFFu) return kErrAlloc;
  if (need > z.max_output) return kErrDecompressedSize;
  if (z.out->capacity >= need) return 0;
  uint64_t ahead = need * 2;
  if (ahead > z.max_output) ahead = z.max_output;
  if (ahead > 0xFFFFFFFFu - 131072u) ahead = need;
  return ucvector_reserve_more(z.out, static_cast<uint32_t>(ahead)) ? 0 : kErrAlloc;
}

void copy_match(unsigned char* out, uint32_t pos, uint32_t distance, uint32_t length) {
  unsigned char* dst = out + pos;
  const unsigned char* src = dst - distance;
  if (distance >= length) {
    std::memcpy(dst, src, length);
  } else {
    for (uint32_t i = 0; i < length; ++i) dst[i] = src[i];
  }
}

// One symbol (a literal, a whole match or the end code) on the reference path.
unsigned slow_symbol(Inflater& z, Code& litlen, Code& dist, bool* end) {
  const uint32_t s = decode_symbol(litlen, z);
  if (s == kNoMemory) return 83;
  ucvector* out = z.out;
  if (s < kEndOfBlockSymbol) {
    if (const unsigned error = reserve_output(z, uint64_t{out->length} + 1)) return error;
    out->bytes[out->length++] = static_cast<unsigned char>(s);
    return 0;
  }
  if (s == kEndOfBlockSymbol) {
    *end = true;
    return 0;
  }
  if (s >= kLitLenCodes) return invalid_symbol_error(z);
  const unsigned length_extra = kLengthExtra[s - kFirstLengthSymbol];
  if (z.bp + length_extra > z.bit_length) return kErrExtraBitsPastInput;
  const uint32_t length = kLengthBase[s - kFirstLengthSymbol] + read_bits(z, length_extra);
  const uint32_t d = decode_symbol(dist, z);
  if (d == kNoMemory) return 83;
  if (d == kInvalidSymbol) return invalid_symbol_error(z);
  if (d >= kDistanceCodes) return kErrBadDistanceCode;
  const unsigned distance_extra = kDistanceExtra[d];
  if (z.bp + distance_extra > z.bit_length) return kErrExtraBitsPastInput;
  const uint32_t distance = kDistanceBase[d] + read_bits(z, distance_extra);
  const uint32_t pos = out->length;
  if (distance > pos) return kErrPastInput;
  if (const unsigned error = reserve_output(z, uint64_t{pos} + length)) return error;
  copy_match(out->bytes, pos, distance, length);
  out->length = pos + length;
  return 0;
}

// ---------------------------------------------------------------------------
// Fast path

inline uint32_t lookup(const uint32_t* table, uint64_t bits, unsigned root_bits) {
  uint32_t e = table[bits & ((1u << root_bits) - 1)];
  if (e & kLink) {
    e = table[(e >> 16) + ((bits >> root_bits) & ((1u << ((e >> 4) & 15)) - 1))];
  }
  return e;
}

// Copies of up to 16 bytes, the common case, take no data-dependent branch.
inline void fast_copy(unsigned char* dst, uint32_t distance, uint32_t length) {
  const unsigned char* src = dst - distance;
  unsigned char* const end = dst + length;
  if (distance >= 2 * kWideStep) {
    // Long matches of far distances (wide images' rows) dominate the
    // few-colour images: after a first wide step they go twice as wide, and
    // 16 + 32 k still ends within the margin of 16-byte steps. Each read
    // ends at or before the write position: only final bytes are read.
    std::memcpy(dst, src, kWideStep);
    dst += kWideStep;
    src += kWideStep;
    while (dst < end) {
      std::memcpy(dst, src, 2 * kWideStep);
      dst += 2 * kWideStep;
      src += 2 * kWideStep;
    }
  } else if (distance >= kWideStep) {
    do {
      std::memcpy(dst, src, kWideStep);
      dst += kWideStep;
      src += kWideStep;
    } while (dst < end);
  } else if (distance >= 8) {
    std::memcpy(dst, src, 8);
    std::memcpy(dst + 8, src + 8, 8);
    dst += 16;
    src += 16;
    while (dst < end) {
      std::memcpy(dst, src, 8);
      dst += 8;
      src += 8;
    }
  } else if (distance == 1) {
    // Runs of one byte fill the flat areas of few-colour images: a first
    // wide step, then twice as wide, as for far distances.
    const uint64_t run = 0x0101010101010101ull * *src;
    unsigned char wide[kWideStep];
    std::memcpy(wide, &run, 8);
    std::memcpy(wide + 8, &run, 8);
    std::memcpy(dst, wide, kWideStep);
    dst += kWideStep;
    while (dst < end) {
      std::memcpy(dst, wide, kWideStep);
      std::memcpy(dst + kWideStep, wide, kWideStep);
      dst += 2 * kWideStep;
    }
  } else {
    // Distances 2 to 7: the first 8 output bytes repeat the distance's
    // bytes, which are final; that word, held in a register, is stored again
    // every `step` bytes, the largest multiple of the distance within 8, so
    // each store starts at the same phase of the pattern. Nothing just
    // written is read back.
    unsigned char first[8];
    for (uint32_t i = 0; i < 8; ++i) first[i] = src[i % distance];
    uint64_t pattern;
    std::memcpy(&pattern, first, 8);
    const uint32_t step = 8 - 8 % distance;
    do {
      std::memcpy(dst, &pattern, 8);
      dst += step;
    } while (dst < end);
  }
}

// A length entry's final length: its base plus the extra bits that follow
// the `*used` bits of its code in buf; *used grows by their count.
inline uint32_t length_with_extra(uint32_t e, uint64_t buf, unsigned* used) {
  uint32_t length = e >> 16;
  if (e & 0xF0) {
    const unsigned extra = (e >> 4) & 15;
    length += static_cast<uint32_t>((buf >> *used) & ((uint64_t(1) << extra) - 1));
    *used += extra;
  }
  return length;
}

inline void store_literals(unsigned char* dst, uint32_t entry) {
  dst[0] = static_cast<unsigned char>(entry >> 16);
  dst[1] = static_cast<unsigned char>(entry >> 24);
}

enum class FastExit { kEndOfBlock, kHandOver };

enum class Step { kNext, kEndOfBlock, kHandOver };

// kWidest: both tables have the widest roots, as every long block's have,
// and the compiler knows their masks.
template <bool kWidest>
FastExit fast_symbols_with(Inflater& z, const Code& litlen, const Code& dist) {
  const uint32_t* lt = litlen.fast;
  const uint32_t* dt = dist.fast;
  const unsigned lroot = kWidest ? kLitLenRootBits : litlen.root_bits;
  const unsigned droot = kWidest ? kDistanceRootBits : dist.root_bits;
  if (!lt || !dt || !z.fast) return FastExit::kHandOver;
  // Past the end of the input only the reference path knows the answer.
  if (z.bp >= z.bit_length) return FastExit::kHandOver;
  unsigned char* out = z.out->bytes;
  uint32_t pos = z.out->length;
  // Never past the call's output limit, even where the buffer has room.
  const uint32_t cap = z.out->capacity < z.max_output ? z.out->capacity : z.max_output;
  if (!out || pos >= cap) return FastExit::kHandOver;
  // Below out_limit a whole symbol with its overshoot fits (0: never).
  const uint32_t out_limit = cap >= kOutputMargin ? cap - kOutputMargin : 0;
  const bool roomy = cap >= kOutputMargin;

  const unsigned char* const in = z.in;
  const size_t size = z.size;
  size_t ip = static_cast<size_t>(z.bp >> 3);
  uint64_t buf = 0;
  unsigned count = 0;
  // The buffer only ever holds real input bits; above `count` it holds either
  // zeros or the very bits that a later refill adds again.
  auto refill_bytes = [&] {
    while (count <= 56 && ip < size) {
      buf |= uint64_t(in[ip++]) << count;
      count += 8;
    }
  };
  auto consume = [&](unsigned bits) {
    buf >>= bits;
    count -= bits;
  };
  // One literal/length symbol with all that follows it; needs 48 bits.
  auto step = [&]() __attribute__((always_inline)) -> Step {
    uint32_t e = lookup(lt, buf, lroot);
    if (e & kLiteral) {
      // Three literal entries always fit in 48 bits. Two bytes are stored
      // either way; the second is overwritten later when the entry holds one.
      store_literals(out + pos, e);
      pos += 1 + ((e >> 13) & 1);
      consume(e & 15);
      e = lookup(lt, buf, lroot);
      if (!(e & kLiteral)) return Step::kNext;
      store_literals(out + pos, e);
      pos += 1 + ((e >> 13) & 1);
      consume(e & 15);
      e = lookup(lt, buf, lroot);
      if (!(e & kLiteral)) return Step::kNext;
      store_literals(out + pos, e);
      pos += 1 + ((e >> 13) & 1);
      consume(e & 15);
      return Step::kNext;
    }
    if (e & kBase) {
      unsigned used = e & 15;
      const uint32_t length = length_with_extra(e, buf, &used);
      const uint64_t rest = buf >> used;
      const uint32_t d = lookup(dt, rest, droot);
      if (!(d & kBase)) return Step::kHandOver;
      const unsigned dbits = d & 31, dcode_bits = (d >> 12) & 15;
      const uint32_t distance =
          (d >> 16) + static_cast<uint32_t>((rest & ((uint64_t(1) << dbits) - 1)) >> dcode_bits);
      if (distance > pos) return Step::kHandOver;
      consume(used + dbits);
      fast_copy(out + pos, distance, length);
      pos += length;
      return Step::kNext;
    }
    if (e & kEndOfBlock) {
      consume(e & 15);
      return Step::kEndOfBlock;
    }
    return Step::kHandOver;
  };

  // The same symbol where the input or the output may run short: it is
  // taken only when every bit it needs is real input (bits above `count`
  // read as zero, so an entry whose bits all lie below `count` is exactly
  // what the tree walk finds) and its bytes fit the room left, and they are
  // then copied without overshoot. Anything else goes to the reference path.
  const uint32_t room = cap;
  auto careful_step = [&]() -> Step {
    const uint32_t e = lookup(lt, buf, lroot);
    const unsigned bits = e & 15;
    if (e & kLiteral) {
      const uint32_t n = 1 + ((e >> 13) & 1);
      if (bits > count || n > room - pos) return Step::kHandOver;
      out[pos] = static_cast<unsigned char>(e >> 16);
      if (n == 2) out[pos + 1] = static_cast<unsigned char>(e >> 24);
      pos += n;
      consume(bits);
      return Step::kNext;
    }
    if (e & kBase) {
      unsigned used = bits;
      const uint32_t length = length_with_extra(e, buf, &used);
      if (used > count) return Step::kHandOver;
      const uint64_t rest = buf >> used;
      const uint32_t d = lookup(dt, rest, droot);
      if (!(d & kBase)) return Step::kHandOver;
      const unsigned dbits = d & 31, dcode_bits = (d >> 12) & 15;
      if (used + dbits > count) return Step::kHandOver;
      const uint32_t distance =
          (d >> 16) + static_cast<uint32_t>((rest & ((uint64_t(1) << dbits) - 1)) >> dcode_bits);
      if (distance > pos || length > room - pos) return Step::kHandOver;
      consume(used + dbits);
      copy_match(out, pos, distance, length);
      pos += length;
      return Step::kNext;
    }
    if ((e & kEndOfBlock) && bits <= count) {
      consume(bits);
      return Step::kEndOfBlock;
    }
    return Step::kHandOver;
  };

  // A word refill needs count below 64, and leaves at least 56 bits.
  auto refill_word = [&] {
    buf |= load_le64(in + ip) << count;
    ip += (63 - count) >> 3;
    count |= 56;
  };
  if (ip + 8 <= size) {
    refill_word();
  } else {
    refill_bytes();
  }
  consume(static_cast<unsigned>(z.bp & 7));
  Step r = Step::kNext;
  // The main loop. After a word refill all 64 bits of the buffer are real
  // input, whatever `count` says, and a round takes at most 48 of them: one
  // match, or up to three literal entries of at most 15 bits each. So the
  // next entry can be looked up as soon as the round's bits are consumed,
  // before the refill and the match copy, and it needs no refill to wait on.
  const uint32_t lmask = (1u << lroot) - 1;
  if (roomy && ip + 8 <= size && pos <= out_limit) {
    refill_word();
    uint32_t e = lt[buf & lmask];
    for (;;) {
      if (e & kLink) e = lt[(e >> 16) + ((buf >> lroot) & ((1u << ((e >> 4) & 15)) - 1))];
      if (e & kLiteral) {
        store_literals(out + pos, e);
        pos += 1 + ((e >> 13) & 1);
        consume(e & 15);
        e = lookup(lt, buf, lroot);
        if (e & kLiteral) {
          store_literals(out + pos, e);
          pos += 1 + ((e >> 13) & 1);
          consume(e & 15);
          e = lookup(lt, buf, lroot);
          if (e & kLiteral) {
            store_literals(out + pos, e);
            pos += 1 + ((e >> 13) & 1);
            consume(e & 15);
            e = lt[buf & lmask];
          }
        }
        if (ip + 8 > size || pos > out_limit) break;
        refill_word();
        continue;
      }
      if (!(e & kBase)) {
        if (e & kEndOfBlock) {
          consume(e & 15);
          r = Step::kEndOfBlock;
        } else {
          r = Step::kHandOver;
        }
        break;
      }
      unsigned used = e & 15;
      const uint32_t length = length_with_extra(e, buf, &used);
      const uint64_t rest = buf >> used;
      const uint32_t d = lookup(dt, rest, droot);
      if (!(d & kBase)) {
        r = Step::kHandOver;
        break;
      }
      const unsigned dbits = d & 31, dcode_bits = (d >> 12) & 15;
      const uint32_t distance =
          (d >> 16) + static_cast<uint32_t>((rest & ((uint64_t(1) << dbits) - 1)) >> dcode_bits);
      if (distance > pos) {
        r = Step::kHandOver;
        break;
      }
      // From `rest`, which is already shifted, so the next lookup waits on
      // one shift after the distance entry rather than an add and a shift.
      buf = rest >> dbits;
      count -= used + dbits;
      e = lt[buf & lmask];
      unsigned char* const dst = out + pos;
      pos += length;
      if (ip + 8 > size) {
        fast_copy(dst, distance, length);
        break;
      }
      refill_word();
      fast_copy(dst, distance, length);
      if (pos > out_limit) break;
    }
  }
  // The last symbols of the input or of the room, one by one with every
  // check; the last 8 bytes of the input come in a byte at a time.
  while (r == Step::kNext) {
    if (ip + 8 <= size) {
      refill_word();
    } else {
      refill_bytes();
    }
    r = roomy && count >= kSymbolBits && pos <= out_limit ? step() : careful_step();
  }
  z.bp = uint64_t(ip) * 8 - count;
  z.out->length = pos;
  return r == Step::kEndOfBlock ? FastExit::kEndOfBlock : FastExit::kHandOver;
}

FastExit fast_symbols(Inflater& z, const Code& litlen, const Code& dist) {
  if (litlen.root_bits == kLitLenRootBits && dist.root_bits == kDistanceRootBits) {
    return fast_symbols_with<true>(z, litlen, dist);
  }
  return fast_symbols_with<false>(z, litlen, dist);
}

// ---------------------------------------------------------------------------
// Blocks

// Whether the block just begun is likely long: the input left is the cheap guess.
bool likely_long_block(const Inflater& z) {
  const uint64_t at = z.bp >> 3;
  return at < z.size && z.size - at >= 4096;
}

unsigned inflate_symbols(Inflater& z, Code& litlen, Code& dist) {
  for (;;) {
    if (fast_symbols(z, litlen, dist) == FastExit::kEndOfBlock) return 0;
    bool end = false;
    const unsigned error = slow_symbol(z, litlen, dist, &end);
    if (error) return error;
    if (end) return 0;
  }
}

// The description is read into the stores' lengths; the two codes are then
// ready for the block's symbols (their packed tables too on the fast path).
unsigned read_code_description(CodeStore& litlen, CodeStore& dist, CodeStore& code_store, Inflater& z) {
  const uint64_t B = z.bit_length;
  if (z.bp + 14 > B) return kErrDynamicHeaderPastInput;
  const uint32_t hlit = read_bits(z, 5) + kFirstLengthSymbol;
  const uint32_t hdist = read_bits(z, 5) + 1;
  const uint32_t hclen = read_bits(z, 4) + 4;
  if (z.bp + 3 * hclen > B) return kErrCodeLengthsPastInput;

  unsigned* code_lengths = code_store.lengths;
  std::memset(code_lengths, 0, kCodeLengthCodes * sizeof(unsigned));
  for (uint32_t i = 0; i < hclen; ++i) code_lengths[kCodeLengthOrder[i]] = read_bits(z, 3);
  unsigned error = prepare_code(code_store, kCodeLengthCodes);
  if (!error && z.fast) fill_fast_table(code_store, false);
  Code& code_table = code_store.code;
  const uint32_t* code_fast = code_table.fast;
  const unsigned code_root = code_table.root_bits;

  // Both codes' lengths in one run, as they are sent; the distance part
  // moves to its own store once the run is complete.
  unsigned* lengths = litlen.lengths;
  const uint32_t total = hlit + hdist;
  // Counts of each length, literal/length code in [0], distance code in [1].
  uint32_t counts[2][kFastCodeBits + 1] = {};
  uint32_t i = 0;
  while (!error && i < total) {
    uint32_t s;
    const uint32_t e = code_fast && z.bp + code_root <= B
                           ? code_fast[peek_bits(z, code_root)]
                           : kSlow;
    if (e & kLiteral) {
      z.bp += e & 15;
      s = e >> 16;
    } else {
      s = decode_symbol(code_table, z);
      if (s == kNoMemory) { error = 83; break; }
    }
    if (s <= 15) {
      ++counts[i >= hlit][s];
      lengths[i++] = s;
      continue;
    }
    uint32_t repeat, value = 0;
    unsigned overrun;
    if (s == 16) {
      if (i == 0) { error = kErrRepeatWithoutValue; break; }
      if (z.bp + 2 > B) { error = kErrCodeLengthsPastInput; break; }
      repeat = 3 + read_bits(z, 2);
      value = lengths[i - 1];
      overrun = kErrCopyRunPastEnd;
    } else if (s == 17) {
      if (z.bp + 3 > B) { error = kErrCodeLengthsPastInput; break; }
      repeat = 3 + read_bits(z, 3);
      overrun = kErrShortZeroRunPastEnd;
    } else if (s == 18) {
      if (z.bp + 7 > B) { error = kErrCodeLengthsPastInput; break; }
      repeat = 11 + read_bits(z, 7);
      overrun = kErrLongZeroRunPastEnd;
    } else {
      error = s == kInvalidSymbol ? invalid_symbol_error(z) : kErrBadCodeLengthSymbol;
      break;
    }
    // A run past the end fails whatever it would have written.
    if (repeat > total - i) { error = overrun; break; }
    const uint32_t end = i + repeat;
    const uint32_t in_lit = i < hlit ? (end < hlit ? end : hlit) - i : 0;
    counts[0][value] += in_lit;
    counts[1][value] += repeat - in_lit;
    for (; i < end; ++i) lengths[i] = value;
  }
  if (error) return error;
  std::memcpy(dist.lengths, lengths + hlit, hdist * sizeof(unsigned));
  std::memset(dist.lengths + hdist, 0, (kDistanceSymbols - hdist) * sizeof(unsigned));
  std::memset(lengths + hlit, 0, (kLitLenSymbols - hlit) * sizeof(unsigned));
  if (lengths[kEndOfBlockSymbol] == 0) return kErrEndCodeLengthZero;
  error = prepare_code(litlen, kLitLenSymbols, counts[0]);
  if (!error) error = prepare_code(dist, kDistanceSymbols, counts[1]);
  const bool long_block = likely_long_block(z);
  if (!error && z.fast) {
    fill_fast_table(litlen, long_block);
    fill_fast_table(dist, long_block);
  }
  return error;
}

unsigned inflate_stored_block(Inflater& z) {
  z.bp = (z.bp + 7) & ~uint64_t(7);
  const uint64_t p = z.bp >> 3;
  if (p + 4 >= z.size) return kErrPastInput;
  const unsigned char* h = z.in + p;
  const uint32_t len = h[0] | uint32_t(h[1]) << 8;
  const uint32_t nlen = h[2] | uint32_t(h[3]) << 8;
  if (len + nlen != 65535) return kErrStoredLengthMismatch;
  ucvector* out = z.out;
  // Room first, so a failed allocation is still 83; the length grows only
  // with bytes actually copied, so a cut-off block never exposes
  // uninitialised output.
  if (const unsigned error = reserve_output(z, uint64_t{out->length} + len)) return error;
  if (p + 4 + len > z.size) return kErrStoredPastInput;
  if (len) std::memcpy(out->bytes + out->length, h + 4, len);
  out->length += len;
  z.bp = (p + 4 + len) * 8;
  return 0;
}

// A call's stores: the block's two codes (the shared ones in the one-code
// variants) and the code-length code of a description.
struct CallCodes {
  SizedCodeStore<kLitLenTableSize> litlen{TableKind::kLitLen, kLitLenRootBits, kMaxCodeBits};
  SizedCodeStore<kDistanceTableSize> dist{TableKind::kDistance, kDistanceRootBits, kMaxCodeBits};
  SizedCodeStore<kCodeLengthTableSize> code_lengths{TableKind::kCodeLength, kCodeLengthRootBits,
                                                    kMaxCodeLengthBits};
};

unsigned inflate_coded_block(Inflater& z, uint32_t btype, CallCodes& codes) {
  if (btype == 1) {
    const FixedTables& f = fixed_tables();
    Code litlen{z.fast ? f.litlen_fast : nullptr, kLitLenRootBits, f.litlen_tree, kLitLenSymbols, nullptr};
    Code dist{z.fast ? f.dist_fast : nullptr, kDistanceRootBits, f.dist_tree, kDistanceSymbols, nullptr};
    return inflate_symbols(z, litlen, dist);
  }
  const unsigned error = read_code_description(codes.litlen, codes.dist, codes.code_lengths, z);
  if (error) return error;
  return inflate_symbols(z, codes.litlen.code, codes.dist.code);
}

void round_to_word(Inflater& z) { z.bp = (z.bp + 31) & ~uint64_t(31); }

// The one code of the one-code variants is read once per call, before the
// first block, into the call's stores, and every coded block decodes with it.
unsigned inflate_blocks(Inflater& z, CallCodes& codes, const InflateOptions& options) {
  const bool shared = options.container && options.one_code;
  const bool groups = options.container && options.multi_block;
  if (shared) {
    const unsigned error = read_code_description(codes.litlen, codes.dist, codes.code_lengths, z);
    if (error) return error;
    if (options.multi_block) round_to_word(z);
  }
  self_png_dcBlockNum = 0;
  self_png_dcBlockSize = 0;

  unsigned error = 0;
  for (bool final = false; !final;) {
    if (z.bp + 2 >= z.bit_length) { error = kErrPastInput; break; }
    final = read_bit(z) != 0;
    const uint32_t btype = read_bits(z, 2);
    if (btype == 3) { error = kErrBadBlockType; break; }
    const uint32_t start = z.out->length;
    if (btype == 0) error = inflate_stored_block(z);
    else if (shared) error = inflate_symbols(z, codes.litlen.code, codes.dist.code);
    else error = inflate_coded_block(z, btype, codes);
    const uint32_t produced = z.out->length - start;
    if (produced > self_png_dcBlockSize) self_png_dcBlockSize = produced;
    if (groups) round_to_word(z);
    if (error) break;
    if (groups && options.line_block != 0xFFFFFFFFu) break;
  }
  return error;
}

}  // namespace

InflateOptions inflate_options_from_settings() {
  InflateOptions options;
  options.container = self_png_dc != 0;
  options.one_code = self_png_dcOneHuffcode != 0;
  options.multi_block = self_png_dcMultiBlock != 0;
  options.line_block = self_png_dcIndicatedLineBlock;
  return options;
}

const uint32_t* inflate_fixed_litlen_tree() { return fixed_tables().litlen_tree; }
const uint32_t* inflate_fixed_distance_tree() { return fixed_tables().dist_tree; }

unsigned inflate_with_options(unsigned char** out, unsigned* outsize, const unsigned char* in, unsigned insize,
                              const InflateOptions& options) {
  ucvector v;
  ucvector_wrap(&v, *out, *out ? *outsize : 0);
  v.length = 0;
  Inflater z{in, in ? insize : 0u, uint64_t(in ? insize : 0u) * 8, 0, &v, options.fast_path, options.max_output};
  unsigned error = 0;
  // Without a buffer from the caller: image data inflates to about four
  // times its size, and room for that up front saves the early
  // reallocations. A caller's buffer is used as it is until it is full.
  if (v.capacity == 0 && z.size <= 0x3FFFFFFFu) {
    uint32_t hint = static_cast<uint32_t>(z.size) * 4u;
    if (hint > z.max_output) hint = z.max_output;
    if (hint && !ucvector_reserve_more(&v, hint)) error = kErrAlloc;
  }
  if (!error) {
    CallCodes codes;
    error = inflate_blocks(z, codes, options);
  }
  *out = v.bytes;
  *outsize = v.length;
  return error;
}

}  // namespace daxo

using namespace daxo;

extern "C" {

unsigned lodepng_inflate(unsigned char** out, unsigned* outsize, const unsigned char* in,
                         unsigned insize, const LodePNGDecompressSettings* settings) {
  daxo::SettingsLock lock;
  (void)settings;
  return inflate_with_options(out, outsize, in, insize, inflate_options_from_settings());
}

unsigned inflate(unsigned char** out, unsigned* outsize, const unsigned char* in, unsigned insize,
                 const LodePNGDecompressSettings* settings) {
  if (settings && settings->inflate_hook) {
    return settings->inflate_hook(out, outsize, in, insize, settings);
  }
  return lodepng_inflate(out, outsize, in, insize, settings);
}

}  // extern "C"
