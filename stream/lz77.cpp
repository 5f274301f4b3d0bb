// libdaxo - LZ77 matcher: hash chains, zero-run chains, one-step lazy matching.
//
// The symbol sequence is part of the format's contract: the shared-code
// variants count symbols in a pre-pass and must see the same sequence when
// writing, so every rule below (chain and lazy limits, stop conditions, the
// far 3-byte drop) is followed exactly. Speed comes only from work that
// cannot change a result: word-at-a-time match extension, rejecting a
// candidate whose byte at the current best length differs, ending the walk
// once nothing later can win, and the zero-run skip below.
//
// Zero-run skip. At a position whose zero run z (3 <= z < 258) is followed
// by another byte, once the best match is z long the walk goes on along the
// chain of hash 0, which holds every earlier position that starts with three
// zeros (and the few other triples of hash 0). Only a candidate whose own run
// is exactly z can do better: a longer run gives z again, a shorter one less. Those candidates are the zero-run
// chain of z, in the same order, so the walk may jump to the next of them,
// counting as steps the hash-0 positions it passes (the difference of their
// ranks), and stop as soon as none is left or the chain limit comes first.
// A run recorded short because a range ended there could hide a longer one,
// so the skip is off once a call has ended in a zero byte and until the next
// reset, and for a call that does not continue where the last one ended.
//
// Hash of position p in a range ending at e: b[p] ^ b[p+1] << 4 ^ b[p+2] << 8
// when three bytes remain, else the remaining bytes at 8-bit steps; at most
// 16 bits either way, so it indexes the 65536 heads directly.
#include "stream/lz77.h"

#include <cstdlib>
#include <cstring>

#include "base/byte_order.h"
#include "base/error_codes.h"
#include "stream/huffman.h"

using namespace daxo::error_codes;

