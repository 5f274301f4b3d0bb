// libdaxo - every process-wide setting, working value and published value as
// a call found them, written back when the call ends.
//
// The option calls run the service's stages, which still keep their state in
// the exported variables. Taken under the settings lock and given back before
// the lock is let go, the snapshot leaves the variables exactly as they were
// for every caller that holds the lock around its own use of them.
#ifndef DAXO_CONVERT_SETTINGS_SNAPSHOT_H
#define DAXO_CONVERT_SETTINGS_SNAPSHOT_H

#include <string.h>

#include "base/settings.h"
#include "codec/state.h"

namespace daxo {

class SettingsSnapshot {
 public:
  SettingsSnapshot() { each(kSave); }
  ~SettingsSnapshot() { each(kRestore); }
  SettingsSnapshot(const SettingsSnapshot&) = delete;
  SettingsSnapshot& operator=(const SettingsSnapshot&) = delete;

 private:
  enum Direction { kSave, kRestore };

  // The variables laid end to end in one byte store, in a fixed order.
  template <class T>
  void move(Direction d, T& variable, size_t* at) {
    if (d == kSave) memcpy(store_ + *at, &variable, sizeof(T));
    else memcpy(&variable, store_ + *at, sizeof(T));
    *at += sizeof(T);
  }

  void each(Direction d) {
    size_t at = 0;
    move(d, self_png_dc, &at), move(d, self_png_dcMultiBlock, &at), move(d, self_png_dcOneHuffcode, &at);
    move(d, self_png_dcRowSize, &at), move(d, self_png_dcIndicatedLineBlock, &at);
    move(d, self_png_dcLimitW, &at), move(d, self_png_dcLimitH, &at), move(d, self_png_dcUpLimitW, &at);
    move(d, self_png_dcUpLimitH, &at), move(d, self_png_dcFilterless, &at), move(d, self_png_dcH, &at);
    move(d, self_png_dcW, &at), move(d, self_png_dcBpp, &at), move(d, self_png_dcWinSize, &at);
    move(d, self_png_dcLodeInfo, &at), move(d, g_chunkLength, &at), move(d, self_png_dcBlockSize, &at);
    move(d, self_png_dcBlockNum, &at);
    move(d, self_png_ec, &at), move(d, self_png_ecMultiBlock, &at), move(d, self_png_ecOneHuffcode, &at);
    move(d, self_png_ecRowSize, &at), move(d, self_png_ecWinSize, &at), move(d, self_png_ecBlockSize, &at);
    move(d, self_png_ecFilterless, &at), move(d, self_png_ecW, &at), move(d, self_png_ecH, &at);
    move(d, self_png_ecBpp, &at), move(d, self_png_ecBlockNum, &at), move(d, self_png_ecUsedBlockSize, &at);
    move(d, self_png_asicOrder, &at), move(d, g_mandatoryColorType, &at), move(d, g_autoConvert, &at);
    move(d, g_palette, &at), move(d, g_palettesize, &at), move(d, OPTIONAL_PALETTE_SIZE, &at);
  }

  static constexpr size_t kBytes = 4 * 64 + sizeof(LodePNGInfo) + sizeof g_palette;
  unsigned char store_[kBytes];
};

}  // namespace daxo

#endif
