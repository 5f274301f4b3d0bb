// libdaxo - codec state and the encoder and decoder settings defaults.
//
// Two defaults are taken from the process-wide settings at init time (the
// compressor window from self_png_ecWinSize, auto_color from g_autoConvert),
// so a state keeps them even if those variables change later; the _with
// forms take both from the caller instead and touch no process-wide value.
#include "codec/state.h"

#include "base/error_codes.h"
#include "base/settings_lock.h"
#include "codec/state_init.h"
#include "stream/deflate_options.h"

namespace daxo {

}  // namespace daxo

using namespace daxo;

extern "C" {

void lodepng_encoder_settings_init(LodePNGEncoderSettings* settings) {
  daxo::SettingsLock lock;
  daxo::encoder_settings_init_with(settings, g_autoConvert, self_png_ecWinSize);
}

}  // extern "C"

void daxo::encoder_settings_init_with(LodePNGEncoderSettings* settings, unsigned auto_color, unsigned window) {
  compress_settings_init_with(&settings->deflate_settings, window);
  settings->auto_color = auto_color;
  settings->no_filter_for_palette = 1;
  settings->filter_strategy = 1;
  settings->given_filter_types = nullptr;
  settings->always_write_palette = 0;
  settings->write_version_text = 0;
  settings->compress_text = 1;
}

extern "C" {

void lodepng_decoder_settings_init(LodePNGDecoderSettings* settings) {
  lodepng_decompress_settings_init(&settings->inflate_settings);
  settings->skip_crc_check = 0;
  settings->allow_unknown_critical = 0;
  settings->tolerate_truncation = 0;
  settings->convert_color = 1;
  settings->read_text = 1;
  settings->keep_unknown_chunks = 0;
}

void lodepng_state_init(LodePNGState* state) {
  daxo::SettingsLock lock;
  daxo::state_init_with(state, g_autoConvert, self_png_ecWinSize);
}

}  // extern "C"

void daxo::state_init_with(LodePNGState* state, unsigned auto_color, unsigned window) {
  lodepng_decoder_settings_init(&state->decoder_settings);
  encoder_settings_init_with(&state->encoder_settings, auto_color, window);
  lodepng_color_mode_init(&state->raw_mode);
  lodepng_info_init(&state->image_info);
  state->last_error = kErrNothingDoneYet;
}

extern "C" {

void lodepng_state_cleanup(LodePNGState* state) {
  lodepng_color_mode_cleanup(&state->raw_mode);
  lodepng_info_cleanup(&state->image_info);
}

// The member-wise assignment keeps dest's dynamic type; the owned records are
// then re-initialised before the deep copies, so after a failed copy dest
// shares nothing with source and can be cleaned up on its own.
void lodepng_state_copy(LodePNGState* dest, const LodePNGState* source) {
  if (dest == source) {
    dest->last_error = 0;
    return;
  }
  lodepng_state_cleanup(dest);
  *dest = *source;
  lodepng_color_mode_init(&dest->raw_mode);
  lodepng_info_init(&dest->image_info);
  unsigned error = lodepng_color_mode_copy(&dest->raw_mode, &source->raw_mode);
  if (!error) error = lodepng_info_copy(&dest->image_info, &source->image_info);
  dest->last_error = error;
}

}  // extern "C"
