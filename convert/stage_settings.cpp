// libdaxo - the stages' settings, read from the variables or from the preset.
#include "convert/stage_settings.h"

#include "base/settings.h"

daxo::StageSettings daxo::stage_settings_from_globals() {
  StageSettings s;
  s.mandatory_color_type = g_mandatoryColorType;
  s.dc = self_png_dc;
  s.ec = self_png_ec;
  s.asic_order = self_png_asicOrder;
  s.auto_color = g_autoConvert;
  s.window = self_png_ecWinSize;
  s.ec_w = self_png_ecW;
  s.ec_h = self_png_ecH;
  s.palette = g_palette;
  s.palette_size = g_palettesize;
  // The palette above is held by pointer, so its entries are not copied and later writes to them
  // show through. These two calls fill the nested records from the same variables, so they belong
  // under the same lock.
  s.decode = decode_options_from_settings();
  s.encode = encode_options_from_settings();
  return s;
}

// Reads no variable; ec_w, ec_h, palette and palette_size keep their member defaults of 0 and
// null.
daxo::StageSettings daxo::service_stage_settings(uint8_t force) {
  constexpr uint32_t kAll = 0xFFFFFFFFu;
  StageSettings s;
  s.mandatory_color_type = force;
  s.dc = 0;
  s.ec = 1;
  s.asic_order = 1;
  s.auto_color = 1;
  s.window = 8192;

  DecodeOptions& d = s.decode;
  // A starting value: daxo_render_rgba sets container and pixels anew on its own copy before it
  // decodes.
  d.container = false;
  d.limit_w = d.limit_h = d.up_limit_w = d.up_limit_h = kAll;
  d.multi_block = false;
  d.one_code = false;
  d.filterless = 0;
  d.row_size = 32;
  d.line_block = kAll;
  d.height = 0;
  d.palette_bytes = 0;
  d.pixels = PixelReadOptions{false};

  EncodeOptions& e = s.encode;
  e.container = true;
  e.multi_block = true;
  e.one_code = true;
  e.row_size = 4;
  e.window = 8192;
  e.filterless = 0;
  e.pixels = PixelReadOptions{false};
  // A reference into s.encode. The deflate record holds its own container, multi_block, one_code
  // and row_size, so a change to one above must be repeated here.
  DeflateOptions& z = e.deflate;
  z.container = true;
  z.multi_block = true;
  z.one_code = true;
  z.row_size = 4;
  z.block_size = kAll;
  z.width = z.height = z.bits_per_pixel = 0;
  z.palette_bytes = 0;
  return s;
}
