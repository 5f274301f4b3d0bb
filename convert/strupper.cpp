// libdaxo - ASCII upper-casing of the caller's format name.
#include "convert/png2daxo.h"

extern "C" char* strupper(char* text) {
  // Only a-z change: format names are ASCII, and any other byte (UTF-8 of a
  // Java string included) must reach the name lookup untouched.
  for (char* p = text; *p; ++p) {
    if (*p >= 'a' && *p <= 'z') *p = static_cast<char>(*p - 'a' + 'A');
  }
  return text;
}
