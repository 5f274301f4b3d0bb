// libdaxo - median cut palette, refined, and error-diffused mapping.
//
// Colours are packed as 0xRRGGBBAA. The histogram comes from sorting every
// pixel's colour (a byte-wise radix sort) and counting runs, so it is in
// colour order; a box is a range of it, and a split reorders only its own
// range, by (channel, whole colour) with the same stable radix passes. The
// palette depends only on the histogram's content, never on how pixels were
// ordered. With at most 2^24 pixels a channel's sum stays below 2^32, its
// square below 2^64, and a sum of squared values below 2^40, so every figure
// is an exact 64-bit integer. Buffers come from malloc; the palette of at
// most 256 entries and its working tables live on the stack.
#include "color/quantize.h"

#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include "base/error_codes.h"
#include "base/malloc_ptr.h"

namespace daxo {
namespace {

struct Entry {
  uint32_t color;
  uint32_t count;
};

unsigned channel(uint32_t color, int c) { return (color >> (24 - 8 * c)) & 255; }

uint32_t pack(const unsigned char* p) {
  if (p[3] == 0) return 0;  // transparent: the RGB is never seen
  return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
}

template <class T>
T* allocate(size_t n) {
  return static_cast<T*>(malloc(n ? n * sizeof(T) : 1));
}

// One stable counting pass on the byte `key(x)` of each element, from `in`
// into `out`.
template <class T, class Key>
void radix_pass(const T* in, T* out, size_t n, Key key) {
  size_t start[257] = {0};
  for (size_t i = 0; i < n; ++i) ++start[key(in[i]) + 1];
  for (int b = 0; b < 256; ++b) start[b + 1] += start[b];
  for (size_t i = 0; i < n; ++i) out[start[key(in[i])]++] = in[i];
}

// Sorts n colours, using `tmp` of the same size; four passes end in `a`.
void sort_colors(uint32_t* a, uint32_t* tmp, size_t n) {
  for (int shift = 0; shift < 32; shift += 8) {
    radix_pass(a, tmp, n, [shift](uint32_t v) { return (v >> shift) & 255; });
    uint32_t* t = a;
    a = tmp;
    tmp = t;
  }
}

struct Box {
  size_t begin, end;
  uint64_t error;  // over its colours, count x squared distance to the mean (each channel's division rounded down)
  int widest;      // channel with the largest range; the first of equal ones
  bool splittable;
};

void measure(Box* box, const Entry* hist) {
  uint64_t n = 0, sum[4] = {0, 0, 0, 0}, squares[4] = {0, 0, 0, 0};
  unsigned lo[4] = {255, 255, 255, 255}, hi[4] = {0, 0, 0, 0};
  for (size_t i = box->begin; i < box->end; ++i) {
    n += hist[i].count;
    for (int c = 0; c < 4; ++c) {
      const unsigned v = channel(hist[i].color, c);
      sum[c] += uint64_t(v) * hist[i].count;
      squares[c] += uint64_t(v) * v * hist[i].count;
      if (v < lo[c]) lo[c] = v;
      if (v > hi[c]) hi[c] = v;
    }
  }
  box->error = 0;
  box->widest = 0;
  for (int c = 0; c < 4; ++c) {
    box->error += squares[c] - sum[c] * sum[c] / n;
    if (hi[c] - lo[c] > hi[box->widest] - lo[box->widest]) box->widest = c;
  }
  box->splittable = box->end - box->begin > 1;
}

// Splits at the weighted median of the widest channel; both halves keep at
// least one colour. The range is ordered by that channel and then by the
// whole colour: four stable passes on the colour's bytes, then one on the
// channel.
Box split(Box* box, Entry* hist, Entry* tmp) {
  const int c = box->widest;
  Entry* range = hist + box->begin;
  const size_t n = box->end - box->begin;
  Entry* a = range;
  Entry* b = tmp;
  for (int shift = 0; shift < 40; shift += 8) {
    if (shift < 32)
      radix_pass(a, b, n, [shift](const Entry& e) { return (e.color >> shift) & 255; });
    else
      radix_pass(a, b, n, [c](const Entry& e) { return channel(e.color, c); });
    Entry* t = a;
    a = b;
    b = t;
  }
  if (a != range) memcpy(range, a, n * sizeof(Entry));  // five passes end in tmp
  uint64_t total = 0;
  for (size_t i = box->begin; i < box->end; ++i) total += hist[i].count;
  uint64_t seen = 0;
  size_t at = box->begin + 1;
  for (size_t i = box->begin; i + 1 < box->end; ++i) {
    seen += hist[i].count;
    at = i + 1;
    if (2 * seen >= total) break;
  }
  Box upper{at, box->end, 0, 0, false};
  box->end = at;
  measure(box, hist);
  measure(&upper, hist);
  return upper;
}

unsigned distance(const int* a, const unsigned char* b) {
  unsigned d = 0;
  for (int c = 0; c < 4; ++c) {
    const int e = a[c] - b[c];
    d += unsigned(e * e);
  }
  return d;
}

// Nearest palette entry by squared distance over the four channels, of
// equally near ones the lowest index. The entries are searched in order of
// red (then index) outwards from the query's red; a side ends once its red
// difference alone exceeds the best distance found (an entry at exactly that
// distance may still be a lower index).
class Nearest {
 public:
  Nearest(const unsigned char* palette, unsigned entries) : palette_(palette), n_(entries) {
    // Counting sort on red, stable in index order.
    unsigned start[257] = {0};
    for (unsigned i = 0; i < n_; ++i) ++start[palette[4 * i] + 1];
    for (int r = 0; r < 256; ++r) start[r + 1] += start[r];
    for (unsigned i = 0; i < n_; ++i) order_[start[palette[4 * i]]++] = i;
  }

