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
// Chain records. A slot's hash and its previous slot of the same hash share
// one 32-bit word, and its zero run and previous slot of the same run
// another, so a chain step is one load whose result also carries what the
// next step's stop rule needs. A small input gets arrays sized for it and a
// compact head table, so that a tiny image does not pay for clearing 65536
// heads and a whole window.
//
// Hash of position p in a range ending at e: b[p] ^ b[p+1] << 4 ^ b[p+2] << 8
// when three bytes remain, else the remaining bytes at 8-bit steps; at most
// 16 bits either way, so it indexes the 65536 heads directly.
#include "stream/lz77.h"

#include <cstdlib>
#include <cstring>

#include "base/byte_order.h"
#include "base/error_codes.h"
#include "stream/deflate_constants.h"
#include "stream/huffman.h"

namespace daxo {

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

constexpr unsigned largest_base_index(const unsigned* bases, unsigned count, unsigned value) {
  unsigned lo = 0, hi = count;  // answer in [lo, hi)
  while (hi - lo > 1) {
    unsigned mid = (lo + hi) / 2;
    if (bases[mid] <= value) lo = mid; else hi = mid;
  }
  return lo;
}

constexpr SymbolTables build_symbol_tables() {
  SymbolTables t{};
  for (unsigned l = 3; l <= kMaxMatch; ++l)
    t.length_index[l] = static_cast<uint8_t>(largest_base_index(kLengthBase, kLengthCodes, l));
  for (unsigned d = 1; d <= 256; ++d)
    t.near_distance[d] = static_cast<uint8_t>(largest_base_index(kDistanceBase, kDistanceCodes, d));
  for (unsigned k = 2; k < 256; ++k)
    t.far_distance[k] = static_cast<uint8_t>(largest_base_index(kDistanceBase, kDistanceCodes, (k << 7) + 1));
  return t;
}

// Built by the compiler, so that no conversion (the first of a process
// included) pays for the searches.
constexpr SymbolTables kSymbolTables = build_symbol_tables();
static_assert(kSymbolTables.length_index[kMaxMatch] == kLengthCodes - 1 &&
                  kSymbolTables.far_distance[255] == kDistanceCodes - 1,
              "the longest match and the farthest distance fall in the last codes");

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

constexpr uint32_t kSlotMask = 0x7FFF;     // slots of a 32768 window fit in 15 bits
constexpr unsigned kHashShift = 15;        // hash_link: (hash + 1) << 15 | slot
constexpr unsigned kRunShift = 16;         // zero_link: run << 16 | slot
constexpr uint32_t kCompactEmpty = 0xFFFFFFFFu;
constexpr uint32_t kCompactNone = 0x8000;  // an entry whose head was cleared
// Inputs up to this size get the compact head table (at most 16384 entries,
// half of them free at worst).
constexpr unsigned kCompactInputLimit = 8192;

inline unsigned compact_index(unsigned hash, unsigned bits) {
  return (hash * 0x9E3779B1u) >> (32 - bits);
}

// The head table seen by the matcher: exchange() sets the newest slot of a
// hash and returns the one before (-1 none), clear() forgets a head. Both
// record what a reset has to undo.
struct DirectHeads {
  int32_t* head;
  uint16_t* touched;
  uint32_t touched_count, touched_capacity;
  unsigned overflow;

  explicit DirectHeads(const Lz77HashChains* c)
      : head(c->hash_head), touched(c->touched_heads), touched_count(c->touched_count),
        touched_capacity(c->touched_capacity), overflow(c->heads_overflow) {}
  void store(Lz77HashChains* c) const {
    c->touched_count = touched_count;
    c->heads_overflow = overflow;
  }
  inline int exchange(unsigned hash, unsigned slot) {
    const int old = head[hash];
    head[hash] = static_cast<int32_t>(slot);
    if (old < 0) {
      if (touched_count < touched_capacity) touched[touched_count++] = static_cast<uint16_t>(hash);
      else overflow = 1;
    }
    return old;
  }
  inline void clear(unsigned hash) { head[hash] = -1; }
};

struct CompactHeads {
  uint32_t* table;
  uint16_t* touched;
  uint32_t touched_count;
  unsigned bits, mask;

