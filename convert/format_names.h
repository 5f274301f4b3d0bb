// libdaxo - the driver's form of the input detection and format lookup, which
// knows the input's length. Hidden from the library's users.
#ifndef DAXO_CONVERT_FORMAT_NAMES_H
#define DAXO_CONVERT_FORMAT_NAMES_H

#include <stddef.h>
#include <stdint.h>

namespace daxo {

/* Room of the service's copy of a format name: 19 characters and the terminator. */
constexpr unsigned kFormatNameCapacity = 20;

/* The service's copy of a format name: at most 19 characters of `given`,
   upper-cased, the rest of `name` zeros. A null `given` is an empty name,
   which no format matches. */
void copy_format_name(char (&name)[kFormatNameCapacity], const char* given);

/* initial_decode_daxo's steps on the caller's values: `mandatory` stands for
   g_mandatoryColorType, and *container receives what the detection would
   store in self_png_dc. `input` holds at least kHeaderProbeBytes bytes. */
uint8_t detect_format(const unsigned char* input, size_t length, char* name, uint8_t mandatory,
                      uint8_t* container, uint8_t* bytes_per_pixel, uint8_t* color_type, uint8_t* bit_depth);

/* detect_format for an input of `length` bytes (null input: none). A shorter
   input than the header bytes is read as if padded with zeros; a grey or RGB
   PNG with a tRNS color key before its first IDAT counts as having alpha.
   Reads nothing past `length`. */
uint8_t detect_format_sized(const unsigned char* input, size_t length, char* name, uint8_t mandatory,
                            uint8_t* container, uint8_t* bytes_per_pixel, uint8_t* color_type,
                            uint8_t* bit_depth);

}  // namespace daxo

#endif
