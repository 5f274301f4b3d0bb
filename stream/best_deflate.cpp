// libdaxo - the best effort's variant 4 compressor: shortest-path parse of
// each row group under a bit-cost model, the shared code rebuilt from the
// parse, a few rounds of both, the smallest stream kept.
//
// Design:
//  - Matches come from 3-byte hash chains that start empty at every range
//    (a group or a trial of the filter choice). Instead of clearing the
//    32768 heads each time, positions are stored plus an epoch that grows
//    by the range's length: an entry below the current epoch belongs to an
//    earlier range and ends the chain. The chains are newest first, so the
//    walk stops at the first candidate beyond the window.
//  - At each position the walk lists every length it improves on with the
//    nearest distance that reaches it. The list depends on the bytes alone,
//    so a stream's groups are searched once and every round only relaxes
//    edges (up to kBestCachedPairs entries; groups past them are searched
//    again each round). The parse relaxes every length 3 up to the longest (a
//    shorter length of a longer match may end where a better path
//    continues), each once, with the cheapest distance of the entries that
//    reach it, and the literal edge. Costs are whole bits: code length plus
//    extra bits.
//  - A match of kTakeWhole bytes or more is taken whole: the positions it
//    covers enter the chains but no edge leaves them. In flat areas that
//    keeps the parse linear instead of 256 edges at every byte, and so long
//    a match loses next to nothing by it.
//  - The first round without given costs parses the default writer's way
//    (longest match, one step lazy) over the same lists, so the first code
//    is near the default's and the rounds after it start from there; inside
//    a match taken whole, which lists nothing, that match's distance still
//    reaches to its end.
//  - Rounds: parse every group under the costs, count the symbols (one end
//    of block per group), build the shared code as the default writer does
//    (at most 15 bits, at least 257 and 2 symbols), write the whole stream;
//    the code's lengths are the next round's costs. A symbol the code left
//    out costs one bit more than the longest code of its table.
#include "stream/best_deflate.h"

#include <stdlib.h>
#include <string.h>

#include "base/byte_order.h"
#include "base/error_codes.h"
#include "base/malloc_ptr.h"
#include "stream/adler32.h"
#include "stream/bit_writer.h"
#include "stream/code_description.h"
#include "stream/huffman.h"

