// zlib-based checks of encoder output; see png_writer_check.h.
#include "png_writer_check.h"

#include <zlib.h>

#include <cstring>

namespace png_writer_check {
namespace {

// PNG integers are big-endian. Widening before the shift keeps a first byte of 128 or more out of
// an int's sign bit.
uint32_t be32(const unsigned char* p) {
  return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
}

}  // namespace

// On failure, why is set and chunks keeps those accepted before the bad one.
bool split_chunks(const std::vector<unsigned char>& png, std::vector<Chunk>& chunks, std::string& why) {
  static const unsigned char kSignature[8] = {137, 80, 78, 71, 13, 10, 26, 10};
  chunks.clear();
  if (png.size() < 8 || std::memcmp(png.data(), kSignature, 8) != 0) {
    why = "no PNG signature";
    return false;
  }
  size_t pos = 8;
  while (pos < png.size()) {
    // Length, type and CRC take 12 bytes even in an empty chunk. Checking this first keeps the
    // subtraction in the next length test from wrapping.
    if (png.size() - pos < 12) {
      why = "chunk header cut off at " + std::to_string(pos);
      return false;
    }
    const uint32_t length = be32(&png[pos]);
    if (length > png.size() - pos - 12) {
      why = "chunk data runs past the end at " + std::to_string(pos);
      return false;
    }
    const unsigned char* type = &png[pos + 4];
    uLong crc = crc32(0L, Z_NULL, 0);
    // The CRC covers type and data but not the length field, so a chunk with 10 data bytes is
    // summed over 14.
    crc = crc32(crc, type, uInt(length + 4));
    if (uint32_t(crc) != be32(type + 4 + length)) {
      why = "bad CRC in chunk " + std::string(reinterpret_cast<const char*>(type), 4);
      return false;
    }
    Chunk c;
    c.type.assign(reinterpret_cast<const char*>(type), 4);
    c.data.assign(type + 4, type + 4 + length);
    chunks.push_back(c);
    pos += size_t(length) + 12;
    // Leaves pos just past IEND, so the check after the loop can detect trailing bytes.
    if (c.type == "IEND") break;
  }
  if (chunks.empty() || chunks.back().type != "IEND") {
    why = "no IEND";
    return false;
  }
  if (pos != png.size()) {
    why = "bytes after IEND";
    return false;
  }
  return true;
}

// final_block is written only on success; after a failure out may hold the bytes inflated so far.
bool inflate_first_block(const unsigned char* data, size_t size, std::vector<unsigned char>& out,
                         bool* final_block) {
  out.clear();
  z_stream zs;
  std::memset(&zs, 0, sizeof zs);
  // Negative window bits select raw deflate, with no zlib header or Adler-32 expected.
  if (inflateInit2(&zs, -15) != Z_OK) return false;
  zs.next_in = const_cast<Bytef*>(data);
  zs.avail_in = uInt(size);
  unsigned char buffer[16384];
  bool done = false;
  bool ok = false;
  // Each pass drains at most one buffer, so a block of 40000 bytes takes three: 16384, 16384 and
  // 7232.
  while (!done) {
    zs.next_out = buffer;
    zs.avail_out = sizeof buffer;
    // Z_BLOCK returns at every block boundary; bit 7 of data_type tells that
    // the boundary has been reached, bit 6 that the block was the last one.
    const int rc = inflate(&zs, Z_BLOCK);
    out.insert(out.end(), buffer, buffer + (sizeof buffer - zs.avail_out));
    if (rc == Z_STREAM_END) {
      ok = done = true;
      *final_block = true;
    } else if (rc != Z_OK) {
      done = true;
    } else if ((zs.data_type & 128) && zs.total_out > 0) {
      ok = done = true;
      *final_block = (zs.data_type & 64) != 0;
    } else if (zs.avail_in == 0 && zs.avail_out != 0) {
      done = true;  // input ran out inside the block
    }
  }
  inflateEnd(&zs);
  return ok;
}

uint32_t adler32_of(const std::vector<unsigned char>& data) {
  // This call yields Adler-32's starting value, 1, which is also the result for empty data.
  uLong a = adler32(0L, Z_NULL, 0);
  return uint32_t(adler32(a, data.data(), uInt(data.size())));
}

}  // namespace png_writer_check
