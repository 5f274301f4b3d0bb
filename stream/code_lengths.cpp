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
// Deflate's limits (up to 15 lists) take the level run instead: the same
// lists built whole, bottom up, with the same comparisons (see run_levels),
// on the stack and without allocating; it stops at the first list that
// repeats the one below, which is what makes a small alphabet cheap.
#include <stdint.h>

#include <algorithm>
#include <cstdlib>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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

// The level run: the lists the boundary run steps through lazily, built
// whole, one list from the one below (the bottom list is the sorted leaves;
// each list above merges the leaves with the pairs of its lower list, a pair
// before a leaf of equal weight, as a step of the boundary run decides). Of
// each list only its first 2m - 2 items matter: the final chain selects at
// most that many items of any list (a code tree has 2m - 2 non-root nodes),
// it selects a prefix, and an item missing beyond the cut (a pair of items
// the cut dropped) could only stand after that prefix. A list that equals the
// one below it makes every list above equal too, so the build stops there
// and the lists above are that list again; for a limit that does not bind
// this comes a list or two above the code's depth. The final chain then
// takes 2m - 2 items of the top list; of a prefix of s items, a are leaves
// (each leaf of the first a one bit longer) and s - a pairs, which take 2(s - a)
// items of the list below.
constexpr unsigned kLevelItems = 2 * kMaxFastLeaves - 2;

// prefix_ends[a]: how many lists' chain prefixes hold exactly the first a
// leaves; each leaf is one bit longer for every prefix that holds it.
void add_prefix_lengths(unsigned* lengths, const Leaf* leaves, unsigned leaf_count, const unsigned* prefix_ends) {
  unsigned covering = 0;
  for (unsigned j = leaf_count; j-- > 0;) {
    covering += prefix_ends[j + 1];
    lengths[leaves[j].symbol] += covering;
  }
}

// Returns false, lengths untouched, should the lists not hold the chain (a
// limit too small for the alphabet, which callers refuse before).
bool run_levels(unsigned* lengths, const Leaf* leaves, unsigned leaf_count, unsigned lists) {
  const unsigned cap = 2 * leaf_count - 2;
  // Per list: how many of its first k items are leaves, for k up to cap.
  uint16_t leaves_before[kLocalLists][kLevelItems + 1];
  unsigned list_size[kLocalLists];
  // Room past the end of each for the merge's sentinels.
  uint64_t leaf_weights[kMaxFastLeaves + 1];
  uint64_t weights[2][kLevelItems + 2];
  for (unsigned k = 0; k < leaf_count; ++k) {
    leaf_weights[k] = weights[0][k] = leaves[k].weight;
    leaves_before[0][k] = static_cast<uint16_t>(k);
  }
  leaves_before[0][leaf_count] = static_cast<uint16_t>(leaf_count);
  list_size[0] = leaf_count;
  uint64_t* below = weights[0];
  unsigned built = 1;  // lists at and above `built - 1` are all alike
  for (; built < lists; ++built) {
    uint64_t* out = weights[built & 1];
    uint16_t* before = leaves_before[built];
    const unsigned pairs = list_size[built - 1] / 2;
    const unsigned size = std::min(cap, leaf_count + pairs);
    // Past the last pair stands one heavier than any leaf (a leaf weighs less
    // than 2^32), past the last leaf one heavier than any pair (an item of
    // list j weighs less than 2^(32 + j)), so the merge needs no end tests;
    // the odd last item of the list below, which the pair sentinel covers, is
    // put back after.
    uint64_t* pair_end = below + 2 * pairs;
    const bool odd = list_size[built - 1] & 1;
    const uint64_t odd_item = odd ? pair_end[0] : 0;
    pair_end[0] = pair_end[1] = uint64_t(1) << 62;
    leaf_weights[leaf_count] = ~uint64_t(0);
    unsigned leaf = 0, pair = 0;
    before[0] = 0;
    for (unsigned k = 0; k < size; ++k) {
      const uint64_t pair_weight = below[2 * pair] + below[2 * pair + 1];
      const uint64_t leaf_weight = leaf_weights[leaf];
      const bool take_pair = pair_weight <= leaf_weight;
      out[k] = take_pair ? pair_weight : leaf_weight;
      pair += take_pair;
      leaf += !take_pair;
      before[k + 1] = static_cast<uint16_t>(leaf);
    }
    if (odd) pair_end[0] = odd_item;
    list_size[built] = size;
    if (size == list_size[built - 1] && std::equal(out, out + size, below) &&
        std::equal(before, before + size + 1, leaves_before[built - 1])) {
      break;
    }
    below = out;
  }
  // Lists from `built` up repeat list built - 1 (none do when every list was built).
  const unsigned repeated = built < lists ? built - 1 : lists - 1;
  unsigned prefix_ends[kMaxFastLeaves + 1];
  std::fill(prefix_ends, prefix_ends + leaf_count + 1, 0u);
  unsigned take = cap;
  for (unsigned c = lists; c-- > 0 && take > 0;) {
    const unsigned at = c < repeated ? c : repeated;
    if (take > list_size[at]) return false;
    const unsigned leaf_items = leaves_before[at][take];
    ++prefix_ends[leaf_items];
    take = 2 * (take - leaf_items);
  }
  if (take > 0) return false;
  add_prefix_lengths(lengths, leaves, leaf_count, prefix_ends);
  return true;
}

