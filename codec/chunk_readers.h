// libdaxo - readers of the PLTE and ancillary chunks met by the PNG decoder.
// Each takes the chunk's data and length L and returns an error code.
#ifndef DAXO_CODEC_CHUNK_READERS_H
#define DAXO_CODEC_CHUNK_READERS_H

#include "codec/state.h"

namespace daxo {

unsigned read_plte_chunk(LodePNGColorMode* color, const unsigned char* data, unsigned chunk_length);
unsigned read_trns_chunk(LodePNGColorMode* color, const unsigned char* data, unsigned chunk_length);
unsigned read_bkgd_chunk(LodePNGInfo* info, const unsigned char* data, unsigned chunk_length);
unsigned read_text_chunk(LodePNGInfo* info, const unsigned char* data, unsigned chunk_length);

/* The compressed text readers take the bytes their texts may still inflate
   to from *text_budget and subtract what they used; the decoder starts it at
   settings->max_text_size, so the bound holds for all texts of a decode.
   Going past it is error 96. Without a budget argument the settings' own
   limit serves for this one chunk. */
unsigned read_ztxt_chunk(LodePNGInfo* info, const LodePNGDecompressSettings* settings,
                         const unsigned char* data, unsigned chunk_length, unsigned* text_budget);
unsigned read_itxt_chunk(LodePNGInfo* info, const LodePNGDecompressSettings* settings,
                         const unsigned char* data, unsigned chunk_length, unsigned* text_budget);
unsigned read_ztxt_chunk(LodePNGInfo* info, const LodePNGDecompressSettings* settings,
                         const unsigned char* data, unsigned chunk_length);
unsigned read_itxt_chunk(LodePNGInfo* info, const LodePNGDecompressSettings* settings,
                         const unsigned char* data, unsigned chunk_length);
unsigned read_time_chunk(LodePNGInfo* info, const unsigned char* data, unsigned chunk_length);
unsigned read_phys_chunk(LodePNGInfo* info, const unsigned char* data, unsigned chunk_length);

}  // namespace daxo

#endif
