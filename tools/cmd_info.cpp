// daxo info - every field of a converted output, a bare container or a PNG.
#include <cstdio>

#include "codec/container_layout.h"
#include "tools/codec_calls.h"
#include "tools/commands.h"
#include "tools/conversion.h"
#include "tools/daxo_file.h"
#include "tools/foreign_formats.h"
#include "tools/file_io.h"
#include "tools/options.h"
#include "tools/readers.h"
#include "tools/report_tree.h"

using namespace daxo;

namespace daxo_tool {
namespace {

const char kHelp[] =
    "usage: daxo info FILE [--json]\n"
    "\n"
    "Recognises a converted output (type word first), a bare daxo container or a\n"
    "PNG file and prints every field: type word, container header, row groups with\n"
    "their offsets, stream length and Adler-32; for PNG the IHDR fields, the chunks\n"
    "and the bytes each format would take (type word included), raw and compressed,\n"
    "each format forced, as convert writes it: the flash an image costs at a glance.\n"
    "FILE may be - for standard input.\n"
    "  --json   print the same as one JSON object (UTF-8; bytes that are not text\n"
    "           are escaped)\n"
    "Exit status 1 when the file is none of these or a field points outside it.\n";

// Pads to eight upper-case hex digits, so 31 becomes 0x0000001F. With the terminating zero that is
// 11 bytes, which the 16-byte buffer holds.
std::string hex32(uint32_t v) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "0x%08X", v);
  return buf;
}

// Used for a bare container and for one behind a type word alike. A header problem does not cut
// the node short: the fields read so far are still listed and the problem is added last.
Node container_node(const ContainerInfo& c) {
  Node n = Node::object();
  n.add("size", c.size);
  n.add("variant", c.variant);
  // This flag and the next are derived from the variant number, not read from fields of their own.
  n.add_bool("row_groups", variant_has_row_groups(c.variant));
  n.add_bool("one_huffman_code", variant_has_shared_code(c.variant));
  n.add("color_type", c.color_type);
  n.add("format", format_for_color_type(c.color_type));
  n.add("bit_depth", c.bit_depth);
  n.add("window", c.window);
  n.add("width", c.width);
  n.add("height", c.height);
  n.add("filter_flag", c.filter_flag);
  // A filter flag of 1 is the one value reported as having no filter bytes.
  n.add_bool("filter_bytes", c.filter_flag != 1);
  n.add("palette_count", c.palette_count);
  n.add("stream_offset", c.stream_offset);
  // The table gets a key of its own because "row_groups" already holds the yes/no answer from the
  // variant.
  if (c.row_groups) {
    Node groups = Node::object();
    groups.add("rows_per_group", c.rows_per_group);
    groups.add("count", c.group_count);
    Node offsets = Node::array();
    for (uint32_t off : c.group_offsets) offsets.push(off);
    groups.add("offsets", offsets);
    n.add("row_groups_table", groups);
  }
  n.add("stream_length", c.stream_length);
  n.add("adler32", hex32(c.adler32));
  if (!c.problem.empty()) n.add("problem", c.problem);
  return n;
}

// What the image would take in each format, forced, raw and compressed, as
// convert writes it with its defaults; a format the image cannot be
// converted to gives the library's reason.
Node flash_node(const std::vector<unsigned char>& png) {
  // Runs a real conversion for each format and each of the two forms, so the sizes are measured,
  // not estimated, and the report takes as long as those conversions do.
  Node n = Node::object();
  for (const char* format : kFormatNames) {
    Node cost = Node::object();
    // Raw is tried before compressed. If either is refused, the node is started afresh with
    // nothing but the reason, so a raw size already added is dropped and the compressed attempt
    // may not run at all.
    for (bool raw : {true, false}) {
      daxo_options options;
      fill_record(PixelOptions(), format, true, raw, &options);
      ServiceResult r = convert(png, options);
      // convert() leaves the output empty whenever it has a reason to refuse and fills in the text
      // then, so this test is enough to catch a failure.
      if (r.output.empty()) {
        cost = Node::object();
        cost.add("refused", r.text);
        break;
      }
      // Counts the output bytes alone. The palette that convert() returns separately for raw
      // RGB_PAL is not part of the figure.
      cost.add(raw ? "raw" : "compressed", uint64_t(r.output.size()));
    }
    n.add(format, cost);
  }
  return n;
}

}  // namespace