namespace {

constexpr unsigned kHashCount = 65536;
constexpr unsigned kMaxMatch = 258;
constexpr unsigned kZeroRunHeads = kMaxMatch + 1;
constexpr unsigned kMaxWindow = 32768;
constexpr unsigned kFarThreeLimit = 4096;

bool window_is_valid(unsigned window_size) {
  return window_size != 0 && window_size <= kMaxWindow && (window_size & (window_size - 1)) == 0;
}

// Symbol lookup for push_length_distance, derived from the RFC 1951 base
// tables by their own definition (largest index whose base does not exceed
// the value). Distances above 256 fall in codes of at least 7 extra bits
// whose ranges start at 128k + 1, so (d - 1) >> 7 selects the code.
struct SymbolTables {
  uint8_t length_index[kMaxMatch + 1];
  uint8_t near_distance[257];
  uint8_t far_distance[256];
};

unsigned largest_base_index(const unsigned* bases, unsigned count, unsigned value) {
  unsigned lo = 0, hi = count;  // answer in [lo, hi)
  while (hi - lo > 1) {
    unsigned mid = (lo + hi) / 2;
    if (bases[mid] <= value) lo = mid; else hi = mid;
  }
  return lo;
}

SymbolTables build_symbol_tables() {
  SymbolTables t;
  std::memset(&t, 0, sizeof(t));
  for (unsigned l = 3; l <= kMaxMatch; ++l)
    t.length_index[l] = static_cast<uint8_t>(largest_base_index(kLengthBase, 29, l));
  for (unsigned d = 1; d <= 256; ++d)
    t.near_distance[d] = static_cast<uint8_t>(largest_base_index(kDistanceBase, 30, d));
  for (unsigned k = 2; k < 256; ++k)
    t.far_distance[k] = static_cast<uint8_t>(largest_base_index(kDistanceBase, 30, (k << 7) + 1));
  return t;
}

const SymbolTables& symbol_tables() {
  static const SymbolTables tables = build_symbol_tables();
  return tables;
}

// Length of the common prefix of a and b, given that the first `known` bytes
// already match, never looking at index max_length or beyond.
inline unsigned match_length(const unsigned char* a, const unsigned char* b, unsigned known,
                             unsigned max_length) {
  unsigned n = known;
  while (max_length - n >= 8) {
    uint64_t diff = load_le64(a + n) ^ load_le64(b + n);
    if (diff != 0) return n + (static_cast<unsigned>(__builtin_ctzll(diff)) >> 3);
    n += 8;
  }
  while (n < max_length && a[n] == b[n]) ++n;
  return n;
}

inline unsigned hash_at(const unsigned char* in, unsigned pos, unsigned end) {
  unsigned left = end - pos;
  if (left > 2) return in[pos] ^ (unsigned(in[pos + 1]) << 4) ^ (unsigned(in[pos + 2]) << 8);
  if (left == 2) return in[pos] ^ (unsigned(in[pos + 1]) << 8);
  if (left == 1) return in[pos];
  return 0;
}

inline unsigned count_zeros(const unsigned char* p, unsigned max_count) {
  unsigned n = 0;
  while (max_count - n >= 8) {
    uint64_t word = load_le64(p + n);
    if (word != 0) return n + (static_cast<unsigned>(__builtin_ctzll(word)) >> 3);
    n += 8;
  }
  while (n < max_count && p[n] == 0) ++n;
  return n;
}

// The zero-run length carried from the previous position to pos. It equals
// the length (at most 258, not past end) of the zero run at pos whenever the
// hash is 0, and 0 otherwise.
inline unsigned next_zero_run(const unsigned char* in, unsigned pos, unsigned end, unsigned hash,
                              unsigned zeros) {
  if (hash != 0) return 0;
  if (zeros == 0) {
    unsigned left = end - pos;
    return count_zeros(in + pos, left < kMaxMatch ? left : kMaxMatch);
  }
  if (zeros > end - pos || in[pos + zeros - 1] != 0) return zeros - 1;
  return zeros;
}

// A slot not written since the reset still holds the self link of a fresh
// chain; it is set again here (rather than by every reset) when no head
// overwrites it, so that a reset need not touch the link arrays.
inline void insert_position(Lz77HashChains* c, unsigned pos, unsigned slot, unsigned hash,
                            unsigned zeros) {
  const bool unwritten = c->slot_hash[slot] == -1;
  if (hash == 0) {
    // A position inserted twice in a row (lazy matching steps back over it)
    // keeps its rank.
    if (c->slot_hash[slot] != 0 || c->slot_position[slot] != pos) ++c->zero_hash_count;
    c->slot_zero_ordinal[slot] = c->zero_hash_count;
  }
  c->slot_position[slot] = pos;
  c->slot_hash[slot] = static_cast<int32_t>(hash);
  if (c->hash_head[hash] != -1) {
    c->prev_same_hash[slot] = static_cast<uint16_t>(c->hash_head[hash]);
  } else {
    if (unwritten) c->prev_same_hash[slot] = static_cast<uint16_t>(slot);
    if (c->touched_count < kHashCount) {
      c->touched_heads[c->touched_count++] = static_cast<uint16_t>(hash);
    } else {
      c->scattered = 1;
    }
  }
  c->hash_head[hash] = static_cast<int32_t>(slot);
  c->slot_zero_run[slot] = static_cast<uint16_t>(zeros);
  if (c->zero_run_head[zeros] != -1) {
    c->prev_same_zero_run[slot] = static_cast<uint16_t>(c->zero_run_head[zeros]);
  } else if (unwritten) {
    c->prev_same_zero_run[slot] = static_cast<uint16_t>(slot);
  }
  c->zero_run_head[zeros] = static_cast<int32_t>(slot);
}

// Appending without a call per symbol: the common case is a store into
// capacity that is already there.
inline unsigned push_symbol(u32vector* out, unsigned value) {
  if (out->size < out->capacity / 4) {
    out->data[out->size++] = value;
    return 1;
  }
  return u32vector_push_back(out, value);
}

}  // namespace

unsigned lz77_hash_chains_create(Lz77HashChains* chains, unsigned window_size) {
  std::memset(chains, 0, sizeof(*chains));
  if (!window_is_valid(window_size)) return 0;
  // One block: 4-byte arrays first, then the 2-byte ones, so every array is
  // aligned for its element type.
  size_t bytes = (kHashCount + kZeroRunHeads + 3 * size_t(window_size)) * sizeof(int32_t) +
                 (kHashCount + 3 * size_t(window_size)) * sizeof(uint16_t);
  unsigned char* block = static_cast<unsigned char*>(std::malloc(bytes));
  if (!block) return kErrAlloc;
  chains->hash_head = reinterpret_cast<int32_t*>(block);
  chains->zero_run_head = chains->hash_head + kHashCount;
  chains->slot_hash = chains->zero_run_head + kZeroRunHeads;
  chains->slot_position = reinterpret_cast<uint32_t*>(chains->slot_hash + window_size);
  chains->slot_zero_ordinal = chains->slot_position + window_size;
  chains->prev_same_hash = reinterpret_cast<uint16_t*>(chains->slot_zero_ordinal + window_size);
  chains->prev_same_zero_run = chains->prev_same_hash + window_size;
  chains->slot_zero_run = chains->prev_same_zero_run + window_size;
  chains->touched_heads = chains->slot_zero_run + window_size;
  chains->window_size = window_size;
  // Every array gets a defined value once; resets keep them defined.
  std::memset(block, 0, bytes);
  for (unsigned i = 0; i < window_size; ++i) {
    chains->prev_same_hash[i] = static_cast<uint16_t>(i);
    chains->prev_same_zero_run[i] = static_cast<uint16_t>(i);
  }
  chains->scattered = 1;
  chains->zero_run_skip = 1;
  lz77_hash_chains_reset(chains);
  return 0;
}

