// libdaxo - public interface of the compressed stream: the compressor and
// decompressor settings records, the zlib layer (PNG form and the container's
// stream form), the raw deflate/inflate entry points and the length-limited
// code length builder.
//
// Sizes are unsigned 32-bit throughout: the container and the hardware
// decoder address at most 4 GiB, and every length field on the wire is 32-bit.
#ifndef DAXO_STREAM_ZLIB_H
#define DAXO_STREAM_ZLIB_H

#include "base/export.h"

DAXO_EXTERN_C_BEGIN

typedef struct LodePNGCompressSettings LodePNGCompressSettings;
typedef struct LodePNGDecompressSettings LodePNGDecompressSettings;

/* (out buffer, out length, input, input length, settings) -> error code */
typedef unsigned (*LodePNGCompressHook)(unsigned char** out, unsigned* outsize,
                                        const unsigned char* in, unsigned insize,
                                        const LodePNGCompressSettings* settings);
typedef unsigned (*LodePNGDecompressHook)(unsigned char** out, unsigned* outsize,
                                          const unsigned char* in, unsigned insize,
                                          const LodePNGDecompressSettings* settings);

struct LodePNGCompressSettings {
  unsigned block_type;    /* 0 stored, 1 fixed Huffman code, 2 dynamic codes */
  unsigned lz77_enabled;  /* run the LZ77 matcher */
  unsigned window_size;   /* LZ77 window in bytes, power of two <= 32768 */
  unsigned min_match;     /* shortest match emitted */
  unsigned nice_match;    /* match length that ends the search */
  unsigned lazy_matching; /* one-step lazy matching */
  LodePNGCompressHook zlib_hook;    /* replaces lodepng_zlib_compress */
  LodePNGCompressHook deflate_hook; /* replaces lodepng_deflate */
  const void* hook_context;         /* caller's pointer for the hooks */
};

struct LodePNGDecompressSettings {
  unsigned skip_adler_check;
  LodePNGDecompressHook zlib_hook;    /* replaces lodepng_zlib_decompress */
  LodePNGDecompressHook inflate_hook; /* replaces lodepng_inflate */
  const void* hook_context;
  /* Most bytes the compressed texts (zTXt, iTXt) of one decode may inflate
     to, all together; a text that would go past it fails the decode with 96
     before the memory for it is taken. A few kilobytes of deflate data
     inflate to a gigabyte, so without a bound a small file could exhaust
     memory. Default LODEPNG_DEFAULT_MAX_TEXT_SIZE; 0xFFFFFFFF: no limit.
     The image data is bounded by its header instead and ignores this. */
  unsigned max_text_size;
};

/* 16 MiB: far above any real text, far below what hurts a phone. */
#define LODEPNG_DEFAULT_MAX_TEXT_SIZE (16u * 1024u * 1024u)

/* Fixed defaults for callers; the codec itself always uses the init functions. */
DAXO_EXPORT extern const LodePNGCompressSettings lodepng_default_compress_settings;
DAXO_EXPORT extern const LodePNGDecompressSettings lodepng_default_decompress_settings;

/* Window size from self_png_ecWinSize at the moment of the call. */
DAXO_EXPORT void lodepng_compress_settings_init(LodePNGCompressSettings* settings);
DAXO_EXPORT void lodepng_decompress_settings_init(LodePNGDecompressSettings* settings);

/* The zlib layer. The output is appended to (*out, *outsize) for compression and
   written from the start of the given buffer for decompression. The form (PNG
   zlib stream or container stream) follows self_png_ec / self_png_dc. */
DAXO_EXPORT unsigned lodepng_zlib_compress(unsigned char** out, unsigned* outsize,
                                           const unsigned char* in, unsigned insize,
                                           const LodePNGCompressSettings* settings);
DAXO_EXPORT unsigned lodepng_zlib_decompress(unsigned char** out, unsigned* outsize,
                                             const unsigned char* in, unsigned insize,
                                             const LodePNGDecompressSettings* settings);

/* Raw deflate data without the zlib layer. `deflate` and `inflate`, which
   dispatch to the hooks, are declared in stream/hook_dispatch.h: their names
   clash with zlib's, so this header stays includable next to <zlib.h>. */
DAXO_EXPORT unsigned lodepng_deflate(unsigned char** out, unsigned* outsize,
                                     const unsigned char* in, unsigned insize,
                                     const LodePNGCompressSettings* settings);
DAXO_EXPORT unsigned lodepng_inflate(unsigned char** out, unsigned* outsize,
                                     const unsigned char* in, unsigned insize,
                                     const LodePNGDecompressSettings* settings);

/* Length-limited code lengths (boundary package-merge) for n frequencies. */
DAXO_EXPORT unsigned lodepng_huffman_code_lengths(unsigned* lengths, const unsigned* frequencies,
                                                  unsigned n, unsigned maxbitlen);

DAXO_EXTERN_C_END

#endif
