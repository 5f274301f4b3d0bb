// Where the tests find the PNG conformance suite: the directory named by the
// environment variable DAXO_PNGSUITE_DIR when it is set, otherwise
// corpus/pngsuite/ in the shared folder beside the checkout (DAXO_SHARED_DIR).
// Tests that need the suite skip with a message when it is not there.
#ifndef DAXO_TESTS_SUPPORT_PNGSUITE_DIR_H
#define DAXO_TESTS_SUPPORT_PNGSUITE_DIR_H

#include <cstdlib>
#include <string>

namespace test_support {

// Always ends in '/'.
inline std::string pngsuite_dir() {
  const char* env = std::getenv("DAXO_PNGSUITE_DIR");
  if (env && *env) {
    std::string dir = env;
    if (dir.back() != '/') dir += '/';
    return dir;
  }
  return DAXO_SHARED_DIR "/corpus/pngsuite/";
}

}  // namespace test_support

#endif
