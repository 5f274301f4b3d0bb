// libdaxo - a conversion whose options change pixels: background,
// premultiplied alpha, a grey, quantizing to a palette, a dither mode.
//
// The PNG is decoded by the service itself (forced RGB888A, raw), so its
// failures have the service's reasons, and every option then works on 8-bit
// RGBA. The format follows the alpha switch on the image as the options
// leave it: flattened onto a background it has no alpha; by content, alpha
// means a pixel below 255; by type, the service's test of the file. An
// RGB_PAL image that is not quantized keeps its indices, and background and
// premultiply act on its palette's entries; quantized, any image gets a
// palette built for it (color/quantize.h) after those options. The display's pixels then go
// through the service's encoder, or behind the type word as raw output.
#include <stdlib.h>
#include <string.h>


#include "base/error_codes.h"
#include "base/malloc_ptr.h"
#include "codec/png_signature.h"
#include "color/quantize.h"
#include "convert/conversion.h"
#include "convert/conversion_core.h"
#include "convert/driver_state.h"
#include "convert/format_names.h"
#include "convert/format_table.h"
#include "convert/pixel_transforms.h"
#include "convert/png2daxo.h"
#include "convert/stage_settings.h"
#include "convert/type_word.h"

namespace daxo {

namespace {

bool not_apply(Verdict* verdict, const char* detail) { return refuse(verdict, DAXO_REASON_OPTION_NOT_APPLY, detail); }

bool out_of_memory(Verdict* verdict) { return refuse(verdict, DAXO_REASON_OUT_OF_MEMORY); }

// The service's alpha test of the file: does it switch RGB888 to RGB888A?
bool alpha_by_type(const unsigned char* input, uint32_t length) {
  char name[kFormatNameCapacity] = "RGB888";
  uint8_t container = 0, bpp = 0, type = 0, depth = 0;
  detect_format_sized(input, length, name, 0, &container, &bpp, &type, &depth);
  return strcmp(name, "RGB888A") == 0;
}

// The display's pixels behind the type word, or encoded as the service
// encodes them; `palette` (display order) for RGB_PAL.
bool write_output(const Options& options, const char* name, const unsigned char* pixels, size_t bytes,
                  uint32_t width, uint32_t height, const unsigned char* palette, unsigned entries,
                  Conversion* result, Verdict* verdict) {
  const bool marked = strchr(name, 'A') != nullptr;
  unsigned char* buffer = static_cast<unsigned char*>(malloc(bytes + kTypeWordBytes));
  if (!buffer) return out_of_memory(verdict);
  if (!options.record.compressed) {
    write_type_word(buffer, marked ? 5 : 4, width, height);
    memcpy(buffer + kTypeWordBytes, pixels, bytes);
    result->bytes.reset(buffer);
    result->length = bytes + kTypeWordBytes;
    return true;
  }
  memcpy(buffer, pixels, bytes);
  memset(buffer + bytes, 0, kTypeWordBytes);
  DriverState state;
  state.output_mode = 2;
  state.pixel_buffer = buffer;
  state.pixel_length = static_cast<uint32_t>(bytes);
  state.packed_size = width << 10 | height << 21;
  // The encoder takes the palette where the service's decode leaves it.
  const StageSettings settings = service_stage_settings(1);
  CodecReport report;
  report.values.palette_size.put(static_cast<uint16_t>(entries));
  report.values.put_palette(palette, 4 * entries);
  char copy[kFormatNameCapacity];
  memcpy(copy, name, sizeof copy);
  unsigned char* out = nullptr;
  uint32_t out_length = 0;
  encode_pixels(state, settings, report, *verdict, copy, 8, &out, &out_length);
  state.drop_pixels();
  result->bytes.reset(out);
  result->length = out_length;
  return out_length != 0;
}

}  // namespace

bool convert_transformed(const Options& options, const unsigned char* input, uint32_t length, Conversion* result,
                         Verdict* verdict) {
  const daxo_options& o = options.record;
  if (!has_png_signature(input, length))
    return not_apply(verdict, "background, premultiply, grey, quantize and the dither modes work on PNG input");

  char decoded_name[kFormatNameCapacity] = "RGB888A";
  Conversion decoded;
  if (!run_service_into(input, length, decoded_name, 1, 0, &decoded, verdict)) return false;
  const uint32_t w = decoded.width, h = decoded.height;
  const size_t pixels = size_t(w) * h;
  MallocPtr<unsigned char> rgba_buffer(static_cast<unsigned char*>(malloc(pixels * 4)));
  if (!rgba_buffer) return out_of_memory(verdict);
  unsigned char* rgba = rgba_buffer.get();
  swap_red_blue(decoded.bytes.get() + kTypeWordBytes, rgba, pixels);
  decoded.bytes.reset();

  // The format: the alpha switch on the image as the options leave it.
  const bool forced = static_cast<uint8_t>(o.force) != 0;
  memcpy(result->name, options.name, sizeof result->name);
  bool alpha;
  if (o.has_background) {
    alpha = false;
  } else if (o.alpha == DAXO_ALPHA_BY_CONTENT) {
    alpha = false;
    for (size_t i = 3; i < 4 * pixels && !alpha; i += 4) alpha = rgba[i] != 255;
  } else {
    alpha = alpha_by_type(input, length);
  }
  const bool twin = !forced && switch_alpha_twin(result->name, alpha);
  result->why = o.quantize                                ? DAXO_WHY_QUANTIZED
                : forced                                  ? DAXO_WHY_FORCED
                : twin && o.alpha == DAXO_ALPHA_BY_CONTENT ? DAXO_WHY_ALPHA_BY_CONTENT
                : strcmp(result->name, options.name) != 0 ? DAXO_WHY_ALPHA_SWITCH
                                                          : DAXO_WHY_AS_ASKED;
  const FormatInfo* format = find_format(result->name);
  const bool keeps_alpha = strchr(result->name, 'A') != nullptr;

  // A palette image keeps its indices; the options act on its entries.
  unsigned char* colors = rgba;
  size_t colors_count = pixels;
  Conversion indexed;
  const bool palette = format->color_type == LCT_PALETTE;
  if (palette && !o.quantize) {
    char name[kFormatNameCapacity] = "RGB_PAL";
    if (!run_service_into(input, length, name, 1, 0, &indexed, verdict)) return false;
    colors = indexed.palette;
    colors_count = indexed.palette_entries;
  }
  if (o.has_background) flatten_rgba(colors, colors_count, o.background);
  if (o.premultiply && keeps_alpha) premultiply_rgba(colors, colors_count);

  if (palette) {
    // Quantized, the image gets a palette built for it, after the options
    // that change its colours.
    MallocPtr<unsigned char> quantized;
    const unsigned char* indices;
    if (o.quantize) {
      quantized.reset(static_cast<unsigned char*>(malloc(pixels ? pixels : 1)));
      if (!quantized) return out_of_memory(verdict);
      QuantizedPalette built;
      if (quantize_rgba(rgba, w, h, unsigned(o.quantize), &built, quantized.get())) return out_of_memory(verdict);
      memcpy(result->palette, built.rgba, 4 * size_t(built.entries));
      result->palette_entries = built.entries;
      indices = quantized.get();
    } else {
      memcpy(result->palette, indexed.palette, 4 * size_t(indexed.palette_entries));
      result->palette_entries = indexed.palette_entries;
      indices = indexed.bytes.get() + kTypeWordBytes;
    }
    unsigned char shown[1024];
    swap_red_blue(result->palette, shown, result->palette_entries);
    if (!write_output(options, result->name, indices, pixels, w, h, shown, result->palette_entries, result, verdict))
      return false;
  } else {
    const size_t bytes = pixels * format->bytes_per_pixel;
    MallocPtr<unsigned char> display(static_cast<unsigned char*>(malloc(bytes)));
    if (!display) return out_of_memory(verdict);
    const unsigned error = rgba_to_display(rgba, w, h, *format, o.dither, o.expand, o.grey, display.get());
    if (error) return out_of_memory(verdict);
    if (!write_output(options, result->name, display.get(), bytes, w, h, nullptr, 0, result, verdict))
      return false;
  }
  result->width = w;
  result->height = h;
  return true;
}

}  // namespace daxo
