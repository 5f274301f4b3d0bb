// libdaxo - median cut palette, refined, and error-diffused mapping.
//
// Colours are packed as 0xRRGGBBAA in a histogram; a box is a range of that
// histogram's entries, so a split only reorders its own range. With at most
// 2^24 pixels a channel's sum stays below 2^32, its square below 2^64, and a
// sum of squared values below 2^40, so every figure is an exact 64-bit
// integer.
#include "color/quantize.h"

#include <stdint.h>

#include <algorithm>
#include <new>
#include <unordered_map>

#include "base/error_codes.h"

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

struct Box {
  size_t begin, end;
  uint64_t error;  // over its colours, count x squared distance to the mean (each channel's division rounded down)
  int widest;      // channel with the largest range; the first of equal ones
  bool splittable;
};

void measure(Box* box, const std::vector<Entry>& hist) {
  uint64_t n = 0, sum[4] = {0, 0, 0, 0}, squares[4] = {0, 0, 0, 0};
  unsigned lo[4] = {255, 255, 255, 255}, hi[4] = {0, 0, 0, 0};
  for (size_t i = box->begin; i < box->end; ++i) {
    n += hist[i].count;
    for (int c = 0; c < 4; ++c) {
      const unsigned v = channel(hist[i].color, c);
      sum[c] += uint64_t(v) * hist[i].count;
      squares[c] += uint64_t(v) * v * hist[i].count;
      lo[c] = std::min(lo[c], v);
      hi[c] = std::max(hi[c], v);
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
// least one colour. Colours equal on that channel are ordered by the whole
// colour, so the order (and the split) is one and the same however the sort
// is carried out.
Box split(Box* box, std::vector<Entry>& hist) {
  const int c = box->widest;
  std::sort(hist.begin() + std::ptrdiff_t(box->begin), hist.begin() + std::ptrdiff_t(box->end),
            [c](const Entry& a, const Entry& b) {
              const unsigned ca = channel(a.color, c), cb = channel(b.color, c);
              return ca != cb ? ca < cb : a.color < b.color;
            });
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
// red outwards from the query's red; a side ends once its red difference
// alone exceeds the best distance found (an entry at exactly that distance
// may still be a lower index).
class Nearest {
 public:
  explicit Nearest(const std::vector<unsigned char>& palette) : palette_(palette) {
    for (size_t i = 0; i < palette.size() / 4; ++i) order_.push_back(i);
    std::sort(order_.begin(), order_.end(), [&](size_t a, size_t b) {
      return palette[4 * a] != palette[4 * b] ? palette[4 * a] < palette[4 * b] : a < b;
    });
  }

  size_t find(const int* v) const {
    const size_t n = order_.size();
    size_t hi = std::lower_bound(order_.begin(), order_.end(), v[0],
                                 [&](size_t i, int red) { return int(palette_[4 * i]) < red; }) -
                order_.begin();
    size_t lo = hi;  // entries below lo and from hi on are still to be looked at
    size_t best = 0;
    unsigned best_d = ~0u;
    bool down = lo > 0, up = hi < n;
    while (down || up) {
      if (up) {
        const size_t i = order_[hi];
        const int dr = int(palette_[4 * i]) - v[0];
        if (unsigned(dr * dr) > best_d) {
          up = false;
        } else {
          consider(i, v, &best, &best_d);
          up = ++hi < n;
        }
      }
      if (down) {
        const size_t i = order_[lo - 1];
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
  void consider(size_t i, const int* v, size_t* best, unsigned* best_d) const {
    const unsigned d = distance(v, &palette_[4 * i]);
    if (d < *best_d || (d == *best_d && i < *best)) *best_d = d, *best = i;
  }

  const std::vector<unsigned char>& palette_;
  std::vector<size_t> order_;
};

// Each entry becomes the mean of the histogram colours nearest to it; an
// entry that no colour chose keeps its value.
void refine(std::vector<unsigned char>& palette, const std::vector<Entry>& hist, int rounds) {
  const size_t n = palette.size() / 4;
  for (int r = 0; r < rounds; ++r) {
    std::vector<uint64_t> sums(5 * n, 0);
    const Nearest nearest(palette);
    for (const Entry& e : hist) {
      const int v[4] = {int(channel(e.color, 0)), int(channel(e.color, 1)), int(channel(e.color, 2)),
                        int(channel(e.color, 3))};
      uint64_t* s = &sums[5 * nearest.find(v)];
      for (int c = 0; c < 4; ++c) s[c] += uint64_t(v[c]) * e.count;
      s[4] += e.count;
    }
    for (size_t i = 0; i < n; ++i) {
      const uint64_t* s = &sums[5 * i];
      if (!s[4]) continue;
      for (int c = 0; c < 4; ++c) palette[4 * i + c] = static_cast<unsigned char>((s[c] + s[4] / 2) / s[4]);
    }
  }
}

std::vector<unsigned char> median_cut(std::vector<Entry> hist, unsigned max_colors) {
  std::vector<Box> boxes;
  Box all{0, hist.size(), 0, 0, false};
  measure(&all, hist);
  boxes.push_back(all);
  while (boxes.size() < max_colors) {
    Box* worst = nullptr;  // of equal errors the first box
    for (Box& b : boxes)
      if (b.splittable && (!worst || b.error > worst->error)) worst = &b;
    if (!worst) break;
    Box upper = split(worst, hist);
    boxes.push_back(upper);
  }
  std::vector<unsigned char> palette;
  for (const Box& b : boxes) {
    uint64_t n = 0, sum[4] = {0, 0, 0, 0};
    for (size_t i = b.begin; i < b.end; ++i) {
      n += hist[i].count;
      for (int c = 0; c < 4; ++c) sum[c] += uint64_t(channel(hist[i].color, c)) * hist[i].count;
    }
    for (int c = 0; c < 4; ++c) palette.push_back(static_cast<unsigned char>((sum[c] + n / 2) / n));
  }
  // Each round looks up every distinct colour; beyond this many the median
  // cut palette is kept as it is.
  const size_t kRefineColors = size_t(1) << 18;
  if (hist.size() <= kRefineColors) refine(palette, hist, 3);
  return palette;
}

void quantize(const unsigned char* rgba, unsigned w, unsigned h, unsigned max_colors, Quantized* q) {
  const size_t count = size_t(w) * h;
  max_colors = std::max(1u, std::min(max_colors, 256u));
  q->palette.clear();
  q->indices.assign(count, 0);

  std::unordered_map<uint32_t, uint32_t> seen;  // colour -> count; looked up only, never walked
  std::vector<uint32_t> order;                  // first appearance
  for (size_t i = 0; i < count; ++i) {
    const uint32_t c = pack(&rgba[4 * i]);
    auto it = seen.find(c);
    if (it == seen.end()) {
      seen.emplace(c, 1);
      order.push_back(c);
    } else {
      ++it->second;
    }
  }

  if (order.size() <= max_colors) {
    std::unordered_map<uint32_t, unsigned char> index;
    for (size_t i = 0; i < order.size(); ++i) {
      index[order[i]] = static_cast<unsigned char>(i);
      for (int c = 0; c < 4; ++c) q->palette.push_back(static_cast<unsigned char>(channel(order[i], c)));
    }
    for (size_t i = 0; i < count; ++i) q->indices[i] = index[pack(&rgba[4 * i])];
    return;
  }

  std::vector<Entry> hist;
  hist.reserve(order.size());
  for (uint32_t c : order) hist.push_back({c, seen[c]});
  q->palette = median_cut(std::move(hist), max_colors);

  // Floyd-Steinberg over two rows of error in 1/16 units: 7 right, 3 below
  // left, 5 below, 1 below right.
  std::vector<int> here(4 * (size_t(w) + 2), 0), below(4 * (size_t(w) + 2), 0);
  const Nearest nearest(q->palette);
  const int clear[4] = {0, 0, 0, 0};
  const unsigned char transparent = static_cast<unsigned char>(nearest.find(clear));
  for (unsigned y = 0; y < h; ++y) {
    std::fill(below.begin(), below.end(), 0);
    for (unsigned x = 0; x < w; ++x) {
      const size_t i = size_t(y) * w + x;
      const unsigned char* p = &rgba[4 * i];
      int* err = &here[4 * (size_t(x) + 1)];
      if (p[3] == 0) {
        q->indices[i] = transparent;
        continue;
      }
      int v[4];
      for (int c = 0; c < 4; ++c) v[c] = std::max(0, std::min(255, p[c] + err[c] / 16));
      const unsigned char chosen = static_cast<unsigned char>(nearest.find(v));
      q->indices[i] = chosen;
      const unsigned char* e = &q->palette[4 * size_t(chosen)];
      for (int c = 0; c < 4; ++c) {
        const int d = v[c] - e[c];
        err[4 + c] += d * 7;
        below[4 * size_t(x) + c] += d * 3;
        below[4 * (size_t(x) + 1) + c] += d * 5;
        below[4 * (size_t(x) + 2) + c] += d;
      }
    }
    std::swap(here, below);
  }
}

}  // namespace

unsigned quantize_rgba(const unsigned char* rgba, unsigned w, unsigned h, unsigned max_colors, Quantized* out) {
  if (uint64_t(w) * h > kQuantizeMaxPixels) return error_codes::kErrTooManyPixels;
  try {
    quantize(rgba, w, h, max_colors, out);
  } catch (const std::bad_alloc&) {
    return error_codes::kErrAlloc;
  }
  return 0;
}

}  // namespace daxo
