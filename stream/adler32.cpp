// libdaxo - RFC 1950 Adler-32: a portable path, which is the reference, x86
// vector paths (SSSE3, AVX2) and an aarch64 NEON path, chosen once at run
// time from what base/cpu_features finds; the library itself needs no -march.
//
// 5552 is the largest n for which 255 n (n + 1) / 2 + (n + 1)(65521 - 1)
// stays below 2^32; the sums are reduced after every run of that length.
//
// Inside a run the bytes go 16 at a time into 16-bit lanes, split by byte
// order within a lane into `low` and `high` (pure masks and shifts, which
// every vector unit does well). Per group of K blocks, from (s1, s2):
//   s1' = s1 + sum of all lanes
//   s2' = s2 + 16 K s1 + 16 sum(before) + sum over byte positions i of (16 - i) * lane(i)
// where `before` gathers, ahead of each block, the bytes seen so far: that
// is the byte-by-byte recurrence regrouped. With K <= 15 a lane of `before`
// stays below 510 * 15 * 14 / 2 = 53550, so 16 bits hold every lane; the
// combination is done in 64 bits.
#include "stream/adler32.h"

#include <stdint.h>
#include <string.h>

#include "base/cpu_features.h"
#include "stream/adler32_paths.h"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define DAXO_ADLER32_X86 1
#elif defined(__aarch64__) && defined(__ARM_NEON)
#include <arm_neon.h>
#define DAXO_ADLER32_NEON 1
#endif

namespace daxo {

namespace {

constexpr unsigned kModulus = 65521;
constexpr unsigned kMaxRun = 5552;

// The bytes of a run that no whole block covers, one at a time, then both
// sums reduced: every path ends each run this way. Returns the data after them.
inline const unsigned char* end_run(const unsigned char* data, unsigned left, uint64_t* s1, uint64_t* s2) {
  uint64_t a = *s1, b = *s2;
  while (left-- > 0) {
    a += *data++;
    b += a;
  }
  *s1 = a % kModulus;
  *s2 = b % kModulus;
  return data;
}

constexpr unsigned kBlock = 16;
constexpr unsigned kBlocksPerGroup = 15;

typedef uint16_t Lanes __attribute__((vector_size(16)));

#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
constexpr unsigned kLowByteOffset = 1;  // the low half of lane j is byte 2j + 1
#else
constexpr unsigned kLowByteOffset = 0;  // the low half of lane j is byte 2j
#endif

unsigned adler32_portable(const unsigned char* data, unsigned length) {
  uint64_t s1 = 1, s2 = 0;
  while (length > 0) {
    unsigned run = length < kMaxRun ? length : kMaxRun;
    length -= run;
    while (run >= kBlock) {
      unsigned blocks = run / kBlock;
      if (blocks > kBlocksPerGroup) blocks = kBlocksPerGroup;
      const Lanes byte_mask = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
      Lanes low = {}, high = {}, before = {};
      for (unsigned k = 0; k < blocks; ++k) {
        Lanes v;
        memcpy(&v, data, kBlock);
        before += low + high;
        low += v & byte_mask;
        high += v >> 8;
        data += kBlock;
      }
      uint64_t total = 0, prior = 0, weighted = 0;
      for (unsigned j = 0; j < 8; ++j) {
        const unsigned low_pos = 2 * j + kLowByteOffset, high_pos = 2 * j + 1 - kLowByteOffset;
        total += unsigned(low[j]) + high[j];
        prior += before[j];
        weighted += uint64_t(kBlock - low_pos) * low[j] + uint64_t(kBlock - high_pos) * high[j];
      }
      s2 += uint64_t(kBlock) * blocks * s1 + kBlock * prior + weighted;
      s1 += total;
      run -= blocks * kBlock;
    }
    data = end_run(data, run, &s1, &s2);
  }
  return static_cast<unsigned>(s2 << 16 | s1);
}

#ifdef DAXO_ADLER32_X86
// The vector paths take blocks of 16 (SSSE3) or 32 (AVX2) bytes. Per block
// v of B bytes, with lanes summing bytes in 32-bit counters:
//   s1 lanes += the byte sums of v (sad against zero),
//   prior    += s1 lanes before the block (each contributes B times to s2),
//   s2 lanes += bytes times their weights B, B - 1, ... 1 (maddubs, madd),
// and after a run s2 += B * (blocks * s1 + sum(prior)) + sum(s2 lanes),
// s1 += sum(s1 lanes). A run is at most 5552 bytes, so every lane stays far
// below 2^31: at most 173 blocks of sums below 8160 (s1) and 32640 (s2).
// maddubs adds pairs of products below 255 * 32 + 255 * 31 = 16065, within
// its signed 16 bits.

__attribute__((target("ssse3"))) uint64_t sum_epi32x4(__m128i v) {
  uint32_t lanes[4];
  _mm_storeu_si128(reinterpret_cast<__m128i*>(lanes), v);
  return uint64_t(lanes[0]) + lanes[1] + lanes[2] + lanes[3];
}

__attribute__((target("ssse3"))) unsigned adler32_ssse3(const unsigned char* data, unsigned length) {
  constexpr unsigned kB = 16;
  uint64_t s1 = 1, s2 = 0;
  const __m128i zero = _mm_setzero_si128();
  const __m128i weights = _mm_setr_epi8(16, 15, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1);
  const __m128i ones = _mm_set1_epi16(1);
  while (length > 0) {
    unsigned run = length < kMaxRun ? length : kMaxRun;
    length -= run;
    const unsigned blocks = run / kB;
    if (blocks) {
      __m128i v1 = zero, v2 = zero, prior = zero;
      for (unsigned k = 0; k < blocks; ++k) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data));
        prior = _mm_add_epi32(prior, v1);
        v1 = _mm_add_epi32(v1, _mm_sad_epu8(v, zero));
        v2 = _mm_add_epi32(v2, _mm_madd_epi16(_mm_maddubs_epi16(v, weights), ones));
        data += kB;
      }
      s2 += kB * (uint64_t(blocks) * s1 + sum_epi32x4(prior)) + sum_epi32x4(v2);
      s1 += sum_epi32x4(v1);
      run -= blocks * kB;
    }
    data = end_run(data, run, &s1, &s2);
  }
  return static_cast<unsigned>(s2 << 16 | s1);
}

