// daxo preview - a converted output rendered as an 8-bit RGBA PNG of what the
// display shows, alone or beside the image it was converted from.
//
// Side by side (--compare): the source on the left, the display on the
// right, and between them a gutter of kGutter columns, grey, red on each row
// where a row group starts, so banding at group seams and lost alpha show at
// a glance. The PNG is always written as 8-bit RGBA, never in a smaller mode
// the encoder could choose, so every viewer shows the same alpha.
#include <unistd.h>

#include <cstdio>

#include "codec/errors.h"
#include "tools/codec_calls.h"
#include "tools/commands.h"
#include "tools/conversion.h"
#include "tools/daxo_file.h"
#include "tools/foreign_formats.h"
#include "tools/pixel_options.h"
#include "tools/file_io.h"
#include "tools/options.h"
#include "tools/readers.h"

namespace daxo_tool {
namespace {

const char kHelp[] =
    "usage: daxo preview FILE [--compare SOURCE] [-f FORMAT] [--swap] [--row-align N]\n"
    "                    [--expand replicate|zero] [--palette PAL] -o OUT.png\n"
    "\n"
    "Turns a converted output (compressed or raw, with its type word) or a bare\n"
    "container back into an 8-bit RGBA PNG showing what the display shows, as the\n"
    "library renders it: hardware byte order undone, RGB565 widened as the panel\n"
    "widens it, the palette applied. FILE and OUT may be - for standard input and\n"
    "output. Give raw output the options it was made with:\n"
    "\n"
    "  -f FORMAT         the format asked for (raw pixels do not name theirs; it\n"
    "                    tells RGB565A from RGB888, RGB_GREY from RGB_PAL)\n"
    "  --swap            the RGB565 values are most significant byte first\n"
    "  --row-align N     the rows are padded to a multiple of N bytes\n"
    "  --expand replicate|zero\n"
    "                    how the panel widens 5- and 6-bit channels (default\n"
    "                    replicate)\n"
    "  --palette PAL     the palette of raw RGB_PAL indices, as convert writes it\n"
    "                    (default FILE.pal when it exists); without one the\n"
    "                    indices are shown as grey levels\n"
    "  --compare SOURCE  put SOURCE (the image FILE was converted from) on the\n"
    "                    left and the display on the right, with a gutter between\n"
    "                    them that is red on the rows where row groups start\n"
    "  -o OUT.png        output file\n";

// In pixels. side_by_side() writes this many between the two halves of a row, and run_preview()
// adds it to the width it gives the encoder; the two must agree or the rows shear.
constexpr unsigned kGutter = 4;
const unsigned char kGutterGrey[4] = {128, 128, 128, 255};
const unsigned char kGroupStart[4] = {255, 0, 0, 255};

// Raw indices without a palette are shown as their grey levels.
std::vector<unsigned char> grey_levels() {
  // Makes 256 opaque entries of 4 bytes, red first, 1024 bytes in all: index 100 becomes 100, 100,
  // 100, 255.
  std::vector<unsigned char> palette;
  for (unsigned i = 0; i < 256; ++i) palette.insert(palette.end(), {(unsigned char)i, (unsigned char)i, (unsigned char)i, 255});
  return palette;
}

// The display's pixels of a converted output or container; "" or the problem.
std::string display_rgba(const std::vector<unsigned char>& data, const PreviewOptions& how,
                         std::vector<unsigned char>* rgba, unsigned* w, unsigned* h, unsigned* rows_per_group) {
  // The kind found here decides three things: whether a type word must be added, where the format
  // comes from when -f was not given, and whether the data can be shown at all.
  DaxoFile f = inspect_file(data);
  *rows_per_group = 0;
  if (f.kind == FileKind::kPng) return "a PNG file, not a converted output; convert it first";
  std::vector<unsigned char> converted;
  std::string format = how.format;
  if (f.kind == FileKind::kContainer) {
    // A bare container is given a type word so that the renderer gets the same layout from both
    // kinds of container.
    converted = with_type_word(data, f.container);
  } else {
    converted = data;
  }
  if (f.kind == FileKind::kContainer || f.kind == FileKind::kConvertedContainer) {
    // Stops before the header's fields are used, since the row-group size and the colour type
    // below come from that header.
    if (!f.container.problem.empty()) return f.container.problem;
    // Without row groups the value stays 0, which side_by_side() takes to mean that no gutter row
    // is marked.
    if (f.container.row_groups) *rows_per_group = f.container.rows_per_group;
    // A format given with -f wins over the one the container's colour type implies.
    if (format.empty()) format = format_for_color_type(f.container.color_type);
  } else if (f.kind == FileKind::kConvertedRaw && format.empty()) {
    // Takes the reader's own finding when no -f was given. The check after this one lets unknown
    // data through if the low three bits of its first byte are 4 or 5, and refuses the rest as not
    // an image.
    format = f.raw_format;
  } else if (f.kind == FileKind::kUnknown && (data.size() < 4 || ((data[0] & 7) != 4 && (data[0] & 7) != 5))) {
    // Only raw output laid out by options is unknown to the reader and still
    // something to show.
    return not_an_image_text(data);
  }
  // The renderer is handed a palette in every case, so indices without one come out as grey
  // levels.
  const std::vector<unsigned char> palette = how.palette.empty() ? grey_levels() : how.palette;
  // Raw indices of one byte are RGB_PAL when a palette is given, grey levels
  // otherwise.
  if (!how.palette.empty() && format.empty()) format = "RGB_PAL";
  // Undoes a finding of RGB_PAL made from the file alone when there is no palette to apply.
  // RGB_PAL asked for with -f is kept and drawn with the grey palette instead.
  if (how.palette.empty() && f.kind == FileKind::kConvertedRaw && format == "RGB_PAL" && how.format.empty())
    format = "RGB_GREY";
  daxo_options options;
  // A format that is still empty here, as for data the reader does not know and for which neither
  // -f nor a palette was given, is taken as RGB565.
  fill_record(how.layout, format.empty() ? "RGB565" : format.c_str(), false, true, &options);
  return render_rgba(converted, options, palette, rgba, w, h);
}

// The source image as 8-bit RGBA: a PNG, a container or a converted container.
std::string source_rgba(const std::vector<unsigned char>& data, std::vector<unsigned char>* rgba, unsigned* w,
                        unsigned* h) {
  // Returns "" or the problem, as display_rgba() does, but shows the stored image instead of the
  // panel's view of it, except for raw output.
  DaxoFile f = inspect_file(data);
  if (f.kind == FileKind::kUnknown) return not_an_image_text(data);
  if (f.kind == FileKind::kConvertedRaw) {
    // Raw pixels have no codec form to decode, so they go through the display path with default
    // options. The row-group count it reports has no use here.
    unsigned rows = 0;
    return display_rgba(data, PreviewOptions(), rgba, w, h, &rows);
  }
  // The codec expects the container to start at the first byte, so the 4-byte type word is cut
  // off. PNG files and bare containers are passed whole.
  unsigned code = f.kind == FileKind::kConvertedContainer
                      ? decode_rgba(std::vector<unsigned char>(data.begin() + 4, data.end()), rgba, w, h)
                      : decode_rgba(data, rgba, w, h);
  return code ? codec_text(code) : "";
}

// Both images must be w x h in 4-byte pixels, as neither length is checked here; run_preview()
// compares the sizes before the call. Each output row is the left row, the gutter, then the right
// row, 2 * w + kGutter pixels in all.
std::vector<unsigned char> side_by_side(const std::vector<unsigned char>& left, const std::vector<unsigned char>& right,
                                        unsigned w, unsigned h, unsigned rows_per_group) {
  const size_t row = size_t(w) * 4;
  std::vector<unsigned char> out;
  // The exact final size, so the inserts below do not reallocate: for 10 x 5 pixels it is (80 +
  // 16) * 5 = 480 bytes.
  out.reserve((2 * row + kGutter * 4) * h);
  for (unsigned y = 0; y < h; ++y) {
    out.insert(out.end(), left.begin() + long(y * row), left.begin() + long((y + 1) * row));
    // The zero test comes first because it guards the division. With 16 rows per group, rows 0,
    // 16, 32 and so on are red.
    const unsigned char* mark = rows_per_group && y % rows_per_group == 0 ? kGroupStart : kGutterGrey;
    for (unsigned k = 0; k < kGutter; ++k) out.insert(out.end(), mark, mark + 4);
    out.insert(out.end(), right.begin() + long(y * row), right.begin() + long((y + 1) * row));
  }
  return out;
}

}  // namespace

// Options and file names are checked first and fail as usage errors; from the first read on,
// failures go through fail(). Nothing is written to the output until the whole PNG has been built
// in memory.
int run_preview(const Args& args) {
  std::string out, compare, palette_path;
  PreviewOptions how;
  std::vector<Option> options = {text_value({"-o", "--output"}, "a file name", &out),
                                 text_value({"--compare"}, "the source image", &compare),
                                 text_value({"--palette"}, "a palette file", &palette_path)};
  Option format;
  format.names = {"-f", "--format"};
  format.value = Option::kRequired;
  format.value_name = "a format name";
  // An empty result means the name was accepted. It is stored in upper case because display_rgba()
  // compares it with names such as "RGB_PAL". The lambda holds a reference to how, which must
  // therefore outlive the option list.
  format.apply = [&how](const std::string& v) {
    std::string problem = check_format_name(v);
    if (problem.empty()) how.format = upper_case(v);
    return problem;
  };
  options.push_back(format);
  add_layout_options(&how.layout, &options);
  std::vector<std::string> operands;
  int status = parse_options("preview", args, options, kHelp, &operands);
  if (status >= 0) return status;
  if (operands.empty()) return usage_error("preview", "missing FILE");
  if (operands.size() > 1) return usage_error("preview", "unexpected argument " + operands[1]);
  const std::string in = operands[0];
  if (out.empty()) return usage_error("preview", "missing -o OUT.png");
  // Standard input can be read just once, so it cannot supply both images.
  if (is_stdio(in) && is_stdio(compare)) return usage_error("preview", "FILE and SOURCE cannot both be -");
  // The output is checked against both inputs before either is read.
  std::string refusal = refuse_output(out, in);
  if (refusal.empty() && !compare.empty()) refusal = refuse_output(out, compare);
  if (!refusal.empty()) return usage_error("preview", refusal);

  // When the PNG itself goes to standard output, the status line must go elsewhere or it would end
  // up in the image data.
  FILE* status_out = is_stdio(out) ? stderr : stdout;
  auto fail = [&](const std::string& message) { return fail_without_stale_output(out, message); };
  std::vector<unsigned char> data;
  std::string error;
  if (!read_input(in, &data, &error)) return fail(error);
  // The palette convert wrote beside raw RGB_PAL indices, in the display's
  // order (blue, green, red, alpha); the library takes red first.
  if (palette_path.empty() && !is_stdio(in) && access((in + ".pal").c_str(), F_OK) == 0) palette_path = in + ".pal";
  if (!palette_path.empty()) {
    std::vector<unsigned char> stored;
    if (!read_input(palette_path, &stored, &error)) return fail(error);
    // 1024 bytes are 256 entries of 4. The multiple-of-4 test also keeps the i + 3 in the loop
    // below inside the file.
    if (stored.empty() || stored.size() % 4 || stored.size() > 1024)
      return fail(shown_path(palette_path) + ": not a palette file: 1 to 256 entries of 4 bytes each");
    // Swaps the first and third byte of each entry: stored 10, 20, 30, 255 becomes 30, 20, 10,
    // 255.
    for (size_t i = 0; i < stored.size(); i += 4)
      how.palette.insert(how.palette.end(), {stored[i + 2], stored[i + 1], stored[i], stored[i + 3]});
  }
  std::vector<unsigned char> png;
  unsigned w = 0, h = 0, rows_per_group = 0;
  if (compare.empty()) {
    // rows_per_group stays 0 on this path, which is right because no gutter is drawn.
    if (!preview_png(in, data, how, &png, &w, &h, &error)) return fail(error);
  } else {
    std::vector<unsigned char> rgba;
    // FILE is rendered before SOURCE is read, so if both are bad the message is about FILE.
    std::string problem = display_rgba(data, how, &rgba, &w, &h, &rows_per_group);
    if (!problem.empty()) return fail(shown_path(in) + ": " + problem);
    std::vector<unsigned char> source, pixels;
    if (!read_input(compare, &source, &error)) return fail(error);
    unsigned sw = 0, sh = 0;
    problem = source_rgba(source, &pixels, &sw, &sh);
    if (!problem.empty()) return fail(shown_path(compare) + ": " + problem);
    // side_by_side() cuts rows out of both buffers with one width and height, so a differing
    // source has to be refused before it is called.
    if (sw != w || sh != h)
      return fail(shown_path(compare) + " is " + std::to_string(sw) + " x " + std::to_string(sh) + ", but " +
                  shown_path(in) + " is " + std::to_string(w) + " x " + std::to_string(h));
    // The source goes in as the left half. The joined image is built in a new vector and then
    // replaces rgba, so rgba can be both an argument and the target.
    rgba = side_by_side(pixels, rgba, w, h, rows_per_group);
    // The width counts both halves and the gutter: two images of 100 columns make 204.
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

// The work of preview without --compare, on data already read. The width and height are set on
// success alone, and error is filled on each path that returns false.
bool preview_png(const std::string& in, const std::vector<unsigned char>& data, const PreviewOptions& how,
                 std::vector<unsigned char>* png, unsigned* width, unsigned* height, std::string* error) {
  std::vector<unsigned char> rgba;
  unsigned w = 0, h = 0, rows_per_group = 0;
  std::string problem = display_rgba(data, how, &rgba, &w, &h, &rows_per_group);
  if (!problem.empty()) {
    *error = shown_path(in) + ": " + problem;
    return false;
  }
  // The row-group size from display_rgba() is not passed on: it matters just for the gutter of a
  // side-by-side picture.
  unsigned code = encode_png_rgba(rgba, w, h, png);
  if (code) {
    *error = "encoding the preview: " + codec_text(code);
    return false;
  }
  *width = w;
  *height = h;
  return true;
}

// Uses default options: no format asked for, and no palette given, so indices appear as grey
// levels.
bool preview_png(const std::string& in, const std::vector<unsigned char>& data, std::vector<unsigned char>* png,
                 unsigned* width, unsigned* height, std::string* error) {
  return preview_png(in, data, PreviewOptions(), png, width, height, error);
}

}  // namespace daxo_tool
