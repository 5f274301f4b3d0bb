// libdaxo - writes an engine run's recorded values into the process-wide
// variables.
#include "base/published.h"

#include "base/settings.h"

namespace daxo {
namespace {

template <class T>
void store(T& global, const Pending<T>& pending) {
  // The flag, not the value, decides: a recorded 0 overwrites the global, while an unrecorded
  // field leaves it as it was.
  if (pending.set) global = pending.value;
}

}  // namespace
}  // namespace daxo

void daxo::publish_values(const Published& v) {
  store(self_png_dc, v.dc);
  store(self_png_dcMultiBlock, v.dc_multi_block);
  store(self_png_dcOneHuffcode, v.dc_one_huffcode);
  store(self_png_dcFilterless, v.dc_filterless);
  store(self_png_dcRowSize, v.dc_row_size);
  store(self_png_dcIndicatedLineBlock, v.dc_indicated_line_block);
  store(self_png_dcH, v.dc_h);
  store(self_png_dcW, v.dc_w);
  store(self_png_dcBpp, v.dc_bpp);
  store(self_png_dcWinSize, v.dc_win_size);
  store(g_chunkLength, v.chunk_length);
  store(self_png_dcBlockSize, v.dc_block_size);
  store(self_png_dcBlockNum, v.dc_block_num);
  store(self_png_ecMultiBlock, v.ec_multi_block);
  store(self_png_ecRowSize, v.ec_row_size);
  store(self_png_ecWinSize, v.ec_win_size);
  store(self_png_ecW, v.ec_w);
  store(self_png_ecH, v.ec_h);
  store(self_png_ecBpp, v.ec_bpp);
  store(self_png_ecBlockNum, v.ec_block_num);
  store(self_png_ecUsedBlockSize, v.ec_used_block_size);
  store(OPTIONAL_PALETTE_SIZE, v.palette_bytes);
  store(g_palettesize, v.palette_size);
  // The count is in bytes and put_palette caps it at 1024, the size of g_palette. With 64
  // recorded, 16 RGBA entries are replaced and the other 960 bytes keep their contents.
  if (v.palette_written) memcpy(g_palette, v.palette, v.palette_written);
}

void daxo::flush_values(Published& values) {
  publish_values(values);
  // Without this reset, a later publish would store the old values again over changes made since.
  // Afterwards or_else() returns its start argument until put() runs again.
  values = Published();
}