// The 32-bit lanes of v added up (each lane below 2^32 / 8).
__attribute__((target("avx2"))) uint64_t sum_epi32x8(__m256i v) {
  __m128i x = _mm_add_epi32(_mm256_castsi256_si128(v), _mm256_extracti128_si256(v, 1));
  x = _mm_add_epi32(x, _mm_unpackhi_epi64(x, x));
  x = _mm_add_epi32(x, _mm_shuffle_epi32(x, 1));
  return static_cast<uint32_t>(_mm_cvtsi128_si32(x));
}

// Steps of four 32-byte blocks a, b, c, d. A byte weighs 32 more in s2 than
// the byte 32 places later, so all four take the weights 32 ... 1 and the
// blocks' byte sums, counted apart as 3 a + 2 b + c, add the 32 x: two
// maddubs results (pairs of products up to 255 * 32 + 255 * 31 = 16065
// each) add in 16 bits below 2^15, and one madd widens each such pair of
// blocks. Runs are whole steps (5504 = 43 x 128 bytes within 5552), so only
// the input's last bytes take the 32-byte blocks and the byte loop. Within a
// run every lane stays below 2^24: a step adds at most 4 x 2040 to an s1
// lane, so `prior` stays below 43 x 43 x 8160 / 2, at most 6 x 2040 to
// `first` and at most 4 x 32130 to an s2 lane.
__attribute__((target("avx2"))) unsigned adler32_avx2(const unsigned char* data, unsigned length) {
  constexpr unsigned kB = 32;
  constexpr unsigned kStep = 4 * kB;
  constexpr unsigned kRun = kMaxRun / kStep * kStep;
  uint64_t s1 = 1, s2 = 0;
  const __m256i zero = _mm256_setzero_si256();
  const __m256i weights = _mm256_setr_epi8(32, 31, 30, 29, 28, 27, 26, 25, 24, 23, 22, 21, 20, 19, 18, 17, 16,
                                           15, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1);
  const __m256i ones = _mm256_set1_epi16(1);
  while (length > 0) {
    unsigned run = length < kRun ? length : kRun;
    length -= run;
    const unsigned steps = run / kStep;
    if (steps) {
      __m256i v1 = zero, v2 = zero, prior = zero, first = zero, a, b, c, d, sa, sb, sc, sd;
      const unsigned char* const end = data + steps * kStep;
      // Per step: prior += v1; the block sums sa ... sd (sad); first += sa +
      // (sa + sb) + (sa + sb + sc); v1 += sa + sb + sc + sd; v2 +=
      // madd(maddubs(a, w) + maddubs(b, w), 1) + madd(maddubs(c, w) +
      // maddubs(d, w), 1). Written out because the compiler's own loop loads
      // each block twice and copies every sum once a step.
      __asm__(
          "1:\n\t"
          "vmovdqu (%[p]), %[a]\n\t"
          "vmovdqu 32(%[p]), %[b]\n\t"
          "vmovdqu 64(%[p]), %[c]\n\t"
          "vmovdqu 96(%[p]), %[d]\n\t"
          "vpsadbw %[zero], %[a], %[sa]\n\t"
          "vpsadbw %[zero], %[b], %[sb]\n\t"
          "vpsadbw %[zero], %[c], %[sc]\n\t"
          "vpsadbw %[zero], %[d], %[sd]\n\t"
          "vpaddd %[v1], %[prior], %[prior]\n\t"
          "vpaddd %[sa], %[first], %[first]\n\t"
          "vpaddd %[sa], %[sb], %[sb]\n\t"
          "vpaddd %[sb], %[first], %[first]\n\t"
          "vpaddd %[sb], %[sc], %[sc]\n\t"
          "vpaddd %[sc], %[first], %[first]\n\t"
          "vpaddd %[sc], %[sd], %[sd]\n\t"
          "vpaddd %[sd], %[v1], %[v1]\n\t"
          "vpmaddubsw %[w], %[a], %[a]\n\t"
          "vpmaddubsw %[w], %[b], %[b]\n\t"
          "vpmaddubsw %[w], %[c], %[c]\n\t"
          "vpmaddubsw %[w], %[d], %[d]\n\t"
          "vpaddw %[b], %[a], %[a]\n\t"
          "vpaddw %[d], %[c], %[c]\n\t"
          "vpmaddwd %[ones], %[a], %[a]\n\t"
          "vpmaddwd %[ones], %[c], %[c]\n\t"
          "vpaddd %[a], %[v2], %[v2]\n\t"
          "vpaddd %[c], %[v2], %[v2]\n\t"
          "sub $-128, %[p]\n\t"
          "cmp %[p], %[end]\n\t"
          "jne 1b"
          // Early clobbers throughout: the sums start equal to `zero` and
          // must not share its register.
          : [p] "+&r"(data), [v1] "+&x"(v1), [v2] "+&x"(v2), [prior] "+&x"(prior), [first] "+&x"(first),
            [a] "=&x"(a), [b] "=&x"(b), [c] "=&x"(c), [d] "=&x"(d), [sa] "=&x"(sa), [sb] "=&x"(sb),
            [sc] "=&x"(sc), [sd] "=&x"(sd)
          : [end] "r"(end), [zero] "x"(zero), [w] "x"(weights), [ones] "x"(ones)
          : "cc", "memory");
      s2 += kStep * (uint64_t(steps) * s1 + sum_epi32x8(prior)) + kB * sum_epi32x8(first) + sum_epi32x8(v2);
      s1 += sum_epi32x8(v1);
      run -= steps * kStep;
    }
    // At most three blocks are left, summed the same way, one block a step.
    if (run >= kB) {
      __m256i v1 = zero, v2 = zero, prior = zero;
      unsigned blocks = 0;
      for (; run >= kB; run -= kB, data += kB, ++blocks) {
        const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(data));
        prior = _mm256_add_epi32(prior, v1);
        v1 = _mm256_add_epi32(v1, _mm256_sad_epu8(v, zero));
        v2 = _mm256_add_epi32(v2, _mm256_madd_epi16(_mm256_maddubs_epi16(v, weights), ones));
      }
      s2 += kB * (uint64_t(blocks) * s1 + sum_epi32x8(prior)) + sum_epi32x8(v2);
      s1 += sum_epi32x8(v1);
    }
    data = end_run(data, run, &s1, &s2);
  }
  return static_cast<unsigned>(s2 << 16 | s1);
}

