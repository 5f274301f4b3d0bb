// libdaxo - deflate block writer: stored, fixed and dynamic blocks in the
// PNG form, and the container's stream variants (row groups on 4-byte
// boundaries behind a group offset table; one Huffman code described once
// for the whole image).
//
// Design:
//  - Bits go through the 64-bit BitWriter; it is flushed (partial byte
//    padded with zeros) wherever the output is looked at: before group
//    alignment, at the end and on every error path.
//  - Codes are written from per-table arrays of bit-reversed codes, and a
//    length or distance code is sent together with its extra bits in one put.
//  - The shared-code pre-pass keeps its symbol sequence and the boundaries of
//    every block in it; the block loop writes those same symbols instead of
//    running the matcher a second time from the same state. The sequence of a
//    whole image is the largest buffer of a conversion, so it is kept packed
//    in 16-bit entries: a literal (or 256) as itself, a match as 0x8000 plus
//    length - 3, then distance - 1. Packing accepts only what the matcher
//    emits (each length and distance under its one RFC 1951 symbol), so
//    unpacking gives back the very same symbols and the same bits.
//  - Row-group geometry is computed in 64 bits from whole scanlines; for
//    rows that fill whole bytes that is exactly the 32-bit group formula,
//    and rows ending in fill bits still give groups of whole rows, which is
//    what reading one group alone needs. Geometry that cannot describe the
//    input, or groups the 16-bit fields cannot count, is refused.
//  - An empty input still gets a final block, so every stream is one a
//    reader can decode.
//  - Everything a call works with, the one-code variants' shared codes
//    included, lives in that call's DeflateJob, so compressions on
//    different threads share nothing. The settings and the geometry come in
//    the call's DeflateOptions (stream/deflate_options.h); the values the
//    writer settles on (row size, window, block counts) go into its report,
//    which lodepng_deflate publishes as it returns.
#include <stdint.h>

#include <cstdlib>
#include <cstring>

#include "base/error_codes.h"
#include "stream/hook_dispatch.h"
#include "base/settings_lock.h"
#include "stream/bit_writer.h"
#include "stream/code_description.h"
#include "base/checked_math.h"
#include "stream/deflate_constants.h"
#include "stream/deflate_options.h"
#include "stream/huffman.h"
#include "stream/lz77.h"
#include "stream/writer_code.h"
#include "base/u32vector.h"
#include "base/ucvector.h"
#include "stream/zlib.h"