// The list the level run converges to, built directly, for the codes whose
// limit does not bind. A list that equals the one below is a fixed point of
// the step that makes a list from the one below, and that fixed point is
// unique: its item k is the lighter of the next leaf and the next pair of its
// own earlier items (a pair whose second item is not yet placed weighs more
// than item k, the items being sorted and every weight positive), so one pass
// builds it; it is the merge order of the unlimited Huffman code. Each list
// of the level run agrees with it on a prefix whose length a lower bound
// (below) gives; when the chain through the fixed list reads, at every level,
// no further than that level's list is known to agree, it reads what the
// level run's chain reads (the level run's lists past the one that repeats
// are the fixed list itself), and so the lengths are the level run's.
// Returns false, lengths untouched, when that cannot be shown; the level run
// decides then.
bool run_fixed_point(unsigned* lengths, const Leaf* leaves, unsigned leaf_count, unsigned lists) {
  const unsigned cap = 2 * leaf_count - 2;
  uint64_t weights[kLevelItems];
  uint16_t leaves_before[kLevelItems + 1];
  // The weights of the pairs whose items are placed, then one that stands for
  // none; past the last leaf one that stands for none. Both ends are never
  // reached together: with every leaf placed before item k < 2m - 2, its
  // pair is already complete.
  constexpr uint64_t kAbsent = ~uint64_t(0);
  uint64_t pair_weights[kLevelItems / 2 + 1];
  uint64_t leaf_weights[kMaxFastLeaves + 1];
  for (unsigned k = 0; k < leaf_count; ++k) leaf_weights[k] = leaves[k].weight;
  leaf_weights[leaf_count] = kAbsent;
  pair_weights[0] = kAbsent;
  unsigned leaf = 0, pair = 0;
  leaves_before[0] = 0;
  auto place = [&](unsigned k) {
    const uint64_t pair_weight = pair_weights[pair], leaf_weight = leaf_weights[leaf];
    const bool take_pair = pair_weight <= leaf_weight;
    weights[k] = take_pair ? pair_weight : leaf_weight;
    pair += take_pair;
    leaf += !take_pair;
    leaves_before[k + 1] = static_cast<uint16_t>(leaf);
  };
  for (unsigned k = 0; k < cap; k += 2) {
    place(k);
    place(k + 1);
    pair_weights[k / 2] = weights[k] + weights[k + 1];
    pair_weights[k / 2 + 1] = kAbsent;
  }
  // How far list c agrees with the fixed list, from how far list c - 1
  // does: list c makes the same choice at item k when the pair it compares
  // is made of agreeing items, or when item k is a leaf lighter than any pair
  // that list could compare there (a list is sorted, so its pair p weighs at
  // least twice its item 2p, and that item at least as much as its last
  // agreeing one). Every item before the agreement below passes that test,
  // so each level resumes where the one below stopped.
  unsigned agree_at[kLocalLists];
  auto levels_above = [&](unsigned from, unsigned k) {
    for (unsigned c = from + 1; c < lists; ++c) {
      if (k == cap) {  // this list and all above are the fixed one
        std::fill(agree_at + c, agree_at + lists, cap);
        return;
      }
      const unsigned below = agree_at[c - 1];
      for (; k < cap; ++k) {
        const unsigned pairs_before = k - leaves_before[k];
        if (2 * pairs_before + 1 < below) continue;
        if (leaves_before[k + 1] == leaves_before[k]) break;  // a pair of items not all agreeing
        const unsigned known = 2 * pairs_before < below - 1 ? 2 * pairs_before : below - 1;
        if (weights[k] >= 2 * weights[known]) break;
      }
      agree_at[c] = k;
    }
  };
  // The level run's chain reads list c, or the fixed list once the lists
  // repeat, at a prefix of `take` items: the fixed list's reading whenever
  // list c agrees that far.
  auto chain_agrees = [&] {
    unsigned take = cap;
    for (unsigned c = lists; c-- > 0 && take > 0;) {
      if (take > agree_at[c]) return false;
      take = 2 * (take - leaves_before[take]);
      if (take > cap) return false;
    }
    return take == 0;
  };
  unsigned k = 0;  // list 0, the leaves: up to the first pair
  while (k < cap && leaves_before[k + 1] != leaves_before[k]) ++k;
  agree_at[0] = k;
  levels_above(0, k);
  if (!chain_agrees()) {
    // List 1 is known exactly too (the leaves merged with their own pairs),
    // which often agrees much further than the bound says.
    if (lists < 2) return false;
    const unsigned size = std::min(cap, leaf_count + leaf_count / 2);
    unsigned next_leaf = 0, next_pair = 0;
    for (k = 0; k < size; ++k) {
      const uint64_t pair_weight = 2 * next_pair + 1 < leaf_count
                                       ? leaf_weights[2 * next_pair] + leaf_weights[2 * next_pair + 1]
                                       : kAbsent;
      const bool take_pair = pair_weight <= leaf_weights[next_leaf];
      const bool pair_here = leaves_before[k + 1] == leaves_before[k];
      if (take_pair != pair_here || (take_pair ? pair_weight : leaf_weights[next_leaf]) != weights[k]) break;
      next_pair += take_pair;
      next_leaf += !take_pair;
    }
    if (k <= agree_at[1]) return false;
    agree_at[1] = k;
    levels_above(1, k);
    if (!chain_agrees()) return false;
  }
  unsigned prefix_ends[kMaxFastLeaves + 1];
  std::fill(prefix_ends, prefix_ends + leaf_count + 1, 0u);
  for (unsigned take = cap; take > 0; take = 2 * (take - leaves_before[take])) ++prefix_ends[leaves_before[take]];
  add_prefix_lengths(lengths, leaves, leaf_count, prefix_ends);
  return true;
}

