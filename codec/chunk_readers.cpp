// libdaxo - readers of PLTE, tRNS, bKGD, tEXt, zTXt, iTXt, tIME and pHYs.
//
// Every reader gets the chunk's data and its length L and looks at nothing
// beyond data[L - 1]; the size checks run in a fixed order because each
// failure has its own code. Texts are stored straight from the chunk bytes
// through length-bounded stores (a stored string ends at its first NUL, as
// it would after a C string copy), so no temporary copies are needed.
// Compressed texts inflate within a byte budget shared by one decode's
// texts, so a text bomb costs at most the budget (max_text_size).
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include "base/byte_order.h"
#include "codec/chunk_readers.h"
#include "base/error_codes.h"
#include "codec/info.h"
#include "stream/zlib_decompress.h"

namespace daxo {

namespace {

constexpr unsigned kMaxPaletteEntries = 256;
constexpr size_t kMaxKeyword = 79;

// Offset of the first NUL in [from, end), or end when there is none.
size_t find_nul(const unsigned char* data, size_t from, size_t end) {
  if (from >= end) return end;
  const void* hit = memchr(data + from, 0, end - from);
  return hit ? static_cast<size_t>(static_cast<const unsigned char*>(hit) - data) : end;
}

// The C-string view of data[from, end): it stops at an embedded NUL.
TextPiece piece(const unsigned char* data, size_t from, size_t end) {
  if (from >= end) return TextPiece{nullptr, 0};
  return TextPiece{reinterpret_cast<const char*>(data + from), find_nul(data, from, end) - from};
}

bool keyword_size_ok(size_t k) { return k != 0 && k <= kMaxKeyword; }

// Inflates data[from, end) into a fresh malloc'd buffer the caller frees,
// also after an error (the zlib reader may have allocated before failing).
// The inflater stops at the budget before taking memory beyond it; a hook
// knows no budget, so what it returns is measured afterwards.
unsigned inflate_text(const LodePNGDecompressSettings* settings, const unsigned char* data,
                      size_t from, size_t end, unsigned char** out, unsigned* outsize,
                      unsigned* budget) {
  LodePNGDecompressSettings defaults;
  if (settings == nullptr) {
    lodepng_decompress_settings_init(&defaults);
    settings = &defaults;
  }
  *out = nullptr;
  *outsize = 0;
  const unsigned char* in = from < end ? data + from : nullptr;
  // Texts exist only in PNG files, so always the zlib form.
  InflateOptions options;
  options.max_output = *budget;
  const unsigned error = decompress_zlib_data_bounded(out, outsize, in, static_cast<unsigned>(end - from),
                                                      settings, options);
  const bool hooked = settings->zlib_hook || settings->inflate_hook;
  if (error == kErrDecompressedSize && !hooked) return kErrTextTooLarge;  // the inflater's bound
  if (error) return error;
  if (*outsize > *budget) return kErrTextTooLarge;
  *budget -= *outsize;
  return 0;
}

unsigned own_limit(const LodePNGDecompressSettings* settings) {
  return settings ? settings->max_text_size : LODEPNG_DEFAULT_MAX_TEXT_SIZE;
}

}  // namespace

// The palette gets room for 256 entries even when the chunk holds fewer, so
// a later lodepng_palette_add or an index up to 255 stays inside it. An
// oversized palette is kept with exactly its entries, which keeps "room for
// palette_size" true for every reader of the failed record.
unsigned read_plte_chunk(LodePNGColorMode* color, const unsigned char* data,
                         unsigned chunk_length) {
  lodepng_palette_clear(color);
  unsigned entries = chunk_length / 3;
  if (entries == 0) return 0;
  size_t room = entries > kMaxPaletteEntries ? entries : kMaxPaletteEntries;
  if (room > SIZE_MAX / 4) return kErrAlloc;
  color->palette = static_cast<unsigned char*>(malloc(4 * room));
  if (color->palette == nullptr) return kErrAlloc;
  color->palette_size = entries;
  if (entries > kMaxPaletteEntries) {
    // The refused palette stays with the color mode, whose readers walk all
    // palette_size entries; zeroing keeps them from seeing stale heap bytes.
    memset(color->palette, 0, 4 * room);
    return kErrPaletteTooBig;
  }
  unsigned char* entry = color->palette;
  const unsigned char* rgb = data;
  for (unsigned i = 0; i < entries; ++i, entry += 4, rgb += 3) {
    entry[0] = rgb[0];
    entry[1] = rgb[1];
    entry[2] = rgb[2];
    entry[3] = 255;
  }
  return 0;
}

unsigned read_trns_chunk(LodePNGColorMode* color, const unsigned char* data,
                         unsigned chunk_length) {
  switch (color->color_type) {
    case LCT_PALETTE: {
      unsigned entries = color->palette ? color->palette_size : 0;
      if (chunk_length > entries) return kErrPaletteTooBig;
      for (unsigned i = 0; i < chunk_length; ++i) color->palette[4u * i + 3] = data[i];
      return 0;
    }
    case LCT_GREY:
      if (chunk_length != 2) return kErrTruncatedChunk;
      color->key_present = 1;
      color->key_red = color->key_green = color->key_blue = load_be16(data);
      return 0;
    case LCT_RGB:
      if (chunk_length != 6) return kErrRgbTrnsSize;
      color->key_present = 1;
      color->key_red = load_be16(data);
      color->key_green = load_be16(data + 2);
      color->key_blue = load_be16(data + 4);
      return 0;
    default:
      return kErrTrnsNotAllowed;
  }
}

unsigned read_bkgd_chunk(LodePNGInfo* info, const unsigned char* data, unsigned chunk_length) {
  switch (info->color_mode.color_type) {
    case LCT_PALETTE:
      if (chunk_length != 1) return kErrPaletteBkgdSize;
      info->background_present = 1;
      info->background_red = info->background_green = info->background_blue = data[0];
      return 0;
    case LCT_GREY:
    case LCT_GREY_ALPHA:
      if (chunk_length != 2) return kErrGreyBkgdSize;
      info->background_present = 1;
      info->background_red = info->background_green = info->background_blue = load_be16(data);
      return 0;
    case LCT_RGB:
    case LCT_RGBA:
      if (chunk_length != 6) return kErrRgbBkgdSize;
      info->background_present = 1;
      info->background_red = load_be16(data);
      info->background_green = load_be16(data + 2);
      info->background_blue = load_be16(data + 4);
      return 0;
    default:
      return 0;
  }
}

unsigned read_text_chunk(LodePNGInfo* info, const unsigned char* data, unsigned chunk_length) {
  size_t end = chunk_length;
  size_t k = find_nul(data, 0, end);
  if (!keyword_size_ok(k)) return kErrKeywordSize;
  return info_add_text_pieces(info, TextPiece{reinterpret_cast<const char*>(data), k},
                              piece(data, k + 1, end));
}

unsigned read_ztxt_chunk(LodePNGInfo* info, const LodePNGDecompressSettings* settings,
                         const unsigned char* data, unsigned chunk_length) {
  unsigned budget = own_limit(settings);
  return read_ztxt_chunk(info, settings, data, chunk_length, &budget);
}

unsigned read_ztxt_chunk(LodePNGInfo* info, const LodePNGDecompressSettings* settings,
                         const unsigned char* data, unsigned chunk_length, unsigned* text_budget) {
  size_t end = chunk_length;
  size_t k = find_nul(data, 0, end);
  if (k + 2 >= end) return kErrNoTerminator;
  if (!keyword_size_ok(k)) return kErrKeywordSize;
  if (data[k + 1] != 0) return kErrTextCompression;

  unsigned char* text = nullptr;
  unsigned text_size = 0;
  unsigned error = inflate_text(settings, data, k + 2, end, &text, &text_size, text_budget);
  if (!error) {
    error = info_add_text_pieces(info, TextPiece{reinterpret_cast<const char*>(data), k},
                                 piece(text, 0, text_size));
  }
  free(text);
  return error;
}

unsigned read_itxt_chunk(LodePNGInfo* info, const LodePNGDecompressSettings* settings,
                         const unsigned char* data, unsigned chunk_length) {
  unsigned budget = own_limit(settings);
  return read_itxt_chunk(info, settings, data, chunk_length, &budget);
}

unsigned read_itxt_chunk(LodePNGInfo* info, const LodePNGDecompressSettings* settings,
                         const unsigned char* data, unsigned chunk_length, unsigned* text_budget) {
  if (chunk_length < 5) return kErrTruncatedChunk;
  size_t end = chunk_length;
  size_t k = find_nul(data, 0, end);
  if (k + 3 >= end) return kErrNoTerminator;
  if (!keyword_size_ok(k)) return kErrKeywordSize;
  unsigned char compressed = data[k + 1];
  if (data[k + 2] != 0) return kErrTextCompression;

  size_t language_begin = k + 3;
  size_t language_end = find_nul(data, language_begin, end);
  size_t translation_begin = language_end < end ? language_end + 1 : end;
  size_t translation_end = find_nul(data, translation_begin, end);
  size_t text_begin = translation_end < end ? translation_end + 1 : end;

  TextPiece keyword{reinterpret_cast<const char*>(data), k};
  TextPiece language = piece(data, language_begin, language_end);
  TextPiece translation = piece(data, translation_begin, translation_end);
  if (!compressed) {
    return info_add_itext_pieces(info, keyword, language, translation,
                                 piece(data, text_begin, end));
  }
  unsigned char* text = nullptr;
  unsigned text_size = 0;
  unsigned error = inflate_text(settings, data, text_begin, end, &text, &text_size, text_budget);
  if (!error) {
    error = info_add_itext_pieces(info, keyword, language, translation, piece(text, 0, text_size));
  }
  free(text);
  return error;
}

unsigned read_time_chunk(LodePNGInfo* info, const unsigned char* data, unsigned chunk_length) {
  if (chunk_length != 7) return kErrTimeSize;
  info->time_present = 1;
  info->time_value.year = load_be16(data);
  info->time_value.month = data[2];
  info->time_value.day = data[3];
  info->time_value.hour = data[4];
  info->time_value.minute = data[5];
  info->time_value.second = data[6];
  return 0;
}

unsigned read_phys_chunk(LodePNGInfo* info, const unsigned char* data, unsigned chunk_length) {
  if (chunk_length != 9) return kErrPhysSize;
  info->physical_present = 1;
  info->physical_x = load_be32(data);
  info->physical_y = load_be32(data + 4);
  info->physical_unit = data[8];
  return 0;
}

}  // namespace daxo