namespace daxo {

namespace {

constexpr unsigned kStoredMax = 65535;
constexpr unsigned kNoBlockSize = 0xFFFFFFFFu;
constexpr unsigned kSmallStream = 65536;

// Codes of one literal/length and one distance table, ready for the
// LSB-first writer; unused symbols have length 0.
struct WriteCodes {
  uint32_t lit_code[kLitLenSymbols];
  uint8_t lit_length[kLitLenSymbols];
  uint32_t dist_code[kDistanceSymbols];
  uint8_t dist_length[kDistanceSymbols];
};

static_assert(kMaxCodeBits <= 16 && kMaxCodeLengthBits <= 16, "codes fit the 16-bit reversal");

// Unused and absent symbols get length 0. Most symbols of a small image are
// unused, so the used ones are listed first (without branches) and only
// they are reversed. Code lengths never exceed 15 bits, which the 16-bit
// reversal covers.
template <unsigned kSymbols>
void prepare_table(uint32_t* code_out, uint8_t* length_out, const HuffmanTable* table) {
  std::memset(code_out, 0, kSymbols * sizeof(uint32_t));
  std::memset(length_out, 0, kSymbols);
  const unsigned count = table->symbol_count < kSymbols ? table->symbol_count : kSymbols;
  uint16_t used[kSymbols];
  const unsigned used_count = huffman_coded_symbols(used, table->bit_lengths, count);
  for (unsigned k = 0; k < used_count; ++k) {
    const unsigned s = used[k], len = table->bit_lengths[s];
    length_out[s] = static_cast<uint8_t>(len);
    code_out[s] = reverse_code16(table->codes[s], len);
  }
}

void prepare_codes(WriteCodes* w, const HuffmanTable* litlen, const HuffmanTable* dist) {
  prepare_table<kLitLenSymbols>(w->lit_code, w->lit_length, litlen);
  prepare_table<kDistanceSymbols>(w->dist_code, w->dist_length, dist);
}


struct SymbolCounts {
  unsigned lit[kLitLenCodes];
  unsigned dist[kDistanceCodes];
};

void count_symbols(SymbolCounts* counts, const unsigned* symbols, unsigned count) {
  for (unsigned i = 0; i < count; ++i) {
    unsigned s = symbols[i];
    if (s < kLitLenCodes) ++counts->lit[s];
    if (s > kEndOfBlockSymbol && i + 2 < count) {
      if (symbols[i + 2] < kDistanceCodes) ++counts->dist[symbols[i + 2]];
      i += 3;
    }
  }
}

// The two codes of a block straight into the writer's arrays, and the code
// description that announces them.
unsigned build_codes_from_counts(SymbolCounts* counts, WriteCodes* codes, CodeDescription* desc) {
  counts->lit[kEndOfBlockSymbol] = 1;
  unsigned lit_count, dist_count;
  unsigned error = writer_code_from_frequencies(codes->lit_code, codes->lit_length, kLitLenSymbols, &lit_count,
                                                counts->lit, kFirstLengthSymbol, kLitLenCodes, kMaxCodeBits);
  if (error) return error;
  error = writer_code_from_frequencies(codes->dist_code, codes->dist_length, kDistanceSymbols, &dist_count,
                                       counts->dist, 2, kDistanceCodes, kMaxCodeBits);
  if (error) return error;
  return describe_code_lengths(codes->lit_length, lit_count, codes->dist_length, dist_count, desc);
}

// The two codes of one symbol sequence, from its frequencies.
unsigned build_codes_from_symbols(const unsigned* symbols, unsigned count, WriteCodes* codes,
                                  CodeDescription* desc) {
  SymbolCounts counts = {};
  count_symbols(&counts, symbols, count);
  return build_codes_from_counts(&counts, codes, desc);
}

constexpr uint16_t kPackedMatch = 0x8000;

// Length symbol index (0-28) of every match length 3-258: the largest index
// whose base does not exceed the length, as the matcher chooses it.
struct LengthIndex {
  uint8_t of[259];
};

const LengthIndex& length_index() {
  static const LengthIndex table = [] {
    LengthIndex t = {};
    unsigned li = 0;
    for (unsigned length = 3; length <= 258; ++length) {
      while (li + 1 < kLengthCodes && kLengthBase[li + 1] <= length) ++li;
      t.of[length] = static_cast<uint8_t>(li);
    }
    return t;
  }();
  return table;
}

// Distance symbol (0-29) of a distance 1-32768: past the first four, every
// power of two starts two symbols, told apart by the next lower bit.
inline unsigned distance_symbol(unsigned distance) {
  const unsigned x = distance - 1;
  if (x < 4) return x;
  const unsigned top = 31u - static_cast<unsigned>(__builtin_clz(x));
  return 2 * top + ((x >> (top - 1)) & 1u);
}

// Growable array of packed entries; grows by half of what it holds. It may
// start in storage it does not own (`borrowed`), which a growth leaves.
struct PackedSymbols {
  uint16_t* data;
  size_t size;
  size_t capacity;
  bool borrowed;
};

// Appends a well-formed symbol sequence in packed form: 86 for anything the
// matcher never emits (as writing it would have reported), 83 when growing
// fails.
unsigned pack_symbols(PackedSymbols* packed, const unsigned* symbols, unsigned count) {
  // At most one entry per symbol: a match of four symbols packs into two.
  if (packed->capacity - packed->size < count) {
    size_t want = packed->size + count;
    const size_t grown = packed->capacity + packed->capacity / 2;
    if (grown > want) want = grown;
    if (want > SIZE_MAX / sizeof(uint16_t)) return kErrAlloc;
    void* data = packed->borrowed ? std::malloc(want * sizeof(uint16_t))
                                  : std::realloc(packed->data, want * sizeof(uint16_t));
    if (!data) return kErrAlloc;
    if (packed->borrowed && packed->size) std::memcpy(data, packed->data, packed->size * sizeof(uint16_t));
    packed->data = static_cast<uint16_t*>(data);
    packed->capacity = want;
    packed->borrowed = false;
  }
  const LengthIndex& lengths = length_index();
  uint16_t* out = packed->data + packed->size;
  for (unsigned i = 0; i < count;) {
    const unsigned s = symbols[i];
    if (s <= kEndOfBlockSymbol) {
      *out++ = static_cast<uint16_t>(s);
      ++i;
      continue;
    }
    if (s >= kLitLenCodes || count - i < 4) return kErrImpossibleOffset;
    const unsigned li = s - kFirstLengthSymbol, length_extra = symbols[i + 1];
    const unsigned d = symbols[i + 2], distance_extra = symbols[i + 3];
    if (d >= kDistanceCodes || (length_extra >> kLengthExtra[li]) != 0 || (distance_extra >> kDistanceExtra[d]) != 0)
      return kErrImpossibleOffset;
    const unsigned length = kLengthBase[li] + length_extra;
    const unsigned distance = kDistanceBase[d] + distance_extra;
    if (length > 258 || lengths.of[length] != li || distance_symbol(distance) != d) return kErrImpossibleOffset;
    *out++ = static_cast<uint16_t>(kPackedMatch | (length - 3));
    *out++ = static_cast<uint16_t>(distance - 1);
    i += 4;
  }
  packed->size = static_cast<size_t>(out - packed->data);
  return 0;
}

void write_packed_symbols(BitWriter* w, const uint16_t* packed, size_t count, const WriteCodes* codes) {
  const LengthIndex& lengths = length_index();
  for (size_t i = 0; i < count;) {
    const unsigned e = packed[i];
    if (e < kPackedMatch) {
      bit_writer_put(w, codes->lit_code[e], codes->lit_length[e]);
      ++i;
      continue;
    }
    const unsigned length = (e & 0x1FFu) + 3;
    const unsigned distance = unsigned(packed[i + 1]) + 1;
    const unsigned li = lengths.of[length];
    const unsigned s = kFirstLengthSymbol + li;
    const unsigned lit_len = codes->lit_length[s];
    bit_writer_put(w, codes->lit_code[s] | ((length - kLengthBase[li]) << lit_len), lit_len + kLengthExtra[li]);
    const unsigned d = distance_symbol(distance);
    const unsigned dist_len = codes->dist_length[d];
    bit_writer_put(w, codes->dist_code[d] | ((distance - kDistanceBase[d]) << dist_len),
                   dist_len + kDistanceExtra[d]);
    i += 2;
  }
}


// A sequence the matcher produced is always well formed; anything else is an
// internal fault and reported as such rather than written.
unsigned write_lz77_symbols(BitWriter* w, const unsigned* symbols, unsigned count,
                            const WriteCodes* codes) {
  for (unsigned i = 0; i < count;) {
    unsigned s = symbols[i];
    if (s <= kEndOfBlockSymbol) {
      bit_writer_put(w, codes->lit_code[s], codes->lit_length[s]);
      ++i;
      continue;
    }
    if (s >= kLitLenCodes || count - i < 4) return kErrImpossibleOffset;
    unsigned li = s - kFirstLengthSymbol;
    unsigned length_extra = symbols[i + 1];
    unsigned d = symbols[i + 2];
    unsigned distance_extra = symbols[i + 3];
    if (d >= kDistanceCodes || (length_extra >> kLengthExtra[li]) != 0 ||
        (distance_extra >> kDistanceExtra[d]) != 0) {
      return kErrImpossibleOffset;
    }
    unsigned lit_len = codes->lit_length[s];
    bit_writer_put(w, codes->lit_code[s] | (length_extra << lit_len), lit_len + kLengthExtra[li]);
    unsigned dist_len = codes->dist_length[d];
    bit_writer_put(w, codes->dist_code[d] | (distance_extra << dist_len),
                   dist_len + kDistanceExtra[d]);
    i += 4;
  }
  return 0;
}

unsigned append_literals(u32vector* symbols, const unsigned char* in, unsigned start,
                         unsigned end) {
  unsigned size = symbols->size;
  if (end - start > 0xFFFFFFFFu - size || !u32vector_resize(symbols, size + (end - start))) return kErrAlloc;
  for (unsigned p = start; p < end; ++p) symbols->data[size++] = in[p];
  return 0;
}

unsigned write_stored_blocks(ucvector* out, const unsigned char* in, unsigned insize) {
  // An empty input still gets one (empty, final) block: a stream without a
  // final block is not a deflate stream.
  unsigned pieces = insize == 0 ? 1 : (insize - 1) / kStoredMax + 1;
  uint32_t total;
  if (!mul_ok(pieces, 5u, &total) || !add_ok(total, insize, &total) ||
      !add_ok(total, out->length, &total) || !ucvector_reserve_more(out, total)) {
    return kErrAlloc;
  }
  for (unsigned i = 0; i < pieces; ++i) {
    unsigned start = i * kStoredMax;
    unsigned len = insize - start < kStoredMax ? insize - start : kStoredMax;
    unsigned char* p = out->bytes + out->length;
    p[0] = i + 1 == pieces ? 1 : 0;
    p[1] = static_cast<unsigned char>(len);
    p[2] = static_cast<unsigned char>(len >> 8);
    p[3] = static_cast<unsigned char>(~len);
    p[4] = static_cast<unsigned char>(~len >> 8);
    if (len) std::memcpy(p + 5, in + start, len);
    out->length += 5 + len;
  }
  return 0;
}

}  // namespace

DeflateOptions deflate_options_from_settings() {
  DeflateOptions o;
  o.container = self_png_ec != 0;
  o.multi_block = self_png_ecMultiBlock != 0;
  o.one_code = self_png_ecOneHuffcode != 0;
  o.row_size = self_png_ecRowSize;
  o.block_size = self_png_ecBlockSize;
  o.width = self_png_ecW;
  o.height = self_png_ecH;
  o.bits_per_pixel = self_png_ecBpp;
  o.palette_bytes = OPTIONAL_PALETTE_SIZE;
  return o;
}

namespace {

constexpr unsigned kSmallPackedEntries = 2048;
constexpr unsigned kSmallBlockStarts = 65;

// Everything one call of lodepng_deflate owns. The Huffman tables free
// themselves when the job goes out of scope; the other buffers are released
// on deflate_with_options' one way out.
struct DeflateJob {
  DeflateOptions options;
  ucvector* out;
  const unsigned char* in;
  unsigned insize;
  const LodePNGCompressSettings* settings;
  Lz77HashChains chains;
  bool have_chains;
  // Every range is tokenized from reset chains (row groups, or one block),
  // so a short one can be tokenized alone, without them.
  bool alone;
  BitWriter bits;
  u32vector symbols;        // one block's symbols
  PackedSymbols packed;     // pre-pass: the whole sequence, packed
  size_t* block_starts;     // pre-pass: N + 1 offsets into `packed`
  // Where a small image's pre-pass keeps both without allocating: a packed
  // sequence has at most one entry per input byte.
  uint16_t packed_room[kSmallPackedEntries];
  size_t block_starts_room[kSmallBlockStarts];
  OwnedHuffmanTable fixed_litlen, fixed_dist;
  bool fixed_ready;
  // The current block's codes; in the one-code variants the one code that
  // the pre-pass builds and every block uses.
  WriteCodes codes;
  CodeDescription desc;
};

// A range of at most this many bytes gets its symbol room in one reservation
// (at most 4 entries per 3 bytes: a literal is one entry, a match of 3 or
// more bytes four) instead of growing by half from nothing; 44 KiB at most,
// below the allocator's mapping threshold.
constexpr unsigned kReservedTokenRange = 8192;

unsigned tokenize(DeflateJob* job, unsigned start, unsigned end) {
  const LodePNGCompressSettings* s = job->settings;
  if (end - start <= kReservedTokenRange &&
      !u32vector_reserve(&job->symbols, job->symbols.size + (end - start) / 3 * 4 + 4)) {
    return kErrAlloc;
  }
  if (!s->lz77_enabled) return append_literals(&job->symbols, job->in, start, end);
  if (job->alone && lz77_alone_fits(s->window_size, end - start))
    return lz77_tokenize_alone(&job->symbols, job->in, start, end, s->window_size, s->min_match, s->nice_match,
                               s->lazy_matching);
  return lz77_tokenize(&job->symbols, &job->chains, job->in, start, end, s->window_size,
                       s->min_match, s->nice_match, s->lazy_matching);
}

void reset_chains(DeflateJob* job) {
  if (job->have_chains) lz77_hash_chains_reset(&job->chains);
}

unsigned write_fixed_block(DeflateJob* job, unsigned start, unsigned end, bool final) {
  if (!job->fixed_ready) {
    unsigned error = make_fixed_litlen_table(&job->fixed_litlen);
    if (!error) error = make_fixed_distance_table(&job->fixed_dist);
    if (error) return error;
    prepare_codes(&job->codes, &job->fixed_litlen, &job->fixed_dist);
    job->fixed_ready = true;
  }
  bit_writer_put(&job->bits, final ? 1u : 0u, 1);
  bit_writer_put(&job->bits, 1u, 2);  // BTYPE 1: bits 1, 0
  job->symbols.size = 0;
  unsigned error = tokenize(job, start, end);
  if (error) return error;
  error = write_lz77_symbols(&job->bits, job->symbols.data, job->symbols.size, &job->codes);
  if (error) return error;
  bit_writer_put(&job->bits, job->codes.lit_code[kEndOfBlockSymbol], job->codes.lit_length[kEndOfBlockSymbol]);
  return 0;
}

unsigned write_dynamic_block(DeflateJob* job, unsigned start, unsigned end, bool final) {
  job->symbols.size = 0;
  unsigned error = tokenize(job, start, end);
  if (error) return error;
  error = build_codes_from_symbols(job->symbols.data, job->symbols.size, &job->codes, &job->desc);
  if (error) return error;
  bit_writer_put(&job->bits, final ? 1u : 0u, 1);
  bit_writer_put(&job->bits, 2u, 2);  // BTYPE 2: bits 0, 1
  write_code_description(&job->bits, &job->desc);
  error = write_lz77_symbols(&job->bits, job->symbols.data, job->symbols.size, &job->codes);
  if (error) return error;
  if (job->codes.lit_length[kEndOfBlockSymbol] == 0) return kErrEndCodeLengthZero;
  bit_writer_put(&job->bits, job->codes.lit_code[kEndOfBlockSymbol], job->codes.lit_length[kEndOfBlockSymbol]);
  return 0;
}

// The pre-pass: the symbols of every block, cut exactly as the block loop
// cuts them and from the same chain state, counted into one shared code.
unsigned write_shared_code_description(DeflateJob* job, unsigned block_size, unsigned blocks,
                                       bool row_groups) {
  uint32_t entries;
  if (!add_ok(blocks, 1u, &entries) || uint64_t(entries) > SIZE_MAX / sizeof(size_t)) return kErrAlloc;
  job->block_starts = entries <= kSmallBlockStarts ? job->block_starts_room
                                                   : static_cast<size_t*>(std::malloc(entries * sizeof(size_t)));
  if (!job->block_starts) return kErrAlloc;
  if (job->insize <= kSmallPackedEntries) job->packed = PackedSymbols{job->packed_room, 0, kSmallPackedEntries, true};
  SymbolCounts counts = {};
  for (unsigned i = 0; i < blocks; ++i) {
    job->block_starts[i] = job->packed.size;
    if (row_groups) reset_chains(job);
    unsigned start = i * block_size;
    unsigned end = job->insize - start < block_size ? job->insize : start + block_size;
    if (i + 1 == blocks) end = job->insize;
    job->symbols.size = 0;
    unsigned error = tokenize(job, start, end);
    if (error) return error;
    count_symbols(&counts, job->symbols.data, job->symbols.size);
    error = pack_symbols(&job->packed, job->symbols.data, job->symbols.size);
    if (error) return error;
  }
  job->block_starts[blocks] = job->packed.size;
  // The writing pass reads the packed copy only.
  u32vector_cleanup(&job->symbols);

  unsigned error = build_codes_from_counts(&counts, &job->codes, &job->desc);
  if (error) return error;
  write_code_description(&job->bits, &job->desc);
  if (job->codes.lit_length[kEndOfBlockSymbol] == 0) return kErrEndCodeLengthZero;
  return 0;
}

unsigned write_shared_code_block(DeflateJob* job, unsigned block, bool final) {
  bit_writer_put(&job->bits, final ? 1u : 0u, 1);
  bit_writer_put(&job->bits, 2u, 2);
  const size_t first = job->block_starts[block];
  write_packed_symbols(&job->bits, job->packed.data + first, job->block_starts[block + 1] - first, &job->codes);
  if (job->codes.lit_length[kEndOfBlockSymbol] == 0) return kErrEndCodeLengthZero;
  bit_writer_put(&job->bits, job->codes.lit_code[kEndOfBlockSymbol], job->codes.lit_length[kEndOfBlockSymbol]);
  return 0;
}

// Row-group block size and count. Whole scanlines: rows of ceil(W * B / 8)
// pixel bytes plus an equal share of whatever else the data holds per row
// (its filter-type bytes).
unsigned row_group_geometry(const DeflateOptions& o, unsigned insize, unsigned rows_per_group,
                            unsigned* block_size, unsigned* blocks) {
  const uint64_t w = o.width, h = o.height, bpp = o.bits_per_pixel;
  const uint64_t r = rows_per_group, size = insize;
  if (w == 0 || h == 0 || r == 0) return kErrZeroSize;
  if (bpp == 0) return kErrIllegalColorType;
  const uint64_t row_bytes = (w * bpp + 7) / 8;
  if (row_bytes > size || h * row_bytes > size) return kErrImageTooSmall;
  const uint64_t per_image_extra = size - h * row_bytes;
  const uint64_t s = r * row_bytes + r * per_image_extra / h;
  const uint64_t n = (size + s - 1) / s;
  // Both go into 16-bit halves of the row-group word.
  if (r > 65535 || n > 65535) return kErrSizeOverflow;
  *block_size = static_cast<unsigned>(s);
  *blocks = static_cast<unsigned>(n);
  return 0;
}

// A small stream gets its room behind what the vector holds in one exact
// reservation instead of the vector's 128 KiB step (none when the capacity
// is there already): the input, an eighth more for literals with long codes,
// a code description, per block its header bits and a group's padding (the
// conversions' one-code groups), and the zlib layer's checksum. Should it
// not suffice (own codes in every group), the vector grows as always.
unsigned small_stream_room(unsigned insize, unsigned blocks) {
  return insize + insize / 8 + blocks * 8u + 256u;
}

unsigned run_deflate(DeflateJob* job) {
  const LodePNGCompressSettings* settings = job->settings;
  DeflateOptions& o = job->options;
  daxo::Published& report = *o.report;
  ucvector* out = job->out;
  const unsigned insize = job->insize;
  if (settings->block_type > 2) return kErrEncoderBlockType;
  if (settings->block_type == 0) return write_stored_blocks(out, job->in, insize);

  // 0 cannot cut anything and is what an empty input leaves behind, so it
  // counts as one block like the "whole data" value. The length used is
  // published apart from the setting: stored back into it, it would become
  // the next call's request (a 1 x 1 image would split the next image into
  // 4-byte blocks).
  unsigned block_size = insize;
  if (settings->block_type == 2 && o.block_size != kNoBlockSize && o.block_size != 0 &&
      o.block_size < insize) {
    block_size = o.block_size;
  }
  unsigned blocks = block_size == 0 ? 1 : (insize - 1) / block_size + 1;
  report.ec_used_block_size.put(block_size);
  report.ec_block_num.put(blocks);

  job->alone = (o.container && o.multi_block) || blocks == 1;
  // An input short enough has every range tokenized alone and needs no chains.
  if (settings->lz77_enabled && !(job->alone && lz77_alone_fits(settings->window_size, insize))) {
    if (lz77_hash_chains_create_sized(&job->chains, settings->window_size, insize)) return kErrAlloc;
    job->have_chains = true;
  }
  report.ec_win_size.put(settings->window_size);

  if (!o.container) {
    o.multi_block = false;
    report.ec_multi_block.put(0);
  }
  if (!o.multi_block) {
    o.row_size = 0xFFFFFFFFu;
    report.ec_row_size.put(o.row_size);
  }
  const bool row_groups = o.container && o.multi_block;
  // Fixed codes need no description: with block type 1 the one-code switch
  // changes nothing in the stream.
  const bool shared = o.container && o.one_code && settings->block_type == 2;
  // Table entries and alignment count from the stream's first byte, which is
  // the start of the buffer for every caller that passes an empty one.
  const unsigned base = out->length;

  if (row_groups) {
    if (o.row_size > o.height) {
      o.row_size = o.height;
      report.ec_row_size.put(o.row_size);
    }
    unsigned error = row_group_geometry(o, insize, o.row_size, &block_size, &blocks);
    if (error) return error;
    report.ec_used_block_size.put(block_size);
    report.ec_block_num.put(blocks);
    uint32_t header_end;
    if (!mul_ok(blocks, 4u, &header_end) || !add_ok(header_end, 4u, &header_end) ||
        !add_ok(header_end, base, &header_end)) {
      return kErrAlloc;
    }
    uint32_t small_end;
    const bool small = insize <= kSmallStream && add_ok(header_end, small_stream_room(insize, blocks), &small_end);
    if (small ? !ucvector_reserve_exact(out, small_end) : !ucvector_reserve_more(out, header_end)) {
      return kErrAlloc;
    }
    store_u32_be(out->bytes + base, (o.row_size << 16) | blocks);
    std::memset(out->bytes + base + 4, 0, header_end - base - 4);
    out->length = header_end;
  }

  uint32_t small_end;
  if (insize <= kSmallStream && add_ok(base, small_stream_room(insize, blocks), &small_end) &&
      !ucvector_reserve_exact(out, small_end)) {
    return kErrAlloc;
  }

  bit_writer_init(&job->bits, out);
  if (shared) {
    reset_chains(job);
    unsigned error = write_shared_code_description(job, block_size, blocks, row_groups);
    if (error) return error;
  }

  for (unsigned i = 0; i < blocks; ++i) {
    if (row_groups) {
      if (!bit_writer_flush(&job->bits)) return kErrAlloc;
      unsigned position = out->length - base;
      uint32_t aligned, entry;
      if (!add_ok(position, 3u, &aligned)) return kErrSizeOverflow;
      aligned &= ~3u;
      if (!add_ok(aligned, 16u + o.palette_bytes, &entry)) return kErrSizeOverflow;
      store_u32_be(out->bytes + base + 4 + 4 * i, entry);
      if (!shared) reset_chains(job);
      while (out->length - base < aligned) {
        if (!ucvector_push_byte(out, 0)) return kErrAlloc;
      }
      bit_writer_init(&job->bits, out);
    }
    const unsigned start = i * block_size;
    const unsigned end = (i + 1 == blocks || insize - start < block_size) ? insize : start + block_size;
    const bool final = i + 1 == blocks;
    unsigned error;
    if (settings->block_type == 1) error = write_fixed_block(job, start, end, final);
    else if (shared) error = write_shared_code_block(job, i, final);
    else error = write_dynamic_block(job, start, end, final);
    if (error) return error;
  }
  return 0;
}

}  // namespace

}  // namespace daxo

