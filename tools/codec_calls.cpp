// daxo tool - library calls shared by the commands.
#include "tools/codec_calls.h"

#include <cstdlib>
#include <cstring>

#include "base/byte_order.h"
#include "base/checked_math.h"
#include "base/error_codes.h"
#include "codec/decoder.h"
#include "codec/encoder.h"
#include "codec/container_layout.h"
#include "codec/errors.h"
#include "codec/png_signature.h"
#include "convert/format_table.h"
#include "convert/png2daxo.h"
#include "convert/service_preset.h"
#include "convert/settings.h"
#include "stream/zlib.h"
#include "tools/codec_session.h"

using namespace daxo;

namespace daxo_tool {

// Decodes a container, not a PNG, without changing its pixel format. row picks the group starting
// at that row, or the whole image for 0xFFFFFFFF. Returns 0 or an error code, and leaves out
// untouched on failure.
unsigned decode_container(const unsigned char* data, size_t size, uint32_t row, StoredPixels* out) {
  // The codec takes the length as unsigned, so a size that does not fit is refused before the cast
  // below could cut it short.
  if (!fits_u32(size)) return kErrTooManyPixels;
  // The codec's mode is held in globals. They are set after the session is opened, and the session
  // stays open until the function returns.
  CodecSession session;
  self_png_dc = 1;
  self_png_dcIndicatedLineBlock = row;
  LodePNGState state;
  lodepng_state_init(&state);
  // Without conversion the pixels keep their stored form, and raw_mode then describes them, which
  // is why the size and the color type are read from it below.
  state.decoder_settings.convert_color = 0;
  unsigned char* pixels = nullptr;
  unsigned w = 0, h = 0;
  unsigned error = lodepng_decode(&pixels, &w, &h, &state, data, unsigned(size));
  // Success without pixels is turned into an error so that the copy below has a buffer to read.
  if (!error && !pixels) error = kErrEmptyInput;
  if (!error) {
    size_t n = lodepng_get_raw_size(w, h, &state.raw_mode);
    out->bytes.assign(pixels, pixels + n);
    out->width = w;
    out->height = h;
    out->color_type = state.raw_mode.color_type;
    out->bit_depth = state.raw_mode.bit_depth;
  }
  // Reached on failure too; freeing a null pointer does nothing.
  std::free(pixels);
  lodepng_state_cleanup(&state);
  return error;
}

// Works out where the stream lies from the header bytes themselves, then decompresses it so that
// its Adler-32 is checked. Expects a container without a type word. Returns 0 if the stream is
// sound, otherwise an error code.
unsigned check_container_stream(const unsigned char* data, size_t size) {
  if (size < kContainerHeaderSize + kContainerChecksumSize || !fits_u32(size)) return kErrTruncatedHeader;
  // One byte holds two values, the variant in the high four bits and the color type in the low
  // four: 0x23 is variant 2 with color type 3, a palette image.
  unsigned variant = data[kContainerTypeAt] >> 4;
  unsigned palette = 0;
  if ((data[kContainerTypeAt] & 15) == LCT_PALETTE) {
    palette = data[kContainerPaletteCountAt];
    // A one-byte count cannot hold 256, so a full palette is stored as 0 together with a mark. A 0
    // without the mark stays 0.
    if (palette == 0 && data[kContainerPaletteMarkAt] == kContainerFullPaletteMark) palette = 256;
  }
  // Palette entries take 4 bytes each, so a full palette moves the stream 1024 bytes past the
  // header.
  unsigned start = kContainerHeaderSize + 4 * palette;
  unsigned total = load_be32(data + kContainerSizeAt);
  // Bytes after the container's own size are allowed and ignored. The second test keeps length,
  // computed below, from wrapping around.
  if (total > size || total < start + kContainerChecksumSize) return kErrTruncatedHeader;
  CodecSession session;
  self_png_dc = 1;
  self_png_dcMultiBlock = variant_has_row_groups(variant);
  self_png_dcOneHuffcode = variant_has_shared_code(variant);
  // Counted in bytes, not entries; the largest value, 1024, fits the 16 bits.
  OPTIONAL_PALETTE_SIZE = uint16_t(4 * palette);
  LodePNGDecompressSettings settings;
  lodepng_decompress_settings_init(&settings);
  const unsigned char* stream = data + start;
  unsigned length = total - start;
  // With row groups the deflate data begins after the row-group word and the
  // offset table.
  if (self_png_dcMultiBlock) {
    if (length < 8) return kErrTruncatedHeader;
    // The group count is the low half of the row-group word, high byte first. For 3 groups, skip
    // is 4 + 4 * 3 = 16 bytes.
    unsigned groups = (unsigned(stream[2]) << 8) | stream[3];
    unsigned skip = 4 + 4 * groups;
    // At least 4 bytes must remain after the table, for the checksum. The length test above keeps
    // this subtraction from wrapping.
    if (skip > length - 4) return kErrTruncatedHeader;
    stream += skip;
    length -= skip;
  }
  unsigned char* out = nullptr;
  unsigned outsize = 0;
  // The decompressed bytes are thrown away; the error code is what the caller wants.
  unsigned error = lodepng_zlib_decompress(&out, &outsize, stream, length, &settings);
  std::free(out);
  return error;
}

// On return either reason is 0 and output holds the result, or reason is set, output is empty and
// text says why. Callers may therefore test either one.
ServiceResult convert(const std::vector<unsigned char>& input, const daxo_options& options) {
  ServiceResult result;
  unsigned char* out = nullptr;
  size_t n = 0;
  // The report carries its own size, which has to be filled in before the library is called.
  result.report.struct_size = sizeof result.report;
  result.reason = daxo_convert_report(input.data(), input.size(), &options, &out, &n, &result.report);
  if (!result.reason && out) result.output.assign(out, out + n);
  // The library's buffer is copied first and then given back through the library's own function,
  // on failure as well.
  free_daxo(&out);
  // Looks at the format the report names, not the one asked for. Raw indices mean nothing without
  // their colours, so the palette is fetched by a second call with the same options.
  if (!result.reason && !options.compressed && std::strcmp(result.report.format, "RGB_PAL") == 0) {
    unsigned char* palette = nullptr;
    uint32_t entries = 0;
    result.reason = daxo_palette(input.data(), input.size(), &options, &palette, &entries);
    if (!result.reason && palette) result.palette.assign(palette, palette + 4 * size_t(entries));
    free_daxo(&palette);
    // Pixels without their palette count as a failure, so the output is dropped to keep the rule
    // that a reason goes with an empty output.
    if (result.reason) result.output.clear();
  }
  if (result.reason || result.output.empty()) {
    const char* text = nullptr;
    png2daxo_last_error(&text);
    result.text = without_crc_hint(text ? text : "");
    // Covers a call that reported success but produced nothing: it too must leave with a reason.
    if (!result.reason) result.reason = DAXO_REASON_ENCODE_FAILED;
  }
  return result;
}

// Starts from the library's defaults and changes three fields. options.format points into the
// caller's string, which lives until the inner call returns.
ServiceResult convert(const std::vector<unsigned char>& input, const std::string& format, bool force, bool raw) {
  daxo_options options;
  daxo_options_init(&options);
  options.format = format.c_str();
  options.force = force ? 1 : 0;
  options.compressed = raw ? 0 : 1;
  return convert(input, options);
}

// Returns "" on success, otherwise the library's message or a fixed text if it has none. The
// palette is red first, and its length is passed in entries: 1024 bytes are 256.
std::string render_rgba(const std::vector<unsigned char>& converted, const daxo_options& options,
                        const std::vector<unsigned char>& palette, std::vector<unsigned char>* rgba, unsigned* w,
                        unsigned* h) {
  unsigned char* pixels = nullptr;
  uint32_t width = 0, height = 0;
  const uint32_t reason = daxo_render_rgba(converted.data(), converted.size(), &options, palette.data(),
                                           uint32_t(palette.size() / 4), &pixels, &width, &height);
  if (!reason && pixels) {
    rgba->assign(pixels, pixels + 4 * size_t(width) * height);
    *w = width;
    *h = height;
  }
  free_daxo(&pixels);
  if (!reason) return "";
  const char* text = nullptr;
  png2daxo_last_error(&text);
  return without_crc_hint(text ? text : "the library cannot show it");
}

// Removes the first occurrence and leaves other texts as they are. The 1 taken off the size is the
// string's terminating zero.
std::string without_crc_hint(std::string text) {
  static const char kHint[] = " (checking CRC can be disabled)";
  size_t at = text.find(kHint);
  if (at != std::string::npos) text.erase(at, sizeof kHint - 1);
  return text;
}

std::string codec_text(unsigned code) {
  return "error " + std::to_string(code) + ": " + without_crc_hint(lodepng_error_text(code));
}

// Decodes a PNG or a bare container to 8-bit RGBA and also notes the stored color type, color key
// and palette. A side_limit of 0 means no limit; otherwise it is exclusive, so with 1024 a side of
// 1023 passes and 1024 is refused. out is left alone on failure.
unsigned decode_rgba(const std::vector<unsigned char>& input, DecodedImage* out, unsigned side_limit) {
  if (!fits_u32(input.size())) return kErrTooManyPixels;
  CodecSession session;
  // The form is told by the PNG signature alone: whatever lacks it is decoded as a container, so a
  // type word must be removed beforehand.
  self_png_dc = daxo::has_png_signature(input.data(), input.size()) ? 0 : 1;
  LodePNGState state;
  lodepng_state_init(&state);
  unsigned w = 0, h = 0;
  unsigned error = 0;
  // Too large an image is refused from its header, before its pixels are
  // allocated.
  if (side_limit) {
    error = lodepng_inspect(&w, &h, &state, input.data(), unsigned(input.size()));
    if (!error && (w >= side_limit || h >= side_limit)) error = kErrTooManyPixels;
  }
  unsigned char* pixels = nullptr;
  if (!error) {
    // Asks for 8-bit RGBA whatever the file stores, which is what makes 4 bytes per pixel the
    // right size for the copy below.
    state.raw_mode.color_type = LCT_RGBA;
    state.raw_mode.bit_depth = 8;
    error = lodepng_decode(&pixels, &w, &h, &state, input.data(), unsigned(input.size()));
  }
  if (!error && !pixels) error = kErrEmptyInput;
  if (!error) {
    // raw_mode now describes the converted pixels; the file's own color type, key and palette are
    // in image_info.
    const LodePNGColorMode& mode = state.image_info.color_mode;
    out->rgba.assign(pixels, pixels + size_t(w) * h * 4);
    out->width = w;
    out->height = h;
    out->color_type = mode.color_type;
    out->color_key = mode.key_present != 0;
    out->palette.clear();
    if (mode.palette) out->palette.assign(mode.palette, mode.palette + 4 * size_t(mode.palette_size));
  }
  std::free(pixels);
  lodepng_state_cleanup(&state);
  return error;
}

unsigned decode_rgba(const std::vector<unsigned char>& input, std::vector<unsigned char>* rgba, unsigned* w,
                     unsigned* h) {
  DecodedImage image;
  unsigned error = decode_rgba(input, &image);
  if (!error) {
    // The swap hands over the pixels without copying them. On failure the caller's arguments keep
    // their values.
    rgba->swap(image.rgba);
    *w = image.width;
    *h = image.height;
  }
  return error;
}

// Writes the pixels in exactly the color type and bit depth given, which must also be the form
// they are in. On failure png is left as it was.
unsigned encode_png(const unsigned char* pixels, unsigned w, unsigned h, unsigned color_type,
                    unsigned bit_depth, std::vector<unsigned char>* png, const PngWriting& how) {
  CodecSession session;  // PNG form: self_png_ec stays 0
  LodePNGState state;
  lodepng_state_init(&state);
  // Otherwise the encoder could choose a smaller mode than the one asked for.
  state.encoder_settings.auto_color = 0;
  if (how.stored) {
    // Block type 0 stores the data without compressing it.
    state.encoder_settings.deflate_settings.block_type = 0;
    state.encoder_settings.write_version_text = 0;
  }
  unsigned error = 0;
  // Input and file get the same mode and palette, so the encoder has nothing to convert. Adding
  // entries stops at the first error, and a last entry with fewer than 4 bytes is ignored.
  for (LodePNGColorMode* mode : {&state.raw_mode, &state.image_info.color_mode}) {
    mode->color_type = LodePNGColorType(color_type);
    mode->bit_depth = bit_depth;
    for (size_t i = 0; !error && i + 3 < how.palette.size(); i += 4)
      error = lodepng_palette_add(mode, how.palette[i], how.palette[i + 1], how.palette[i + 2], how.palette[i + 3]);
  }
  unsigned char* out = nullptr;
  unsigned size = 0;
  if (!error) error = lodepng_encode(&out, &size, pixels, w, h, &state);
  if (!error) png->assign(out, out + size);
  std::free(out);
  lodepng_state_cleanup(&state);
  return error;
}

// An unknown name returns false and leaves both results untouched.
bool format_mode(const std::string& format, unsigned* color_type, unsigned* bit_depth) {
  const daxo::FormatInfo* f = daxo::find_format(format.c_str());
  if (!f) return false;
  *color_type = f->color_type;
  *bit_depth = f->bit_depth;
  return true;
}

unsigned encode_service_container(const unsigned char* pixels, unsigned w, unsigned h, unsigned color_type,
                                  unsigned bit_depth, std::vector<unsigned char>* container) {
  CodecSession session;
  // The preset is applied inside the session, before the encoder runs, as the encoder takes its
  // mode from the codec's globals.
  daxo::apply_service_preset();
  unsigned char* out = nullptr;
  unsigned size = 0;
  LodePNGState state;
  unsigned error = lodepng_encode_memory(&out, &size, pixels, w, h, LodePNGColorType(color_type), bit_depth, &state);
  if (!error) container->assign(out, out + size);
  std::free(out);
  return error;
}

// rgba must hold 4 * w * h bytes, so 10 x 5 pixels need 200; the length is not checked here.
unsigned encode_png_rgba(const std::vector<unsigned char>& rgba, unsigned w, unsigned h,
                         std::vector<unsigned char>* png) {
  return encode_png(rgba.data(), w, h, LCT_RGBA, 8, png);
}

}  // namespace daxo_tool
