// libdaxo - puts the 4-byte type word (convert/type_word.h) in front of a
// conversion's output.
#include <stdlib.h>
#include <string.h>

#include "base/settings.h"
#include "base/settings_lock.h"
#include "convert/driver_state.h"
#include "convert/framing.h"
#include "convert/png2daxo.h"
#include "convert/type_word.h"

namespace daxo {

namespace {

// A size that overflows its 11-bit field would spill into the neighbouring
// field and describe a different image to the hardware.
bool fits_type_word(uint32_t width, uint32_t height) {
  return width < daxo::kFramedSizeLimit && height < daxo::kFramedSizeLimit;
}

}  // namespace

uint32_t frame_container(unsigned char** out, const char* name, uint32_t length, bool* grow_failed,
                         uint32_t width, uint32_t height) {
  *grow_failed = false;
  if (!out || !*out || !name || length > UINT32_MAX - kTypeWordBytes) return 0;
  if (!fits_type_word(width, height)) return 0;
  unsigned char* grown = static_cast<unsigned char*>(realloc(*out, size_t(length) + kTypeWordBytes));
  if (!grown) {
    *grow_failed = true;
    return 0;
  }
  memmove(grown + kTypeWordBytes, grown, length);
  write_type_word(grown, strchr(name, 'A') ? 2 : 1, width, height);
  *out = grown;
  return length + kTypeWordBytes;
}

uint32_t frame_pixels(DriverState& state, unsigned char* pixels, const char* name, uint32_t width,
                            uint32_t height, uint8_t bytes_per_pixel, unsigned char** out) {
  if (!pixels || !name || !out || !fits_type_word(width, height)) return 0;
  const uint64_t total = uint64_t(width) * height * bytes_per_pixel + kTypeWordBytes;
  if (total > UINT32_MAX) return 0;
  write_type_word(pixels, strchr(name, 'A') ? 5 : 4, width, height);
  *out = pixels;
  // Only the buffer handed over changes owner; any other one the state holds
  // stays the state's to free.
  if (state.pixel_buffer == pixels) state.pixel_buffer = nullptr;
  return static_cast<uint32_t>(total);
}

}  // namespace daxo

using namespace daxo;

extern "C" uint32_t output_daxo_bin_file(unsigned char** out, const char* name, uint32_t length) {
  daxo::SettingsLock lock;  // the size comes from self_png_ecW and self_png_ecH
  bool grow_failed;
  return daxo::frame_container(out, name, length, &grow_failed, self_png_ecW, self_png_ecH);
}

extern "C" uint32_t output_pixel_bin_file(unsigned char* pixels, const char* name, uint32_t width,
                                          uint32_t height, uint8_t bytes_per_pixel, unsigned char** out) {
  daxo::SettingsLock lock;  // may hand over the stage state's pixel buffer
  return daxo::frame_pixels(daxo::stage_state(), pixels, name, width, height, bytes_per_pixel, out);
}
