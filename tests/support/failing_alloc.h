// Allocation failure injection for the tests: after a chosen number of
// successful malloc/calloc/realloc calls every further one fails (or only
// the next one), until the guard goes out of scope or the caller disarms it.
//
// It works by defining malloc, calloc, realloc and free in the test
// executable (support/failing_alloc.cpp, linked only into the executables
// that use it), which the sanitizer runtime also intercepts, so it is
// compiled in only for builds without AddressSanitizer; tests skip
// themselves there.
#ifndef DAXO_TESTS_SUPPORT_FAILING_ALLOC_H
#define DAXO_TESTS_SUPPORT_FAILING_ALLOC_H

namespace failing_alloc {

bool available();
/* Every allocation after `successes` successful ones fails. */
void fail_after(long successes);
/* Only allocation number n (1 for the first) fails; the others succeed. */
void fail_only(long n);
void disarm();
/* Allocations attempted while armed, counting the failed ones. */
long attempts();
/* Blocks allocated and not yet freed: equal before and after an operation
   and its cleanup means the operation leaked nothing. */
long live_blocks();

class Guard {
 public:
  explicit Guard(long successes) { fail_after(successes); }
  ~Guard() { disarm(); }
  Guard(const Guard&) = delete;
  Guard& operator=(const Guard&) = delete;
};

}  // namespace failing_alloc

#define SKIP_WITHOUT_FAILING_ALLOC()                                            \
  do {                                                                          \
    if (!failing_alloc::available())                                            \
      GTEST_SKIP() << "allocation failure injection is off in sanitizer builds"; \
  } while (0)

#endif
