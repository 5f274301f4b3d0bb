// daxo tool - library calls shared by the commands.
#include "tools/codec_calls.h"

#include <cstdlib>
#include <cstring>

#include "base/error_codes.h"
#include "codec/decoder.h"
#include "codec/encoder.h"
#include "codec/errors.h"
#include "convert/png2daxo.h"
#include "convert/settings.h"
#include "stream/zlib.h"

using namespace daxo::error_codes;

namespace daxo_tool {
namespace {

const unsigned char kPngSignature[8] = {137, 80, 78, 71, 13, 10, 26, 10};

}  // namespace

unsigned decode_container(const unsigned char* data, size_t size, uint32_t row, StoredPixels* out) {
  if (size > 0xFFFFFFFFu) return kErrTooManyPixels;
  inital_parameter();
  self_png_dc = 1;
  self_png_dcIndicatedLineBlock = row;
  LodePNGState state;
  lodepng_state_init(&state);
  state.decoder_settings.convert_color = 0;
  unsigned char* pixels = nullptr;
  unsigned w = 0, h = 0;
  unsigned error = lodepng_decode(&pixels, &w, &h, &state, data, unsigned(size));
  if (!error && !pixels) error = kErrEmptyInput;
  if (!error) {
    size_t n = lodepng_get_raw_size(w, h, &state.raw_mode);
    out->bytes.assign(pixels, pixels + n);
    out->width = w;
    out->height = h;
    out->color_type = state.raw_mode.color_type;
    out->bit_depth = state.raw_mode.bit_depth;
  }
  std::free(pixels);
  lodepng_state_cleanup(&state);
  inital_parameter();
  return error;
}

unsigned check_container_stream(const unsigned char* data, size_t size) {
  if (size < 20 || size > 0xFFFFFFFFu) return kErrTruncatedHeader;
  unsigned variant = data[4] >> 4;
  unsigned palette = 0;
  if ((data[4] & 15) == 3) palette = data[13] ? data[13] : (data[14] == 1 ? 256 : 0);
  unsigned start = 16 + 4 * palette;
  unsigned total = uint32_t(data[0]) << 24 | uint32_t(data[1]) << 16 | uint32_t(data[2]) << 8 | data[3];
  if (total > size || total < start + 4) return kErrTruncatedHeader;
  inital_parameter();
  self_png_dc = 1;
  self_png_dcMultiBlock = (variant == 2 || variant == 4);
  self_png_dcOneHuffcode = (variant >= 3 && variant != 5);
  OPTIONAL_PALETTE_SIZE = uint16_t(4 * palette);
  LodePNGDecompressSettings settings;
  lodepng_decompress_settings_init(&settings);
  const unsigned char* stream = data + start;
  unsigned length = total - start;
  // With row groups the deflate data begins after the row-group word and the
  // offset table.
  if (self_png_dcMultiBlock) {
    if (length < 8) return kErrTruncatedHeader;
    unsigned groups = (unsigned(stream[2]) << 8) | stream[3];
    unsigned skip = 4 + 4 * groups;
    if (skip > length - 4) return kErrTruncatedHeader;
    stream += skip;
    length -= skip;
  }
  unsigned char* out = nullptr;
  unsigned outsize = 0;
  unsigned error = lodepng_zlib_decompress(&out, &outsize, stream, length, &settings);
  std::free(out);
  inital_parameter();
  return error;
}

ServiceResult convert(const std::vector<unsigned char>& input, const std::string& format, bool force, bool raw) {
  ServiceResult result;
  // The reason for an input the library cannot address at all.
  if (uint64_t(input.size()) > 0xFFFFFFFFull) {
    result.text = "larger than 4 GiB, the most the library takes";
    return result;
  }
  unsigned char* out = nullptr;
  uint32_t n = png2daxo_middle(input.data(), uint32_t(input.size()), format.c_str(), force ? 1 : 0,
                               raw ? 0 : 1, &out);
  if (n && out) {
    result.output.assign(out, out + n);
  } else {
    const char* text = nullptr;
    result.reason = png2daxo_last_error(&text);
    result.text = without_crc_hint(text ? text : "");
  }
  free_daxo(&out);
  return result;
}

std::string without_crc_hint(std::string text) {
  static const char kHint[] = " (checking CRC can be disabled)";
  size_t at = text.find(kHint);
  if (at != std::string::npos) text.erase(at, sizeof kHint - 1);
  return text;
}

std::string codec_text(unsigned code) {
  return "error " + std::to_string(code) + ": " + without_crc_hint(lodepng_error_text(code));
}

unsigned decode_rgba(const std::vector<unsigned char>& input, std::vector<unsigned char>* rgba, unsigned* w,
                     unsigned* h) {
  if (uint64_t(input.size()) > 0xFFFFFFFFull) return 92;
  bool png = input.size() >= 8 && std::memcmp(input.data(), kPngSignature, 8) == 0;
  inital_parameter();
  self_png_dc = png ? 0 : 1;
  unsigned char* pixels = nullptr;
  unsigned error = lodepng_decode_memory(&pixels, w, h, input.data(), unsigned(input.size()), LCT_RGBA, 8);
  if (!error && !pixels) error = 48;
  if (!error) rgba->assign(pixels, pixels + size_t(*w) * *h * 4);
  std::free(pixels);
  inital_parameter();
  return error;
}

unsigned encode_png(const unsigned char* pixels, unsigned w, unsigned h, unsigned color_type,
                    unsigned bit_depth, std::vector<unsigned char>* png) {
  inital_parameter();  // PNG form: self_png_ec stays 0
  LodePNGState state;
  lodepng_state_init(&state);
  state.encoder_settings.auto_color = 0;
  state.raw_mode.color_type = LodePNGColorType(color_type);
  state.raw_mode.bit_depth = bit_depth;
  state.image_info.color_mode.color_type = LodePNGColorType(color_type);
  state.image_info.color_mode.bit_depth = bit_depth;
  unsigned char* out = nullptr;
  unsigned size = 0;
  unsigned error = lodepng_encode(&out, &size, pixels, w, h, &state);
  if (!error) png->assign(out, out + size);
  std::free(out);
  lodepng_state_cleanup(&state);
  inital_parameter();
  return error;
}

bool format_mode(const std::string& format, unsigned* color_type, unsigned* bit_depth) {
  static const struct { const char* name; unsigned type, depth; } kModes[] = {
      {"RGB565", 8, 16}, {"RGB565A", 12, 24}, {"RGB888", 2, 8},   {"RGB888A", 6, 8},
      {"RGB_GREY", 0, 8}, {"RGB_GREY_A", 4, 8}, {"RGB_PAL", 3, 8}};
  for (const auto& m : kModes) {
    if (format == m.name) {
      *color_type = m.type;
      *bit_depth = m.depth;
      return true;
    }
  }
  return false;
}

unsigned encode_service_container(const unsigned char* pixels, unsigned w, unsigned h, unsigned color_type,
                                  unsigned bit_depth, std::vector<unsigned char>* container) {
  inital_parameter();
  self_png_ec = 1;
  self_png_ecMultiBlock = 1;
  self_png_ecOneHuffcode = 1;
  self_png_ecRowSize = 4;
  self_png_ecFilterless = 0;
  unsigned char* out = nullptr;
  unsigned size = 0;
  LodePNGState state;
  unsigned error = lodepng_encode_memory(&out, &size, pixels, w, h, LodePNGColorType(color_type), bit_depth, &state);
  if (!error) container->assign(out, out + size);
  std::free(out);
  inital_parameter();
  return error;
}

unsigned encode_png_rgba(const std::vector<unsigned char>& rgba, unsigned w, unsigned h,
                         std::vector<unsigned char>* png) {
  return encode_png(rgba.data(), w, h, LCT_RGBA, 8, png);
}

}  // namespace daxo_tool
