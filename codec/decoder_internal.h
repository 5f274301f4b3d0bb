// libdaxo - the image decoder's internal steps and the per-call record of
// where it is in the input, shared by the PNG chunk loop and the container
// reader.
//
// The record lives on the stack of one decode call and is started afresh by
// it, so nothing carries over from one decode to the next and decodes on
// different threads never see each other's positions.
#ifndef DAXO_CODEC_DECODER_INTERNAL_H
#define DAXO_CODEC_DECODER_INTERNAL_H

#include "codec/state.h"

struct DecodeCursor {
  // Offset into the input of the current PNG chunk, or of the first selected
  // stream byte of a container.
  unsigned chunk;
  // The IEND chunk has been met.
  unsigned char end_seen;
  // Container only: 16 + the palette block length, where the stream begins.
  unsigned payload_offset;
};

struct DecodeOptions;

// Starts `cursor` afresh, then decodes with the call's options, which follow
// the header read on the way; the cursor is left where the decode stopped.
void read_and_decode_image(unsigned char** out, unsigned* w, unsigned* h, LodePNGState* state,
                           const unsigned char* in, unsigned insize, DecodeCursor* cursor,
                           DecodeOptions* options);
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
