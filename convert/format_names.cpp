// libdaxo - the seven format names: which input kind is being converted,
// whether it has alpha, the name's alpha twin, and the color modes it selects.
//
// initial_decode_daxo reads at most the first daxo::kHeaderProbeBytes bytes of its
// input (the PNG signature, container byte 4, IHDR color type at byte 25): its
// signature carries no length. The driver calls the sized form, which pads a
// shorter input with zeros for those bytes (zero padding can never complete
// the signature, whose last byte is 10, so a short input is always taken for a
// container) and which may walk a PNG's chunks up to IDAT, never past the
// length, to find a tRNS color key.
#include <string.h>

#include "base/error_codes.h"
#include "base/settings.h"
#include "base/settings_lock.h"
#include "codec/chunks.h"
#include "codec/container_layout.h"
#include "codec/png_signature.h"
#include "convert/driver_state.h"
#include "convert/format_names.h"
#include "convert/format_table.h"
#include "convert/png2daxo.h"

namespace daxo {

namespace {

constexpr size_t kPngColorTypeByte = 25;  // 8 signature + 4 length + 4 type + 4 width + 4 height + 1 depth
static_assert(kPngColorTypeByte < daxo::kHeaderProbeBytes && sizeof daxo::kPngSignature <= daxo::kHeaderProbeBytes,
              "the driver pads short inputs to the bytes read here");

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

constexpr size_t kFirstChunkAfterSignature = 8;
constexpr size_t kChunkFraming = 12;  // length, type, CRC

// A grey or RGB PNG carries its color key in a tRNS chunk, which must come
// before the first IDAT; the walk stops there, at IEND, or at the first chunk
// that does not fit the input. A malformed key is refused by the decoder
// later, so any answer serves for it.
bool png_has_color_key(const unsigned char* input, size_t length) {
  size_t at = kFirstChunkAfterSignature;
  while (length - at >= 8) {
    const unsigned char* type = input + at + 4;
    if (memcmp(type, "tRNS", 4) == 0) return true;
    if (memcmp(type, "IDAT", 4) == 0 || memcmp(type, "IEND", 4) == 0) return false;
    const uint64_t next = uint64_t(at) + kChunkFraming + lodepng_read32bitInt(input + at);
    if (next > length) return false;
    at = static_cast<size_t>(next);
  }
  return false;
}

// `input` holds `length` bytes, at least daxo::kHeaderProbeBytes of them.
bool input_has_alpha(const unsigned char* input, size_t length, bool container) {
  if (container) return (input[kContainerTypeAt] & 4) != 0;
  const unsigned char color_type = input[kPngColorTypeByte];
  // A PNG palette may carry tRNS alpha, so it counts as having alpha; a
  // container's palette type does not. A grey or RGB PNG with a color key has
  // transparent pixels too, and switching it to a name without alpha would
  // make them opaque.
  if (color_type == 3 || (color_type & 4) != 0) return true;
  return (color_type == 0 || color_type == 2) && png_has_color_key(input, length);
}

uint8_t look_up(const unsigned char* input, size_t length, char* name, uint8_t mandatory, bool container,
                uint8_t* bytes_per_pixel, uint8_t* color_type, uint8_t* bit_depth) {
  if (!name) return kUnknownFormatName;
  if (input && mandatory == 0) switch_alpha_twin(name, input_has_alpha(input, length, container));

  const daxo::FormatInfo* f = daxo::find_format(name);
  if (!f) return kUnknownFormatName;
  if (bytes_per_pixel) *bytes_per_pixel = f->bytes_per_pixel;
  if (color_type) *color_type = f->color_type;
  if (bit_depth) *bit_depth = f->bit_depth;
  return 0;
}

uint8_t detect_and_look_up(const unsigned char* input, size_t length, char* name, uint8_t* bytes_per_pixel,
                           uint8_t* color_type, uint8_t* bit_depth) {
  daxo::SettingsLock lock;  // writes self_png_dc, reads g_mandatoryColorType
  uint8_t container = 0;
  const uint8_t result = daxo::detect_format(input, length, name, g_mandatoryColorType, &container,
                                             bytes_per_pixel, color_type, bit_depth);
  self_png_dc = container;
  return result;
}

}  // namespace

uint8_t detect_format(const unsigned char* input, size_t length, char* name, uint8_t mandatory,
                      uint8_t* container, uint8_t* bytes_per_pixel, uint8_t* color_type, uint8_t* bit_depth) {
  // Without input there is nothing to detect: it can only fail as a container.
  *container = has_png_signature(input, sizeof kPngSignature) ? 0 : 1;
  return look_up(input, length, name, mandatory, *container != 0, bytes_per_pixel, color_type, bit_depth);
}

}  // namespace daxo

using namespace daxo;

// Only the header bytes are known to be there; no chunk after IHDR fits them,
// so a color key cannot be seen from here.
extern "C" uint8_t initial_decode_daxo(const unsigned char* input, char* name, uint8_t* bytes_per_pixel,
                                       uint8_t* color_type, uint8_t* bit_depth) {
  return detect_and_look_up(input, daxo::kHeaderProbeBytes, name, bytes_per_pixel, color_type, bit_depth);
}

namespace daxo {

uint8_t detect_format_sized(const unsigned char* input, size_t length, char* name, uint8_t mandatory,
                            uint8_t* container, uint8_t* bytes_per_pixel, uint8_t* color_type,
                            uint8_t* bit_depth) {
  if (!input) length = 0;
  unsigned char probe[kHeaderProbeBytes] = {0};
  if (length < kHeaderProbeBytes) {
    if (length) memcpy(probe, input, length);
    input = probe;
    length = kHeaderProbeBytes;
  }
  return detect_format(input, length, name, mandatory, container, bytes_per_pixel, color_type, bit_depth);
}

void copy_format_name(char (&name)[kFormatNameCapacity], const char* given) {
  memset(name, 0, sizeof name);
  for (size_t i = 0; given && i + 1 < kFormatNameCapacity && given[i]; ++i) name[i] = given[i];
  strupper(name);
}

}  // namespace daxo

extern "C" int get_encode_color_info(const char* name, uint8_t* color_type, uint8_t* bit_depth) {
  const daxo::FormatInfo* f = daxo::find_format(name);
  if (!f) return -1;
  if (color_type) *color_type = f->color_type;
  if (bit_depth) *bit_depth = f->bit_depth;
  return 0;
}
