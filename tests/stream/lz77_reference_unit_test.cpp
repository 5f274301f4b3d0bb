// The matcher against a plain walk of its rules, written here with none of
// its shortcuts: the six chain arrays as plain arrays, every candidate
// compared from its known prefix byte by byte, every stop rule taken
// literally (a self-linked zero-run chain end is visited again until the
// chain limit runs out). Both run over the same ranges from the same chain
// state, on scanline-like data and on inputs made to stress the walk: long
// zero runs, zero runs of every length, long repeats, periodic data, other
// triples of hash 0, and matches across the window's wrap; as one call, as
// consecutive calls on carried chains, and with resets between the calls as
// row groups make them; with chains made for any input and for one input.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "stream/deflate_constants.h"
#include "stream/huffman.h"
#include "stream/lz77.h"
#include "base/u32vector.h"

using namespace daxo;

namespace {

using Bytes = std::vector<unsigned char>;
using Symbols = std::vector<unsigned>;

struct Settings {
  unsigned window, min_match, nice_match, lazy;
};

// The chains exactly as described: reset means every field back to its
// initial value.
struct PlainChains {
  unsigned window;
  std::vector<int32_t> hash_head, slot_hash, zero_run_head;
  std::vector<uint16_t> prev_same_hash, prev_same_zero_run, slot_zero_run;

