// zlib-based test oracles; see zlib_oracle.h.
#include "zlib_oracle.h"

#include <zlib.h>

#include <cstring>
#include <fstream>
#include <iterator>

namespace zlib_oracle {
namespace {

// kDefault leaves the switch and shares the final return with values outside the enum.
int zlib_strategy(Strategy s) {
  switch (s) {
    case Strategy::kFiltered: return Z_FILTERED;
    case Strategy::kHuffmanOnly: return Z_HUFFMAN_ONLY;
    case Strategy::kRle: return Z_RLE;
    case Strategy::kFixed: return Z_FIXED;
    case Strategy::kDefault: break;
  }
  return Z_DEFAULT_STRATEGY;
}

// The sign of window_bits picks the format: positive writes a zlib stream, negative raw deflate.
// All input goes through a single deflate call, so size must fit in a uInt.
bool run_deflate(const unsigned char* data, size_t size, const Params& p, int window_bits,
                 std::vector<unsigned char>& out) {
  out.clear();
  z_stream zs;
  std::memset(&zs, 0, sizeof zs);
  if (deflateInit2(&zs, p.level, Z_DEFLATED, window_bits, p.mem_level,
                   zlib_strategy(p.strategy)) != Z_OK) {
    return false;
  }
  // deflateBound must follow deflateInit2, since the bound depends on the chosen parameters. With
  // this much room one Z_FINISH call can complete the stream, so no output loop is needed.
  out.resize(deflateBound(&zs, static_cast<uLong>(size)) + 16);
  zs.next_in = const_cast<Bytef*>(data);
  zs.avail_in = static_cast<uInt>(size);
  zs.next_out = out.data();
  zs.avail_out = static_cast<uInt>(out.size());
  int rc = deflate(&zs, Z_FINISH);
  // Cuts the buffer from the worst-case bound to the bytes written.
  out.resize(zs.total_out);
  deflateEnd(&zs);
  return rc == Z_STREAM_END;
}

// window_bits has the same sign rule as in run_deflate. When inflating fails, out keeps whatever
// was produced before the error.
bool run_inflate(const unsigned char* data, size_t size, int window_bits,
                 std::vector<unsigned char>& out, size_t* consumed) {
  out.clear();
  z_stream zs;
  std::memset(&zs, 0, sizeof zs);
  if (inflateInit2(&zs, window_bits) != Z_OK) return false;
  zs.next_in = const_cast<Bytef*>(data);
  zs.avail_in = static_cast<uInt>(size);
  unsigned char chunk[16384];
  int rc;
  // Every pass offers an empty buffer and appends what zlib filled: 20000 bytes arrive as 16384
  // and then 3616. If the input is cut short, a later call makes no progress and the loop ends
  // without Z_STREAM_END.
  do {
    zs.next_out = chunk;
    zs.avail_out = sizeof chunk;
    rc = inflate(&zs, Z_NO_FLUSH);
    out.insert(out.end(), chunk, chunk + (sizeof chunk - zs.avail_out));
    // Z_BUF_ERROR with output room left means the input ran out mid-stream.
  } while (rc == Z_OK || (rc == Z_BUF_ERROR && zs.avail_out == 0));
  // avail_in counts the unread bytes: 100 bytes of input with 30 left over give 70. It is also set
  // when the data is broken, but not when inflateInit2 fails.
  if (consumed) *consumed = size - zs.avail_in;
  inflateEnd(&zs);
  return rc == Z_STREAM_END;
}

uint32_t be32(const unsigned char* p) {
  return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
}

}  // namespace

bool compress(const unsigned char* data, size_t size, const Params& params,
              std::vector<unsigned char>& out) {
  return run_deflate(data, size, params, params.window_bits, out);
}
bool compress(const std::vector<unsigned char>& data, const Params& params,
              std::vector<unsigned char>& out) {
  return compress(data.data(), data.size(), params, out);
}
bool compress_raw(const unsigned char* data, size_t size, const Params& params,
                  std::vector<unsigned char>& out) {
  // Negating turns a window of 15 into -15, zlib's way of asking for raw deflate.
  return run_deflate(data, size, params, -params.window_bits, out);
}
bool compress_raw(const std::vector<unsigned char>& data, const Params& params,
                  std::vector<unsigned char>& out) {
  return compress_raw(data.data(), data.size(), params, out);
}

bool inflate_zlib(const unsigned char* data, size_t size, std::vector<unsigned char>& out,
                  size_t* consumed) {
  // 15 is the largest window, so streams compressed with any smaller one inflate too.
  return run_inflate(data, size, 15, out, consumed);
}
bool inflate_zlib(const std::vector<unsigned char>& data, std::vector<unsigned char>& out,
                  size_t* consumed) {
  return inflate_zlib(data.data(), data.size(), out, consumed);
}
bool inflate_raw(const unsigned char* data, size_t size, std::vector<unsigned char>& out,
                 size_t* consumed) {
  return run_inflate(data, size, -15, out, consumed);
}
bool inflate_raw(const std::vector<unsigned char>& data, std::vector<unsigned char>& out,
                 size_t* consumed) {
  return inflate_raw(data.data(), data.size(), out, consumed);
}

// Both outputs are cleared before png is read, so neither may be the same vector as png.
bool png_idat(const std::vector<unsigned char>& png, std::vector<unsigned char>& zlib_stream,
              std::vector<unsigned char>& scanlines) {
  static const unsigned char kSignature[8] = {137, 80, 78, 71, 13, 10, 26, 10};
  zlib_stream.clear();
  scanlines.clear();
  if (png.size() < 8 || std::memcmp(png.data(), kSignature, 8) != 0) return false;
  size_t pos = 8;
  // pos never passes the end, so the subtraction cannot wrap. The loop also stops when too few
  // bytes remain for another chunk, and the IDAT data gathered by then decides the result.
  while (png.size() - pos >= 12) {
    const uint32_t length = be32(&png[pos]);
    if (length > png.size() - pos - 12) return false;
    const unsigned char* type = &png[pos + 4];
    const unsigned char* body = &png[pos + 8];
    // An encoder may split its zlib stream between IDAT chunks at any byte, so the pieces are
    // joined before inflating.
    if (std::memcmp(type, "IDAT", 4) == 0) zlib_stream.insert(zlib_stream.end(), body, body + length);
    if (std::memcmp(type, "IEND", 4) == 0) break;
    pos += 12 + size_t(length);
  }
  // Without IDAT data nothing is inflated and scanlines stays empty.
  return !zlib_stream.empty() && inflate_zlib(zlib_stream, scanlines);
}

bool read_file(const std::string& path, std::vector<unsigned char>& out) {
  std::ifstream f(path, std::ios::binary);
  if (!f) return false;
  // Stream buffer iterators copy raw bytes; formatted reading would skip whitespace values. An
  // empty file gives an empty vector and true.
  out.assign(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
  return true;
}

}  // namespace zlib_oracle
