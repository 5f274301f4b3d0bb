// libdaxo - length-limited Huffman code lengths by boundary package-merge.
//
// Lists 0..L-1 each keep two lookahead chains; only list L-1 is stepped from
// outside, and a step that forms a package steps the list below twice. The
// tie-breaks are part of the result: leaves are ordered by weight and then by
// symbol, and a package beats a leaf of equal weight. Nodes come from a pool
// in pool order; when it runs out, everything unreachable from a list head is
// reclaimed. A chain from list c holds at most c + 1 nodes, so the 2L(L+1)
// pool is always at least half free after reclaiming.
//
// Weights are 64-bit: a package can weigh the sum of every frequency, which
// 32 bits cannot hold once frequencies are large.
#include <stdint.h>

#include <cstdlib>
#include <cstring>

#include "stream/zlib.h"

namespace {

constexpr unsigned kNone = 0xFFFFFFFFu;

struct Leaf {
  uint64_t weight;
  unsigned symbol;
};

struct Node {
  uint64_t weight;
  unsigned count;  // leaves of the sorted order this node accounts for
  unsigned next;   // pool index, kNone for none
  unsigned mark;
};

struct PackageMerge {
  Node* pool;
  unsigned pool_size;
  unsigned next_free;
  unsigned (*heads)[2];  // per list: first and second lookahead chain
  unsigned lists;
  const Leaf* leaves;
  unsigned leaf_count;
  unsigned generation;

  void mark_from(unsigned node) {
    while (node != kNone && pool[node].mark != generation) {
      pool[node].mark = generation;
      node = pool[node].next;
    }
  }

  unsigned take(uint64_t weight, unsigned count, unsigned next) {
    while (next_free < pool_size && pool[next_free].mark == generation) ++next_free;
    if (next_free == pool_size) {
      ++generation;
      for (unsigned c = 0; c < lists; ++c) {
        mark_from(heads[c][0]);
        mark_from(heads[c][1]);
      }
      mark_from(next);
      next_free = 0;
      while (pool[next_free].mark == generation) ++next_free;
    }
    unsigned index = next_free++;
    pool[index].weight = weight;
    pool[index].count = count;
    pool[index].next = next;
    pool[index].mark = 0;
    return index;
  }

  // One step on list c; `step` is the 1-based step number of the outer loop.
  void step(unsigned c, unsigned step_number) {
    // Recursion depth is at most L; the loop replaces the tail call of the
    // second step on the list below.
    for (;;) {
      unsigned i = pool[heads[c][1]].count;
      if (c == 0) {
        if (i >= leaf_count) return;
        heads[0][0] = heads[0][1];
        heads[0][1] = take(leaves[i].weight, i + 1, kNone);
        return;
      }
      uint64_t sum = pool[heads[c - 1][0]].weight + pool[heads[c - 1][1]].weight;
      heads[c][0] = heads[c][1];
      if (i < leaf_count && sum > leaves[i].weight) {
        heads[c][1] = take(leaves[i].weight, i + 1, pool[heads[c][0]].next);
        return;
      }
      heads[c][1] = take(sum, i, heads[c - 1][1]);
      if (step_number + 1 >= 2 * leaf_count - 2) return;
      step(c - 1, step_number);
      --c;
    }
  }
};

void sort_leaves(Leaf* leaves, unsigned count) {
  // Insertion runs of 16, then merges would do; the leaves are already in
  // symbol order, so an in-place sort on (weight, symbol) gives exactly the
  // order of a stable sort by weight.
  auto before = [](const Leaf& a, const Leaf& b) {
    return a.weight < b.weight || (a.weight == b.weight && a.symbol < b.symbol);
  };
  // Heap sort: no allocation, O(n log n) for any alphabet size.
  auto sift = [&](unsigned root, unsigned size) {
    for (;;) {
      unsigned child = 2 * root + 1;
      if (child >= size) return;
      if (child + 1 < size && before(leaves[child], leaves[child + 1])) ++child;
      if (!before(leaves[root], leaves[child])) return;
      Leaf t = leaves[root];
      leaves[root] = leaves[child];
      leaves[child] = t;
      root = child;
    }
  };
  for (unsigned i = count / 2; i-- > 0;) sift(i, count);
  for (unsigned end = count; end-- > 1;) {
    Leaf t = leaves[0];
    leaves[0] = leaves[end];
    leaves[end] = t;
    sift(0, end);
  }
}

}  // namespace

extern "C" unsigned lodepng_huffman_code_lengths(unsigned* lengths, const unsigned* frequencies,
                                                 unsigned n, unsigned maxbitlen) {
  if (n == 0) return 80;
  // No code fits in 0 bits; beyond that, 2^L codes of length L must cover n.
  if (maxbitlen == 0) return 80;
  if (maxbitlen < 32 && (1ull << maxbitlen) < n) return 80;

  unsigned leaf_count = 0;
  for (unsigned i = 0; i < n; ++i) {
    lengths[i] = 0;
    if (frequencies[i] != 0) ++leaf_count;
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

  // A code over m leaves never needs more than m - 1 bits, and an optimal
  // code never uses more than the unlimited Huffman depth; lists beyond that
  // bound cannot change the result (checked by the tests against the full
  // list count), so the list count is bounded by the alphabet, not by L.
  unsigned lists = maxbitlen;
  if (lists > leaf_count - 1) lists = leaf_count - 1;

  Leaf* leaves = static_cast<Leaf*>(std::malloc(sizeof(Leaf) * size_t(leaf_count)));
  if (!leaves) return 83;
  for (unsigned i = 0, k = 0; i < n; ++i) {
    if (frequencies[i] != 0) {
      leaves[k].weight = frequencies[i];
      leaves[k].symbol = i;
      ++k;
    }
  }
  sort_leaves(leaves, leaf_count);

  unsigned long long pool_size = 2ull * lists * (lists + 1ull);

  PackageMerge pm;
  pm.pool = static_cast<Node*>(std::malloc(sizeof(Node) * size_t(pool_size)));
  pm.heads = static_cast<unsigned(*)[2]>(std::malloc(sizeof(unsigned[2]) * size_t(lists)));
  if (!pm.pool || !pm.heads) {
    std::free(pm.pool);
    std::free(pm.heads);
    std::free(leaves);
    return 83;
  }
  std::memset(pm.pool, 0, sizeof(Node) * size_t(pool_size));
  pm.pool_size = static_cast<unsigned>(pool_size);
  pm.lists = lists;
  pm.leaves = leaves;
  pm.leaf_count = leaf_count;
  pm.generation = 1;  // fresh nodes carry mark 0: free until marked
  pm.next_free = 0;
  unsigned first = pm.take(leaves[0].weight, 1, kNone);
  unsigned second = pm.take(leaves[1].weight, 2, kNone);
  for (unsigned c = 0; c < lists; ++c) {
    pm.heads[c][0] = first;
    pm.heads[c][1] = second;
  }

  for (unsigned k = 2; k <= 2 * leaf_count - 3; ++k) pm.step(lists - 1, k);

  for (unsigned node = pm.heads[lists - 1][1]; node != kNone; node = pm.pool[node].next) {
    for (unsigned i = 0; i < pm.pool[node].count; ++i) ++lengths[leaves[i].symbol];
  }

  std::free(pm.pool);
  std::free(pm.heads);
  std::free(leaves);
  return 0;
}
