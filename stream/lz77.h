// libdaxo - LZ77 matcher: hash chains over a power-of-two window plus a second
// chain that links positions by the length of the zero run starting there.
//
// A window slot is a position of the whole input modulo the window size. The
// chains hold slots, never positions: a distance is recovered as the slot
// difference modulo the window, which is exact because every position since
// the last reset has been inserted in order. Resetting therefore makes every
// earlier position unreachable, which is what keeps row groups independent.
//
// Symbol sequence produced: a literal is one entry (0-255); a match is four
// entries: length symbol (257-285), length extra value, distance symbol
// (0-29), distance extra value.
#ifndef DAXO_STREAM_LZ77_H
#define DAXO_STREAM_LZ77_H

#include <stdint.h>

#include "base/u32vector.h"

namespace daxo {

struct Lz77HashChains {
  /* Newest slot per hash value. Direct: 65536 entries, -1 none. Compact (a
     small input, fewer distinct hashes than positions): an open-addressed
     table of (hash << 16 | slot) entries keyed by the hash, slot 0x8000 for
     none, ~0 for an entry never used. Exactly one of the two is set. */
  int32_t* hash_head;
  uint32_t* compact_heads;
  uint32_t compact_bits;         /* log2 of the compact table's entries */
  /* Per slot, packed so that one load serves a chain step: */
  uint32_t* hash_link;           /* (hash + 1) << 15 | previous slot with the same hash;
                                    0: not written since the reset; a self link ends */
  uint32_t* zero_link;           /* zero-run length << 16 | previous slot with the same
                                    zero run; a self link ends */
  int32_t* zero_run_head;        /* 259: newest slot per zero-run length, -1 none */
  /* Bookkeeping that lets a zero-run search skip candidates that cannot
     change its result (see lz77.cpp); none of it affects any result. */
  uint32_t* slot_position;       /* window: the position stored in the slot */
  uint32_t* slot_zero_ordinal;   /* window: rank among positions of hash 0 since the reset */
  uint32_t zero_hash_count;      /* positions of hash 0 inserted since the reset */
  uint32_t resume_position;      /* where the previous call ended */
  unsigned skip_blocked;         /* the chains may hold zero runs cut short by a range end */
  unsigned fresh;                /* nothing inserted since the reset */
  /* What a reset has to undo: the heads set since it, and the slots of one
     contiguous range of positions; anything else resets everything. */
  uint16_t* touched_heads;       /* direct: hash values; compact: table entries */
  uint32_t touched_count;
  uint32_t touched_capacity;
  unsigned heads_overflow;       /* touched_heads ran out: clear every head */
  uint32_t first_position;       /* first position inserted since the reset */
  unsigned scattered;            /* calls since the reset were not one range */
  unsigned window_size;          /* the window the arrays were built for, 0 when none */
  uint32_t slot_count;           /* entries of the slot arrays: the window, or the input
                                    size when that is smaller */
  uint32_t position_limit;       /* positions the arrays can hold: the input size of
                                    chains built for one, else unlimited */
  unsigned zero_run_skip;        /* 1 (as created): use the skip; 0: the plain walk, for tests */
};

/* 0 or 83. A window the matcher would refuse (0, above 32768, not a power of
   two) builds empty chains and succeeds, so that lz77_tokenize reports the
   window error (60, 90) at the point where it is used. */
unsigned lz77_hash_chains_create(Lz77HashChains* chains, unsigned window_size);
/* As lz77_hash_chains_create, for inputs of at most input_size bytes: the
   arrays are sized for that input (so a small image costs little), and a
   range that reaches beyond it is refused with 60. */
unsigned lz77_hash_chains_create_sized(Lz77HashChains* chains, unsigned window_size,
                                       unsigned input_size);
void lz77_hash_chains_release(Lz77HashChains* chains);
/* Back to the freshly created state, in place. */
void lz77_hash_chains_reset(Lz77HashChains* chains);

/* Appends the symbols for in[start, end). Bytes before start are reachable
   when the chains still hold their positions; nothing at or beyond end is
   read. Errors: 60, 90 (window), 83 (append), 81, 86 (guards). */
unsigned lz77_tokenize(u32vector* out, Lz77HashChains* chains, const unsigned char* in,
                       unsigned start, unsigned end, unsigned window_size, unsigned min_match,
                       unsigned nice_match, unsigned lazy_matching);

/* The longest range lz77_tokenize_alone takes. */
constexpr unsigned kLz77AloneLimit = 1024;
/* Whether a range of `length` bytes can be tokenized alone under this
   window: the window is valid, and neither it nor the chain limit can bind
   inside the range. */
bool lz77_alone_fits(unsigned window_size, unsigned length);
/* The symbols lz77_tokenize appends for in[start, end) on chains just
   created or reset, found without any chains, for a range that
   lz77_alone_fits: a tiny image's row group pays neither for the chains'
   set-up nor for their upkeep. Errors: 83 (append), 86 (guard). */
unsigned lz77_tokenize_alone(u32vector* out, const unsigned char* in, unsigned start, unsigned end,
                             unsigned window_size, unsigned min_match, unsigned nice_match, unsigned lazy_matching);

/* length 3-258, distance 1-32768. 0 or 83. */
unsigned push_length_distance(u32vector* out, unsigned length, unsigned distance);

}  // namespace daxo

#endif
