// PNG decoding with varied decoder settings and target color modes.
#include <cstdlib>

#include "codec/decoder.h"
#include "convert/settings.h"
#include "tests/fuzz/fuzz_options.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t n) {
  FuzzInput in(bytes, n, 2);
  uint8_t flags = in.option(0);
  ColorChoice mode = color_choice(in.option(1));
  inital_parameter();
  LodePNGState state;
  lodepng_state_init(&state);
  state.raw_mode.color_type = LodePNGColorType(mode.type);
  state.raw_mode.bit_depth = mode.depth;
  state.decoder_settings.skip_crc_check = flags & 1;
  state.decoder_settings.inflate_settings.skip_adler_check = (flags >> 1) & 1;
  state.decoder_settings.tolerate_truncation = (flags >> 2) & 1;
  state.decoder_settings.convert_color = !((flags >> 3) & 1);
  state.decoder_settings.read_text = (flags >> 4) & 1;
  state.decoder_settings.keep_unknown_chunks = (flags >> 5) & 1;
  state.decoder_settings.allow_unknown_critical = (flags >> 6) & 1;
  unsigned char* out = nullptr;
  unsigned w = 0, h = 0;
  lodepng_decode(&out, &w, &h, &state, in.data.get(), unsigned(in.size));
  std::free(out);
  lodepng_state_cleanup(&state);
  return 0;
}
