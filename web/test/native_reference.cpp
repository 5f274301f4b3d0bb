// The native side of the web converter's tests: the shared library's own
// conversion calls, run on the same inputs and options as the WebAssembly
// module, and the generated test and bench images written as PNG files.
//
// The library is opened with dlopen, as any foreign caller would, and every
// call is looked up by name, so a library without the options record's calls
// still answers the service conversion ("service" jobs).
//
// Usage: native_reference LIBDAXO.so generate OUTDIR [bench]
//        native_reference LIBDAXO.so jobs < JOBS
// A job is one line of tab-separated fields:
//   convert|palette|render|service|time  IN  OUT  format force compressed dither
//   alpha grey has_background background premultiply quantize swap row_align
//   expand effort  [PALETTE_FILE]
// and gets one answer line: "ok FORMAT TYPE W H WHY ENTRIES" (convert),
// "ok ENTRIES" (palette), "ok W H" (render), "ok LENGTH" (service), or
// "err REASON TEXT". OUT receives the bytes (output, palette, RGBA pixels).
// "time" converts OUT times (daxo_convert_report, else png2daxo_middle) and
// answers "ok NANOSECONDS" of the median run.
#include <dlfcn.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "bench/images.h"
#include "convert/daxo_options.h"

namespace {

using ConvertReport = uint32_t (*)(const unsigned char*, size_t, const daxo_options*, unsigned char**, size_t*,
                                   daxo_report*);
using Palette = uint32_t (*)(const unsigned char*, size_t, const daxo_options*, unsigned char**, uint32_t*);
using Render = uint32_t (*)(const unsigned char*, size_t, const daxo_options*, const unsigned char*, uint32_t,
                            unsigned char**, uint32_t*, uint32_t*);
using OptionsInit = void (*)(daxo_options*);
using Middle = uint32_t (*)(const unsigned char*, uint32_t, const char*, int32_t, int32_t, unsigned char**);
using LastError = uint32_t (*)(const char**);
using FreeDaxo = void (*)(unsigned char**);
using Encode32 = unsigned (*)(unsigned char**, unsigned*, const unsigned char*, unsigned, unsigned);
using InitialParameter = void (*)();

// Entry points found by name in the opened library. A null pointer means the library has no such
// symbol: main refuses to run without free_daxo, encode32 and inital_parameter, and the rest are
// optional, so a job has to test its pointer before calling through it.
struct Library {
  ConvertReport convert_report = nullptr;
  Palette palette = nullptr;
  Render render = nullptr;
  OptionsInit options_init = nullptr;
  Middle middle = nullptr;
  LastError last_error = nullptr;
  FreeDaxo free_daxo = nullptr;
  Encode32 encode32 = nullptr;
  InitialParameter inital_parameter = nullptr;
};

// T is deduced from the field that receives the address, so the cast follows the field's declared
// signature. Nothing checks that signature against the library: the alias and the exported
// function have to be kept in step by hand. dlsym gives null for an unknown name, which leaves the
// field null.
template <typename T>
void look_up(void* handle, const char* name, T* fn) {
  *fn = reinterpret_cast<T>(dlsym(handle, name));
}

// Replaces the contents of *bytes with the whole file, read in binary. An empty file is a success
// with an empty vector.
bool read_file(const std::string& path, std::vector<unsigned char>* bytes) {
  FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return false;
  unsigned char buf[65536];
  size_t n;
  bytes->clear();
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) bytes->insert(bytes->end(), buf, buf + n);
  // fread returns 0 both at the end of the file and on an error, so only ferror tells a complete
  // read from a broken one.
  bool ok = !std::ferror(f);
  std::fclose(f);
  return ok;
}

bool write_file(const std::string& path, const unsigned char* data, size_t size) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  bool ok = size == 0 || std::fwrite(data, 1, size, f) == size;
  // fclose comes first in the expression so that the file is closed even after a short write. Its
  // result counts too, since buffered bytes may reach the disk, and fail, only here.
  return (std::fclose(f) == 0) && ok;
}

// Builds the "err" answer from a failed call. A caller with no reason code of its own passes 0 and
// gets the one from last_error; a nonzero code is kept and last_error adds only the text. It has
// to run before another library call can replace the last error.
std::string reason_line(const Library& lib, uint32_t code) {
  const char* text = nullptr;
  uint32_t reason = lib.last_error ? lib.last_error(&text) : code;
  if (code == 0) code = reason;
  return "err " + std::to_string(code) + " " + (text ? text : "");
}

