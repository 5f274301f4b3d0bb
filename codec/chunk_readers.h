// libdaxo - readers of the PLTE and ancillary chunks met by the PNG decoder.
// Each takes the chunk's data and length L and returns an error code.
#ifndef DAXO_CODEC_CHUNK_READERS_H
#define DAXO_CODEC_CHUNK_READERS_H

#include "codec/state.h"

unsigned read_plte_chunk(LodePNGColorMode* color, const unsigned char* data, unsigned chunk_length);
unsigned read_trns_chunk(LodePNGColorMode* color, const unsigned char* data, unsigned chunk_length);
unsigned read_bkgd_chunk(LodePNGInfo* info, const unsigned char* data, unsigned chunk_length);
unsigned read_text_chunk(LodePNGInfo* info, const unsigned char* data, unsigned chunk_length);
unsigned read_ztxt_chunk(LodePNGInfo* info, const LodePNGDecompressSettings* settings,
                         const unsigned char* data, unsigned chunk_length);
unsigned read_itxt_chunk(LodePNGInfo* info, const LodePNGDecompressSettings* settings,
                         const unsigned char* data, unsigned chunk_length);
unsigned read_time_chunk(LodePNGInfo* info, const unsigned char* data, unsigned chunk_length);
unsigned read_phys_chunk(LodePNGInfo* info, const unsigned char* data, unsigned chunk_length);

#endif
