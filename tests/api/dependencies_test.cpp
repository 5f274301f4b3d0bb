// Everything libdaxo.so takes from outside must be plain C library memory and
// string functions or the C++ runtime: no files, threads, locale, environment
// or logging. That is what keeps the library portable to the Android NDK,
// whose C library and C++ runtime provide exactly these.
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <set>
#include <sstream>
#include <string>

namespace {

bool allowed(const std::string& name) {
  static const std::set<std::string> kCFunctions = {
      "malloc", "free", "realloc", "calloc", "memchr", "memcmp", "memcpy", "memmove", "memset",
      "strchr", "strcmp", "strlen", "strncmp", "strstr", "strncpy", "strnlen", "__stack_chk_fail",
      "__cxa_finalize", "__cxa_atexit", "pthread_mutex_lock", "pthread_mutex_unlock", "__gmon_start__", "_ITM_deregisterTMCloneTable",
      "_ITM_registerTMCloneTable", "__memcpy_chk", "__memset_chk", "__memmove_chk", "__strlen_chk",
      // thread-local storage of a shared library: the per-thread failure reason
      // (s390x's ABI names its helper differently)
      "__tls_get_addr", "__tls_get_offset"};
  if (kCFunctions.count(name)) return true;
  // The C++ runtime: exception handling, unwinding, allocation operators,
  // guarded statics, and the library's own out-of-line std:: helpers.
  for (const char* prefix : {"__cxa_", "__gxx_personality", "_Unwind_", "_Znw", "_Zna", "_Zdl", "_Zda", "_ZSt",
                             "_ZNSt", "_ZNKSt", "_ZTISt", "_ZTVN10__cxxabiv1", "_ZTVSt", "_ZTSSt"})
    if (name.rfind(prefix, 0) == 0) return true;
#ifdef DAXO_SANITIZED_BUILD
  for (const char* prefix : {"__asan_", "__ubsan_", "__sanitizer_", "__lsan_"})
    if (name.rfind(prefix, 0) == 0) return true;
#endif
  // Compiler support routines, which every target's toolchain provides: on
  // 32-bit ARM the EABI's division and unwinding helpers and the 64-bit
  // trailing-zero count (libgcc_s); with clang, bcmp for a memcmp compared
  // with zero.
#if defined(__arm__)
  if (name.rfind("__aeabi_", 0) == 0 || name == "__ctzdi2") return true;
#endif
#if defined(__clang__)
  if (name == "bcmp") return true;
#endif
  // The kernel's CPU feature word on aarch64 Linux and Android (API 18 and
  // later), asked once by base/cpu_features for the vector and CRC paths.
#if defined(__aarch64__) && defined(__linux__)
  if (name == "getauxval") return true;
#endif
  return false;
}

}  // namespace

TEST(Dependencies, LibraryNeedsOnlyMemoryStringAndRuntimeFunctions) {
  std::string command = std::string("nm -D --undefined-only ") + DAXO_LIBRARY_PATH;
  std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
  ASSERT_TRUE(pipe);
  char line[4096];
  int symbols = 0;
  while (fgets(line, sizeof line, pipe.get())) {
    std::istringstream fields(line);
    std::string kind, name;
    if (!(fields >> kind >> name)) continue;
    name = name.substr(0, name.find('@'));
    ++symbols;
    EXPECT_TRUE(allowed(name)) << "libdaxo.so depends on " << name;
  }
  EXPECT_GT(symbols, 0) << "nm listed nothing for " << DAXO_LIBRARY_PATH;
}
