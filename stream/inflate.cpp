// libdaxo - the inflater: RFC 1951 blocks, and the container's variants with
// row groups on 32-bit boundaries and one Huffman code shared by every block;
// its reference path and block loop. The packed tables are built in
// stream/inflate_tables.cpp, the fast symbol loops run in
// stream/inflate_fast.cpp.
//
// Everything a call works with, the shared code of the one-code variants
// included, lives in that call, so inflations on different threads share
// nothing but the process-wide settings and the fixed codes' tables, which
// the compiler makes and which never change. A call keeps its codes
// in storage of its own, sized for the largest packed table any complete
// code needs, so a block's tables cost no allocation.
//
// Two decoders share the work and must agree bit for bit:
//  - the reference path walks the decode tree one bit at a time over a bit
//    position that may run up to the end of the input. It is the definition
//    of every result, and it alone raises the end-of-input and bad-code
//    errors (10, 11, 18, 51, 52 ...).
//  - the fast path decodes a symbol only when all of its bits are real input
//    and its bytes fit the output (in its main loop, while a whole word of
//    input is left to refill from and the output has room for a longest
//    match plus the overshoot of word copies). It refills a word at a time,
//    a byte at a time in the last 8 bytes, looks the next symbol up before
//    the current match is copied, and decodes through packed tables
//    that give what the tree walk gives for every index: built from the
//    codes for complete codes, whose tree is exactly their trie, and by
//    walking the tree itself otherwise, so incomplete codes and every oddity
//    of the tree decode the same way. A symbol it does not handle (a bad
//    code, a distance too far back, a code deeper than its tables) it hands
//    back before consuming any of its bits, and the reference path takes it.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>

#include "base/byte_order.h"
#include "base/error_codes.h"
#include "base/settings_lock.h"
#include "base/ucvector.h"
#include "stream/deflate_constants.h"
#include "stream/hook_dispatch.h"
#include "stream/huffman.h"
#include "stream/inflate_internal.h"
#include "stream/inflate_tables.h"
#include "stream/inflater.h"
#include "stream/zlib.h"