  explicit CompactHeads(const Lz77HashChains* c)
      : table(c->compact_heads), touched(c->touched_heads), touched_count(c->touched_count),
        bits(c->compact_bits), mask((1u << c->compact_bits) - 1) {}
  void store(Lz77HashChains* c) const { c->touched_count = touched_count; }
  // The entry of a hash, found or taken. Distinct hashes never exceed the
  // positions, which are at most half the entries, so an empty one exists.
  inline uint32_t* find(unsigned hash) {
    unsigned i = compact_index(hash, bits);
    for (;;) {
      const uint32_t e = table[i];
      if (e == kCompactEmpty) {
        touched[touched_count++] = static_cast<uint16_t>(i);
        table[i] = hash << 16 | kCompactNone;
        return table + i;
      }
      if ((e >> 16) == hash) return table + i;
      i = (i + 1) & mask;
    }
  }
  inline int exchange(unsigned hash, unsigned slot) {
    uint32_t* e = find(hash);
    const uint32_t old = *e & 0xFFFF;
    *e = hash << 16 | slot;
    return old == kCompactNone ? -1 : static_cast<int>(old);
  }
  inline void clear(unsigned hash) { *find(hash) = hash << 16 | kCompactNone; }
};

// Everything the matcher updates per position, held in locals for one call
// and written back when it ends.
template <class Heads>
struct Inserter {
  Heads heads;
  uint32_t* hash_link;
  uint32_t* zero_link;
  int32_t* zero_run_head;
  uint32_t* slot_position;
  uint32_t* slot_zero_ordinal;
  uint32_t zero_hash_count;

  explicit Inserter(Lz77HashChains* c)
      : heads(c), hash_link(c->hash_link), zero_link(c->zero_link), zero_run_head(c->zero_run_head),
        slot_position(c->slot_position), slot_zero_ordinal(c->slot_zero_ordinal),
        zero_hash_count(c->zero_hash_count) {}
  void store(Lz77HashChains* c) const {
    heads.store(c);
    c->zero_hash_count = zero_hash_count;
  }

  // A slot not written since the reset still counts as holding the self
  // links of a fresh chain; they are set here, when no head overwrites them,
  // so that a reset need not touch the link words. A written slot whose head
  // is none keeps the link it had, as the chains always did.
  inline void insert(unsigned pos, unsigned slot, unsigned hash, unsigned zeros) {
    const uint32_t old_link = hash_link[slot];
    const bool unwritten = (old_link >> kHashShift) == 0;
    if (hash == 0) {
      // A position inserted twice in a row (lazy matching steps back over it)
      // keeps its rank.
      if ((old_link >> kHashShift) != 1 || slot_position[slot] != pos) ++zero_hash_count;
      slot_zero_ordinal[slot] = zero_hash_count;
    }
    slot_position[slot] = pos;
    const int head = heads.exchange(hash, slot);
    const uint32_t prev = head >= 0 ? static_cast<uint32_t>(head) : unwritten ? slot : old_link & kSlotMask;
    hash_link[slot] = (hash + 1) << kHashShift | prev;
    const int zero_head = zero_run_head[zeros];
    const uint32_t zero_prev = zero_head >= 0 ? static_cast<uint32_t>(zero_head)
                               : unwritten    ? slot
                                              : zero_link[slot] & 0xFFFF;
    zero_link[slot] = zeros << kRunShift | zero_prev;
    zero_run_head[zeros] = static_cast<int32_t>(slot);
  }

