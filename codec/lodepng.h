// libdaxo - C++ convenience layer: byte-vector overloads of the decoder, the
// encoder and the zlib layer, and an owning State.
//
// Thin wrappers only: each calls one C function and copies its malloc'd result
// into the vector, which afterwards holds exactly that result (it is left
// unchanged when an error is returned). No exception leaves a wrapper: a
// failed vector allocation is reported as error 83.
#ifndef DAXO_CODEC_LODEPNG_H
#define DAXO_CODEC_LODEPNG_H

#include <vector>

#include "codec/decoder.h"
#include "codec/encoder.h"
#include "codec/state.h"
#include "stream/zlib.h"

namespace lodepng {

// A LodePNGState that initialises itself, releases what it owns, and copies
// deeply.
class DAXO_EXPORT State : public LodePNGState {
 public:
  State();
  State(const State& other);
  State& operator=(const State& other);
  ~State() override;
};

// Pixels in the given color mode.
DAXO_EXPORT unsigned decode(std::vector<unsigned char>& out, unsigned& w, unsigned& h,
                            const std::vector<unsigned char>& in, LodePNGColorType colortype = LCT_RGBA,
                            unsigned bitdepth = 8);
// Pixels in state.raw_mode (the stored mode when convert_color is 0).
DAXO_EXPORT unsigned decode(std::vector<unsigned char>& out, unsigned& w, unsigned& h, State& state,
                            const std::vector<unsigned char>& in);

// `in` must hold at least the w x h image in the given mode, else error 84.
DAXO_EXPORT unsigned encode(std::vector<unsigned char>& out, const std::vector<unsigned char>& in, unsigned w,
                            unsigned h, LodePNGColorType colortype = LCT_RGBA, unsigned bitdepth = 8);
DAXO_EXPORT unsigned encode(std::vector<unsigned char>& out, const std::vector<unsigned char>& in, unsigned w,
                            unsigned h, State& state);

DAXO_EXPORT unsigned compress(std::vector<unsigned char>& out, const std::vector<unsigned char>& in,
                              const LodePNGCompressSettings& settings = lodepng_default_compress_settings);
DAXO_EXPORT unsigned decompress(
    std::vector<unsigned char>& out, const std::vector<unsigned char>& in,
    const LodePNGDecompressSettings& settings = lodepng_default_decompress_settings);

}  // namespace lodepng

#endif
