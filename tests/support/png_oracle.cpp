// libpng- and zlib-based test oracles; see png_oracle.h.
//
// libpng reports errors by longjmp. Each reader keeps its setjmp frame free of
// C++ objects with destructors: everything it fills lives in a context record
// reached through a pointer, and the error callback only copies the message
// into a fixed char array before jumping.
#include "png_oracle.h"

#include <png.h>
#include <zlib.h>

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>

namespace png_oracle {
namespace {

// Reads and builds PNG and zlib data with libpng and zlib, as a second opinion for the tests. Both
// PNG readers follow one path: a read struct fed from memory, calls made under setjmp, and rows
// read into a context record. After that, one hands over the pixels and the other copies chunk
// contents into Metadata. Errors travel back as a message in the context. The remaining helpers
// assemble chunks, headers and streams or inflate them, and no state is kept between calls.
struct Source {
  const unsigned char* data;
  size_t size;
  size_t pos;
};

// The row pointers point into pixels, so pixels must not be resized once they are set.
struct Context {
  Source source;
  char message[256];
  std::vector<unsigned char> pixels;
  std::vector<png_bytep> rows;
};

// Also reached through the png_error calls made in on_read and decode_into, so those failures take
// the same way out as libpng's own.
void on_error(png_structp png, png_const_charp message) {
  Context* ctx = static_cast<Context*>(png_get_error_ptr(png));
  std::snprintf(ctx->message, sizeof ctx->message, "%s", message ? message : "libpng error");
  png_longjmp(png, 1);
}

void on_warning(png_structp, png_const_charp) {}

void on_read(png_structp png, png_bytep out, png_size_t n) {
  Context* ctx = static_cast<Context*>(png_get_io_ptr(png));
  Source& s = ctx->source;
  // Since pos never passes size, the subtraction cannot wrap, whereas pos + n could. png_error
  // does not return, so the copy runs only when enough input is left.
  if (n > s.size - s.pos) png_error(png, "read past the end of the input");
  std::memcpy(out, s.data + s.pos, n);
  s.pos += n;
}

// Chunks that libpng understands but our decoder does not: listing them makes
// libpng hand them over as unknown chunks, so both sides agree on what
// "unknown" means.
const png_byte kTreatAsUnknown[] = "gAMA\0cHRM\0sRGB\0iCCP\0sBIT\0sPLT\0hIST\0eXIf\0oFFs\0pCAL\0sCAL\0sTER";
// libpng steps through the list five bytes at a time, four letters and a zero, so this must equal
// the number of names above.
constexpr int kTreatAsUnknownCount = 12;

// The context serves as both error pointer and read pointer, and both callbacks cast it to
// Context. A caller with a larger record must therefore pass the Context inside it.
png_structp create(Context* ctx) {
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, ctx, on_error, on_warning);
  if (png) png_set_read_fn(png, ctx, on_read);
  return png;
}

// Brings every color type to RGBA with 8 or 16 bits per channel. The transformations must be
// requested before png_read_update_info, which works out the row size from them. Width and height
// are written through pointers to the caller's frame, so a jump cannot disturb them.
bool decode_into(Context* ctx, bool sixteen, unsigned* width, unsigned* height) {
  png_structp png = create(ctx);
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
  png_read_info(png, info);
  // Expands palette indexes to RGB, grey below 8 bits to 8 bits, and tRNS to an alpha channel.
  png_set_expand(png);
  if (sixteen)
    png_set_expand_16(png);
  else
    png_set_strip_16(png);
  png_set_gray_to_rgb(png);
  // Adds opaque alpha only where the expansion left none. A white 1-bit grey pixel without tRNS
  // thus ends as 255, 255, 255, 255 in the 8-bit form.
  png_set_add_alpha(png, sixteen ? 0xFFFF : 0xFF, PNG_FILLER_AFTER);
  png_set_interlace_handling(png);
  png_read_update_info(png, info);
  *width = png_get_image_width(png, info);
  *height = png_get_image_height(png, info);
  size_t rowbytes = png_get_rowbytes(png, info);
  // Confirms that the transformations gave four channels: a row 3 pixels wide must take 12 bytes,
  // or 24 at 16 bits.
  if (rowbytes != size_t(*width) * (sixteen ? 8 : 4)) png_error(png, "unexpected row size");
  ctx->pixels.assign(rowbytes * *height, 0);
  ctx->rows.resize(*height);
  for (unsigned y = 0; y < *height; ++y) ctx->rows[y] = ctx->pixels.data() + y * rowbytes;
  png_read_image(png, ctx->rows.data());
  // Reads on to IEND, so an error libpng raises after the image data fails the decode too.
  png_read_end(png, nullptr);
  png_destroy_read_struct(&png, &info, nullptr);
  return true;
}

Pixels decode(const unsigned char* data, size_t size, bool sixteen) {
  Context ctx{{data, size, 0}, {0}, {}, {}};
  Pixels result;
  unsigned w = 0, h = 0;
  result.ok = decode_into(&ctx, sixteen, &w, &h);
  if (result.ok) {
    result.width = w;
    result.height = h;
    // Swapping hands over the buffer without a copy; 16-bit samples stay most significant byte
    // first.
    result.rgba.swap(ctx.pixels);
  } else {
    // An empty message means that a libpng struct could not be created and no error was reported.
    result.error = ctx.message[0] ? ctx.message : "libpng setup failed";
  }
  return result;
}

// libpng's callbacks get the address of base, while meta points at the caller's result, outside
// the setjmp frame.
struct MetaContext {
  Context base;
  Metadata* meta;
};

// Must run after png_read_end has filled info, so that chunks behind the image data are included,
// and before info is destroyed, because the pointers libpng returns here belong to it. Everything
// is therefore copied.
void collect(png_structp png, png_infop info, Metadata* m) {
  png_uint_32 w, h;
  int depth, type, interlace, compression, filter;
  png_get_IHDR(png, info, &w, &h, &depth, &type, &interlace, &compression, &filter);
  m->width = w;
  m->height = h;
  m->bit_depth = unsigned(depth);
  m->color_type = unsigned(type);
  m->interlace = unsigned(interlace);

  png_colorp plte;
  int nplte;
  if (png_get_PLTE(png, info, &plte, &nplte) & PNG_INFO_PLTE) {
    for (int i = 0; i < nplte; ++i) {
      m->palette.push_back(plte[i].red);
      m->palette.push_back(plte[i].green);
      m->palette.push_back(plte[i].blue);
    }
  }
  png_bytep alpha;
  int nalpha;
  png_color_16p key;
  if (png_get_tRNS(png, info, &alpha, &nalpha, &key) & PNG_INFO_tRNS) {
    m->has_trns = true;
    if (type == PNG_COLOR_TYPE_PALETTE) {
      // The list may be shorter than the palette; its stored length is kept, and entries beyond it
      // are opaque by the PNG standard.
      m->trns_alpha.assign(alpha, alpha + nalpha);
    } else if (type == PNG_COLOR_TYPE_GRAY) {
      // A grey key is repeated in all three fields.
      m->key_red = m->key_green = m->key_blue = key->gray;
    } else {
      m->key_red = key->red;
      m->key_green = key->green;
      m->key_blue = key->blue;
    }
  }
  png_color_16p bg;
  if (png_get_bKGD(png, info, &bg) & PNG_INFO_bKGD) {
    m->has_bkgd = true;
    m->bkgd_index = bg->index;
    // The color bit is set in types 2, 3 and 6 and clear in the grey types 0 and 4.
    if (type & PNG_COLOR_MASK_COLOR) {
      m->bkgd_red = bg->red;
      m->bkgd_green = bg->green;
      m->bkgd_blue = bg->blue;
    } else {
      m->bkgd_red = m->bkgd_green = m->bkgd_blue = bg->gray;
    }
  }
  png_uint_32 px, py;
  int unit;
  if (png_get_pHYs(png, info, &px, &py, &unit) & PNG_INFO_pHYs) {
    m->has_phys = true;
    m->phys_x = px;
    m->phys_y = py;
    m->phys_unit = unsigned(unit);
  }
  png_timep t;
  if (png_get_tIME(png, info, &t) & PNG_INFO_tIME) {
    m->has_time = true;
    m->year = t->year;
    m->month = t->month;
    m->day = t->day;
    m->hour = t->hour;
    m->minute = t->minute;
    m->second = t->second;
  }
  png_textp texts;
  int ntext = 0;
  png_get_text(png, info, &texts, &ntext);
  for (int i = 0; i < ntext; ++i) {
    Text text;
    text.keyword = texts[i].key ? texts[i].key : "";
    const png_textp t = &texts[i];
    // libpng tells iTXt from tEXt and zTXt only by this compression value, which also says whether
    // the text was compressed.
    text.international =
        t->compression == PNG_ITXT_COMPRESSION_NONE || t->compression == PNG_ITXT_COMPRESSION_zTXt;
    text.compressed =
        t->compression == PNG_TEXT_COMPRESSION_zTXt || t->compression == PNG_ITXT_COMPRESSION_zTXt;
    // libpng keeps the length of iTXt text in a separate field; using the wrong one would lose the
    // text.
    size_t length = text.international ? t->itxt_length : t->text_length;
    if (t->text) text.text.assign(t->text, length);
    if (text.international) {
      text.language = t->lang ? t->lang : "";
      text.translated_keyword = t->lang_key ? t->lang_key : "";
    }
    m->texts.push_back(text);
  }
  png_unknown_chunkp unknown;
  int nunknown = png_get_unknown_chunks(png, info, &unknown);
  for (int i = 0; i < nunknown; ++i) {
    UnknownChunk c;
    c.type.assign(reinterpret_cast<const char*>(unknown[i].name), 4);
    c.data.assign(unknown[i].data, unknown[i].data + unknown[i].size);
    // The latest place is tested first: 2 is after the image data, 1 after PLTE but before the
    // image data, and 0 anything earlier.
    c.position = (unknown[i].location & PNG_AFTER_IDAT) ? 2 : (unknown[i].location & PNG_HAVE_PLTE) ? 1 : 0;
    m->unknown.push_back(c);
  }
}

// Reads the image without format conversions, so the header fields describe the file as stored.
// The pixels are decoded only to get past IDAT to the chunks behind it.
bool metadata_into(MetaContext* ctx) {
  png_structp png = create(&ctx->base);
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
  // With a count of 0 this sets the default for chunks libpng does not know; the next call adds
  // the named ones. Both must precede png_read_info, which already meets chunks.
  png_set_keep_unknown_chunks(png, PNG_HANDLE_CHUNK_ALWAYS, nullptr, 0);
  png_set_keep_unknown_chunks(png, PNG_HANDLE_CHUNK_ALWAYS, kTreatAsUnknown, kTreatAsUnknownCount);
  png_read_info(png, info);
  png_set_interlace_handling(png);
  png_read_update_info(png, info);
  size_t rowbytes = png_get_rowbytes(png, info);
  png_uint_32 h = png_get_image_height(png, info);
  ctx->base.pixels.assign(rowbytes * h, 0);
  ctx->base.rows.resize(h);
  for (png_uint_32 y = 0; y < h; ++y) ctx->base.rows[y] = ctx->base.pixels.data() + y * rowbytes;
  png_read_image(png, ctx->base.rows.data());
  // Passing info stores the chunks found after the image data, where collect looks for them; a
  // null pointer would drop them.
  png_read_end(png, info);
  collect(png, info, ctx->meta);
  png_destroy_read_struct(&png, &info, nullptr);
  return true;
}

}  // namespace

