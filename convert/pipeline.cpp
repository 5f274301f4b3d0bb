// libdaxo - daxo_convert, daxo_convert_report and daxo_palette: one
// conversion by an options record.
//
// With the record's defaults the conversion is the service's own run, so the
// bytes are png2daxo_middle's. Alpha by content decides the format from the
// pixels (any alpha below 255) and then runs the service forced to it, so
// its bytes are the service's for that format. Swap and row alignment only
// rearrange the raw bytes the service wrote.
//
// Every run is the conversion core's (convert/conversion_core.h), which works
// from the service's preset on records of its own: nothing here reads or
// writes a process-wide variable or takes the settings lock, and its report
// is never published.
#include <stdlib.h>
#include <string.h>

#include "codec/png_signature.h"
#include "convert/best_effort.h"
#include "convert/conversion.h"
#include "convert/conversion_core.h"
#include "convert/daxo_options.h"
#include "convert/driver_state.h"
#include "convert/format_table.h"
#include "convert/pixel_transforms.h"
#include "convert/png2daxo.h"
#include "convert/raw_layout.h"
#include "convert/type_word.h"

bool daxo::switch_alpha_twin(char* name, bool alpha) {
  if (strncmp(name, "RGB565", 6) != 0 && strncmp(name, "RGB888", 6) != 0) return false;
  name[6] = alpha ? 'A' : '\0';
  name[7] = '\0';
  return true;
}

bool daxo::run_service_into(const unsigned char* input, uint32_t length, char* name, int32_t force,
                            int32_t compressed, Conversion* result, Verdict* verdict) {
  ConversionRequest request;
  request.data = input;
  request.length = length;
  request.name = name;
  request.force = force;
  request.compressed = compressed;
  ConversionReport report;
  unsigned char* out = nullptr;
  const uint32_t out_length = run_conversion(request, report, &out);
  memcpy(name, report.name, sizeof report.name);
  result->bytes.reset(out);
  result->length = out_length;
  if (!out_length) {
    *verdict = report.verdict;
    return false;
  }
  // Only the palette format hands a palette on; the run's g_palette then
  // holds it in the display's order (blue, green, red, alpha), as the
  // container does.
  result->palette_entries = 0;
  if (strcmp(name, "RGB_PAL") == 0) {
    const Published& values = report.codec.values;
    unsigned entries = values.palette_size.or_else(0);
    if (entries > values.palette_written / 4) entries = values.palette_written / 4;
    swap_red_blue(values.palette, result->palette, entries);
    result->palette_entries = entries;
  }
  const TypeWord word = read_type_word(out);
  result->width = word.width;
  result->height = word.height;
  return true;
}

namespace daxo {
namespace {

// Whether any pixel of the input is transparent, from the service's own
// RGBA decode (forced RGB888A, raw): alpha is the last of each 4 bytes.
bool any_transparent(const unsigned char* input, uint32_t length, bool* transparent, daxo::Verdict* verdict) {
  char name[daxo::kFormatNameCapacity] = "RGB888A";
  daxo::Conversion rgba;
  if (!daxo::run_service_into(input, length, name, 1, 0, &rgba, verdict)) return false;
  *transparent = false;
  const unsigned char* p = rgba.bytes.get();
  for (size_t at = daxo::kTypeWordBytes + 3; at < rgba.length; at += 4) {
    if (p[at] != 255) {
      *transparent = true;
      break;
    }
  }
  return true;
}

}  // namespace
}  // namespace daxo

