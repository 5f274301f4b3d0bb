// Test oracles over the system zlib: compress with any level, strategy,
// window and memory level (zlib-wrapped or raw deflate), inflate zlib and raw
// streams, and pull the concatenated IDAT stream of a PNG file with the
// filtered scanlines it inflates to.
//
// This header deliberately does not include <zlib.h>: zlib's `inflate` and
// `deflate` would clash with the library's own declarations of those names in
// a test that includes both, so strategies have their own enum here.
#ifndef DAXO_TESTS_SUPPORT_ZLIB_ORACLE_H
#define DAXO_TESTS_SUPPORT_ZLIB_ORACLE_H

#include <cstddef>
#include <string>
#include <vector>

namespace zlib_oracle {

enum class Strategy { kDefault, kFiltered, kHuffmanOnly, kRle, kFixed };

struct Params {
  int level = 6;          // 0-9, or -1 for zlib's default
  Strategy strategy = Strategy::kDefault;
  int window_bits = 15;   // 8-15 (zlib treats 8 as 9 when compressing)
  int mem_level = 8;      // 1-9
};

// A zlib stream (RFC 1950). False when zlib rejects the parameters.
bool compress(const unsigned char* data, size_t size, const Params& params,
              std::vector<unsigned char>& out);
bool compress(const std::vector<unsigned char>& data, const Params& params,
              std::vector<unsigned char>& out);
// Bare RFC 1951 data, no header and no Adler-32.
bool compress_raw(const unsigned char* data, size_t size, const Params& params,
                  std::vector<unsigned char>& out);
bool compress_raw(const std::vector<unsigned char>& data, const Params& params,
                  std::vector<unsigned char>& out);

// True only when the stream is complete and valid (and, for the zlib form,
// its Adler-32 matches). `consumed`, when given, receives the number of input
// bytes zlib used up to the end of the stream; bytes after it are ignored.
bool inflate_zlib(const unsigned char* data, size_t size, std::vector<unsigned char>& out,
                  size_t* consumed = nullptr);
bool inflate_zlib(const std::vector<unsigned char>& data, std::vector<unsigned char>& out,
                  size_t* consumed = nullptr);
bool inflate_raw(const unsigned char* data, size_t size, std::vector<unsigned char>& out,
                 size_t* consumed = nullptr);
bool inflate_raw(const std::vector<unsigned char>& data, std::vector<unsigned char>& out,
                 size_t* consumed = nullptr);

// The concatenated data of every IDAT chunk of a PNG held in memory (a zlib
// stream) and what zlib inflates it to: the filtered scanlines of a real
// image. False when the file is not a readable PNG or its stream is broken.
bool png_idat(const std::vector<unsigned char>& png, std::vector<unsigned char>& zlib_stream,
              std::vector<unsigned char>& scanlines);

// Whole file into memory; false when it cannot be read.
bool read_file(const std::string& path, std::vector<unsigned char>& out);

}  // namespace zlib_oracle

#endif