void lz77_hash_chains_release(Lz77HashChains* chains) {
  std::free(chains->hash_head);
  std::memset(chains, 0, sizeof(*chains));
}

void lz77_hash_chains_reset(Lz77HashChains* chains) {
  const unsigned w = chains->window_size;
  if (w == 0) return;
  // Row groups reset before every group, so a reset undoes only what the
  // positions since the last one set, when that is known: their heads and
  // their slots' hashes. A slot whose hash is -1 counts as never written
  // (the insertion restores its links), and the other slot arrays are read
  // only for written slots.
  if (chains->scattered) {
    std::memset(chains->hash_head, 0xFF, kHashCount * sizeof(int32_t));
  } else {
    for (uint32_t i = 0; i < chains->touched_count; ++i) chains->hash_head[chains->touched_heads[i]] = -1;
  }
  std::memset(chains->zero_run_head, 0xFF, kZeroRunHeads * sizeof(int32_t));
  const uint32_t span = chains->resume_position - chains->first_position;
  if (chains->scattered || span >= w) {
    std::memset(chains->slot_hash, 0xFF, w * sizeof(int32_t));
  } else if (!chains->fresh) {
    const uint32_t mask = w - 1;
    for (uint32_t k = 0; k < span; ++k) chains->slot_hash[(chains->first_position + k) & mask] = -1;
  }
  chains->touched_count = 0;
  chains->first_position = 0;
  chains->scattered = 0;
  chains->zero_hash_count = 0;
  chains->resume_position = 0;
  chains->skip_blocked = 0;
  chains->fresh = 1;
}

unsigned push_length_distance(u32vector* out, unsigned length, unsigned distance) {
  const SymbolTables& t = symbol_tables();
  if (length < 3) length = 3;
  if (length > kMaxMatch) length = kMaxMatch;
  if (distance < 1) distance = 1;
  if (distance > kMaxWindow) distance = kMaxWindow;
  unsigned li = t.length_index[length];
  unsigned di = distance <= 256 ? t.near_distance[distance] : t.far_distance[(distance - 1) >> 7];
  if (!push_symbol(out, 257 + li)) return kErrAlloc;
  if (!push_symbol(out, length - kLengthBase[li])) return kErrAlloc;
  if (!push_symbol(out, di)) return kErrAlloc;
  if (!push_symbol(out, distance - kDistanceBase[di])) return kErrAlloc;
  return 0;
}

