// libpng's decode for the PNG differential target; see libpng_pixels.h.
//
// libpng reports errors by longjmp, so the setjmp frame holds no C++ object
// with a destructor: what it fills lives in a context reached by pointer.
#include "tests/fuzz/libpng_pixels.h"

#include <png.h>
#include <zlib.h>

#include <csetjmp>
#include <cstring>

namespace libpng_pixels {
namespace {

struct Context {
  const unsigned char* data;
  size_t size;
  size_t pos;
  std::vector<unsigned char> rows;  // libpng's rows, padded to whole bytes
  std::vector<png_bytep> row_pointers;
};

void on_error(png_structp png, png_const_charp) { png_longjmp(png, 1); }
void on_warning(png_structp, png_const_charp) {}

void on_read(png_structp png, png_bytep out, png_size_t n) {
  Context* ctx = static_cast<Context*>(png_get_io_ptr(png));
  if (n > ctx->size - ctx->pos) png_error(png, "read past the end of the input");
  std::memcpy(out, ctx->data + ctx->pos, n);
  ctx->pos += n;
}

void set_transforms(png_structp png, Layout layout) {
  switch (layout) {
    case Layout::kRgba8:
      png_set_expand(png);
      png_set_strip_16(png);
      png_set_gray_to_rgb(png);
      png_set_add_alpha(png, 0xFF, PNG_FILLER_AFTER);
      break;
    case Layout::kRgb8:
      png_set_palette_to_rgb(png);
      png_set_expand_gray_1_2_4_to_8(png);
      png_set_strip_16(png);
      png_set_strip_alpha(png);
      png_set_gray_to_rgb(png);
      break;
    case Layout::kRgba16:
      png_set_expand(png);
      png_set_expand_16(png);
      png_set_gray_to_rgb(png);
      png_set_add_alpha(png, 0xFFFF, PNG_FILLER_AFTER);
      break;
    case Layout::kStored:
      break;
  }
}

// Returns false when libpng failed; fills `image` otherwise.
bool run(Context* ctx, Layout layout, bool checksums, Image* image) {
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, ctx, on_error, on_warning);
  if (!png) return false;
  png_infop info = png_create_info_struct(png);
  if (!info) {
    png_destroy_read_struct(&png, nullptr, nullptr);
    return false;
  }
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_read_struct(&png, &info, nullptr);
    return false;
  }
  png_set_read_fn(png, ctx, on_read);
  // A chunk's buffer is taken at its declared length; the input is never
  // that long, so a larger one only costs memory before it fails.
  png_set_chunk_malloc_max(png, ctx->size + 4096);
  png_set_user_limits(png, 1u << 20, 1u << 20);
  // The compressed ancillary chunks are passed over unread: they carry no
  // pixels, and libpng would inflate a bomb in them without bound.
  static const png_byte kPassOver[] = "zTXt\0iTXt\0iCCP\0tEXt";
  png_set_keep_unknown_chunks(png, PNG_HANDLE_CHUNK_NEVER, kPassOver, 4);
  if (checksums) {
    png_set_crc_action(png, PNG_CRC_ERROR_QUIT, PNG_CRC_ERROR_QUIT);
  } else {
    png_set_crc_action(png, PNG_CRC_QUIET_USE, PNG_CRC_QUIET_USE);
#ifdef PNG_IGNORE_ADLER32
    png_set_option(png, PNG_IGNORE_ADLER32, PNG_OPTION_ON);
#endif
  }
  png_read_info(png, info);
  image->width = png_get_image_width(png, info);
  image->height = png_get_image_height(png, info);
  image->color_type = png_get_color_type(png, info);
  image->bit_depth = png_get_bit_depth(png, info);
  if (static_cast<unsigned long long>(image->width) * image->height > kMaxPixels) {
    image->too_large = true;
    png_destroy_read_struct(&png, &info, nullptr);
    return false;
  }
  set_transforms(png, layout);
  png_set_interlace_handling(png);
  png_read_update_info(png, info);
  const size_t rowbytes = png_get_rowbytes(png, info);
  ctx->rows.assign(rowbytes * image->height, 0);
  ctx->row_pointers.resize(image->height);
  for (unsigned y = 0; y < image->height; ++y) ctx->row_pointers[y] = ctx->rows.data() + y * rowbytes;
  png_read_image(png, ctx->row_pointers.data());
  png_read_end(png, nullptr);
  const unsigned bits = png_get_channels(png, info) * png_get_bit_depth(png, info);
  png_destroy_read_struct(&png, &info, nullptr);

