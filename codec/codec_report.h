// libdaxo - what one codec run (a decode, an encode, or both halves of a
// conversion) leaves in the process-wide variables: the engines' values and
// the decoder's copy of the image information.
//
// The decoder and the encoder record into a CodecReport handed down in
// their options; the inflater, the deflate writer and the pixel converter
// below them record into its `values`. Nothing is written to a process-wide
// variable until the report is published.
#ifndef DAXO_CODEC_CODEC_REPORT_H
#define DAXO_CODEC_CODEC_REPORT_H

#include "base/published.h"
#include "codec/state.h"

namespace daxo {

struct CodecReport {
  Published values;
  /* self_png_dcLodeInfo: a member-by-member copy of the header's image
     information, pointers included (they are never followed). */
  bool info_set = false;
  LodePNGInfo info;

  void put_info(const LodePNGInfo& header) {
    info = header;
    info_set = true;
  }
};

/* Writes everything the report holds into the process-wide variables; the
   caller holds the settings lock. */
void publish_codec(const CodecReport& report);
/* publish_codec, then the report is emptied (before a caller's hook runs). */
void flush_codec(CodecReport& report);

inline void publish_report(const CodecReport& report) { publish_codec(report); }
using CodecReportScope = ReportScope<CodecReport>;

}  // namespace daxo

#endif
