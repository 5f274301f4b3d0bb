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

struct Lz77HashChains {
  int32_t* hash_head;            /* 65536: newest slot per hash, -1 none */
  uint16_t* prev_same_hash;      /* window: previous slot with the same hash; self ends */
  int32_t* slot_hash;            /* window: hash of the position in the slot, -1 none */
  int32_t* zero_run_head;        /* 259: newest slot per zero-run length, -1 none */
  uint16_t* prev_same_zero_run;  /* window: previous slot with the same zero run; self ends */
  uint16_t* slot_zero_run;       /* window: zero-run length of the position in the slot */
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
  uint16_t* touched_heads;       /* 65536: hash values whose head was set */
  uint32_t touched_count;
  uint32_t first_position;       /* first position inserted since the reset */
  unsigned scattered;            /* calls since the reset were not one range */
  unsigned window_size;          /* the window the arrays were built for, 0 when none */
  unsigned zero_run_skip;        /* 1 (as created): use the skip; 0: the plain walk, for tests */
};

/* 0 or 83. A window the matcher would refuse (0, above 32768, not a power of
   two) builds empty chains and succeeds, so that lz77_tokenize reports the
   window error (60, 90) at the point where it is used. */
unsigned lz77_hash_chains_create(Lz77HashChains* chains, unsigned window_size);
void lz77_hash_chains_release(Lz77HashChains* chains);
/* Back to the freshly created state, in place. */
void lz77_hash_chains_reset(Lz77HashChains* chains);

/* Appends the symbols for in[start, end). Bytes before start are reachable
   when the chains still hold their positions; nothing at or beyond end is
   read. Errors: 60, 90 (window), 83 (append), 81, 86 (guards). */
unsigned lz77_tokenize(u32vector* out, Lz77HashChains* chains, const unsigned char* in,
                       unsigned start, unsigned end, unsigned window_size, unsigned min_match,
                       unsigned nice_match, unsigned lazy_matching);

/* length 3-258, distance 1-32768. 0 or 83. */
unsigned push_length_distance(u32vector* out, unsigned length, unsigned distance);

#endif
