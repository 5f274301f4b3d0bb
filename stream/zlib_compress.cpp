// libdaxo - the zlib writer: RFC 1950 framing around deflate in the PNG form;
// the container form has no header but still ends in the Adler-32.
//
// The header is always 78 01 whatever window was used: readers take the
// window from the container header, and any RFC 1950 reader accepts a
// declared window at least as large as the real one.
#include <cstdlib>
#include <cstring>

#include "base/error_codes.h"
#include "base/settings_lock.h"
#include "base/ucvector.h"
#include "stream/zlib.h"
#include "stream/adler32.h"
#include "stream/deflate_options.h"

namespace daxo {

}  // namespace daxo

using namespace daxo;

extern "C" unsigned lodepng_zlib_compress(unsigned char** out, unsigned* outsize,
                                          const unsigned char* in, unsigned insize,
                                          const LodePNGCompressSettings* settings) {
  daxo::SettingsLock lock;
  return zlib_compress_with_options(out, outsize, in, insize, settings, deflate_options_from_settings());
}

unsigned daxo::zlib_compress_into(ucvector* v, const unsigned char* in, unsigned insize,
                                  const LodePNGCompressSettings* settings, const DeflateOptions& given) {
  daxo::PublishScope report(given.report);
  DeflateOptions options = given;
  options.report = report.get();
  if (!options.container) {
    if (!ucvector_push_byte(v, 0x78) || !ucvector_push_byte(v, 0x01)) return kErrAlloc;
  }
  const unsigned start = v->length;
  if (!settings->deflate_hook) {
    unsigned error = deflate_into(v, in, insize, settings, options);
    if (!error && !ucvector_push_u32_be(v, adler32_checksum(in, insize))) error = kErrAlloc;
    // A failed stream leaves nothing behind, as a hook's failure does.
    if (error) v->length = start;
    return error;
  }
  // A hook reads the process-wide variables, so it finds them as they
  // stand at this point of the run.
  daxo::flush_values(*options.report);
  unsigned char* deflated = nullptr;
  unsigned deflated_size = 0;
  unsigned error = settings->deflate_hook(&deflated, &deflated_size, in, insize, settings);
  if (!error) {
    // The stream and its checksum in one exact reservation.
    if (deflated_size > 0xFFFFFFFFu - start - 4 || !ucvector_reserve_exact(v, start + deflated_size + 4) ||
        !ucvector_set_length(v, start + deflated_size)) {
      error = kErrAlloc;
    } else {
      if (deflated_size) std::memcpy(v->bytes + start, deflated, deflated_size);
      if (!ucvector_push_u32_be(v, adler32_checksum(in, insize))) error = kErrAlloc;
    }
  }
  std::free(deflated);
  return error;
}

unsigned daxo::zlib_compress_with_options(unsigned char** out, unsigned* outsize, const unsigned char* in,
                                          unsigned insize, const LodePNGCompressSettings* settings,
                                          const DeflateOptions& options) {
  ucvector v;
  ucvector_wrap(&v, *out, *outsize);
  const bool had_buffer = *out != nullptr;
  const unsigned error = zlib_compress_into(&v, in, insize, settings, options);
  if (error && !had_buffer && v.length == 0) {
    // Nothing to hand back: the caller gets no buffer, as before any was made.
    std::free(v.bytes);
    v.bytes = nullptr;
  }
  *out = v.bytes;
  *outsize = v.length;
  return error;
}
