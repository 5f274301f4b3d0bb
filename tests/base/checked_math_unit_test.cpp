// The checked size arithmetic: each check says whether the result fits and
// stores the wrapped value either way; 64-bit sizes fit up to 2^32 - 1.
#include <gtest/gtest.h>

#include "base/checked_math.h"

using namespace daxo;

TEST(CheckedArithmetic, WrapIsReported) {
  unsigned r = 0;
  EXPECT_TRUE(add_ok(0xFFFFFFFEu, 1, &r));
  EXPECT_EQ(r, 0xFFFFFFFFu);
  EXPECT_FALSE(add_ok(0xFFFFFFFFu, 1, &r));
  EXPECT_EQ(r, 0u);
  EXPECT_TRUE(mul_ok(0x10000u, 0xFFFFu, &r));
  EXPECT_EQ(r, 0xFFFF0000u);
  EXPECT_FALSE(mul_ok(0x10000u, 0x10000u, &r));
  EXPECT_TRUE(mul_ok(0, 0xFFFFFFFFu, &r));
  EXPECT_EQ(r, 0u);
  EXPECT_FALSE(mul_ok(3, 0x55555556u, &r));
}

TEST(CheckedArithmetic, WideSizesFitUpToTheLargest32BitValue) {
  EXPECT_TRUE(fits_u32(0));
  EXPECT_TRUE(fits_u32(0xFFFFFFFFull));
  EXPECT_FALSE(fits_u32(0x100000000ull));
  EXPECT_FALSE(fits_u32(~0ull));
}
