// libdaxo - scanline filtering: the encoder's pixels become the uncompressed
// scanline data, each row led by the filter type chosen for it.
//
// Design: the minimum-sum, entropy and brute-force strategies all need the
// five candidate rows; one fused pass per row produces them together with the
// minimum-sum scores, with the filter unit (distance to the left neighbour)
// as a compile-time constant for the units real color modes have. Only five
// row-sized buffers live for the whole image. The container's row groups make
// the first row of every group filter as if it were the image's first row,
// so each group reconstructs on its own.
#include "codec/filters.h"

#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include "base/checked_math.h"
#include "base/error_codes.h"
#include "base/settings_lock.h"
#include "codec/adam7.h"
#include "codec/encode_options.h"
#include "codec/encoder.h"
#include "codec/paeth.h"
#include "stream/zlib.h"

namespace daxo {

namespace {

// Empty rows may come with null pointers, which memcpy does not accept.
inline void copy_bytes(void* dst, const void* src, size_t n) {
  if (n) memcpy(dst, src, n);
}

// Minimum-sum weight of a filtered byte: b below 128, else 255 - b (not
// 256 - b). Both cases are min(b, 255 - b), a form that vectorises.
inline uint32_t signed_weight(unsigned char b) {
  const unsigned char flipped = static_cast<unsigned char>(255 - b);
  return b < flipped ? b : flipped;
}

// Fills cand[0..4] with the five filtered versions of `row` and sets sums[]
// to the minimum-sum score of each. kUnit 0 means the unit is only known at
// run time. Without a previous row the row above counts as zeros.
//
// Each byte is scored as it is filtered. The scores gather in 16-bit lanes
// over chunks of 256 bytes (256 * 255 fits) and fold into the 32-bit sums
// between chunks, so the totals wrap exactly as 32-bit sums always did; the
// Paeth distances (at most 510 in size) also fit 16-bit lanes.
template <size_t kUnit>
void filter_all_types(unsigned char* const cand[5], uint32_t sums[5], const unsigned char* __restrict row,
                      const unsigned char* __restrict prev, size_t length, size_t unit_at_runtime) {
  // The candidates are distinct rows (ours, or the output row) and never
  // overlap the image: saying so lets the compiler vectorise without alias
  // checks.
  const size_t unit = kUnit ? kUnit : unit_at_runtime;
  unsigned char* __restrict c0 = cand[0];
  unsigned char* __restrict c1 = cand[1];
  unsigned char* __restrict c2 = cand[2];
  unsigned char* __restrict c3 = cand[3];
  unsigned char* __restrict c4 = cand[4];
  uint32_t s0 = 0, s1 = 0, s2 = 0, s3 = 0, s4 = 0;
  const size_t head = unit < length ? unit : length;
  if (prev) {
    for (size_t i = 0; i < head; ++i) {
      // a = c = 0: Sub is the row, Paeth predicts b.
      const unsigned char x = row[i], b = prev[i];
      c0[i] = x;
      c1[i] = x;
      c2[i] = static_cast<unsigned char>(x - b);
      c3[i] = static_cast<unsigned char>(x - (b >> 1));
      c4[i] = static_cast<unsigned char>(x - b);
      s0 += c0[i];
      s1 += signed_weight(c1[i]);
      s2 += signed_weight(c2[i]);
      s3 += signed_weight(c3[i]);
      s4 += signed_weight(c4[i]);
    }
    for (size_t start = head; start < length;) {
      const size_t stop = length - start > 256 ? start + 256 : length;
      uint16_t t0 = 0, t1 = 0, t2 = 0, t3 = 0, t4 = 0;
      for (size_t i = start; i < stop; ++i) {
        const unsigned char x = row[i], a = row[i - unit], b = prev[i], c = prev[i - unit];
        const unsigned char f1 = static_cast<unsigned char>(x - a);
        const unsigned char f2 = static_cast<unsigned char>(x - b);
        const unsigned char f3 = static_cast<unsigned char>(x - ((a + b) >> 1));
        // The predictor with the standard tie order (a, then b, then c).
        const int16_t pa = static_cast<int16_t>(b > c ? b - c : c - b);
        const int16_t pb = static_cast<int16_t>(a > c ? a - c : c - a);
        const int16_t sum = static_cast<int16_t>(a + b - c - c);
        const int16_t pc = static_cast<int16_t>(sum < 0 ? -sum : sum);
        const unsigned char ab = pb < pa ? b : a;
        const int16_t pab = pb < pa ? pb : pa;
        const unsigned char f4 = static_cast<unsigned char>(x - (pc < pab ? c : ab));
        c0[i] = x;
        c1[i] = f1;
        c2[i] = f2;
        c3[i] = f3;
        c4[i] = f4;
        t0 = static_cast<uint16_t>(t0 + x);
        t1 = static_cast<uint16_t>(t1 + signed_weight(f1));
        t2 = static_cast<uint16_t>(t2 + signed_weight(f2));
        t3 = static_cast<uint16_t>(t3 + signed_weight(f3));
        t4 = static_cast<uint16_t>(t4 + signed_weight(f4));
      }
      s0 += t0;
      s1 += t1;
      s2 += t2;
      s3 += t3;
      s4 += t4;
      start = stop;
    }
  } else {
    for (size_t i = 0; i < head; ++i) {
      c0[i] = c1[i] = c2[i] = c3[i] = c4[i] = row[i];
      s0 += row[i];
      const uint32_t w = signed_weight(row[i]);
      s1 += w;
      s2 += w;
      s3 += w;
      s4 += w;
    }
    for (size_t start = head; start < length;) {
      const size_t stop = length - start > 256 ? start + 256 : length;
      uint16_t t0 = 0, t1 = 0, t2 = 0, t3 = 0;
      for (size_t i = start; i < stop; ++i) {
        // b = c = 0: Up is the row, Paeth predicts a.
        const unsigned char x = row[i], a = row[i - unit];
        const unsigned char f1 = static_cast<unsigned char>(x - a);
        const unsigned char f3 = static_cast<unsigned char>(x - (a >> 1));
        c0[i] = x;
        c1[i] = f1;
        c2[i] = x;
        c3[i] = f3;
        c4[i] = f1;
        t0 = static_cast<uint16_t>(t0 + x);
        t1 = static_cast<uint16_t>(t1 + signed_weight(f1));
        t2 = static_cast<uint16_t>(t2 + signed_weight(x));
        t3 = static_cast<uint16_t>(t3 + signed_weight(f3));
      }
      s0 += t0;
      s1 += t1;
      s2 += t2;
      s3 += t3;
      s4 += t1;
      start = stop;
    }
  }
  sums[0] = s0;
  sums[1] = s1;
  sums[2] = s2;
  sums[3] = s3;
  sums[4] = s4;
}

using FilterAllFn = void (*)(unsigned char* const[5], uint32_t[5], const unsigned char*,
                             const unsigned char*, size_t, size_t);

FilterAllFn pick_filter_all(size_t unit) {
  switch (unit) {
    case 1: return filter_all_types<1>;
    case 2: return filter_all_types<2>;
    case 3: return filter_all_types<3>;
    case 4: return filter_all_types<4>;
    case 6: return filter_all_types<6>;
    case 8: return filter_all_types<8>;
    default: return filter_all_types<0>;
  }
}

}  // namespace

// The entropy score decides between filter types by comparing floats, so its
// rounding is part of the output: no fused multiply-add may change it.
#if defined(__clang__)
#pragma STDC FP_CONTRACT OFF
#elif defined(__GNUC__)
#pragma GCC push_options
#pragma GCC optimize("fp-contract=off")
#endif

float approx_log2(float f) {
  // An infinite argument would never shrink below 32.
  if (!(f <= 3.4028235e38f)) return f;
  float r = 0;
  while (f > 32) {
    r += 4;
    f /= 16;
  }
  while (f > 2) {
    r += 1;
    f /= 2;
  }
  return r + 1.442695f * (f * f * f / 3 - 3 * f * f / 2 + 3 * f - 1.83333f);
}

namespace {

// The filter type itself counts as one more byte: it is stored with the row.
float entropy_score(const unsigned char* cand, size_t length, unsigned char type) {
  uint32_t count[256] = {0};
  for (size_t i = 0; i < length; ++i) ++count[cand[i]];
  ++count[type];
  const float total = static_cast<float>(static_cast<uint32_t>(length + 1));
  float sum = 0;
  for (unsigned v = 0; v < 256; ++v) {
    if (count[v] == 0) continue;
    const float p = static_cast<float>(count[v]) / total;
    sum += approx_log2(1 / p) * p;
  }
  return sum;
}

}  // namespace

#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC pop_options
#endif

void filter_one_row(unsigned char* out, const unsigned char* scanline, const unsigned char* prevline,
                    size_t length, size_t bytewidth, unsigned char filter_type) {
  const size_t head = bytewidth < length ? bytewidth : length;
  switch (filter_type) {
    case 0:
      copy_bytes(out, scanline, length);
      break;
    case 1:
      copy_bytes(out, scanline, head);
      for (size_t i = head; i < length; ++i) out[i] = static_cast<unsigned char>(scanline[i] - scanline[i - bytewidth]);
      break;
    case 2:
      if (prevline) {
        for (size_t i = 0; i < length; ++i) out[i] = static_cast<unsigned char>(scanline[i] - prevline[i]);
      } else {
        copy_bytes(out, scanline, length);
      }
      break;
    case 3:
      if (prevline) {
        for (size_t i = 0; i < head; ++i) out[i] = static_cast<unsigned char>(scanline[i] - (prevline[i] >> 1));
        for (size_t i = head; i < length; ++i)
          out[i] = static_cast<unsigned char>(scanline[i] - ((scanline[i - bytewidth] + prevline[i]) >> 1));
      } else {
        copy_bytes(out, scanline, head);
        for (size_t i = head; i < length; ++i)
          out[i] = static_cast<unsigned char>(scanline[i] - (scanline[i - bytewidth] >> 1));
      }
      break;
    case 4:
      if (prevline) {
        for (size_t i = 0; i < head; ++i) out[i] = static_cast<unsigned char>(scanline[i] - prevline[i]);
        for (size_t i = head; i < length; ++i)
          out[i] = static_cast<unsigned char>(
              scanline[i] - paeth_choice(scanline[i - bytewidth], prevline[i], prevline[i - bytewidth]));
      } else {
        copy_bytes(out, scanline, head);
        for (size_t i = head; i < length; ++i) out[i] = static_cast<unsigned char>(scanline[i] - scanline[i - bytewidth]);
      }
      break;
    default:
      break;
  }
}

unsigned filter_scanlines(unsigned char* out, const unsigned char* in, unsigned w, unsigned h,
                          const LodePNGColorMode* mode, const LodePNGEncoderSettings* settings,
                          uint32_t group, const EncodeOptions& options) {
  const unsigned bpp = lodepng_get_bpp(mode);
  if (bpp == 0) return kErrIllegalColorType;
  unsigned strategy = settings->filter_strategy;
  if (settings->no_filter_for_palette && (mode->color_type == LCT_PALETTE || mode->bit_depth < 8)) strategy = 0;
  if (strategy > 4) return kErrFilterStrategy;

  const uint64_t linebytes64 = (uint64_t{w} * bpp + 7) / 8;
  if (!fits_u32(uint64_t{h} * (linebytes64 + 1))) return kErrSizeOverflow;
  const size_t linebytes = static_cast<size_t>(linebytes64);
  const size_t unit = (bpp + 7) / 8;

  if (strategy == 4) {
    // A missing table or a type the format does not have would produce
    // scanlines no decoder accepts; refuse before writing anything.
    if (!settings->given_filter_types && h != 0) return kErrFilterStrategy;
    for (unsigned y = 0; y < h; ++y) {
      if (settings->given_filter_types[y] > 4) return kErrFilterStrategy;
    }
  }

  // Candidates for strategies 1-3: one block holding the five rows.
  unsigned char* block = nullptr;
  unsigned char* cand[5] = {nullptr, nullptr, nullptr, nullptr, nullptr};
  if (strategy >= 1 && strategy <= 3) {
    if (linebytes > SIZE_MAX / 5) return kErrAlloc;
    block = static_cast<unsigned char*>(malloc(linebytes ? 5 * linebytes : 1));
    if (!block) return kErrAlloc;
    for (int t = 0; t < 5; ++t) cand[t] = block + t * linebytes;
  }
  const FilterAllFn filter_all = pick_filter_all(unit);

  LodePNGCompressSettings trial = settings->deflate_settings;
  trial.block_type = 1;
  trial.zlib_hook = nullptr;
  trial.deflate_hook = nullptr;

  // The winner tends to repeat from row to row: the previous row's winner is
  // filtered straight into the output row, and only a different winner is
  // copied there.
  unsigned char guess = 0;
  unsigned error = 0;
  for (uint64_t y = 0; y < h && !error; ++y) {
    const unsigned char* row = in + y * linebytes;
    const unsigned char* prev = (y == 0 || (group != 0 && y % group == 0)) ? nullptr : row - linebytes;
    unsigned char* dst = out + y * (linebytes + 1);
    switch (strategy) {
      case 0:
        dst[0] = 0;
        copy_bytes(dst + 1, row, linebytes);
        break;
      case 4: {
        const unsigned char type = settings->given_filter_types[y];
        dst[0] = type;
        filter_one_row(dst + 1, row, prev, linebytes, unit, type);
        break;
      }
      default: {
        uint32_t sums[5];
        unsigned char* rows[5] = {cand[0], cand[1], cand[2], cand[3], cand[4]};
        rows[guess] = dst + 1;
        filter_all(rows, sums, row, prev, linebytes, unit);
        unsigned char best = 0;
        if (strategy == 1) {
          for (unsigned char t = 1; t < 5; ++t) {
            if (sums[t] < sums[best]) best = t;
          }
        } else if (strategy == 2) {
          float best_score = entropy_score(rows[0], linebytes, 0);
          for (unsigned char t = 1; t < 5; ++t) {
            const float s = entropy_score(rows[t], linebytes, t);
            if (s < best_score) {
              best_score = s;
              best = t;
            }
          }
        } else {
          unsigned best_size = 0;
          for (unsigned char t = 0; t < 5 && !error; ++t) {
            unsigned char* zdata = nullptr;
            unsigned zsize = 0;
            error = zlib_compress_with_options(&zdata, &zsize, rows[t], static_cast<unsigned>(linebytes), &trial,
                                               options.deflate_now());
            free(zdata);
            if (!error && (t == 0 || zsize < best_size)) {
              best_size = zsize;
              best = t;
            }
          }
        }
        dst[0] = best;
        if (best != guess) copy_bytes(dst + 1, rows[best], linebytes);
        guess = best;
        break;
      }
    }
  }
  free(block);
  return error;
}

}  // namespace daxo

