// A check that the interposer of support/failing_alloc.cpp really makes
// allocations fail from the chosen call on (or at that call alone), and
// counts the blocks still held.
#include "support/failing_alloc.h"

#include <gtest/gtest.h>
#include <stdlib.h>

TEST(FailingAlloc, FailsExactlyFromTheChosenCall) {
  SKIP_WITHOUT_FAILING_ALLOC();
  // Called through a volatile pointer so the compiler cannot fold the calls.
  void* (*volatile allocate)(size_t) = malloc;
  void* first;
  void* second;
  {
    failing_alloc::Guard guard(1);
    first = allocate(16);
    second = allocate(16);
  }
  EXPECT_NE(first, nullptr);
  EXPECT_EQ(second, nullptr);
  long live = failing_alloc::live_blocks();
  free(first);
  EXPECT_EQ(failing_alloc::live_blocks(), live - 1);
  void* after = allocate(16);
  EXPECT_NE(after, nullptr);
  EXPECT_EQ(failing_alloc::live_blocks(), live);
  free(after);
}

TEST(FailingAlloc, FailsOnlyTheChosenCallWhenAskedTo) {
  SKIP_WITHOUT_FAILING_ALLOC();
  void* (*volatile allocate)(size_t) = malloc;
  void* got[3];
  failing_alloc::fail_only(2);
  for (void*& p : got) p = allocate(16);
  failing_alloc::disarm();
  EXPECT_NE(got[0], nullptr);
  EXPECT_EQ(got[1], nullptr);
  EXPECT_NE(got[2], nullptr);
  EXPECT_EQ(failing_alloc::attempts(), 3);
  for (void* p : got) free(p);
}
