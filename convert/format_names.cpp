// libdaxo - the seven format names: which input kind is being converted,
// whether it has alpha, the name's alpha twin, and the color modes it selects.
//
// initial_decode_daxo reads at most the first daxo::kHeaderProbeBytes bytes of its
// input (the PNG signature, container byte 4, IHDR color type at byte 25); its
// signature carries no length, so the driver hands it a zero-padded copy when
// the input is shorter. Zero padding can never complete the signature, whose
// last byte is 10, so a short input is always taken for a container.
#include <string.h>

#include "base/error_codes.h"
#include "base/settings.h"
#include "base/settings_lock.h"
#include "convert/driver_state.h"
#include "convert/png2daxo.h"

using namespace daxo::error_codes;

namespace {

struct FormatInfo {
  const char* name;
  uint8_t bytes_per_pixel;
  uint8_t color_type;
  uint8_t bit_depth;
};

// The same color type and bit depth serve decoding and encoding.
constexpr FormatInfo kFormats[] = {
    {"RGB565", 2, 8, 16},   {"RGB565A", 3, 12, 24}, {"RGB888", 3, 2, 8},  {"RGB888A", 4, 6, 8},
    {"RGB_GREY", 1, 0, 8},  {"RGB_GREY_A", 2, 4, 8}, {"RGB_PAL", 1, 3, 8},
};

constexpr unsigned char kPngSignature[8] = {137, 80, 78, 71, 13, 10, 26, 10};
constexpr size_t kContainerColorTypeByte = 4;
constexpr size_t kPngColorTypeByte = 25;  // 8 signature + 4 length + 4 type + 4 width + 4 height + 1 depth
static_assert(kPngColorTypeByte < daxo::kHeaderProbeBytes && sizeof kPngSignature <= daxo::kHeaderProbeBytes,
              "the driver pads short inputs to the bytes read here");

const FormatInfo* find_format(const char* name) {
  if (!name) return nullptr;
  for (const FormatInfo& f : kFormats) {
    if (strcmp(name, f.name) == 0) return &f;
  }
  return nullptr;
}

bool input_has_alpha(const unsigned char* input) {
  if (self_png_dc) return (input[kContainerColorTypeByte] & 4) != 0;
  const unsigned char color_type = input[kPngColorTypeByte];
  // A PNG palette may carry tRNS alpha, so it counts as having alpha; a
  // container's palette type does not.
  return color_type == 3 || (color_type & 4) != 0;
}

// Only the two color families with an alpha twin switch; the name buffer has
// room for 19 characters, so appending the 'A' always fits.
void switch_alpha_twin(char* name, bool has_alpha) {
  static const char* const kBases[] = {"RGB888", "RGB565"};
  for (const char* base : kBases) {
    const size_t n = strlen(base);
    if (strncmp(name, base, n) != 0) continue;
    if (has_alpha && name[n] == '\0') {
      name[n] = 'A';
      name[n + 1] = '\0';
    } else if (!has_alpha && name[n] == 'A' && name[n + 1] == '\0') {
      name[n] = '\0';
    }
    return;
  }
}

}  // namespace

extern "C" uint8_t initial_decode_daxo(const unsigned char* input, char* name, uint8_t* bytes_per_pixel,
                                       uint8_t* color_type, uint8_t* bit_depth) {
  daxo::SettingsLock lock;  // writes self_png_dc, reads g_mandatoryColorType
  // Without input there is nothing to detect: it can only fail as a container.
  self_png_dc = (input && memcmp(input, kPngSignature, sizeof kPngSignature) == 0) ? 0 : 1;
  if (!name) return kUnknownFormatName;
  if (input && g_mandatoryColorType == 0) switch_alpha_twin(name, input_has_alpha(input));

  const FormatInfo* f = find_format(name);
  if (!f) return kUnknownFormatName;
  if (bytes_per_pixel) *bytes_per_pixel = f->bytes_per_pixel;
  if (color_type) *color_type = f->color_type;
  if (bit_depth) *bit_depth = f->bit_depth;
  return 0;
}

extern "C" int get_encode_color_info(const char* name, uint8_t* color_type, uint8_t* bit_depth) {
  const FormatInfo* f = find_format(name);
  if (!f) return -1;
  if (color_type) *color_type = f->color_type;
  if (bit_depth) *bit_depth = f->bit_depth;
  return 0;
}
