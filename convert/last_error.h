// libdaxo - why a conversion failed: the verdict the driver gathers on the
// way, and the calling thread's reason record it ends up in.
#ifndef DAXO_CONVERT_LAST_ERROR_H
#define DAXO_CONVERT_LAST_ERROR_H

#include <stdint.h>

namespace daxo {

/* What went wrong in a conversion, gathered on the way and turned into the
   thread's reason text at the end (convert/last_error.cpp). */
struct Verdict {
  uint32_t reason = 0;    /* a DAXO_REASON_ code; 0 while nothing failed */
  unsigned error = 0;     /* the codec's error number, where one applies */
  uint32_t width = 0;     /* the refused size, for DAXO_REASON_TOO_LARGE */
  uint32_t height = 0;
  const char* detail = nullptr; /* the option at fault, for the options' reasons */
};

/* Fills the verdict of a failure; false, so a check can `return refuse(...)`. */
inline bool refuse(Verdict* verdict, uint32_t reason, const char* detail = nullptr) {
  verdict->reason = reason;
  verdict->detail = detail;
  return false;
}

/* Sets the calling thread's reason: 0 and "" for a success, otherwise the
   sentence for the verdict. `given_name` is the format name as the caller
   passed it. */
void record_verdict(const Verdict& verdict, const char* given_name);

}  // namespace daxo

#endif
