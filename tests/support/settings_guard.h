// A scope that gives back the process-wide settings, working values and
// published values as it found them, so a test that changes them leaves
// nothing behind for the next one.
//
// It copies every exported variable of the settings header when it is made
// and writes them all back when it goes; a fixture holds one as a member, so
// the restore runs after TearDown. self_png_dcLodeInfo is left out: it lives
// in the codec layer, which the stream tests do not link, and nothing reads
// it back.
//
// DefaultSettings is the same scope starting from the defaults: a test that
// relies on them holds one, since an earlier test in the same process (a
// conversion leaves the settings at the service's preset) may have changed
// them.
#ifndef DAXO_TESTS_SUPPORT_SETTINGS_GUARD_H
#define DAXO_TESTS_SUPPORT_SETTINGS_GUARD_H

#include <cstring>

#include "base/settings.h"

class SettingsGuard {
 public:
  SettingsGuard() { copy(Direction::kSave); }
  ~SettingsGuard() { copy(Direction::kRestore); }
  SettingsGuard(const SettingsGuard&) = delete;
  SettingsGuard& operator=(const SettingsGuard&) = delete;

 private:
  enum class Direction { kSave, kRestore };

  template <class T>
  static void move(Direction d, T& global, T& saved) {
    if (d == Direction::kSave)
      std::memcpy(&saved, &global, sizeof(T));
    else
      std::memcpy(&global, &saved, sizeof(T));
  }

  void copy(Direction d) {
    move(d, self_png_dc, dc_);
    move(d, self_png_dcMultiBlock, dc_multi_block_);
    move(d, self_png_dcOneHuffcode, dc_one_huffcode_);
    move(d, self_png_dcRowSize, dc_row_size_);
    move(d, self_png_dcIndicatedLineBlock, dc_indicated_line_block_);
    move(d, self_png_dcLimitW, dc_limit_w_);
    move(d, self_png_dcLimitH, dc_limit_h_);
    move(d, self_png_dcUpLimitW, dc_up_limit_w_);
    move(d, self_png_dcUpLimitH, dc_up_limit_h_);
    move(d, self_png_dcFilterless, dc_filterless_);
    move(d, self_png_dcH, dc_h_);
    move(d, self_png_dcW, dc_w_);
    move(d, self_png_dcBpp, dc_bpp_);
    move(d, self_png_dcWinSize, dc_win_size_);
    move(d, g_chunkLength, chunk_length_);
    move(d, self_png_dcBlockSize, dc_block_size_);
    move(d, self_png_dcBlockNum, dc_block_num_);
    move(d, self_png_ec, ec_);
    move(d, self_png_ecMultiBlock, ec_multi_block_);
    move(d, self_png_ecOneHuffcode, ec_one_huffcode_);
    move(d, self_png_ecRowSize, ec_row_size_);
    move(d, self_png_ecWinSize, ec_win_size_);
    move(d, self_png_ecBlockSize, ec_block_size_);
    move(d, self_png_ecFilterless, ec_filterless_);
    move(d, self_png_ecW, ec_w_);
    move(d, self_png_ecH, ec_h_);
    move(d, self_png_ecBpp, ec_bpp_);
    move(d, self_png_ecBlockNum, ec_block_num_);
    move(d, self_png_ecUsedBlockSize, ec_used_block_size_);
    move(d, self_png_asicOrder, asic_order_);
    move(d, g_mandatoryColorType, mandatory_color_type_);
    move(d, g_autoConvert, auto_convert_);
    move(d, g_palette, palette_);
    move(d, g_palettesize, palette_size_);
    move(d, OPTIONAL_PALETTE_SIZE, optional_palette_size_);
  }

  uint8_t dc_, dc_multi_block_, dc_one_huffcode_, dc_filterless_;
  uint32_t dc_row_size_, dc_indicated_line_block_, dc_limit_w_, dc_limit_h_, dc_up_limit_w_, dc_up_limit_h_;
  uint32_t dc_h_, dc_w_, dc_bpp_, dc_win_size_, chunk_length_, dc_block_size_, dc_block_num_;
  uint8_t ec_, ec_multi_block_, ec_one_huffcode_, ec_filterless_;
  uint32_t ec_row_size_, ec_win_size_, ec_block_size_, ec_w_, ec_h_, ec_bpp_, ec_block_num_, ec_used_block_size_;
  uint8_t asic_order_, mandatory_color_type_, auto_convert_;
  uint8_t palette_[1024];
  uint16_t palette_size_, optional_palette_size_;
};

class DefaultSettings {
 public:
  DefaultSettings() { inital_parameter(); }

 private:
  SettingsGuard saved_;
};

#endif
