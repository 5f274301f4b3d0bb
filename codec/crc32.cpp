// libdaxo - CRC-32 of PNG chunks (reflected polynomial 0xEDB88320, initial
// value all ones, final complement): a table path, which is the reference,
// on x86 a carry-less multiplication path and on aarch64 the processor's own
// CRC-32 instructions, each chosen once at run time through base/cpu_features.
//
// The byte table is stored as constant data; the seven further tables of the
// slicing-by-8 loop are derived from it at compile time: entry k of table j
// is the CRC state after feeding byte k followed by j zero bytes. Eight input
// bytes then cost eight independent lookups instead of a chain of eight.
//
// The carry-less path folds: the CRC of a message depends only on it modulo
// the polynomial P, so a 128-bit block followed by D more bits can be
// replaced by its two 64-bit halves multiplied by x^(D + 64) mod P and
// x^D mod P, a product of at most 96 bits that is added into the data D bits
// on. Four blocks fold in parallel 512 bits ahead, then into one another 128
// bits ahead; the last 128 bits and the tail go through the table, from a
// zero register, as the shorter message they now are. In the reflected bit
// order the constants are the 32-bit remainders reversed and shifted left by
// one, which the carry-less product of reversed operands needs; they are
// derived below from P at compile time.
#include <stddef.h>
#include <stdint.h>

#include "base/byte_order.h"
#include "base/cpu_features.h"
#include "codec/crc32.h"
#include "codec/crc32_paths.h"
#include "codec/crc32_table.h"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define DAXO_CRC32_X86 1
#elif defined(__aarch64__) && defined(__GNUC__)
#include <arm_acle.h>
#define DAXO_CRC32_ARM 1
#ifdef __clang__
#define DAXO_CRC32_ARM_TARGET __attribute__((target("crc")))
#define DAXO_CRC32_ARM_WORD __builtin_arm_crc32d
#define DAXO_CRC32_ARM_BYTE __builtin_arm_crc32b
#else
#define DAXO_CRC32_ARM_TARGET __attribute__((target("+crc")))
#define DAXO_CRC32_ARM_WORD __crc32d
#define DAXO_CRC32_ARM_BYTE __crc32b
#endif
#endif