// The exit status rests on the problem text, not on the result of info_report(), because a
// recognised file with a damaged header returns true there and must still end with status 1.
int run_info(const Args& args) {
  bool json = false;
  std::vector<Option> options = {flag({"--json"}, &json)};
  std::vector<std::string> operands;
  // A status of zero or more means the command is finished, and it becomes the exit status. A
  // negative one means go on.
  int status = parse_options("info", args, options, kHelp, &operands);
  if (status >= 0) return status;
  if (operands.empty()) return usage_error("info", "missing FILE");
  if (operands.size() > 1) return usage_error("info", "unexpected argument " + operands[1]);
  const std::string path = operands[0];
  std::vector<unsigned char> data;
  std::string error;
  if (!read_input(path, &data, &error)) {
    std::fprintf(stderr, "daxo: %s\n", error.c_str());
    return 1;
  }
  std::string out, problem;
  info_report(path, data, json, &out, &problem);
  // The report goes out before the problem is looked at, so the fields of a damaged file can still
  // be read on standard output while the complaint goes to standard error.
  std::fputs(out.c_str(), stdout);
  if (!problem.empty()) {
    std::fprintf(stderr, "daxo: %s: %s\n", shown_path(path).c_str(), problem.c_str());
    return 1;
  }
  return 0;
}

// Builds one tree and renders it as JSON or text, so both forms carry the same fields. Returns
// false just for an unknown file; damage in a recognised one is told through problem, which may be
// null if the caller does not want it.
bool info_report(const std::string& path, const std::vector<unsigned char>& data, bool json, std::string* report,
                 std::string* problem) {
  DaxoFile f = inspect_file(data);
  Node root = Node::object();
  root.add("file", shown_path(path));
  root.add("bytes", uint64_t(data.size()));
  root.add("kind", kind_name(f.kind));
  if (f.kind == FileKind::kConvertedContainer || f.kind == FileKind::kConvertedRaw) {
    Node tw = Node::object();
    tw.add("value", hex32(f.type_word.value));
    tw.add("code", f.type_word.code);
    tw.add("width", f.type_word.width);
    tw.add("height", f.type_word.height);
    // Type word codes 2 and 5 are the ones reported as having alpha.
    tw.add_bool("alpha", f.type_word.code == 2 || f.type_word.code == 5);
    root.add("type_word", tw);
  }
  if (f.kind == FileKind::kConvertedRaw) {
    Node raw = Node::object();
    raw.add("format", f.raw_format);
    raw.add("bytes_per_pixel", f.raw_bytes_per_pixel);
    // The 4 bytes taken off are the type word: a raw file of 10004 bytes has 10000 pixel bytes.
    raw.add("pixel_bytes", uint64_t(data.size() - 4));
    root.add("raw", raw);
  }
  if (f.kind == FileKind::kContainer || f.kind == FileKind::kConvertedContainer)
    root.add("container", container_node(f.container));
  if (f.kind == FileKind::kPng) {
    Node ihdr = Node::object();
    ihdr.add("width", f.png.width);
    ihdr.add("height", f.png.height);
    ihdr.add("bit_depth", f.png.bit_depth);
    ihdr.add("color_type", f.png.color_type);
    ihdr.add("compression", f.png.compression);
    ihdr.add("filter", f.png.filter);
    ihdr.add("interlace", f.png.interlace);
    root.add("ihdr", ihdr);
    Node chunks = Node::array();
    for (const auto& c : f.png.chunks) {
      Node chunk = Node::object();
      // The chunk type is four bytes taken from the file and need not be text, hence add_bytes()
      // instead of add().
      chunk.add_bytes("type", c.type);
      chunk.add("length", c.length);
      chunks.push(chunk);
    }
    root.add("chunks", chunks);
    // The trial conversions run just for a PNG whose chunks were read without a problem; otherwise
    // the problem takes their place in the report.
    if (!f.png.problem.empty()) root.add("problem", f.png.problem);
    else root.add("flash_bytes", flash_node(data));
  }
  *report = json ? to_json(root) + "\n" : to_text(root);
  // Stays empty for raw converted output, which has no header problem to pass on.
  std::string found;
  if (f.kind == FileKind::kUnknown) found = not_an_image_text(data);
  if (f.kind == FileKind::kPng) found = f.png.problem;
  if (f.kind == FileKind::kContainer || f.kind == FileKind::kConvertedContainer) found = f.container.problem;
  if (problem) *problem = found;
  return f.kind != FileKind::kUnknown;
}

}  // namespace daxo_tool
