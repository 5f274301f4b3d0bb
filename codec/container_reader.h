// libdaxo - reading the daxo container: its 16-byte header and palette block,
// and the choice of the compressed bytes handed to the inflater (the whole
// stream, or one row group with the shared code description in front).
//
// Nothing in a container is trusted: every offset and length read from it is
// checked against the input before it is used. Failures and their codes:
//   27  the input ends inside the header or the palette block
//   30  the container claims more bytes than the input holds
//   53  the claimed size leaves no room for the checksum, or the stream is too
//       short for its row-group word and group offset table
//   35  the group offset table cannot locate the requested group: the group
//       index is not below the group count, or the group's bounds lie outside
//       the stream or run backwards
//   255 rows per group is 0 or above the image height
//   83  allocation failure
#ifndef DAXO_CODEC_CONTAINER_READER_H
#define DAXO_CODEC_CONTAINER_READER_H

#include "base/ucvector.h"
#include "codec/container_layout.h"
#include "codec/decode_cursor.h"
#include "codec/state.h"

namespace daxo {

struct DecodeOptions;

// Fills state->image_info from the header (palette included for color type 3)
// and writes the container's decoder switches into *options and records them
// in options->report, which must be set. Width and height go to *w and *h.
// The caller has checked that insize is at least 16.
unsigned read_container_header(LodePNGState* state, const unsigned char* in, unsigned insize,
                               unsigned* w, unsigned* h, DecodeOptions* options);

// Appends the compressed bytes to decode to `compressed`, as the header's
// switches in *options select them. For a single row group, *h becomes the
// group's row count (also stored in options->height and recorded as
// self_png_dcH). Records into options->report, or publishes as it returns
// when there is none.

// Fills state->image_info from the header (palette included for color type 3)
// and writes the container's decoder switches into *options and records them
// in options->report, which must be set. Width and height go to *w and *h.
// The caller has checked that insize is at least 16.
unsigned read_container_header(LodePNGState* state, const unsigned char* in, unsigned insize,
                               unsigned* w, unsigned* h, DecodeOptions* options);

// Appends the compressed bytes to decode to `compressed`, as the header's
// switches in *options select them. For a single row group, *h becomes the
// group's row count (also stored in options->height and recorded as
// self_png_dcH). Records into options->report, or publishes as it returns
// when there is none.
// Uses the payload offset of the decode's cursor and leaves the start of the
// selected bytes in its chunk position.
unsigned locate_container_data(ucvector* compressed, unsigned* h, const LodePNGInfo* info,
                               const unsigned char* in, unsigned insize, DecodeCursor* cursor,
                               DecodeOptions* options);

}  // namespace daxo

#endif
