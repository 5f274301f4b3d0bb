// libdaxo - the zlib reader: RFC 1950 framing around the inflater for the PNG
// form, the bare stream of the container form, and the Adler-32 check.
//
// The Adler-32 is read from the input's last 4 bytes, wherever the deflate
// data ended: bytes after the checksum move the check onto them, bytes
// between the final block and the checksum are passed over. The container
// form carries no header, but its Adler-32 still sits in the last 4 bytes. When the checksum is to be checked and the input is too short
// to hold one (a container stream of 2 or 3 bytes, or whatever an inflate
// hook accepts), the check reports 53, as for an input too short for a header.
#include "base/byte_order.h"
#include "base/error_codes.h"
#include "base/settings_lock.h"
#include "stream/hook_dispatch.h"
#include "stream/zlib.h"
#include "stream/adler32.h"
#include "stream/inflate_internal.h"
#include "stream/zlib_decompress.h"

namespace daxo {

namespace {

// `inflate` with the hook when there is one (a hook knows no limit), else
// the inflater with the call's options.
unsigned inflate_bounded(unsigned char** out, unsigned* outsize, const unsigned char* in, unsigned insize,
                         const LodePNGDecompressSettings* settings, const InflateOptions& options) {
  if (settings && settings->inflate_hook) {
    if (options.report) daxo::flush_values(*options.report);
    return inflate(out, outsize, in, insize, settings);
  }
  return inflate_with_options(out, outsize, in, insize, options);
}

unsigned zlib_decompress_bounded(unsigned char** out, unsigned* outsize, const unsigned char* in,
                                 unsigned insize, const LodePNGDecompressSettings* settings,
                                 const InflateOptions& given) {
  daxo::PublishScope report(given.report);
  InflateOptions options = given;
  options.report = report.get();
  const bool check_adler = !(settings && settings->skip_adler_check);
  if (insize < 2) return kErrStreamTooSmall;
  unsigned error;
  if (options.container) {
    error = inflate_bounded(out, outsize, in, insize, settings, options);
  } else {
    const unsigned cmf = in[0], flg = in[1];
    if ((cmf * 256 + flg) % 31 != 0) return kErrZlibCheck;
    if ((cmf & 15) != 8 || (cmf >> 4) > 7) return kErrZlibMethod;
    if (flg & 32) return kErrZlibDictionary;
    options.report->dc_win_size.put(1u << ((cmf >> 4) + 8));
    error = inflate_bounded(out, outsize, in + 2, insize - 2, settings, options);
  }
  if (error) return error;
  if (!check_adler) return 0;
  // The last four bytes may overlap the deflate data of a very short stream;
  // the check then simply fails.
  if (insize < 4) return kErrStreamTooSmall;
  return adler32_checksum(*out, *outsize) == load_be32(in + insize - 4) ? 0 : kErrBadAdler32;
}

}  // namespace

}  // namespace daxo

using namespace daxo;

extern "C" unsigned lodepng_zlib_decompress(unsigned char** out, unsigned* outsize, const unsigned char* in,
                                            unsigned insize, const LodePNGDecompressSettings* settings) {
  daxo::SettingsLock lock;
  return zlib_decompress_bounded(out, outsize, in, insize, settings, inflate_options_from_settings());
}

namespace daxo {

unsigned decompress_zlib_data_bounded(unsigned char** out, unsigned* outsize, const unsigned char* in,
                                      unsigned insize, const LodePNGDecompressSettings* settings,
                                      const InflateOptions& options) {
  if (settings && settings->zlib_hook) return settings->zlib_hook(out, outsize, in, insize, settings);
  return zlib_decompress_bounded(out, outsize, in, insize, settings, options);
}

unsigned decompress_zlib_data(unsigned char** out, unsigned* outsize, const unsigned char* in,
                              unsigned insize, const LodePNGDecompressSettings* settings) {
  return decompress_zlib_data_bounded(out, outsize, in, insize, settings, InflateOptions());
}

}  // namespace daxo