#endif

#ifdef DAXO_ADLER32_NEON
// Blocks of 16 bytes, the same sums as the x86 paths: per block the s1
// lanes take the pairwise byte sums, `prior` the s1 lanes before the block,
// and the s2 lanes the bytes times their weights 16 ... 1 (widening
// multiplies, products below 255 * 16 + 255 * 8 = 6120 in 16 bits, then
// added pairwise into 32 bits). Within a 5552-byte run every lane stays far
// below 2^32.
uint64_t sum_u32x4(uint32x4_t v) { return uint64_t(vgetq_lane_u32(v, 0)) + vgetq_lane_u32(v, 1) +
                                          vgetq_lane_u32(v, 2) + vgetq_lane_u32(v, 3); }

unsigned adler32_neon(const unsigned char* data, unsigned length) {
  constexpr unsigned kB = 16;
  static const uint8_t kHighWeights[8] = {16, 15, 14, 13, 12, 11, 10, 9};
  static const uint8_t kLowWeights[8] = {8, 7, 6, 5, 4, 3, 2, 1};
  const uint8x8_t first_weights = vld1_u8(kHighWeights), second_weights = vld1_u8(kLowWeights);
  uint64_t s1 = 1, s2 = 0;
  while (length > 0) {
    unsigned run = length < kMaxRun ? length : kMaxRun;
    length -= run;
    const unsigned blocks = run / kB;
    if (blocks) {
      uint32x4_t v1 = vdupq_n_u32(0), v2 = v1, prior = v1;
      for (unsigned k = 0; k < blocks; ++k) {
        const uint8x16_t v = vld1q_u8(data);
        prior = vaddq_u32(prior, v1);
        v1 = vpadalq_u16(v1, vpaddlq_u8(v));
        const uint16x8_t w = vmlal_u8(vmull_u8(vget_low_u8(v), first_weights), vget_high_u8(v), second_weights);
        v2 = vpadalq_u16(v2, w);
        data += kB;
      }
      s2 += kB * (uint64_t(blocks) * s1 + sum_u32x4(prior)) + sum_u32x4(v2);
      s1 += sum_u32x4(v1);
      run -= blocks * kB;
    }
    data = end_run(data, run, &s1, &s2);
  }
  return static_cast<unsigned>(s2 << 16 | s1);
}
#endif

const ChecksumPath kPaths[] = {
    {"portable", adler32_portable, true},
#ifdef DAXO_ADLER32_X86
    {"ssse3", adler32_ssse3, false},
    {"avx2", adler32_avx2, false},
#endif
#ifdef DAXO_ADLER32_NEON
    {"neon", adler32_neon, false},
#endif
};
constexpr size_t kPathCount = sizeof kPaths / sizeof kPaths[0];

bool can_run(size_t i) {
  const daxo::CpuFeatures& cpu = daxo::cpu_features();
#if defined(DAXO_ADLER32_X86)
  return i == 1 ? cpu.ssse3 : cpu.avx2;
#elif defined(DAXO_ADLER32_NEON)
  (void)i;
  return cpu.neon;
#else
  (void)i;
  (void)cpu;
  return true;
#endif
}

const daxo::ChecksumPathTable<kPathCount>& path_table() {
  static const daxo::ChecksumPathTable<kPathCount> table(kPaths, can_run);
  return table;
}

}  // namespace

const Adler32Path* adler32_paths(size_t* count) {
  *count = kPathCount;
  return path_table().paths;
}

unsigned adler32_checksum(const unsigned char* data, unsigned length) {
  return path_table().best(data, length);
}

}  // namespace daxo
