// libdaxo - length-limited Huffman code lengths by boundary package-merge.
//
// Lists 0..L-1 each keep two lookahead chains; only list L-1 is stepped from
// outside, and a step that forms a package steps the list below twice. The
// tie-breaks are part of the result: leaves are ordered by weight and then by
// symbol, and a package beats a leaf of equal weight. Nodes come from a pool
// of 2L(L+1) in pool order; when it runs out, everything unreachable from a
// list head is reclaimed. A chain from list c holds at most c + 1 nodes, so
// the pool is always at least half free after reclaiming. Pool memory is
// touched only as far as nodes are actually created.
//
// Weights are 64-bit: a package can weigh more than the sum of every
// frequency, which 32 bits cannot hold once frequencies are large.
//
// Deflate's limits (up to 15 lists) first take a kept-nodes run: the same
// steps in the same order with the same comparisons, but every node is kept
// (nothing to reclaim), each list holds its two lookahead weights and its leaf
// count beside it instead of behind node indices, and a node keeps only what
// the final walk reads: its leaf count and its successor. Should its node
// budget run out, the reclaiming run above decides instead, so the budget can
// never change a result, and neither run allocates.
#include <stdint.h>

#include <algorithm>
#include <cstdlib>

#include "base/error_codes.h"
#include "stream/code_lengths.h"
#include "stream/zlib.h"

namespace daxo {

namespace {

constexpr unsigned kNone = 0xFFFFFFFFu;
// Lists of the first run; every limit deflate uses (7, 15) is below it.
constexpr unsigned kShallowLists = 32;
// Runs of up to 15 lists (the pool of 2L(L + 1) nodes) use stack arrays.
constexpr unsigned kLocalLists = 15;
constexpr unsigned kLocalPool = 2 * kLocalLists * (kLocalLists + 1);
// Deflate's largest alphabet: leaves up to this count are sorted on the stack.
constexpr unsigned kMaxFastLeaves = 288;

struct Leaf {
  uint64_t weight;
  unsigned symbol;
};

struct Node {
  uint64_t weight;
  unsigned count;  // how many leaves of the sorted order this node accounts for
  unsigned next;   // pool index, kNone for none
  unsigned mark;   // equals the generation while reachable
};

struct PackageMerge {
  Node* pool;
  unsigned pool_size;
  unsigned next_free;
  unsigned high_water;   // nodes at and beyond it were never handed out
  unsigned generation;
  unsigned (*heads)[2];  // per list: first and second lookahead chain
  unsigned* pending;     // lists still to step, innermost last
  unsigned lists;
  const Leaf* leaves;
  unsigned leaf_count;
  unsigned long long last_step;  // 2m - 3
  bool reached_bottom;

  bool is_free(unsigned index) const {
    return index >= high_water || pool[index].mark != generation;
  }

  void mark_from(unsigned node) {
    while (node != kNone && pool[node].mark != generation) {
      pool[node].mark = generation;
      node = pool[node].next;
    }
  }

  unsigned take(uint64_t weight, unsigned count, unsigned next) {
    while (next_free < pool_size && !is_free(next_free)) ++next_free;
    if (next_free == pool_size) {
      ++generation;
      for (unsigned c = 0; c < lists; ++c) {
        mark_from(heads[c][0]);
        mark_from(heads[c][1]);
      }
      mark_from(next);
      next_free = 0;
      while (!is_free(next_free)) ++next_free;
    }
    unsigned index = next_free++;
    if (index >= high_water) high_water = index + 1;
    pool[index].weight = weight;
    pool[index].count = count;
    pool[index].next = next;
    pool[index].mark = 0;
    return index;
  }