// Runs one job and returns its answer line without the newline. Failures found here, such as an
// unreadable file or an absent call, answer with reason -1, while failures of the library carry
// its own code. The input is read before the job kind is looked at, so every kind needs a readable
// IN.
std::string run_job(const Library& lib, const std::vector<std::string>& f) {
  if (f.size() < 17) return "err -1 a job needs 17 fields";
  std::vector<unsigned char> input;
  if (!read_file(f[1], &input)) return "err -1 cannot read " + f[1];
  daxo_options o;
  std::memset(&o, 0, sizeof o);
  if (lib.options_init) lib.options_init(&o);
  // Set after the memset and the optional init call, so the size is right whether or not the
  // library has daxo_options_init.
  o.struct_size = sizeof o;
  // Borrowed pointer into the job's fields: f has to stay alive and unchanged until the last call
  // that takes o.
  o.format = f[3].c_str();
  int32_t* ints[] = {&o.force, &o.compressed, &o.dither, &o.alpha, &o.grey, &o.has_background};
  // Fields 4 to 9 follow the order of this array, so f[4] is force and f[9] is has_background.
  // atoi turns an empty or non-numeric field into 0.
  for (size_t i = 0; i < 6; ++i) *ints[i] = std::atoi(f[4 + i].c_str());
  // Parsed as unsigned because a 32-bit color can exceed the int range: 4278190080 (0xFF000000) is
  // above 2147483647.
  o.background = uint32_t(std::strtoul(f[10].c_str(), nullptr, 10));
  o.premultiply = std::atoi(f[11].c_str());
  o.quantize = std::atoi(f[12].c_str());
  o.swap = std::atoi(f[13].c_str());
  o.row_align = uint32_t(std::strtoul(f[14].c_str(), nullptr, 10));
  o.expand = std::atoi(f[15].c_str());
  o.effort = std::atoi(f[16].c_str());
  // Buffer the library allocates. It stays null on the early returns below, and the branches that
  // fall through share the one free_daxo at the end, also when writing OUT failed.
  unsigned char* out = nullptr;
  std::string answer;
  if (f[0] == "service") {
    if (!lib.middle) return "err -1 no png2daxo_middle";
    uint32_t n = lib.middle(input.data(), uint32_t(input.size()), o.format, o.force, o.compressed, &out);
    // This call returns the output length, so 0 is the failure here, the reverse of the other
    // calls, and the reason has to come from last_error.
    if (n == 0) answer = reason_line(lib, 0);
    else if (!write_file(f[2], out, n)) answer = "err -1 cannot write " + f[2];
    else answer = "ok " + std::to_string(n);
  } else if (f[0] == "convert") {
    if (!lib.convert_report) return "err -1 no daxo_convert_report";
    size_t n = 0;
    daxo_report r;
    std::memset(&r, 0, sizeof r);
    r.struct_size = sizeof r;
    uint32_t code = lib.convert_report(input.data(), input.size(), &o, &out, &n, &r);
    if (code != 0) answer = reason_line(lib, code);
    else if (!write_file(f[2], out, n)) answer = "err -1 cannot write " + f[2];
    else
      answer = "ok " + std::string(r.format) + " " + std::to_string(r.type_code) + " " + std::to_string(r.width) + " " +
               std::to_string(r.height) + " " + std::to_string(r.why) + " " + std::to_string(r.palette_entries);
  } else if (f[0] == "palette") {
    if (!lib.palette) return "err -1 no daxo_palette";
    uint32_t entries = 0;
    uint32_t code = lib.palette(input.data(), input.size(), &o, &out, &entries);
    if (code != 0) answer = reason_line(lib, code);
    else if (!write_file(f[2], out, size_t(entries) * 4)) answer = "err -1 cannot write " + f[2];
    else answer = "ok " + std::to_string(entries);
  } else if (f[0] == "render") {
    if (!lib.render) return "err -1 no daxo_render_rgba";
    std::vector<unsigned char> pal;
    // The palette field is optional. Without it, or with an empty file, the call gets a null
    // pointer and a count of 0; otherwise the count is whole 4-byte entries, so 1024 bytes make
    // 256.
    if (f.size() > 17 && !f[17].empty() && !read_file(f[17], &pal)) return "err -1 cannot read " + f[17];
    uint32_t w = 0, h = 0;
    uint32_t code = lib.render(input.data(), input.size(), &o, pal.empty() ? nullptr : pal.data(),
                               uint32_t(pal.size() / 4), &out, &w, &h);
    if (code != 0) answer = reason_line(lib, code);
    else if (!write_file(f[2], out, size_t(w) * h * 4)) answer = "err -1 cannot write " + f[2];
    else answer = "ok " + std::to_string(w) + " " + std::to_string(h);
  } else if (f[0] == "time") {
    // For this kind f[2] is a run count, not a path; 0 or text that is no number becomes one run.
    const int runs = std::max(1, std::atoi(f[2].c_str()));
    std::vector<long long> ns;
    for (int i = 0; i < runs; ++i) {
      size_t n = 0;
      const auto start = std::chrono::steady_clock::now();
      // The fallback's length is turned into a code of the same sense as the first call's: length
      // 0 gives 1 (failed), any other length gives 0.
      uint32_t code = lib.convert_report ? lib.convert_report(input.data(), input.size(), &o, &out, &n, nullptr)
                                         : (lib.middle(input.data(), uint32_t(input.size()), o.format, o.force,
                                                       o.compressed, &out) == 0);
      const auto stop = std::chrono::steady_clock::now();
      // Freed after the clock stops, so the release is not timed, and before the code is tested,
      // so a failed run releases its buffer too.
      if (out) lib.free_daxo(&out);
      if (code != 0) return reason_line(lib, code);
      ns.push_back(std::chrono::duration_cast<std::chrono::nanoseconds>(stop - start).count());
    }
    std::sort(ns.begin(), ns.end());
    // With an even count this is the upper of the two middle values: 4 runs take index 2, the
    // third smallest.
    return "ok " + std::to_string(ns[ns.size() / 2]);
  } else {
    return "err -1 unknown job " + f[0];
  }
  if (out) lib.free_daxo(&out);
  return answer;
}

