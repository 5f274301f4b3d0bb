// daxo preview - a converted output rendered as an 8-bit RGBA PNG of what the
// display shows, alone or beside the image it was converted from.
//
// Side by side (--compare): the source on the left, the display on the
// right, and between them a gutter of kGutter columns, grey, red on each row
// where a row group starts, so banding at group seams and lost alpha show at
// a glance. The PNG is always written as 8-bit RGBA, never in a smaller mode
// the encoder could choose, so every viewer shows the same alpha.
#include <cstdio>

#include "codec/errors.h"
#include "tools/codec_calls.h"
#include "tools/commands.h"
#include "tools/conversion.h"
#include "tools/daxo_file.h"
#include "tools/foreign_formats.h"
#include "tools/display_pixels.h"
#include "tools/file_io.h"
#include "tools/options.h"
#include "tools/readers.h"

namespace daxo_tool {
namespace {

const char kHelp[] =
    "usage: daxo preview FILE [--compare SOURCE] -o OUT.png\n"
    "\n"
    "Turns a converted output (compressed or raw, with its type word) or a bare\n"
    "container back into an 8-bit RGBA PNG showing what the display shows:\n"
    "hardware byte order undone, RGB565 expanded, the container's palette applied.\n"
    "Raw palette output carries no palette; its indices are shown as grey levels.\n"
    "FILE and OUT may be - for standard input and output.\n"
    "\n"
    "  --compare SOURCE  put SOURCE (the image FILE was converted from) on the\n"
    "                    left and the display on the right, with a gutter between\n"
    "                    them that is red on the rows where row groups start\n"
    "  -o OUT.png        output file\n";

constexpr unsigned kGutter = 4;
const unsigned char kGutterGrey[4] = {128, 128, 128, 255};
const unsigned char kGroupStart[4] = {255, 0, 0, 255};

// The display's pixels of a converted output or container; "" or the problem.
std::string display_rgba(const std::vector<unsigned char>& data, std::vector<unsigned char>* rgba, unsigned* w,
                         unsigned* h, unsigned* rows_per_group) {
  DaxoFile f = inspect_file(data);
  *rows_per_group = 0;
  if (f.kind == FileKind::kConvertedRaw) {
    *w = f.type_word.width;
    *h = f.type_word.height;
    hardware_to_rgba(data.data() + 4, size_t(*w) * *h, f.raw_format, nullptr, 0, rgba);
    return "";
  }
  if (f.kind == FileKind::kContainer || f.kind == FileKind::kConvertedContainer) {
    const ContainerInfo& c = f.container;
    if (!c.problem.empty()) return c.problem;
    StoredPixels px;
    unsigned code = decode_container(data.data() + c.offset, data.size() - c.offset, 0xFFFFFFFFu, &px);
    if (code) return codec_text(code);
    std::string format = format_for_color_type(px.color_type);
    unsigned want_depth = px.color_type == 8 ? 16 : px.color_type == 12 ? 24 : 8;
    if (format.empty() || px.bit_depth != want_depth)
      return "color type " + std::to_string(px.color_type) + " with bit depth " + std::to_string(px.bit_depth) +
             " is not one of the display formats";
    *w = px.width;
    *h = px.height;
    if (c.row_groups) *rows_per_group = c.rows_per_group;
    hardware_to_rgba(px.bytes.data(), size_t(*w) * *h, format, c.palette.data(), c.palette_count, rgba);
    return "";
  }
  if (f.kind == FileKind::kPng) return "a PNG file, not a converted output; convert it first";
  return not_an_image_text(data);
}

// The source image as 8-bit RGBA: a PNG, a container or a converted container.
std::string source_rgba(const std::vector<unsigned char>& data, std::vector<unsigned char>* rgba, unsigned* w,
                        unsigned* h) {
  DaxoFile f = inspect_file(data);
  if (f.kind == FileKind::kUnknown) return not_an_image_text(data);
  if (f.kind == FileKind::kConvertedRaw) {
    unsigned rows = 0;
    return display_rgba(data, rgba, w, h, &rows);
  }
  unsigned code = f.kind == FileKind::kConvertedContainer
                      ? decode_rgba(std::vector<unsigned char>(data.begin() + 4, data.end()), rgba, w, h)
                      : decode_rgba(data, rgba, w, h);
  return code ? codec_text(code) : "";
}

std::vector<unsigned char> side_by_side(const std::vector<unsigned char>& left, const std::vector<unsigned char>& right,
                                        unsigned w, unsigned h, unsigned rows_per_group) {
  const size_t row = size_t(w) * 4;
  std::vector<unsigned char> out;
  out.reserve((2 * row + kGutter * 4) * h);
  for (unsigned y = 0; y < h; ++y) {
    out.insert(out.end(), left.begin() + long(y * row), left.begin() + long((y + 1) * row));
    const unsigned char* mark = rows_per_group && y % rows_per_group == 0 ? kGroupStart : kGutterGrey;
    for (unsigned k = 0; k < kGutter; ++k) out.insert(out.end(), mark, mark + 4);
    out.insert(out.end(), right.begin() + long(y * row), right.begin() + long((y + 1) * row));
  }
  return out;
}

}  // namespace

int run_preview(const Args& args) {
  std::string out, compare;
  std::vector<Option> options = {text_value({"-o", "--output"}, "a file name", &out),
                                 text_value({"--compare"}, "the source image", &compare)};
  std::vector<std::string> operands;
  int status = parse_options("preview", args, options, kHelp, &operands);
  if (status >= 0) return status;
  if (operands.empty()) return usage_error("preview", "missing FILE");
  if (operands.size() > 1) return usage_error("preview", "unexpected argument " + operands[1]);
  const std::string in = operands[0];
  if (out.empty()) return usage_error("preview", "missing -o OUT.png");
  if (is_stdio(in) && is_stdio(compare)) return usage_error("preview", "FILE and SOURCE cannot both be -");
  std::string refusal = refuse_output(out, in);
  if (refusal.empty() && !compare.empty()) refusal = refuse_output(out, compare);
  if (!refusal.empty()) return usage_error("preview", refusal);

  FILE* status_out = is_stdio(out) ? stderr : stdout;
  auto fail = [&](const std::string& message) { return fail_without_stale_output(out, message); };
  std::vector<unsigned char> data;
  std::string error;
  if (!read_input(in, &data, &error)) return fail(error);
  std::vector<unsigned char> png;
  unsigned w = 0, h = 0, rows_per_group = 0;
  if (compare.empty()) {
    if (!preview_png(in, data, &png, &w, &h, &error)) return fail(error);
  } else {
    std::vector<unsigned char> rgba;
    std::string problem = display_rgba(data, &rgba, &w, &h, &rows_per_group);
    if (!problem.empty()) return fail(shown_path(in) + ": " + problem);
    std::vector<unsigned char> source, pixels;
    if (!read_input(compare, &source, &error)) return fail(error);
    unsigned sw = 0, sh = 0;
    problem = source_rgba(source, &pixels, &sw, &sh);
    if (!problem.empty()) return fail(shown_path(compare) + ": " + problem);
    if (sw != w || sh != h)
      return fail(shown_path(compare) + " is " + std::to_string(sw) + " x " + std::to_string(sh) + ", but " +
                  shown_path(in) + " is " + std::to_string(w) + " x " + std::to_string(h));
    rgba = side_by_side(pixels, rgba, w, h, rows_per_group);
    unsigned code = encode_png_rgba(rgba, 2 * w + kGutter, h, &png);
    if (code) return fail("encoding the preview: " + codec_text(code));
  }
  if (!write_output(out, png.data(), png.size(), &error)) return fail(error);
  std::string shown_out = is_stdio(out) ? "standard output" : out;
  std::fprintf(status_out, "%s: %u x %u -> %s: 8-bit RGBA PNG", shown_path(in).c_str(), w, h, shown_out.c_str());
  if (!compare.empty()) {
    std::fprintf(status_out, ", %s on the left", shown_path(compare).c_str());
    if (rows_per_group) std::fprintf(status_out, ", row groups of %u rows marked red between", rows_per_group);
  }
  std::fprintf(status_out, "\n");
  return 0;
}

bool preview_png(const std::string& in, const std::vector<unsigned char>& data, std::vector<unsigned char>* png,
                 unsigned* width, unsigned* height, std::string* error) {
  std::vector<unsigned char> rgba;
  unsigned w = 0, h = 0, rows_per_group = 0;
  std::string problem = display_rgba(data, &rgba, &w, &h, &rows_per_group);
  if (!problem.empty()) {
    *error = shown_path(in) + ": " + problem;
    return false;
  }
  unsigned code = encode_png_rgba(rgba, w, h, png);
  if (code) {
    *error = "encoding the preview: " + codec_text(code);
    return false;
  }
  *width = w;
  *height = h;
  return true;
}

}  // namespace daxo_tool
