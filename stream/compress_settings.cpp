// libdaxo - defaults of the compressor and decompressor settings.
#include "base/settings_lock.h"
#include "stream/deflate_options.h"
#include "stream/zlib.h"

using namespace daxo;

extern "C" {

// nice_match 128 and a fixed window: these constants predate the per-process
// window setting and are kept as published.
const LodePNGCompressSettings lodepng_default_compress_settings = {2, 1, 8192, 3, 128, 1,
                                                                   nullptr, nullptr, nullptr};
const LodePNGDecompressSettings lodepng_default_decompress_settings = {0, nullptr, nullptr, nullptr,
                                                                       LODEPNG_DEFAULT_MAX_TEXT_SIZE};

void lodepng_compress_settings_init(LodePNGCompressSettings* settings) {
  daxo::SettingsLock lock;
  daxo::compress_settings_init_with(settings, self_png_ecWinSize);
}

}  // extern "C"

void daxo::compress_settings_init_with(LodePNGCompressSettings* settings, unsigned window) {
  settings->block_type = 2;
  settings->lz77_enabled = 1;
  settings->window_size = window;
  settings->min_match = 3;
  settings->nice_match = 258;
  settings->lazy_matching = 1;
  settings->zlib_hook = nullptr;
  settings->deflate_hook = nullptr;
  settings->hook_context = nullptr;
}

extern "C" {

void lodepng_decompress_settings_init(LodePNGDecompressSettings* settings) {
  settings->skip_adler_check = 0;
  settings->zlib_hook = nullptr;
  settings->inflate_hook = nullptr;
  settings->hook_context = nullptr;
  settings->max_text_size = LODEPNG_DEFAULT_MAX_TEXT_SIZE;
}

}  // extern "C"
