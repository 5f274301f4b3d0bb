// libdaxo - length-bounded text stores behind lodepng_add_text and
// lodepng_add_itext, so chunk readers can store text straight from chunk
// bytes without making NUL-terminated copies first.
#ifndef DAXO_CODEC_INFO_H
#define DAXO_CODEC_INFO_H

#include <stddef.h>

#include "codec/state.h"

namespace daxo {

struct TextPiece {
  const char* bytes; /* may be null when length is 0 */
  size_t length;     /* stored as given; must not count a terminator */
};

/* 0, or 83 with the info's texts exactly as they were. */
unsigned info_add_text_pieces(LodePNGInfo* info, TextPiece keyword, TextPiece text);
unsigned info_add_itext_pieces(LodePNGInfo* info, TextPiece keyword, TextPiece language,
                               TextPiece translation, TextPiece text);

}  // namespace daxo

#endif
