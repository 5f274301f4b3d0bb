// The LZ77 matcher: exact symbol sequences for hand-reasoned inputs (zero
// runs, far 3-byte matches, lazy and chain limits of small windows), window
// errors, range bounds (exact-size buffers, no reach before a fresh start),
// a replay of every sequence on mixed inputs under many settings, reset
// chains against new ones, and the zero-run skip against the plain walk.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "base/u32vector.h"
#include "stream/deflate_constants.h"
#include "stream/huffman.h"
#include "stream/lz77.h"

using namespace daxo;

namespace {

using Bytes = std::vector<unsigned char>;
using Symbols = std::vector<unsigned>;

struct Options {
  unsigned window = 8192;
  unsigned min_match = 3;
  unsigned nice_match = 258;
  unsigned lazy = 1;
};

struct Chains {
  Lz77HashChains c;
  explicit Chains(unsigned window) { EXPECT_EQ(lz77_hash_chains_create(&c, window), 0u); }
  ~Chains() { lz77_hash_chains_release(&c); }
};

// Tokenizes in[start, end) of an exact-size heap copy of in[0, end), so any
// read at or past `end` is outside the allocation.
unsigned tokenize(const Bytes& in, unsigned start, unsigned end, const Options& o, Symbols* out,
                  Lz77HashChains* chains) {
  unsigned char* copy = static_cast<unsigned char*>(std::malloc(end ? end : 1));
  if (end) std::memcpy(copy, in.data(), end);
  u32vector v;
  u32vector_init(&v);
  unsigned error = lz77_tokenize(&v, chains, copy, start, end, o.window, o.min_match,
                                 o.nice_match, o.lazy);
  out->assign(v.data, v.data + v.size);
  u32vector_cleanup(&v);
  std::free(copy);
  return error;
}

Symbols tokenize_all(const Bytes& in, const Options& o = Options()) {
  Chains chains(o.window);
  Symbols s;
  EXPECT_EQ(tokenize(in, 0, static_cast<unsigned>(in.size()), o, &s, &chains.c), 0u);
  return s;
}

struct Token {
  unsigned position;  // in the input
  unsigned length;    // 1 for a literal
  unsigned distance;  // 0 for a literal
};

// Decodes a sequence back into bytes after `history`; fails on a malformed
// entry or a distance reaching before the history.
bool replay(const Symbols& s, const Bytes& history, unsigned first_position, Bytes* out,
            std::vector<Token>* tokens, std::string* why) {
  *out = history;
  for (size_t i = 0; i < s.size();) {
    unsigned position = first_position + static_cast<unsigned>(out->size() - history.size());
    if (s[i] < 256) {
      out->push_back(static_cast<unsigned char>(s[i]));
      tokens->push_back({position, 1, 0});
      ++i;
      continue;
    }
    if (s[i] < 257 || s[i] > 285 || i + 3 >= s.size() || s[i + 2] > 29) {
      *why = "malformed entry at " + std::to_string(i);
      return false;
    }
    unsigned li = s[i] - 257, di = s[i + 2];
    if (s[i + 1] >= (1u << kLengthExtra[li]) || s[i + 3] >= (1u << kDistanceExtra[di])) {
      *why = "extra value too large at " + std::to_string(i);
      return false;
    }
    unsigned length = kLengthBase[li] + s[i + 1];
    unsigned distance = kDistanceBase[di] + s[i + 3];
    if (length > 258 || distance > out->size()) {
      *why = "match out of range at " + std::to_string(i);
      return false;
    }
    for (unsigned k = 0; k < length; ++k) out->push_back((*out)[out->size() - distance]);
    tokens->push_back({position, length, distance});
    i += 4;
  }
  return true;
}

TEST(Lz77, ThousandZeroBytes) {
  // Position 0 has nothing behind it. From position 1 on every position has
  // a zero run of at least 258 until the end is near, so the first candidate
  // (distance 1) gives 258 at once; 1 + 3 * 258 = 775, and the last 225 bytes
  // match at distance 1 too (deferred one step by lazy matching, which finds
  // only 224 at the next position). 225 = base 195 of symbol 283 + 30.
  Symbols expected = {0, 285, 0, 0, 0, 285, 0, 0, 0, 285, 0, 0, 0, 283, 30, 0, 0};
  EXPECT_EQ(tokenize_all(Bytes(1000, 0)), expected);
}

TEST(Lz77, PushLengthDistanceUsesTheLargestBaseNotAbove) {
  // RFC 1951 tables: length 10 is symbol 264 (no extra), 11 and 12 share 265
  // with one extra bit, 257 is the top of 284 (base 227, extra 30) and 258
  // has its own symbol 285. Distance 4 is code 3, 5 and 6 share code 4,
  // 24577 is the base of code 29 and 32768 its top.
  struct Case {
    unsigned length, distance;
    Symbols expected;
  } cases[] = {
      {3, 1, {257, 0, 0, 0}},       {10, 4, {264, 0, 3, 0}},      {11, 5, {265, 0, 4, 0}},
      {12, 6, {265, 1, 4, 1}},      {257, 24577, {284, 30, 29, 0}}, {258, 32768, {285, 0, 29, 8191}},
      {227, 257, {284, 0, 16, 0}},  {226, 256, {283, 31, 15, 63}},
  };
  for (const Case& c : cases) {
    u32vector v;
    u32vector_init(&v);
    ASSERT_EQ(push_length_distance(&v, c.length, c.distance), 0u);
    EXPECT_EQ(Symbols(v.data, v.data + v.size), c.expected) << c.length << "/" << c.distance;
    u32vector_cleanup(&v);
  }
  // Every length and distance against the table definition.
  for (unsigned length = 3; length <= 258; ++length) {
    for (unsigned distance : {1u, 2u, 100u, 257u, 384u, 385u, 4096u, 4097u, 8193u, 32768u}) {
      u32vector v;
      u32vector_init(&v);
      ASSERT_EQ(push_length_distance(&v, length, distance), 0u);
      unsigned li = v.data[0] - 257, di = v.data[2];
      EXPECT_EQ(kLengthBase[li] + v.data[1], length);
      EXPECT_TRUE(li == 28 || kLengthBase[li + 1] > length) << length;
      EXPECT_EQ(kDistanceBase[di] + v.data[3], distance);
      EXPECT_TRUE(di == 29 || kDistanceBase[di + 1] > distance) << distance;
      u32vector_cleanup(&v);
    }
  }
}

// "XYZ", filler free of those letters, "XYZ!": the second XYZ's only match is
// 3 bytes at distance `gap`, and "YZ!" has no earlier occurrence at all.
Bytes far_triple(unsigned gap) {
  Bytes in = {'X', 'Y', 'Z'};
  for (unsigned i = 3; i < gap; ++i) in.push_back(static_cast<unsigned char>('a' + (i * i + i / 7) % 23));
  for (char c : std::string("XYZ!")) in.push_back(static_cast<unsigned char>(c));
  return in;
}

TEST(Lz77, ThreeByteMatchesBeyond4096AreDropped) {
  struct Case {
    unsigned gap;
    Symbols tail;  // the last symbols of the sequence
  } cases[] = {
      // 4000 = base 3073 (code 23) + 927; the '!' follows as a literal.
      {4000, {257, 0, 23, 927, '!'}},
      {4096, {257, 0, 23, 1023, '!'}},
      {4097, {'X', 'Y', 'Z', '!'}},
      {5000, {'X', 'Y', 'Z', '!'}},
  };
  for (const Case& c : cases) {
    Symbols s = tokenize_all(far_triple(c.gap));
    ASSERT_GE(s.size(), c.tail.size());
    EXPECT_EQ(Symbols(s.end() - c.tail.size(), s.end()), c.tail) << "gap " << c.gap;
  }
}

const Token* token_at(const std::vector<Token>& tokens, unsigned position) {
  for (const Token& t : tokens) {
    if (t.position == position) return &t;
  }
  return nullptr;
}

std::vector<Token> tokens_of(const Bytes& in, const Options& o) {
  Symbols s = tokenize_all(in, o);
  Bytes out;
  std::vector<Token> tokens;
  std::string why;
  EXPECT_TRUE(replay(s, Bytes(), 0, &out, &tokens, &why)) << why;
  EXPECT_EQ(out, in);
  return tokens;
}

Bytes random_letters(std::mt19937& rng, unsigned n) {
  Bytes b(n);
  for (unsigned char& c : b) c = static_cast<unsigned char>('a' + rng() % 26);
  return b;
}

TEST(Lz77, SmallWindowsDeferOnlyShortMatches) {
  // At p = the start of C, "x" + U[0..98] matches A (100 bytes) and at p + 1
  // U[0..249] matches B (250 bytes). With the lazy limit of 258 (window 8192)
  // the 100-byte match waits a step and loses to the longer one; with the
  // limit of 64 (window 4096) it is emitted at once.
  std::mt19937 rng(7);
  Bytes u = random_letters(rng, 250);
  Bytes in;
  in.push_back('x');
  in.insert(in.end(), u.begin(), u.begin() + 99);
  in.push_back('#');
  in.push_back('%');
  in.insert(in.end(), u.begin(), u.end());
  in.push_back('&');
  const unsigned p = static_cast<unsigned>(in.size());
  in.push_back('x');
  in.insert(in.end(), u.begin(), u.end());
  in.push_back('@');

  Options large;
  std::vector<Token> t8 = tokens_of(in, large);
  ASSERT_NE(token_at(t8, p), nullptr);
  EXPECT_EQ(token_at(t8, p)->length, 1u);
  ASSERT_NE(token_at(t8, p + 1), nullptr);
  EXPECT_EQ(token_at(t8, p + 1)->length, 250u);

  Options small;
  small.window = 4096;
  std::vector<Token> t4 = tokens_of(in, small);
  ASSERT_NE(token_at(t4, p), nullptr);
  EXPECT_EQ(token_at(t4, p)->length, 100u);
  EXPECT_EQ(token_at(t4, p)->distance, p);
}

TEST(Lz77, SmallWindowsWalk512Candidates) {
  // "abc" + T first, then 600 nearer occurrences of "abc" followed by two
  // bytes unique to each, then "#abc" + T. Window 4096 walks 4096 / 8 = 512
  // candidates and never reaches the first one; window 8192 walks the whole
  // chain. The '#' keeps a match of the bytes before p from running into it.
  std::mt19937 rng(11);
  Bytes t = random_letters(rng, 100);
  Bytes in = {'a', 'b', 'c'};
  in.insert(in.end(), t.begin(), t.end());
  for (unsigned k = 0; k < 600; ++k) {
    for (char c : std::string("abc")) in.push_back(static_cast<unsigned char>(c));
    in.push_back(static_cast<unsigned char>(0x80 + k % 128));
    in.push_back(static_cast<unsigned char>(0x80 + k / 128));
    in.push_back(';');
  }
  in.push_back('#');
  const unsigned p = static_cast<unsigned>(in.size());
  for (char c : std::string("abc")) in.push_back(static_cast<unsigned char>(c));
  in.insert(in.end(), t.begin(), t.end());
  ASSERT_LT(p, 4096u);

  Options o;
  o.lazy = 0;
  std::vector<Token> t8 = tokens_of(in, o);
  ASSERT_NE(token_at(t8, p), nullptr);
  EXPECT_EQ(token_at(t8, p)->length, 103u);
  EXPECT_EQ(token_at(t8, p)->distance, p);

  o.window = 4096;
  std::vector<Token> t4 = tokens_of(in, o);
  ASSERT_NE(token_at(t4, p), nullptr);
  EXPECT_LT(token_at(t4, p)->length, 103u);
  EXPECT_LE(token_at(t4, p)->distance, 6u * 512u);
}

TEST(Lz77, RejectsUnusableWindowsBeforeProducingAnything) {
  struct Case {
    unsigned window;
    unsigned error;
  } cases[] = {{0, 60}, {40000, 60}, {65536, 60}, {3000, 90}, {24576, 90}};
  Bytes in(100, 'a');
  for (const Case& c : cases) {
    Chains chains(8192);
    u32vector v;
    u32vector_init(&v);
    ASSERT_TRUE(u32vector_push_back(&v, 7));
    EXPECT_EQ(lz77_tokenize(&v, &chains.c, in.data(), 0, 100, c.window, 3, 258, 1), c.error)
        << c.window;
    EXPECT_EQ(v.size, 1u);
    u32vector_cleanup(&v);
  }
  // Chains made for one window cannot serve another.
  Chains chains(4096);
  u32vector v;
  u32vector_init(&v);
  EXPECT_EQ(lz77_tokenize(&v, &chains.c, in.data(), 0, 100, 8192, 3, 258, 1), 60u);
  u32vector_cleanup(&v);
}

TEST(Lz77, MatchesStopAtTheRangeEnd) {
  // The bytes after `end` continue the pattern; the matcher must behave as if
  // they did not exist (the copy it reads ends at `end`).
  Bytes in;
  for (unsigned i = 0; i < 600; ++i) in.push_back(static_cast<unsigned char>("abcde"[i % 5]));
  for (unsigned end : {3u, 4u, 7u, 8u, 9u, 100u, 263u, 517u}) {
    Chains chains(8192);
    Symbols s;
    ASSERT_EQ(tokenize(in, 0, end, Options(), &s, &chains.c), 0u);
    Bytes out;
    std::vector<Token> tokens;
    std::string why;
    ASSERT_TRUE(replay(s, Bytes(), 0, &out, &tokens, &why)) << why;
    EXPECT_EQ(out, Bytes(in.begin(), in.begin() + end)) << "end " << end;
  }
}

TEST(Lz77, FreshChainsNeverReachBeforeStart) {
  // The range repeats the bytes just before it, which would be the best
  // matches if the matcher could see them.
  std::mt19937 rng(3);
  Bytes block = random_letters(rng, 300);
  Bytes in = block;
  in.insert(in.end(), block.begin(), block.end());
  in.insert(in.end(), block.begin(), block.end());
  for (unsigned start : {300u, 301u, 450u}) {
    Chains chains(8192);
    Symbols s;
    ASSERT_EQ(tokenize(in, start, static_cast<unsigned>(in.size()), Options(), &s, &chains.c), 0u);
    Bytes out;
    std::vector<Token> tokens;
    std::string why;
    ASSERT_TRUE(replay(s, Bytes(), start, &out, &tokens, &why)) << "start " << start << ": " << why;
    EXPECT_EQ(out, Bytes(in.begin() + start, in.end()));
    // The first 300 - (start - 300) bytes cannot match anything behind them.
    EXPECT_EQ(tokens.front().length, 1u);
  }
  // Chains kept from an earlier range do reach back into it.
  Chains chains(8192);
  Symbols first, second;
  ASSERT_EQ(tokenize(in, 0, 300, Options(), &first, &chains.c), 0u);
  ASSERT_EQ(tokenize(in, 300, 600, Options(), &second, &chains.c), 0u);
  EXPECT_EQ(second.size(), 8u) << "two matches of 258 and 42 at distance 300";
  lz77_hash_chains_reset(&chains.c);
  ASSERT_EQ(tokenize(in, 600, 900, Options(), &second, &chains.c), 0u);
  EXPECT_EQ(second.front(), block.front()) << "a reset forgets every earlier position";
}

Bytes mixed_input(std::mt19937& rng, unsigned n) {
  Bytes b;
  while (b.size() < n) {
    switch (rng() % 6) {
      case 0:  // zero runs of every length, the matcher's special chain
        b.insert(b.end(), rng() % 700, 0);
        break;
      case 1:  // byte triples other than three zeros that hash to 0
        for (unsigned k = rng() % 20; k > 0; --k) {
          b.push_back(0x10);
          b.push_back(0x01);
          b.push_back(0x00);
        }
        break;
      case 2: {  // a copy of something earlier
        if (b.empty()) break;
        size_t from = rng() % b.size();
        size_t len = 1 + rng() % 400;
        for (size_t k = 0; k < len; ++k) b.push_back(b[from + k % (b.size() - from)]);
        break;
      }
      case 3:  // a few distinct values, as in filtered scanlines
        for (unsigned k = rng() % 300; k > 0; --k) b.push_back(static_cast<unsigned char>(rng() % 3));
        break;
      default:
        for (unsigned k = rng() % 200; k > 0; --k) b.push_back(static_cast<unsigned char>(rng()));
    }
  }
  b.resize(n);
  return b;
}

TEST(Lz77, EverySequenceReplaysToItsRange) {
  std::mt19937 rng(2024);
  const Options settings[] = {
      {8192, 3, 258, 1}, {8192, 3, 258, 0}, {32768, 3, 258, 1}, {1024, 3, 258, 1},
      {256, 4, 100, 1},  {1, 3, 258, 1},    {2, 3, 258, 0},     {8192, 6, 16, 1},
      {4096, 258, 258, 1}, {8192, 3, 300, 1},
  };
  for (int t = 0; t < 30; ++t) {
    Bytes in = mixed_input(rng, 1 + rng() % 20000);
    for (const Options& o : settings) {
      Symbols s = tokenize_all(in, o);
      Bytes out;
      std::vector<Token> tokens;
      std::string why;
      ASSERT_TRUE(replay(s, Bytes(), 0, &out, &tokens, &why)) << why;
      ASSERT_EQ(out, in) << "case " << t << " window " << o.window;
      for (const Token& tk : tokens) {
        if (tk.distance == 0) continue;
        EXPECT_LE(tk.distance, o.window);
        EXPECT_GE(tk.length, o.min_match < 3 ? 3u : o.min_match);
        EXPECT_FALSE(tk.length == 3 && tk.distance > 4096);
      }
    }
  }
}

TEST(Lz77, ResetChainsBehaveLikeNewOnes) {
  // Reused chains, reset between ranges of every size (shorter and longer
  // than the window, after one call or several), against chains created for
  // each range.
  std::mt19937 rng(8);
  Bytes in = mixed_input(rng, 60000);
  for (unsigned window : {256u, 8192u}) {
    Chains reused(window);
    unsigned start = 0;
    for (int t = 0; t < 40 && start < in.size(); ++t) {
      const unsigned size = std::min<unsigned>(static_cast<unsigned>(in.size()) - start,
                                               t % 4 == 3 ? 1 + rng() % 20000 : 1 + rng() % 600);
      Options o;
      o.window = window;
      Symbols a, b;
      ASSERT_EQ(tokenize(in, start, start + size, o, &a, &reused.c), 0u);
      // A second call on the same chains, continuing the first, every so often.
      if (t % 3 == 0 && start + 2 * size <= in.size()) {
        Symbols more;
        ASSERT_EQ(tokenize(in, start + size, start + 2 * size, o, &more, &reused.c), 0u);
      }
      lz77_hash_chains_reset(&reused.c);
      Chains fresh(window);
      const unsigned next = start + size / 2;
      ASSERT_EQ(tokenize(in, next, next + size / 2 + 1, o, &a, &reused.c), 0u);
      ASSERT_EQ(tokenize(in, next, next + size / 2 + 1, o, &b, &fresh.c), 0u);
      ASSERT_EQ(a, b) << "window " << window << " step " << t;
      lz77_hash_chains_reset(&reused.c);
      start += size;
    }
  }
}

// Rows of flat color after a Sub filter: a few bytes, then long zero runs of
// many lengths, the data the zero-run skip exists for.
Bytes flat_rows(std::mt19937& rng, unsigned rows, unsigned row_bytes) {
  Bytes b;
  for (unsigned y = 0; y < rows; ++y) {
    b.push_back(static_cast<unsigned char>(rng() % 5));
    for (unsigned x = 0; x < row_bytes;) {
      unsigned run = rng() % 3 == 0 ? rng() % 12 : rng() % 400;
      for (unsigned k = 0; k < run && x < row_bytes; ++k, ++x) b.push_back(0);
      for (unsigned k = rng() % 4; k > 0 && x < row_bytes; --k, ++x) b.push_back(static_cast<unsigned char>(1 + rng() % 3));
    }
  }
  return b;
}

TEST(Lz77, ZeroRunSkipNeverChangesTheSequence) {
  // The same ranges from the same chain state, with the skip and with the
  // plain walk: one call, consecutive calls on carried chains (ranges ending
  // in zeros included), and calls after resets as row groups make them.
  std::mt19937 rng(31337);
  const Options settings[] = {{8192, 3, 258, 1}, {8192, 3, 258, 0}, {32768, 3, 258, 1},
                              {1024, 3, 258, 1}, {64, 3, 258, 1},   {8192, 4, 40, 1}};
  for (int t = 0; t < 24; ++t) {
    Bytes in = t % 2 ? flat_rows(rng, 8 + rng() % 30, 100 + rng() % 2000) : mixed_input(rng, 1 + rng() % 30000);
    const unsigned size = static_cast<unsigned>(in.size());
    for (const Options& o : settings) {
      for (int pattern = 0; pattern < 3; ++pattern) {
        Symbols with[2];
        const unsigned piece = pattern == 0 ? size : 1 + rng() % 3000;
        for (int skip = 0; skip < 2; ++skip) {
          Chains chains(o.window);
          chains.c.zero_run_skip = skip;
          u32vector v;
          u32vector_init(&v);
          for (unsigned start = 0; start < size; start += piece) {
            unsigned end = size - start < piece ? size : start + piece;
            if (pattern == 2) lz77_hash_chains_reset(&chains.c);
            ASSERT_EQ(lz77_tokenize(&v, &chains.c, in.data(), start, end, o.window, o.min_match,
                                    o.nice_match, o.lazy),
                      0u);
          }
          with[skip].assign(v.data, v.data + v.size);
          u32vector_cleanup(&v);
        }
        ASSERT_EQ(with[1], with[0]) << "case " << t << " window " << o.window << " pattern " << pattern;
      }
    }
  }
}

}  // namespace
