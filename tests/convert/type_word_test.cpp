// The type word's one packer and reader, as the tool and the conversion
// pipeline read it back: code in bits 0-9, width in 10-20, height in 21-31,
// least significant byte first.
#include <gtest/gtest.h>

#include <cstring>

#include "convert/type_word.h"

namespace {

struct WordCase {
  uint32_t code, width, height;
  unsigned char bytes[4];
};

// 1 + 100*1024 + 50*2097152 = 104960001 = 0x06419001;
// 5 + 240*1024 + 96*2097152 = 201572357 = 0x0C03C005;
// 2 + 2047*1024 + 2047*2097152 = 0xFFFFFC02; 4 + 1*1024 + 2047*2097152 = 0xFFE00404.
const WordCase kWords[] = {
    {1, 100, 50, {0x01, 0x90, 0x41, 0x06}},
    {5, 240, 96, {0x05, 0xC0, 0x03, 0x0C}},
    {2, 2047, 2047, {0x02, 0xFC, 0xFF, 0xFF}},
    {4, 1, 2047, {0x04, 0x04, 0xE0, 0xFF}},
};

TEST(TypeWord, WrittenAndReadFieldByField) {
  for (const WordCase& c : kWords) {
    SCOPED_TRACE(c.code);
    unsigned char bytes[4] = {0, 0, 0, 0};
    daxo::write_type_word(bytes, c.code, c.width, c.height);
    EXPECT_EQ(0, std::memcmp(bytes, c.bytes, 4));
    const daxo::TypeWord word = daxo::read_type_word(c.bytes);
    EXPECT_EQ(word.code, c.code);
    EXPECT_EQ(word.width, c.width);
    EXPECT_EQ(word.height, c.height);
  }
}

// A size of 2048 or more has no room in its field: it is cut instead of
// spilling into the neighbouring field, and the framing refuses it before.
TEST(TypeWord, AnOverwideFieldNeverReachesItsNeighbour) {
  EXPECT_EQ(daxo::kFramedSizeLimit, 2048u);
  EXPECT_EQ(daxo::pack_type_word(4, 2048, 1), 4u + 2097152u);
  EXPECT_EQ(daxo::pack_type_word(1, 1, 2048), 1u + 1024u);
  EXPECT_EQ(daxo::pack_type_word(1024 + 5, 0, 0), 5u);
  const daxo::TypeWord packed = daxo::unpack_type_word(daxo::pack_type_word(0, 321, 123));
  EXPECT_EQ(packed.code, 0u);
  EXPECT_EQ(packed.width, 321u);
  EXPECT_EQ(packed.height, 123u);
}

}  // namespace