Pixels decode_rgba8(const unsigned char* png, size_t size) { return decode(png, size, false); }
Pixels decode_rgba8(const std::vector<unsigned char>& png) { return decode(png.data(), png.size(), false); }
Pixels decode_rgba16(const unsigned char* png, size_t size) { return decode(png, size, true); }
Pixels decode_rgba16(const std::vector<unsigned char>& png) { return decode(png.data(), png.size(), true); }

Metadata read_metadata(const unsigned char* png, size_t size) {
  Metadata meta;
  MetaContext ctx{{{png, size, 0}, {0}, {}, {}}, &meta};
  meta.ok = metadata_into(&ctx);
  if (!meta.ok) {
    // A fresh record is returned so that no partly collected fields accompany the error.
    Metadata failed;
    failed.error = ctx.base.message[0] ? ctx.base.message : "libpng setup failed";
    return failed;
  }
  return meta;
}

Metadata read_metadata(const std::vector<unsigned char>& png) { return read_metadata(png.data(), png.size()); }

// Lays out length, type, data and CRC, most significant byte first. The type must supply four
// characters. Empty data is fine: IEND takes 4 + 4 + 0 + 4 = 12 bytes.
std::vector<unsigned char> chunk(const char* type, const std::vector<unsigned char>& data) {
  std::vector<unsigned char> out;
  uint32_t n = uint32_t(data.size());
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<unsigned char>(n >> shift));
  out.insert(out.end(), type, type + 4);
  out.insert(out.end(), data.begin(), data.end());
  uLong crc = crc32(0L, Z_NULL, 0);
  // The CRC covers type and data but not the length, hence the 4 bytes skipped.
  crc = crc32(crc, out.data() + 4, uInt(out.size() - 4));
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<unsigned char>(crc >> shift));
  return out;
}