  // The positions inside an emitted match: inserted, never searched.
  // Returns the zero run carried past the last one.
  unsigned insert_range(const unsigned char* in, unsigned first, unsigned last, unsigned end,
                        unsigned mask, unsigned zeros) {
    for (unsigned pos = first; pos <= last; ++pos) {
      const unsigned hash = hash_at(in, pos, end);
      zeros = next_zero_run(in, pos, end, hash, zeros);
      insert(pos, pos & mask, hash, zeros);
    }
    return zeros;
  }
};

// The length at which a walk ends: the nice match, or the longest match
// the range still allows, since nothing later can be strictly longer.
inline unsigned nice_match_or_max(unsigned nice_match, unsigned max_length) {
  return nice_match < max_length ? nice_match : max_length;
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

namespace {

// The arrays of one set of chains in one block, 4-byte arrays first, then
// the 2-byte ones, so every array is aligned for its element type. A full
// window costs 65536 + 259 heads, five words per slot and the touched list;
// an input of n <= 8192 bytes slots for n positions and a table of at least
// 2n heads.
unsigned create_chains(Lz77HashChains* chains, unsigned window_size, uint64_t input_size) {
  std::memset(chains, 0, sizeof(*chains));
  if (!window_is_valid(window_size)) return 0;
  const bool sized = input_size <= 0xFFFFFFFFu;
  const uint32_t slots = sized && input_size < window_size ? static_cast<uint32_t>(input_size ? input_size : 1)
                                                           : window_size;
  const bool compact = sized && input_size <= kCompactInputLimit;
  unsigned bits = 6;
  while (compact && (uint64_t(1) << bits) < 2 * input_size) ++bits;
  const size_t heads = compact ? size_t(1) << bits : kHashCount;
  const size_t words = heads + kZeroRunHeads + 4 * size_t(slots);
  const size_t bytes = words * sizeof(uint32_t) + heads * sizeof(uint16_t);
  unsigned char* block = static_cast<unsigned char*>(std::malloc(bytes));
  if (!block) return kErrAlloc;
  uint32_t* w = reinterpret_cast<uint32_t*>(block);
  if (compact) {
    chains->compact_heads = w;
    chains->compact_bits = bits;
  } else {
    chains->hash_head = reinterpret_cast<int32_t*>(w);
  }
  w += heads;
  chains->zero_run_head = reinterpret_cast<int32_t*>(w);
  chains->hash_link = w + kZeroRunHeads;
  chains->zero_link = chains->hash_link + slots;
  chains->slot_position = chains->zero_link + slots;
  chains->slot_zero_ordinal = chains->slot_position + slots;
  chains->touched_heads = reinterpret_cast<uint16_t*>(chains->slot_zero_ordinal + slots);
  chains->touched_capacity = static_cast<uint32_t>(heads);
  chains->window_size = window_size;
  chains->slot_count = slots;
  chains->position_limit = sized ? static_cast<uint32_t>(input_size) : 0xFFFFFFFFu;
  // Heads empty, every slot unwritten; the other slot words get a defined
  // value once and are read only for slots written since the reset.
  std::memset(block, 0xFF, (heads + kZeroRunHeads) * sizeof(uint32_t));
  std::memset(chains->hash_link, 0, 4 * size_t(slots) * sizeof(uint32_t));
  chains->zero_run_skip = 1;
  chains->fresh = 1;
  return 0;
}

}  // namespace

unsigned lz77_hash_chains_create(Lz77HashChains* chains, unsigned window_size) {
  return create_chains(chains, window_size, uint64_t(1) << 32);
}

unsigned lz77_hash_chains_create_sized(Lz77HashChains* chains, unsigned window_size,
                                       unsigned input_size) {
  return create_chains(chains, window_size, input_size);
}

void lz77_hash_chains_release(Lz77HashChains* chains) {
  std::free(chains->hash_head ? static_cast<void*>(chains->hash_head) : chains->compact_heads);
  std::memset(chains, 0, sizeof(*chains));
}

void lz77_hash_chains_reset(Lz77HashChains* chains) {
  const unsigned w = chains->window_size;
  if (w == 0) return;
  // Row groups reset before every group, so a reset undoes only what the
  // positions since the last one set, when that is known: their heads and
  // their slots' hashes. A slot whose hash part is 0 counts as never written
  // (the insertion restores its links), and the other slot words are read
  // only for written slots.
  if (chains->fresh) return;
  if (chains->compact_heads) {
    if (chains->scattered) {
      std::memset(chains->compact_heads, 0xFF, (size_t(1) << chains->compact_bits) * sizeof(uint32_t));
    } else {
      for (uint32_t i = 0; i < chains->touched_count; ++i) chains->compact_heads[chains->touched_heads[i]] = kCompactEmpty;
    }
  } else if (chains->scattered || chains->heads_overflow) {
    std::memset(chains->hash_head, 0xFF, kHashCount * sizeof(int32_t));
  } else {
    for (uint32_t i = 0; i < chains->touched_count; ++i) chains->hash_head[chains->touched_heads[i]] = -1;
  }
  std::memset(chains->zero_run_head, 0xFF, kZeroRunHeads * sizeof(int32_t));
  const uint32_t span = chains->resume_position - chains->first_position;
  if (chains->scattered || span >= chains->slot_count) {
    std::memset(chains->hash_link, 0, chains->slot_count * sizeof(uint32_t));
  } else {
    const uint32_t mask = w - 1;
    for (uint32_t k = 0; k < span; ++k) chains->hash_link[(chains->first_position + k) & mask] = 0;
  }
  chains->touched_count = 0;
  chains->heads_overflow = 0;
  chains->first_position = 0;
  chains->scattered = 0;
  chains->zero_hash_count = 0;
  chains->resume_position = 0;
  chains->skip_blocked = 0;
  chains->fresh = 1;
}

unsigned push_length_distance(u32vector* out, unsigned length, unsigned distance) {
  const SymbolTables& t = kSymbolTables;
  if (length < 3) length = 3;
  if (length > kMaxMatch) length = kMaxMatch;
  if (distance < 1) distance = 1;
  if (distance > kMaxWindow) distance = kMaxWindow;
  unsigned li = t.length_index[length];
  unsigned di = distance <= 256 ? t.near_distance[distance] : t.far_distance[(distance - 1) >> 7];
  if (!push_symbol(out, kFirstLengthSymbol + li)) return kErrAlloc;
  if (!push_symbol(out, length - kLengthBase[li])) return kErrAlloc;
  if (!push_symbol(out, di)) return kErrAlloc;
  if (!push_symbol(out, distance - kDistanceBase[di])) return kErrAlloc;
  return 0;
}

namespace {

// Candidates walked per position, and the longest match that still waits
// for the next position's.
inline unsigned max_chain_of(unsigned window_size) { return window_size >= 8192 ? window_size : window_size / 8; }
inline unsigned max_lazy_of(unsigned window_size) { return window_size >= 8192 ? kMaxMatch : 64; }

struct MatchSettings {
  unsigned window_size, mask, max_chain, max_lazy, min_match, nice_match, lazy_matching;
  bool skip_allowed;
};

enum class LazyStep { kWait, kHere, kBack, kFailed };

// One-step lazy matching: a match at most max_lazy long waits for the next
// position's; the later one is taken only when it is at least two longer,
// the earlier one's first byte going out as a literal.
struct Lazy {
  bool pending = false;
  unsigned pending_length = 0, pending_distance = 0;

  // kHere: emit (length, distance) at pos; kBack: at pos - 1, the waiting
  // match put back into length and distance.
  inline LazyStep decide(u32vector* out, const unsigned char* in, unsigned pos, unsigned& length, unsigned& distance,
                         bool lazy_matching, unsigned max_lazy, unsigned window_size, unsigned* error) {
    LazyStep step = LazyStep::kHere;
    if (lazy_matching) {
      if (!pending && length >= 3 && length <= max_lazy && length < kMaxMatch) {
        pending = true;
        pending_length = length;
        pending_distance = distance;
        return LazyStep::kWait;
      }
      if (pending) {
        pending = false;
        if (pos == 0) {
          *error = kErrLazyAtStart;
          return LazyStep::kFailed;
        }
        if (length > pending_length + 1) {
          if (!push_symbol(out, in[pos - 1])) {
            *error = kErrAlloc;
            return LazyStep::kFailed;
          }
        } else {
          length = pending_length;
          distance = pending_distance;
          step = LazyStep::kBack;
        }
      }
    }
    if (length >= 3 && distance > window_size) {
      *error = kErrImpossibleOffset;
      return LazyStep::kFailed;
    }
    return step;
  }
};

// Too short to pay, or a 3-byte match too far to be worth its distance code.
inline bool is_literal(unsigned length, unsigned distance, unsigned min_match) {
  return length < 3 || length < min_match || (length == 3 && distance > kFarThreeLimit);
}

inline unsigned emit(u32vector* out, const unsigned char* in, unsigned pos, unsigned length, unsigned distance,
                     unsigned min_match) {
  if (is_literal(length, distance, min_match)) return push_symbol(out, in[pos]) ? 0 : kErrAlloc;
  return push_length_distance(out, length, distance);
}

template <class Heads>
unsigned tokenize_range(u32vector* out, Inserter<Heads>& ins, const unsigned char* in, unsigned start,
                        unsigned end, const MatchSettings& m) {
  const unsigned window_size = m.window_size, mask = m.mask, max_chain = m.max_chain;
  const unsigned nice_match = m.nice_match, max_lazy = m.max_lazy, min_match = m.min_match;
  const bool skip_allowed = m.skip_allowed, lazy_matching = m.lazy_matching != 0;
  const uint32_t* const hash_link = ins.hash_link;
  const uint32_t* const zero_link = ins.zero_link;
  const uint32_t* const slot_position = ins.slot_position;
  const uint32_t* const slot_zero_ordinal = ins.slot_zero_ordinal;

  unsigned zeros = 0;
  Lazy lazy;

  for (unsigned pos = start; pos < end; ++pos) {
    const unsigned slot = pos & mask;
    const unsigned hash = hash_at(in, pos, end);
    zeros = next_zero_run(in, pos, end, hash, zeros);
    ins.insert(pos, slot, hash, zeros);

    const unsigned max_length = end - pos < kMaxMatch ? end - pos : kMaxMatch;
    const unsigned stop_length = nice_match_or_max(nice_match, max_length);
    const unsigned char* const here = in + pos;
    const uint32_t hash_tag = (hash + 1) << kHashShift;
    unsigned length = 0, distance = 0;
    unsigned candidate = hash_link[slot] & kSlotMask;
    // The candidate's own link word, carried from the step that found it.
    uint32_t link = hash_link[candidate];
    unsigned previous_distance = 0;
    // Where the zero-run skip has got to in the zero-run chain of `zeros`.
    unsigned run_cursor = slot, run_cursor_position = pos;
    unsigned steps = 0;
    for (;;) {
      if (steps >= max_chain) break;
      ++steps;
      const unsigned d = candidate <= slot ? slot - candidate : slot - candidate + window_size;
      if (d < previous_distance) break;  // wrapped round the window
      previous_distance = d;
      // d <= pos holds for chains filled in order; the test keeps a misused
      // chain from ever reaching before the buffer.
      if (d > 0 && d <= pos) {
        const unsigned char* there = here - d;
        unsigned known = 0;
        if (zeros >= 3) {
          known = zero_link[candidate] >> kRunShift;
          if (known > zeros) known = zeros;
        }
        // A longer match must agree at index `length`; checking that byte
        // first rejects most candidates without a full compare.
        if (length < known || here[length] == there[length]) {
          const unsigned current = match_length(here, there, known, max_length);
          if (current > length) {
            length = current;
            distance = d;
            if (current >= stop_length) break;
          }
        }
      }
      if ((link & kSlotMask) == candidate) break;
      if (zeros >= 3 && length > zeros) break;  // the rest of the walk is on the zero-run chain
      if (skip_allowed && zeros >= 3 && length == zeros && zeros < max_length && (link >> kHashShift) == 1 &&
          slot_position[candidate] == pos - d) {
        // The next candidate that can beat `zeros`: the newest position
        // older than this one whose recorded run is exactly `zeros`.
        bool found = false;
        for (;;) {
          const uint32_t q = zero_link[run_cursor] & 0xFFFF;
          if (q == run_cursor || (hash_link[q] >> kHashShift) != 1 || (zero_link[q] >> kRunShift) != zeros) break;
          const unsigned qp = slot_position[q];
          if (qp >= run_cursor_position || pos - qp >= window_size) break;
          run_cursor = q;
          run_cursor_position = qp;
          if (qp < pos - d) {
            found = true;
            break;
          }
        }
        if (!found) break;
        const unsigned hops = slot_zero_ordinal[candidate] - slot_zero_ordinal[run_cursor];
        if (hops != 0 && hops <= window_size) {
          if (steps + hops > max_chain) break;
          steps += hops - 1;
          candidate = run_cursor;
          link = hash_link[candidate];
          continue;
        }
      }
      const unsigned next = link & kSlotMask;
      const uint32_t next_link = hash_link[next];
      if ((next_link & ~kSlotMask) != hash_tag) break;  // reused by a position of another hash
      // (The self link was caught above, so the walk always moves on.)
      candidate = next;
      link = next_link;
    }

    if (zeros >= 3 && length > zeros && steps < max_chain && (link & kSlotMask) != candidate &&
        length < stop_length) {
      // Past the run only a candidate with the very same run can still be
      // compared further than it: the zero-run chain of `zeros`, whose
      // members all have their first `zeros` bytes known equal. A step costs
      // one load of the candidate's link word; its byte at the current best
      // length decides whether it is compared at all.
      unsigned next = zero_link[candidate] & 0xFFFF;
      uint32_t next_zero = zero_link[next];
      const uint32_t run_tag = zeros << kRunShift;
      if ((next_zero & ~uint32_t(0xFFFF)) == run_tag && next != candidate) {
        candidate = next;
        uint32_t zero = next_zero;
        for (;;) {
          if (steps >= max_chain) break;
          ++steps;
          const unsigned d = candidate <= slot ? slot - candidate : slot - candidate + window_size;
          if (d < previous_distance) break;
          previous_distance = d;
          if (d > 0 && d <= pos) {
            const unsigned char* there = here - d;
            if (here[length] == there[length]) {
              const unsigned current = match_length(here, there, zeros, max_length);
              if (current > length) {
                length = current;
                distance = d;
                if (current >= stop_length) break;
              }
            }
          }
          if ((hash_link[candidate] & kSlotMask) == candidate) break;
          next = zero & 0xFFFF;
          next_zero = zero_link[next];
          if ((next_zero & ~uint32_t(0xFFFF)) != run_tag) break;
          // The end of a zero-run chain links to itself. Staying on the same
          // candidate repeats the same step with the same outcome until the
          // chain limit runs out, so the walk can end here. (Distances never
          // decrease, so no longer cycle exists.)
          if (next == candidate) break;
          candidate = next;
          zero = next_zero;
        }
      }
    }

    unsigned error = 0;
    const LazyStep step = lazy.decide(out, in, pos, length, distance, lazy_matching, max_lazy, window_size, &error);
    if (step == LazyStep::kFailed) return error;
    if (step == LazyStep::kWait) continue;
    if (step == LazyStep::kBack) {
      // pos is inserted again below; without this it would link to itself.
      ins.heads.clear(hash);
      ins.zero_run_head[zeros] = -1;
      --pos;
    }
    error = emit(out, in, pos, length, distance, min_match);
    if (error) return error;
    if (!is_literal(length, distance, min_match)) {
      zeros = ins.insert_range(in, pos + 1, pos + length - 1, end, mask, zeros);
      pos += length - 1;
    }
  }
  return 0;
}

template <class Heads>
unsigned run_tokenizer(u32vector* out, Lz77HashChains* chains, const unsigned char* in, unsigned start,
                       unsigned end, const MatchSettings& m) {
  Inserter<Heads> ins(chains);
  const unsigned error = tokenize_range(out, ins, in, start, end, m);
  ins.store(chains);
  return error;
}

}  // namespace

unsigned lz77_tokenize(u32vector* out, Lz77HashChains* chains, const unsigned char* in,
                       unsigned start, unsigned end, unsigned window_size, unsigned min_match,
                       unsigned nice_match, unsigned lazy_matching) {
  if (window_size == 0 || window_size > kMaxWindow) return kErrWindowSize;
  if ((window_size & (window_size - 1)) != 0) return kErrWindowNotPowerOfTwo;
  // Chains built for another window, or for a shorter input, would be
  // indexed out of their arrays.
  if (chains->window_size != window_size) return kErrWindowSize;
  if (end > start && end > chains->position_limit) return kErrWindowSize;
  if (nice_match > kMaxMatch) nice_match = kMaxMatch;

  MatchSettings m;
  m.window_size = window_size;
  m.mask = window_size - 1;
  m.max_chain = max_chain_of(window_size);
  m.max_lazy = max_lazy_of(window_size);
  m.min_match = min_match;
  m.nice_match = nice_match;
  m.lazy_matching = lazy_matching;

  const bool contiguous = chains->fresh || start == chains->resume_position;
  m.skip_allowed = chains->zero_run_skip && !chains->skip_blocked && contiguous;
  // Recorded before anything is inserted, so that a reset after a failed
  // call still finds every slot this call may have written.
  if (chains->fresh) chains->first_position = start;
  if (!contiguous || end < start) chains->scattered = 1;
  chains->resume_position = end;
  // Until this call has finished normally its runs may be cut anywhere.
  chains->skip_blocked = 1;
  chains->fresh = 0;

  const unsigned error = chains->compact_heads ? run_tokenizer<CompactHeads>(out, chains, in, start, end, m)
                                               : run_tokenizer<DirectHeads>(out, chains, in, start, end, m);
  if (error) return error;
  chains->skip_blocked = !m.skip_allowed || (end > start && in[end - 1] == 0);
  return 0;
}

bool lz77_alone_fits(unsigned window_size, unsigned length) {
  return window_is_valid(window_size) && length <= kLz77AloneLimit && length <= window_size &&
         length <= max_chain_of(window_size);
}

// Alone, the chains are one link per position to the previous position of
// the same bucket, in a head table of at least twice the positions: walking
// a bucket newest first and passing the positions of other hashes visits a
// hash's own positions in the order its chain holds them. Within
// the range no distance reaches the window and no walk the chain limit, so
// the longest match, the nearest of equal ones, is what the chains give.
unsigned lz77_tokenize_alone(u32vector* out, const unsigned char* in, unsigned start, unsigned end,
                             unsigned window_size, unsigned min_match, unsigned nice_match, unsigned lazy_matching) {
  if (end <= start) return 0;
  const unsigned n = end - start;
  if (!lz77_alone_fits(window_size, n)) return kErrImpossibleOffset;
  if (nice_match > kMaxMatch) nice_match = kMaxMatch;
  const unsigned max_lazy = max_lazy_of(window_size);
  unsigned bits = 6;
  while ((1u << bits) < 2 * n) ++bits;
  uint16_t head[2 * kLz77AloneLimit];
  uint16_t prev[kLz77AloneLimit];  // 1 + the index of the previous position in the bucket, 0 none
  uint16_t hashes[kLz77AloneLimit];
  std::memset(head, 0, (size_t(1) << bits) * sizeof(uint16_t));
  // Every position goes into the buckets in order, and a walk sees only the
  // positions before its own, so the links can all be made first.
  const unsigned char* const base = in + start;
  for (unsigned i = 0; i < n; ++i) {
    // Three bytes remain but for the last two positions.
    const unsigned h = i + 2 < n ? base[i] ^ (unsigned(base[i + 1]) << 4) ^ (unsigned(base[i + 2]) << 8)
                                 : hash_at(in, start + i, end);
    const unsigned b = compact_index(h, bits);
    hashes[i] = static_cast<uint16_t>(h);
    prev[i] = head[b];
    head[b] = static_cast<uint16_t>(i + 1);
  }
  Lazy lazy;
  for (unsigned pos = start; pos < end; ++pos) {
    const unsigned i = pos - start;
    const unsigned hash = hashes[i];
    const unsigned max_length = end - pos < kMaxMatch ? end - pos : kMaxMatch;
    const unsigned stop_length = nice_match_or_max(nice_match, max_length);
    const unsigned char* const here = in + pos;
    unsigned length = 0, distance = 0;
    for (unsigned c = prev[i]; c != 0; c = prev[c - 1]) {
      if (hashes[c - 1] != hash) continue;
      const unsigned d = i - (c - 1);
      const unsigned char* there = here - d;
      // Below stop_length, so index `length` is inside the range.
      if (here[length] != there[length]) continue;
      const unsigned current = match_length(here, there, 0, max_length);
      if (current > length) {
        length = current;
        distance = d;
        if (current >= stop_length) break;
      }
    }
    unsigned error = 0;
    const LazyStep step = lazy.decide(out, in, pos, length, distance, lazy_matching != 0, max_lazy, window_size, &error);
    if (step == LazyStep::kFailed) return error;
    if (step == LazyStep::kWait) continue;
    if (step == LazyStep::kBack) --pos;
    error = emit(out, in, pos, length, distance, min_match);
    if (error) return error;
    if (!is_literal(length, distance, min_match)) pos += length - 1;
  }
  return 0;
}

}  // namespace daxo
