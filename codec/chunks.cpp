// libdaxo - PNG chunk accessors and builders.
//
// Layout: 4-byte big-endian data length L, 4-byte type, L data bytes, 4-byte
// big-endian CRC over type and data. Accessors trust the caller to have
// checked that all L + 12 bytes are present. The builders grow the caller's
// malloc'd buffer with realloc and check every size sum for 32-bit wrap first,
// so a failure leaves buffer and size exactly as they were.
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include "base/byte_order.h"
#include "base/checked_math.h"
#include "codec/chunks.h"
#include "base/error_codes.h"

namespace daxo {

namespace {

constexpr unsigned kFrameBytes = 12;

// Grows (*out, *outlength) by `extra` bytes; returns the start of the new room.
unsigned grow(unsigned char** out, unsigned* outlength, unsigned extra, unsigned char** room) {
  uint32_t new_size;
  if (!add_ok(*outlength, extra, &new_size)) return kErrSizeOverflow;
  // realloc(p, 0) may free p; a zero-byte result is impossible here since
  // extra always includes the 12-byte frame.
  void* grown = realloc(*out, new_size);
  if (grown == nullptr) return kErrAlloc;
  *out = static_cast<unsigned char*>(grown);
  *room = *out + *outlength;
  *outlength = new_size;
  return 0;
}

}  // namespace

}  // namespace daxo

using namespace daxo;

extern "C" {

unsigned lodepng_read32bitInt(const unsigned char* buffer) {
  return load_be32(buffer);
}

unsigned lodepng_chunk_length(const unsigned char* chunk) { return lodepng_read32bitInt(chunk); }

void lodepng_chunk_type(char type[5], const unsigned char* chunk) {
  for (unsigned i = 0; i < 4; ++i) type[i] = static_cast<char>(chunk[4 + i]);
  type[4] = '\0';
}

// Stops at the text's terminator, so a short text is never read past its end.
unsigned char lodepng_chunk_type_equals(const unsigned char* chunk, const char* type) {
  for (unsigned i = 0; i < 4; ++i) {
    if (type[i] == '\0' || static_cast<unsigned char>(type[i]) != chunk[4 + i]) return 0;
  }
  return type[4] == '\0';
}

unsigned char lodepng_chunk_ancillary(const unsigned char* chunk) { return (chunk[4] >> 5) & 1u; }

unsigned char lodepng_chunk_private(const unsigned char* chunk) { return (chunk[5] >> 5) & 1u; }

unsigned char lodepng_chunk_safetocopy(const unsigned char* chunk) { return (chunk[7] >> 5) & 1u; }

unsigned char* lodepng_chunk_data(unsigned char* chunk) { return chunk + 8; }

const unsigned char* lodepng_chunk_data_const(const unsigned char* chunk) { return chunk + 8; }

unsigned lodepng_chunk_check_crc(const unsigned char* chunk) {
  unsigned length = lodepng_chunk_length(chunk);
  unsigned stored = lodepng_read32bitInt(chunk + 8 + static_cast<size_t>(length));
  return lodepng_crc32(chunk + 4, length + 4) != stored;
}

void lodepng_chunk_generate_crc(unsigned char* chunk) {
  unsigned length = lodepng_chunk_length(chunk);
  store_be32(chunk + 8 + static_cast<size_t>(length), lodepng_crc32(chunk + 4, length + 4));
}

unsigned char* lodepng_chunk_next(unsigned char* chunk) {
  return chunk + static_cast<size_t>(lodepng_chunk_length(chunk)) + kFrameBytes;
}

const unsigned char* lodepng_chunk_next_const(const unsigned char* chunk) {
  return chunk + static_cast<size_t>(lodepng_chunk_length(chunk)) + kFrameBytes;
}

// A length within 12 of 2^32 cannot describe a chunk that fits a 32-bit
// buffer size, so its frame sum wrapping is reported like any other wrap.
unsigned lodepng_chunk_append(unsigned char** out, unsigned* outlength,
                              const unsigned char* chunk) {
  uint32_t total;
  if (!add_ok(lodepng_chunk_length(chunk), kFrameBytes, &total)) return kErrSizeOverflow;
  unsigned char* room;
  unsigned error = grow(out, outlength, total, &room);
  if (error) return error;
  memcpy(room, chunk, total);
  return 0;
}

unsigned lodepng_chunk_create(unsigned char** out, unsigned* outlength, unsigned length,
                              const char* type, const unsigned char* data) {
  uint32_t total;
  if (!add_ok(length, kFrameBytes, &total)) return kErrSizeOverflow;
  unsigned char* room;
  unsigned error = grow(out, outlength, total, &room);
  if (error) return error;
  store_be32(room, length);
  // A type text shorter than 4 characters is padded with zero bytes rather
  // than read beyond its terminator.
  bool ended = false;
  for (unsigned i = 0; i < 4; ++i) {
    ended = ended || type[i] == '\0';
    room[4 + i] = ended ? 0 : static_cast<unsigned char>(type[i]);
  }
  if (length != 0) memcpy(room + 8, data, length);
  lodepng_chunk_generate_crc(room);
  return 0;
}

}  // extern "C"
