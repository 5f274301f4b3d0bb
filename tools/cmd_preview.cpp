// daxo preview - a converted output rendered as an RGBA PNG of what the
// display shows.
#include <cstdio>

#include "codec/errors.h"
#include "tools/codec_calls.h"
#include "tools/commands.h"
#include "tools/daxo_file.h"
#include "tools/display_pixels.h"
#include "tools/file_io.h"
#include "tools/readers.h"

namespace daxo_tool {
namespace {

const char kHelp[] =
    "usage: daxo preview FILE -o OUT.png\n"
    "\n"
    "Turns a converted output (compressed or raw, with its type word) or a bare\n"
    "container back into an RGBA PNG showing what the display shows: hardware byte\n"
    "order undone, RGB565 expanded, the container's palette applied. Raw palette\n"
    "output carries no palette; its indices are shown as grey levels.\n";

int fail(const std::string& message) {
  std::fprintf(stderr, "daxo: %s\n", message.c_str());
  return 1;
}

bool refuse(std::string* error, const std::string& message) {
  *error = message;
  return false;
}

}  // namespace

int run_preview(const Args& args) {
  if (wants_help(args)) {
    std::fputs(kHelp, stdout);
    return 0;
  }
  std::string in, out;
  for (size_t i = 0; i < args.size(); ++i) {
    if (args[i] == "-o" || args[i] == "--output") {
      if (i + 1 >= args.size()) return usage_error("preview", "-o needs a file name");
      out = args[++i];
    } else if (!args[i].empty() && args[i][0] == '-') {
      return usage_error("preview", "unknown option " + args[i]);
    } else if (in.empty()) {
      in = args[i];
    } else {
      return usage_error("preview", "unexpected argument " + args[i]);
    }
  }
  if (in.empty()) return usage_error("preview", "missing FILE");
  if (out.empty()) return usage_error("preview", "missing -o OUT.png");

  std::vector<unsigned char> data;
  std::string error;
  if (!read_file(in, &data, &error)) return fail(error);
  std::vector<unsigned char> png;
  unsigned w = 0, h = 0;
  if (!preview_png(in, data, &png, &w, &h, &error)) return fail(error);
  if (!write_file_atomic(out, png.data(), png.size(), &error)) return fail(error);
  std::printf("%s: %u x %u -> %s\n", in.c_str(), w, h, out.c_str());
  return 0;
}

bool preview_png(const std::string& in, const std::vector<unsigned char>& data, std::vector<unsigned char>* png,
                 unsigned* width, unsigned* height, std::string* error) {
  DaxoFile f = inspect_file(data);
  std::vector<unsigned char> rgba;
  unsigned w = 0, h = 0;
  if (f.kind == FileKind::kConvertedRaw) {
    w = f.type_word.width;
    h = f.type_word.height;
    hardware_to_rgba(data.data() + 4, size_t(w) * h, f.raw_format, nullptr, 0, &rgba);
  } else if (f.kind == FileKind::kContainer || f.kind == FileKind::kConvertedContainer) {
    const ContainerInfo& c = f.container;
    if (!c.problem.empty()) return refuse(error, in + ": " + c.problem);
    StoredPixels px;
    unsigned code = decode_container(data.data() + c.offset, data.size() - c.offset, 0xFFFFFFFFu, &px);
    if (code) return refuse(error, in + ": " + lodepng_error_text(code) + " (error " + std::to_string(code) + ")");
    std::string format = format_for_color_type(px.color_type);
    unsigned want_depth = px.color_type == 8 ? 16 : px.color_type == 12 ? 24 : 8;
    if (format.empty() || px.bit_depth != want_depth)
      return refuse(error, in + ": color type " + std::to_string(px.color_type) + " with bit depth " +
                               std::to_string(px.bit_depth) + " is not one of the display formats");
    w = px.width;
    h = px.height;
    hardware_to_rgba(px.bytes.data(), size_t(w) * h, format, c.palette.data(), c.palette_count, &rgba);
  } else if (f.kind == FileKind::kPng) {
    return refuse(error, in + " is a PNG file, not a converted output; convert it first");
  } else {
    return refuse(error, in + " is neither a converted output nor a daxo container");
  }
  unsigned code = encode_png_rgba(rgba, w, h, png);
  if (code) return refuse(error, std::string("encoding the preview: ") + lodepng_error_text(code));
  *width = w;
  *height = h;
  return true;
}

}  // namespace daxo_tool