// `coded`, when given (n at most kMaxFastLeaves), receives the symbols whose
// length is not 0, in symbol order, and *coded_count their count.
unsigned code_lengths(unsigned* lengths, const unsigned* frequencies, unsigned n, unsigned maxbitlen,
                      bool by_levels, uint16_t* coded = nullptr, unsigned* coded_count = nullptr) {
  if (n == 0) return kErrEmptyTree;
  // No code fits in 0 bits; beyond that, 2^L codes of length L must cover n.
  if (maxbitlen == 0) return kErrEmptyTree;
  if (maxbitlen < 32 && (1ull << maxbitlen) < n) return kErrEmptyTree;
  if (coded && n > kMaxFastLeaves) return kErrPastTree;

  // Deflate's alphabets (at most 288 symbols) collect their leaves on the
  // stack, as one 64-bit (weight, symbol) key each; a key is written for
  // every symbol of a group that has a used one and kept only for a used one,
  // so that scattered used symbols cost no branches.
  uint64_t local_keys[kMaxFastLeaves];
  unsigned leaf_count = 0;
  if (n <= kMaxFastLeaves) {
    // Most of a transmitted alphabet is unused: four unused symbols at a time
    // are passed over with one test.
    std::fill(lengths, lengths + n, 0u);
    auto collect = [&](unsigned i) {
      local_keys[leaf_count] = uint64_t(frequencies[i]) << 32 | i;
      leaf_count += frequencies[i] != 0;
    };
    unsigned i = 0;
#if defined(__SSE2__)
    // Eight at a time: a mask of the used ones, then only those are visited.
    const __m128i zero = _mm_setzero_si128();
    for (; i + 8 <= n; i += 8) {
      const __m128i lo = _mm_loadu_si128(reinterpret_cast<const __m128i*>(frequencies + i));
      const __m128i hi = _mm_loadu_si128(reinterpret_cast<const __m128i*>(frequencies + i + 4));
      unsigned used = ~static_cast<unsigned>(_mm_movemask_ps(_mm_castsi128_ps(_mm_cmpeq_epi32(lo, zero))) |
                                             _mm_movemask_ps(_mm_castsi128_ps(_mm_cmpeq_epi32(hi, zero))) << 4) &
                      0xFFu;
      for (; used != 0; used &= used - 1) {
        const unsigned j = i + static_cast<unsigned>(__builtin_ctz(used));
        local_keys[leaf_count++] = uint64_t(frequencies[j]) << 32 | j;
      }
    }
#endif
    for (; i + 4 <= n; i += 4) {
      if ((frequencies[i] | frequencies[i + 1] | frequencies[i + 2] | frequencies[i + 3]) == 0) continue;
      for (unsigned j = i; j < i + 4; ++j) collect(j);
    }
    for (; i < n; ++i) collect(i);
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
    if (coded) {
      *coded_count = 0;
      for (unsigned s : {std::min(used, other), std::max(used, other)})
        if (s < n) coded[(*coded_count)++] = static_cast<uint16_t>(s);
    }
    return 0;
  }
  if (coded) {
    // The keys are still in symbol order.
    for (unsigned k = 0; k < leaf_count; ++k) coded[k] = static_cast<uint16_t>(local_keys[k]);
    *coded_count = leaf_count;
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

  if (by_levels && local && maxbitlen <= kLocalLists &&
      (run_fixed_point(lengths, leaves, leaf_count, maxbitlen) || run_levels(lengths, leaves, leaf_count, maxbitlen))) {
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

unsigned huffman_code_lengths_listed(unsigned* lengths, uint16_t* coded, unsigned* coded_count,
                                     const unsigned* frequencies, unsigned n, unsigned maxbitlen) {
  return code_lengths(lengths, frequencies, n, maxbitlen, true, coded, coded_count);
}

}  // namespace daxo

using namespace daxo;

extern "C" unsigned lodepng_huffman_code_lengths(unsigned* lengths, const unsigned* frequencies,
                                                 unsigned n, unsigned maxbitlen) {
  return code_lengths(lengths, frequencies, n, maxbitlen, true);
}