  unsigned find(const int* v) const {
    // The first position whose red is at least the query's.
    unsigned hi = 0, top = n_;
    while (hi < top) {
      const unsigned mid = hi + (top - hi) / 2;
      if (int(palette_[4 * order_[mid]]) < v[0])
        hi = mid + 1;
      else
        top = mid;
    }
    unsigned lo = hi;  // entries below lo and from hi on are still to be looked at
    unsigned best = 0, best_d = ~0u;
    bool down = lo > 0, up = hi < n_;
    while (down || up) {
      if (up) {
        const unsigned i = order_[hi];
        const int dr = int(palette_[4 * i]) - v[0];
        if (unsigned(dr * dr) > best_d) {
          up = false;
        } else {
          consider(i, v, &best, &best_d);
          up = ++hi < n_;
        }
      }
      if (down) {
        const unsigned i = order_[lo - 1];
        const int dr = v[0] - int(palette_[4 * i]);
        if (unsigned(dr * dr) > best_d) {
          down = false;
        } else {
          consider(i, v, &best, &best_d);
          down = --lo > 0;
        }
      }
    }
    return best;
  }

 private:
  void consider(unsigned i, const int* v, unsigned* best, unsigned* best_d) const {
    const unsigned d = distance(v, &palette_[4 * i]);
    if (d < *best_d || (d == *best_d && i < *best)) *best_d = d, *best = i;
  }

