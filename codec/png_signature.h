// libdaxo - the eight bytes that open every PNG file, and the test for them.
//
// The bytes are fixed by the PNG standard: a high-bit byte, "PNG", CR LF,
// end-of-file, LF, so that a file mangled by text-mode transfer fails the
// test. Whatever lacks them is taken for a daxo container.
#ifndef DAXO_CODEC_PNG_SIGNATURE_H
#define DAXO_CODEC_PNG_SIGNATURE_H

#include <stddef.h>
#include <string.h>

namespace daxo {

constexpr unsigned char kPngSignature[8] = {137, 80, 78, 71, 13, 10, 26, 10};

/* At least 8 bytes, starting with the signature. */
inline bool has_png_signature(const unsigned char* data, size_t length) {
  return data && length >= sizeof kPngSignature && memcmp(data, kPngSignature, sizeof kPngSignature) == 0;
}

}  // namespace daxo

#endif
