// Where the tests find the PNG conformance suite: the directory named by the
// environment variable DAXO_PNGSUITE_DIR when it is set, else the copy in
// the shared data beside the checkout (DAXO_SHARED_DIR, set by the build).
// Tests that need the suite skip with a message naming this path when it is
// not there.
#ifndef DAXO_TESTS_SUPPORT_PNGSUITE_DIR_H
#define DAXO_TESTS_SUPPORT_PNGSUITE_DIR_H

#include <cstdlib>
#include <string>

/* Without a trailing slash. */
inline std::string pngsuite_dir() {
  const char* env = std::getenv("DAXO_PNGSUITE_DIR");
  if (env && *env) return env;
  return DAXO_SHARED_DIR "/corpus/pngsuite";
}

#endif
