// libdaxo - the calling thread's reason for its last failed conversion.
#include "convert/png2daxo.h"

extern "C" uint32_t png2daxo_last_error(const char** text) {
  if (text) *text = "";
  return DAXO_REASON_NONE;
}
