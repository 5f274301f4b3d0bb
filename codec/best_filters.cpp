// libdaxo - the best effort's filter choice.
//
// Matches never leave a row group, so a group's filter types change only
// that group's bytes: each group is settled alone. The ways tried: each of
// the five types on every row; per row, the type whose bytes cost the
// fewest literal bits under the current code; the types the default writer
// chose (`given`). The cheapest by trial parse is then improved row by row
// (each other type on one row, the rest held).
//
// Neighbouring groups of an image tend to want the same: a way that has
// lost kQuietGroups groups in a row, and the row-by-row pass once it has
// saved under 1 / kWorthwhile of the bits that many times, run on every
// kProbeEvery-th group only (each way on a group of its own), until they win
// or pay again. On a photograph that leaves two or three trials a group.
#include "codec/best_filters.h"

#include <stdlib.h>
#include <string.h>

#include "base/error_codes.h"
#include "base/malloc_ptr.h"
#include "codec/filters.h"

namespace daxo {

namespace {

constexpr unsigned kFilterTypes = 5;
constexpr unsigned kWays = kFilterTypes + 2;
constexpr unsigned char kUp = 2, kPaeth = 4;
constexpr unsigned kQuietGroups = 3;
constexpr unsigned kProbeEvery = 8;
constexpr uint64_t kWorthwhile = 256;

// Whether a trial that lost `losses` times in a row runs on group g; `slot`
// spreads the probes of different trials over different groups.
bool due(unsigned losses, uint32_t g, unsigned slot) {
  return losses < kQuietGroups || (g + slot) % kProbeEvery == 0;
}

struct Group {
  const unsigned char* raw;  // the group's first raw row
  uint32_t rows;
  uint32_t line;             // 1 + row_bytes
};

void filter_row(unsigned char* out, const Group& g, const BestRows& r, uint32_t y, unsigned char type) {
  out[0] = type;
  const unsigned char* row = g.raw + size_t(y) * r.row_bytes;
  filter_one_row(out + 1, row, y ? row - r.row_bytes : nullptr, r.row_bytes, r.bytewidth, type);
}

uint64_t literal_bits(const unsigned char* line, uint32_t length, const BestCosts& costs) {
  uint64_t bits = 0;
  for (uint32_t i = 0; i < length; ++i) bits += costs.litlen[line[i]];
  return bits;
}

}  // namespace

unsigned best_filter_scanlines(unsigned char* out, const unsigned char* raw, const BestRows& r,
                               const BestCosts& costs, const unsigned char* given) {
  const uint32_t line = r.row_bytes + 1;
  const uint32_t group_rows = r.group_rows && r.group_rows < r.height ? r.group_rows : r.height;
  if (!r.height || !group_rows) return 0;
  const size_t group_bytes = size_t(group_rows) * line;
  BestParser parser;
  if (!parser.init(static_cast<uint32_t>(group_bytes), r.window)) return kErrAlloc;
  parser.set_costs(costs);
  MallocPtr<unsigned char> trial(static_cast<unsigned char*>(malloc(group_bytes + 1)));
  MallocPtr<unsigned char> types(static_cast<unsigned char*>(malloc(group_rows + 1)));
  if (!trial || !types) return kErrAlloc;

  unsigned losses[kWays + 1] = {0};  // the ways', then the row-by-row pass's
  unsigned last_winner = 0;
  for (uint32_t y0 = 0, group = 0; y0 < r.height; y0 += group_rows, ++group) {
    Group g{raw + size_t(y0) * r.row_bytes, r.height - y0 < group_rows ? r.height - y0 : group_rows, line};
    const uint32_t n = g.rows * line;
    unsigned char* best = out + size_t(y0) * line;
    uint64_t best_bits = ~uint64_t(0);
    unsigned winner = last_winner;
    for (unsigned way = 0; way < kWays; ++way) {
      if (way == kFilterTypes + 1 && !given) break;
      if (way != last_winner && !due(losses[way], group, way)) continue;
      for (uint32_t y = 0; y < g.rows; ++y) {
        unsigned char* at = trial.get() + size_t(y) * line;
        if (way < kFilterTypes) {
          filter_row(at, g, r, y, static_cast<unsigned char>(way));
        } else if (way == kFilterTypes) {
          uint64_t fewest = ~uint64_t(0);
          unsigned char chosen = 0;
          for (unsigned char t = 0; t < kFilterTypes; ++t) {
            filter_row(at, g, r, y, t);
            const uint64_t bits = literal_bits(at, line, costs);
            if (bits < fewest) fewest = bits, chosen = t;
          }
          filter_row(at, g, r, y, chosen);
        } else {
          const unsigned char t = given[(size_t(y0) + y) * line];
          filter_row(at, g, r, y, t < kFilterTypes ? t : 0);
        }
      }
      uint64_t bits = 0;
      if (!parser.cost_of(trial.get(), n, kBestTrialDepth, &bits)) return kErrAlloc;
      ++losses[way];
      if (bits < best_bits) {
        best_bits = bits;
        winner = way;
        memcpy(best, trial.get(), n);
      }
    }
    losses[winner] = 0;
    last_winner = winner;
    // Row by row from the best way: another type on one row, the others
    // held. A group's first row has a zero row above, where Up is None and
    // Paeth is Sub.
    for (uint32_t y = 0; y < g.rows; ++y) types.get()[y] = best[size_t(y) * line];
    memcpy(trial.get(), best, n);
    const bool refine = due(losses[kWays], group, kWays);
    const uint64_t before = best_bits;
    for (uint32_t y = 0; y < g.rows && refine; ++y) {
      unsigned char* at = trial.get() + size_t(y) * line;
      for (unsigned char t = 0; t < kFilterTypes; ++t) {
        if (t == types.get()[y] || (y == 0 && (t == kUp || t == kPaeth))) continue;
        filter_row(at, g, r, y, t);
        uint64_t bits = 0;
        if (!parser.cost_of(trial.get(), n, kBestTrialDepth, &bits)) return kErrAlloc;
        if (bits < best_bits) {
          best_bits = bits;
          types.get()[y] = t;
        }
      }
      filter_row(at, g, r, y, types.get()[y]);
    }
    if (refine) losses[kWays] = before - best_bits > before / kWorthwhile ? 0 : losses[kWays] + 1;
    memcpy(best, trial.get(), n);
  }
  return 0;
}

}  // namespace daxo
