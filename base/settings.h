// libdaxo - the process-wide settings, working values and published values
// that turn the PNG codec into the codec of the daxo container and carry
// values from one stage of a conversion to the next.
//
// They are plain globals, guarded by one process-wide recursive lock. Every
// exported codec entry point and stage function touching them holds it for
// its duration, reading them once as it starts and publishing what it leaves
// once as it returns; a conversion works from the service's preset without
// them and takes the lock only to publish at its end (its preset first, then
// the values it recorded).
// A flag counts as set when it is non-zero unless its comment names a value;
// -1 in a 32-bit variable is 0xFFFFFFFF ("no limit", "whole image", ...).
#ifndef DAXO_BASE_SETTINGS_H
#define DAXO_BASE_SETTINGS_H

#include <stdint.h>

#include "base/export.h"

DAXO_EXTERN_C_BEGIN

struct LodePNGInfo;

/* Decoder side: settings and working values */
DAXO_EXPORT extern uint8_t self_png_dc;                    /* input is a daxo container */
DAXO_EXPORT extern uint8_t self_png_dcMultiBlock;          /* stream split by row groups */
DAXO_EXPORT extern uint8_t self_png_dcOneHuffcode;         /* one Huffman code for every block */
DAXO_EXPORT extern uint32_t self_png_dcRowSize;            /* rows per row group, default 32 */
DAXO_EXPORT extern uint32_t self_png_dcIndicatedLineBlock; /* -1 whole image, else a row index */
DAXO_EXPORT extern uint32_t self_png_dcLimitW;             /* largest PNG width, -1 none */
DAXO_EXPORT extern uint32_t self_png_dcLimitH;             /* largest PNG height, -1 none */
DAXO_EXPORT extern uint32_t self_png_dcUpLimitW;           /* smallest PNG width, -1 none */
DAXO_EXPORT extern uint32_t self_png_dcUpLimitH;           /* smallest PNG height, -1 none */
DAXO_EXPORT extern uint8_t self_png_dcFilterless;          /* 1: container rows carry no filter byte */
DAXO_EXPORT extern uint32_t self_png_dcH;                  /* working: decoded height */

/* Decoder side: published values, written while decoding, never read back */
DAXO_EXPORT extern uint32_t self_png_dcW;
DAXO_EXPORT extern uint32_t self_png_dcBpp;
DAXO_EXPORT extern uint32_t self_png_dcWinSize;
DAXO_EXPORT extern struct LodePNGInfo self_png_dcLodeInfo; /* shallow copy of the header info */
DAXO_EXPORT extern uint32_t g_chunkLength;
DAXO_EXPORT extern uint32_t self_png_dcBlockSize;
DAXO_EXPORT extern uint32_t self_png_dcBlockNum;

/* Encoder side: settings and working values */
DAXO_EXPORT extern uint8_t self_png_ec;             /* write the daxo container instead of PNG */
DAXO_EXPORT extern uint8_t self_png_ecMultiBlock;   /* split the stream by row groups */
DAXO_EXPORT extern uint8_t self_png_ecOneHuffcode;  /* one Huffman code for the whole image */
DAXO_EXPORT extern uint32_t self_png_ecRowSize;     /* rows per row group, default 32 */
DAXO_EXPORT extern uint32_t self_png_ecWinSize;     /* LZ77 window, default 8192 */
DAXO_EXPORT extern uint32_t self_png_ecBlockSize;   /* input bytes per block, -1 one block; only read */
DAXO_EXPORT extern uint8_t self_png_ecFilterless;   /* exactly 1: rows without filter byte; default 255 */
DAXO_EXPORT extern uint32_t self_png_ecW;           /* working: width being encoded */
DAXO_EXPORT extern uint32_t self_png_ecH;           /* working: height being encoded */
DAXO_EXPORT extern uint32_t self_png_ecBpp;         /* working: bits per pixel being encoded */
DAXO_EXPORT extern uint32_t self_png_ecBlockNum;    /* working: number of blocks written */
/* Published by the deflate writer: the input bytes per block its last run
   used (the row-group size with row groups). Kept apart from
   self_png_ecBlockSize, which would otherwise become the next run's request. */
DAXO_EXPORT extern uint32_t self_png_ecUsedBlockSize;

/* Shared by several stages */
DAXO_EXPORT extern uint8_t self_png_asicOrder;      /* exactly 1: hardware byte order */
DAXO_EXPORT extern uint8_t g_mandatoryColorType;    /* non-zero: no alpha switch of the format name */
DAXO_EXPORT extern uint8_t g_autoConvert;           /* initial encoder auto_color */
DAXO_EXPORT extern uint8_t g_palette[1024];         /* 256 RGBA entries handed to the encoder */
DAXO_EXPORT extern uint16_t g_palettesize;          /* valid entries in g_palette */
DAXO_EXPORT extern uint16_t OPTIONAL_PALETTE_SIZE;  /* palette block length in bytes (entries x 4) */

/* Writes the default of every setting; working and published values, g_palette
   and the driver's own state are left alone. */
DAXO_EXPORT void inital_parameter(void);

/* The process-wide lock. Every exported codec and stage function that reads
   or writes the variables above holds it for its whole run, so calls from
   many threads give the bytes the same calls made one after another give; a
   conversion holds it only while it publishes its values at its end. A caller that sets
   variables directly and then calls the codec holds it across the sequence:

     daxo_settings_lock();
     self_png_dcIndicatedLineBlock = row;
     error = lodepng_decode_memory(...);
     rows = self_png_dcBlockSize;
     daxo_settings_unlock();

   The lock is recursive: the same thread may take it again inside. */
DAXO_EXPORT void daxo_settings_lock(void);
DAXO_EXPORT void daxo_settings_unlock(void);

DAXO_EXTERN_C_END

#endif