// Values are not checked, so a test can also build a header that a decoder must refuse.
std::vector<unsigned char> signature_and_ihdr(unsigned width, unsigned height, unsigned bit_depth,
                                              unsigned color_type, unsigned interlace) {
  std::vector<unsigned char> out = {137, 80, 78, 71, 13, 10, 26, 10};
  std::vector<unsigned char> ihdr;
  for (unsigned v : {width, height})
    for (int shift = 24; shift >= 0; shift -= 8) ihdr.push_back(static_cast<unsigned char>(v >> shift));
  ihdr.push_back(static_cast<unsigned char>(bit_depth));
  ihdr.push_back(static_cast<unsigned char>(color_type));
  // Compression method and filter method, for which the PNG standard defines only 0. The IHDR data
  // comes to 4 + 4 + 5 = 13 bytes.
  ihdr.push_back(0);
  ihdr.push_back(0);
  ihdr.push_back(static_cast<unsigned char>(interlace));
  std::vector<unsigned char> c = chunk("IHDR", ihdr);
  out.insert(out.end(), c.begin(), c.end());
  return out;
}

std::vector<unsigned char> zlib_stream(const std::vector<unsigned char>& raw) {
  // compressBound gives the worst case, so one call suffices; compress2 then replaces size with
  // the length used. Failure gives an empty vector.
  uLongf size = compressBound(uLong(raw.size()));
  std::vector<unsigned char> out(size);
  if (compress2(out.data(), &size, raw.data(), uLong(raw.size()), Z_DEFAULT_COMPRESSION) != Z_OK) return {};
  out.resize(size);
  return out;
}

