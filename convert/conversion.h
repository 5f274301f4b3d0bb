// libdaxo - one conversion by an options record: what it wrote, which format
// and why, and the palette of an RGB_PAL result.
//
// The calls of daxo_options.h share it: daxo_convert hands out the bytes,
// daxo_palette the palette, and the report is read off it.
#ifndef DAXO_CONVERT_CONVERSION_H
#define DAXO_CONVERT_CONVERSION_H

#include <stddef.h>
#include <stdint.h>

#include "base/malloc_ptr.h"
#include "convert/last_error.h"
#include "convert/options_record.h"

namespace daxo {

struct Conversion {
  MallocPtr<unsigned char> bytes;   /* type word, then container or raw pixels */
  size_t length = 0;
  char name[kFormatNameCapacity] = {0};  /* the format written */
  int32_t why = DAXO_WHY_AS_ASKED;
  uint32_t width = 0, height = 0;
  unsigned char palette[1024];      /* RGB_PAL: entries as red, green, blue, alpha */
  uint32_t palette_entries = 0;
};

/* One run of the service into `result` (the palette, for RGB_PAL, as red,
   green, blue, alpha); `name` is the service's copy and ends as the name
   used. It runs the conversion core: no lock, no process-wide variable. */
bool run_service_into(const unsigned char* input, uint32_t length, char* name, int32_t force, int32_t compressed,
                      Conversion* result, Verdict* verdict);

/* The conversion when an option changes pixels (background, premultiply, a
   grey, quantize, a dither mode): the service's RGBA decode of a PNG, the
   options on it, and the service's encoder or raw framing. Like
   run_service_into it takes no lock and touches no process-wide variable. */
bool convert_transformed(const Options& options, const unsigned char* input, uint32_t length, Conversion* result,
                         Verdict* verdict);

/* The twin of a name of the RGB565 or RGB888 family, with alpha or without;
   false, and the name unchanged, for the other families. */
bool switch_alpha_twin(char* name, bool alpha);

/* Converts `length` input bytes by `options`. False with the verdict's reason. */
bool convert_by_options(const Options& options, const unsigned char* input, size_t length, Conversion* result,
                        Verdict* verdict);

}  // namespace daxo

#endif
