// libpng-based reader of stored samples; see png_stored.h.
//
// libpng reports errors by longjmp, so the setjmp frame holds no C++ objects
// with destructors: everything lives in a context reached through a pointer.
#include "png_stored.h"

#include <png.h>

#include <csetjmp>
#include <cstdio>
#include <cstring>

namespace png_stored {
namespace {

// Shared by the libpng callbacks and read(), but owned by decode(): an error jump out of libpng
// skips destructors in the frames it crosses, so the vectors must live outside them. pos never
// exceeds size.
struct Context {
  const unsigned char* data;
  size_t size;
  size_t pos;
  char message[256];
  std::vector<unsigned char> padded;  // libpng's rows, each padded to whole bytes
  std::vector<png_bytep> rows;
  Image* image;
};

// libpng requires that an error handler never return. The text is copied first, cut to 255
// characters if longer, so decode() can still use it after the jump.
void on_error(png_structp png, png_const_charp message) {
  Context* ctx = static_cast<Context*>(png_get_error_ptr(png));
  std::snprintf(ctx->message, sizeof ctx->message, "%s", message ? message : "libpng error");
  png_longjmp(png, 1);
}

void on_warning(png_structp, png_const_charp) {}

void on_read(png_structp png, png_bytep out, png_size_t n) {
  Context* ctx = static_cast<Context*>(png_get_io_ptr(png));
  // The subtraction cannot wrap because pos stays at or below size. png_error does not return, so
  // the copy below runs only when n bytes are left.
  if (n > ctx->size - ctx->pos) png_error(png, "read past the end of the input");
  std::memcpy(out, ctx->data + ctx->pos, n);
  ctx->pos += n;
}

bool read(Context* ctx, size_t* row_bytes) {
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, ctx, on_error, on_warning);
  if (!png) return false;
  png_infop info = png_create_info_struct(png);
  if (!info) {
    png_destroy_read_struct(&png, nullptr, nullptr);
    return false;
  }
  // Every later libpng error lands here. png and info keep their values across the jump because
  // neither is changed after this point until the final destroy.
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_read_struct(&png, &info, nullptr);
    return false;
  }
  png_set_read_fn(png, ctx, on_read);
  png_read_info(png, info);
  Image* im = ctx->image;
  im->width = png_get_image_width(png, info);
  im->height = png_get_image_height(png, info);
  im->color_type = png_get_color_type(png, info);
  im->bit_depth = png_get_bit_depth(png, info);

  png_colorp plte;
  int entries = 0;
  if (png_get_PLTE(png, info, &plte, &entries) & PNG_INFO_PLTE) {
    for (int i = 0; i < entries; ++i)
      im->palette.push_back({plte[i].red, plte[i].green, plte[i].blue, 255});
  }
  png_bytep alpha;
  int alphas = 0;
  png_color_16p key;
  if (png_get_tRNS(png, info, &alpha, &alphas, &key) & PNG_INFO_tRNS) {
    if (im->color_type == PNG_COLOR_TYPE_PALETTE) {
      // tRNS may be shorter than the palette; entries past its end keep alpha 255.
      for (int i = 0; i < alphas && size_t(i) < im->palette.size(); ++i)
        im->palette[i][3] = alpha[i];
    } else {
      im->key = true;
      im->key_red = im->color_type == PNG_COLOR_TYPE_GRAY ? key->gray : key->red;
      im->key_green = key->green;
      im->key_blue = key->blue;
    }
  }

  // Has libpng merge the interlace passes, so png_read_image delivers complete rows.
  png_set_interlace_handling(png);
  png_read_update_info(png, info);
  *row_bytes = png_get_rowbytes(png, info);
  ctx->padded.assign(*row_bytes * im->height, 0);
  ctx->rows.resize(im->height);
  // These pointers reach into padded, which must not be resized until the image is read.
  for (unsigned y = 0; y < im->height; ++y) ctx->rows[y] = ctx->padded.data() + y * *row_bytes;
  png_read_image(png, ctx->rows.data());
  // Reading on to the end lets an error after the image data fail the whole decode.
  png_read_end(png, nullptr);
  png_destroy_read_struct(&png, &info, nullptr);
  return true;
}

unsigned channels(unsigned color_type) {
  switch (color_type) {
    case 2:
      return 3;
    case 4:
      return 2;
    case 6:
      return 4;
    default:
      return 1;
  }
}

}  // namespace

Image decode(const std::vector<unsigned char>& png) {
  Image image;
  Context ctx{png.data(), png.size(), 0, {0}, {}, {}, &image};
  size_t row_bytes = 0;
  image.ok = read(&ctx, &row_bytes);
  if (!image.ok) {
    // The message is still empty when setup failed without libpng calling on_error.
    image.error = ctx.message[0] ? ctx.message : "libpng setup failed";
    return image;
  }
  const size_t row_bits = size_t(image.width) * channels(image.color_type) * image.bit_depth;
  image.samples.assign((row_bits * image.height + 7) / 8, 0);
  for (size_t y = 0; y < image.height; ++y) {
    // Moves one bit at a time, dropping the padding. Five 2-bit pixels give row_bits 10 and
    // row_bytes 2; bit 0 of row 1 comes from the top of padded byte 2 and goes to stream bit 10,
    // byte 1, shifted left by 5.
    for (size_t bit = 0; bit < row_bits; ++bit) {
      unsigned v = (ctx.padded[y * row_bytes + bit / 8] >> (7 - bit % 8)) & 1;
      size_t to = y * row_bits + bit;
      image.samples[to / 8] = static_cast<unsigned char>(image.samples[to / 8] | v << (7 - to % 8));
    }
  }
  return image;
}

}  // namespace png_stored