  // One continuous bit stream, as the library's raw images are: for whole
  // bytes a pixel that is the rows as they are.
  const size_t row_bits = size_t(image->width) * bits;
  image->pixels.assign((row_bits * image->height + 7) / 8, 0);
  size_t at = 0;
  for (unsigned y = 0; y < image->height; ++y) {
    const unsigned char* row = ctx->rows.data() + y * rowbytes;
    if (row_bits % 8 == 0 && at % 8 == 0) {
      std::memcpy(image->pixels.data() + at / 8, row, row_bits / 8);
      at += row_bits;
      continue;
    }
    for (size_t b = 0; b < row_bits; ++b, ++at) {
      if ((row[b / 8] >> (7 - b % 8)) & 1) image->pixels[at / 8] |= static_cast<unsigned char>(0x80 >> (at % 8));
    }
  }
  return true;
}


// Whether some chunk up to IEND claims more bytes than the input has left.
// libpng takes a buffer of the claimed length before it reads the data, and
// then fails at the end of the input anyway.
bool chunk_runs_past_input(const unsigned char* png, size_t size) {
  size_t at = 8;
  while (size >= at && size - at >= 12) {
    const size_t length = size_t(png[at]) << 24 | size_t(png[at + 1]) << 16 | size_t(png[at + 2]) << 8 | png[at + 3];
    if (length > size - at - 12) return true;
    if (std::memcmp(png + at + 4, "IEND", 4) == 0) return false;
    at += 12 + length;
  }
  return false;
}

}  // namespace

Image decode(const unsigned char* png, size_t size, Layout layout, bool checksums) {
  Context ctx{png, size, 0, {}, {}};
  Image image;
  if (chunk_runs_past_input(png, size)) return image;
  image.ok = run(&ctx, layout, checksums, &image);
  return image;
}

Stream idat_stream(const unsigned char* png, size_t size) {
  Stream facts;
  std::vector<unsigned char> joined;
  size_t at = 8;
  while (size >= at && size - at >= 12) {
    const size_t length = size_t(png[at]) << 24 | size_t(png[at + 1]) << 16 | size_t(png[at + 2]) << 8 | png[at + 3];
    if (length > size - at - 12) break;
    if (std::memcmp(png + at + 4, "IDAT", 4) == 0) joined.insert(joined.end(), png + at + 8, png + at + 8 + length);
    at += 12 + length;
  }
  if (joined.size() < 2) return facts;
  z_stream z{};
  if (inflateInit2(&z, -15) != Z_OK) return facts;
  z.next_in = joined.data() + 2;
  z.avail_in = unsigned(joined.size() - 2);
  unsigned char buffer[16384];
  uLong adler = adler32(0, nullptr, 0);
  int rc;
  do {
    z.next_out = buffer;
    z.avail_out = sizeof buffer;
    rc = inflate(&z, Z_NO_FLUSH);
    const size_t produced = sizeof buffer - z.avail_out;
    adler = adler32(adler, buffer, unsigned(produced));
    facts.inflated += produced;
  } while (rc == Z_OK && facts.inflated < (size_t(1) << 28));
  const size_t rest = z.avail_in;
  inflateEnd(&z);
  facts.complete = rc == Z_STREAM_END;
  if (facts.complete && rest >= 4) {
    const unsigned char* sum = joined.data() + joined.size() - rest;
    facts.adler_ok = (uLong(sum[0]) << 24 | uLong(sum[1]) << 16 | uLong(sum[2]) << 8 | sum[3]) == adler;
    facts.trailing = rest - 4;
  }
  return facts;
}

void fix_crcs(unsigned char* png, size_t size) {
  size_t at = 8;
  while (size >= at && size - at >= 12) {
    const size_t length = size_t(png[at]) << 24 | size_t(png[at + 1]) << 16 | size_t(png[at + 2]) << 8 | png[at + 3];
    if (length > size - at - 12) return;
    const uLong crc = crc32(crc32(0, nullptr, 0), png + at + 4, unsigned(length + 4));
    unsigned char* field = png + at + 8 + length;
    field[0] = static_cast<unsigned char>(crc >> 24);
    field[1] = static_cast<unsigned char>(crc >> 16);
    field[2] = static_cast<unsigned char>(crc >> 8);
    field[3] = static_cast<unsigned char>(crc);
    at += 12 + length;
  }
}

}  // namespace libpng_pixels
