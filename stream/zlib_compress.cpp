// libdaxo - the zlib writer: RFC 1950 framing around deflate in the PNG form;
// the container form has no header but still ends in the Adler-32.
//
// The header is always 78 01 whatever window was used: readers take the
// window from the container header, and any RFC 1950 reader accepts a
// declared window at least as large as the real one.
#include <cstdlib>
#include <cstring>

#include "base/error_codes.h"
#include "stream/hook_dispatch.h"
#include "base/settings_lock.h"
#include "base/ucvector.h"
#include "stream/zlib.h"
#include "stream/adler32.h"

namespace daxo {

}  // namespace daxo

using namespace daxo;

extern "C" unsigned lodepng_zlib_compress(unsigned char** out, unsigned* outsize,
                                          const unsigned char* in, unsigned insize,
                                          const LodePNGCompressSettings* settings) {
  daxo::SettingsLock lock;
  const bool container = self_png_ec != 0;  // the stream form, read once
  ucvector v;
  ucvector_wrap(&v, *out, *outsize);
  unsigned error = 0;
  if (!container) {
    if (!ucvector_push_byte(&v, 0x78) || !ucvector_push_byte(&v, 0x01)) error = kErrAlloc;
  }
  if (!error) {
    unsigned char* deflated = nullptr;
    unsigned deflated_size = 0;
    error = deflate(&deflated, &deflated_size, in, insize, settings);
    if (!error) {
      const unsigned start = v.length;
      // The stream and its checksum in one exact reservation.
      if (deflated_size > 0xFFFFFFFFu - start - 4 || !ucvector_reserve_exact(&v, start + deflated_size + 4) ||
          !ucvector_set_length(&v, start + deflated_size)) {
        error = kErrAlloc;
      } else {
        if (deflated_size) std::memcpy(v.bytes + start, deflated, deflated_size);
        if (!ucvector_push_u32_be(&v, adler32_checksum(in, insize))) error = kErrAlloc;
      }
    }
    std::free(deflated);
  }
  *out = v.bytes;
  *outsize = v.length;
  return error;
}
