/* libdaxo - one options record for every caller (C, Java, the tool, CMake,
   the web page): the format and the display pipeline's choices, and the
   three calls that take it.

   These calls read and write no process-wide variable: everything they need
   is in the record and the call, so any number of threads may run them at
   once and beside direct codec calls. With daxo_options_init's defaults
   daxo_convert gives exactly png2daxo_middle's bytes.

   The record can grow: a caller compiled against an older header passes the
   smaller struct_size it knows, and every field after it takes its default.
   Every buffer the calls return is released with free_daxo. A failure also
   sets the calling thread's png2daxo_last_error reason. */
#ifndef DAXO_CONVERT_DAXO_OPTIONS_H
#define DAXO_CONVERT_DAXO_OPTIONS_H

#include <stddef.h>
#include <stdint.h>

#include "base/export.h"

DAXO_EXTERN_C_BEGIN

enum {
  DAXO_DITHER_SERVICE = 0,         /* the service's diffusion; assumes a panel that zero-fills low bits */
  DAXO_DITHER_NONE = 1,            /* nearest displayable value, no diffusion */
  DAXO_DITHER_ORDERED = 2,         /* unbiased ordered (Bayer) dither */
  DAXO_DITHER_FLOYD_STEINBERG = 3  /* exact-fraction error diffusion toward what the panel shows */
};

enum {
  DAXO_ALPHA_BY_TYPE = 0,    /* the service's switch: the input's color type decides */
  DAXO_ALPHA_BY_CONTENT = 1  /* an unforced conversion keeps a non-alpha format when no pixel is transparent */
};

enum {
  DAXO_GREY_SERVICE = 0,  /* as the service: RGB_GREY averages, RGB_GREY_A takes red */
  DAXO_GREY_AVERAGE = 1,  /* (r + g + b) / 3 for both grey formats */
  DAXO_GREY_LUMA = 2      /* 0.299 r + 0.587 g + 0.114 b, rounded */
};

enum {
  DAXO_EXPAND_REPLICATE = 0,  /* the panel repeats a 5/6-bit channel's high bits in its low bits */
  DAXO_EXPAND_ZERO = 1        /* the panel fills the low bits with zeros */
};

enum {
  DAXO_EFFORT_DEFAULT = 0,  /* the service's compressor: its bytes exactly */
  DAXO_EFFORT_BEST = 1      /* the same container, smaller, slower to write */
};

/* Further reasons (png2daxo_last_error) for options that do not apply. */
enum {
  DAXO_REASON_BAD_OPTIONS = 8,       /* a field out of range, or a null or too small record */
  DAXO_REASON_OPTION_NOT_APPLY = 9   /* an option that does not apply to the format (swap with RGB888, ...) */
};

typedef struct daxo_options {
  uint32_t struct_size;   /* sizeof(daxo_options) as the caller compiled it */
  const char* format;     /* one of the seven names, any letter case */
  int32_t force;          /* as png2daxo */
  int32_t compressed;     /* 1: container after the type word; 0: raw pixels */
  int32_t dither;         /* DAXO_DITHER_* */
  int32_t alpha;          /* DAXO_ALPHA_* */
  int32_t grey;           /* DAXO_GREY_* */
  int32_t has_background; /* non-zero: flatten alpha onto background */
  uint32_t background;    /* 0xRRGGBB */
  int32_t premultiply;    /* colour times alpha, for the formats with alpha */
  int32_t quantize;       /* 0, or 2-256 colours: RGB_PAL of any image */
  int32_t swap;           /* raw RGB565/RGB565A: each pixel value most significant byte first */
  uint32_t row_align;     /* raw only: rows padded with zeros to a multiple of this many bytes (0, 1: none) */
  int32_t expand;         /* how the panel widens 5/6-bit channels: DAXO_EXPAND_* */
  int32_t effort;         /* DAXO_EFFORT_* */
} daxo_options;

/* Format "RGB565", compressed 1, every other field 0. */
DAXO_EXPORT void daxo_options_init(daxo_options* options);

/* Converts a PNG file or daxo container. Returns 0 or a DAXO_REASON_ code;
   *out is the type word and the container or raw pixels. */
DAXO_EXPORT uint32_t daxo_convert(const unsigned char* input, size_t length, const daxo_options* options,
                                  unsigned char** out, size_t* out_length);

/* What a conversion wrote, and why that format. */
enum {
  DAXO_WHY_AS_ASKED = 0,         /* the requested format, the input matched it */
  DAXO_WHY_FORCED = 1,           /* forced: the requested format unchanged */
  DAXO_WHY_ALPHA_SWITCH = 2,     /* the service's switch, by the input's color type */
  DAXO_WHY_ALPHA_BY_CONTENT = 3, /* kept or switched by whether any pixel is transparent */
  DAXO_WHY_QUANTIZED = 4         /* quantize was set: RGB_PAL of the image */
};

typedef struct daxo_report {
  uint32_t struct_size;     /* sizeof(daxo_report) as the caller compiled it */
  char format[20];          /* the format name written, upper case */
  uint32_t type_code;       /* the type word's code: 1, 2, 4 or 5 */
  uint32_t width;
  uint32_t height;
  int32_t why;              /* DAXO_WHY_* */
  uint32_t palette_entries; /* entries of the written palette, 0 for other formats */
} daxo_report;

/* daxo_convert that also fills *report (when not null) on success. */
DAXO_EXPORT uint32_t daxo_convert_report(const unsigned char* input, size_t length, const daxo_options* options,
                                         unsigned char** out, size_t* out_length, daxo_report* report);

/* The palette raw RGB_PAL indices refer to: entries x 4 bytes, red, green,
   blue, alpha. */
DAXO_EXPORT uint32_t daxo_palette(const unsigned char* input, size_t length, const daxo_options* options,
                                  unsigned char** palette, uint32_t* entries);

/* What the display shows for any output of daxo_convert or png2daxo (type
   word and container or raw pixels, swapped, row-aligned, with the palette
   of daxo_palette for raw RGB_PAL): 8-bit RGBA, RGB565 widened by expand. */
DAXO_EXPORT uint32_t daxo_render_rgba(const unsigned char* converted, size_t length, const daxo_options* options,
                                      const unsigned char* palette, uint32_t entries, unsigned char** rgba,
                                      uint32_t* width, uint32_t* height);

DAXO_EXTERN_C_END

#endif
