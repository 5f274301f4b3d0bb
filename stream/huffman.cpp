// libdaxo - Huffman code tables: canonical code assignment and the binary
// decode tree, from code lengths or from symbol frequencies.
//
// The decode tree is the one that inserting the codes one by one from the
// root gives, quirks included: the current node is not reset when a code
// ends on an entry that is already taken, so an over-subscribed set of
// lengths fails on a later code (55) rather than on the colliding one, and
// entries that no code reaches decode as symbol 0. Lengths within the Kraft
// inequality never collide, and for them the same tree is built from the
// trie of the codes in linear time; over-subscribed ones take the literal
// insertion. The inflater's fast tables must decode exactly as this tree.
#include "stream/huffman.h"

#include <cstdlib>
#include <cstring>

#include "base/checked_math.h"
#include "base/error_codes.h"
#include "stream/deflate_constants.h"
#include "stream/zlib.h"

namespace daxo {

namespace {

constexpr uint32_t kUnfilled = 32767;
// Code values are shifted as 32-bit numbers; longer lengths cannot occur in
// deflate and are refused as an unusable tree.
constexpr unsigned kLongestCode = 31;

uint32_t* alloc_u32(uint32_t count) {
  uint32_t bytes;
  if (!mul_ok(count, 4u, &bytes)) return nullptr;
  // Never ask for 0 bytes: a null result must always mean failure.
  return static_cast<uint32_t*>(std::malloc(bytes ? bytes : 1));
}

// Frees what a previous build left so that a table can be rebuilt in place.
void drop_arrays(HuffmanTable* table) {
  std::free(table->decode_tree);
  std::free(table->codes);
  std::free(table->bit_lengths);
  std::free(table->fast_table);
  table->decode_tree = nullptr;
  table->codes = nullptr;
  table->bit_lengths = nullptr;
  table->fast_table = nullptr;
}

constexpr uint32_t kWriterSymbols = 288;

unsigned assign_writer_codes(HuffmanTable* table);

// The canonical codes of the lengths. A deflate alphabet goes through the
// writer's numbering, which gives the same codes and errors but counts only
// the coded symbols: a transmitted code leaves most of its alphabet unused,
// and counting those would queue one increment per symbol on one counter.
unsigned assign_canonical_codes(HuffmanTable* table) {
  const uint32_t n = table->symbol_count;
  if (n <= kWriterSymbols) return assign_writer_codes(table);
  const uint32_t* lengths = table->bit_lengths;
  uint32_t count[kLongestCode + 1] = {};
  uint32_t next[kLongestCode + 2] = {};
  const uint32_t limit = table->max_bit_length;
  for (uint32_t s = 0; s < n; ++s) {
    if (lengths[s] > limit || lengths[s] > kLongestCode) return kErrPastTree;
    ++count[lengths[s]];
  }
  table->codes = alloc_u32(n);
  if (!table->codes) return kErrAlloc;
  count[0] = 0;
  // Arithmetic wraps for over-subscribed lengths; only the low `length` bits
  // of a code are ever used, and the tree build below rejects such sets.
  uint32_t code = 0;
  for (uint32_t bits = 1; bits <= limit && bits <= kLongestCode; ++bits) {
    code = (code + count[bits - 1]) << 1;
    next[bits] = code;
  }
  for (uint32_t s = 0; s < n; ++s) {
    table->codes[s] = lengths[s] ? next[lengths[s]]++ : 0;
  }
  return 0;
}

// Inserts the codes one bit at a time from the root, exactly as described.
unsigned insert_codes(HuffmanTable* table) {
  const uint32_t n = table->symbol_count;
  uint32_t* tree = table->decode_tree;
  for (uint32_t i = 0; i < 2 * n; ++i) tree[i] = kUnfilled;
  uint32_t filled = 0;  // highest internal node number in use
  uint32_t node = 0;
  for (uint32_t s = 0; s < n; ++s) {
    const uint32_t length = table->bit_lengths[s];
    for (uint32_t i = 0; i < length; ++i) {
      const uint32_t bit = (table->codes[s] >> (length - i - 1)) & 1u;
      if (node > 2147483647u || node + 2 > n) return kErrPastTree;
      uint32_t& slot = tree[2 * node + bit];
      if (slot == kUnfilled) {
        if (i + 1 == length) {
          slot = s;
          node = 0;
        } else {
          ++filled;
          slot = filled + n;
          node = filled;
        }
      } else {
        node = slot - n;  // wraps for a symbol entry: the next bit then fails
      }
    }
  }
  for (uint32_t i = 0; i < 2 * n; ++i) {
    if (tree[i] == kUnfilled) tree[i] = 0;
  }
  return 0;
}

// The same tree for lengths within the Kraft inequality, whose canonical
// codes are prefix-free: no code ends on a taken entry, so insertion always
// restarts at the root and the tree is the trie of the codes. The trie is
// built in code order, where each code shares the longest possible prefix
// with the one before and every node below that prefix is new; its internal
// nodes are then numbered as insertion in symbol order numbers them: when the
// first symbol whose path needs a node is inserted, top down along the path.
// Insertion fails (55) exactly when some node n - 1 or above is left, that is
// when the trie needs n or more internal nodes; no table is that large.
unsigned build_prefix_free_tree(HuffmanTable* table) {
  const uint32_t n = table->symbol_count;
  const uint32_t* lengths = table->bit_lengths;
  const uint32_t* codes = table->codes;
  uint32_t* tree = table->decode_tree;
  if (n) std::memset(tree, 0, static_cast<size_t>(n) * 8u);

  uint32_t start[kLongestCode + 2] = {};
  for (uint32_t s = 0; s < n; ++s) ++start[lengths[s] + 1];
  const uint32_t used = n - start[1];
  if (used == 0) return 0;
  if (n < 2) return kErrPastTree;
  for (unsigned l = 1; l <= kLongestCode; ++l) start[l + 1] += start[l];

  // Scratch: code order, children (0 none, kLeaf | symbol, or a trie node),
  // parents, final numbers, and the trie node above each symbol's leaf.
  constexpr uint32_t kLeaf = 0x80000000u;
  constexpr uint32_t kUnnumbered = 0xFFFFFFFFu;
  uint32_t* scratch = static_cast<uint32_t*>(std::malloc(static_cast<size_t>(n) * 24u));
  if (!scratch) return kErrAlloc;
  uint32_t* order = scratch;
  uint32_t* child = order + n;
  uint32_t* parent = child + 2 * static_cast<size_t>(n);
  uint32_t* number = parent + n;
  uint32_t* leaf_parent = number + n;
  const uint32_t unused = start[1];  // start[l]: symbols shorter than l, unused ones included
  for (uint32_t s = 0; s < n; ++s) {
    if (lengths[s]) order[start[lengths[s]]++ - unused] = s;
  }

  unsigned error = 0;
  uint32_t nodes = 1;  // trie node 0 is the root
  child[0] = child[1] = 0;
  uint32_t path[kLongestCode + 1];
  path[0] = 0;
  uint32_t prev_code = 0, prev_length = 0;
  for (uint32_t k = 0; k < used && !error; ++k) {
    const uint32_t s = order[k];
    const uint32_t length = lengths[s], code = codes[s];
    uint32_t depth = 0;
    if (prev_length) {
      const uint32_t a = code << (32 - length), b = prev_code << (32 - prev_length);
      const uint32_t shortest = length < prev_length ? length : prev_length;
      depth = a == b ? shortest - 1 : static_cast<uint32_t>(__builtin_clz(a ^ b));
      if (depth > shortest - 1) depth = shortest - 1;
    }
    uint32_t node = path[depth];
    for (; depth + 1 < length; ++depth) {
      if (nodes + 1 >= n) {
        error = kErrPastTree;
        break;
      }
      const uint32_t t = nodes++;
      child[2 * t] = child[2 * t + 1] = 0;
      parent[t] = node;
      child[2 * node + ((code >> (length - 1 - depth)) & 1u)] = t;
      node = t;
      path[depth + 1] = t;
    }
    if (error) break;
    child[2 * node + (code & 1u)] = kLeaf | s;
    leaf_parent[s] = node;
    prev_code = code;
    prev_length = length;
  }
  if (!error && nodes >= n) error = kErrPastTree;

  if (!error) {
    number[0] = 0;
    for (uint32_t t = 1; t < nodes; ++t) number[t] = kUnnumbered;
    uint32_t filled = 0;
    for (uint32_t s = 0; s < n; ++s) {
      if (!lengths[s]) continue;
      uint32_t chain[kLongestCode + 1];
      unsigned depth = 0;
      for (uint32_t p = leaf_parent[s]; number[p] == kUnnumbered; p = parent[p]) chain[depth++] = p;
      while (depth) number[chain[--depth]] = ++filled;
    }
    for (uint32_t t = 0; t < nodes; ++t) {
      for (uint32_t b = 0; b < 2; ++b) {
        const uint32_t c = child[2 * t + b];
        if (c == 0) continue;
        tree[2 * number[t] + b] = c & kLeaf ? c & ~kLeaf : number[c] + n;
      }
    }
  }
  std::free(scratch);
  return error;
}

unsigned build_decode_tree(HuffmanTable* table) {
  const uint32_t n = table->symbol_count;
  uint32_t entries;
  if (!mul_ok(n, 2u, &entries)) return kErrAlloc;
  uint32_t* tree = alloc_u32(entries);
  if (!tree) return kErrAlloc;
  table->decode_tree = tree;
  uint64_t kraft = 0;  // in units of 2^-32
  for (uint32_t s = 0; s < n; ++s) {
    if (table->bit_lengths[s]) kraft += uint64_t(1) << (32 - table->bit_lengths[s]);
  }
  if (kraft <= (uint64_t(1) << 32)) return build_prefix_free_tree(table);
  return insert_codes(table);
}

unsigned finish_table(HuffmanTable* table) {
  unsigned error = assign_canonical_codes(table);
  if (error) return error;
  return build_decode_tree(table);
}

}  // namespace

void huffman_table_init(HuffmanTable* table) {
  table->decode_tree = nullptr;
  table->codes = nullptr;
  table->bit_lengths = nullptr;
  table->fast_table = nullptr;
  table->max_bit_length = 0;
  table->symbol_count = 0;
}

void huffman_table_release(HuffmanTable* table) {
  drop_arrays(table);
  huffman_table_init(table);
}

namespace {

unsigned lengths_from_frequencies(HuffmanTable* table, const unsigned* frequencies, unsigned min_symbols,
                                  unsigned symbol_count, unsigned max_bit_length) {
  drop_arrays(table);
  while (symbol_count > min_symbols && frequencies[symbol_count - 1] == 0) --symbol_count;
  table->max_bit_length = max_bit_length;
  table->symbol_count = symbol_count;
  table->bit_lengths = alloc_u32(symbol_count);
  if (!table->bit_lengths) return kErrAlloc;
  std::memset(table->bit_lengths, 0, static_cast<size_t>(symbol_count) * 4u);
  return lodepng_huffman_code_lengths(table->bit_lengths, frequencies, symbol_count, max_bit_length);
}

// The writer's canonical codes, the same as assign_canonical_codes gives.
// Most of a small image's alphabet is unused: the coded symbols are listed
// first, in symbol order (huffman_coded_symbols), and only they are counted
// and numbered, so that the unused ones neither queue up increments on one
// counter nor cost a mispredicted branch each. Deflate's alphabets (at most
// kWriterSymbols) list on the stack; larger ones take the general path.
unsigned assign_writer_codes(HuffmanTable* table) {
  const uint32_t n = table->symbol_count;
  if (n > kWriterSymbols) return assign_canonical_codes(table);
  const uint32_t* lengths = table->bit_lengths;
  const uint32_t limit = table->max_bit_length;
  uint16_t coded[kWriterSymbols];
  const uint32_t coded_count = huffman_coded_symbols(coded, lengths, n);
  uint32_t count[kLongestCode + 1] = {};
  for (uint32_t k = 0; k < coded_count; ++k) {
    const uint32_t length = lengths[coded[k]];
    if (length > limit || length > kLongestCode) return kErrPastTree;
    ++count[length];
  }
  table->codes = alloc_u32(n);
  if (!table->codes) return kErrAlloc;
  if (n) std::memset(table->codes, 0, static_cast<size_t>(n) * 4u);
  uint32_t next[kLongestCode + 2] = {};
  uint32_t code = 0;
  for (uint32_t bits = 1; bits <= limit && bits <= kLongestCode; ++bits) {
    code = (code + count[bits - 1]) << 1;
    next[bits] = code;
  }
  for (uint32_t k = 0; k < coded_count; ++k) {
    const uint32_t s = coded[k];
    table->codes[s] = next[lengths[s]]++;
  }
  return 0;
}

}  // namespace

unsigned huffman_table_for_writing(HuffmanTable* table, const unsigned* frequencies, unsigned min_symbols,
                                   unsigned symbol_count, unsigned max_bit_length) {
  const unsigned error = lengths_from_frequencies(table, frequencies, min_symbols, symbol_count, max_bit_length);
  if (error) return error;
  return assign_writer_codes(table);
}

unsigned huffman_table_from_frequencies(HuffmanTable* table, const unsigned* frequencies,
                                        unsigned min_symbols, unsigned symbol_count,
                                        unsigned max_bit_length) {
  const unsigned error = lengths_from_frequencies(table, frequencies, min_symbols, symbol_count, max_bit_length);
  if (error) return error;
  return finish_table(table);
}

unsigned huffman_table_from_lengths(HuffmanTable* table, const unsigned* bit_lengths,
                                    unsigned symbol_count, unsigned max_bit_length) {
  drop_arrays(table);
  table->max_bit_length = max_bit_length;
  table->symbol_count = symbol_count;
  table->bit_lengths = alloc_u32(symbol_count);
  if (!table->bit_lengths) return kErrAlloc;
  if (symbol_count) {
    std::memcpy(table->bit_lengths, bit_lengths, static_cast<size_t>(symbol_count) * 4u);
  }
  return finish_table(table);
}

unsigned make_fixed_litlen_table(HuffmanTable* table) {
  unsigned lengths[kLitLenSymbols];
  for (unsigned i = 0; i < 144; ++i) lengths[i] = 8;
  for (unsigned i = 144; i < 256; ++i) lengths[i] = 9;
  for (unsigned i = 256; i < 280; ++i) lengths[i] = 7;
  for (unsigned i = 280; i < kLitLenSymbols; ++i) lengths[i] = 8;
  return huffman_table_from_lengths(table, lengths, kLitLenSymbols, kMaxCodeBits);
}

unsigned make_fixed_distance_table(HuffmanTable* table) {
  unsigned lengths[kDistanceSymbols];
  for (unsigned i = 0; i < kDistanceSymbols; ++i) lengths[i] = 5;
  return huffman_table_from_lengths(table, lengths, kDistanceSymbols, kMaxCodeBits);
}

}  // namespace daxo