using namespace daxo;

extern "C" {

unsigned lodepng_deflate(unsigned char** out, unsigned* outsize, const unsigned char* in,
                         unsigned insize, const LodePNGCompressSettings* settings) {
  daxo::SettingsLock lock;
  return deflate_with_options(out, outsize, in, insize, settings, deflate_options_from_settings());
}

unsigned deflate(unsigned char** out, unsigned* outsize, const unsigned char* in, unsigned insize,
                 const LodePNGCompressSettings* settings) {
  if (settings->deflate_hook) return settings->deflate_hook(out, outsize, in, insize, settings);
  return lodepng_deflate(out, outsize, in, insize, settings);
}

}  // extern "C"

unsigned daxo::deflate_into(ucvector* out, const unsigned char* in, unsigned insize,
                            const LodePNGCompressSettings* settings, const DeflateOptions& options) {
  daxo::PublishScope report(options.report);
  DeflateJob job;
  job.options = options;
  job.options.report = report.get();
  job.out = out;
  job.in = in;
  job.insize = insize;
  job.settings = settings;
  std::memset(&job.chains, 0, sizeof(job.chains));
  job.have_chains = false;
  job.alone = false;
  bit_writer_init(&job.bits, out);
  u32vector_init(&job.symbols);
  job.packed = PackedSymbols{nullptr, 0, 0, false};
  job.block_starts = nullptr;
  job.fixed_ready = false;

  unsigned error = run_deflate(&job);
  if (!bit_writer_flush(&job.bits) && !error) error = kErrAlloc;

  if (job.have_chains) lz77_hash_chains_release(&job.chains);
  u32vector_cleanup(&job.symbols);
  if (!job.packed.borrowed) std::free(job.packed.data);
  if (job.block_starts != job.block_starts_room) std::free(job.block_starts);
  return error;
}

unsigned daxo::deflate_with_options(unsigned char** out, unsigned* outsize, const unsigned char* in, unsigned insize,
                                    const LodePNGCompressSettings* settings, const DeflateOptions& options) {
  ucvector v;
  ucvector_wrap(&v, *out, *outsize);
  const unsigned error = deflate_into(&v, in, insize, settings, options);
  *out = v.bytes;
  *outsize = v.length;
  return error;
}
