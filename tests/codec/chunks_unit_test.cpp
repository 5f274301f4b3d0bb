// PNG chunk toolkit: the stored CRC table against a generator, CRC values
// known from the PNG format itself, chunk accessors and the two builders,
// including their wrap and allocation failures.
#include <gtest/gtest.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include <array>
#include <vector>

#include "codec/chunks.h"
#include "codec/crc32_table.h"
#include "support/failing_alloc.h"

using namespace daxo;

namespace {

// Entry n is the CRC register after the single byte n has been shifted through, low bit first,
// with the reflected CRC-32 polynomial. For n = 128, seven shifts bring the bit down to 1 and the
// eighth gives 0xEDB88320.
constexpr std::array<uint32_t, 256> generate_crc_table() {
  std::array<uint32_t, 256> t{};
  for (uint32_t n = 0; n < 256; ++n) {
    uint32_t c = n;
    for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
    t[n] = c;
  }
  return t;
}

// Bit at a time, no table: an independent reference for the sliced loop.
uint32_t crc_bitwise(const unsigned char* p, size_t n) {
  // The register starts as all ones and is inverted at the end, so empty input gives ~0xFFFFFFFF =
  // 0, the value that the test below expects for length 0.
  uint32_t c = 0xFFFFFFFFu;
  for (size_t i = 0; i < n; ++i) {
    c ^= p[i];
    for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
  }
  return ~c;
}

// The IEND chunk every PNG ends with: length 0, type, CRC 0xAE426082.
const unsigned char kIend[12] = {0, 0, 0, 0, 'I', 'E', 'N', 'D', 0xAE, 0x42, 0x60, 0x82};

TEST(Crc32, StoredTableMatchesTheGenerator) {
  // As a constexpr value the generator itself is checked during compilation, so an error in it
  // cannot be mistaken for an error in the stored table.
  constexpr auto generated = generate_crc_table();
  static_assert(generated[1] == 0x77073096u, "first non-zero entry of the standard table");
  for (int i = 0; i < 256; ++i) EXPECT_EQ(crc32_byte_table[i], generated[i]) << i;
}

TEST(Crc32, KnownValues) {
  // The CRC covers type and data but not the length field. IEND has no data, so its four letters
  // alone give the stored value.
  EXPECT_EQ(lodepng_crc32(reinterpret_cast<const unsigned char*>("IEND"), 4), 0xAE426082u);
  EXPECT_EQ(lodepng_crc32(nullptr, 0), 0u);
  // The customary check value of this CRC over the nine digits.
  EXPECT_EQ(lodepng_crc32(reinterpret_cast<const unsigned char*>("123456789"), 9), 0xCBF43926u);
}

TEST(Crc32, EveryLengthAndAlignmentAgreesWithBitwise) {
  std::vector<unsigned char> data(80);
  uint32_t x = 12345;
  for (auto& b : data) {
    // A fixed seed repeats the same bytes on each run. The top byte is taken because the low bits
    // of such a generator repeat after short periods.
    x = x * 1103515245u + 12345u;
    b = static_cast<unsigned char>(x >> 24);
  }
  // Eight start offsets combined with each length that fits, 0 included, reach the unaligned
  // starts and short tails that a loop working on several bytes at once must handle separately.
  for (size_t offset = 0; offset < 8; ++offset) {
    for (size_t n = 0; n + offset <= data.size(); ++n) {
      ASSERT_EQ(lodepng_crc32(data.data() + offset, static_cast<unsigned>(n)),
                crc_bitwise(data.data() + offset, n))
          << "offset " << offset << " length " << n;
    }
  }
}

TEST(Chunk, ReadsBigEndianFields) {
  // All four bytes are above 0x7F, so a sign extension while joining them would change the result.
  const unsigned char be[4] = {0x89, 0xAB, 0xCD, 0xEF};
  EXPECT_EQ(lodepng_read32bitInt(be), 0x89ABCDEFu);
  const unsigned char chunk[16] = {0, 0, 1, 2, 'a', 'b', 'c', 'd'};
  // 0x0102 = 258. The array is far shorter than that, so only the length field may be read.
  EXPECT_EQ(lodepng_chunk_length(chunk), 258u);
  // Filled with x so that the terminating NUL must come from the call.
  char type[5] = {'x', 'x', 'x', 'x', 'x'};
  lodepng_chunk_type(type, chunk);
  EXPECT_STREQ(type, "abcd");
}

TEST(Chunk, TypeEqualsNeedsExactlyFourMatchingCharacters) {
  struct Case {
    const char* text;
    unsigned char expected;
  };
  // "IEN" and "IENDX" match as far as they can and fail on length alone. "iEND" and "IENd" differ
  // only in the case bit of the first and last letter.
  const Case cases[] = {{"IEND", 1}, {"IEN", 0}, {"IENDX", 0}, {"", 0},
                        {"iEND", 0}, {"IENd", 0}, {"IHDR", 0}};
  for (const Case& c : cases) {
    EXPECT_EQ(lodepng_chunk_type_equals(kIend, c.text), c.expected) << '"' << c.text << '"';
  }
}

TEST(Chunk, PropertyBitsAreBit5OfBytes4_5And7) {
  struct Case {
    const char* type;
    unsigned char ancillary, priv, safe;
  };
  // Lower case sets bit 5: 'a' = 0x61, 'A' = 0x41. The third byte is never looked at.
  const Case cases[] = {{"IHDR", 0, 0, 0}, {"tEXt", 1, 0, 1}, {"bKGD", 1, 0, 0},
                        {"AbCD", 0, 1, 0}, {"ABcD", 0, 0, 0}, {"abcd", 1, 1, 1}};
  for (const Case& c : cases) {
    unsigned char chunk[12] = {};
    memcpy(chunk + 4, c.type, 4);
    EXPECT_EQ(lodepng_chunk_ancillary(chunk), c.ancillary) << c.type;
    EXPECT_EQ(lodepng_chunk_private(chunk), c.priv) << c.type;
    EXPECT_EQ(lodepng_chunk_safetocopy(chunk), c.safe) << c.type;
  }
}

TEST(Chunk, DataNextAndCrcCheck) {
  // Two chunks back to back: 5 data bytes, then IEND.
  std::vector<unsigned char> buf = {0, 0, 0, 5, 'r', 'u', 'N', 'k', 1, 2, 3, 4, 5, 0, 0, 0, 0};
  buf.insert(buf.end(), kIend, kIend + 12);
  unsigned char* first = buf.data();
  // Writes the CRC behind the data, at 8 + 5 = 13, over the 4 type and 5 data bytes. The checks
  // below rely on this call having filled it in.
  lodepng_chunk_generate_crc(first);
  EXPECT_EQ(lodepng_read32bitInt(first + 13),
            crc_bitwise(reinterpret_cast<const unsigned char*>("ruNk\1\2\3\4\5"), 9));
  EXPECT_EQ(lodepng_chunk_data(first), first + 8);
  EXPECT_EQ(lodepng_chunk_data_const(first), first + 8);
  // Length plus the 12 bytes of length, type and CRC fields: 5 + 12 = 17, where IEND begins.
  EXPECT_EQ(lodepng_chunk_next(first), first + 17);
  EXPECT_EQ(lodepng_chunk_next_const(first), first + 17);
  EXPECT_EQ(lodepng_chunk_check_crc(first), 0u);
  EXPECT_EQ(lodepng_chunk_check_crc(first + 17), 0u);
  first[10] ^= 0x01;  // data
  EXPECT_EQ(lodepng_chunk_check_crc(first), 1u);
  // Undoes the damage to the data, so the next failure can come only from the stored CRC.
  first[10] ^= 0x01;
  first[16] ^= 0x80;  // stored CRC
  EXPECT_EQ(lodepng_chunk_check_crc(first), 1u);
}

// The builders grow the buffer they are given and the tests release it with free, so it has to
// come from malloc and not from an array.
unsigned char* heap_copy(const unsigned char* p, size_t n) {
  auto* out = static_cast<unsigned char*>(malloc(n));
  memcpy(out, p, n);
  return out;
}

TEST(Chunk, AppendCopiesTheWholeChunkOntoTheBuffer) {
  const unsigned char prefix[10] = {9, 8, 7, 6, 5, 4, 3, 2, 1, 0};
  unsigned char* out = heap_copy(prefix, 10);
  unsigned size = 10;
  // The last four bytes are not the real CRC of this data. Append must copy them as they are and
  // not compute new ones; the size becomes 10 + 5 + 12 = 27.
  const unsigned char chunk[17] = {0, 0, 0, 5, 'a', 'b', 'c', 'd', 'h', 'e',
                                   'l', 'l', 'o', 0xDE, 0xAD, 0xBE, 0xEF};
  ASSERT_EQ(lodepng_chunk_append(&out, &size, chunk), 0u);
  ASSERT_EQ(size, 27u);
  EXPECT_EQ(memcmp(out, prefix, 10), 0);
  EXPECT_EQ(memcmp(out + 10, chunk, 17), 0);
  free(out);

  // A null buffer of size 0 is a valid start and yields just the chunk.
  out = nullptr;
  size = 0;
  ASSERT_EQ(lodepng_chunk_append(&out, &size, kIend), 0u);
  ASSERT_EQ(size, 12u);
  EXPECT_EQ(memcmp(out, kIend, 12), 0);
  free(out);
}

TEST(Chunk, CreateWritesLengthTypeDataAndCrc) {
  unsigned char* out = nullptr;
  unsigned size = 0;
  ASSERT_EQ(lodepng_chunk_create(&out, &size, 0, "IEND", nullptr), 0u);
  ASSERT_EQ(size, 12u);
  EXPECT_EQ(memcmp(out, kIend, 12), 0);

  // The NUL in the middle shows that the length argument decides how much is copied.
  const unsigned char text[3] = {'a', 0, 'b'};
  // Adds to the buffer from the first call: 12 + 3 + 12 = 27. The new CRC lies at 12 + 8 + 3 = 23
  // and covers 4 type and 3 data bytes.
  ASSERT_EQ(lodepng_chunk_create(&out, &size, 3, "tEXt", text), 0u);
  ASSERT_EQ(size, 27u);
  EXPECT_EQ(memcmp(out, kIend, 12), 0);
  const unsigned char head[11] = {0, 0, 0, 3, 't', 'E', 'X', 't', 'a', 0, 'b'};
  EXPECT_EQ(memcmp(out + 12, head, 11), 0);
  EXPECT_EQ(lodepng_read32bitInt(out + 23), crc_bitwise(head + 4, 7));
  free(out);
}

TEST(Chunk, BuildersRefuseSizesThatWrap) {
  unsigned char* out = static_cast<unsigned char*>(malloc(4));
  unsigned char* const original = out;
  // Only the 12-byte frame is ever looked at before the size check fails.
  unsigned char huge[12] = {0xFF, 0xFF, 0xFF, 0xF8, 'a', 'b', 'c', 'd'};
  unsigned size = 4;
  // 0xFFFFFFF8 + 12 wraps to 4 in 32 bits, and 0xFFFFFFF5 + 12 wraps to 1. Unchecked, either sum
  // would pass for a small allocation.
  EXPECT_EQ(lodepng_chunk_append(&out, &size, huge), 77u);  // L + 12 wraps
  EXPECT_EQ(lodepng_chunk_create(&out, &size, 0xFFFFFFF5u, "abcd", nullptr), 77u);
  unsigned char small[12] = {0, 0, 0, 0, 'a', 'b', 'c', 'd'};
  size = 0xFFFFFFF8u;  // claimed size: old size + 12 wraps
  EXPECT_EQ(lodepng_chunk_append(&out, &size, small), 77u);
  EXPECT_EQ(lodepng_chunk_create(&out, &size, 0, "abcd", nullptr), 77u);
  // After all four refusals the caller's size and pointer are as before, so the buffer can still
  // be used and freed.
  EXPECT_EQ(size, 0xFFFFFFF8u);
  EXPECT_EQ(out, original);
  free(out);
}

TEST(Chunk, BuildersReport83AndKeepTheBufferOnAllocationFailure) {
  SKIP_WITHOUT_FAILING_ALLOC();
  unsigned char* out = heap_copy(kIend, 12);
  unsigned char* const original = out;
  unsigned size = 12;
  unsigned append_error, create_error;
  {
    // Both calls run inside the guard but are checked outside it, because the test macros may need
    // memory themselves.
    failing_alloc::Guard guard(0);
    append_error = lodepng_chunk_append(&out, &size, kIend);
    create_error = lodepng_chunk_create(&out, &size, 0, "IEND", nullptr);
  }
  EXPECT_EQ(append_error, 83u);
  EXPECT_EQ(create_error, 83u);
  EXPECT_EQ(size, 12u);
  // The old block stays valid and remains the caller's to free, as is done at the end.
  EXPECT_EQ(out, original);
  EXPECT_EQ(memcmp(out, kIend, 12), 0);
  free(out);
}

}  // namespace
