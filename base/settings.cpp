// libdaxo - storage of the process-wide settings and their defaults.
#include "base/settings.h"

#include <mutex>

#include "base/settings_lock.h"

using namespace daxo;

// The settings start out at the defaults inital_parameter() writes, so the
// codec works as documented for a caller that uses it before (or without)
// any conversion; zero limits would refuse every PNG with 251 and a zero
// window every compression with 60. Working and published values start at 0.
// self_png_dcLodeInfo is stored beside the other image-information code in
// codec/, since this layer knows the record only by name.
extern "C" {

uint8_t self_png_dc;
uint8_t self_png_dcMultiBlock;
uint8_t self_png_dcOneHuffcode;
uint32_t self_png_dcRowSize = 32;
uint32_t self_png_dcIndicatedLineBlock = 0xFFFFFFFFu;
uint32_t self_png_dcLimitW = 0xFFFFFFFFu;
uint32_t self_png_dcLimitH = 0xFFFFFFFFu;
uint32_t self_png_dcUpLimitW = 0xFFFFFFFFu;
uint32_t self_png_dcUpLimitH = 0xFFFFFFFFu;
uint8_t self_png_dcFilterless;
uint32_t self_png_dcH;

uint32_t self_png_dcW;
uint32_t self_png_dcBpp;
uint32_t self_png_dcWinSize;
uint32_t g_chunkLength;
uint32_t self_png_dcBlockSize;
uint32_t self_png_dcBlockNum;

uint8_t self_png_ec;
uint8_t self_png_ecMultiBlock;
uint8_t self_png_ecOneHuffcode;
uint32_t self_png_ecRowSize = 32;
uint32_t self_png_ecWinSize = 8192;
uint32_t self_png_ecBlockSize = 0xFFFFFFFFu;
uint8_t self_png_ecFilterless = 255;
uint32_t self_png_ecW;
uint32_t self_png_ecH;
uint32_t self_png_ecBpp;
uint32_t self_png_ecBlockNum;
uint32_t self_png_ecUsedBlockSize;

uint8_t self_png_asicOrder = 1;
uint8_t g_mandatoryColorType;
uint8_t g_autoConvert = 1;
uint8_t g_palette[1024];
uint16_t g_palettesize;
uint16_t OPTIONAL_PALETTE_SIZE;

void inital_parameter(void) {
  daxo::SettingsLock lock;
  self_png_dc = 0;
  self_png_dcMultiBlock = 0;
  self_png_dcOneHuffcode = 0;
  self_png_dcFilterless = 0;
  self_png_ec = 0;
  self_png_ecMultiBlock = 0;
  self_png_ecOneHuffcode = 0;
  g_mandatoryColorType = 0;
  self_png_dcRowSize = 32;
  self_png_ecRowSize = 32;
  self_png_dcIndicatedLineBlock = 0xFFFFFFFFu;
  self_png_dcLimitW = 0xFFFFFFFFu;
  self_png_dcLimitH = 0xFFFFFFFFu;
  self_png_dcUpLimitW = 0xFFFFFFFFu;
  self_png_dcUpLimitH = 0xFFFFFFFFu;
  self_png_ecBlockSize = 0xFFFFFFFFu;
  self_png_ecWinSize = 8192;
  self_png_ecFilterless = 255;
  self_png_asicOrder = 1;
  g_autoConvert = 1;
  g_palettesize = 0;
  OPTIONAL_PALETTE_SIZE = 0;
}

}  // extern "C"

namespace daxo {

namespace {

// Function-local, so it exists before any caller can reach it, also from
// another library's static initialiser. Outside the C linkage block: it
// returns a C++ type.
std::recursive_mutex& settings_mutex() {
  static std::recursive_mutex mutex;
  return mutex;
}

}  // namespace

}  // namespace daxo

extern "C" void daxo_settings_lock(void) { settings_mutex().lock(); }
extern "C" void daxo_settings_unlock(void) { settings_mutex().unlock(); }
