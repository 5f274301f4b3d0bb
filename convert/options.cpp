// libdaxo - daxo_options_init and the reading of a caller's record.
//
// A record compiled against an older header is shorter: only the fields its
// struct_size covers whole are read, each from its own offset, and the rest
// keep the defaults, so a field added at the end never reads past what the
// caller allocated. A record longer than this library's comes from a newer
// header whose options this library cannot honour, so it is refused rather
// than half applied.
#include <stddef.h>
#include <string.h>

#include "convert/options_record.h"
#include "convert/png2daxo.h"

namespace daxo {
namespace {

constexpr const char kDefaultFormat[] = "RGB565";

// Copies one field when the caller's record holds all of it.
template <class T>
void take(const daxo_options* given, uint32_t size, size_t offset, T* field) {
  if (offset + sizeof(T) <= size) memcpy(field, reinterpret_cast<const unsigned char*>(given) + offset, sizeof(T));
}

bool not_apply(Verdict* verdict, const char* detail) { return refuse(verdict, DAXO_REASON_OPTION_NOT_APPLY, detail); }

bool bad(Verdict* verdict, const char* detail) { return refuse(verdict, DAXO_REASON_BAD_OPTIONS, detail); }

}  // namespace
}  // namespace daxo

extern "C" void daxo_options_init(daxo_options* options) {
  if (!options) return;
  memset(options, 0, sizeof *options);
  options->struct_size = sizeof *options;
  options->format = daxo::kDefaultFormat;
  options->compressed = 1;
}

bool daxo::Options::pixels_transformed() const {
  const daxo_options& o = record;
  // RGB_GREY of the service already averages.
  const bool grey = strcmp(name, "RGB_GREY_A") == 0 ? o.grey != DAXO_GREY_SERVICE
                                                     : strcmp(name, "RGB_GREY") == 0 && o.grey == DAXO_GREY_LUMA;
  return o.dither != DAXO_DITHER_SERVICE || o.has_background || o.premultiply || o.quantize || grey;
}

bool daxo::read_options(const daxo_options* given, Options* options, Verdict* verdict) {
  daxo_options_init(&options->record);
  memset(options->name, 0, sizeof options->name);
  if (!given) return bad(verdict, "no options record (null)");
  uint32_t size = 0;
  memcpy(&size, given, sizeof size);
  if (size < sizeof size) return bad(verdict, "struct_size is smaller than the struct_size field");
  if (size > sizeof(daxo_options)) return bad(verdict, "struct_size is larger than this library's daxo_options");

  daxo_options& o = options->record;
#define DAXO_TAKE(field) take(given, size, offsetof(daxo_options, field), &o.field)
  DAXO_TAKE(format);
  DAXO_TAKE(force);
  DAXO_TAKE(compressed);
  DAXO_TAKE(dither);
  DAXO_TAKE(alpha);
  DAXO_TAKE(grey);
  DAXO_TAKE(has_background);
  DAXO_TAKE(background);
  DAXO_TAKE(premultiply);
  DAXO_TAKE(quantize);
  DAXO_TAKE(swap);
  DAXO_TAKE(row_align);
  DAXO_TAKE(expand);
  DAXO_TAKE(effort);
#undef DAXO_TAKE
  static_assert(sizeof(daxo_options) - (offsetof(daxo_options, effort) + sizeof(int32_t)) < alignof(daxo_options),
                "every field of the record is read above: only tail padding follows the last");

  copy_format_name(options->name, o.format);

  if (o.dither < DAXO_DITHER_SERVICE || o.dither > DAXO_DITHER_FLOYD_STEINBERG)
    return bad(verdict, "dither must be DAXO_DITHER_SERVICE, _NONE, _ORDERED or _FLOYD_STEINBERG");
  if (o.alpha != DAXO_ALPHA_BY_TYPE && o.alpha != DAXO_ALPHA_BY_CONTENT)
    return bad(verdict, "alpha must be DAXO_ALPHA_BY_TYPE or DAXO_ALPHA_BY_CONTENT");
  if (o.grey < DAXO_GREY_SERVICE || o.grey > DAXO_GREY_LUMA)
    return bad(verdict, "grey must be DAXO_GREY_SERVICE, _AVERAGE or _LUMA");
  if (o.has_background && o.background > 0xFFFFFFu) return bad(verdict, "background must be 0xRRGGBB");
  if (o.quantize != 0 && (o.quantize < 2 || o.quantize > 256)) return bad(verdict, "quantize must be 0 or 2 to 256");
  if (o.row_align > kMaxRowAlign) return bad(verdict, "row_align must be at most 65536");
  if (o.expand != DAXO_EXPAND_REPLICATE && o.expand != DAXO_EXPAND_ZERO)
    return bad(verdict, "expand must be DAXO_EXPAND_REPLICATE or DAXO_EXPAND_ZERO");
  if (o.effort != DAXO_EFFORT_DEFAULT && o.effort != DAXO_EFFORT_BEST)
    return bad(verdict, "effort must be DAXO_EFFORT_DEFAULT or DAXO_EFFORT_BEST");
  return true;
}

const char* daxo::given_format(const daxo_options* given) {
  if (!given) return "";
  uint32_t size = 0;
  memcpy(&size, given, sizeof size);
  const char* format = nullptr;
  take(given, size, offsetof(daxo_options, format), &format);
  return format ? format : "";
}

bool daxo::check_options_apply(const Options& options, Verdict* verdict) {
  const daxo_options& o = options.record;
  const char* name = options.name;
  const bool forced = static_cast<uint8_t>(o.force) != 0;
  const bool rgb565 = strcmp(name, "RGB565") == 0 || strcmp(name, "RGB565A") == 0;
  const bool palette = strcmp(name, "RGB_PAL") == 0;
  // Formats whose output keeps alpha whatever the input: forced alpha twins
  // and grey with alpha. Formats that never carry it: grey, forced twins
  // without alpha.
  const bool keeps_alpha =
      strcmp(name, "RGB_GREY_A") == 0 || (forced && (strcmp(name, "RGB565A") == 0 || strcmp(name, "RGB888A") == 0));
  const bool never_alpha =
      strcmp(name, "RGB_GREY") == 0 || (forced && (strcmp(name, "RGB565") == 0 || strcmp(name, "RGB888") == 0));

  if (o.swap && (o.compressed || !rgb565))
    return not_apply(verdict, "swap is for raw RGB565 and RGB565A output; a container keeps the display's order");
  if (o.row_align > 1 && o.compressed) return not_apply(verdict, "row_align is for raw output, not a container");
  if (o.dither != DAXO_DITHER_SERVICE && !rgb565) return not_apply(verdict, "dither modes are for RGB565 and RGB565A");
  if (o.quantize && !palette) return not_apply(verdict, "quantize builds the palette of RGB_PAL; ask for RGB_PAL");
  if (o.has_background && keeps_alpha)
    return not_apply(verdict, "background flattens alpha away, but this format keeps alpha (RGB_GREY_A or forced)");
  if (o.premultiply && never_alpha) return not_apply(verdict, "premultiply is for formats with alpha");
  if (o.effort == DAXO_EFFORT_BEST && !o.compressed)
    return not_apply(verdict, "effort DAXO_EFFORT_BEST shrinks a container; raw output has none");
  return true;
}
