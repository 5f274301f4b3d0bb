// libdaxo - the codec records: color modes, image information, encoder and
// decoder settings and the state that bundles them, with their init, copy and
// cleanup functions and the size queries derived from a color mode.
//
// Record layouts are part of the C interface: members keep their documented
// order and types. Copies are deep through the *_copy functions; a plain
// assignment is shallow. Settings never own what they point to.
#ifndef DAXO_CODEC_STATE_H
#define DAXO_CODEC_STATE_H

#include <stddef.h>

#include "stream/export.h"
#include "stream/zlib.h"

DAXO_EXTERN_C_BEGIN

DAXO_EXPORT extern const char* LODEPNG_VERSION_STRING; /* "20180611" */

typedef enum LodePNGColorType {
  LCT_GREY = 0,
  LCT_RGB = 2,
  LCT_PALETTE = 3,
  LCT_GREY_ALPHA = 4,
  LCT_RGBA = 6,
  LCT_RGB565 = 8,   /* one 16-bit value per pixel: red 5, green 6, blue 5 */
  LCT_RGB565A = 12, /* RGB565 followed by 8 bits of alpha, 24 bits per pixel */
  LCT_MAX_OCTET_VALUE = 255
} LodePNGColorType;

typedef struct LodePNGColorMode {
  LodePNGColorType color_type;
  unsigned bit_depth;     /* per channel; per pixel for types 8 and 12 */
  unsigned char* palette; /* RGBA entries, room for at least palette_size */
  unsigned palette_size;  /* 0 to 256 */
  unsigned key_present;
  unsigned key_red;
  unsigned key_green;
  unsigned key_blue;
} LodePNGColorMode;

typedef struct LodePNGTime {
  unsigned year;
  unsigned month;
  unsigned day;
  unsigned hour;
  unsigned minute;
  unsigned second;
} LodePNGTime;

typedef struct LodePNGInfo {
  unsigned compression_method;
  unsigned filter_method;
  unsigned interlace_method; /* 0 none, 1 Adam7 */
  LodePNGColorMode color_mode;
  unsigned container_size;    /* container bytes 0-3 */
  unsigned container_window;  /* container bytes 6-7 */
  unsigned container_variant; /* high nibble of container byte 4; 0 for PNG */
  unsigned background_present;
  unsigned background_red;
  unsigned background_green;
  unsigned background_blue;
  unsigned text_count;
  char** text_keywords;
  char** text_values;
  unsigned itext_count;
  char** itext_keywords;
  char** itext_languages;
  char** itext_translations;
  char** itext_values;
  unsigned time_present;
  LodePNGTime time_value;
  unsigned physical_present;
  unsigned physical_x;
  unsigned physical_y;
  unsigned physical_unit;
  unsigned char* unknown_chunk_data[3]; /* before PLTE, before IDAT, after IDAT */
  unsigned unknown_chunk_sizes[3];
} LodePNGInfo;

typedef struct LodePNGDecoderSettings {
  LodePNGDecompressSettings inflate_settings;
  unsigned skip_crc_check;
  unsigned allow_unknown_critical;
  unsigned tolerate_truncation;
  unsigned convert_color;
  unsigned read_text;
  unsigned keep_unknown_chunks;
} LodePNGDecoderSettings;

typedef struct LodePNGEncoderSettings {
  LodePNGCompressSettings deflate_settings;
  unsigned auto_color;
  unsigned no_filter_for_palette;
  unsigned filter_strategy; /* 0 zero, 1 minimum sum, 2 entropy, 3 brute force, 4 predefined */
  const unsigned char* given_filter_types; /* borrowed, one per row for strategy 4 */
  unsigned always_write_palette;
  unsigned write_version_text;
  unsigned compress_text;
} LodePNGEncoderSettings;

#ifdef __cplusplus
/* One virtual operation, the destructor, which releases nothing: the owner
   calls lodepng_state_cleanup. The constructor sets no member. */
