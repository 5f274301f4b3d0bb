// libdaxo - the values one run of an engine leaves in the process-wide
// variables, gathered in the call instead of being written as it goes.
//
// Every engine (inflate, deflate, the pixel converter, the decoder and the
// encoder) is handed a Published record and records into it each value it
// would otherwise store into an exported variable: which one, and its last
// value. The run itself never writes a process-wide variable. Whoever owns
// the record decides when the values become visible: an exported entry point
// publishes them once, under the settings lock, just before it returns on
// every path; a conversion that runs without the lock publishes them at its
// end. Publishing writes exactly the variables the run touched, so a caller
// reading them afterwards sees what a run that wrote them as it went left.
//
// A value recorded twice keeps the later one. g_palette is written in
// prefixes (the first n entries), so the record keeps a copy of the whole
// block and the longest prefix written; publishing copies that prefix.
#ifndef DAXO_BASE_PUBLISHED_H
#define DAXO_BASE_PUBLISHED_H

#include <stdint.h>
#include <string.h>

namespace daxo {

template <class T>
struct Pending {
  T value{};
  bool set = false;
  void put(T v) {
    value = v;
    set = true;
  }
  /* The recorded value, else what the run started from. */
  T or_else(T start) const { return set ? value : start; }
};

constexpr unsigned kPublishedPaletteBytes = 1024;  // g_palette: 256 RGBA entries

struct Published {
  // Decoder side.
  Pending<uint8_t> dc;                        // self_png_dc
  Pending<uint8_t> dc_multi_block;            // self_png_dcMultiBlock
  Pending<uint8_t> dc_one_huffcode;           // self_png_dcOneHuffcode
  Pending<uint8_t> dc_filterless;             // self_png_dcFilterless
  Pending<uint32_t> dc_row_size;              // self_png_dcRowSize
  Pending<uint32_t> dc_indicated_line_block;  // self_png_dcIndicatedLineBlock, lowered to height - 1
  Pending<uint32_t> dc_h;                     // self_png_dcH
  Pending<uint32_t> dc_w;                     // self_png_dcW
  Pending<uint32_t> dc_bpp;                   // self_png_dcBpp
  Pending<uint32_t> dc_win_size;              // self_png_dcWinSize
  Pending<uint32_t> chunk_length;             // g_chunkLength
  Pending<uint32_t> dc_block_size;            // self_png_dcBlockSize
  Pending<uint32_t> dc_block_num;             // self_png_dcBlockNum
  // Encoder side.
  Pending<uint8_t> ec_multi_block;            // self_png_ecMultiBlock, cleared for a PNG stream
  Pending<uint32_t> ec_row_size;              // self_png_ecRowSize, as the deflate writer used it
  Pending<uint32_t> ec_win_size;              // self_png_ecWinSize, the window the writer used
  Pending<uint32_t> ec_w;                     // self_png_ecW
  Pending<uint32_t> ec_h;                     // self_png_ecH
  Pending<uint32_t> ec_bpp;                   // self_png_ecBpp
  Pending<uint32_t> ec_block_num;             // self_png_ecBlockNum
  Pending<uint32_t> ec_used_block_size;       // self_png_ecUsedBlockSize
  // Shared.
  Pending<uint16_t> palette_bytes;            // OPTIONAL_PALETTE_SIZE
  Pending<uint16_t> palette_size;             // g_palettesize
  uint32_t palette_written = 0;               // bytes of g_palette written, from its start
  unsigned char palette[kPublishedPaletteBytes];  // g_palette as the run left it (first palette_written bytes)

  /* Records a store of `bytes` bytes at the start of g_palette. */
  void put_palette(const unsigned char* entries, uint32_t bytes) {
    if (bytes > kPublishedPaletteBytes) bytes = kPublishedPaletteBytes;
    if (bytes) memcpy(palette, entries, bytes);
    if (bytes > palette_written) palette_written = bytes;
  }
};

/* Writes every value the record holds into its process-wide variable. The
   caller holds the settings lock. */
void publish_values(const Published& values);

/* Publishes what the record holds so far and empties it: the route taken
   just before a caller's hook runs, so the hook sees the variables as a run
   that wrote them as it went would show them. The caller holds the lock. */
void flush_values(Published& values);

/* The report an engine records into: the caller's when it passes one, else
   a report of the scope's own that is published (publish_report) when the
   scope ends, which makes the function holding the scope the run's entry
   point. */
template <class Report>
class ReportScope {
 public:
  explicit ReportScope(Report* given) : report_(given ? given : &own_) {}
  ~ReportScope() {
    if (report_ == &own_) publish_report(own_);
  }
  ReportScope(const ReportScope&) = delete;
  ReportScope& operator=(const ReportScope&) = delete;
  Report* get() const { return report_; }

 private:
  Report own_;
  Report* report_;
};

inline void publish_report(const Published& values) { publish_values(values); }
using PublishScope = ReportScope<Published>;

}  // namespace daxo

#endif