namespace daxo {

namespace {

constexpr unsigned kHashBits = 15;
constexpr uint32_t kHashSize = 1u << kHashBits;
constexpr uint32_t kMinMatch = 3;
constexpr uint32_t kMaxMatch = 258;
constexpr uint32_t kTakeWhole = 258;
constexpr uint32_t kNoCost = 0xFFFFFFFFu;
constexpr uint16_t kMatchMark = 0x8000;
constexpr unsigned kMaxPairs = 64;
constexpr uint32_t kMaxGroups = 0xFFFF;

uint32_t hash3(const unsigned char* p) {
  const uint32_t v = uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16;
  return (v * 2654435761u) >> (32 - kHashBits);
}

// Equal leading bytes of a and b, at most limit; 8 at a time, the first
// differing byte from the lowest set bit of the difference in memory order.
uint32_t match_length(const unsigned char* a, const unsigned char* b, uint32_t limit) {
  uint32_t n = 0;
  while (n + 8 <= limit) {
    const uint64_t d = load_le64(a + n) ^ load_le64(b + n);
    if (d) return n + (static_cast<uint32_t>(__builtin_ctzll(d)) >> 3);
    n += 8;
  }
  while (n < limit && a[n] == b[n]) ++n;
  return n;
}

unsigned length_index(uint32_t length) {
  unsigned li = 0;
  while (li + 1 < kLengthCodes && kLengthBase[li + 1] <= length) ++li;
  return li;
}

unsigned distance_index(uint32_t distance) {
  const uint32_t x = distance - 1;
  if (x < 4) return x;
  const unsigned top = 31u - static_cast<unsigned>(__builtin_clz(x));
  return 2 * top + ((x >> (top - 1)) & 1u);
}

template <class T>
T* allocate(size_t count) {
  return static_cast<T*>(malloc(count * sizeof(T) + 1));
}

struct Counts {
  unsigned litlen[kLitLenCodes];
  unsigned distance[kDistanceCodes];
};

void count_tokens(Counts* counts, const uint16_t* tokens, uint32_t count) {
  for (uint32_t i = 0; i < count; ++i) {
    const uint16_t t = tokens[i];
    if (t < kMatchMark) {
      ++counts->litlen[t];
      continue;
    }
    ++counts->litlen[kFirstLengthSymbol + length_index((t & 0x7FFFu) + kMinMatch)];
    ++counts->distance[distance_index(uint32_t(tokens[++i]) + 1)];
  }
}

template <unsigned kSymbols>
void costs_of(uint8_t* costs, const HuffmanTable& table) {
  unsigned longest = 0;
  for (unsigned s = 0; s < table.symbol_count && s < kSymbols; ++s)
    if (table.bit_lengths[s] > longest) longest = table.bit_lengths[s];
  const uint8_t unused = static_cast<uint8_t>(longest + 1 > kMaxCodeBits ? kMaxCodeBits : longest + 1);
  for (unsigned s = 0; s < kSymbols; ++s) {
    const unsigned bits = s < table.symbol_count ? table.bit_lengths[s] : 0;
    costs[s] = bits ? static_cast<uint8_t>(bits) : unused;
  }
}

struct GroupTokens {
  MallocPtr<uint16_t> tokens;
  size_t size = 0, capacity = 0;
  MallocPtr<uint32_t> ends;  // tokens of groups 0..g end at ends[g]
};

// One whole stream from the parsed groups under the code built from them.
unsigned write_stream(ucvector* v, const unsigned char* in, uint32_t length, const BestLayout& layout,
                      uint32_t groups, const GroupTokens& parsed, const HuffmanTable& litlen,
                      const HuffmanTable& dist) {
  if (!ucvector_push_u32_be(v, layout.rows_per_group << 16 | groups)) return kErrAlloc;
  for (uint32_t g = 0; g < groups; ++g)
    if (!ucvector_push_u32_be(v, 0)) return kErrAlloc;
  OwnedHuffmanTable codelen;
  CodeDescription desc;
  unsigned error = describe_codes(&litlen, &dist, &codelen, &desc);
  if (error) return error;
  BitWriter w;
  bit_writer_init(&w, v);
  write_code_description(&w, &desc);
  if (!bit_writer_flush(&w)) return kErrAlloc;

  uint32_t lit_code[kLitLenCodes] = {0}, dist_code[kDistanceCodes] = {0};
  uint8_t lit_bits[kLitLenCodes] = {0}, dist_bits[kDistanceCodes] = {0};
  for (unsigned s = 0; s < kLitLenCodes && s < litlen.symbol_count; ++s) {
    lit_bits[s] = static_cast<uint8_t>(litlen.bit_lengths[s]);
    lit_code[s] = reverse_code16(litlen.codes[s], lit_bits[s]);
  }
  for (unsigned s = 0; s < kDistanceCodes && s < dist.symbol_count; ++s) {
    dist_bits[s] = static_cast<uint8_t>(dist.bit_lengths[s]);
    dist_code[s] = reverse_code16(dist.codes[s], dist_bits[s]);
  }
  if (!lit_bits[kEndOfBlockSymbol]) return kErrEndCodeLengthZero;

  const uint16_t* tokens = parsed.tokens.get();
  uint32_t at = 0;
  for (uint32_t g = 0; g < groups; ++g) {
    while (v->length % 4)
      if (!ucvector_push_byte(v, 0)) return kErrAlloc;
    const uint64_t offset = uint64_t(layout.stream_at) + v->length;
    if (offset > 0xFFFFFFFFu) return kErrSizeOverflow;
    store_u32_be(v->bytes + 4 + 4 * g, static_cast<uint32_t>(offset));
    bit_writer_put(&w, g + 1 == groups ? 1u : 0u, 1);
    bit_writer_put(&w, 2, 2);
    for (const uint32_t end = parsed.ends.get()[g]; at < end; ++at) {
      const uint16_t t = tokens[at];
      if (t < kMatchMark) {
        bit_writer_put(&w, lit_code[t], lit_bits[t]);
        continue;
      }
      const uint32_t len = (t & 0x7FFFu) + kMinMatch;
      const uint32_t distance = uint32_t(tokens[++at]) + 1;
      const unsigned li = length_index(len), di = distance_index(distance);
      const unsigned ls = kFirstLengthSymbol + li;
      bit_writer_put(&w, lit_code[ls], lit_bits[ls]);
      if (kLengthExtra[li]) bit_writer_put(&w, len - kLengthBase[li], kLengthExtra[li]);
      bit_writer_put(&w, dist_code[di], dist_bits[di]);
      if (kDistanceExtra[di]) bit_writer_put(&w, distance - kDistanceBase[di], kDistanceExtra[di]);
    }
    bit_writer_put(&w, lit_code[kEndOfBlockSymbol], lit_bits[kEndOfBlockSymbol]);
    if (!bit_writer_flush(&w)) return kErrAlloc;
  }
  if (!ucvector_push_u32_be(v, adler32_checksum(in, length))) return kErrAlloc;
  return 0;
}

}  // namespace

BestMatches::~BestMatches() { free(pairs); }

bool BestMatches::reserve(size_t more) {
  if (capacity - size >= more) return true;
  constexpr size_t kMost = ~size_t(0) / sizeof(uint32_t) - 1;
  if (more > kMost || size > kMost - more) return false;
  size_t grown = capacity + capacity / 2;
  if (grown < size + more || grown > kMost) grown = size + more;
  uint32_t* bigger = static_cast<uint32_t*>(realloc(pairs, grown * sizeof(uint32_t) + 1));
  if (!bigger) return false;
  pairs = bigger;
  capacity = grown;
  return true;
}

BestParser::~BestParser() {
  free(head_);
  free(prev_);
  free(cost_);
  free(step_);
  free(counts_);
  free(distance_cost_);
}

bool BestParser::init(uint32_t longest_range, uint32_t window) {
  if (longest_range > 0xFFFFFFF0u || window == 0 || window > 32768) return false;
  head_ = static_cast<uint32_t*>(calloc(kHashSize, sizeof(uint32_t)));
  prev_ = allocate<uint32_t>(longest_range);
  cost_ = allocate<uint32_t>(size_t(longest_range) + 1);
  step_ = allocate<uint32_t>(size_t(longest_range) + 1);
  counts_ = allocate<uint8_t>(longest_range);
  distance_cost_ = allocate<uint32_t>(size_t(window) + 1);
  longest_ = longest_range;
  window_ = window;
  epoch_ = 1;
  return head_ && prev_ && cost_ && step_ && counts_ && distance_cost_;
}

void BestParser::set_costs(const BestCosts& costs) {
  for (unsigned b = 0; b < 256; ++b) literal_cost_[b] = costs.litlen[b];
  for (uint32_t len = kMinMatch; len <= kMaxMatch; ++len) {
    const unsigned li = length_index(len);
    length_cost_[len] = costs.litlen[kFirstLengthSymbol + li] + kLengthExtra[li];
  }
  for (uint32_t d = 1; d <= window_; ++d) {
    const unsigned di = distance_index(d);
    distance_cost_[d] = costs.distance[di] + kDistanceExtra[di];
  }
}

void BestParser::start_range(uint32_t n) {
  if (epoch_ > 0xFFFFFFFFu - n - 1) {
    memset(head_, 0, kHashSize * sizeof(uint32_t));
    epoch_ = 1;
  }
}

void BestParser::insert(const unsigned char* in, uint32_t i) {
  const uint32_t h = hash3(in + i);
  prev_[i] = head_[h];
  head_[h] = epoch_ + i;
}

BestFind BestParser::find(const unsigned char* in, uint32_t n, unsigned depth, uint8_t* counts,
                          BestMatches* found, size_t limit) {
  if (n > longest_) n = longest_;
  start_range(n);
  const size_t held = found->size;
  for (uint32_t i = 0; i < n;) {
    const uint32_t limit_here = n - i < kMaxMatch ? n - i : kMaxMatch;
    counts[i] = 0;
    if (limit_here < kMinMatch) {
      ++i;
      continue;
    }
    const bool over = found->size > limit || limit - found->size < kMaxPairs;
    if (over || !found->reserve(kMaxPairs)) {
      found->size = held;
      epoch_ += n;
      return over ? BestFind::kOverLimit : BestFind::kOutOfMemory;
    }
    uint32_t* out = found->pairs + found->size;
    const uint32_t h = hash3(in + i);
    uint32_t candidate = head_[h];
    prev_[i] = candidate;
    head_[h] = epoch_ + i;
    uint32_t best = kMinMatch - 1;
    unsigned pairs = 0;
    for (unsigned left = depth; left && candidate >= epoch_; --left) {
      const uint32_t j = candidate - epoch_;
      if (i - j > window_) break;
      // Only a candidate that also matches byte `best` can be longer; past
      // the first match, the four bytes that end there are compared at once.
      const bool may_be_longer = best < kMinMatch ? in[j + best] == in[i + best]
                                                  : load_le32(in + j + best - 3) == load_le32(in + i + best - 3);
      if (may_be_longer) {
        const uint32_t len = match_length(in + j, in + i, limit_here);
        if (len > best) {
          best = len;
          out[pairs++] = len << 16 | (i - j - 1);
          if (len == limit_here || pairs == kMaxPairs) break;
        }
      }
      candidate = prev_[j];
    }
    counts[i] = static_cast<uint8_t>(pairs);
    found->size += pairs;
    if (best >= kTakeWhole) {
      for (uint32_t k = 1; k < best; ++k) {
        counts[i + k] = 0;
        if (i + k + kMinMatch <= n) insert(in, i + k);
      }
      i += best;
      continue;
    }
    ++i;
  }
  epoch_ += n;
  return BestFind::kDone;
}

uint64_t BestParser::shortest(const unsigned char* in, uint32_t n, const uint8_t* counts, const uint32_t* pairs,
                              uint16_t* tokens, uint32_t* token_count) {
  if (n > longest_) n = longest_;
  cost_[0] = 0;
  for (uint32_t k = 1; k <= n; ++k) cost_[k] = kNoCost;

  for (uint32_t i = 0; i < n;) {
    const uint32_t c = cost_[i];
    const uint32_t lit = c + literal_cost_[in[i]];
    if (lit < cost_[i + 1]) {
      cost_[i + 1] = lit;
      step_[i + 1] = 1u << 16;
    }
    const unsigned count = counts[i];
    if (!count) {
      ++i;
      continue;
    }
    // Lengths ascend along the list, so the lengths between one entry's and
    // the next shorter one's are reached by that entry and every longer
    // one: each length is tried once, with the cheapest distance of those.
    // A farther distance whose code is cheaper may win that way.
    uint32_t cheapest = kNoCost, code = 0;
    for (unsigned p = count; p-- > 0;) {
      const uint32_t distance = (pairs[p] & 0xFFFFu) + 1;
      if (distance_cost_[distance] < cheapest) cheapest = distance_cost_[distance], code = distance - 1;
      const uint32_t top = pairs[p] >> 16;
      const uint32_t bottom = p ? (pairs[p - 1] >> 16) + 1 : kMinMatch;
      const uint32_t base = c + cheapest;
      for (uint32_t len = bottom; len <= top; ++len) {
        const uint32_t t = base + length_cost_[len];
        if (t < cost_[i + len]) {
          cost_[i + len] = t;
          step_[i + len] = len << 16 | code;
        }
      }
    }
    const uint32_t best = pairs[count - 1] >> 16;
    pairs += count;
    if (best >= kTakeWhole) {
      i += best;
      continue;
    }
    ++i;
  }

  if (tokens) {
    uint32_t count = 0;
    for (uint32_t k = n; k > 0;) {
      const uint32_t len = step_[k] >> 16;
      count += len == 1 ? 1 : 2;
      k -= len;
    }
    uint32_t at = count;
    for (uint32_t k = n; k > 0;) {
      const uint32_t len = step_[k] >> 16;
      if (len == 1) {
        tokens[--at] = in[k - 1];
      } else {
        tokens[--at] = static_cast<uint16_t>(step_[k] & 0xFFFFu);
        tokens[--at] = static_cast<uint16_t>(kMatchMark | (len - kMinMatch));
      }
      k -= len;
    }
    *token_count = count;
  }
  return cost_[n];
}

uint32_t BestParser::lazy(const unsigned char* in, uint32_t n, const uint8_t* counts, const uint32_t* pairs,
                          uint16_t* tokens) {
  if (n > longest_) n = longest_;
  // The list has nothing inside a match taken whole; there the whole
  // match's distance still reaches to its end.
  uint32_t whole_end = 0, whole_code = 0;
  uint32_t seen = 0;  // positions whose entries `pairs` has moved past
  auto longest_at = [&](uint32_t i, uint32_t* distance) -> uint32_t {
    for (;; ++seen) {
      const unsigned count = counts[seen];
      const uint32_t last = count ? pairs[count - 1] : 0;
      if ((last >> 16) >= kTakeWhole) whole_end = seen + (last >> 16), whole_code = last & 0xFFFFu;
      if (seen == i) break;
      pairs += count;
    }
    const unsigned count = counts[i];
    if (count) {
      const uint32_t last = pairs[count - 1];
      *distance = (last & 0xFFFFu) + 1;
      return last >> 16;
    }
    if (i < whole_end && whole_end - i >= kMinMatch) {
      *distance = whole_code + 1;
      return whole_end - i;
    }
    return 0;
  };
  uint32_t count = 0;
  uint32_t distance = 0;
  uint32_t len = n ? longest_at(0, &distance) : 0;
  for (uint32_t i = 0; i < n;) {
    if (len && i + 1 < n) {
      uint32_t next_distance = 0;
      const uint32_t next = longest_at(i + 1, &next_distance);
      if (next > len) {
        tokens[count++] = in[i++];
        len = next;
        distance = next_distance;
        continue;
      }
    }
    if (len) {
      tokens[count++] = static_cast<uint16_t>(kMatchMark | (len - kMinMatch));
      tokens[count++] = static_cast<uint16_t>(distance - 1);
      i += len;
    } else {
      tokens[count++] = in[i++];
    }
    len = i < n ? longest_at(i, &distance) : 0;
  }
  return count;
}

bool BestParser::cost_of(const unsigned char* in, uint32_t n, unsigned depth, uint64_t* bits) {
  if (n > longest_) n = longest_;
  own_.size = 0;
  if (find(in, n, depth, counts_, &own_, ~size_t(0)) != BestFind::kDone) return false;
  *bits = shortest(in, n, counts_, own_.pairs, nullptr, nullptr);
  return true;
}

unsigned best_container_stream(ucvector* out, const unsigned char* in, uint32_t length, const BestLayout& layout,
                               unsigned depth, unsigned rounds, const BestCosts* start, BestCosts* final,
                               size_t cached_pairs) {
  const uint32_t s = layout.group_bytes;
  if (!s || !length || layout.window == 0 || layout.window > 32768 || layout.rows_per_group > 0xFFFF)
    return kErrWindowSize;
  const uint32_t groups = length / s + (length % s ? 1 : 0);
  if (groups > kMaxGroups) return kErrWindowSize;

  BestParser parser;
  if (!parser.init(s, layout.window)) return kErrAlloc;
  GroupTokens parsed;
  parsed.capacity = size_t(length) + 2 * size_t(s);
  parsed.tokens.reset(allocate<uint16_t>(parsed.capacity));
  parsed.ends.reset(allocate<uint32_t>(groups));
  if (!parsed.tokens || !parsed.ends) return kErrAlloc;

  // The candidates of every group are found once, for as many groups as the
  // budget holds; a group past it is searched again in every round.
  MallocPtr<uint8_t> counts(allocate<uint8_t>(length));
  MallocPtr<size_t> first_pair(allocate<size_t>(size_t(groups) + 1));
  if (!counts || !first_pair) return kErrAlloc;
  BestMatches cached, again;
  uint32_t cached_groups = 0;
  for (; cached_groups < groups; ++cached_groups) {
    const uint32_t begin = cached_groups * s;
    const uint32_t n = length - begin < s ? length - begin : s;
    first_pair.get()[cached_groups] = cached.size;
    const BestFind searched = parser.find(in + begin, n, depth, counts.get() + begin, &cached, cached_pairs);
    if (searched == BestFind::kOutOfMemory) return kErrAlloc;
    if (searched == BestFind::kOverLimit) break;
  }
  first_pair.get()[cached_groups] = cached.size;

  BestCosts costs = {};
  if (start) costs = *start;
  ucvector best;
  ucvector_open(&best);
  struct Release {
    ucvector* v;
    ~Release() { ucvector_free(v); }
  } release_best{&best};

  bool seeded = start != nullptr;
  for (unsigned round = 0; round < rounds; ++round, seeded = true) {
    parser.set_costs(costs);
    parsed.size = 0;
    Counts counts_of_round = {};
    for (uint32_t g = 0; g < groups; ++g) {
      const uint32_t begin = g * s;
      const uint32_t n = length - begin < s ? length - begin : s;
      if (parsed.capacity - parsed.size < 2 * size_t(n)) {
        const size_t grown = parsed.capacity + parsed.capacity / 2 + 2 * size_t(n);
        uint16_t* more = static_cast<uint16_t*>(realloc(parsed.tokens.get(), grown * sizeof(uint16_t)));
        if (!more) return kErrAlloc;
        parsed.tokens.release();
        parsed.tokens.reset(more);
        parsed.capacity = grown;
      }
      const uint32_t* pairs = cached.pairs + (g < cached_groups ? first_pair.get()[g] : 0);
      if (g >= cached_groups) {
        again.size = 0;
        if (parser.find(in + begin, n, depth, counts.get() + begin, &again, ~size_t(0)) != BestFind::kDone)
          return kErrAlloc;
        pairs = again.pairs;
      }
      uint16_t* tokens = parsed.tokens.get() + parsed.size;
      uint32_t count = 0;
      if (seeded) parser.shortest(in + begin, n, counts.get() + begin, pairs, tokens, &count);
      else count = parser.lazy(in + begin, n, counts.get() + begin, pairs, tokens);
      count_tokens(&counts_of_round, tokens, count);
      parsed.size += count;
      parsed.ends.get()[g] = static_cast<uint32_t>(parsed.size);
    }
    counts_of_round.litlen[kEndOfBlockSymbol] += groups;

    OwnedHuffmanTable litlen, dist;
    unsigned error = huffman_table_for_writing(&litlen, counts_of_round.litlen, kFirstLengthSymbol, kLitLenCodes,
                                               kMaxCodeBits);
    if (!error) error = huffman_table_for_writing(&dist, counts_of_round.distance, 2, kDistanceCodes, kMaxCodeBits);
    if (error) return error;
    ucvector candidate;
    ucvector_open(&candidate);
    error = write_stream(&candidate, in, length, layout, groups, parsed, litlen, dist);
    if (error) {
      ucvector_free(&candidate);
      return error;
    }
    BestCosts next;
    costs_of<kLitLenCodes>(next.litlen, litlen);
    costs_of<kDistanceCodes>(next.distance, dist);
    // Rounds after the first gain less each time; one that gains under a
    // thousandth ends them.
    const bool worth_more = !best.bytes || uint64_t(candidate.length) * 1000 < uint64_t(best.length) * 999;
    const bool smaller = !best.bytes || candidate.length < best.length;
    if (smaller) {
      ucvector_free(&best);
      best = candidate;
      if (final) *final = next;
    } else {
      ucvector_free(&candidate);
    }
    costs = next;
    if (!worth_more) break;
  }

  const uint64_t total = uint64_t(out->length) + best.length;
  if (total > 0xFFFFFFFFu) return kErrSizeOverflow;
  const unsigned at = out->length;
  if (!ucvector_set_length(out, static_cast<unsigned>(total))) return kErrAlloc;
  memcpy(out->bytes + at, best.bytes, best.length);
  return 0;
}

}  // namespace daxo