unsigned lz77_tokenize(u32vector* out, Lz77HashChains* chains, const unsigned char* in,
                       unsigned start, unsigned end, unsigned window_size, unsigned min_match,
                       unsigned nice_match, unsigned lazy_matching) {
  if (window_size == 0 || window_size > kMaxWindow) return kErrWindowSize;
  if ((window_size & (window_size - 1)) != 0) return kErrWindowNotPowerOfTwo;
  // Chains built for another window would be indexed out of their arrays.
  if (chains->window_size != window_size) return kErrWindowSize;
  if (nice_match > kMaxMatch) nice_match = kMaxMatch;

  const unsigned mask = window_size - 1;
  const unsigned max_chain = window_size >= 8192 ? window_size : window_size / 8;
  const unsigned max_lazy = window_size >= 8192 ? kMaxMatch : 64;

  int32_t* const hash_head = chains->hash_head;
  uint16_t* const prev_same_hash = chains->prev_same_hash;
  int32_t* const slot_hash = chains->slot_hash;
  int32_t* const zero_run_head = chains->zero_run_head;
  uint16_t* const prev_same_zero_run = chains->prev_same_zero_run;
  uint16_t* const slot_zero_run = chains->slot_zero_run;

  uint32_t* const slot_position = chains->slot_position;
  uint32_t* const slot_zero_ordinal = chains->slot_zero_ordinal;

  const bool contiguous = chains->fresh || start == chains->resume_position;
  const bool skip_allowed = chains->zero_run_skip && !chains->skip_blocked && contiguous;
  // Recorded before anything is inserted, so that a reset after a failed
  // call still finds every slot this call may have written.
  if (chains->fresh) chains->first_position = start;
  if (!contiguous || end < start) chains->scattered = 1;
  chains->resume_position = end;
  // Until this call has finished normally its runs may be cut anywhere.
  chains->skip_blocked = 1;
  chains->fresh = 0;

  unsigned zeros = 0;
  bool pending = false;
  unsigned pending_length = 0, pending_distance = 0;

  for (unsigned pos = start; pos < end; ++pos) {
    unsigned slot = pos & mask;
    unsigned hash = hash_at(in, pos, end);
    zeros = next_zero_run(in, pos, end, hash, zeros);
    insert_position(chains, pos, slot, hash, zeros);

    const unsigned max_length = end - pos < kMaxMatch ? end - pos : kMaxMatch;
    const unsigned char* const here = in + pos;
    unsigned length = 0, distance = 0;
    unsigned candidate = prev_same_hash[slot];
    unsigned previous_distance = 0;
    // Where the zero-run skip has got to in the zero-run chain of `zeros`.
    unsigned run_cursor = slot, run_cursor_position = pos;
    for (unsigned steps = 0;;) {
      if (steps >= max_chain) break;
      ++steps;
      unsigned d = candidate <= slot ? slot - candidate : slot - candidate + window_size;
      if (d < previous_distance) break;  // wrapped round the window
      previous_distance = d;
      // d <= pos holds for chains filled in order; the test keeps a misused
      // chain from ever reaching before the buffer.
      if (d > 0 && d <= pos) {
        const unsigned char* there = here - d;
        unsigned known = 0;
        if (zeros >= 3) {
          known = slot_zero_run[candidate];
          if (known > zeros) known = zeros;
        }
        // A longer match must agree at index `length`; checking that byte
        // first rejects most candidates without a full compare.
        if (length < known || here[length] == there[length]) {
          unsigned current = match_length(here, there, known, max_length);
          if (current > length) {
            length = current;
            distance = d;
            if (current >= nice_match) break;
            // Nothing later can be strictly longer: the walk has no other effect.
            if (current >= max_length) break;
          }
        }
      }
      if (prev_same_hash[candidate] == candidate) break;
      unsigned next;
      if (zeros >= 3 && length > zeros) {
        next = prev_same_zero_run[candidate];
        if (slot_zero_run[next] != zeros) break;
      } else {
        if (skip_allowed && zeros >= 3 && length == zeros && zeros < max_length &&
            slot_hash[candidate] == 0 && slot_position[candidate] == pos - d) {
          // The next candidate that can beat `zeros`: the newest position
          // older than this one whose recorded run is exactly `zeros`.
          bool found = false;
          for (;;) {
            unsigned q = prev_same_zero_run[run_cursor];
            if (q == run_cursor || slot_hash[q] != 0 || slot_zero_run[q] != zeros) break;
            unsigned qp = slot_position[q];
            if (qp >= run_cursor_position || pos - qp >= window_size) break;
            run_cursor = q;
            run_cursor_position = qp;
            if (qp < pos - d) {
              found = true;
              break;
            }
          }
          if (!found) break;
          unsigned hops = slot_zero_ordinal[candidate] - slot_zero_ordinal[run_cursor];
          if (hops != 0 && hops <= window_size) {
            if (steps + hops > max_chain) break;
            steps += hops - 1;
            candidate = run_cursor;
            continue;
          }
        }
        next = prev_same_hash[candidate];
        if (slot_hash[next] != static_cast<int32_t>(hash)) break;
      }
      // The end of a zero-run chain links to itself. Staying on the same
      // candidate repeats the same step with the same outcome until the chain
      // limit runs out, so the walk can end here. (Distances never decrease,
      // so no longer cycle exists.)
      if (next == candidate) break;
      candidate = next;
    }

    if (lazy_matching) {
      if (!pending && length >= 3 && length <= max_lazy && length < kMaxMatch) {
        pending = true;
        pending_length = length;
        pending_distance = distance;
        continue;
      }
      if (pending) {
        pending = false;
        if (pos == 0) return kErrLazyAtStart;
        if (length > pending_length + 1) {
          if (!push_symbol(out, in[pos - 1])) return kErrAlloc;
        } else {
          length = pending_length;
          distance = pending_distance;
          // pos is inserted again below; without this it would link to itself.
          hash_head[hash] = -1;
          zero_run_head[zeros] = -1;
          --pos;
        }
      }
    }

    if (length >= 3 && distance > window_size) return kErrImpossibleOffset;

    if (length < 3 || length < min_match || (length == 3 && distance > kFarThreeLimit)) {
      if (!push_symbol(out, in[pos])) return kErrAlloc;
    } else {
      unsigned error = push_length_distance(out, length, distance);
      if (error) return error;
      for (unsigned i = 1; i < length; ++i) {
        ++pos;
        slot = pos & mask;
        hash = hash_at(in, pos, end);
        zeros = next_zero_run(in, pos, end, hash, zeros);
        insert_position(chains, pos, slot, hash, zeros);
      }
    }
  }
  chains->skip_blocked = !skip_allowed || (end > start && in[end - 1] == 0);
  return 0;
}
