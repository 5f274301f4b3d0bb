// libdaxo - the best effort on a finished container.
//
// The default container is inflated and its rows unfiltered; the rows are
// filtered anew (codec/best_filters.h) and compressed by the best-effort
// stream writer (stream/best_deflate.h), once with the default writer's own
// filter types and once with the chosen ones, the second seeded with the
// costs the first ended on. The smallest of these and the input wins, so the
// result is never larger than the default. Before a stream is handed out it
// is inflated again and compared with the scanlines it was made from, and
// the chosen scanlines are unfiltered and compared with the pixels, so a
// fault anywhere in the path costs size, never pixels.
#include "codec/best_container.h"

#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include "base/byte_order.h"
#include "base/error_codes.h"
#include "base/malloc_ptr.h"
#include "base/published.h"
#include "base/ucvector.h"
#include "codec/best_filters.h"
#include "codec/container_layout.h"
#include "codec/unfilter.h"
#include "color/color_mode.h"
#include "stream/best_deflate.h"
#include "stream/inflate_internal.h"

namespace daxo {

namespace {

constexpr unsigned kVariantBoth = container_variant(true, true);
constexpr unsigned kPaletteEntryBytes = 4;
constexpr unsigned kFullPaletteEntries = 256;
constexpr uint32_t kLargestWindow = 32768;
// The default writer's filter types get the lazy parse and one shortest
// path: enough for the costs the filter choice scores with. The chosen
// filters get the full rounds.
constexpr unsigned kSeedRounds = 2;
constexpr unsigned kRounds = 6;
// Chain links searched a position. The seed's code is the cost model the
// filter trials score with, so its parse searches as theirs does (and its
// stream rarely wins); the chosen filters' stream searches the window.
constexpr unsigned kSeedDepth = kBestTrialDepth;
constexpr unsigned kDepth = 8192;

struct Layout {
  uint32_t width = 0, height = 0, bpp = 0;
  bool filter_bytes = true;
  uint32_t stream_at = 0;  // 16 + palette bytes
  uint32_t rows_per_group = 0, groups = 0;
  uint32_t window = 0;
  uint32_t row_bytes = 0, line = 0, scanline_bytes = 0;
};

// 0 for a type the codec does not know.
unsigned bits_per_pixel(unsigned color_type, unsigned depth) {
  LodePNGColorMode mode = {};
  mode.color_type = static_cast<LodePNGColorType>(color_type);
  mode.bit_depth = depth;
  return lodepng_get_bpp(&mode);
}

// The fields the rewrite needs, or false for a container it leaves alone.
bool read_layout(const unsigned char* in, size_t size, Layout* l) {
  if (size < kContainerHeaderSize + 4 + kContainerChecksumSize || load_be32(in + kContainerSizeAt) != size) return false;
  if ((in[kContainerTypeAt] >> 4) != kVariantBoth) return false;
  l->bpp = bits_per_pixel(in[kContainerTypeAt] & 0x0F, in[kContainerDepthAt]);
  l->window = load_be16(in + kContainerWindowAt);
  l->width = load_be16(in + kContainerWidthAt);
  l->height = load_be16(in + kContainerHeightAt);
  l->filter_bytes = (in[kContainerFilterAt] & 0x0F) != 1;
  unsigned entries = in[kContainerPaletteCountAt];
  if (!entries && in[kContainerPaletteMarkAt] == kContainerFullPaletteMark) entries = kFullPaletteEntries;
  l->stream_at = kContainerHeaderSize + kPaletteEntryBytes * entries;
  if (!l->bpp || !l->width || !l->height || !l->window || l->window > kLargestWindow) return false;
  if (size < uint64_t(l->stream_at) + 4 + kContainerChecksumSize) return false;
  const uint32_t word = load_be32(in + l->stream_at);
  l->rows_per_group = word >> 16;
  l->groups = word & 0xFFFF;
  if (!l->rows_per_group || l->rows_per_group > l->height) return false;
  if (l->groups != (l->height + l->rows_per_group - 1) / l->rows_per_group) return false;
  const uint64_t row_bytes = (uint64_t(l->width) * l->bpp + 7) / 8;
  const uint64_t line = row_bytes + (l->filter_bytes ? 1 : 0);
  const uint64_t total = line * l->height;
  if (total > 0x7FFFFFFFu) return false;
  l->row_bytes = static_cast<uint32_t>(row_bytes);
  l->line = static_cast<uint32_t>(line);
  l->scanline_bytes = static_cast<uint32_t>(total);
  return true;
}

InflateOptions stream_form(uint32_t max_output, Published* report) {
  InflateOptions o;
  o.container = true;
  o.one_code = true;
  o.multi_block = true;
  o.max_output = max_output;
  o.report = report;
  return o;
}

// The scanlines a stream inflates to, or null. The inflater starts behind
// the row-group word and the offset table, at the shared code description.
MallocPtr<unsigned char> inflate_stream(const unsigned char* stream, size_t length, uint32_t expected,
                                        unsigned* error) {
  *error = kErrStreamTooSmall;
  if (length < 4) return nullptr;
  const size_t table_end = 4 + size_t(4) * (load_be32(stream) & 0xFFFF);
  if (length < table_end) return nullptr;
  stream += table_end;
  length -= table_end;
  unsigned char* out = nullptr;
  unsigned out_size = 0;
  Published report;
  *error = inflate_with_options(&out, &out_size, stream, static_cast<unsigned>(length),
                                stream_form(expected, &report));
  MallocPtr<unsigned char> owned(out);
  if (!*error && out_size != expected) *error = kErrDecompressedSize;
  if (*error) owned.reset();
  return owned;
}

// Whether `stream` inflates to exactly `scanlines`; running out of memory
// while finding out is an error, not a no.
unsigned inflates_to(const ucvector& stream, const unsigned char* scanlines, uint32_t length, bool* same) {
  unsigned error = 0;
  MallocPtr<unsigned char> back = inflate_stream(stream.bytes, stream.length, length, &error);
  *same = back && memcmp(back.get(), scanlines, length) == 0;
  return error == kErrAlloc ? error : 0;
}

struct OwnedVector : ucvector {
  OwnedVector() { ucvector_open(this); }
  ~OwnedVector() { ucvector_free(this); }
  OwnedVector(const OwnedVector&) = delete;
  OwnedVector& operator=(const OwnedVector&) = delete;
};

}  // namespace

unsigned best_container(const unsigned char* in, size_t size, unsigned char** out, size_t* out_size) {
  *out = nullptr;
  *out_size = 0;
  Layout l;
  if (!in || !read_layout(in, size, &l)) return 0;
  const size_t stream_length = size - l.stream_at;
  if (stream_length > 0xFFFFFFFFu) return 0;
  unsigned error = 0;
  MallocPtr<unsigned char> given = inflate_stream(in + l.stream_at, stream_length, l.scanline_bytes, &error);
  if (!given) return error;

  BestLayout layout;
  layout.rows_per_group = l.rows_per_group;
  layout.group_bytes = l.rows_per_group * l.line;
  layout.window = l.window;
  layout.stream_at = l.stream_at;

  // With the default writer's filter types: the seed of the filter choice,
  // or, for rows without filter bytes, the one stream there is.
  OwnedVector plain;
  BestCosts costs;
  error = best_container_stream(&plain, given.get(), l.scanline_bytes, layout, l.filter_bytes ? kSeedDepth : kDepth,
                                l.filter_bytes ? kSeedRounds : kRounds, nullptr, &costs);
  if (error) return error;
  const ucvector* chosen = nullptr;
  bool same = false;
  if (plain.length < stream_length) {
    error = inflates_to(plain, given.get(), l.scanline_bytes, &same);
    if (error) return error;
    if (same) chosen = &plain;
  }

  OwnedVector refiltered;
  if (l.filter_bytes) {
    const size_t raw_size = size_t(l.row_bytes) * l.height;
    MallocPtr<unsigned char> raw(static_cast<unsigned char*>(malloc(raw_size + 1)));
    MallocPtr<unsigned char> rows(static_cast<unsigned char*>(malloc(size_t(l.scanline_bytes) + 1)));
    if (!raw || !rows) return kErrAlloc;
    error = unfilter_rows(raw.get(), given.get(), l.width, l.height, l.bpp, l.rows_per_group);
    if (error) return error;
    BestRows shape;
    shape.height = l.height;
    shape.row_bytes = l.row_bytes;
    shape.bytewidth = (l.bpp + 7) / 8;
    shape.group_rows = l.rows_per_group;
    shape.window = l.window;
    error = best_filter_scanlines(rows.get(), raw.get(), shape, costs, given.get());
    if (error) return error;
    error = best_container_stream(&refiltered, rows.get(), l.scanline_bytes, layout, kDepth, kRounds, &costs, nullptr);
    if (error) return error;
    const size_t bar = chosen ? chosen->length : stream_length;
    if (refiltered.length < bar) {
      error = inflates_to(refiltered, rows.get(), l.scanline_bytes, &same);
      if (error) return error;
      MallocPtr<unsigned char> again(static_cast<unsigned char*>(malloc(raw_size + 1)));
      if (!again) return kErrAlloc;
      if (same && !unfilter_rows(again.get(), rows.get(), l.width, l.height, l.bpp, l.rows_per_group) &&
          memcmp(again.get(), raw.get(), raw_size) == 0)
        chosen = &refiltered;
    }
  }
  if (!chosen) return 0;

  const size_t total = size_t(l.stream_at) + chosen->length;
  unsigned char* result = static_cast<unsigned char*>(malloc(total));
  if (!result) return kErrAlloc;
  memcpy(result, in, l.stream_at);
  memcpy(result + l.stream_at, chosen->bytes, chosen->length);
  store_u32_be(result + kContainerSizeAt, static_cast<uint32_t>(total));
  *out = result;
  *out_size = total;
  return 0;
}

}  // namespace daxo
