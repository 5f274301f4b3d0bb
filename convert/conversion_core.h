// libdaxo - the conversion core: one whole conversion (decode, hardware byte
// order, raw framing or encode) from the service's preset, run without the
// settings lock and without reading or writing any process-wide variable.
//
//   daxo::ConversionRequest request{data, length, name, force, compressed};
//   daxo::ConversionReport report;
//   unsigned char* out = nullptr;
//   uint32_t n = daxo::run_conversion(request, report, &out);  // no lock
//   { daxo::SettingsLock lock; daxo::publish(report); }        // only to publish
//   daxo::record_verdict(report.verdict, name);               // the thread's reason
//
// The report holds everything the conversion would have left in the
// process-wide variables had it written them as it went: the preset's
// g_mandatoryColorType, the codec's values (self_png_dc, self_png_dcW,
// self_png_ecW/H/Bpp, self_png_ecBlockNum, OPTIONAL_PALETTE_SIZE, g_palette,
// ...), self_png_dcLodeInfo and the stage functions' driver state. publish()
// writes the preset first and then exactly those values, so the variables
// hold what a conversion run alone leaves; with several conversions in
// flight, those of the one that published last.
//
// The stages below it (decode_to_pixels, encode_pixels on a StageSettings
// and a CodecReport) serve callers that work on the pixels in between.
#ifndef DAXO_CONVERT_CONVERSION_CORE_H
#define DAXO_CONVERT_CONVERSION_CORE_H

#include <stdint.h>

#include "codec/codec_report.h"
#include "convert/driver_state.h"
#include "convert/format_names.h"
#include "convert/last_error.h"
#include "convert/stage_settings.h"

namespace daxo {

struct ConversionRequest {
  const unsigned char* data = nullptr;  // PNG file or daxo container
  uint32_t length = 0;
  const char* name = nullptr;           // format name, any letter case, cut to 19 characters
  int32_t force = 0;                    // low 8 bits: g_mandatoryColorType
  int32_t compressed = 1;               // non-zero: container output, else raw pixels
};

struct ConversionReport {
  CodecReport codec;                 // the codec's values and self_png_dcLodeInfo
  uint8_t mandatory_color_type = 0;  // g_mandatoryColorType as the preset set it
  uint8_t output_mode = 0;           // the stage state's output mode, pixel length
  uint32_t pixel_length = 0;         // and packed size
  uint32_t packed_size = 0;
  Verdict verdict;                   // why it failed; empty after a success
  char name[kFormatNameCapacity] = {0};  // the format name used (upper case, maybe switched)
};

/* Runs one conversion; returns the output length (0: failure) and leaves the
   output, also after a failure, in *out (null on entry), to be released with
   free_daxo. Touches no process-wide variable and takes no lock. */
uint32_t run_conversion(const ConversionRequest& request, ConversionReport& report, unsigned char** out);

/* Leaves in the process-wide variables what the reported conversion leaves:
   the preset, then the values it recorded, then the stage state (no pixels,
   its output mode and sizes). The caller holds the settings lock. */
void publish(const ConversionReport& report);

/* The stages on explicit settings and a report: decode (with the hardware
   byte order and, for raw output, the framing) and encode. The exported
   stage functions run them from the variables and publish; run_conversion
   runs them from the preset. The verdict receives the reason of a failure. */
int decode_to_pixels(DriverState& state, const StageSettings& settings, CodecReport& report, Verdict& verdict,
                     const unsigned char* data, uint32_t length, char* name, unsigned char** out,
                     uint32_t* out_length);
int encode_pixels(DriverState& state, const StageSettings& settings, CodecReport& report, Verdict& verdict,
                  char* name, uint8_t bit_depth, unsigned char** out, uint32_t* out_length);

}  // namespace daxo

#endif