// Compresses total zero bytes while holding only one block of them, so large totals need little
// memory. Negative window bits make zlib leave out its header and checksum.
std::vector<unsigned char> zero_stream(size_t total, bool raw) {
  z_stream z;
  std::memset(&z, 0, sizeof z);
  if (deflateInit2(&z, 9, Z_DEFLATED, raw ? -15 : 15, 9, Z_DEFAULT_STRATEGY) != Z_OK) return {};
  const std::vector<unsigned char> zeros(1 << 20, 0);
  std::vector<unsigned char> out;
  unsigned char buffer[65536];
  size_t fed = 0;
  int rc = Z_OK;
  while (rc != Z_STREAM_END) {
    if (z.avail_in == 0 && fed < total) {
      z.next_in = const_cast<Bytef*>(zeros.data());
      // The same block is fed again each time: 2.5 MiB goes in as 1, 1 and 0.5 MiB.
      z.avail_in = uInt(std::min(zeros.size(), total - fed));
      fed += z.avail_in;
    }
    z.next_out = buffer;
    z.avail_out = sizeof buffer;
    // Z_FINISH starts with the last block, or at once when total is 0, and must then be repeated
    // until Z_STREAM_END. Z_BUF_ERROR only means no progress was possible in this call, so it does
    // not end the loop.
    rc = deflate(&z, fed == total ? Z_FINISH : Z_NO_FLUSH);
    if (rc != Z_OK && rc != Z_STREAM_END && rc != Z_BUF_ERROR) break;
    out.insert(out.end(), buffer, buffer + (sizeof buffer - z.avail_out));
  }
  deflateEnd(&z);
  return rc == Z_STREAM_END ? out : std::vector<unsigned char>();
}

// True only when the stream reaches its end with a matching checksum; bytes after the end are
// ignored. On false, out may hold what was inflated before the failure.
bool zlib_inflate(const unsigned char* data, size_t size, std::vector<unsigned char>& out) {
  out.clear();
  z_stream z;
  std::memset(&z, 0, sizeof z);
  if (inflateInit(&z) != Z_OK) return false;
  z.next_in = const_cast<Bytef*>(data);
  z.avail_in = uInt(size);
  unsigned char buffer[16384];
  int rc;
  do {
    z.next_out = buffer;
    z.avail_out = sizeof buffer;
    // Goes on while input remains or the buffer came back full, since more output may be waiting.
    // A truncated stream runs out of input and leaves the loop without Z_STREAM_END.
    rc = inflate(&z, Z_NO_FLUSH);
    if (rc != Z_OK && rc != Z_STREAM_END) break;
    out.insert(out.end(), buffer, buffer + (sizeof buffer - z.avail_out));
  } while (rc != Z_STREAM_END && (z.avail_in > 0 || z.avail_out == 0));
  inflateEnd(&z);
  return rc == Z_STREAM_END;
}

bool read_file(const std::string& path, std::vector<unsigned char>& out) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  // Stream buffer iterators take the bytes as they are, without skipping whitespace. An empty file
  // gives an empty vector and true.
  out.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return true;
}

}  // namespace png_oracle