bool daxo::convert_by_options(const Options& options, const unsigned char* input, size_t length,
                              Conversion* result, Verdict* verdict) {
  const daxo_options& o = options.record;
  if (length > UINT32_MAX) return refuse(verdict, DAXO_REASON_BAD_OPTIONS, "the input is longer than 4294967295 bytes");
  if (!find_format(options.name)) return refuse(verdict, DAXO_REASON_UNKNOWN_FORMAT);
  if (!check_options_apply(options, verdict)) return false;
  if (!input) length = 0;
  const uint32_t size = static_cast<uint32_t>(length);
  const bool forced = static_cast<uint8_t>(o.force) != 0;
  memcpy(result->name, options.name, sizeof result->name);

  bool ok;
  if (options.pixels_transformed()) {
    ok = convert_transformed(options, input, size, result, verdict);
  } else if (o.alpha == DAXO_ALPHA_BY_CONTENT && !forced && switch_alpha_twin(result->name, false)) {
    bool transparent = false;
    ok = any_transparent(input, size, &transparent, verdict);
    if (ok) {
      switch_alpha_twin(result->name, transparent);
      ok = run_service_into(input, size, result->name, 1, o.compressed, result, verdict);
    }
    result->why = DAXO_WHY_ALPHA_BY_CONTENT;
  } else {
    ok = run_service_into(input, size, result->name, o.force, o.compressed, result, verdict);
    result->why = forced ? DAXO_WHY_FORCED
                         : strcmp(result->name, options.name) != 0 ? DAXO_WHY_ALPHA_SWITCH : DAXO_WHY_AS_ASKED;
  }
  if (!ok) return false;
  if (o.effort == DAXO_EFFORT_BEST && o.compressed) return shrink_container(result, verdict);
  if (!o.compressed) return lay_out_raw(options, result, verdict);
  return true;
}

namespace daxo {
namespace {

uint32_t finish(const Verdict& verdict, const daxo_options* options) {
  record_verdict(verdict, given_format(options));
  return verdict.reason;
}

}  // namespace
}  // namespace daxo

extern "C" uint32_t daxo_convert_report(const unsigned char* input, size_t length, const daxo_options* options,
                                        unsigned char** out, size_t* out_length, daxo_report* report) {
  if (out) *out = nullptr;
  if (out_length) *out_length = 0;
  daxo::Verdict verdict;
  daxo::Options read;
  daxo::Conversion result;
  if (!out || !out_length) {
    verdict.reason = DAXO_REASON_BAD_OPTIONS;
    verdict.detail = "out and out_length must not be null";
  } else if (daxo::read_options(options, &read, &verdict) &&
             daxo::convert_by_options(read, input, length, &result, &verdict)) {
    verdict = daxo::Verdict();
    *out_length = result.length;
    *out = result.bytes.release();
    if (report && report->struct_size >= sizeof report->struct_size) {
      daxo_report full;
      memset(&full, 0, sizeof full);
      full.struct_size = report->struct_size;
      memcpy(full.format, result.name, sizeof full.format);
      full.type_code = daxo::read_type_word(*out).code;
      full.width = result.width;
      full.height = result.height;
      full.why = result.why;
      full.palette_entries = result.palette_entries;
      memcpy(report, &full, report->struct_size < sizeof full ? report->struct_size : sizeof full);
    }
  }
  return daxo::finish(verdict, options);
}

extern "C" uint32_t daxo_convert(const unsigned char* input, size_t length, const daxo_options* options,
                                 unsigned char** out, size_t* out_length) {
  return daxo_convert_report(input, length, options, out, out_length, nullptr);
}

extern "C" uint32_t daxo_palette(const unsigned char* input, size_t length, const daxo_options* options,
                                 unsigned char** palette, uint32_t* entries) {
  if (palette) *palette = nullptr;
  if (entries) *entries = 0;
  daxo::Verdict verdict;
  daxo::Options read;
  daxo::Conversion result;
  if (!palette || !entries) {
    verdict.reason = DAXO_REASON_BAD_OPTIONS;
    verdict.detail = "palette and entries must not be null";
    return daxo::finish(verdict, options);
  }
  if (!daxo::read_options(options, &read, &verdict)) return daxo::finish(verdict, options);
  if (strcmp(read.name, "RGB_PAL") != 0) {
    verdict.reason = DAXO_REASON_OPTION_NOT_APPLY;
    verdict.detail = "daxo_palette is for RGB_PAL";
    return daxo::finish(verdict, options);
  }
  // The palette does not depend on the output's form: convert raw, as is.
  read.record.compressed = 0;
  read.record.swap = 0;
  read.record.row_align = 0;
  if (!daxo::convert_by_options(read, input, length, &result, &verdict)) return daxo::finish(verdict, options);
  const size_t bytes = size_t(result.palette_entries) * 4;
  unsigned char* copy = static_cast<unsigned char*>(malloc(bytes ? bytes : 1));
  if (!copy) {
    verdict.reason = DAXO_REASON_OUT_OF_MEMORY;
    return daxo::finish(verdict, options);
  }
  if (bytes) memcpy(copy, result.palette, bytes);
  *palette = copy;
  *entries = result.palette_entries;
  return daxo::finish(daxo::Verdict(), options);
}