bool write_png(const Library& lib, const std::string& path, const bench::Image& image) {
  lib.inital_parameter();  // PNG output: no container setting survives
  unsigned char* png = nullptr;
  unsigned size = 0;
  unsigned error = lib.encode32(&png, &size, image.rgba.data(), image.width, image.height);
  bool ok = !error && write_file(path, png, size);
  // lodepng allocates its output with malloc by default, so this buffer goes to free and not to
  // free_daxo. The path is written only when encoding succeeded, so "error 0" in the message below
  // means that the file could not be written.
  std::free(png);
  if (!ok) std::fprintf(stderr, "native_reference: cannot write %s (error %u)\n", path.c_str(), error);
  return ok;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: native_reference LIBDAXO.so generate OUTDIR [bench] | jobs < JOBS\n");
    return 2;
  }
  // RTLD_NOW resolves the library's undefined functions here, so a missing dependency fails at the
  // open and not in the middle of a job.
  void* handle = dlopen(argv[1], RTLD_NOW | RTLD_LOCAL);
  if (!handle) {
    std::fprintf(stderr, "native_reference: %s\n", dlerror());
    return 1;
  }
  Library lib;
  look_up(handle, "daxo_convert_report", &lib.convert_report);
  look_up(handle, "daxo_palette", &lib.palette);
  look_up(handle, "daxo_render_rgba", &lib.render);
  look_up(handle, "daxo_options_init", &lib.options_init);
  look_up(handle, "png2daxo_middle", &lib.middle);
  look_up(handle, "png2daxo_last_error", &lib.last_error);
  look_up(handle, "free_daxo", &lib.free_daxo);
  look_up(handle, "lodepng_encode32", &lib.encode32);
  look_up(handle, "inital_parameter", &lib.inital_parameter);
  if (!lib.free_daxo || !lib.encode32 || !lib.inital_parameter) {
    std::fprintf(stderr, "native_reference: %s lacks the service's calls\n", argv[1]);
    return 1;
  }
  const std::string command = argv[2];
  if (command == "generate" && argc >= 4) {
    const std::string dir = argv[3];
    const bool bench_set = argc >= 5 && std::string(argv[4]) == "bench";
    // The bench's images at the bench's sizes, or small ones of every kind
    // for the byte-for-byte matrix (every format, raw and compressed).
    std::vector<std::pair<std::string, bench::Image>> images;
    if (bench_set) {
      images = {{"icon-16", bench::icon_like(16, 16, 16)},        {"icon-50", bench::icon_like(50, 50, 50)},
                {"palette-480x272", bench::palette_like(480, 272, 11)}, {"palette-1280x720", bench::palette_like(1280, 720, 12)},
                {"ui-800x480", bench::ui_like(800, 480, 2)},      {"photo-800x480", bench::photo_like(800, 480, 1)},
                {"photo-1024x600", bench::photo_like(1024, 600, 3)}, {"photo-1920x1200", bench::photo_like(1920, 1200, 4)}};
    } else {
      images = {{"icon-3x5", bench::icon_like(3, 5, 3)},          {"icon-32", bench::icon_like(32, 32, 32)},
                {"palette-96x54", bench::palette_like(96, 54, 11)}, {"ui-120x80", bench::ui_like(120, 80, 2)},
                {"photo-160x100", bench::photo_like(160, 100, 1)}};
      // One pixel too wide for the type word: the size reason.
      bench::Image wide;
      wide.width = 2048;
      wide.height = 1;
      // Every byte is 200, alpha included, so the row is one uniform translucent grey.
      wide.rgba.assign(size_t(2048) * 4, 200);
      images.push_back({"too-wide-2048x1", wide});
    }
    for (const auto& named : images) {
      // OUTDIR has to exist already, since fopen creates no directories. The first failure ends
      // the run and leaves the images written so far.
      if (!write_png(lib, dir + "/" + named.first + ".png", named.second)) return 1;
    }
    return 0;
  }
  if (command == "jobs") {
    std::string line;
    while (std::getline(std::cin, line)) {
      std::vector<std::string> fields;
      // getline keeps empty fields between tabs but yields none after a trailing tab: "a\t\tb"
      // gives three fields, "a\t" only one.
      std::stringstream s(line);
      std::string field;
      while (std::getline(s, field, '\t')) fields.push_back(field);
      if (line.empty() || fields.empty()) continue;
      // Flushed after each answer so that a driver on a pipe can read it before sending the next
      // job. Blank lines get no answer, and a failed job shows only in its "err" line, not in the
      // exit status.
      std::cout << run_job(lib, fields) << "\n" << std::flush;
    }
    return 0;
  }
  std::fprintf(stderr, "native_reference: unknown command %s\n", command.c_str());
  return 2;
}