  explicit PlainChains(unsigned w) : window(w) { reset(); }
  void reset() {
    hash_head.assign(65536, -1);
    zero_run_head.assign(259, -1);
    slot_hash.assign(window, -1);
    slot_zero_run.assign(window, 0);
    prev_same_hash.resize(window);
    prev_same_zero_run.resize(window);
    for (unsigned i = 0; i < window; ++i) prev_same_hash[i] = prev_same_zero_run[i] = static_cast<uint16_t>(i);
  }
};

unsigned plain_hash(const Bytes& b, unsigned p, unsigned e) {
  if (p + 2 < e) return b[p] ^ (unsigned(b[p + 1]) << 4) ^ (unsigned(b[p + 2]) << 8);
  if (p >= e) return 0;
  unsigned h = 0;
  for (unsigned i = 0; p + i < e; ++i) h ^= unsigned(b[p + i]) << (8 * i);
  return h & 0xFFFF;
}

unsigned plain_zero_run(const Bytes& b, unsigned p, unsigned e, unsigned h, unsigned z) {
  if (h != 0) return 0;
  if (z == 0) {
    unsigned n = 0;
    while (n < 258 && p + n < e && b[p + n] == 0) ++n;
    return n;
  }
  if (p + z > e || b[p + z - 1] != 0) return z - 1;
  return z;
}

void plain_insert(PlainChains& c, unsigned slot, unsigned h, unsigned z) {
  c.slot_hash[slot] = static_cast<int32_t>(h);
  if (c.hash_head[h] != -1) c.prev_same_hash[slot] = static_cast<uint16_t>(c.hash_head[h]);
  c.hash_head[h] = static_cast<int32_t>(slot);
  c.slot_zero_run[slot] = static_cast<uint16_t>(z);
  if (c.zero_run_head[z] != -1) c.prev_same_zero_run[slot] = static_cast<uint16_t>(c.zero_run_head[z]);
  c.zero_run_head[z] = static_cast<int32_t>(slot);
}

// Largest index whose base does not exceed the value, by a linear search.
unsigned plain_index(const unsigned* bases, unsigned count, unsigned value) {
  unsigned i = 0;
  while (i + 1 < count && bases[i + 1] <= value) ++i;
  return i;
}

void plain_push_match(Symbols& out, unsigned length, unsigned distance) {
  const unsigned li = plain_index(kLengthBase, 29, length), di = plain_index(kDistanceBase, 30, distance);
  out.insert(out.end(), {257 + li, length - kLengthBase[li], di, distance - kDistanceBase[di]});
}

unsigned plain_tokenize(Symbols& out, PlainChains& c, const Bytes& b, unsigned start, unsigned end,
                        const Settings& s) {
  const unsigned w = s.window;
  const unsigned nice = s.nice_match > 258 ? 258 : s.nice_match;
  const unsigned chain_limit = w >= 8192 ? w : w / 8;
  const unsigned lazy_limit = w >= 8192 ? 258 : 64;
  unsigned z = 0;
  bool pending = false;
  unsigned pending_length = 0, pending_distance = 0;
  for (unsigned p = start; p < end; ++p) {
    unsigned slot = p % w;
    unsigned h = plain_hash(b, p, end);
    z = plain_zero_run(b, p, end, h, z);
    plain_insert(c, slot, h, z);

    unsigned best = 0, best_distance = 0;
    unsigned cand = c.prev_same_hash[slot];
    const unsigned limit = end < p + 258 ? end : p + 258;
    unsigned previous = 0;
    for (unsigned steps = 0;;) {
      if (steps == chain_limit) break;
      ++steps;
      const unsigned d = cand <= slot ? slot - cand : slot - cand + w;
      if (d < previous) break;
      previous = d;
      if (d > 0) {
        unsigned q = p;
        if (z >= 3) q += std::min<unsigned>(c.slot_zero_run[cand], z);
        while (q < limit && b[q] == b[q - d]) ++q;
        if (q - p > best) {
          best = q - p;
          best_distance = d;
          if (best >= nice) break;
        }
      }
      if (c.prev_same_hash[cand] == cand) break;
      if (z >= 3 && best > z) {
        cand = c.prev_same_zero_run[cand];
        if (c.slot_zero_run[cand] != z) break;
      } else {
        cand = c.prev_same_hash[cand];
        if (c.slot_hash[cand] != static_cast<int32_t>(h)) break;
      }
    }

    if (s.lazy) {
      if (!pending && best >= 3 && best <= lazy_limit && best < 258) {
        pending = true;
        pending_length = best;
        pending_distance = best_distance;
        continue;
      }
      if (pending) {
        pending = false;
        if (p == 0) return 81;
        if (best > pending_length + 1) {
          out.push_back(b[p - 1]);
        } else {
          best = pending_length;
          best_distance = pending_distance;
          c.hash_head[h] = -1;
          c.zero_run_head[z] = -1;
          --p;
        }
      }
    }
    if (best >= 3 && best_distance > w) return 86;
    if (best < 3 || best < s.min_match || (best == 3 && best_distance > 4096)) {
      out.push_back(b[p]);
    } else {
      plain_push_match(out, best, best_distance);
      for (unsigned i = 1; i < best; ++i) {
        ++p;
        slot = p % w;
        h = plain_hash(b, p, end);
        z = plain_zero_run(b, p, end, h, z);
        plain_insert(c, slot, h, z);
      }
    }
  }
  return 0;
}

// How the calls cut the input.
enum class Cut { kOneCall, kCarried, kReset };

struct Walk {
  Symbols symbols;
  unsigned error = 0;
};

std::vector<unsigned> piece_ends(unsigned size, unsigned piece) {
  std::vector<unsigned> ends;
  for (unsigned start = 0; start < size; start += piece) ends.push_back(size - start < piece ? size : start + piece);
  if (ends.empty()) ends.push_back(0);
  return ends;
}

Walk run_plain(const Bytes& in, const Settings& s, Cut cut, unsigned piece) {
  PlainChains chains(s.window);
  Walk r;
  unsigned start = 0;
  for (unsigned end : piece_ends(static_cast<unsigned>(in.size()), cut == Cut::kOneCall ? 0xFFFFFFFFu : piece)) {
    if (cut == Cut::kReset) chains.reset();
    r.error = plain_tokenize(r.symbols, chains, in, start, end, s);
    if (r.error) break;
    start = end;
  }
  return r;
}

Walk run_matcher(const Bytes& in, const Settings& s, Cut cut, unsigned piece, bool sized) {
  Lz77HashChains chains;
  const unsigned size = static_cast<unsigned>(in.size());
  EXPECT_EQ(sized ? lz77_hash_chains_create_sized(&chains, s.window, size) : lz77_hash_chains_create(&chains, s.window),
            0u);
  // An exact-size heap copy: any read at or past the end leaves the block.
  unsigned char* copy = static_cast<unsigned char*>(std::malloc(size ? size : 1));
  if (size) std::memcpy(copy, in.data(), size);
  u32vector v;
  u32vector_init(&v);
  Walk r;
  unsigned start = 0;
  for (unsigned end : piece_ends(size, cut == Cut::kOneCall ? 0xFFFFFFFFu : piece)) {
    if (cut == Cut::kReset) lz77_hash_chains_reset(&chains);
    r.error = lz77_tokenize(&v, &chains, copy, start, end, s.window, s.min_match, s.nice_match, s.lazy);
    if (r.error) break;
    start = end;
  }
  r.symbols.assign(v.data, v.data + v.size);
  u32vector_cleanup(&v);
  std::free(copy);
  lz77_hash_chains_release(&chains);
  return r;
}

// Sub-filtered rows of a smooth picture with fine noise, 3 bytes a pixel.
Bytes scanline_like(std::mt19937& rng, unsigned width, unsigned rows) {
  Bytes b;
  for (unsigned y = 0; y < rows; ++y) {
    b.push_back(1);
    unsigned char last[3] = {0, 0, 0};
    for (unsigned x = 0; x < width; ++x) {
      for (unsigned k = 0; k < 3; ++k) {
        const unsigned char v = static_cast<unsigned char>((x * (k + 1) + y * 2) / 7 + (rng() % 8 == 0 ? rng() % 3 : 0));
        b.push_back(static_cast<unsigned char>(v - last[k]));
        last[k] = v;
      }
    }
  }
  return b;
}

// Flat rows: long zero runs of many lengths between a few small bytes.
Bytes zero_runs(std::mt19937& rng, unsigned n) {
  Bytes b;
  while (b.size() < n) {
    b.insert(b.end(), rng() % 3 == 0 ? rng() % 12 : rng() % 700, 0);
    for (unsigned k = 1 + rng() % 3; k > 0; --k) b.push_back(static_cast<unsigned char>(1 + rng() % 3));
  }
  b.resize(n);
  return b;
}

Bytes repeats(std::mt19937& rng, unsigned n, unsigned block) {
  Bytes unit(block);
  for (auto& x : unit) x = static_cast<unsigned char>(rng() % 4 == 0 ? 0 : rng());
  Bytes b;
  while (b.size() < n) {
    b.insert(b.end(), unit.begin(), unit.end());
    if (rng() % 4 == 0) b.push_back(static_cast<unsigned char>(rng()));  // a break in the repeat
  }
  b.resize(n);
  return b;
}

Bytes periodic(unsigned n, unsigned period) {
  Bytes b(n);
  for (unsigned i = 0; i < n; ++i) b[i] = static_cast<unsigned char>(i % period == 0 ? 0 : 1 + (i % period) * 37 % 5);
  return b;
}

// Triples other than three zeros whose hash is 0, between zero runs.
Bytes zero_hash_triples(std::mt19937& rng, unsigned n) {
  Bytes b;
  while (b.size() < n) {
    for (unsigned k = rng() % 30; k > 0; --k) b.insert(b.end(), {0x10, 0x01, 0x00});
    b.insert(b.end(), rng() % 300, 0);
    b.push_back(static_cast<unsigned char>(rng()));
  }
  b.resize(n);
  return b;
}

// A random block that comes back at distances around the window size, so
// chains run into slots reused by newer positions.
Bytes window_wrap(std::mt19937& rng, unsigned n, unsigned window) {
  Bytes b(n);
  for (auto& x : b) x = static_cast<unsigned char>(rng() % 16);
  for (unsigned at = window + 64; at + 300 < n; at += window / 2 + rng() % 64) {
    const unsigned from = at - (window - 20 + rng() % 41);
    for (unsigned k = 0; k < 300; ++k) b[at + k] = b[from + k];
  }
  return b;
}

// Short zero runs of a few lengths between single bytes: the zero-run chains
// of each length reach round the window, into slots reused by newer runs of
// the same length.
Bytes short_zero_runs(std::mt19937& rng, unsigned n) {
  Bytes b;
  while (b.size() < n) {
    b.insert(b.end(), 3 + rng() % 4, 0);
    b.push_back(static_cast<unsigned char>(1 + rng() % 2));
  }
  b.resize(n);
  return b;
}

struct Input {
  std::string name;
  Bytes bytes;
};

std::vector<Input> inputs(std::mt19937& rng) {
  std::vector<Input> v;
  v.push_back({"scanlines", scanline_like(rng, 300, 40)});
  v.push_back({"zero runs", zero_runs(rng, 40000)});
  v.push_back({"all zeros", Bytes(70000, 0)});
  v.push_back({"long repeat", repeats(rng, 50000, 1000)});
  v.push_back({"short repeat", repeats(rng, 20000, 7)});
  for (unsigned period : {1u, 2u, 3u, 4u, 258u, 259u}) v.push_back({"period " + std::to_string(period), periodic(9000, period)});
  v.push_back({"zero-hash triples", zero_hash_triples(rng, 30000)});
  v.push_back({"wrap 8192", window_wrap(rng, 40000, 8192)});
  v.push_back({"wrap 1024", window_wrap(rng, 12000, 1024)});
  v.push_back({"short zero runs", short_zero_runs(rng, 20000)});
  v.push_back({"small", scanline_like(rng, 5, 3)});
  v.push_back({"empty", Bytes()});
  return v;
}

TEST(Lz77Reference, MatcherEmitsThePlainWalksSymbols) {
  std::mt19937 rng(2024);
  const Settings settings[] = {{8192, 3, 258, 1}, {8192, 3, 258, 0}, {32768, 3, 258, 1},
                               {1024, 3, 258, 1}, {64, 3, 258, 1},   {8192, 4, 40, 1}};
  for (const Input& in : inputs(rng)) {
    for (const Settings& s : settings) {
      for (Cut cut : {Cut::kOneCall, Cut::kCarried, Cut::kReset}) {
        const unsigned piece = cut == Cut::kOneCall ? 0 : 1 + rng() % 6000;
        const Walk want = run_plain(in.bytes, s, cut, piece);
        ASSERT_EQ(want.error, 0u) << in.name;
        for (bool sized : {false, true}) {
          const Walk got = run_matcher(in.bytes, s, cut, piece, sized);
          ASSERT_EQ(got.error, 0u) << in.name;
          ASSERT_EQ(got.symbols, want.symbols)
              << in.name << ", window " << s.window << ", lazy " << s.lazy << ", nice " << s.nice_match << ", cut "
              << static_cast<int>(cut) << " piece " << piece << (sized ? ", sized chains" : "");
        }
      }
    }
  }
}

// Row groups of a small image are tokenized alone, without chains: every
// range that fits must give the plain walk's symbols on freshly reset
// chains, whatever the range's start in the input.
TEST(Lz77Reference, AloneMatcherEmitsThePlainWalksSymbols) {
  std::mt19937 rng(77);
  const Settings settings[] = {{8192, 3, 258, 1}, {8192, 3, 258, 0}, {32768, 3, 258, 1}, {1024, 3, 258, 1},
                               {64, 3, 258, 1},   {8192, 4, 40, 1},  {256, 3, 258, 1}};
  std::vector<Input> sets = inputs(rng);
  for (unsigned k = 0; k < 300; ++k) {  // tiny ranges: where the alone matcher is used
    Bytes b(1 + rng() % 80);
    const unsigned alphabet = 1 + rng() % 6;
    for (auto& x : b) x = static_cast<unsigned char>(rng() % 3 == 0 ? 0 : rng() % alphabet);
    sets.push_back({"tiny " + std::to_string(k), b});
  }
  for (const Input& in : sets) {
    for (const Settings& s : settings) {
      const unsigned piece = 1 + rng() % (rng() % 2 ? 64 : kLz77AloneLimit);
      const Walk want = run_plain(in.bytes, s, Cut::kReset, piece);
      ASSERT_EQ(want.error, 0u) << in.name;
      const unsigned size = static_cast<unsigned>(in.bytes.size());
      unsigned char* copy = static_cast<unsigned char*>(std::malloc(size ? size : 1));
      if (size) std::memcpy(copy, in.bytes.data(), size);
      u32vector v;
      u32vector_init(&v);
      Lz77HashChains chains;
      ASSERT_EQ(lz77_hash_chains_create(&chains, s.window), 0u);
      unsigned start = 0, alone = 0;
      for (unsigned end : piece_ends(size, piece)) {
        unsigned error;
        if (lz77_alone_fits(s.window, end - start)) {
          error = lz77_tokenize_alone(&v, copy, start, end, s.window, s.min_match, s.nice_match, s.lazy);
          ++alone;
        } else {
          lz77_hash_chains_reset(&chains);
          error = lz77_tokenize(&v, &chains, copy, start, end, s.window, s.min_match, s.nice_match, s.lazy);
        }
        ASSERT_EQ(error, 0u) << in.name;
        start = end;
      }
      const Symbols got(v.data, v.data + v.size);
      u32vector_cleanup(&v);
      lz77_hash_chains_release(&chains);
      std::free(copy);
      if (alone == 0) continue;
      ASSERT_EQ(got, want.symbols) << in.name << ", window " << s.window << ", lazy " << s.lazy << ", nice "
                                   << s.nice_match << ", piece " << piece;
    }
  }
}

TEST(Lz77Reference, AloneFitsOnlyWhereNoLimitCanBind) {
  EXPECT_TRUE(lz77_alone_fits(8192, kLz77AloneLimit));
  EXPECT_FALSE(lz77_alone_fits(8192, kLz77AloneLimit + 1));
  EXPECT_TRUE(lz77_alone_fits(64, 8));   // a window of 64 walks 8 candidates
  EXPECT_FALSE(lz77_alone_fits(64, 9));
  EXPECT_FALSE(lz77_alone_fits(0, 1));
  EXPECT_FALSE(lz77_alone_fits(1000, 1));  // not a power of two
}

TEST(Lz77Reference, SizedChainsRefuseRangesBeyondTheirInput) {
  Lz77HashChains chains;
  ASSERT_EQ(lz77_hash_chains_create_sized(&chains, 8192, 100), 0u);
  Bytes in(200, 7);
  u32vector v;
  u32vector_init(&v);
  EXPECT_EQ(lz77_tokenize(&v, &chains, in.data(), 0, 101, 8192, 3, 258, 1), 60u);
  EXPECT_EQ(v.size, 0u);
  EXPECT_EQ(lz77_tokenize(&v, &chains, in.data(), 0, 100, 8192, 3, 258, 1), 0u);
  u32vector_cleanup(&v);
  lz77_hash_chains_release(&chains);
}

}  // namespace