namespace daxo {

namespace {

constexpr uint32_t kInvalidSymbol = 0xFFFFFFFFu;
// What a walk returns when the tree it needed could not be built (83).
constexpr uint32_t kNoMemory = 0xFFFFFFFEu;

// ---------------------------------------------------------------------------
// Reference path

uint32_t read_bit(Inflater& z) {
  const uint64_t byte = z.bp >> 3;
  const uint32_t bit = byte < z.size ? (z.in[byte] >> (z.bp & 7)) & 1u : 0u;
  ++z.bp;
  return bit;
}

// Callers have checked that the bits exist; past the end they read as 0.
// At most 16 bits, so one 32-bit load covers them wherever 4 bytes remain.
uint32_t peek_bits(const Inflater& z, unsigned count) {
  const uint64_t byte = z.bp >> 3;
  if (byte + 4 <= z.size) {
    return (load_le32(z.in + byte) >> (z.bp & 7)) & ((1u << count) - 1);
  }
  uint32_t value = 0;
  for (unsigned i = 0; i < count; ++i) {
    const uint64_t at = z.bp + i;
    const uint32_t bit = (at >> 3) < z.size ? (z.in[at >> 3] >> (at & 7)) & 1u : 0u;
    value |= bit << i;
  }
  return value;
}

uint32_t read_bits(Inflater& z, unsigned count) {
  const uint32_t value = peek_bits(z, count);
  z.bp += count;
  return value;
}

// Node numbers only grow along a path, so the walk ends within symbol_count steps.
// A complete code's tree is built here, on the first walk that needs it.
uint32_t decode_symbol(Code& code, Inflater& z) {
  const uint32_t count = code.count;
  if (code.deferred && !build_deferred_tree(code)) return kNoMemory;
  if (!code.tree || count == 0) return kInvalidSymbol;
  uint32_t node = 0;
  for (;;) {
    if (z.bp >= z.bit_length) return kInvalidSymbol;
    const uint32_t v = code.tree[2 * node + read_bit(z)];
    if (v < count) return v;
    node = v - count;
    if (node >= count) return kInvalidSymbol;
  }
}

unsigned invalid_symbol_error(const Inflater& z) { return z.bp > z.bit_length ? kErrNoEndCode : kErrCodeOutsideTree; }

// Grows ahead of need, doubling, so long outputs reallocate (and copy)
// rarely, but never beyond the call's output limit: a stream that inflates
// past what its caller can use stops there (91) instead of taking memory.
unsigned reserve_output(Inflater& z, uint64_t need) {
  if (need > 0xFFFFFFFFu) return kErrAlloc;
  if (need > z.max_output) return kErrDecompressedSize;
  if (z.out->capacity >= need) return 0;
  uint64_t ahead = need * 2;
  if (ahead > z.max_output) ahead = z.max_output;
  if (ahead > 0xFFFFFFFFu - 131072u) ahead = need;
  return ucvector_reserve_more(z.out, static_cast<uint32_t>(ahead)) ? 0 : kErrAlloc;
}

// One symbol (a literal, a whole match or the end code) on the reference path.
unsigned slow_symbol(Inflater& z, Code& litlen, Code& dist, bool* end) {
  const uint32_t s = decode_symbol(litlen, z);
  if (s == kNoMemory) return kErrAlloc;
  ucvector* out = z.out;
  if (s < kEndOfBlockSymbol) {
    if (const unsigned error = reserve_output(z, uint64_t{out->length} + 1)) return error;
    out->bytes[out->length++] = static_cast<unsigned char>(s);
    return 0;
  }
  if (s == kEndOfBlockSymbol) {
    *end = true;
    return 0;
  }
  if (s >= kLitLenCodes) return invalid_symbol_error(z);
  const unsigned length_extra = kLengthExtra[s - kFirstLengthSymbol];
  if (z.bp + length_extra > z.bit_length) return kErrExtraBitsPastInput;
  const uint32_t length = kLengthBase[s - kFirstLengthSymbol] + read_bits(z, length_extra);
  const uint32_t d = decode_symbol(dist, z);
  if (d == kNoMemory) return kErrAlloc;
  if (d == kInvalidSymbol) return invalid_symbol_error(z);
  if (d >= kDistanceCodes) return kErrBadDistanceCode;
  const unsigned distance_extra = kDistanceExtra[d];
  if (z.bp + distance_extra > z.bit_length) return kErrExtraBitsPastInput;
  const uint32_t distance = kDistanceBase[d] + read_bits(z, distance_extra);
  const uint32_t pos = out->length;
  if (distance > pos) return kErrPastInput;
  if (const unsigned error = reserve_output(z, uint64_t{pos} + length)) return error;
  copy_match(out->bytes, pos, distance, length);
  out->length = pos + length;
  return 0;
}

// ---------------------------------------------------------------------------
// Blocks

// Whether the block just begun is likely long: the input left is the cheap guess.
bool likely_long_block(const Inflater& z) {
  const uint64_t at = z.bp >> 3;
  return at < z.size && z.size - at >= 4096;
}

unsigned inflate_symbols(Inflater& z, Code& litlen, Code& dist) {
  for (;;) {
    if (fast_symbols(z, litlen, dist) == FastExit::kEndOfBlock) return 0;
    bool end = false;
    const unsigned error = slow_symbol(z, litlen, dist, &end);
    if (error) return error;
    if (end) return 0;
  }
}

// A call's stores: the block's two codes (the shared ones in the one-code
// variants) and the code-length code of a description.
struct CallCodes {
  SizedCodeStore<kLitLenTableSize, kLitLenSymbols> litlen{TableKind::kLitLen, kLitLenRootBits, kMaxCodeBits};
  SizedCodeStore<kDistanceTableSize, kDistanceSymbols> dist{TableKind::kDistance, kDistanceRootBits, kMaxCodeBits};
  SizedCodeStore<kCodeLengthTableSize, kCodeLengthCodes> code_lengths{TableKind::kCodeLength, kCodeLengthRootBits,
                                                                      kMaxCodeLengthBits};
};

// Room for a call's stores, made when its first description needs them: a
// call of fixed and stored blocks alone never touches their tens of KB.
class CallCodesSlot {
 public:
  CallCodesSlot() = default;
  ~CallCodesSlot() {
    if (codes_) codes_->~CallCodes();
  }
  CallCodesSlot(const CallCodesSlot&) = delete;
  CallCodesSlot& operator=(const CallCodesSlot&) = delete;
  CallCodes& get() {
    if (!codes_) codes_ = new (storage_) CallCodes;
    return *codes_;
  }

