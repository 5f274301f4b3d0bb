// libdaxo - the smallest-output compressor of the container's variant 4
// stream (row groups on 4-byte boundaries, one shared Huffman code): a
// cost-model shortest-path parse of every group, the shared code rebuilt
// from the parse it gave and the parse run again under it.
//
// The stream is the one the hardware reads from the service's own writer:
// the same row-group word, group offsets, shared code description and one
// BTYPE 2 block per group; no distance exceeds the window and no match
// leaves its group, so every group still decodes alone.
#ifndef DAXO_STREAM_BEST_DEFLATE_H
#define DAXO_STREAM_BEST_DEFLATE_H

#include <stddef.h>
#include <stdint.h>

#include "base/ucvector.h"
#include "stream/deflate_constants.h"

namespace daxo {

/* Bits a symbol costs: a literal/length or distance symbol's code length
   (without extra bits). */
struct BestCosts {
  uint8_t litlen[kLitLenCodes];
  uint8_t distance[kDistanceCodes];
};

/* Candidate matches of consecutive positions, as the parser finds them:
   counts[i] entries for position i, one after another in `pairs`, each
   length << 16 | distance - 1, lengths ascending, each the nearest distance
   found for a length no nearer match reaches. They depend on the bytes
   alone, not on the costs, so one search serves every round. */
struct BestMatches {
  BestMatches() = default;
  ~BestMatches();
  BestMatches(const BestMatches&) = delete;
  BestMatches& operator=(const BestMatches&) = delete;
  /* Room for `more` entries; false: out of memory. */
  bool reserve(size_t more);

  uint32_t* pairs = nullptr;
  size_t size = 0, capacity = 0;
};

enum class BestFind { kDone, kOverLimit, kOutOfMemory };

/* The hash chains, match lists and cost arrays of the parse, sized once for
   the longest range it will see. */
class BestParser {
 public:
  BestParser() = default;
  ~BestParser();
  BestParser(const BestParser&) = delete;
  BestParser& operator=(const BestParser&) = delete;

  /* false: out of memory. window: the longest distance, 1 to 32768. */
  bool init(uint32_t longest_range, uint32_t window);
  void set_costs(const BestCosts& costs);
  /* The candidates of every position of [in, in + n) coded alone,
     following at most `depth` chain links per position: counts[0..n) and
     entries appended to *found, kDone. kOverLimit when *found would pass
     `limit` entries, kOutOfMemory when it cannot grow: *found then holds
     what it held before. n <= longest_range. */
  BestFind find(const unsigned char* in, uint32_t n, unsigned depth, uint8_t* counts, BestMatches* found,
                size_t limit);
  /* Shortest path through [in, in + n) under the costs, over the
     candidates find() gave for it: returns its cost in bits (symbols and
     extra bits, the end of block excluded). With `tokens` set it also
     stores the path there, 16-bit entries: a literal as itself, a match as
     0x8000 + length - 3 followed by distance - 1 (at most 2 n entries);
     *token_count receives how many. */
  uint64_t shortest(const unsigned char* in, uint32_t n, const uint8_t* counts, const uint32_t* pairs,
                    uint16_t* tokens, uint32_t* token_count);
  /* The same range parsed the default writer's way (longest match, nearest
     distance, one step of lazy evaluation), costs unused: the seed of the
     first code. Returns the entries stored in `tokens`. */
  uint32_t lazy(const unsigned char* in, uint32_t n, const uint8_t* counts, const uint32_t* pairs,
                uint16_t* tokens);
  /* find() and shortest() in one, without tokens, on the parser's own
     list: the bits of [in, in + n), or false when memory ran out. */
  bool cost_of(const unsigned char* in, uint32_t n, unsigned depth, uint64_t* bits);

 private:
  void start_range(uint32_t n);
  void insert(const unsigned char* in, uint32_t i);

  uint32_t* head_ = nullptr;   // hash -> newest position + epoch_
  uint32_t* prev_ = nullptr;   // position -> the previous one of its hash + epoch_
  uint32_t* cost_ = nullptr;   // bits to reach each position
  uint32_t* step_ = nullptr;   // how each position is reached: length << 16 | distance - 1
  uint8_t* counts_ = nullptr;  // cost_of's candidates per position
  BestMatches own_;            // cost_of's candidates
  uint32_t longest_ = 0;
  uint32_t window_ = 0;
  uint32_t epoch_ = 0;         // chain entries below it belong to earlier ranges
  uint32_t length_cost_[259] = {0};
  uint32_t literal_cost_[256] = {0};
  uint32_t* distance_cost_ = nullptr;  // window + 1 entries
};

/* Where the stream sits and how it is cut. */
struct BestLayout {
  uint32_t rows_per_group = 0;  // r of the row-group word
  uint32_t group_bytes = 0;     // input bytes of every group but the last
  uint32_t window = 0;          // longest distance, 1 to 32768
  uint32_t stream_at = 0;       // container offset of the stream's first byte (16 + palette bytes)
};

/* Candidate entries a stream keeps across its rounds: 4 bytes each, 128 MiB
   in all; the groups past them are searched again every round. */
constexpr size_t kBestCachedPairs = size_t(1) << 25;

/* Appends the variant 4 stream of `in` (row-group word, offset table, shared
   code description, one block per group, Adler-32) to *out, the smallest of
   at most `rounds` rounds (parse, code from it). The candidates come from at
   most `depth` chain links a position, found once for all the rounds as far
   as `cached_pairs` entries hold them. `start` (may be null: the first round
   parses the default writer's way) seeds the first parse's costs; *final
   (may be null) receives the costs of the code written. 0 or an error code
   (83 for memory, 64/80/55 from the code builder, 60 for a layout that
   cannot describe the input). */
unsigned best_container_stream(ucvector* out, const unsigned char* in, uint32_t length, const BestLayout& layout,
                               unsigned depth, unsigned rounds, const BestCosts* start, BestCosts* final,
                               size_t cached_pairs = kBestCachedPairs);

}  // namespace daxo

#endif