  const unsigned char* palette_;
  unsigned n_;
  unsigned order_[256];
};

// Each entry becomes the mean of the histogram colours nearest to it; an
// entry that no colour chose keeps its value.
void refine(QuantizedPalette* palette, const Entry* hist, size_t colors, int rounds) {
  const unsigned n = palette->entries;
  for (int r = 0; r < rounds; ++r) {
    uint64_t sums[5 * 256] = {0};
    const Nearest nearest(palette->rgba, n);
    for (size_t k = 0; k < colors; ++k) {
      const Entry& e = hist[k];
      const int v[4] = {int(channel(e.color, 0)), int(channel(e.color, 1)), int(channel(e.color, 2)),
                        int(channel(e.color, 3))};
      uint64_t* s = &sums[5 * nearest.find(v)];
      for (int c = 0; c < 4; ++c) s[c] += uint64_t(v[c]) * e.count;
      s[4] += e.count;
    }
    for (unsigned i = 0; i < n; ++i) {
      const uint64_t* s = &sums[5 * i];
      if (!s[4]) continue;
      for (int c = 0; c < 4; ++c) palette->rgba[4 * i + c] = static_cast<unsigned char>((s[c] + s[4] / 2) / s[4]);
    }
  }
}

bool median_cut(Entry* hist, size_t colors, unsigned max_colors, QuantizedPalette* palette) {
  MallocPtr<Entry> tmp(allocate<Entry>(colors));
  if (!tmp) return false;
  Box boxes[256];
  unsigned count = 1;
  boxes[0] = Box{0, colors, 0, 0, false};
  measure(&boxes[0], hist);
  while (count < max_colors) {
    Box* worst = nullptr;  // of equal errors the first box
    for (unsigned i = 0; i < count; ++i)
      if (boxes[i].splittable && (!worst || boxes[i].error > worst->error)) worst = &boxes[i];
    if (!worst) break;
    const Box upper = split(worst, hist, tmp.get());
    boxes[count++] = upper;
  }
  palette->entries = count;
  for (unsigned b = 0; b < count; ++b) {
    uint64_t n = 0, sum[4] = {0, 0, 0, 0};
    for (size_t i = boxes[b].begin; i < boxes[b].end; ++i) {
      n += hist[i].count;
      for (int c = 0; c < 4; ++c) sum[c] += uint64_t(channel(hist[i].color, c)) * hist[i].count;
    }
    for (int c = 0; c < 4; ++c) palette->rgba[4 * b + c] = static_cast<unsigned char>((sum[c] + n / 2) / n);
  }
  // Each round looks up every distinct colour; beyond this many the median
  // cut palette is kept as it is.
  const size_t kRefineColors = size_t(1) << 18;
  if (colors <= kRefineColors) refine(palette, hist, colors, 3);
  return true;
}

// Floyd-Steinberg over two rows of error in 1/16 units: 7 right, 3 below
// left, 5 below, 1 below right.
bool map_pixels(const unsigned char* rgba, unsigned w, unsigned h, const QuantizedPalette& palette,
                unsigned char* indices) {
  const size_t slots = 4 * (size_t(w) + 2);
  MallocPtr<int> rows(allocate<int>(2 * slots));
  if (!rows) return false;
  int* here = rows.get();
  int* below = here + slots;
  memset(here, 0, slots * sizeof(int));
  const Nearest nearest(palette.rgba, palette.entries);
  const int clear[4] = {0, 0, 0, 0};
  const unsigned char transparent = static_cast<unsigned char>(nearest.find(clear));
  for (unsigned y = 0; y < h; ++y) {
    memset(below, 0, slots * sizeof(int));
    for (unsigned x = 0; x < w; ++x) {
      const size_t i = size_t(y) * w + x;
      const unsigned char* p = &rgba[4 * i];
      int* err = &here[4 * (size_t(x) + 1)];
      if (p[3] == 0) {
        indices[i] = transparent;
        continue;
      }
      int v[4];
      for (int c = 0; c < 4; ++c) {
        const int s = p[c] + err[c] / 16;
        v[c] = s < 0 ? 0 : s > 255 ? 255 : s;
      }
      const unsigned char chosen = static_cast<unsigned char>(nearest.find(v));
      indices[i] = chosen;
      const unsigned char* e = &palette.rgba[4 * size_t(chosen)];
      for (int c = 0; c < 4; ++c) {
        const int d = v[c] - e[c];
        err[4 + c] += d * 7;
        below[4 * size_t(x) + c] += d * 3;
        below[4 * (size_t(x) + 1) + c] += d * 5;
        below[4 * (size_t(x) + 2) + c] += d;
      }
    }
    int* t = here;
    here = below;
    below = t;
  }
  return true;
}

// The index of `color` in the sorted distinct colours (it is there).
unsigned position(const Entry* hist, unsigned colors, uint32_t color) {
  unsigned lo = 0, hi = colors;
  while (hi - lo > 1) {
    const unsigned mid = lo + (hi - lo) / 2;
    if (hist[mid].color <= color)
      lo = mid;
    else
      hi = mid;
  }
  return lo;
}

}  // namespace

unsigned quantize_rgba(const unsigned char* rgba, unsigned w, unsigned h, unsigned max_colors,
                       QuantizedPalette* palette, unsigned char* indices) {
  const uint64_t pixels = uint64_t(w) * h;
  if (pixels > kQuantizeMaxPixels) return error_codes::kErrTooManyPixels;
  const size_t count = static_cast<size_t>(pixels);
  max_colors = max_colors < 1 ? 1 : max_colors > 256 ? 256 : max_colors;
  palette->entries = 0;
  if (count == 0) return 0;

  size_t colors = 0;
  MallocPtr<Entry> hist;
  {
    MallocPtr<uint32_t> keys(allocate<uint32_t>(count)), tmp(allocate<uint32_t>(count));
    if (!keys || !tmp) return error_codes::kErrAlloc;
    for (size_t i = 0; i < count; ++i) keys.get()[i] = pack(&rgba[4 * i]);
    sort_colors(keys.get(), tmp.get(), count);
    const uint32_t* k = keys.get();
    for (size_t i = 0; i < count; ++i) colors += i == 0 || k[i] != k[i - 1];
    hist.reset(allocate<Entry>(colors));
    if (!hist) return error_codes::kErrAlloc;
    Entry* e = hist.get();
    size_t filled = 0;
    for (size_t i = 0; i < count; ++i) {
      if (i == 0 || k[i] != k[i - 1]) e[filled++] = Entry{k[i], 0};
      ++e[filled - 1].count;
    }
  }

  if (colors <= max_colors) {
    // Entries in the order their colours first appear.
    unsigned order[256];
    for (unsigned i = 0; i < colors; ++i) order[i] = 256;
    for (size_t i = 0; i < count; ++i) {
      const uint32_t color = pack(&rgba[4 * i]);
      const unsigned at = position(hist.get(), unsigned(colors), color);
      if (order[at] == 256) {
        order[at] = palette->entries++;
        for (int c = 0; c < 4; ++c) palette->rgba[4 * order[at] + c] = static_cast<unsigned char>(channel(color, c));
      }
      indices[i] = static_cast<unsigned char>(order[at]);
    }
    return 0;
  }

  if (!median_cut(hist.get(), colors, max_colors, palette)) return error_codes::kErrAlloc;
  hist.reset();
  if (!map_pixels(rgba, w, h, *palette, indices)) return error_codes::kErrAlloc;
  return 0;
}

}  // namespace daxo
