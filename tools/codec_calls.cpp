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

std::string codec_error(const char* stage, unsigned code) {
  return std::string(stage) + ": " + lodepng_error_text(code) + " (error " + std::to_string(code) + ")";
}

// The decode color mode of each service format name.
bool format_mode(const std::string& name, unsigned* color_type, unsigned* bit_depth) {
  static const struct { const char* name; unsigned type, depth; } kModes[] = {
      {"RGB565", 8, 16}, {"RGB565A", 12, 24}, {"RGB888", 2, 8},   {"RGB888A", 6, 8},
      {"RGB_GREY", 0, 8}, {"RGB_GREY_A", 4, 8}, {"RGB_PAL", 3, 8}};
  for (const auto& m : kModes) {
    if (name == m.name) {
      *color_type = m.type;
      *bit_depth = m.depth;
      return true;
    }
  }
  return false;
}

std::string upper(std::string s) {
  for (char& c : s)
    if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
  return s;
}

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

std::vector<unsigned char> convert(const std::vector<unsigned char>& input, const std::string& format,
                                   bool force, bool raw) {
  std::vector<unsigned char> result;
  if (input.size() > 0xFFFFFFFFu) return result;
  unsigned char* out = nullptr;
  uint32_t n = png2daxo_middle(input.data(), uint32_t(input.size()), format.c_str(), force ? 1 : 0,
                               raw ? 0 : 1, &out);
  if (n && out) result.assign(out, out + n);
  free_daxo(&out);
  return result;
}

std::string explain_failure(const std::vector<unsigned char>& input, const std::string& format,
                            bool force, bool raw) {
  std::string name = upper(format);
  if (name.size() > 19) name.resize(19);
  unsigned color_type = 0, bit_depth = 0;
  if (!format_mode(name, &color_type, &bit_depth))
    return "unknown format name \"" + format + "\" (expected RGB565, RGB565A, RGB888, RGB888A, "
           "RGB_GREY, RGB_GREY_A or RGB_PAL)";
  if (input.empty()) return "the input is empty";
  if (input.size() > 0xFFFFFFFFu) return "the input is larger than 4 GiB";
  bool png = input.size() >= 8 && std::memcmp(input.data(), kPngSignature, 8) == 0;

  inital_parameter();
  self_png_dc = png ? 0 : 1;
  LodePNGState state;
  lodepng_state_init(&state);
  unsigned w = 0, h = 0;
  unsigned error = lodepng_inspect(&w, &h, &state, input.data(), unsigned(input.size()));
  lodepng_state_cleanup(&state);
  std::string what = png ? "PNG header" : "container header (input is not a PNG file)";
  if (error) {
    inital_parameter();
    return codec_error(what.c_str(), error);
  }
  if (w >= 2048 || h >= 2048)
    return "refused: " + std::to_string(w) + " x " + std::to_string(h) +
           " does not fit the output's 11-bit size fields (at most 2047 x 2047)";

  unsigned char* pixels = nullptr;
  error = lodepng_decode_memory(&pixels, &w, &h, input.data(), unsigned(input.size()),
                                LodePNGColorType(color_type), bit_depth);
  std::string reason;
  if (error) {
    reason = codec_error("decoding", error);
  } else if (!pixels) {
    reason = "decoding: the image holds no pixel data";
  } else if (raw) {
    reason = "out of memory while reordering the pixels";
  } else {
    // The encoding half with the service's container options.
    inital_parameter();
    self_png_ec = 1;
    self_png_ecMultiBlock = 1;
    self_png_ecOneHuffcode = 1;
    self_png_ecRowSize = 4;
    self_png_ecFilterless = 0;
    unsigned char* encoded = nullptr;
    unsigned size = 0;
    LodePNGState encode_state;
    error = lodepng_encode_memory(&encoded, &size, pixels, w, h, LodePNGColorType(color_type), bit_depth,
                                  &encode_state);
    std::free(encoded);
    reason = error ? codec_error("encoding", error) : "out of memory while framing the output";
  }
  (void)force;
  std::free(pixels);
  inital_parameter();
  return reason;
}

unsigned encode_png_rgba(const std::vector<unsigned char>& rgba, unsigned w, unsigned h,
                         std::vector<unsigned char>* png) {
  inital_parameter();
  unsigned char* out = nullptr;
  unsigned size = 0;
  unsigned error = lodepng_encode32(&out, &size, rgba.data(), w, h);
  if (!error) png->assign(out, out + size);
  std::free(out);
  return error;
}

}  // namespace daxo_tool
