// libdaxo - image information records: init, release, deep copy, swap and
// the text and international text lists.
//
// A text entry exists only once all its strings are stored: the arrays grow
// first (a grown but unused slot is harmless, the count is what matters),
// then every string is copied, and only then does the count move. Any
// failure on the way frees the copies made so far and leaves the count, so
// the record always holds exactly count complete entries and stays
// releasable.
#include "codec/info.h"

#include <stdlib.h>
#include <string.h>

#include "base/error_codes.h"
#include "base/settings.h"
#include "codec/state.h"

// The decoder's published copy of the last header it read: declared with C
// linkage among the settings in base/, defined here where the record is complete.
LodePNGInfo self_png_dcLodeInfo;

namespace daxo {

namespace {

constexpr unsigned kMaxPieces = 4;

char* copy_piece(TextPiece piece) {
  char* s = static_cast<char*>(malloc(piece.length + 1));
  if (s == nullptr) return nullptr;
  if (piece.length != 0) memcpy(s, piece.bytes, piece.length);
  s[piece.length] = '\0';
  return s;
}

TextPiece piece_of(const char* s) { return TextPiece{s, s ? strlen(s) : 0}; }

// Appends one entry across `n` parallel string arrays sharing `*count`.
unsigned add_entry(unsigned* count, char*** arrays[], const TextPiece pieces[], unsigned n) {
  if (*count == ~0u) return kErrAlloc;
  size_t slots = static_cast<size_t>(*count) + 1;
  for (unsigned i = 0; i < n; ++i) {
    void* grown = realloc(*arrays[i], slots * sizeof(char*));
    if (grown == nullptr) return kErrAlloc;
    *arrays[i] = static_cast<char**>(grown);
  }
  char* copies[kMaxPieces] = {};
  for (unsigned i = 0; i < n; ++i) {
    copies[i] = copy_piece(pieces[i]);
    if (copies[i] == nullptr) {
      for (unsigned j = 0; j < i; ++j) free(copies[j]);
      return kErrAlloc;
    }
  }
  for (unsigned i = 0; i < n; ++i) (*arrays[i])[*count] = copies[i];
  ++*count;
  return 0;
}

// Records are cleaned up several times a conversion, almost always empty:
// absent arrays and chunks cost no call.
void free_strings(char*** array, unsigned count) {
  if (*array == nullptr) return;
  for (unsigned i = 0; i < count; ++i) free((*array)[i]);
  free(*array);
  *array = nullptr;
}

}  // namespace

unsigned info_add_text_pieces(LodePNGInfo* info, TextPiece keyword, TextPiece text) {
  char*** arrays[] = {&info->text_keywords, &info->text_values};
  const TextPiece pieces[] = {keyword, text};
  return add_entry(&info->text_count, arrays, pieces, 2);
}

unsigned info_add_itext_pieces(LodePNGInfo* info, TextPiece keyword, TextPiece language,
                               TextPiece translation, TextPiece text) {
  char*** arrays[] = {&info->itext_keywords, &info->itext_languages, &info->itext_translations,
                      &info->itext_values};
  const TextPiece pieces[] = {keyword, language, translation, text};
  return add_entry(&info->itext_count, arrays, pieces, 4);
}

}  // namespace daxo

using namespace daxo;