 private:
  alignas(CallCodes) unsigned char storage_[sizeof(CallCodes)];
  CallCodes* codes_ = nullptr;
};

// The description is read into the stores' lengths; the two codes are then
// ready for the block's symbols (their packed tables too on the fast path).
// While 8 bytes of input remain, one load holds at least 57 bits: all 19
// lengths of the code-length code (57 bits), or a symbol of that code (at
// most 7 bits) with its run bits (at most 7); nearer the end every field is
// read with its own check.
unsigned read_code_description(CallCodes& codes, Inflater& z) {
  CodeStore& litlen = codes.litlen;
  CodeStore& dist = codes.dist;
  CodeStore& code_store = codes.code_lengths;
  const uint64_t B = z.bit_length;
  if (z.bp + 14 > B) return kErrDynamicHeaderPastInput;
  const uint32_t hlit = read_bits(z, 5) + kFirstLengthSymbol;
  const uint32_t hdist = read_bits(z, 5) + 1;
  const uint32_t hclen = read_bits(z, 4) + 4;
  if (z.bp + 3 * hclen > B) return kErrCodeLengthsPastInput;

  const unsigned char* const in = z.in;
  const size_t size = z.size;
  auto window_at = [in](uint64_t bp) { return load_le64(in + (bp >> 3)) >> (bp & 7); };
  unsigned* code_lengths = code_store.lengths;
  std::memset(code_lengths, 0, kCodeLengthCodes * sizeof(unsigned));
  if ((z.bp >> 3) + 8 <= size) {
    const uint64_t fields = window_at(z.bp);
    for (uint32_t i = 0; i < hclen; ++i) code_lengths[kCodeLengthOrder[i]] = (fields >> (3 * i)) & 7;
    z.bp += 3 * hclen;
  } else {
    for (uint32_t i = 0; i < hclen; ++i) code_lengths[kCodeLengthOrder[i]] = read_bits(z, 3);
  }
  unsigned error = prepare_code(code_store, kCodeLengthCodes);
  if (!error && z.fast) fill_fast_table(code_store, false);
  Code& code_table = code_store.code;
  const uint32_t* code_fast = code_table.fast;
  const unsigned code_root = code_table.root_bits;
  const uint32_t code_mask = (1u << code_root) - 1;

  // Both codes' lengths in one run, as they are sent; the distance part
  // moves to its own store once the run is complete. Each symbol also goes
  // straight into its store's row for its length, in order, which is the
  // canonical order the table builder takes. The run starts all zeros (one
  // store of fixed size), so runs of zeros only move on.
  unsigned* lengths = litlen.lengths;
  static_assert(sizeof litlen.lengths == (kLitLenSymbols + kDistanceSymbols) * sizeof(unsigned),
                "the run's storage holds both codes");
  std::memset(lengths, 0, sizeof litlen.lengths);
  const uint32_t total = hlit + hdist;
  // Counts of each length, literal/length code in [0], distance code in [1].
  uint32_t counts[2][kFastCodeBits + 1] = {};
  uint16_t* const lit_rows = codes.litlen.sorted;
  uint16_t* const dist_rows = codes.dist.sorted;
  auto put = [&](uint32_t at, uint32_t length) {
    lengths[at] = length;
    if (at < hlit) {
      lit_rows[length * kLitLenSymbols + counts[0][length]++] = static_cast<uint16_t>(at);
    } else {
      dist_rows[length * kDistanceSymbols + counts[1][length]++] = static_cast<uint16_t>(at - hlit);
    }
  };
  uint32_t i = 0;
  // One symbol read with a check on every field, at z.bp: a length is
  // stored (repeat stays 0), a run is described, or its error returned.
  auto careful_symbol = [&](uint32_t& repeat, uint32_t& value, unsigned& overrun) -> unsigned {
    const uint32_t e = code_fast && z.bp + code_root <= B ? code_fast[peek_bits(z, code_root)] : kSlow;
    uint32_t symbol;
    if (e & kLiteral) {
      z.bp += e & 15;
      symbol = e >> 16;
    } else {
      symbol = decode_symbol(code_table, z);
      if (symbol == kNoMemory) return kErrAlloc;
    }
    if (symbol <= 15) {
      put(i++, symbol);
      return 0;
    }
    if (symbol == 16) {
      if (i == 0) return kErrRepeatWithoutValue;
      if (z.bp + 2 > B) return kErrCodeLengthsPastInput;
      repeat = 3 + read_bits(z, 2);
      value = lengths[i - 1];
      overrun = kErrCopyRunPastEnd;
    } else if (symbol == 17) {
      if (z.bp + 3 > B) return kErrCodeLengthsPastInput;
      repeat = 3 + read_bits(z, 3);
      overrun = kErrShortZeroRunPastEnd;
    } else if (symbol == 18) {
      if (z.bp + 7 > B) return kErrCodeLengthsPastInput;
      repeat = 11 + read_bits(z, 7);
      overrun = kErrLongZeroRunPastEnd;
    } else {
      return symbol == kInvalidSymbol ? invalid_symbol_error(z) : kErrBadCodeLengthSymbol;
    }
    return 0;
  };
  // A run of `repeat` copies of `value` from i on.
  auto run = [&](uint32_t repeat, uint32_t value, unsigned overrun) -> unsigned {
    // A run past the end fails whatever it would have written.
    if (repeat > total - i) return overrun;
    const uint32_t end = i + repeat;
    if (value) {
      for (; i < end; ++i) put(i, value);
      return 0;
    }
    // Zeros need no row and are already in place; their count is unused.
    i = end;
    return 0;
  };

  // While a word of input is left to refill from, the symbols come from a
  // bit buffer holding at least the 14 bits a symbol and its run bits take,
  // all of them real input; the first symbol the table does not resolve,
  // and everything near the end of the input, take the careful path.
  if (!error && code_fast && (z.bp >> 3) + 8 <= size) {
    size_t ip = static_cast<size_t>(z.bp >> 3);
    uint64_t buf = 0;
    unsigned count = 0;
    auto refill = [&] {
      buf |= load_le64(in + ip) << count;
      ip += (63 - count) >> 3;
      count |= 56;
    };
    auto consume = [&](unsigned bits) {
      buf >>= bits;
      count -= bits;
    };
    refill();
    consume(static_cast<unsigned>(z.bp & 7));
    // The literal/length part, then the distance part, each with its own
    // rows, so that a single length needs no test of which part it is in; a
    // run may cross from one part into the other.
    auto part = [&](uint32_t limit, uint16_t* rows, uint32_t stride, uint32_t* part_counts, uint32_t first) {
      while (i < limit) {
        if (count < 2 * kMaxCodeLengthBits) {
          if (ip + 8 > size) return false;
          refill();
        }
        const uint32_t e = code_fast[buf & code_mask];
        if (!(e & kLiteral)) return false;
        const unsigned used = e & 15;
        const uint32_t s = e >> 16;
        if (s <= 15) {
          lengths[i] = s;
          rows[s * stride + part_counts[s]++] = static_cast<uint16_t>(i - first);
          ++i;
          consume(used);
          continue;
        }
        const uint32_t extra = static_cast<uint32_t>(buf >> used);
        if (s == 16) {
          if (i == 0) {
            error = kErrRepeatWithoutValue;
            return false;
          }
          consume(used + 2);
          error = run(3 + (extra & 3), lengths[i - 1], kErrCopyRunPastEnd);
        } else if (s == 17) {
          consume(used + 3);
          error = run(3 + (extra & 7), 0, kErrShortZeroRunPastEnd);
        } else {
          consume(used + 7);
          error = run(11 + (extra & 127), 0, kErrLongZeroRunPastEnd);
        }
        if (error) return false;
      }
      return true;
    };
    if (part(hlit, lit_rows, kLitLenSymbols, counts[0], 0)) part(total, dist_rows, kDistanceSymbols, counts[1], hlit);
    z.bp = uint64_t(ip) * 8 - count;
  }
  while (!error && i < total) {
    uint32_t repeat = 0, value = 0;
    unsigned overrun = 0;
    error = careful_symbol(repeat, value, overrun);
    if (!error && repeat) error = run(repeat, value, overrun);
  }
  if (error) return error;
  // Past the run everything is still zero, so both moves have fixed sizes
  // (hlit is at most 288, and the run's storage holds 288 + 32).
  std::memcpy(dist.lengths, lengths + hlit, kDistanceSymbols * sizeof(unsigned));
  std::memset(lengths + hlit, 0, kDistanceSymbols * sizeof(unsigned));
  if (lengths[kEndOfBlockSymbol] == 0) return kErrEndCodeLengthZero;
  error = prepare_code(litlen, kLitLenSymbols, counts[0]);
  if (!error) error = prepare_code(dist, kDistanceSymbols, counts[1]);
  const bool long_block = likely_long_block(z);
  if (!error && z.fast) {
    fill_fast_table(litlen, long_block);
    fill_fast_table(dist, long_block);
  }
  return error;
}

// A stored block needs a byte of input after its LEN and NLEN: one whose
// LEN and NLEN are the input's last 4 bytes is refused with 52, even with
// LEN 0. Raw deflate data that ends in an empty stored block (01 00 00 FF FF
// alone) is therefore refused here, although it is valid; in a zlib or
// container stream the Adler-32 follows the data, so such a block reads.
unsigned inflate_stored_block(Inflater& z) {
  z.bp = (z.bp + 7) & ~uint64_t(7);
  const uint64_t p = z.bp >> 3;
  if (p + 4 >= z.size) return kErrPastInput;
  const unsigned char* h = z.in + p;
  const uint32_t len = h[0] | uint32_t(h[1]) << 8;
  const uint32_t nlen = h[2] | uint32_t(h[3]) << 8;
  if (len + nlen != 65535) return kErrStoredLengthMismatch;
  ucvector* out = z.out;
  // Room first, so a failed allocation is still 83; the length grows only
  // with bytes actually copied, so a cut-off block never exposes
  // uninitialised output.
  if (const unsigned error = reserve_output(z, uint64_t{out->length} + len)) return error;
  if (p + 4 + len > z.size) return kErrStoredPastInput;
  if (len) std::memcpy(out->bytes + out->length, h + 4, len);
  out->length += len;
  z.bp = (p + 4 + len) * 8;
  return 0;
}

unsigned inflate_coded_block(Inflater& z, uint32_t btype, CallCodesSlot& slot) {
  if (btype == 1) {
    const FixedTables& f = fixed_tables();
    Code litlen{z.fast ? f.litlen_fast : nullptr, kLitLenRootBits, f.litlen_tree, kLitLenSymbols, nullptr};
    Code dist{z.fast ? f.dist_fast : nullptr, kDistanceRootBits, f.dist_tree, kDistanceSymbols, nullptr};
    return inflate_symbols(z, litlen, dist);
  }
  CallCodes& codes = slot.get();
  const unsigned error = read_code_description(codes, z);
  if (error) return error;
  return inflate_symbols(z, codes.litlen.code, codes.dist.code);
}

void round_to_word(Inflater& z) { z.bp = (z.bp + 31) & ~uint64_t(31); }

// The one code of the one-code variants is read once per call, before the
// first block, into the call's stores, and every coded block decodes with it.
unsigned inflate_blocks(Inflater& z, CallCodesSlot& slot, const InflateOptions& options, daxo::Published& report) {
  const bool shared = options.container && options.one_code;
  const bool groups = options.container && options.multi_block;
  if (shared) {
    const unsigned error = read_code_description(slot.get(), z);
    if (error) return error;
    if (options.multi_block) round_to_word(z);
  }
  report.dc_block_num.put(0);
  uint32_t largest = 0;
  report.dc_block_size.put(largest);

  unsigned error = 0;
  for (bool final = false; !final;) {
    if (z.bp + 2 >= z.bit_length) { error = kErrPastInput; break; }
    final = read_bit(z) != 0;
    const uint32_t btype = read_bits(z, 2);
    if (btype == 3) { error = kErrBadBlockType; break; }
    const uint32_t start = z.out->length;
    if (btype == 0) error = inflate_stored_block(z);
    else if (shared) error = inflate_symbols(z, slot.get().litlen.code, slot.get().dist.code);
    else error = inflate_coded_block(z, btype, slot);
    const uint32_t produced = z.out->length - start;
    if (produced > largest) report.dc_block_size.put(largest = produced);
    if (groups) round_to_word(z);
    if (error) break;
    if (groups && options.line_block != 0xFFFFFFFFu) break;
  }
  return error;
}

}  // namespace

InflateOptions inflate_options_from_settings() {
  InflateOptions options;
  options.container = self_png_dc != 0;
  options.one_code = self_png_dcOneHuffcode != 0;
  options.multi_block = self_png_dcMultiBlock != 0;
  options.line_block = self_png_dcIndicatedLineBlock;
  return options;
}

const uint32_t* inflate_fixed_litlen_tree() { return fixed_tables().litlen_tree; }
const uint32_t* inflate_fixed_distance_tree() { return fixed_tables().dist_tree; }

unsigned inflate_with_options(unsigned char** out, unsigned* outsize, const unsigned char* in, unsigned insize,
                              const InflateOptions& options) {
  ucvector v;
  ucvector_wrap(&v, *out, *out ? *outsize : 0);
  v.length = 0;
  Inflater z{in, in ? insize : 0u, uint64_t(in ? insize : 0u) * 8, 0, &v, options.fast_path,
              options.cpu_specific_loops, options.max_output};
  unsigned error = 0;
  // Without a buffer from the caller: image data inflates to about four
  // times its size, and room for that up front saves the early
  // reallocations. A caller's buffer is used as it is until it is full.
  if (v.capacity == 0 && z.size <= 0x3FFFFFFFu) {
    uint32_t hint = static_cast<uint32_t>(z.size) * 4u;
    if (hint > z.max_output) hint = z.max_output;
    if (hint && !ucvector_reserve_more(&v, hint)) error = kErrAlloc;
  }
  if (!error) {
    CallCodesSlot codes;
    if (options.report) {
      error = inflate_blocks(z, codes, options, *options.report);
    } else {
      // The call is the run's entry point: its own report, published as it ends.
      daxo::PublishScope report(nullptr);
      error = inflate_blocks(z, codes, options, *report.get());
    }
  }
  *out = v.bytes;
  *outsize = v.length;
  return error;
}

}  // namespace daxo

using namespace daxo;

extern "C" {

unsigned lodepng_inflate(unsigned char** out, unsigned* outsize, const unsigned char* in,
                         unsigned insize, const LodePNGDecompressSettings* settings) {
  daxo::SettingsLock lock;
  (void)settings;
  return inflate_with_options(out, outsize, in, insize, inflate_options_from_settings());
}

unsigned inflate(unsigned char** out, unsigned* outsize, const unsigned char* in, unsigned insize,
                 const LodePNGDecompressSettings* settings) {
  if (settings && settings->inflate_hook) {
    return settings->inflate_hook(out, outsize, in, insize, settings);
  }
  return lodepng_inflate(out, outsize, in, insize, settings);
}

}  // extern "C"
