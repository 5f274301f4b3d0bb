// libdaxo - the image decoder's internal steps and its process-wide working
// values, shared by the PNG chunk loop and the container reader.
//
// The working values are process-wide (like every other decoder setting) but
// not exported; each decode starts them afresh, so nothing carries over.
#ifndef DAXO_CODEC_DECODER_INTERNAL_H
#define DAXO_CODEC_DECODER_INTERNAL_H

#include "codec/state.h"

// Offset into the input of the current PNG chunk, or of the first selected
// stream byte of a container.
extern unsigned decode_chunk_cursor;
// The IEND chunk has been met.
extern unsigned char decode_end_seen;
// Container only: 16 + the palette block length, where the stream begins.
extern unsigned decode_payload_offset;

void read_and_decode_image(unsigned char** out, unsigned* w, unsigned* h, LodePNGState* state,
                           const unsigned char* in, unsigned insize);
// The decode's last step; returns the low 8 bits of state->last_error.
unsigned color_convert(unsigned char** out, unsigned w, unsigned h, LodePNGState* state);

// 1 when one of the size computations for a w x h image in the larger of the
// two color modes would wrap in 32 bits.
unsigned image_size_overflows(unsigned w, unsigned h, const LodePNGColorMode* stored,
                              const LodePNGColorMode* raw);
// The 32-bit sum or product is stored; 1 when it wrapped.
unsigned add_overflows(unsigned a, unsigned b, unsigned* result);
unsigned multiply_overflows(unsigned a, unsigned b, unsigned* result);

#endif
