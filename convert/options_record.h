// libdaxo - the options record as the conversion calls use it: every field
// read from the caller's record (only the fields its struct_size covers
// whole, the rest at their defaults), checked, and the format name copied
// and upper-cased the way the service copies it.
#ifndef DAXO_CONVERT_OPTIONS_RECORD_H
#define DAXO_CONVERT_OPTIONS_RECORD_H

#include <stdint.h>

#include "convert/daxo_options.h"
#include "convert/format_names.h"
#include "convert/last_error.h"

namespace daxo {

/* The largest row alignment taken: far beyond any display's need, and small
   enough that a padded row of 2047 pixels never nears 32 bits. */
constexpr uint32_t kMaxRowAlign = 65536;

struct Options {
  daxo_options record;              /* every field defined */
  char name[kFormatNameCapacity];   /* record.format as the service copies it */

  /* An option that changes pixels beyond the choice of format: background,
     premultiply, quantize, a dither mode, or a grey other than the
     service's for the grey format asked for. */
  bool pixels_transformed() const;
};

/* Reads and checks `given`. False with the verdict's reason (bad options)
   when it is null, its struct_size does not cover struct_size itself or
   exceeds this library's record, or a field is out of range. */
bool read_options(const daxo_options* given, Options* options, Verdict* verdict);

/* The format name as the caller's record gives it, for the reason's
   sentence: "" when there is no record or it does not hold the whole
   field. */
const char* given_format(const daxo_options* given);

/* False with the reason "does not apply" when an option cannot act on the
   format asked for (a known name) or on the kind of output. */
bool check_options_apply(const Options& options, Verdict* verdict);

}  // namespace daxo

#endif
