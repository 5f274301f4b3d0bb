// libdaxo - the conversion service: one PNG file or daxo container in, the
// type word followed by a daxo container or by raw pixels in the display's
// byte order out. Any thread may convert at any time, and conversions on
// several threads run at once: each works from the service's preset on
// records of its own and takes the settings lock (convert/settings.h) only
// at its end, to publish what it leaves in the process-wide variables.
#ifndef DAXO_CONVERT_PNG2DAXO_H
#define DAXO_CONVERT_PNG2DAXO_H

#include <stdint.h>

#include "base/export.h"

DAXO_EXTERN_C_BEGIN

/* Returns the output length, 0 on failure. *out is set to null first; release
   it with free_daxo whatever the outcome. */
DAXO_EXPORT uint32_t png2daxo_middle(const unsigned char* data, uint32_t length, const char* name,
                                     int32_t force, int32_t compressed, unsigned char** out);
/* Always returns 0; *out_length of 0 means failure. *out must be null on entry. */
DAXO_EXPORT int png2daxo(const unsigned char* data, uint32_t length, const char* name, int32_t force,
                         int32_t compressed, unsigned char** out, uint32_t* out_length);
DAXO_EXPORT void free_daxo(unsigned char** out);

/* Why the calling thread's last conversion (png2daxo or png2daxo_middle)
   failed: one of the DAXO_REASON_ codes, 0 after a success. When text is not
   null it is pointed at an English sentence (with the size, or the codec's
   error number and text, where they apply) that stays valid until the same
   thread's next conversion; "" after a success. The codes are stable. A
   call without an output pointer converts nothing and changes nothing here. */
enum {
  DAXO_REASON_NONE = 0,           /* the conversion succeeded */
  DAXO_REASON_UNKNOWN_FORMAT = 1, /* the format name is none of the seven */
  DAXO_REASON_TOO_LARGE = 2,      /* width or height of 2048 or more */
  DAXO_REASON_NOT_AN_IMAGE = 3,   /* neither a PNG file nor a daxo container */
  DAXO_REASON_CORRUPT_INPUT = 4,  /* truncated or corrupt PNG file or container */
  DAXO_REASON_NO_PALETTE = 5,     /* RGB_PAL of an image that has no palette */
  DAXO_REASON_OUT_OF_MEMORY = 6,  /* an allocation failed */
  DAXO_REASON_ENCODE_FAILED = 7   /* the encoder refused the decoded pixels */
};
DAXO_EXPORT uint32_t png2daxo_last_error(const char** text);
DAXO_EXPORT char* strupper(char* text);

/* The stages, exported for native callers that drive them one by one. They
   share one process-wide working state (the decoded pixels, their size, the
   output mode of the last png2daxo), like the settings they rely on between
   calls: hold daxo_settings_lock() across such a sequence. */
DAXO_EXPORT uint8_t initial_decode_daxo(const unsigned char* input, char* name, uint8_t* bytes_per_pixel,
                                        uint8_t* color_type, uint8_t* bit_depth);
DAXO_EXPORT int get_encode_color_info(const char* name, uint8_t* color_type, uint8_t* bit_depth);
DAXO_EXPORT int decode_daxo_to_pixel_data(const unsigned char* data, uint32_t length, char* name,
                                          unsigned char** out, uint32_t* out_length);
DAXO_EXPORT int encode_pixel_data_to_daxo(char* name, uint8_t bit_depth, unsigned char** out,
                                          uint32_t* out_length);
DAXO_EXPORT uint32_t output_daxo_bin_file(unsigned char** out, const char* name, uint32_t length);
DAXO_EXPORT uint32_t output_pixel_bin_file(unsigned char* pixels, const char* name, uint32_t width,
                                           uint32_t height, uint8_t bytes_per_pixel, unsigned char** out);
DAXO_EXPORT int reorder_color_byte_as_asic(const unsigned char* image, const char* name, uint32_t width,
                                           uint32_t height, uint8_t bytes_per_pixel);

DAXO_EXTERN_C_END

#endif
