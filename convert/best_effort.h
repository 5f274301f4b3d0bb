// libdaxo - DAXO_EFFORT_BEST on a conversion's result: its container
// rewritten smaller (codec/best_container.h) behind the same type word.
#ifndef DAXO_CONVERT_BEST_EFFORT_H
#define DAXO_CONVERT_BEST_EFFORT_H

#include "convert/conversion.h"
#include "convert/last_error.h"

namespace daxo {

/* Replaces result's container by the best effort's when that is smaller;
   false (with the reason in *verdict) only when memory runs out. */
bool shrink_container(Conversion* result, Verdict* verdict);

}  // namespace daxo

#endif