  // Outer step k on the top list, with the recursion on an explicit stack
  // (depth up to 2L) so that a large L cannot exhaust the call stack. Popping
  // the last entry first visits the lists in the order of the recursion.
  void step_top(unsigned long long k) {
    unsigned depth = 0;
    pending[depth++] = lists - 1;
    while (depth > 0) {
      unsigned c = pending[--depth];
      unsigned i = pool[heads[c][1]].count;
      if (c == 0) {
        reached_bottom = true;
        if (i >= leaf_count) continue;
        heads[0][0] = heads[0][1];
        heads[0][1] = take(leaves[i].weight, i + 1, kNone);
        continue;
      }
      uint64_t sum = pool[heads[c - 1][0]].weight + pool[heads[c - 1][1]].weight;
      heads[c][0] = heads[c][1];
      if (i < leaf_count && sum > leaves[i].weight) {
        heads[c][1] = take(leaves[i].weight, i + 1, pool[heads[c][0]].next);
        continue;
      }
      heads[c][1] = take(sum, i, heads[c - 1][1]);
      if (k + 1 < last_step + 1) {
        pending[depth++] = c - 1;
        pending[depth++] = c - 1;
      }
    }
  }
};

// Adds each leaf's length to `lengths` (all 0 on entry) from a run with
// `lists` lists; reports whether list 0 was ever stepped.
unsigned run_package_merge(unsigned* lengths, const Leaf* leaves, unsigned leaf_count,
                           unsigned lists, bool* reached_bottom) {
  unsigned long long pool_size = 2ull * lists * (lists + 1ull);
  if (pool_size > 0xFFFFFFFEull || pool_size > SIZE_MAX / sizeof(Node)) return kErrAlloc;
  PackageMerge pm;
  // The limits deflate uses (7 and 15 bits) work in arrays on the stack;
  // only larger ones allocate. A node is read only once take() has written
  // all of it (is_free looks no further than the high-water mark), so the
  // pool needs no clearing.
  Node local_pool[kLocalPool];
  unsigned local_heads[kLocalLists][2];
  unsigned local_pending[2 * kLocalLists + 1];
  const bool local = pool_size <= kLocalPool && lists <= kLocalLists;
  if (local) {
    pm.pool = local_pool;
    pm.heads = local_heads;
    pm.pending = local_pending;
  } else {
    pm.pool = static_cast<Node*>(std::malloc(size_t(pool_size) * sizeof(Node)));
    pm.heads = static_cast<unsigned(*)[2]>(std::malloc(sizeof(unsigned[2]) * size_t(lists)));
    pm.pending = static_cast<unsigned*>(std::malloc(sizeof(unsigned) * (2 * size_t(lists) + 1)));
    if (!pm.pool || !pm.heads || !pm.pending) {
      std::free(pm.pool);
      std::free(pm.heads);
      std::free(pm.pending);
      return kErrAlloc;
    }
  }
  pm.pool_size = static_cast<unsigned>(pool_size);
  pm.next_free = 0;
  pm.high_water = 0;
  pm.generation = 1;
  pm.lists = lists;
  pm.leaves = leaves;
  pm.leaf_count = leaf_count;
  pm.last_step = 2ull * leaf_count - 3;
  pm.reached_bottom = false;
  unsigned first = pm.take(leaves[0].weight, 1, kNone);
  unsigned second = pm.take(leaves[1].weight, 2, kNone);
  for (unsigned c = 0; c < lists; ++c) {
    pm.heads[c][0] = first;
    pm.heads[c][1] = second;
  }

  for (unsigned long long k = 2; k <= pm.last_step; ++k) pm.step_top(k);

  for (unsigned node = pm.heads[lists - 1][1]; node != kNone; node = pm.pool[node].next) {
    for (unsigned i = 0; i < pm.pool[node].count; ++i) ++lengths[leaves[i].symbol];
  }
  *reached_bottom = pm.reached_bottom;
  if (!local) {
    std::free(pm.pool);
    std::free(pm.heads);
    std::free(pm.pending);
  }
  return 0;
}

// Nodes of a kept-nodes run, on the stack: enough for the alphabets of
// small images; a run that needs more (large alphabets with deep codes)
// stops and leaves the result to the reclaiming run.
constexpr unsigned kKeptNodes = 4096;

// A kept node is one word: the leaves of the sorted order it accounts for
// (at most kMaxFastLeaves, 10 bits) above the node it continues in the list
// below (22 bits). List 0 holds nothing but the sorted leaves, so its state
// is the number of leaves it has taken, its lookahead nodes are the last two
// of them, and a node of list 1 continues in it as kBottom | that number.
constexpr unsigned kNextBits = 22;
constexpr uint32_t kNextMask = (uint32_t(1) << kNextBits) - 1;
constexpr uint32_t kEnd = kNextMask;
constexpr uint32_t kBottom = uint32_t(1) << (kNextBits - 1);
static_assert(kMaxFastLeaves < (1u << (32 - kNextBits)), "leaf counts fit above the link");
static_assert(kKeptNodes <= kBottom && kMaxFastLeaves < kBottom, "links fit below the bottom flag");

inline uint32_t kept_node(uint32_t count, uint32_t next) { return count << kNextBits | next; }

// The reclaiming run's steps, list for list and in the same order.
// Returns false when the node budget ran out (lengths untouched then).
bool run_kept_nodes(unsigned* lengths, const Leaf* leaves, unsigned leaf_count, unsigned lists) {
  uint32_t nodes[kKeptNodes];
  uint64_t w0[kLocalLists], w1[kLocalLists];  // lists 1 and up: weights of the two lookahead nodes
  uint32_t n0[kLocalLists], n1[kLocalLists];  // their indices
  uint32_t i1[kLocalLists];                   // leaf count of the second one
  unsigned pending[2 * kLocalLists + 1];
  uint32_t bottom_count = 2;
  nodes[0] = kept_node(1, kEnd);
  nodes[1] = kept_node(2, kEnd);
  unsigned used = 2;
  for (unsigned c = 1; c < lists; ++c) {
    w0[c] = leaves[0].weight;
    w1[c] = leaves[1].weight;
    n0[c] = 0;
    n1[c] = 1;
    i1[c] = 2;
  }
  const unsigned long long last_step = 2ull * leaf_count - 3;
  for (unsigned long long k = 2; k <= last_step; ++k) {
    const bool recurse = k < last_step;
    unsigned depth = 0;
    pending[depth++] = lists - 1;
    while (depth > 0) {
      const unsigned c = pending[--depth];
      if (c == 0) {
        if (bottom_count < leaf_count) ++bottom_count;
        continue;
      }
      if (used == kKeptNodes) return false;
      const unsigned i = i1[c];
      const uint64_t sum = c == 1 ? leaves[bottom_count - 2].weight + leaves[bottom_count - 1].weight
                                  : w0[c - 1] + w1[c - 1];
      w0[c] = w1[c];
      n0[c] = n1[c];
      if (i < leaf_count && sum > leaves[i].weight) {
        nodes[used] = kept_node(i + 1, nodes[n0[c]] & kNextMask);
        w1[c] = leaves[i].weight;
        i1[c] = i + 1;
        n1[c] = used++;
        continue;
      }
      nodes[used] = kept_node(i, c == 1 ? kBottom | bottom_count : n1[c - 1]);
      w1[c] = sum;
      n1[c] = used++;
      if (!recurse) continue;
      if (c == 1) {
        // Two steps of list 0, which would be taken next anyway.
        bottom_count = leaf_count - bottom_count < 2 ? leaf_count : bottom_count + 2;
      } else {
        pending[depth++] = c - 1;
        pending[depth++] = c - 1;
      }
    }
  }
  // A leaf's length is the number of nodes on the final chain that account
  // for it; each chain node accounts for a prefix of the sorted leaves.
  unsigned prefix_ends[kMaxFastLeaves + 1] = {};
  uint32_t link = lists == 1 ? kBottom | bottom_count : n1[lists - 1];
  while (link != kEnd) {
    if (link & kBottom) {
      ++prefix_ends[link & ~kBottom];
      break;
    }
    ++prefix_ends[nodes[link] >> kNextBits];
    link = nodes[link] & kNextMask;
  }
  unsigned covering = 0;
  for (unsigned j = leaf_count; j-- > 0;) {
    covering += prefix_ends[j + 1];
    lengths[leaves[j].symbol] += covering;
  }
  return true;
}

unsigned code_lengths(unsigned* lengths, const unsigned* frequencies, unsigned n, unsigned maxbitlen,
                      bool kept_nodes) {
  if (n == 0) return kErrEmptyTree;
  // No code fits in 0 bits; beyond that, 2^L codes of length L must cover n.
  if (maxbitlen == 0) return kErrEmptyTree;
  if (maxbitlen < 32 && (1ull << maxbitlen) < n) return kErrEmptyTree;

  // Deflate's alphabets (at most 288 symbols) collect their leaves on the
  // stack in the same pass, as one 64-bit (weight, symbol) key each; a key is
  // written for every symbol and kept only for a used one, so that scattered
  // used symbols cost no branches.
  uint64_t local_keys[kMaxFastLeaves];
  unsigned leaf_count = 0;
  if (n <= kMaxFastLeaves) {
    for (unsigned i = 0; i < n; ++i) {
      lengths[i] = 0;
      local_keys[leaf_count] = uint64_t(frequencies[i]) << 32 | i;
      leaf_count += frequencies[i] != 0;
    }
  } else {
    for (unsigned i = 0; i < n; ++i) {
      lengths[i] = 0;
      if (frequencies[i] != 0) ++leaf_count;
    }
  }

  // With fewer than two used symbols a second symbol still gets a code, so
  // that the code is complete; an alphabet of one symbol has only that one.
  if (leaf_count <= 1) {
    unsigned used = 0;
    if (leaf_count == 1) {
      while (frequencies[used] == 0) ++used;
    }
    lengths[used] = 1;
    unsigned other = used == 0 ? 1 : 0;
    if (other < n) lengths[other] = 1;
    return 0;
  }

  // The leaves are ordered by (weight, symbol); their keys are distinct, so
  // any correct sort gives that one order.
  Leaf local_leaves[kMaxFastLeaves];
  const bool local = leaf_count <= kMaxFastLeaves;
  uint64_t* keys = local ? local_keys : static_cast<uint64_t*>(std::malloc(sizeof(uint64_t) * size_t(leaf_count)));
  Leaf* leaves = local ? local_leaves : static_cast<Leaf*>(std::malloc(sizeof(Leaf) * size_t(leaf_count)));
  if (!keys || !leaves) {
    if (!local) {
      std::free(keys);
      std::free(leaves);
    }
    return kErrAlloc;
  }
  if (n > kMaxFastLeaves) {
    for (unsigned i = 0, k = 0; i < n; ++i) {
      if (frequencies[i] != 0) keys[k++] = uint64_t(frequencies[i]) << 32 | i;
    }
  }
  std::sort(keys, keys + leaf_count);
  for (unsigned k = 0; k < leaf_count; ++k) {
    leaves[k].weight = keys[k] >> 32;
    leaves[k].symbol = static_cast<unsigned>(keys[k]);
  }
  if (!local) std::free(keys);

  if (kept_nodes && local && maxbitlen <= kLocalLists && run_kept_nodes(lengths, leaves, leaf_count, maxbitlen)) {
    return 0;
  }

  // A list that is never stepped keeps its two initial heads, and so does
  // every list below it, however many there are. So when a run with fewer
  // lists than L never steps its list 0, the lists it lacks would not have
  // changed anything, and its result is the one for L. A large L therefore
  // costs a second, full run only when the shallow one reached its bottom.
  unsigned error = 0;
  bool reached_bottom = false;
  if (maxbitlen > kShallowLists) {
    error = run_package_merge(lengths, leaves, leaf_count, kShallowLists, &reached_bottom);
    if (!error && reached_bottom) {
      for (unsigned i = 0; i < n; ++i) lengths[i] = 0;
      error = run_package_merge(lengths, leaves, leaf_count, maxbitlen, &reached_bottom);
    }
  } else {
    error = run_package_merge(lengths, leaves, leaf_count, maxbitlen, &reached_bottom);
  }
  if (!local) std::free(leaves);
  return error;
}

}  // namespace

unsigned huffman_code_lengths_reclaiming(unsigned* lengths, const unsigned* frequencies, unsigned n,
                                         unsigned maxbitlen) {
  return code_lengths(lengths, frequencies, n, maxbitlen, false);
}

}  // namespace daxo

using namespace daxo;

extern "C" unsigned lodepng_huffman_code_lengths(unsigned* lengths, const unsigned* frequencies,
                                                 unsigned n, unsigned maxbitlen) {
  return code_lengths(lengths, frequencies, n, maxbitlen, true);
}