extern "C" {

void lodepng_clear_text(LodePNGInfo* info) {
  free_strings(&info->text_keywords, info->text_count);
  free_strings(&info->text_values, info->text_count);
  info->text_count = 0;
}

void lodepng_clear_itext(LodePNGInfo* info) {
  free_strings(&info->itext_keywords, info->itext_count);
  free_strings(&info->itext_languages, info->itext_count);
  free_strings(&info->itext_translations, info->itext_count);
  free_strings(&info->itext_values, info->itext_count);
  info->itext_count = 0;
}

// A null string is stored as an empty one rather than dereferenced.
unsigned lodepng_add_text(LodePNGInfo* info, const char* key, const char* str) {
  return info_add_text_pieces(info, piece_of(key), piece_of(str));
}

unsigned lodepng_add_itext(LodePNGInfo* info, const char* key, const char* langtag,
                           const char* transkey, const char* str) {
  return info_add_itext_pieces(info, piece_of(key), piece_of(langtag), piece_of(transkey),
                               piece_of(str));
}

void lodepng_info_init(LodePNGInfo* info) {
  info->compression_method = 0;
  info->filter_method = 0;
  info->interlace_method = 0;
  lodepng_color_mode_init(&info->color_mode);
  info->container_size = 0;
  info->container_window = 0;
  info->container_variant = 0;
  info->background_present = 0;
  info->background_red = 0;
  info->background_green = 0;
  info->background_blue = 0;
  info->text_count = 0;
  info->text_keywords = nullptr;
  info->text_values = nullptr;
  info->itext_count = 0;
  info->itext_keywords = nullptr;
  info->itext_languages = nullptr;
  info->itext_translations = nullptr;
  info->itext_values = nullptr;
  info->time_present = 0;
  info->time_value = LodePNGTime{0, 0, 0, 0, 0, 0};
  info->physical_present = 0;
  info->physical_x = 0;
  info->physical_y = 0;
  info->physical_unit = 0;
  for (unsigned i = 0; i < 3; ++i) {
    info->unknown_chunk_data[i] = nullptr;
    info->unknown_chunk_sizes[i] = 0;
  }
}

void lodepng_info_cleanup(LodePNGInfo* info) {
  lodepng_color_mode_cleanup(&info->color_mode);
  lodepng_clear_text(info);
  lodepng_clear_itext(info);
  for (unsigned i = 0; i < 3; ++i) {
    if (info->unknown_chunk_data[i]) free(info->unknown_chunk_data[i]);
    info->unknown_chunk_data[i] = nullptr;
    info->unknown_chunk_sizes[i] = 0;
  }
}

// dest first takes src's plain members with every owned pointer emptied, so
// that it never shares a block with src, whatever step fails.
unsigned lodepng_info_copy(LodePNGInfo* dest, const LodePNGInfo* source) {
  if (dest == source) return 0;
  lodepng_info_cleanup(dest);
  *dest = *source;
  dest->color_mode.palette = nullptr;
  dest->color_mode.palette_size = 0;
  dest->text_count = 0;
  dest->text_keywords = nullptr;
  dest->text_values = nullptr;
  dest->itext_count = 0;
  dest->itext_keywords = nullptr;
  dest->itext_languages = nullptr;
  dest->itext_translations = nullptr;
  dest->itext_values = nullptr;
  for (unsigned i = 0; i < 3; ++i) {
    dest->unknown_chunk_data[i] = nullptr;
    dest->unknown_chunk_sizes[i] = 0;
  }

  unsigned error = lodepng_color_mode_copy(&dest->color_mode, &source->color_mode);
  if (error) return error;
  unsigned texts = (source->text_keywords && source->text_values) ? source->text_count : 0;
  for (unsigned i = 0; i < texts; ++i) {
    error = lodepng_add_text(dest, source->text_keywords[i], source->text_values[i]);
    if (error) return error;
  }
  unsigned itexts = (source->itext_keywords && source->itext_languages &&
                     source->itext_translations && source->itext_values)
                        ? source->itext_count
                        : 0;
  for (unsigned i = 0; i < itexts; ++i) {
    error = lodepng_add_itext(dest, source->itext_keywords[i], source->itext_languages[i],
                              source->itext_translations[i], source->itext_values[i]);
    if (error) return error;
  }
  for (unsigned i = 0; i < 3; ++i) {
    unsigned size = source->unknown_chunk_sizes[i];
    if (source->unknown_chunk_data[i] == nullptr || size == 0) continue;
    dest->unknown_chunk_data[i] = static_cast<unsigned char*>(malloc(size));
    if (dest->unknown_chunk_data[i] == nullptr) return kErrAlloc;
    memcpy(dest->unknown_chunk_data[i], source->unknown_chunk_data[i], size);
    dest->unknown_chunk_sizes[i] = size;
  }
  return 0;
}

void lodepng_info_swap(LodePNGInfo* a, LodePNGInfo* b) {
  LodePNGInfo held = *a;
  *a = *b;
  *b = held;
}

}  // extern "C"