namespace daxo {

extern constexpr uint32_t crc32_byte_table[256] = {
    0x00000000u, 0x77073096u, 0xEE0E612Cu, 0x990951BAu, 0x076DC419u, 0x706AF48Fu,
    0xE963A535u, 0x9E6495A3u, 0x0EDB8832u, 0x79DCB8A4u, 0xE0D5E91Eu, 0x97D2D988u,
    0x09B64C2Bu, 0x7EB17CBDu, 0xE7B82D07u, 0x90BF1D91u, 0x1DB71064u, 0x6AB020F2u,
    0xF3B97148u, 0x84BE41DEu, 0x1ADAD47Du, 0x6DDDE4EBu, 0xF4D4B551u, 0x83D385C7u,
    0x136C9856u, 0x646BA8C0u, 0xFD62F97Au, 0x8A65C9ECu, 0x14015C4Fu, 0x63066CD9u,
    0xFA0F3D63u, 0x8D080DF5u, 0x3B6E20C8u, 0x4C69105Eu, 0xD56041E4u, 0xA2677172u,
    0x3C03E4D1u, 0x4B04D447u, 0xD20D85FDu, 0xA50AB56Bu, 0x35B5A8FAu, 0x42B2986Cu,
    0xDBBBC9D6u, 0xACBCF940u, 0x32D86CE3u, 0x45DF5C75u, 0xDCD60DCFu, 0xABD13D59u,
    0x26D930ACu, 0x51DE003Au, 0xC8D75180u, 0xBFD06116u, 0x21B4F4B5u, 0x56B3C423u,
    0xCFBA9599u, 0xB8BDA50Fu, 0x2802B89Eu, 0x5F058808u, 0xC60CD9B2u, 0xB10BE924u,
    0x2F6F7C87u, 0x58684C11u, 0xC1611DABu, 0xB6662D3Du, 0x76DC4190u, 0x01DB7106u,
    0x98D220BCu, 0xEFD5102Au, 0x71B18589u, 0x06B6B51Fu, 0x9FBFE4A5u, 0xE8B8D433u,
    0x7807C9A2u, 0x0F00F934u, 0x9609A88Eu, 0xE10E9818u, 0x7F6A0DBBu, 0x086D3D2Du,
    0x91646C97u, 0xE6635C01u, 0x6B6B51F4u, 0x1C6C6162u, 0x856530D8u, 0xF262004Eu,
    0x6C0695EDu, 0x1B01A57Bu, 0x8208F4C1u, 0xF50FC457u, 0x65B0D9C6u, 0x12B7E950u,
    0x8BBEB8EAu, 0xFCB9887Cu, 0x62DD1DDFu, 0x15DA2D49u, 0x8CD37CF3u, 0xFBD44C65u,
    0x4DB26158u, 0x3AB551CEu, 0xA3BC0074u, 0xD4BB30E2u, 0x4ADFA541u, 0x3DD895D7u,
    0xA4D1C46Du, 0xD3D6F4FBu, 0x4369E96Au, 0x346ED9FCu, 0xAD678846u, 0xDA60B8D0u,
    0x44042D73u, 0x33031DE5u, 0xAA0A4C5Fu, 0xDD0D7CC9u, 0x5005713Cu, 0x270241AAu,
    0xBE0B1010u, 0xC90C2086u, 0x5768B525u, 0x206F85B3u, 0xB966D409u, 0xCE61E49Fu,
    0x5EDEF90Eu, 0x29D9C998u, 0xB0D09822u, 0xC7D7A8B4u, 0x59B33D17u, 0x2EB40D81u,
    0xB7BD5C3Bu, 0xC0BA6CADu, 0xEDB88320u, 0x9ABFB3B6u, 0x03B6E20Cu, 0x74B1D29Au,
    0xEAD54739u, 0x9DD277AFu, 0x04DB2615u, 0x73DC1683u, 0xE3630B12u, 0x94643B84u,
    0x0D6D6A3Eu, 0x7A6A5AA8u, 0xE40ECF0Bu, 0x9309FF9Du, 0x0A00AE27u, 0x7D079EB1u,
    0xF00F9344u, 0x8708A3D2u, 0x1E01F268u, 0x6906C2FEu, 0xF762575Du, 0x806567CBu,
    0x196C3671u, 0x6E6B06E7u, 0xFED41B76u, 0x89D32BE0u, 0x10DA7A5Au, 0x67DD4ACCu,
    0xF9B9DF6Fu, 0x8EBEEFF9u, 0x17B7BE43u, 0x60B08ED5u, 0xD6D6A3E8u, 0xA1D1937Eu,
    0x38D8C2C4u, 0x4FDFF252u, 0xD1BB67F1u, 0xA6BC5767u, 0x3FB506DDu, 0x48B2364Bu,
    0xD80D2BDAu, 0xAF0A1B4Cu, 0x36034AF6u, 0x41047A60u, 0xDF60EFC3u, 0xA867DF55u,
    0x316E8EEFu, 0x4669BE79u, 0xCB61B38Cu, 0xBC66831Au, 0x256FD2A0u, 0x5268E236u,
    0xCC0C7795u, 0xBB0B4703u, 0x220216B9u, 0x5505262Fu, 0xC5BA3BBEu, 0xB2BD0B28u,
    0x2BB45A92u, 0x5CB36A04u, 0xC2D7FFA7u, 0xB5D0CF31u, 0x2CD99E8Bu, 0x5BDEAE1Du,
    0x9B64C2B0u, 0xEC63F226u, 0x756AA39Cu, 0x026D930Au, 0x9C0906A9u, 0xEB0E363Fu,
    0x72076785u, 0x05005713u, 0x95BF4A82u, 0xE2B87A14u, 0x7BB12BAEu, 0x0CB61B38u,
    0x92D28E9Bu, 0xE5D5BE0Du, 0x7CDCEFB7u, 0x0BDBDF21u, 0x86D3D2D4u, 0xF1D4E242u,
    0x68DDB3F8u, 0x1FDA836Eu, 0x81BE16CDu, 0xF6B9265Bu, 0x6FB077E1u, 0x18B74777u,
    0x88085AE6u, 0xFF0F6A70u, 0x66063BCAu, 0x11010B5Cu, 0x8F659EFFu, 0xF862AE69u,
    0x616BFFD3u, 0x166CCF45u, 0xA00AE278u, 0xD70DD2EEu, 0x4E048354u, 0x3903B3C2u,
    0xA7672661u, 0xD06016F7u, 0x4969474Du, 0x3E6E77DBu, 0xAED16A4Au, 0xD9D65ADCu,
    0x40DF0B66u, 0x37D83BF0u, 0xA9BCAE53u, 0xDEBB9EC5u, 0x47B2CF7Fu, 0x30B5FFE9u,
    0xBDBDF21Cu, 0xCABAC28Au, 0x53B39330u, 0x24B4A3A6u, 0xBAD03605u, 0xCDD70693u,
    0x54DE5729u, 0x23D967BFu, 0xB3667A2Eu, 0xC4614AB8u, 0x5D681B02u, 0x2A6F2B94u,
    0xB40BBE37u, 0xC30C8EA1u, 0x5A05DF1Bu, 0x2D02EF8Du,
};

namespace {

struct SliceTables {
  uint32_t t[8][256];
};

constexpr SliceTables make_slice_tables() {
  SliceTables s{};
  for (unsigned k = 0; k < 256; ++k) s.t[0][k] = crc32_byte_table[k];
  for (unsigned j = 1; j < 8; ++j) {
    for (unsigned k = 0; k < 256; ++k) {
      uint32_t prev = s.t[j - 1][k];
      s.t[j][k] = (prev >> 8) ^ crc32_byte_table[prev & 0xFFu];
    }
  }
  return s;
}

constexpr SliceTables kSlices = make_slice_tables();

// The table path on the CRC register as it runs (no initial or final
// complement).
uint32_t crc32_table_update(uint32_t crc, const unsigned char* p, size_t left) {
  const auto& t = kSlices.t;
  while (left >= 8) {
    uint32_t lo = crc ^ load_le32(p);
    uint32_t hi = load_le32(p + 4);
    crc = t[7][lo & 0xFFu] ^ t[6][(lo >> 8) & 0xFFu] ^ t[5][(lo >> 16) & 0xFFu] ^ t[4][lo >> 24] ^
          t[3][hi & 0xFFu] ^ t[2][(hi >> 8) & 0xFFu] ^ t[1][(hi >> 16) & 0xFFu] ^ t[0][hi >> 24];
    p += 8;
    left -= 8;
  }
  while (left != 0) {
    crc = (crc >> 8) ^ crc32_byte_table[(crc ^ *p) & 0xFFu];
    ++p;
    --left;
  }
  return crc;
}

unsigned crc32_table(const unsigned char* data, unsigned length) {
  return crc32_table_update(0xFFFFFFFFu, data, length) ^ 0xFFFFFFFFu;
}

#ifdef DAXO_CRC32_X86
// x^n mod P, P = x^32 + 0x04C11DB7 in the usual bit order, reversed into the
// reflected order and shifted left by one.
constexpr uint64_t fold_constant(unsigned n) {
  uint64_t r = 1;
  for (unsigned i = 0; i < n; ++i) {
    r <<= 1;
    if (r >> 32) r ^= 0x104C11DB7u;
  }
  uint64_t reversed = 0;
  for (unsigned i = 0; i < 32; ++i) reversed |= ((r >> i) & 1) << (31 - i);
  return reversed << 1;
}

constexpr uint64_t kFold4Low = fold_constant(4 * 128 + 32), kFold4High = fold_constant(4 * 128 - 32);
constexpr uint64_t kFold1Low = fold_constant(128 + 32), kFold1High = fold_constant(128 - 32);
static_assert(kFold4Low == 0x154442BD4u && kFold1High == 0x0CCAA009Eu, "the fold constants of CRC-32");

constexpr size_t kFoldMinimum = 64;  // four blocks to start the parallel folds

__attribute__((target("pclmul,sse2"))) inline __m128i fold(__m128i x, __m128i k, __m128i next) {
  return _mm_xor_si128(_mm_xor_si128(_mm_clmulepi64_si128(x, k, 0x00), _mm_clmulepi64_si128(x, k, 0x11)), next);
}

__attribute__((target("pclmul,sse2"))) inline __m128i load_block(const unsigned char* p) {
  return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
}

__attribute__((target("pclmul,sse2"))) uint32_t crc32_fold_update(uint32_t crc, const unsigned char* p,
                                                                    size_t left) {
  const __m128i k4 = _mm_set_epi64x(static_cast<long long>(kFold4High), static_cast<long long>(kFold4Low));
  const __m128i k1 = _mm_set_epi64x(static_cast<long long>(kFold1High), static_cast<long long>(kFold1Low));
  __m128i x0 = _mm_xor_si128(load_block(p), _mm_cvtsi32_si128(static_cast<int>(crc)));
  __m128i x1 = load_block(p + 16), x2 = load_block(p + 32), x3 = load_block(p + 48);
  p += 64;
  left -= 64;
  for (; left >= 64; p += 64, left -= 64) {
    x0 = fold(x0, k4, load_block(p));
    x1 = fold(x1, k4, load_block(p + 16));
    x2 = fold(x2, k4, load_block(p + 32));
    x3 = fold(x3, k4, load_block(p + 48));
  }
  __m128i x = fold(fold(fold(x0, k1, x1), k1, x2), k1, x3);
  for (; left >= 16; p += 16, left -= 16) x = fold(x, k1, load_block(p));
  unsigned char rest[16];
  _mm_storeu_si128(reinterpret_cast<__m128i*>(rest), x);
  return crc32_table_update(crc32_table_update(0, rest, sizeof rest), p, left);
}

__attribute__((target("pclmul,sse2"))) unsigned crc32_fold(const unsigned char* data, unsigned length) {
  if (length < kFoldMinimum) return crc32_table(data, length);
  return crc32_fold_update(0xFFFFFFFFu, data, length) ^ 0xFFFFFFFFu;
}

#endif

#ifdef DAXO_CRC32_ARM
// CRC32X and its byte form compute exactly this CRC's register update (the
// reflected polynomial 0xEDB88320, without the complements); eight bytes a
// step in the byte order the instruction reads, little-endian words.
DAXO_CRC32_ARM_TARGET unsigned crc32_arm(const unsigned char* data, unsigned length) {
  uint32_t crc = 0xFFFFFFFFu;
  size_t left = length;
  for (; left >= 8; data += 8, left -= 8) crc = DAXO_CRC32_ARM_WORD(crc, load_le64(data));
  for (; left != 0; ++data, --left) crc = DAXO_CRC32_ARM_BYTE(crc, *data);
  return crc ^ 0xFFFFFFFFu;
}
#endif

const ChecksumPath kPaths[] = {
    {"table", crc32_table, true},
#ifdef DAXO_CRC32_X86
    {"pclmul", crc32_fold, false},
#endif
#ifdef DAXO_CRC32_ARM
    {"arm-crc32", crc32_arm, false},
#endif
};
constexpr size_t kPathCount = sizeof kPaths / sizeof kPaths[0];

bool can_run(size_t i) {
  (void)i;
#if defined(DAXO_CRC32_X86)
  return daxo::cpu_features().pclmul;
#elif defined(DAXO_CRC32_ARM)
  return daxo::cpu_features().crc32;
#else
  return true;
#endif
}

const daxo::ChecksumPathTable<kPathCount>& path_table() {
  static const daxo::ChecksumPathTable<kPathCount> table(kPaths, can_run);
  return table;
}

}  // namespace

const Crc32Path* crc32_paths(size_t* count) {
  *count = kPathCount;
  return path_table().paths;
}

}  // namespace daxo

using namespace daxo;

extern "C" {

// Chunks shorter than the folds need take the table directly, sparing them
// the dispatch.
unsigned lodepng_crc32(const unsigned char* data, unsigned length) {
  if (length < 64) return crc32_table(data, length);
  return path_table().best(data, length);
}

}  // extern "C"
