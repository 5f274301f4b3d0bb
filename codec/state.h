// libdaxo - the codec records: image information, encoder and decoder
// settings and the state that bundles them, with their init, copy and cleanup
// functions. The color-mode record they hold comes from color/color_mode.h.
//
// Record layouts are part of the C interface: members keep their documented
// order and types. Copies are deep through the *_copy functions; a plain
// assignment is shallow. Settings never own what they point to.
#ifndef DAXO_CODEC_STATE_H
#define DAXO_CODEC_STATE_H

#include <stddef.h>

#include "base/export.h"
#include "color/color_mode.h"
#include "stream/zlib.h"

DAXO_EXTERN_C_BEGIN

DAXO_EXPORT extern const char* LODEPNG_VERSION_STRING; /* "20180611" */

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
