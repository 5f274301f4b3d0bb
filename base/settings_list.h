// libdaxo - every process-wide setting, working value and published value,
// listed once with its type and its default.
//
// DAXO_PROCESS_WIDE(SETTING, VALUE) is an X-macro: it calls
// SETTING(type, name, default) for each setting that inital_parameter()
// writes back to its default, and VALUE(type, name) for each working or
// published value, which starts at 0 and is written by the stages alone.
// base/settings.cpp defines every variable and inital_parameter()'s resets
// from these lines, and the tests' SettingsGuard saves and restores the same
// list, so a variable added here is defined, reset and guarded at once. The
// declarations in base/settings.h are the documented C surface; the compiler
// holds each of them to its definition made from this list.
//
// self_png_dcLodeInfo, a published value too, is the codec layer's: its
// record is complete only there, so codec/info.cpp defines it.
#ifndef DAXO_BASE_SETTINGS_LIST_H
#define DAXO_BASE_SETTINGS_LIST_H

#include <stdint.h>

namespace daxo {

// The palette handed to the encoder: 256 RGBA entries.
typedef uint8_t PaletteBytes[1024];

}  // namespace daxo

#define DAXO_PROCESS_WIDE(SETTING, VALUE)                  \
  SETTING(uint8_t, self_png_dc, 0)                         \
  SETTING(uint8_t, self_png_dcMultiBlock, 0)               \
  SETTING(uint8_t, self_png_dcOneHuffcode, 0)              \
  SETTING(uint32_t, self_png_dcRowSize, 32)                \
  SETTING(uint32_t, self_png_dcIndicatedLineBlock, 0xFFFFFFFFu) \
  SETTING(uint32_t, self_png_dcLimitW, 0xFFFFFFFFu)        \
  SETTING(uint32_t, self_png_dcLimitH, 0xFFFFFFFFu)        \
  SETTING(uint32_t, self_png_dcUpLimitW, 0xFFFFFFFFu)      \
  SETTING(uint32_t, self_png_dcUpLimitH, 0xFFFFFFFFu)      \
  SETTING(uint8_t, self_png_dcFilterless, 0)               \
  VALUE(uint32_t, self_png_dcH)                            \
  VALUE(uint32_t, self_png_dcW)                            \
  VALUE(uint32_t, self_png_dcBpp)                          \
  VALUE(uint32_t, self_png_dcWinSize)                      \
  VALUE(uint32_t, g_chunkLength)                           \
  VALUE(uint32_t, self_png_dcBlockSize)                    \
  VALUE(uint32_t, self_png_dcBlockNum)                     \
  SETTING(uint8_t, self_png_ec, 0)                         \
  SETTING(uint8_t, self_png_ecMultiBlock, 0)               \
  SETTING(uint8_t, self_png_ecOneHuffcode, 0)              \
  SETTING(uint32_t, self_png_ecRowSize, 32)                \
  SETTING(uint32_t, self_png_ecWinSize, 8192)              \
  SETTING(uint32_t, self_png_ecBlockSize, 0xFFFFFFFFu)     \
  SETTING(uint8_t, self_png_ecFilterless, 255)             \
  VALUE(uint32_t, self_png_ecW)                            \
  VALUE(uint32_t, self_png_ecH)                            \
  VALUE(uint32_t, self_png_ecBpp)                          \
  VALUE(uint32_t, self_png_ecBlockNum)                     \
  VALUE(uint32_t, self_png_ecUsedBlockSize)                \
  SETTING(uint8_t, self_png_asicOrder, 1)                  \
  SETTING(uint8_t, g_mandatoryColorType, 0)                \
  SETTING(uint8_t, g_autoConvert, 1)                       \
  VALUE(daxo::PaletteBytes, g_palette)                     \
  SETTING(uint16_t, g_palettesize, 0)                      \
  SETTING(uint16_t, OPTIONAL_PALETTE_SIZE, 0)

#endif
