// Error names: every named number has its own message, no number carries two
// names, and the numbers raised without a message really have none.
//
// The cases come from the same X-macro lists that define the names, so a name
// added to the library is checked here without touching this file.
#include <gtest/gtest.h>

#include <set>

#include "base/error_codes.h"
#include "codec/errors.h"

namespace {

struct Named {
  const char* name;
  unsigned code;
};

#define DAXO_NAMED_CASE(name, number) {#name, daxo::name},
const Named kWithText[] = {DAXO_ERROR_CODES(DAXO_NAMED_CASE)};
const Named kWithoutText[] = {DAXO_ERROR_CODES_WITHOUT_TEXT(DAXO_NAMED_CASE)};
#undef DAXO_NAMED_CASE

constexpr const char* kUnknown = "unknown error code";

// The names that three files once gave three different numbers.
static_assert(daxo::kErrSizeOverflow == 77, "integer overflow in buffer size");
static_assert(daxo::kErrCombinedSizeOverflow == 95, "integer overflow with combined idat chunk size");
static_assert(daxo::kErrAlloc == 83, "memory allocation failed");

TEST(ErrorNames, EveryNameHasItsOwnText) {
  for (const Named& n : kWithText) {
    EXPECT_NE(n.code, 0u) << n.name << ": success is the plain 0, not a name";
    EXPECT_STRNE(lodepng_error_text(n.code), kUnknown) << n.name << " = " << n.code;
  }
}

TEST(ErrorNames, NumbersRaisedWithoutATextStayWithout) {
  for (const Named& n : kWithoutText) {
    EXPECT_STREQ(lodepng_error_text(n.code), kUnknown) << n.name << " = " << n.code;
  }
}

TEST(ErrorNames, EachNumberHasOneName) {
  std::set<unsigned> seen;
  for (const Named& n : kWithText) EXPECT_TRUE(seen.insert(n.code).second) << n.name << " = " << n.code;
  for (const Named& n : kWithoutText) EXPECT_TRUE(seen.insert(n.code).second) << n.name << " = " << n.code;
}

}  // namespace
