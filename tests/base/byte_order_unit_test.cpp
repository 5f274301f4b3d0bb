// The byte-order helpers against bytes written out by hand: 0x0102...08 is
// 01 02 .. 08 big-endian and 08 07 .. 01 little-endian, whatever the host
// order, at an odd (unaligned) address, and a store writes its width only.
#include <gtest/gtest.h>

#include <array>

#include "base/byte_order.h"

using namespace daxo;

namespace {

using Buffer = std::array<unsigned char, 10>;

// Filler around the value, so a store that writes too wide is seen.
Buffer filled() {
  Buffer b;
  b.fill(0xEE);
  return b;
}

Buffer with_bytes_at_1(std::initializer_list<unsigned char> bytes) {
  Buffer b = filled();
  size_t i = 1;
  for (unsigned char v : bytes) b[i++] = v;
  return b;
}

}  // namespace

TEST(ByteOrder, LoadsReadTheStatedOrderAtAnyAddress) {
  const Buffer in = with_bytes_at_1({1, 2, 3, 4, 5, 6, 7, 8});
  const unsigned char* p = in.data() + 1;
  EXPECT_EQ(load_be16(p), 0x0102u);
  EXPECT_EQ(load_be32(p), 0x01020304u);
  EXPECT_EQ(load_be64(p), 0x0102030405060708ull);
  EXPECT_EQ(load_le16(p), 0x0201u);
  EXPECT_EQ(load_le32(p), 0x04030201u);
  EXPECT_EQ(load_le64(p), 0x0807060504030201ull);
}

TEST(ByteOrder, StoresWriteTheStatedOrderAndNothingBeside) {
  struct Case {
    const char* name;
    void (*store)(unsigned char*);
    Buffer want;
  } cases[] = {
      {"be16", [](unsigned char* p) { store_be16(p, 0x0102u); }, with_bytes_at_1({1, 2})},
      {"be32", [](unsigned char* p) { store_be32(p, 0x01020304u); }, with_bytes_at_1({1, 2, 3, 4})},
      {"be64", [](unsigned char* p) { store_be64(p, 0x0102030405060708ull); },
       with_bytes_at_1({1, 2, 3, 4, 5, 6, 7, 8})},
      {"le16", [](unsigned char* p) { store_le16(p, 0x0201u); }, with_bytes_at_1({1, 2})},
      {"le32", [](unsigned char* p) { store_le32(p, 0x04030201u); }, with_bytes_at_1({1, 2, 3, 4})},
      {"le64", [](unsigned char* p) { store_le64(p, 0x0807060504030201ull); },
       with_bytes_at_1({1, 2, 3, 4, 5, 6, 7, 8})},
  };
  for (const Case& c : cases) {
    Buffer out = filled();
    c.store(out.data() + 1);
    EXPECT_EQ(out, c.want) << c.name;
  }
}