using namespace daxo;

unsigned preProcessScanlines(unsigned char** out, unsigned* outsize, const unsigned char* in, unsigned w,
                             unsigned h, const LodePNGInfo* info_png, const LodePNGEncoderSettings* settings) {
  daxo::SettingsLock lock;
  return daxo::filter_image(out, outsize, in, w, h, info_png, settings, encode_options_from_settings());
}

unsigned daxo::filter_image(unsigned char** out, unsigned* outsize, const unsigned char* in, unsigned w,
                            unsigned h, const LodePNGInfo* info_png, const LodePNGEncoderSettings* settings,
                            const EncodeOptions& given) {
  // The brute-force strategy's trial compressions record what the writer
  // settles on (the row size among it), and each trial follows the record.
  CodecReportScope report(given.report);
  EncodeOptions options = given;
  options.report = report.get();
  const uint32_t group = options.group_rows();
  *out = nullptr;
  *outsize = 0;
  const unsigned bpp = lodepng_get_bpp(&info_png->color_mode);
  if (bpp == 0) return kErrIllegalColorType;

  if (info_png->interlace_method != 1) {
    const uint64_t linebytes = (uint64_t{w} * bpp + 7) / 8;
    const uint64_t total = uint64_t{h} * (linebytes + 1);
    if (!fits_u32(total)) return kErrSizeOverflow;
    *outsize = static_cast<unsigned>(total);
    *out = static_cast<unsigned char*>(malloc(total));
    if (!*out && total != 0) return kErrAlloc;

    if (options.rows_filterless()) {
      // Rows stored as they are. With sub-byte rows that end inside a byte the
      // packed buffer is shorter than h rows of whole bytes; it is copied as
      // far as it goes and the rest is zero, so nothing past it is read.
      const uint64_t plain = uint64_t{h} * linebytes;
      const uint64_t pixels = uint64_t{w} * h;
      const uint64_t packed = (pixels / 8) * bpp + ((pixels % 8) * bpp + 7) / 8;
      const uint64_t copy = packed < plain ? packed : plain;
      copy_bytes(*out, in, copy);
      if (plain > copy) memset(*out + copy, 0, plain - copy);
      *outsize = static_cast<unsigned>(plain);
      return 0;
    }
    if (bpp < 8 && (uint64_t{w} * bpp) % 8 != 0) {
      unsigned char* padded = static_cast<unsigned char*>(malloc(h ? h * linebytes : 1));
      if (!padded) return kErrAlloc;
      add_row_padding(padded, in, linebytes * 8, uint64_t{w} * bpp, h);
      const unsigned error = filter_scanlines(*out, padded, w, h, &info_png->color_mode, settings, group, options);
      free(padded);
      return error;
    }
    return filter_scanlines(*out, in, w, h, &info_png->color_mode, settings, group, options);
  }

  unsigned passw[7], passh[7], filter_passstart[8], padded_passstart[8], passstart[8];
  if (!adam7_pass_geometry(passw, passh, filter_passstart, padded_passstart, passstart, w, h, bpp))
    return kErrSizeOverflow;
  *outsize = filter_passstart[7];
  *out = static_cast<unsigned char*>(malloc(filter_passstart[7]));
  if (!*out && filter_passstart[7] != 0) return kErrAlloc;
  // Zeroed: sub-byte passes are written bit by bit and the last byte of a
  // pass may keep bits that no pixel sets.
  unsigned char* passes = static_cast<unsigned char*>(malloc(passstart[7] ? passstart[7] : 1));
  if (!passes) return kErrAlloc;
  if (passstart[7]) memset(passes, 0, passstart[7]);
  interlace_adam7(passes, in, w, h, bpp);

  unsigned error = 0;
  for (int i = 0; i < 7 && !error; ++i) {
    if (passh[i] == 0) continue;
    unsigned char* dst = *out + filter_passstart[i];
    if (bpp < 8) {
      const size_t padded_size = padded_passstart[i + 1] - padded_passstart[i];
      unsigned char* padded = static_cast<unsigned char*>(malloc(padded_size));
      if (!padded) {
        error = kErrAlloc;
        break;
      }
      const uint64_t linebytes = (uint64_t{passw[i]} * bpp + 7) / 8;
      add_row_padding(padded, passes + passstart[i], linebytes * 8, uint64_t{passw[i]} * bpp, passh[i]);
      error = filter_scanlines(dst, padded, passw[i], passh[i], &info_png->color_mode, settings, group, options);
      free(padded);
    } else {
      error = filter_scanlines(dst, passes + passstart[i], passw[i], passh[i], &info_png->color_mode,
                               settings, group, options);
    }
  }
  free(passes);
  return error;
}
