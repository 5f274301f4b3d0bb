// The malloc/calloc/realloc/free interposer behind failing_alloc.h.
//
// Each call goes to the C library's own entry points (__libc_malloc ...)
// unless the armed countdown says this one fails. Live blocks are counted
// armed or not, so a test compares the count before and after an operation.
#include "support/failing_alloc.h"

#include <stddef.h>
#include <stdlib.h>

#if defined(__SANITIZE_ADDRESS__)
#define DAXO_TEST_HAVE_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define DAXO_TEST_HAVE_ASAN 1
#endif
#endif

namespace {
bool g_armed = false;
bool g_only_one = false;  // fail the counted-down call alone, then succeed
long g_left = 0;
long g_attempts = 0;
long g_live = 0;  // blocks handed out and not yet freed, armed or not

// True when this allocation is to fail.
[[maybe_unused]] bool take_one() {
  if (!g_armed) return false;
  ++g_attempts;
  if (g_left < 0) return false;  // the one failure has happened
  if (g_left == 0) {
    if (g_only_one) g_left = -1;
    return true;
  }
  --g_left;
  return false;
}
}  // namespace

#ifndef DAXO_TEST_HAVE_ASAN
extern "C" {
void* __libc_malloc(size_t size);
void* __libc_realloc(void* p, size_t size);
void* __libc_calloc(size_t n, size_t size);
void __libc_free(void* p);

void* malloc(size_t size) {
  if (take_one()) return nullptr;
  void* p = __libc_malloc(size);
  if (p) ++g_live;
  return p;
}

void* calloc(size_t n, size_t size) {
  if (take_one()) return nullptr;
  void* p = __libc_calloc(n, size);
  if (p) ++g_live;
  return p;
}

void* realloc(void* p, size_t size) {
  if (take_one()) return nullptr;
  void* q = __libc_realloc(p, size);
  if (q && !p) ++g_live;
  if (!q && p && size == 0) --g_live;
  return q;
}

void free(void* p) {
  if (p) --g_live;
  __libc_free(p);
}
}
#endif

namespace failing_alloc {

bool available() {
#ifdef DAXO_TEST_HAVE_ASAN
  return false;
#else
  return true;
#endif
}

void fail_after(long successes) {
  g_left = successes;
  g_only_one = false;
  g_attempts = 0;
  g_armed = true;
}

void fail_only(long n) {
  g_left = n - 1;
  g_only_one = true;
  g_attempts = 0;
  g_armed = true;
}

void disarm() { g_armed = false; }

long attempts() { return g_attempts; }

long live_blocks() { return g_live; }

}  // namespace failing_alloc
