// libdaxo - writers of the PNG form's chunks and of the compressed image
// stream, which in the daxo container goes out bare, without chunk framing.
//
// Every writer appends to a ucvector and returns an error code; after a
// failure the vector still holds every complete chunk written before it.
// A chunk carries at most 2147483647 data bytes, the PNG limit (63 beyond it).
#ifndef DAXO_CODEC_CHUNK_WRITERS_H
#define DAXO_CODEC_CHUNK_WRITERS_H

#include "base/ucvector.h"
#include "codec/encode_options.h"
#include "codec/state.h"

namespace daxo {

/* Through settings->zlib_hook when set (after publishing what the encode
   has recorded), else the zlib writer on the encode's record; the stream is
   appended to (*out, *outsize), which the caller frees in every case. */
unsigned compress_zlib_data(unsigned char** out, unsigned* outsize, const unsigned char* in,
                            unsigned insize, const LodePNGCompressSettings* settings,
                            const EncodeOptions& options);

/* One chunk with its length, type and CRC. */
unsigned write_chunk(ucvector* out, const char* type, const unsigned char* data, unsigned length);

unsigned write_ihdr_chunk(ucvector* out, unsigned w, unsigned h, const LodePNGColorMode* mode,
                          unsigned interlace_method);
/* 68 for a palette of no entries or more than 256. */
unsigned write_plte_chunk(ucvector* out, const LodePNGColorMode* mode);
/* Writes nothing when the mode has no transparency to express. */
unsigned write_trns_chunk(ucvector* out, const LodePNGColorMode* mode);
/* Writes nothing for color types that have no background form (8, 12). */
unsigned write_bkgd_chunk(ucvector* out, const LodePNGInfo* info);
unsigned write_phys_chunk(ucvector* out, const LodePNGInfo* info);
unsigned write_time_chunk(ucvector* out, const LodePNGTime* time);

/* Keywords of 1 to 79 bytes, else 89. */
unsigned write_text_chunk(ucvector* out, const char* keyword, const char* text);
unsigned write_ztxt_chunk(ucvector* out, const char* keyword, const char* text,
                          const LodePNGCompressSettings* settings, const EncodeOptions& options);
unsigned write_itxt_chunk(ucvector* out, unsigned compressed, const char* keyword, const char* langtag,
                          const char* transkey, const char* text,
                          const LodePNGCompressSettings* settings, const EncodeOptions& options);

/* Copies whole chunks from a caller's buffer. A chunk that runs past the end
   of the buffer is refused with 30 before any of its bytes is read. */
unsigned write_unknown_chunks(ucvector* out, const unsigned char* chunks, unsigned size);

/* Compresses the scanline data and appends it: one or more IDAT chunks in the
   PNG form, the bare stream in the container form (options.container). The
   compressor records into options.report, which must be set. */
unsigned addChunk_IDAT(ucvector* out, const unsigned char* data, unsigned datasize,
                       const LodePNGCompressSettings* settings, const EncodeOptions& options);

}  // namespace daxo

#endif
