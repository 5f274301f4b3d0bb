// libdaxo - the daxo container's 16-byte header, its palette block and its
// final length word.
//
// The header is written before the stream is compressed because the
// compressor turns stream positions into absolute container offsets: the
// header writer records the palette length (OPTIONAL_PALETTE_SIZE) and the
// row geometry (self_png_ecW/H/Bpp) in the encode's report, from which the
// compressor's record is built.
#ifndef DAXO_CODEC_CONTAINER_WRITER_H
#define DAXO_CODEC_CONTAINER_WRITER_H

#include "base/ucvector.h"
#include "codec/encode_options.h"
#include "codec/state.h"

namespace daxo {

/* Appends the header (and, for palette images, the palette block) to an empty
   `out` for a w x h image stored in `mode`, announcing the stream variant that
   the compressor writes with `block_type` and the encode's options, whose
   report must be set. 0, 68
   (palette above 256 entries) or 83; on an error `out` keeps the bytes
   appended so far. */
unsigned write_container_header(ucvector* out, unsigned w, unsigned h, const LodePNGColorMode* mode,
                                unsigned block_type, const EncodeOptions& options);

/* Stores the container's total length, out->length, in bytes 0-3. */
void write_container_size(ucvector* out);

}  // namespace daxo

#endif
