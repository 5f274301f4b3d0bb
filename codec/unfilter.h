// libdaxo - undoing the PNG scanline filters, a row or a run of rows at a
// time: the vector kernels where this machine runs them, and the plain
// kernels they are held against.
#ifndef DAXO_CODEC_UNFILTER_H
#define DAXO_CODEC_UNFILTER_H

#include <stdint.h>

namespace daxo {

unsigned unfilter_row(unsigned char* recon, const unsigned char* scanline, const unsigned char* precon,
                      unsigned bytewidth, unsigned char filter_type, unsigned length);
/* Two rows, r1 below r0 (its row above), each with its own filter type;
   rows that both use Average or Paeth run side by side where the machine
   runs vector kernels. The outputs lie apart from the inputs and from each
   other. */
unsigned unfilter_row_pair(unsigned char* r0, const unsigned char* s0, const unsigned char* p0, unsigned char t0,
                           unsigned char* r1, const unsigned char* s1, unsigned char t1, unsigned bytewidth,
                           unsigned length);
/* The same with only the plain byte-by-byte kernels: the reference that the
   vector kernels of unfilter_row are held against. */
unsigned unfilter_row_reference(unsigned char* recon, const unsigned char* scanline, const unsigned char* precon,
                                unsigned bytewidth, unsigned char filter_type, unsigned length);
/* Whether unfilter_row takes vector kernels on this machine. */
bool unfilter_vector_kernels_run();
/* group_rows: unfiltering starts again with a zero row above after every
   group of that many rows (DecodeOptions::group_rows); 0: never. */
unsigned unfilter_rows(unsigned char* out, const unsigned char* in, unsigned w, unsigned h, unsigned bpp,
                       uint32_t group_rows);
/* The same, telling in *rows_done how many rows were written before a
   failure, so the caller can clear the rest. */
unsigned unfilter_rows_counted(unsigned char* out, const unsigned char* in, unsigned w, unsigned h,
                               unsigned bpp, uint32_t group_rows, uint64_t* rows_done);

}  // namespace daxo

#endif
