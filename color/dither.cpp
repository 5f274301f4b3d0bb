// libdaxo - the three dithers to RGB565 by displayed level.
//
// Floyd-Steinberg works in 1/256 of a level: a pixel's wanted value is
// 256 x its 8-bit value plus what its neighbours passed on, at most a few
// thousand either way, so 32-bit integers hold every sum. The shares of an
// error are rounded to the unit and the last neighbour takes what the others
// left, so the shares add up to the error exactly and nothing is lost to
// division. Two rows of carried error are kept, three channels a column.
#include "color/dither.h"

#include <stdlib.h>
#include <string.h>

#include "base/error_codes.h"

namespace daxo {
namespace {

constexpr int32_t kUnit = 256;  // fixed-point steps of one 8-bit level

struct Panel {
  PanelChannel channel[3];
  explicit Panel(PanelExpand expand)
      : channel{PanelChannel(5, expand), PanelChannel(6, expand), PanelChannel(5, expand)} {}
};

uint16_t pack(const unsigned* code) { return static_cast<uint16_t>(code[0] << 11 | code[1] << 5 | code[2]); }

// The 8 x 8 Bayer matrix, 0-63: each level of the recursion puts the next
// two bits (x ^ y, y) below the ones before, so (0,0) 0, (1,0) 32, (0,1) 48,
// (1,1) 16 and every 2 x 2, 4 x 4 block takes evenly spread ranks.
unsigned bayer8(unsigned x, unsigned y) {
  const unsigned d = x ^ y;
  return (d & 1) << 5 | (y & 1) << 4 | (d & 2) << 2 | (y & 2) << 1 | (d & 4) >> 1 | (y & 4) >> 2;
}

// Of the levels below and above v, the upper one where 64 f / d exceeds the
// rank plus one half (f: v above the lower level, d: the gap), so the upper
// level takes round(64 f / d) of the 64 positions.
unsigned ordered_code(const PanelChannel& ch, unsigned v, unsigned rank) {
  const unsigned c = ch.floor[v];
  if (c + 1 >= ch.codes) return c;
  const unsigned f = v - ch.level[c], d = unsigned(ch.level[c + 1] - ch.level[c]);
  return 128 * f > (2 * rank + 1) * d ? c + 1 : c;
}

// Floor of a / b for b > 0, written out so it does not depend on how a
// negative quotient is rounded.
inline int32_t floor_div(int32_t a, int32_t b) { return a >= 0 ? a / b : -((-a + b - 1) / b); }

// The code nearest to a wanted value in units, already within the levels.
unsigned nearest_code(const PanelChannel& ch, int32_t wanted) {
  const unsigned c = ch.floor[wanted / kUnit];
  if (c + 1 >= ch.codes) return c;
  const int32_t below = wanted - kUnit * ch.level[c], above = kUnit * ch.level[c + 1] - wanted;
  if (below != above) return below < above ? c : c + 1;
  return c % 2 == 0 ? c : c + 1;
}

unsigned floyd_steinberg(const unsigned char* pixels, unsigned channels, unsigned w, unsigned h, const Panel& panel,
                         uint16_t* out) {
  // Row buffers with one spare column either side, so below left of column 0
  // and right of the last column have a slot (they are never read).
  const size_t slots = size_t(w) + 2;
  if (slots < 2 || slots > SIZE_MAX / (6 * sizeof(int32_t))) return error_codes::kErrAlloc;
  int32_t* rows = static_cast<int32_t*>(calloc(2 * 3 * slots, sizeof(int32_t)));
  if (!rows) return error_codes::kErrAlloc;
  int32_t* here = rows;
  int32_t* below = rows + 3 * slots;
  int32_t top[3];
  for (int k = 0; k < 3; ++k) top[k] = kUnit * panel.channel[k].level[panel.channel[k].codes - 1];

  for (unsigned y = 0; y < h; ++y) {
    const bool has_below = y + 1 < h;
    for (unsigned x = 0; x < w; ++x) {
      const unsigned char* p = pixels + (size_t(y) * w + x) * channels;
      int32_t* acc = here + 3 * (size_t(x) + 1);
      unsigned code[3];
      if (channels == 4 && p[3] == 0) {
        for (int k = 0; k < 3; ++k) code[k] = panel.channel[k].nearest(p[k]);
        out[size_t(y) * w + x] = pack(code);
        continue;
      }
      // Neighbours that exist: right, below left, below, below right.
      const int32_t weight[4] = {x + 1 < w ? 7 : 0, has_below && x > 0 ? 3 : 0, has_below ? 5 : 0,
                                 has_below && x + 1 < w ? 1 : 0};
      const int32_t total = weight[0] + weight[1] + weight[2] + weight[3];
      int32_t* target[4] = {acc + 3, below + 3 * size_t(x), below + 3 * (size_t(x) + 1),
                            below + 3 * (size_t(x) + 2)};
      for (int k = 0; k < 3; ++k) {
        const PanelChannel& ch = panel.channel[k];
        int32_t wanted = kUnit * p[k] + acc[k];
        wanted = wanted < 0 ? 0 : wanted > top[k] ? top[k] : wanted;
        code[k] = nearest_code(ch, wanted);
        const int32_t error = wanted - kUnit * ch.level[code[k]];
        if (total == 16) {
          // All four neighbours (the common case): the same shares, with a
          // divisor the compiler knows.
          const int32_t right = floor_div(14 * error + 16, 32), below_left = floor_div(6 * error + 16, 32),
                        under = floor_div(10 * error + 16, 32);
          target[0][k] += right;
          target[1][k] += below_left;
          target[2][k] += under;
          target[3][k] += error - right - below_left - under;
          continue;
        }
        int32_t left = error;
        int last = -1;
        for (int n = 0; n < 4; ++n) {
          if (!weight[n]) continue;
          if (last >= 0) {
            const int32_t share = floor_div(2 * weight[last] * error + total, 2 * total);
            target[last][k] += share;
            left -= share;
          }
          last = n;
        }
        if (last >= 0) target[last][k] += left;
      }
      out[size_t(y) * w + x] = pack(code);
    }
    int32_t* swap = here;
    here = below;
    below = swap;
    memset(below, 0, 3 * slots * sizeof(int32_t));
  }
  free(rows);
  return 0;
}

}  // namespace

unsigned dither_rgb565(const unsigned char* pixels, unsigned channels, unsigned w, unsigned h, DitherMode mode,
                       PanelExpand expand, uint16_t* out) {
  const Panel panel(expand);
  if (mode == DitherMode::kFloydSteinberg) return floyd_steinberg(pixels, channels, w, h, panel, out);
  for (unsigned y = 0; y < h; ++y) {
    for (unsigned x = 0; x < w; ++x) {
      const unsigned char* p = pixels + (size_t(y) * w + x) * channels;
      unsigned code[3];
      if (mode == DitherMode::kNone) {
        for (int k = 0; k < 3; ++k) code[k] = panel.channel[k].nearest(p[k]);
      } else {
        const unsigned rank = bayer8(x & 7, y & 7);
        for (int k = 0; k < 3; ++k) code[k] = ordered_code(panel.channel[k], p[k], rank);
      }
      out[size_t(y) * w + x] = pack(code);
    }
  }
  return 0;
}

}  // namespace daxo
