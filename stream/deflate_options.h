// libdaxo - the deflate writer's per-call record: the encoder settings and
// the image geometry one compression works from, and where it records the
// values it settles on.
//
// lodepng_deflate and lodepng_zlib_compress fill the record from the
// process-wide variables once, as they start, and publish what the run
// recorded as they return. The image encoder fills it itself: the geometry
// comes from the container header it has just written, so no value passes
// through a process-wide variable between the two. Only a caller's deflate
// hook takes the process-wide route (the encoder publishes first), since a
// hook reads the variables.
#ifndef DAXO_STREAM_DEFLATE_OPTIONS_H
#define DAXO_STREAM_DEFLATE_OPTIONS_H

#include <stdint.h>

#include "base/published.h"
#include "base/ucvector.h"
#include "stream/zlib.h"

namespace daxo {

struct DeflateOptions {
  bool container = false;           // self_png_ec: the container's stream variants
  bool multi_block = false;         // self_png_ecMultiBlock: row groups
  bool one_code = false;            // self_png_ecOneHuffcode: one code for every block
  uint32_t row_size = 32;           // self_png_ecRowSize: rows per group
  uint32_t block_size = 0xFFFFFFFFu;  // self_png_ecBlockSize: input bytes per block
  uint32_t width = 0, height = 0;   // self_png_ecW, self_png_ecH of the image
  uint32_t bits_per_pixel = 0;      // self_png_ecBpp
  uint32_t palette_bytes = 0;       // OPTIONAL_PALETTE_SIZE: in front of the stream
  /* Receives self_png_ecWinSize, ecMultiBlock, ecRowSize, ecBlockNum and
     ecUsedBlockSize as the writer settles them; null: the call publishes
     them itself as it returns. */
  daxo::Published* report = nullptr;

  /* The record as a later run would read it from the variables once the
     values `p` holds were published: the writer's own adjustments (row
     size, row groups) and the encoder's geometry. */
  void follow(const daxo::Published& p) {
    multi_block = p.ec_multi_block.or_else(multi_block ? 1 : 0) != 0;
    row_size = p.ec_row_size.or_else(row_size);
    width = p.ec_w.or_else(width);
    height = p.ec_h.or_else(height);
    bits_per_pixel = p.ec_bpp.or_else(bits_per_pixel);
    palette_bytes = p.palette_bytes.or_else(static_cast<uint16_t>(palette_bytes));
  }
};

/* The record as the process-wide variables give it now, without a report;
   the caller holds the settings lock. */
DeflateOptions deflate_options_from_settings();

/* lodepng_compress_settings_init with the window given instead of read. */
void compress_settings_init_with(LodePNGCompressSettings* settings, unsigned window);

/* lodepng_deflate on an explicit record. */
unsigned deflate_with_options(unsigned char** out, unsigned* outsize, const unsigned char* in, unsigned insize,
                              const LodePNGCompressSettings* settings, const DeflateOptions& options);

/* deflate_with_options appending to a vector whose capacity is known, so
   that a small stream costs at most one exact reservation. */
unsigned deflate_into(ucvector* out, const unsigned char* in, unsigned insize, const LodePNGCompressSettings* settings,
                      const DeflateOptions& options);

/* zlib_compress_with_options appending to a vector: the stream is written
   in place (without a deflate hook); on a failure the vector keeps its
   length from before the stream. */
unsigned zlib_compress_into(ucvector* out, const unsigned char* in, unsigned insize,
                            const LodePNGCompressSettings* settings, const DeflateOptions& options);

/* lodepng_zlib_compress on an explicit record: the form follows
   options.container; settings->deflate_hook, when set, is called after the
   record's values so far are published. */
unsigned zlib_compress_with_options(unsigned char** out, unsigned* outsize, const unsigned char* in,
                                    unsigned insize, const LodePNGCompressSettings* settings,
                                    const DeflateOptions& options);

}  // namespace daxo

#endif
