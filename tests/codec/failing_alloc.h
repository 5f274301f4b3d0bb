// Allocation failure injection for the codec unit tests: after a chosen
// number of successful malloc/realloc calls every further one fails, until
// the guard goes out of scope.
//
// It works by defining malloc, calloc, realloc and free in the test executable, which the
// sanitizer runtime also intercepts, so it is compiled in only for builds
// without AddressSanitizer; tests skip themselves there.
#ifndef DAXO_TESTS_CODEC_FAILING_ALLOC_H
#define DAXO_TESTS_CODEC_FAILING_ALLOC_H

namespace failing_alloc {

bool available();
void fail_after(long successes);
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
