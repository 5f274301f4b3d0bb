// libdaxo - publishing a codec run's report.
#include "codec/codec_report.h"

#include "base/settings.h"

// Publishes a run's values, plus its image information if set; flushing then resets both, ready
// for further recording.
void daxo::publish_codec(const CodecReport& report) {
  publish_values(report.values);
  if (report.info_set) self_png_dcLodeInfo = report.info;
}

void daxo::flush_codec(CodecReport& report) {
  publish_codec(report);
  report.values = Published();
  report.info_set = false;
}
