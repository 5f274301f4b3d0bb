// libdaxo - the inflater's table builders: a complete code's packed table
// straight from its lengths, any other code's by walking its decode tree,
// the passes that fold length extra bits, pair literals and finish distance
// entries, and the fixed codes' tables, made by the compiler.
#include "stream/inflate_tables.h"

#include <cstdint>
#include <cstring>

#include "stream/deflate_constants.h"
#include "stream/huffman.h"

namespace daxo {
namespace {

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

// A distance entry as the symbol loops read it, without its code's bits:
// adding bits x (1 << 12 | 1) gives the finished entry, as the count in
// bits 0-4 (at most 13 extra + 15 code bits) never carries.
constexpr uint32_t finished_distance_leaf(uint32_t symbol) {
  return symbol < kDistanceCodes ? kBase | kDistanceBase[symbol] << 16 | kDistanceExtra[symbol] : kSlow;
}
constexpr uint32_t kDistanceBitsUnit = 1u << 12 | 1u;

// Every symbol's entry without its bit count, for the table builders: the
// distance ones already in their finished layout.
struct LeafEntries {
  uint32_t litlen[kLitLenSymbols];
  uint32_t dist[kDistanceSymbols];
  uint32_t code_length[kCodeLengthCodes];
  constexpr LeafEntries() : litlen(), dist(), code_length() {
    for (uint32_t s = 0; s < kLitLenSymbols; ++s) litlen[s] = leaf_entry(TableKind::kLitLen, s, 0);
    for (uint32_t s = 0; s < kDistanceSymbols; ++s) dist[s] = finished_distance_leaf(s);
    for (uint32_t s = 0; s < kCodeLengthCodes; ++s) code_length[s] = leaf_entry(TableKind::kCodeLength, s, 0);
  }
  constexpr const uint32_t* of(TableKind kind) const {
    return kind == TableKind::kLitLen ? litlen : kind == TableKind::kDistance ? dist : code_length;
  }
};
constexpr LeafEntries kLeaves;

// A symbol's entry for a code of `length` bits, from its leaf.
template <TableKind kKind>
constexpr uint32_t sized_entry(uint32_t leaf, unsigned length) {
  if (leaf == kSlow) return kSlow;
  return kKind == TableKind::kDistance ? leaf + length * kDistanceBitsUnit : leaf | length;
}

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

// The literal symbols, the byte values.
constexpr unsigned kLiteralSymbols = kEndOfBlockSymbol;

// The same for codes no longer than the widest root, by one lookup.
struct RootReversal {
  uint16_t value[1u << kLitLenRootBits];
  constexpr RootReversal() : value() {
    for (uint32_t i = 0; i < (1u << kLitLenRootBits); ++i) {
      value[i] = static_cast<uint16_t>(reverse_code_bits(i, kLitLenRootBits));
    }
  }
};
constexpr RootReversal kRootReversed;
constexpr uint32_t reversed_root_code(uint32_t code, unsigned length) {
  return uint32_t(kRootReversed.value[code]) >> (kLitLenRootBits - length);
}

// Whether counts of lengths of at most 15 bits make a complete code: a
// Kraft sum of exactly 1, in units of 2^-15 (counts are at most 288, so the
// sum stays far within 32 bits).
constexpr bool complete_counts(const uint32_t* count) {
  uint32_t kraft = 0;
  for (unsigned l = 1; l <= kFastCodeBits; ++l) kraft += count[l] << (kFastCodeBits - l);
  return kraft == 1u << kFastCodeBits;
}

constexpr LengthCounts count_lengths(const unsigned* lengths, uint32_t n) {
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

// Each length's symbols in increasing order, rows of `stride`, for lengths
// of at most 15 bits (row 0 collects the unused symbols).
constexpr void sort_by_length(const unsigned* lengths, uint32_t n, uint16_t* by_length, uint32_t stride) {
  uint32_t placed[kFastCodeBits + 1] = {};
  for (uint32_t s = 0; s < n; ++s) {
    const unsigned length = lengths[s];
    by_length[length * stride + placed[length]++] = static_cast<uint16_t>(s);
  }
}

// A complete code's table straight from its lengths, which is what the tree
// walk gives, as its tree is exactly the trie of the canonical codes, taken
// length by length, each length's symbols in order (canonical order). A code
// of `length` bits up to the root's belongs at every index whose low bits
// are its bits, 2^length apart: it is stored once within the first
// 2^length entries, and that part is doubled onto the next as longer codes
// come, so each root entry is written once, in runs. A code longer than the
// root lands in the subtable of its first root_bits bits. In canonical order
// the codes under one prefix come one after the other and fill its subtree
// from the left, so the subtable is as deep as the length at which the codes
// still to come first fill what is left of it. A complete code over at most
// 288 symbols always has codes within a root of 7 bits or more, so the root
// is filled. `longest` is the longest length with a code.
//
// kLong, a long block's literal/length table: each root entry of a length
// code whose extra bits also lie within the root index holds the final
// length, and each root entry of a literal whose code leaves room for a
// second whole literal code holds both (what fold_length_extra_bits and
// pair_literals do over the whole root), written over those codes' own
// entries only: a literal of l bits sits at every index whose low l bits are
// its code, and the rest of the index, the bits that follow, is the index of
// the entry that decodes them, read from a copy of the root as it stood.
template <TableKind kKind, bool kLong = false>
constexpr void build_from_complete_code(const uint16_t* by_length, uint32_t stride, const uint32_t* count,
                                        unsigned longest, unsigned root_bits, uint32_t* t) {
  static_assert(!kLong || kKind == TableKind::kLitLen, "only lengths have extra bits to fold");
  static_assert(kLitLenRootBits >= kDistanceRootBits && kLitLenRootBits >= kCodeLengthRootBits,
                "root codes reverse by one lookup");
  const uint32_t* const leaves = kLeaves.of(kKind);
  const uint32_t root = 1u << root_bits;
  uint32_t span = 0;
  auto grow_to = [t, &span](uint32_t size) {
    for (; span < size; span *= 2) {
      if (__builtin_is_constant_evaluated()) {
        for (uint32_t i = 0; i < span; ++i) t[span + i] = t[i];
      } else {
        std::memcpy(t + span, t, span * sizeof(uint32_t));
      }
    }
  };
  // Length codes to fold and literals to pair: where the first copy of each
  // entry is, and its bits.
  uint32_t fold_at[kLengthCodes] = {};
  uint32_t fold_leaf[kLengthCodes] = {};
  unsigned fold_bits[kLengthCodes] = {};
  unsigned folds = 0;
  uint32_t pair_at[kLiteralSymbols] = {};
  uint32_t pair_leaf[kLiteralSymbols] = {};
  unsigned pair_bits[kLiteralSymbols] = {};
  unsigned pairs = 0;
  uint32_t code = 0;  // the next canonical code, most significant bit first
  unsigned length = 1;
  const unsigned root_longest = longest < root_bits ? longest : root_bits;
  for (; length <= root_longest; ++length, code <<= 1) {
    const uint32_t n = count[length];
    if (n == 0) continue;
    if (span) grow_to(1u << length);
    else span = 1u << length;
    const uint16_t* symbol = by_length + length * stride;
    for (uint32_t k = 0; k < n; ++k, ++code) {
      const uint32_t leaf = leaves[symbol[k]];
      const uint32_t at = reversed_root_code(code, length);
      t[at] = sized_entry<kKind>(leaf, length);
      if (kLong && (leaf & kBase) && (leaf & 0xF0) && length + ((leaf >> 4) & 15) <= root_bits) {
        fold_at[folds] = at;
        fold_leaf[folds] = leaf;
        fold_bits[folds++] = length;
      }
      if (kLong && (leaf & kLiteral) && length < root_bits) {
        pair_at[pairs] = at;
        pair_leaf[pairs] = leaf;
        pair_bits[pairs++] = length;
      }
    }
  }
  grow_to(root);
  for (unsigned f = 0; f < folds; ++f) {
    const unsigned bits = fold_bits[f], extra = (fold_leaf[f] >> 4) & 15;
    const uint32_t base = fold_leaf[f] >> 16, mask = (1u << extra) - 1;
    for (uint32_t k = 0; k < (1u << (root_bits - bits)); ++k) {
      t[fold_at[f] + (k << bits)] = kBase | (base + (k & mask)) << 16 | (bits + extra);
    }
  }
  if (longest > root_bits) {
    uint32_t left[kFastCodeBits + 1] = {};
    for (unsigned l = length; l <= kFastCodeBits; ++l) left[l] = count[l];
    uint32_t used = root, prefix = root, sub_base = 0;
    unsigned sub_bits = 0;
    for (; length <= longest; ++length, code <<= 1) {
      const uint16_t* symbol = by_length + length * stride;
      const unsigned rest = length - root_bits;
      for (uint32_t k = 0; k < count[length]; ++k, ++code) {
        const uint32_t p = reverse_code_bits16(code >> rest, root_bits);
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
        const uint32_t e = sized_entry<kKind>(leaves[symbol[k]], length);
        uint32_t* sub = t + sub_base;
        const uint32_t first = reverse_code_bits16(code & ((1u << rest) - 1), rest);
        for (uint32_t i = first; i < (1u << sub_bits); i += 1u << rest) sub[i] = e;
        --left[length];
      }
    }
  }
  if (!kLong || pairs == 0) return;
  uint32_t single[1u << kLitLenRootBits] = {};
  for (uint32_t i = 0; i < root; ++i) single[i] = t[i];
  for (unsigned p = 0; p < pairs; ++p) {
    const unsigned l1 = pair_bits[p], room = root_bits - l1;
    const uint32_t first = pair_leaf[p] | l1;
    for (uint32_t j = 0; j < (1u << room); ++j) {
      const uint32_t second = single[j];
      if (!(second & kLiteral) || (second & 15) > room) continue;
      t[pair_at[p] + (j << l1)] = kLiteral | kPair | (first & 0x00FF0000u) | (second & 0x00FF0000u) << 8 |
                                  (l1 + (second & 15));
    }
  }
}

// Lets a root entry whose literal code leaves room for a second whole
// literal code carry both: decoding them together takes the same bits and
// gives the same bytes as decoding them one after the other. Entries are
// visited downwards so that every entry read (at i >> l1 <= i) still holds
// a single symbol.
constexpr void pair_literals(uint32_t* t, unsigned root_bits) {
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
constexpr void fold_length_extra_bits(uint32_t* t, unsigned root_bits) {
  for (uint32_t i = 0; i < (1u << root_bits); ++i) {
    const uint32_t e = t[i];
    if (!(e & kBase)) continue;
    const uint32_t bits = e & 15, extra = (e >> 4) & 15;
    if (extra == 0 || bits + extra > root_bits) continue;
    const uint32_t length = (e >> 16) + ((i >> bits) & ((1u << extra) - 1));
    t[i] = kBase | length << 16 | (bits + extra);
  }
}

// Gives every distance entry of a table walked from a tree, in the root and
// in each subtable reached from it, the layout the symbol loops read (the
// complete codes' builder writes it at once): the whole count of bits in
// 0-4 and the code's bits in 12-15. Link and slow entries stay as they are.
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

}  // namespace

unsigned prepare_code(CodeStore& st, uint32_t n, const uint32_t* counts) {
  st.code = Code{nullptr, 0, nullptr, n, nullptr};
  if (counts) {
    std::memcpy(st.counts.count, counts, sizeof st.counts.count);
    st.counts.complete = complete_counts(st.counts.count);
  } else {
    st.counts = count_lengths(st.lengths, n);
    if (st.counts.complete) sort_by_length(st.lengths, n, st.by_length, st.symbols);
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
  unsigned longest = kFastCodeBits;
  if (st.code.deferred) {
    while (longest > 1 && st.counts.count[longest] == 0) --longest;
    if (!long_block && longest < root_bits) root_bits = longest;
  }
  uint32_t* t = nullptr;
  if (st.code.deferred) {
    t = st.entries;
    const uint32_t* count = st.counts.count;
    if (st.kind == TableKind::kLitLen && long_block) {
      build_from_complete_code<TableKind::kLitLen, true>(st.by_length, st.symbols, count, longest, root_bits, t);
    } else if (st.kind == TableKind::kLitLen) {
      build_from_complete_code<TableKind::kLitLen>(st.by_length, st.symbols, count, longest, root_bits, t);
    } else if (st.kind == TableKind::kDistance) {
      build_from_complete_code<TableKind::kDistance>(st.by_length, st.symbols, count, longest, root_bits, t);
    } else {
      build_from_complete_code<TableKind::kCodeLength>(st.by_length, st.symbols, count, longest, root_bits, t);
    }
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
  if (t && long_block && st.kind == TableKind::kLitLen && !st.code.deferred) {
    fold_length_extra_bits(t, root_bits);
    pair_literals(t, root_bits);
  }
  if (t && !st.code.deferred && st.kind == TableKind::kDistance) total_distance_bits(t, root_bits);
  st.code.fast = t;
  st.code.root_bits = root_bits;
}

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

namespace {

constexpr unsigned fixed_litlen_length(uint32_t s) { return s < 144 ? 8 : s < 256 ? 9 : s < 280 ? 7 : 8; }

// The decode tree of a prefix-free code by inserting its canonical codes
// from the root, the one rule every decode tree follows; such a code never
// meets a taken entry, and entries left over decode as symbol 0.
constexpr void insert_prefix_free(const unsigned* lengths, uint32_t n, uint32_t* tree) {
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

// The fixed codes' tables, made by the compiler with the builders every
// block uses.
constexpr FixedTables make_fixed_tables() {
  FixedTables f{};
  unsigned lengths[kLitLenSymbols] = {};
  uint16_t by_length[(kFastCodeBits + 1) * kLitLenSymbols] = {};
  for (uint32_t s = 0; s < kLitLenSymbols; ++s) lengths[s] = fixed_litlen_length(s);
  sort_by_length(lengths, kLitLenSymbols, by_length, kLitLenSymbols);
  build_from_complete_code<TableKind::kLitLen, true>(by_length, kLitLenSymbols,
                                                     count_lengths(lengths, kLitLenSymbols).count, 9,
                                                     kLitLenRootBits, f.litlen_fast);
  insert_prefix_free(lengths, kLitLenSymbols, f.litlen_tree);
  for (uint32_t s = 0; s < kDistanceSymbols; ++s) lengths[s] = 5;
  sort_by_length(lengths, kDistanceSymbols, by_length, kDistanceSymbols);
  build_from_complete_code<TableKind::kDistance>(by_length, kDistanceSymbols,
                                                 count_lengths(lengths, kDistanceSymbols).count, 5,
                                                 kDistanceRootBits, f.dist_fast);
  insert_prefix_free(lengths, kDistanceSymbols, f.dist_tree);
  return f;
}

constexpr FixedTables kFixedTables = make_fixed_tables();

}  // namespace

const FixedTables& fixed_tables() { return kFixedTables; }

}  // namespace daxo
