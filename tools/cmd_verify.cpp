// daxo verify - every row group of a container decodes alone to the rows the
// whole image has, and the stream's Adler-32 matches.
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "codec/errors.h"
#include "tools/codec_calls.h"
#include "tools/commands.h"
#include "tools/conversion.h"
#include "tools/daxo_file.h"
#include "tools/foreign_formats.h"
#include "tools/file_io.h"
#include "tools/options.h"
#include "tools/readers.h"

namespace daxo_tool {
namespace {

const char kHelp[] =
    "usage: daxo verify FILE\n"
    "\n"
    "FILE is a compressed converted output or a bare daxo container. Decodes the\n"
    "whole image and every row group on its own, checks that they agree and that\n"
    "the stream's Adler-32 matches. FILE may be - for standard input.\n"
    "Exit status 1 on any mismatch.\n";

// Appends one printf-formatted line to the report, however long.
__attribute__((format(printf, 2, 3))) void line(std::string* report, const char* format, ...) {
  va_list args, again;
  va_start(args, format);
  // The measuring call uses up args, so the call that writes needs a copy taken beforehand.
  va_copy(again, args);
  // With no buffer, vsnprintf returns the length without the terminating zero, or a negative
  // number on an encoding error, in which case nothing is appended.
  int n = std::vsnprintf(nullptr, 0, format, args);
  va_end(args);
  if (n > 0) {
    size_t old = report->size();
    // vsnprintf also writes a terminating zero, so the string grows by one byte too many and is
    // trimmed after the call: "ok\n" grows the report by 4, then leaves 3.
    report->resize(old + size_t(n) + 1);
    std::vsnprintf(&(*report)[old], size_t(n) + 1, format, again);
    report->resize(old + size_t(n));
  }
  va_end(again);
}

// Puts the text before the number, the reverse of codec_text().
std::string codec_text_in_verify(unsigned code) {
  return without_crc_hint(lodepng_error_text(code)) + " (error " + std::to_string(code) + ")";
}

}  // namespace

int run_verify(const Args& args) {
  std::vector<std::string> operands;
  int status = parse_options("verify", args, {}, kHelp, &operands);
  if (status >= 0) return status;
  if (operands.size() != 1) return usage_error("verify", operands.empty() ? "missing FILE" : "expected exactly one FILE");
  const std::string path = operands[0];
  std::vector<unsigned char> data;
  std::string error;
  if (!read_input(path, &data, &error)) {
    std::fprintf(stderr, "daxo: %s\n", error.c_str());
    return 1;
  }
  std::string report;
  error.clear();
  status = verify_report(path, data, &report, &error);
  // The report is printed whatever the result, so the groups that passed can be seen beside those
  // that failed.
  std::fputs(report.c_str(), stdout);
  if (!error.empty()) std::fprintf(stderr, "daxo: %s\n", error.c_str());
  return status;
}

// Returns the exit status. error is set just when the file is no container at all; other failures
// are FAIL lines in the report. A bad header or a whole image that does not decode ends the check
// at once, as the later steps depend on them, while failures in groups are counted so that each
// group gets its line.
int verify_report(const std::string& path, const std::vector<unsigned char>& data, std::string* report,
                  std::string* error) {
  DaxoFile f = inspect_file(data);
  if (f.kind != FileKind::kContainer && f.kind != FileKind::kConvertedContainer) {
    *error = shown_path(path) + " is not a daxo container (" +
             (f.kind == FileKind::kUnknown ? not_an_image_text(data) : std::string(kind_name(f.kind))) + ")";
    return 1;
  }
  const ContainerInfo& c = f.container;
  if (!c.problem.empty()) {
    line(report, "FAIL header: %s\n", c.problem.c_str());
    return 1;
  }
  // c.offset skips whatever stands before the container, so both kinds of file are checked from
  // the container's first byte.
  const unsigned char* base = data.data() + c.offset;
  size_t size = data.size() - c.offset;
  int failures = 0;

  StoredPixels whole;
  // The row 0xFFFFFFFF asks for the whole image; the group loop below passes a group's first row
  // instead.
  unsigned code = decode_container(base, size, 0xFFFFFFFFu, &whole);
  if (code) {
    line(report, "FAIL whole image: %s\n", codec_text_in_verify(code).c_str());
    return 1;
  }
  line(report, "ok   whole image: %u x %u, color type %u, bit depth %u\n", whole.width, whole.height,
       whole.color_type, whole.bit_depth);
  // Rows are compared as stored bytes: 10 columns of 4-byte pixels in 4 rows are 160 bytes, so 40
  // per row. The height test avoids a division by zero.
  size_t row_bytes = whole.height ? whole.bytes.size() / whole.height : 0;

  if (c.row_groups) {
    // The header check has matched the group count to the height, so every
    // group's first row lies inside the image; the bounds below still keep
    // the comparison inside the decoded rows whatever the decoder returned.
    for (uint32_t g = 0; g < c.group_count; ++g) {
      uint32_t first = g * c.rows_per_group;
      StoredPixels part;
      code = decode_container(base, size, first, &part);
      uint32_t left = first < whole.height ? whole.height - first : 0;
      // The last group has whatever rows are left. With 100 rows in groups of 16 there are 7
      // groups; group 6 starts at row 96 and must have 4 rows.
      uint32_t expect_rows = g + 1 == c.group_count || left < c.rows_per_group ? left : c.rows_per_group;
      // Where this group's rows begin in the whole image. The size and range tests in the chain
      // below stand before memcmp because it reads part.bytes.size() bytes from both buffers.
      size_t from = size_t(first) * row_bytes;
      if (code) {
        line(report, "FAIL group %u: %s\n", g, codec_text_in_verify(code).c_str());
        ++failures;
      } else if (part.height != expect_rows || part.width != whole.width ||
                 part.bytes.size() != size_t(expect_rows) * row_bytes || from > whole.bytes.size() ||
                 part.bytes.size() > whole.bytes.size() - from ||
                 std::memcmp(part.bytes.data(), whole.bytes.data() + from, part.bytes.size()) != 0) {
        line(report, "FAIL group %u: rows %u-%u differ from the whole image\n", g, first,
             first + expect_rows - 1);
        ++failures;
      } else {
        line(report, "ok   group %u: rows %u-%u at offset %u decode alone and agree\n", g, first,
             first + expect_rows - 1, c.group_offsets[g]);
      }
    }
  } else {
    line(report, "--   no row groups (variant %u)\n", c.variant);
  }

  // Runs even if groups have failed, so one run reports both kinds of damage.
  code = check_container_stream(base, size);
  if (code) {
    line(report, "FAIL stream checksum: %s\n", codec_text_in_verify(code).c_str());
    ++failures;
  } else {
    // The value shown is the one stored in the container; the comparison itself was made by the
    // call above.
    line(report, "ok   Adler-32 0x%08X matches the decoded scanlines\n", c.adler32);
  }
  line(report, "%s: %s\n", shown_path(path).c_str(), failures ? "MISMATCH" : "verified");
  return failures ? 1 : 0;
}

}  // namespace daxo_tool
