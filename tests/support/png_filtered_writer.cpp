// libpng-based writer with a forced filter type; see png_filtered_writer.h.
//
// libpng reports errors by longjmp, so the frame that calls setjmp keeps its
// C++ objects in a context reached through a pointer.
#include "png_filtered_writer.h"

#include <png.h>

#include <csetjmp>
#include <cstdio>
#include <cstring>

namespace png_filtered_writer {
namespace {

// Writes an image through libpng into a byte vector with a single filter type selected. The entry
// point checks the filter number, spreads the packed pixels into byte-aligned rows, builds row
// pointers and palette, and then hands this record to run, which makes the libpng calls under
// setjmp. The callbacks reach the same record: output is appended through it, and an error leaves
// its message there before jumping back.
struct Context {
  const Image* image;
  std::vector<unsigned char>* out;
  std::vector<unsigned char> padded;  // rows padded to whole bytes, as libpng takes them
  std::vector<png_bytep> rows;
  std::vector<png_color> palette;
  char message[256];
};

// libpng requires that this never returns; the jump lands at the setjmp in run. Longer messages
// are cut to fit the array.
void on_error(png_structp png, png_const_charp message) {
  Context* ctx = static_cast<Context*>(png_get_error_ptr(png));
  std::snprintf(ctx->message, sizeof ctx->message, "%s", message ? message : "libpng error");
  png_longjmp(png, 1);
}

void on_warning(png_structp, png_const_charp) {}

void on_write(png_structp png, png_bytep data, png_size_t n) {
  Context* ctx = static_cast<Context*>(png_get_io_ptr(png));
  ctx->out->insert(ctx->out->end(), data, data + n);
}

// A vector has nothing to flush, but a null callback would make libpng install its own stdio
// flush.
void on_flush(png_structp) {}

unsigned channels(unsigned color_type) {
  switch (color_type) {
    case 2: return 3;
    case 4: return 2;
    case 6: return 4;
    default: return 1;
  }
}

// The filter number indexes kMasks unchecked, so the caller must have limited it to 0-4.
bool run(Context* ctx, int filter) {
  static const int kMasks[5] = {PNG_FILTER_NONE, PNG_FILTER_SUB, PNG_FILTER_UP, PNG_FILTER_AVG,
                                PNG_FILTER_PAETH};
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, ctx, on_error, on_warning);
  if (!png) return false;
  png_infop info = png_create_info_struct(png);
  if (!info) {
    png_destroy_write_struct(&png, nullptr);
    return false;
  }
  // Both pointers are set before setjmp and left alone until they are destroyed, so they are still
  // valid to release after a jump.
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return false;
  }
  const Image* im = ctx->image;
  png_set_write_fn(png, ctx, on_write, on_flush);
  png_set_IHDR(png, info, im->width, im->height, static_cast<int>(im->bit_depth),
               static_cast<int>(im->color_type),
               im->interlace ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  if (im->color_type == PNG_COLOR_TYPE_PALETTE) {
    png_set_PLTE(png, info, ctx->palette.data(), static_cast<int>(ctx->palette.size()));
  }
  png_set_filter(png, PNG_FILTER_TYPE_BASE, kMasks[filter]);
  png_write_info(png, info);
  png_write_image(png, ctx->rows.data());
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return true;
}

}  // namespace

bool write(const Image& image, int filter, std::vector<unsigned char>& png, std::string& error) {
  if (filter < 0 || filter > 4) {
    error = "filter type out of range";
    return false;
  }
  Context ctx{&image, &png, {}, {}, {}, {0}};
  const size_t row_bits = size_t(image.width) * channels(image.color_type) * image.bit_depth;
  const size_t row_bytes = (row_bits + 7) / 8;
  ctx.padded.assign(row_bytes * image.height, 0);
  for (size_t y = 0; y < image.height; ++y) {
    for (size_t bit = 0; bit < row_bits; ++bit) {
      // Source rows are not byte-aligned, so bits move one at a time. With 3 one-bit pixels per
      // row, row 1 starts at source bit 3 and lands in the top bit of padded byte 1.
      const size_t from = y * row_bits + bit;
      const unsigned v = (image.pixels[from / 8] >> (7 - from % 8)) & 1;
      unsigned char& to = ctx.padded[y * row_bytes + bit / 8];
      to = static_cast<unsigned char>(to | v << (7 - bit % 8));
    }
  }
  ctx.rows.resize(image.height);
  for (size_t y = 0; y < image.height; ++y) ctx.rows[y] = ctx.padded.data() + y * row_bytes;
  // The bound drops an incomplete entry at the end.
  for (size_t i = 0; i + 2 < image.palette_rgb.size(); i += 3) {
    ctx.palette.push_back({image.palette_rgb[i], image.palette_rgb[i + 1], image.palette_rgb[i + 2]});
  }
  // Output is appended from here on, so after a failure png may hold the part written before the
  // error.
  png.clear();
  if (!run(&ctx, filter)) {
    // The message stays empty when creating a libpng struct fails without a reported error.
    error = ctx.message[0] ? ctx.message : "libpng setup failed";
    return false;
  }
  return true;
}

}  // namespace png_filtered_writer
