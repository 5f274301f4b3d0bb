// libdaxo - chunk writers of the PNG form and the writer of the image stream.
//
// Chunks are built by lodepng_chunk_create, which reallocates the buffer to
// exactly its new size; the vector's capacity is brought in line afterwards
// so later appends through the ucvector functions see the true allocation.
// Multi-byte fields are big-endian. Text chunks are assembled in a scratch
// buffer first because the chunk builder wants the data in one piece.
#include "codec/chunk_writers.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "base/byte_order.h"
#include "base/checked_math.h"
#include "base/error_codes.h"
#include "base/malloc_ptr.h"
#include "codec/chunks.h"

namespace daxo {

namespace {

// Serialises image headers, palettes, metadata and compressed pixel data onto the end of a growing
// output vector. Small chunks are filled in a stack array and text chunks are joined from a list
// of pieces; both then pass through write_chunk, which frames the data and hands the reallocated
// buffer back to the vector. Chunks the caller has already framed are copied whole. Compression
// runs through a hook if the settings carry one, otherwise through the built-in zlib writer.
constexpr unsigned kMaxChunkData = 2147483647u;
constexpr size_t kMaxKeyword = 79;

const char* or_empty(const char* s) { return s ? s : ""; }

bool keyword_ok(size_t length) { return length >= 1 && length <= kMaxKeyword; }

// The old out->bytes is not freed here: callers pass the result of a successful realloc, which has
// already consumed it.
void take_buffer(ucvector* out, unsigned char* bytes, unsigned size) {
  out->bytes = bytes;
  out->length = size;
  out->capacity = size;
}

// A run of chunk data bytes, optionally followed by a zero separator.
struct Piece {
  // Borrowed, not owned: the memory must stay valid until write_pieces has copied it.
  const unsigned char* bytes;
  size_t size;
  bool nul_after;
};

// Works in two passes, first summing the sizes, then copying into one allocation. Keyword "Title"
// with its separator and text "Hi" give 5 + 1 + 2 = 8 data bytes.
unsigned write_pieces(ucvector* out, const char* type, const Piece* pieces, unsigned count) {
  uint64_t total = 0;
  for (unsigned i = 0; i < count; ++i) total += pieces[i].size + (pieces[i].nul_after ? 1 : 0);
  if (total > kMaxChunkData) return kErrChunkTooLong;
  // malloc(0) may return null, which would look like an allocation failure, so an empty chunk asks
  // for one byte.
  unsigned char* data = static_cast<unsigned char*>(std::malloc(total ? total : 1));
  if (!data) return kErrAlloc;
  const daxo::MallocPtr<unsigned char> owner(data);
  unsigned char* p = data;
  for (unsigned i = 0; i < count; ++i) {
    // An empty piece may come with a null pointer, which memcpy must not be given even for zero
    // bytes.
    if (pieces[i].size) std::memcpy(p, pieces[i].bytes, pieces[i].size);
    p += pieces[i].size;
    if (pieces[i].nul_after) *p++ = 0;
  }
  return write_chunk(out, type, data, static_cast<unsigned>(total));
}

Piece text_piece(const char* s, bool nul_after) {
  return Piece{reinterpret_cast<const unsigned char*>(s), std::strlen(s), nul_after};
}

// The compressed form of a text, owned by the caller of compress_text.
struct Compressed {
  unsigned char* bytes = nullptr;
  unsigned size = 0;
  // Runs on every return path, so output left by a failed compression is released too. A copy
  // would free the same bytes twice, so pass this by pointer.
  ~Compressed() { std::free(bytes); }
};

unsigned compress_text(Compressed* z, const char* text, const LodePNGCompressSettings* settings,
                       const EncodeOptions& options) {
  const size_t length = std::strlen(text);
  if (length > 0xFFFFFFFFu) return kErrSizeOverflow;
  return compress_zlib_data(&z->bytes, &z->size, reinterpret_cast<const unsigned char*>(text),
                            static_cast<unsigned>(length), settings, options);
}

}  // namespace

unsigned compress_zlib_data(unsigned char** out, unsigned* outsize, const unsigned char* in,
                            unsigned insize, const LodePNGCompressSettings* settings,
                            const EncodeOptions& options) {
  if (settings->zlib_hook) {
    // A hook reads the process-wide variables: it finds what the encode has
    // recorded so far published.
    daxo::flush_codec(*options.report);
    return settings->zlib_hook(out, outsize, in, insize, settings);
  }
  return zlib_compress_with_options(out, outsize, in, insize, settings, options.deflate_now());
}

// Works on copies of the pointer and length, and updates the vector only on success.
// lodepng_chunk_create leaves the buffer untouched when it fails, so the vector then still
// describes valid memory.
unsigned write_chunk(ucvector* out, const char* type, const unsigned char* data, unsigned length) {
  if (length > kMaxChunkData) return kErrChunkTooLong;
  unsigned char* bytes = out->bytes;
  unsigned size = out->length;
  unsigned error = lodepng_chunk_create(&bytes, &size, length, type, data);
  if (!error) take_buffer(out, bytes, size);
  return error;
}

unsigned write_ihdr_chunk(ucvector* out, unsigned w, unsigned h, const LodePNGColorMode* mode,
                          unsigned interlace_method) {
  unsigned char data[13];
  store_be32(data, w);
  store_be32(data + 4, h);
  data[8] = static_cast<unsigned char>(mode->bit_depth);
  data[9] = static_cast<unsigned char>(mode->color_type);
  data[10] = 0;  // compression method
  data[11] = 0;  // filter method
  data[12] = static_cast<unsigned char>(interlace_method);
  return write_chunk(out, "IHDR", data, sizeof data);
}

unsigned write_plte_chunk(ucvector* out, const LodePNGColorMode* mode) {
  // A PLTE of no entries or of more than 256 is refused by every reader.
  if (mode->palette_size < 1 || mode->palette_size > 256) return kErrPaletteSize;
  unsigned char data[256 * 3];
  // Palette entries take 4 bytes in memory and 3 in the chunk: entry 2 goes from offset 8 to
  // offset 6. The fourth byte, alpha, is left to write_trns_chunk.
  for (unsigned i = 0; i < mode->palette_size; ++i) std::memcpy(data + 3 * i, mode->palette + 4 * i, 3);
  return write_chunk(out, "PLTE", data, mode->palette_size * 3);
}

unsigned write_trns_chunk(ucvector* out, const LodePNGColorMode* mode) {
  unsigned char data[256];
  switch (mode->color_type) {
    case LCT_PALETTE: {
      // Entries after the last translucent one default to opaque, so the
      // chunk stops there.
      const unsigned entries = mode->palette_size < 256 ? mode->palette_size : 256;
      // Alphas 0, 255, 128, 255 give count 3: the final 255 is dropped, but the one before 128 has
      // to stay because entries are matched by position.
      unsigned count = entries;
      while (count > 0 && mode->palette[4 * (count - 1) + 3] == 255) --count;
      if (count == 0) return 0;
      for (unsigned i = 0; i < count; ++i) data[i] = mode->palette[4 * i + 3];
      return write_chunk(out, "tRNS", data, count);
    }
    case LCT_GREY:
      if (!mode->key_present) return 0;
      store_be16(data, mode->key_red);
      return write_chunk(out, "tRNS", data, 2);
    case LCT_RGB:
      if (!mode->key_present) return 0;
      store_be16(data, mode->key_red);
      store_be16(data + 2, mode->key_green);
      store_be16(data + 4, mode->key_blue);
      return write_chunk(out, "tRNS", data, 6);
    default:
      return 0;
  }
}

unsigned write_bkgd_chunk(ucvector* out, const LodePNGInfo* info) {
  unsigned char data[6];
  switch (info->color_mode.color_type) {
    case LCT_GREY:
    case LCT_GREY_ALPHA:
      store_be16(data, info->background_red);
      return write_chunk(out, "bKGD", data, 2);
    case LCT_RGB:
    case LCT_RGBA:
      store_be16(data, info->background_red);
      store_be16(data + 2, info->background_green);
      store_be16(data + 4, info->background_blue);
      return write_chunk(out, "bKGD", data, 6);
    case LCT_PALETTE:
      // For a palette image, the red field holds the index of the background entry.
      data[0] = static_cast<unsigned char>(info->background_red);
      return write_chunk(out, "bKGD", data, 1);
    default:
      return 0;
  }
}

unsigned write_phys_chunk(ucvector* out, const LodePNGInfo* info) {
  unsigned char data[9];
  store_be32(data, info->physical_x);
  store_be32(data + 4, info->physical_y);
  data[8] = static_cast<unsigned char>(info->physical_unit);
  return write_chunk(out, "pHYs", data, sizeof data);
}

unsigned write_time_chunk(ucvector* out, const LodePNGTime* time) {
  unsigned char data[7];
  store_be16(data, time->year);
  data[2] = static_cast<unsigned char>(time->month);
  data[3] = static_cast<unsigned char>(time->day);
  data[4] = static_cast<unsigned char>(time->hour);
  data[5] = static_cast<unsigned char>(time->minute);
  data[6] = static_cast<unsigned char>(time->second);
  return write_chunk(out, "tIME", data, sizeof data);
}

// A null keyword becomes an empty string and is then refused for its length, while null text is
// written as empty text.
unsigned write_text_chunk(ucvector* out, const char* keyword, const char* text) {
  keyword = or_empty(keyword);
  if (!keyword_ok(std::strlen(keyword))) return kErrKeywordSize;
  const Piece pieces[] = {text_piece(keyword, true), text_piece(or_empty(text), false)};
  return write_pieces(out, "tEXt", pieces, 2);
}

unsigned write_ztxt_chunk(ucvector* out, const char* keyword, const char* text,
                          const LodePNGCompressSettings* settings, const EncodeOptions& options) {
  keyword = or_empty(keyword);
  if (!keyword_ok(std::strlen(keyword))) return kErrKeywordSize;
  Compressed z;
  unsigned error = compress_text(&z, or_empty(text), settings, options);
  if (error) return error;
  static const unsigned char kMethod = 0;
  const Piece pieces[] = {text_piece(keyword, true), Piece{&kMethod, 1, false},
                          Piece{z.bytes, z.size, false}};
  return write_pieces(out, "zTXt", pieces, 3);
}

// Only the text itself may be compressed; keyword, langtag and transkey stay plain. Uncompressed
// "Title" and "Hi" with a null langtag and transkey give 6 + 2 + 1 + 1 + 2 = 12 data bytes.
unsigned write_itxt_chunk(ucvector* out, unsigned compressed, const char* keyword, const char* langtag,
                          const char* transkey, const char* text,
                          const LodePNGCompressSettings* settings, const EncodeOptions& options) {
  keyword = or_empty(keyword);
  text = or_empty(text);
  if (!keyword_ok(std::strlen(keyword))) return kErrKeywordSize;
  Compressed z;
  Piece body = text_piece(text, false);
  if (compressed) {
    unsigned error = compress_text(&z, text, settings, options);
    if (error) return error;
    body = Piece{z.bytes, z.size, false};
  }
  // Compression flag, then compression method 0.
  const unsigned char flags[2] = {static_cast<unsigned char>(compressed ? 1 : 0), 0};
  const Piece pieces[] = {text_piece(keyword, true), Piece{flags, 2, false},
                          text_piece(or_empty(langtag), true), text_piece(or_empty(transkey), true),
                          body};
  return write_pieces(out, "iTXt", pieces, 5);
}

// Copies chunks with their stored CRCs, without recomputing or checking them. With size 30 and a
// first data length of 10, that chunk takes 22 bytes and is appended, then the 8 bytes left are
// refused as truncated.
unsigned write_unknown_chunks(ucvector* out, const unsigned char* chunks, unsigned size) {
  unsigned pos = 0;
  while (pos < size) {
    const unsigned left = size - pos;
    // Twelve bytes are the frame of an empty chunk. This test makes the length field readable and
    // keeps left - 12 below from wrapping.
    if (left < 12) return kErrTruncatedChunk;
    const unsigned length = lodepng_chunk_length(chunks + pos);
    if (length > kMaxChunkData) return kErrChunkTooLong;
    if (length > left - 12) return kErrTruncatedChunk;
    unsigned char* bytes = out->bytes;
    unsigned outsize = out->length;
    unsigned error = lodepng_chunk_append(&bytes, &outsize, chunks + pos);
    if (error) return error;
    take_buffer(out, bytes, outsize);
    pos += length + 12;
  }
  return 0;
}

unsigned addChunk_IDAT(ucvector* out, const unsigned char* data, unsigned datasize,
                       const LodePNGCompressSettings* settings, const EncodeOptions& options) {
  const bool container = options.container;
  // A hook returns its own buffer, so with one set the stream has to be copied in further down.
  if (container && !settings->zlib_hook) {
    // The stream goes straight behind the header, in place.
    return zlib_compress_into(out, data, datasize, settings, options.deflate_now());
  }
  unsigned char* zdata = nullptr;
  unsigned zsize = 0;
  unsigned error = compress_zlib_data(&zdata, &zsize, data, datasize, settings, options);
  // Takes ownership before error is examined, so every return below frees the stream.
  const daxo::MallocPtr<unsigned char> owner(zdata);
  if (!zdata) zsize = 0;

  if (container) {
    // The stream follows the header directly; a partial stream after a
    // compressor failure stays with the caller like every other output.
    uint32_t total;
    if (!add_ok(out->length, zsize, &total)) return kErrSizeOverflow;
    // With an empty stream there is nothing to copy, and realloc is not called with a total that
    // might be zero.
    if (zsize) {
      // Kept in a separate pointer, so that on failure out->bytes still refers to the old, valid
      // block.
      void* grown = std::realloc(out->bytes, total);
      if (!grown) return kErrAlloc;
      std::memcpy(static_cast<unsigned char*>(grown) + out->length, zdata, zsize);
      take_buffer(out, static_cast<unsigned char*>(grown), total);
    }
    return error;
  }

  if (error) return error;
  // A stream beyond the PNG chunk limit goes into several IDAT chunks, which
  // readers concatenate.
  unsigned pos = 0;
  // The body runs at least once, so an empty stream still yields one empty IDAT chunk.
  do {
    // A stream of 3000000000 bytes is split into pieces of 2147483647 and 852516353.
    const unsigned piece = zsize - pos < kMaxChunkData ? zsize - pos : kMaxChunkData;
    error = write_chunk(out, "IDAT", zdata + pos, piece);
    pos += piece;
  } while (!error && pos < zsize);
  return error;
}

}  // namespace daxo
