// libdaxo - the per-call record of where a decode is in its input, shared by
// the PNG chunk loop and the container reader.
//
// The record lives on the stack of one decode call and is started afresh by
// it, so nothing carries over from one decode to the next and decodes on
// different threads never see each other's positions.
#ifndef DAXO_CODEC_DECODE_CURSOR_H
#define DAXO_CODEC_DECODE_CURSOR_H

namespace daxo {

struct DecodeCursor {
  // Offset into the input of the current PNG chunk, or of the first selected
  // stream byte of a container.
  unsigned chunk;
  // The IEND chunk has been met.
  unsigned char end_seen;
  // Container only: 16 + the palette block length, where the stream begins.
  unsigned payload_offset;
};

}  // namespace daxo

#endif