class LodePNGState {
 public:
  LodePNGState() {}
  virtual ~LodePNGState() {}
  LodePNGState(const LodePNGState&) = default;
  LodePNGState& operator=(const LodePNGState&) = default;

  LodePNGDecoderSettings decoder_settings;
  LodePNGEncoderSettings encoder_settings;
  LodePNGColorMode raw_mode;
  LodePNGInfo image_info;
  unsigned last_error;
};
#else
/* The same layout seen from C: the first word is the C++ dispatch pointer. */
typedef struct LodePNGState {
  const void* dispatch_;
  LodePNGDecoderSettings decoder_settings;
  LodePNGEncoderSettings encoder_settings;
  LodePNGColorMode raw_mode;
  LodePNGInfo image_info;
  unsigned last_error;
} LodePNGState;
#endif

/* State and settings */
DAXO_EXPORT void lodepng_state_init(LodePNGState* state);
DAXO_EXPORT void lodepng_state_cleanup(LodePNGState* state);
DAXO_EXPORT void lodepng_state_copy(LodePNGState* dest, const LodePNGState* source);
DAXO_EXPORT void lodepng_encoder_settings_init(LodePNGEncoderSettings* settings);
DAXO_EXPORT void lodepng_decoder_settings_init(LodePNGDecoderSettings* settings);

/* Color modes */
DAXO_EXPORT void lodepng_color_mode_init(LodePNGColorMode* mode);
DAXO_EXPORT void lodepng_color_mode_cleanup(LodePNGColorMode* mode);
DAXO_EXPORT unsigned lodepng_color_mode_copy(LodePNGColorMode* dest, const LodePNGColorMode* source);
DAXO_EXPORT void lodepng_palette_clear(LodePNGColorMode* mode);
DAXO_EXPORT unsigned lodepng_palette_add(LodePNGColorMode* mode, unsigned char r, unsigned char g,
                                         unsigned char b, unsigned char a);
DAXO_EXPORT unsigned check_color_mode_valid(LodePNGColorType colortype, unsigned bitdepth);
DAXO_EXPORT unsigned lodepng_get_channels(const LodePNGColorMode* mode);
DAXO_EXPORT unsigned lodepng_get_bpp(const LodePNGColorMode* mode);
DAXO_EXPORT unsigned lodepng_is_greyscale_type(const LodePNGColorMode* mode);
DAXO_EXPORT unsigned lodepng_is_alpha_type(const LodePNGColorMode* mode);
DAXO_EXPORT unsigned lodepng_is_palette_type(const LodePNGColorMode* mode);
DAXO_EXPORT unsigned lodepng_has_palette_alpha(const LodePNGColorMode* mode);
DAXO_EXPORT unsigned lodepng_can_have_alpha(const LodePNGColorMode* mode);
DAXO_EXPORT unsigned lodepng_get_raw_size(unsigned w, unsigned h, const LodePNGColorMode* mode);
DAXO_EXPORT unsigned lodepng_get_raw_size_lct(unsigned w, unsigned h, LodePNGColorType colortype,
                                              unsigned bitdepth);

/* Image information */
DAXO_EXPORT void lodepng_info_init(LodePNGInfo* info);
DAXO_EXPORT void lodepng_info_cleanup(LodePNGInfo* info);
DAXO_EXPORT unsigned lodepng_info_copy(LodePNGInfo* dest, const LodePNGInfo* source);
DAXO_EXPORT void lodepng_info_swap(LodePNGInfo* a, LodePNGInfo* b);
DAXO_EXPORT void lodepng_clear_text(LodePNGInfo* info);
DAXO_EXPORT unsigned lodepng_add_text(LodePNGInfo* info, const char* key, const char* str);
DAXO_EXPORT void lodepng_clear_itext(LodePNGInfo* info);
DAXO_EXPORT unsigned lodepng_add_itext(LodePNGInfo* info, const char* key, const char* langtag,
                                       const char* transkey, const char* str);

DAXO_EXTERN_C_END

#endif
