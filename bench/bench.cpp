// libdaxo benchmark: our inflate, deflate, PNG decode and the conversion
// service side by side with their peers on the same data in one run: zlib
// and libdeflate for the streams, libpng, libspng and stb_image for PNG
// decoding (each peer only when it was found at build time). Medians of
// repeated measurements; every timed result of ours is checked against an
// untimed reference, and every peer's result too (a peer that disagrees is
// named in a note). The peak memory of a 2047 x 2047 conversion is measured
// in a fresh process.
//
// Usage: daxo_bench [--quick] [--only inflate,deflate,decode,job,best,scaling,threads,memory]
//                   [--real DIR] [PNGSUITE_DIR]
// --real adds every PNG file of DIR (real assets) to the inflate and decode sets.
#include <png.h>
#include <time.h>
#include <unistd.h>
#include <zlib.h>
#ifdef DAXO_BENCH_LIBDEFLATE
#include <libdeflate.h>
#endif
#ifdef DAXO_BENCH_SPNG
#include <spng.h>
#endif
#ifdef DAXO_BENCH_STB
#include <stb/stb_image.h>
#endif

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "bench/icon_files.h"
#include "bench/images.h"
#include "codec/decoder.h"
#include "codec/encoder.h"
#include "convert/daxo_options.h"
#include "convert/png2daxo.h"
#include "convert/service_preset.h"
#include "convert/settings.h"
#include "stream/zlib.h"

namespace {

using Bytes = std::vector<unsigned char>;

bool g_quick = false;
int g_mismatches = 0;

// The median of repeated timings; timed_run() runs once and returns the
// seconds it measured.
double median_of(const std::function<double()>& timed_run) {
  std::vector<double> times;
  double total = 0;
  size_t min_reps = g_quick ? 3 : 7;
  double min_time = g_quick ? 0.05 : 0.3;
  while (times.size() < min_reps || (total < min_time && times.size() < 1000)) {
    const double s = timed_run();
    times.push_back(s);
    total += s;
  }
  std::sort(times.begin(), times.end());
  return times[times.size() / 2];
}

double seconds_since(std::chrono::steady_clock::time_point t0) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

double median_seconds(const std::function<void()>& run) {
  return median_of([&] {
    auto t0 = std::chrono::steady_clock::now();
    run();
    return seconds_since(t0);
  });
}

void check(bool same, const std::string& what) {
  if (!same) {
    ++g_mismatches;
    std::printf("MISMATCH: %s differs from its reference\n", what.c_str());
  }
}

// What a timed decoder hands back: its own buffer, taken over as it comes
// (malloc'd memory, or a vector), so that no run pays for a copy or a
// zero fill the others do not. Compared with the reference after the clock
// has stopped, and released outside it.
class Output {
 public:
  Output() = default;
  Output(Bytes v) : vec_(std::move(v)), data_(vec_.data()), size_(vec_.size()), ok_(true) {}  // NOLINT: implicit
  Output(Output&& o) noexcept { *this = std::move(o); }
  Output& operator=(Output&& o) noexcept {
    std::swap(vec_, o.vec_);
    std::swap(raw_, o.raw_);
    std::swap(data_, o.data_);
    std::swap(size_, o.size_);
    std::swap(ok_, o.ok_);
    return *this;
  }
  ~Output() { std::free(raw_); }
  // Takes over memory from malloc; null means the run failed.
  static Output adopt(unsigned char* p, size_t n) {
    Output o;
    o.raw_ = p;
    o.data_ = p;
    o.size_ = p ? n : 0;
    o.ok_ = p != nullptr;
    return o;
  }
  const unsigned char* data() const { return data_; }
  size_t size() const { return size_; }
  bool equals(const Bytes& r) const {
    return ok_ && size_ == r.size() && (size_ == 0 || std::memcmp(data_, r.data(), size_) == 0);
  }

 private:
  Bytes vec_;
  unsigned char* raw_ = nullptr;
  const unsigned char* data_ = nullptr;
  size_t size_ = 0;
  bool ok_ = false;
};

// Median time of run(); every run's result is compared with the reference
// after its clock has stopped. Returns the time, and counts mismatches.
double median_seconds_checked(const std::function<Output()>& run, const Bytes& reference, int* mismatches) {
  return median_of([&] {
    auto t0 = std::chrono::steady_clock::now();
    Output out = run();
    const double s = seconds_since(t0);
    if (!out.equals(reference)) ++*mismatches;
    return s;
  });
}

Bytes encode_png(const bench::Image& img) {
  inital_parameter();
  unsigned char* out = nullptr;
  unsigned size = 0;
  unsigned error = lodepng_encode32(&out, &size, img.rgba.data(), img.width, img.height);
  Bytes png;
  if (!error) png.assign(out, out + size);
  std::free(out);
  return png;
}

// The filtered scanlines of a PNG encode of the image (RGBA, minimum-sum).
Bytes filtered_scanlines(const bench::Image& img) {
  inital_parameter();
  LodePNGInfo info;
  lodepng_info_init(&info);
  LodePNGEncoderSettings settings;
  lodepng_encoder_settings_init(&settings);
  unsigned char* out = nullptr;
  unsigned size = 0;
  preProcessScanlines(&out, &size, img.rgba.data(), img.width, img.height, &info, &settings);
  Bytes data(out, out + size);
  std::free(out);
  lodepng_info_cleanup(&info);
  return data;
}

Bytes zlib_compress(const Bytes& in, int level) {
  uLongf size = compressBound(uLong(in.size()));
  Bytes out(size);
  compress2(out.data(), &size, in.data(), uLong(in.size()), level);
  out.resize(size);
  return out;
}

Bytes ours_compress(const Bytes& in) {
  inital_parameter();
  LodePNGCompressSettings s;
  lodepng_compress_settings_init(&s);
  unsigned char* out = nullptr;
  unsigned size = 0;
  lodepng_zlib_compress(&out, &size, in.data(), unsigned(in.size()), &s);
  Bytes r(out, out + size);
  std::free(out);
  return r;
}

Bytes ours_container_stream(const Bytes& in, const bench::Image& img) {
  daxo::apply_service_preset();
  self_png_ecW = img.width;
  self_png_ecH = img.height;
  self_png_ecBpp = 32;
  LodePNGCompressSettings s;
  lodepng_compress_settings_init(&s);
  unsigned char* out = nullptr;
  unsigned size = 0;
  lodepng_zlib_compress(&out, &size, in.data(), unsigned(in.size()), &s);
  Bytes r(out, out + size);
  std::free(out);
  inital_parameter();
  return r;
}

// The settings are reset before each stream's measurement, not in the timed
// call: lodepng_zlib_decompress reads only self_png_dc and its switches,
// which no inflate writes, so they stay at their defaults for every timed call.
Output ours_inflate(const Bytes& stream, size_t expect) {
  LodePNGDecompressSettings s;
  lodepng_decompress_settings_init(&s);
  // A buffer pre-sized to the known output, as the image decoder hands it.
  unsigned char* out = static_cast<unsigned char*>(std::malloc(expect ? expect : 1));
  unsigned size = unsigned(expect);
  unsigned error = lodepng_zlib_decompress(&out, &size, stream.data(), unsigned(stream.size()), &s);
  if (error) {
    std::free(out);
    out = nullptr;
  }
  return Output::adopt(out, size);
}

// zlib into a buffer of the known size, as the peers' own APIs are used.
Output zlib_inflate_into(const Bytes& stream, size_t expect) {
  unsigned char* out = static_cast<unsigned char*>(std::malloc(expect ? expect : 1));
  uLongf size = uLongf(expect);
  if (out && uncompress(out, &size, stream.data(), uLong(stream.size())) != Z_OK) {
    std::free(out);
    out = nullptr;
  }
  return Output::adopt(out, size);
}

Bytes zlib_inflate(const Bytes& stream, size_t expect) {
  Bytes out(expect);
  uLongf size = uLongf(expect);
  if (uncompress(out.data(), &size, stream.data(), uLong(stream.size())) != Z_OK) return {};
  out.resize(size);
  return out;
}

// zlib's uncompress into ever larger buffers: the reference output of a
// stream whose size is not known in advance (empty on any error). Through
// uncompress, since this library's own `inflate` shares zlib's name.
Bytes zlib_inflate_any(const Bytes& stream) {
  for (size_t guess = stream.size() * 4 + 1024;; guess *= 2) {
    Bytes out(guess);
    uLongf size = uLongf(guess);
    const int r = uncompress(out.data(), &size, stream.data(), uLong(stream.size()));
    if (r == Z_OK) {
      out.resize(size);
      return out;
    }
    if (r != Z_BUF_ERROR || guess > (size_t(1) << 31)) return {};
  }
}

// The concatenated IDAT data of a PNG file: the zlib stream its decoder inflates.
Bytes idat_stream(const Bytes& png) {
  Bytes out;
  for (size_t pos = 8; pos + 12 <= png.size();) {
    const size_t len = size_t(png[pos]) << 24 | size_t(png[pos + 1]) << 16 | size_t(png[pos + 2]) << 8 | png[pos + 3];
    if (len > png.size() - pos - 12) break;
    if (std::memcmp(&png[pos + 4], "IDAT", 4) == 0) out.insert(out.end(), &png[pos + 8], &png[pos + 8 + len]);
    pos += 12 + len;
  }
  return out;
}

struct MemoryReader {
  const Bytes* data;
  size_t pos;
};

void read_from_memory(png_structp png, png_bytep out, png_size_t n) {
  auto* r = static_cast<MemoryReader*>(png_get_io_ptr(png));
  if (r->pos + n > r->data->size()) png_error(png, "read past end");
  std::memcpy(out, r->data->data() + r->pos, n);
  r->pos += n;
}

// libpng with the transforms an app uses for RGBA 8-bit: palette and tRNS
// expanded to alpha, grey to RGB, 16 bits cut to the high byte, no gamma.
Output libpng_decode_rgba8(const Bytes& data, unsigned* w, unsigned* h) {
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  MemoryReader reader{&data, 0};
  std::vector<png_bytep> rows;
  unsigned char* volatile out = nullptr;
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_read_struct(&png, &info, nullptr);
    std::free(out);
    return {};
  }
  png_set_read_fn(png, &reader, read_from_memory);
  png_read_info(png, info);
  png_set_expand(png);
  png_set_strip_16(png);
  png_set_gray_to_rgb(png);
  png_set_add_alpha(png, 0xFF, PNG_FILLER_AFTER);
  png_set_interlace_handling(png);
  png_read_update_info(png, info);
  *w = png_get_image_width(png, info);
  *h = png_get_image_height(png, info);
  const size_t size = size_t(*w) * *h * 4;
  out = static_cast<unsigned char*>(std::malloc(size ? size : 1));
  if (!out) png_error(png, "out of memory");
  rows.resize(*h);
  for (unsigned y = 0; y < *h; ++y) rows[y] = out + size_t(y) * *w * 4;
  png_read_image(png, rows.data());
  png_destroy_read_struct(&png, &info, nullptr);
  return Output::adopt(out, size);
}

Bytes libpng_reference_rgba8(const Bytes& data, unsigned* w, unsigned* h) {
  Output o = libpng_decode_rgba8(data, w, h);
  Bytes r;
  if (o.size()) r.assign(o.data(), o.data() + o.size());
  return r;
}

Output ours_decode_rgba8(const Bytes& png) {
  inital_parameter();
  unsigned char* out = nullptr;
  unsigned w = 0, h = 0;
  unsigned error = lodepng_decode32(&out, &w, &h, png.data(), unsigned(png.size()));
  if (error) {
    std::free(out);
    out = nullptr;
  }
  return Output::adopt(out, size_t(w) * h * 4);
}

Bytes service(const Bytes& png, const char* format, bool compressed) {
  unsigned char* out = nullptr;
  uint32_t n = png2daxo_middle(png.data(), uint32_t(png.size()), format, 0, compressed ? 1 : 0, &out);
  Bytes r;
  if (n) r.assign(out, out + n);
  free_daxo(&out);
  return r;
}

#ifdef DAXO_BENCH_LIBDEFLATE
libdeflate_decompressor* g_libdeflate_d = nullptr;
libdeflate_compressor* g_libdeflate_c9 = nullptr;
libdeflate_compressor* g_libdeflate_c12 = nullptr;

Output libdeflate_inflate(const Bytes& stream, size_t expect) {
  unsigned char* out = static_cast<unsigned char*>(std::malloc(expect ? expect : 1));
  size_t actual = 0;
  if (out && libdeflate_zlib_decompress(g_libdeflate_d, stream.data(), stream.size(), out, expect, &actual) !=
                 LIBDEFLATE_SUCCESS) {
    std::free(out);
    out = nullptr;
  }
  return Output::adopt(out, actual);
}

Bytes libdeflate_zlib(libdeflate_compressor* c, const Bytes& in) {
  Bytes out(libdeflate_zlib_compress_bound(c, in.size()));
  out.resize(libdeflate_zlib_compress(c, in.data(), in.size(), out.data(), out.size()));
  return out;
}

Bytes libdeflate_compress9(const Bytes& in) { return libdeflate_zlib(g_libdeflate_c9, in); }
#endif

#ifdef DAXO_BENCH_SPNG
// libspng to RGBA 8: palette and tRNS applied, 16 bits cut to 8, no gamma.
Output spng_decode_rgba8(const Bytes& data) {
  unsigned char* out = nullptr;
  spng_ctx* ctx = spng_ctx_new(0);
  if (!ctx) return {};
  size_t size = 0;
  if (spng_set_png_buffer(ctx, data.data(), data.size()) == 0 &&
      spng_decoded_image_size(ctx, SPNG_FMT_RGBA8, &size) == 0) {
    out = static_cast<unsigned char*>(std::malloc(size ? size : 1));
    if (out && spng_decode_image(ctx, out, size, SPNG_FMT_RGBA8, SPNG_DECODE_TRNS) != 0) {
      std::free(out);
      out = nullptr;
    }
  }
  spng_ctx_free(ctx);
  return Output::adopt(out, size);
}
#endif

#ifdef DAXO_BENCH_STB
// stb_image's buffer comes from malloc (its default allocator), so it is taken over.
Output stb_decode_rgba8(const Bytes& data) {
  int w = 0, h = 0, n = 0;
  unsigned char* p = stbi_load_from_memory(data.data(), int(data.size()), &w, &h, &n, 4);
  return Output::adopt(p, size_t(w) * h * 4);
}
#endif

// One measured peer: its name, and its run on one input (empty = failed).
struct Peer {
  std::string name;
  std::function<Output(const Bytes&, size_t)> run;
};

std::vector<Peer> inflate_peers() {
  std::vector<Peer> peers = {{"zlib", zlib_inflate_into}};
#ifdef DAXO_BENCH_LIBDEFLATE
  peers.push_back({"libdeflate", libdeflate_inflate});
#endif
  return peers;
}

std::vector<Peer> decode_peers() {
  std::vector<Peer> peers = {{"libpng", [](const Bytes& d, size_t) {
                                unsigned w, h;
                                return libpng_decode_rgba8(d, &w, &h);
                              }}};
#ifdef DAXO_BENCH_SPNG
  peers.push_back({"libspng", [](const Bytes& d, size_t) { return spng_decode_rgba8(d); }});
#endif
#ifdef DAXO_BENCH_STB
  peers.push_back({"stb_image", [](const Bytes& d, size_t) { return stb_decode_rgba8(d); }});
#endif
  return peers;
}

void row(const char* a, const std::string& b, double c, double d, double ratio, const std::string& note = "") {
  std::printf("| %-28s | %-22s | %10.1f | %10.1f | %6.2f x | %s\n", a, b.c_str(), c, d, ratio, note.c_str());
}

void section(const char* title, const char* unit) {
  std::printf("\n### %s\n\n| data | case | libdaxo %s | peer %s | ratio | notes\n|---|---|---|---|---|---\n", title,
              unit, unit);
}

// A table with one speed column per peer and one ratio (ours / peer) each.
void multi_section(const char* title, const char* unit, const std::vector<Peer>& peers) {
  std::printf("\n### %s\n\n| data | case | libdaxo %s |", title, unit);
  for (auto& p : peers) std::printf(" %s |", p.name.c_str());
  for (auto& p : peers) std::printf(" vs %s |", p.name.c_str());
  std::printf(" notes\n|---|---|---|");
  for (size_t i = 0; i < 2 * peers.size(); ++i) std::printf("---|");
  std::printf("---\n");
}

void multi_row(const std::string& data, const std::string& what, double ours, const std::vector<double>& peers,
               const std::string& note = "") {
  std::printf("| %-28s | %-14s | %9.1f |", data.c_str(), what.c_str(), ours);
  for (double p : peers) std::printf(" %9.1f |", p);
  for (double p : peers) std::printf(" %6.2f x |", p > 0 ? ours / p : 0.0);
  std::printf(" %s\n", note.c_str());
}

// Sums of work and of median times over a group of inputs, ours and each peer's.
struct Totals {
  double work = 0, ours = 0;
  std::vector<double> peers;
  void add(double w, double t_ours, const std::vector<double>& t_peers) {
    work += w;
    ours += t_ours;
    peers.resize(t_peers.size());
    for (size_t i = 0; i < t_peers.size(); ++i) peers[i] += t_peers[i];
  }
  void print(const std::string& data, const std::string& what) const {
    if (ours <= 0) return;
    std::vector<double> speeds;
    for (double t : peers) speeds.push_back(t > 0 ? work / t : 0);
    multi_row(data, what, work / ours, speeds);
  }
};

// Times ours and every peer on one input, after checking all of them against
// the reference; a peer that disagrees is timed all the same and named.
void measure(const std::string& name, const std::string& what, double work, const Bytes& input, size_t expect,
             const Bytes& reference, const std::function<Output(const Bytes&, size_t)>& ours,
             const std::vector<Peer>& peers, Totals* totals, Totals* overall, bool print) {
  int ours_wrong = 0;
  const double t_ours = median_seconds_checked([&] { return ours(input, expect); }, reference, &ours_wrong);
  check(ours_wrong == 0, what + " of " + name);
  std::string note;
  std::vector<double> t_peers, speeds;
  for (auto& p : peers) {
    int wrong = 0;
    const double t = median_seconds_checked([&] { return p.run(input, expect); }, reference, &wrong);
    if (wrong) note += p.name + " differs; ";
    t_peers.push_back(t);
    speeds.push_back(work / t);
  }
  if (print) multi_row(name, what, work / t_ours, speeds, note);
  if (totals) totals->add(work, t_ours, t_peers);
  if (overall) overall->add(work, t_ours, t_peers);
}

// Resident-set figures of this process from /proc/self/status, in kB.
long status_kb(const char* field) {
  FILE* f = std::fopen("/proc/self/status", "r");
  if (!f) return -1;
  char line[256];
  long value = -1;
  const size_t n = std::strlen(field);
  while (std::fgets(line, sizeof line, f))
    if (std::strncmp(line, field, n) == 0 && line[n] == ':') value = std::atol(line + n + 1);
  std::fclose(f);
  return value;
}

bool read_file(const char* path, Bytes* out) {
  FILE* f = std::fopen(path, "rb");
  if (!f) return false;
  unsigned char buf[65536];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) out->insert(out->end(), buf, buf + n);
  std::fclose(f);
  return true;
}

bool write_temp(const Bytes& data, char* path) {
  const int fd = mkstemp(path);
  if (fd < 0) return false;
  const bool written = write(fd, data.data(), data.size()) == ssize_t(data.size());
  close(fd);
  return written;
}

std::string self_path() {
  char self[4096];
  const ssize_t len = readlink("/proc/self/exe", self, sizeof self - 1);
  if (len <= 0) return {};
  self[len] = 0;
  return self;
}

// The peak is measured in a freshly executed copy of this program: a forked
// child inherits the parent's high-water mark (and its freed but still
// resident heap), which would hide the conversion's own peak. The child
// prints its resident size at start, after loading the input, and its peak.
int peak_memory_child(const char* path, const char* format) {
  const long start = status_kb("VmRSS");
  Bytes png;
  if (!read_file(path, &png)) return 2;
  png.shrink_to_fit();
  const long loaded = status_kb("VmRSS");
  const bool ok = !service(png, format, true).empty();
  std::printf("%ld %ld %ld\n", start, loaded, status_kb("VmHWM"));
  return ok ? 0 : 1;
}

// One input of the job section: the file, and the display pixels (8-bit
// RGBA) whose filtered scanlines the peer compresses.
struct JobInput {
  std::string name;
  Bytes png;
  bench::Image pixels;
};

// The first job of a fresh process: "ours PNG" converts the file to RGB565
// compressed, "peer PNG LINES" decodes it with libpng and compresses the
// scanlines with zlib-9. Prints the seconds of that one call.
int first_call_child(const char* who, const char* png_path, const char* lines_path) {
  Bytes png, lines;
  if (!read_file(png_path, &png) || !read_file(lines_path, &lines)) return 2;
  const bool ours = std::strcmp(who, "ours") == 0;
  const auto t0 = std::chrono::steady_clock::now();
  bool ok;
  if (ours) {
    ok = !service(png, "RGB565", true).empty();
  } else {
    unsigned w, h;
    ok = libpng_decode_rgba8(png, &w, &h).size() != 0;
    ok = !zlib_compress(lines, 9).empty() && ok;
  }
  const double s = seconds_since(t0);
  std::printf("%.9f\n", s);
  return ok ? 0 : 1;
}

int first_call_processes() { return g_quick ? 3 : 9; }

// Median first-call seconds of ours and of the peer, each over fresh
// processes, the two alternating so that a change of the machine's load
// moves both.
bool first_call_seconds(const Bytes& png, const Bytes& lines, double* ours, double* peer) {
  char png_path[] = "/tmp/daxo_bench_XXXXXX", lines_path[] = "/tmp/daxo_bench_XXXXXX";
  bool ok = write_temp(png, png_path) && write_temp(lines, lines_path);
  const std::string self = self_path();
  ok = ok && !self.empty();
  std::vector<double> t[2];
  for (int i = 0; ok && i < first_call_processes(); ++i) {
    for (int who = 0; who < 2 && ok; ++who) {
      const std::string cmd = "'" + self + "' --first-call-child " + (who ? "peer " : "ours ") + png_path + " " +
                              lines_path;
      double s = 0;
      FILE* p = popen(cmd.c_str(), "r");
      ok = p && std::fscanf(p, "%lf", &s) == 1;
      if (p) ok = pclose(p) == 0 && ok;
      t[who].push_back(s);
    }
  }
  unlink(png_path);
  unlink(lines_path);
  if (!ok) return false;
  for (auto& v : t) std::sort(v.begin(), v.end());
  *ours = t[0][t[0].size() / 2];
  *peer = t[1][t[1].size() / 2];
  return true;
}

bool measure_peak(const Bytes& png, const char* format, long kb[3]) {
  char path[] = "/tmp/daxo_bench_XXXXXX";
  const bool written = write_temp(png, path);
  const std::string self = self_path();
  bool ok = false;
  if (written && !self.empty()) {
    const std::string cmd = "'" + self + "' --peak-memory-child " + path + " " + format;
    if (FILE* p = popen(cmd.c_str(), "r")) {
      ok = std::fscanf(p, "%ld %ld %ld", &kb[0], &kb[1], &kb[2]) == 3;
      ok = pclose(p) == 0 && ok;
    }
  }
  unlink(path);
  return ok;
}

// daxo_convert of a PNG to a compressed format at an effort.
Bytes convert_at(const Bytes& png, const char* format, int32_t effort) {
  daxo_options o;
  daxo_options_init(&o);
  o.format = format;
  o.effort = effort;
  unsigned char* out = nullptr;
  size_t n = 0;
  Bytes r;
  if (daxo_convert(png.data(), png.size(), &o, &out, &n) == 0) r.assign(out, out + n);
  free_daxo(&out);
  return r;
}

// The filtered scanlines a converted container holds (type word first), by
// the library's own inflater in the container's variant 4 form.
Bytes container_scanlines(const Bytes& converted) {
  if (converted.size() < 4 + 16) return {};
  const unsigned char* c = converted.data() + 4;
  const unsigned palette = c[13] ? 4u * c[13] : c[14] == 1 ? 1024u : 0u;
  // The inflater starts at the shared code, behind the row-group word and table.
  const unsigned start = 16 + palette + 4 + 4 * (unsigned(c[16 + palette + 2]) << 8 | c[16 + palette + 3]);
  if (converted.size() < 4 + start) return {};
  inital_parameter();
  self_png_dc = 1;
  self_png_dcMultiBlock = 1;
  self_png_dcOneHuffcode = 1;
  unsigned char* out = nullptr;
  unsigned size = 0;
  const unsigned error = lodepng_inflate(&out, &size, c + start, unsigned(converted.size() - 4 - start),
                                         nullptr);
  Bytes r;
  if (!error) r.assign(out, out + size);
  std::free(out);
  inital_parameter();
  return r;
}

// What the display shows for a converted output.
Bytes rendered(const Bytes& converted) {
  daxo_options o;
  daxo_options_init(&o);
  unsigned char* rgba = nullptr;
  uint32_t w = 0, h = 0;
  Bytes r;
  if (daxo_render_rgba(converted.data(), converted.size(), &o, nullptr, 0, &rgba, &w, &h) == 0)
    r.assign(rgba, rgba + size_t(w) * h * 4);
  free_daxo(&rgba);
  return r;
}

bool g_all_sections = true;
std::string g_sections;
bool wanted(const char* name) {
  return g_all_sections || ("," + g_sections + ",").find(std::string(",") + name + ",") != std::string::npos;
}

// A named PNG file in its group, for the inflate and decode sets.
struct PngInput {
  std::string group, name;
  Bytes png;
};

}  // namespace

int main(int argc, char** argv) {
  std::string suite_dir, real_dir;
  if (argc == 4 && std::strcmp(argv[1], "--peak-memory-child") == 0) return peak_memory_child(argv[2], argv[3]);
  if (argc == 5 && std::strcmp(argv[1], "--first-call-child") == 0) return first_call_child(argv[2], argv[3], argv[4]);
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--quick") == 0) g_quick = true;
    else if (std::strcmp(argv[i], "--only") == 0 && i + 1 < argc) g_all_sections = false, g_sections = argv[++i];
    else if (std::strcmp(argv[i], "--real") == 0 && i + 1 < argc) real_dir = argv[++i];
    else suite_dir = argv[i];
  }
#ifdef DAXO_BENCH_LIBDEFLATE
  g_libdeflate_d = libdeflate_alloc_decompressor();
  g_libdeflate_c9 = libdeflate_alloc_compressor(9);
  g_libdeflate_c12 = libdeflate_alloc_compressor(12);
#endif
  // The encoder-side sections keep the three images their figures have
  // always been taken on; inflate and decode run on the broad set.
  std::vector<bench::Image> images = {bench::photo_like(800, 480, 1), bench::ui_like(800, 480, 2),
                                      bench::photo_like(1024, 600, 3)};
  std::vector<std::pair<std::string, bench::Image>> broad;
  for (unsigned wh : {3u, 16u, 32u, 50u}) broad.emplace_back("icons", bench::icon_like(wh, wh == 3 ? 5 : wh, wh));
  broad.emplace_back("palette", bench::palette_like(480, 272, 11));
  broad.emplace_back("palette", bench::palette_like(1280, 720, 12));
  broad.emplace_back("ui", bench::ui_like(800, 480, 2));
  broad.emplace_back("photos", bench::photo_like(800, 480, 1));
  broad.emplace_back("photos", bench::photo_like(1024, 600, 3));
  broad.emplace_back("photos", bench::photo_like(1920, 1200, 4));
  if (!g_quick) broad.emplace_back("photos", bench::photo_like(2047, 2047, 5));

  std::printf("# libdaxo benchmark%s\n\nMedians of repeated runs; ratio = libdaxo speed / peer speed "
              "(above 1 is faster). Host: %u hardware threads.\n", g_quick ? " (quick)" : "",
              std::thread::hardware_concurrency());

  std::vector<PngInput> decode_set;
  for (auto& b : broad) decode_set.push_back({b.first, b.second.name, encode_png(b.second)});
  auto suite = bench::pngsuite_files(suite_dir.empty() ? std::string(DAXO_SHARED_DIR "/corpus/pngsuite") : suite_dir);
  for (auto& f : suite) decode_set.push_back({"PngSuite", f.first, f.second});
  if (!real_dir.empty())
    for (auto& f : bench::png_files(real_dir, false)) decode_set.push_back({"real", f.first, f.second});
  if (suite.empty()) std::printf("\nPngSuite not found: its rows are skipped.\n");

  if (wanted("inflate")) {
    const auto peers = inflate_peers();
    multi_section("inflate: lodepng_zlib_decompress (pre-sized output) vs peers", "MB/s", peers);
    // Each file's own IDAT stream as its encoder wrote it (ours for the
    // generated images, other tools' for PngSuite and real files), and for
    // the generated images the same scanlines recompressed by zlib level 9.
    Totals overall, totals;
    std::string group;
    auto close_group = [&] {
      if (!group.empty()) totals.print(group, "all streams");
      totals = Totals();
    };
    for (auto& in : decode_set) {
      if (in.group != group) {
        close_group();
        group = in.group;
      }
      const Bytes idat = idat_stream(in.png);
      const Bytes lines = zlib_inflate_any(idat);
      if (lines.empty()) continue;
      const bool print = in.group != "PngSuite" && in.group != "real";
      inital_parameter();
      measure(in.name, "own stream", lines.size() / 1e6, idat, lines.size(), lines, ours_inflate, peers, &totals,
              &overall, print);
      if (in.group == "PngSuite" || in.group == "real") continue;
      const Bytes z9 = zlib_compress(lines, 9);
      inital_parameter();
      measure(in.name, "zlib-9 stream", lines.size() / 1e6, z9, lines.size(), lines, ours_inflate, peers, &totals,
              &overall, print);
    }
    close_group();
    overall.print("everything above", "all streams");
  }

  if (wanted("decode")) {
    const auto peers = decode_peers();
    multi_section("PNG decode to RGBA 8-bit: lodepng_decode32 vs peers", "MP/s", peers);
    Totals overall, totals;
    std::string group;
    auto close_group = [&] {
      if (!group.empty()) totals.print(group, "all files");
      totals = Totals();
    };
    for (auto& in : decode_set) {
      if (in.group != group) {
        close_group();
        group = in.group;
      }
      unsigned w = 0, h = 0;
      const Bytes ref = libpng_reference_rgba8(in.png, &w, &h);
      if (ref.empty()) continue;
      const bool print = in.group != "PngSuite" && in.group != "real";
      measure(in.name, "RGBA 8", double(w) * h / 1e6, in.png, 0, ref,
              [](const Bytes& d, size_t) { return ours_decode_rgba8(d); }, peers, &totals, &overall, print);
    }
    close_group();
    overall.print("everything above", "all files");
  }

  if (wanted("deflate")) {
    std::vector<Peer> peers = {{"zlib-6", [](const Bytes& d, size_t) { return zlib_compress(d, 6); }},
                               {"zlib-9", [](const Bytes& d, size_t) { return zlib_compress(d, 9); }}};
#ifdef DAXO_BENCH_LIBDEFLATE
    peers.push_back({"libdeflate-9", [](const Bytes& d, size_t) { return libdeflate_compress9(d); }});
#endif
    multi_section("deflate: lodepng_zlib_compress (defaults) vs peers", "MB/s", peers);
    for (const auto& img : images) {
      const Bytes lines = filtered_scanlines(img);
      const Bytes ours_out = ours_compress(lines);
      check(zlib_inflate(ours_out, lines.size()) == lines, "deflate of " + img.name);
      const double mb = lines.size() / 1e6;
      const double ours = median_seconds([&] { ours_compress(lines); });
      std::vector<double> speeds;
      std::string note = "size " + std::to_string(ours_out.size()) + " vs";
      for (auto& p : peers) {
        note += " " + std::to_string(p.run(lines, 0).size());
        speeds.push_back(mb / median_seconds([&] { p.run(lines, 0); }));
      }
      multi_row(img.name, "defaults", mb / ours, speeds, note);
      const Bytes container = ours_container_stream(lines, img);
      const double cont = median_seconds([&] { ours_container_stream(lines, img); });
      multi_row(img.name, "container v4", mb / cont, speeds, "size " + std::to_string(container.size()));
    }
  }

  if (wanted("job")) {
    section("main job: png2daxo vs libpng decode + zlib level 9 on the same scanlines", "MP/s");
    // The three encoder images, the icons and palette backgrounds, and (not
    // under --quick) the largest photos, up to the 2047 x 2047 limit; then
    // each icon as libpng writes it in every colour type.
    std::vector<JobInput> job;
    for (const auto& img : images) job.push_back({img.name, encode_png(img), img});
    for (auto& b : broad)
      if (b.first == "icons" || b.first == "palette" || (!g_quick && b.first == "photos" && b.second.width >= 1920))
        job.push_back({b.second.name, encode_png(b.second), b.second});
    for (auto& b : broad) {
      if (b.first != "icons") continue;
      for (auto& f : bench::icon_in_every_colour_type(b.second)) {
        JobInput in{f.name, f.png, {}};
        in.pixels.name = f.name;
        in.pixels.rgba = libpng_reference_rgba8(f.png, &in.pixels.width, &in.pixels.height);
        check(!in.pixels.rgba.empty(), "libpng's decode of " + f.name);
        job.push_back(std::move(in));
      }
    }
    // Per case: megapixels, our time and the peer's, summed over the images.
    double total_mp[3] = {0, 0, 0}, total_ours[3] = {0, 0, 0}, total_peer = 0;
    double lowest = 1e300;
    std::string lowest_at;
    std::vector<std::pair<const JobInput*, Bytes>> job_lines;
    for (const auto& in : job) {
      const bench::Image& img = in.pixels;
      const Bytes& png = in.png;
      const Bytes lines = filtered_scanlines(img);
      job_lines.emplace_back(&in, lines);
      const double peer = median_seconds([&] {
        unsigned w, h;
        libpng_decode_rgba8(png, &w, &h);
        zlib_compress(lines, 9);
      });
      const double mp = double(img.width) * img.height / 1e6;
      total_peer += peer;
      int k = 0;
      for (auto c :
           {std::make_pair("RGB565", true), std::make_pair("RGB565", false), std::make_pair("RGB888A", true)}) {
        const Bytes ref = service(png, c.first, c.second);
        check(!ref.empty(), std::string("conversion to ") + c.first);
        const double ours =
            median_seconds([&] { check(service(png, c.first, c.second) == ref, "repeated conversion"); });
        const std::string what = std::string(c.first) + (c.second ? " compressed" : " raw");
        row(in.name.c_str(), what, mp / ours, mp / peer, peer / ours);
        if (peer / ours < lowest) lowest = peer / ours, lowest_at = in.name + ", " + what;
        total_mp[k] += mp;
        total_ours[k++] += ours;
      }
    }
    const char* cases[3] = {"RGB565 compressed", "RGB565 raw", "RGB888A compressed"};
    for (int k = 0; k < 3; ++k)
      row("all images above", cases[k], total_mp[k] / total_ours[k], total_mp[k] / total_peer,
          total_peer / total_ours[k]);
    std::printf("\nLowest single-file ratio: %.2f x (%s); never below 1.0 x: %s\n", lowest, lowest_at.c_str(),
                lowest >= 1.0 ? "met" : "MISSED");

    // The same job as the first call of a freshly executed process: the
    // library's and the peers' one-time costs (lazy binding, first-touch
    // pages, the allocator's first chunks) fall inside the clock on both sides.
    std::printf("\n### first call: png2daxo RGB565 compressed vs libpng decode + zlib level 9, each the first call of a"
                " fresh process (median of %d processes)\n\n"
                "| data | libdaxo us | peer us | ratio |\n|---|---|---|---|\n",
                first_call_processes());
    double first_lowest = 1e300;
    std::string first_lowest_at;
    for (const auto& jl : job_lines) {
      double ours = 0, peer = 0;
      if (!first_call_seconds(jl.first->png, jl.second, &ours, &peer)) {
        check(false, "first call of " + jl.first->name);
        continue;
      }
      std::printf("| %-34s | %8.1f | %8.1f | %6.2f x |\n", jl.first->name.c_str(), ours * 1e6, peer * 1e6, peer / ours);
      if (peer / ours < first_lowest) first_lowest = peer / ours, first_lowest_at = jl.first->name;
    }
    std::printf("\nLowest first-call ratio: %.2f x (%s); never below 1.0 x: %s\n", first_lowest,
                first_lowest_at.c_str(), first_lowest >= 1.0 ? "met" : "MISSED");
  }

  if (wanted("best")) {
    std::printf("\n### smaller flash: DAXO_EFFORT_BEST containers vs the default's, and the same scanlines "
                "by zlib-9 and libdeflate-12 (one unrestricted zlib stream each)\n\n"
                "| data | format | default bytes | BEST bytes | BEST / default | zlib-9 | BEST / zlib-9 "
                "| libdeflate-12 | BEST / libdeflate-12 | BEST MB/s | default MB/s |\n"
                "|---|---|---|---|---|---|---|---|---|---|---|\n");
    double total[4] = {0, 0, 0, 0}, best_seconds = 0, default_seconds = 0, scanline_mb = 0;
    double worst = 0;
    std::string worst_at;
    for (auto& b : broad) {
      const bench::Image& img = b.second;
      const Bytes png = encode_png(img);
      for (const char* format : {"RGB565", "RGB888A"}) {
        const auto t0 = std::chrono::steady_clock::now();
        const Bytes plain = convert_at(png, format, DAXO_EFFORT_DEFAULT);
        const double plain_s = seconds_since(t0);
        const auto t1 = std::chrono::steady_clock::now();
        const Bytes best = convert_at(png, format, DAXO_EFFORT_BEST);
        const double best_s = seconds_since(t1);
        check(!plain.empty() && !best.empty(), std::string("best-effort conversion to ") + format);
        check(rendered(best) == rendered(plain), "best-effort pixels of " + img.name);
        const Bytes lines = container_scanlines(plain);
        check(!lines.empty() && container_scanlines(best).size() == lines.size(), "best-effort scanlines");
        const double z9 = double(zlib_compress(lines, 9).size());
        double ld12 = 0;
#ifdef DAXO_BENCH_LIBDEFLATE
        ld12 = double(libdeflate_zlib(g_libdeflate_c12, lines).size());
#endif
        const double mb = lines.size() / 1e6;
        const double ratio = double(best.size()) / double(plain.size());
        if (ratio > worst) worst = ratio, worst_at = img.name + " " + format;
        total[0] += double(plain.size()), total[1] += double(best.size()), total[2] += z9, total[3] += ld12;
        best_seconds += best_s, default_seconds += plain_s, scanline_mb += mb;
        std::printf("| %-28s | %-7s | %10zu | %10zu | %6.3f | %10.0f | %6.3f | %10.0f | %6.3f | %6.2f | %7.1f |\n",
                    img.name.c_str(), format, plain.size(), best.size(), ratio, z9, best.size() / z9, ld12,
                    ld12 > 0 ? best.size() / ld12 : 0.0, mb / best_s, mb / plain_s);
      }
    }
    std::printf("| %-28s | %-7s | %10.0f | %10.0f | %6.3f | %10.0f | %6.3f | %10.0f | %6.3f | %6.2f | %7.1f |\n",
                "all images above", "both", total[0], total[1], total[1] / total[0], total[2], total[1] / total[2],
                total[3], total[3] > 0 ? total[1] / total[3] : 0.0, scanline_mb / best_seconds,
                scanline_mb / default_seconds);
    std::printf("\nBEST total %.3f x the default's (goal <= 0.90 x: %s); largest single ratio %.3f x (%s; "
                "goal <= 1.0 x: %s)\n",
                total[1] / total[0], total[1] <= 0.90 * total[0] ? "met" : "MISSED", worst, worst_at.c_str(),
                worst <= 1.0 ? "met" : "MISSED");
  }

  if (wanted("scaling")) {
    std::printf("\n### scaling: png2daxo RGB565 compressed, time per pixel\n\n| size | ns/pixel |\n|---|---|\n");
    for (auto wh : {std::make_pair(64u, 64u), std::make_pair(480u, 272u), std::make_pair(800u, 480u),
                    std::make_pair(1024u, 600u), std::make_pair(2047u, 2047u)}) {
      if (g_quick && wh.first > 1024) continue;
      bench::Image img = bench::photo_like(wh.first, wh.second, 7);
      Bytes png = encode_png(img);
      double s = median_seconds([&] { service(png, "RGB565", true); });
      std::printf("| %u x %u | %.1f |\n", wh.first, wh.second, s * 1e9 / (double(wh.first) * wh.second));
    }
  }

  if (wanted("threads")) {
    // The same conversions from 1, 2, 4 and 8 threads at once, each thread
    // running the whole list `rounds` times: conversions a second over the
    // wall time of the whole run, every output compared with its reference
    // after the clock stops. Each timing of n threads is paired with a
    // one-thread timing taken just before it, and the speed-up is the median
    // of the pairs' ratios, so a shared machine's changing load moves both
    // sides of a ratio alike.
    std::vector<Bytes> inputs;
    for (auto& b : broad)
      if (b.first != "photos" || b.second.width <= 1024) inputs.push_back(encode_png(b.second));
    const std::pair<const char*, bool> kinds[] = {{"RGB565", true}, {"RGB888A", true}, {"RGB565", false}};
    std::vector<Bytes> refs;
    for (const Bytes& png : inputs)
      for (const auto& k : kinds) refs.push_back(service(png, k.first, k.second));
    const unsigned rounds = 2;
    std::printf("\n### threads: png2daxo_middle from several threads (%zu inputs x 3 formats, %u rounds a thread;"
                " host: %u hardware threads)\n\n| threads | conversions/s | speed-up | CPU ms per conversion |\n"
                "|---|---|---|---|\n",
                inputs.size(), rounds, std::thread::hardware_concurrency());
    // Each thread keeps its last round's outputs for the comparison.
    std::vector<std::vector<Bytes>> got(8, std::vector<Bytes>(refs.size()));
    // Process CPU time too: when a conversion's CPU time stays what it is on
    // one thread, whatever the speed-up misses was cores the machine did not
    // give, not work the threads added.
    auto cpu_seconds = [] {
      timespec ts;
      clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
      return double(ts.tv_sec) + ts.tv_nsec * 1e-9;
    };
    double cpu_per_conversion = 0;
    auto run = [&](unsigned threads) {
      const double c0 = cpu_seconds();
      const auto t0 = std::chrono::steady_clock::now();
      std::vector<std::thread> pool;
      for (unsigned t = 0; t < threads; ++t) {
        pool.emplace_back([&, t] {
          for (unsigned r = 0; r < rounds; ++r) {
            size_t i = 0;
            for (const Bytes& png : inputs)
              for (const auto& k : kinds) got[t][i++] = service(png, k.first, k.second);
          }
        });
      }
      for (std::thread& th : pool) th.join();
      const double s = seconds_since(t0);
      cpu_per_conversion = (cpu_seconds() - c0) / (double(threads) * rounds * refs.size());
      int mismatched = 0;
      for (unsigned t = 0; t < threads; ++t) mismatched += got[t] != refs;
      check(mismatched == 0, std::to_string(threads) + "-thread conversions");
      return double(threads) * rounds * refs.size() / s;
    };
    const int pairs = g_quick ? 3 : 7;
    for (unsigned threads : {1u, 2u, 4u, 8u}) {
      std::vector<double> rates, ratios, cpu;
      for (int p = 0; p < pairs; ++p) {
        const double single = run(1);
        const double many = threads == 1 ? single : run(threads);
        rates.push_back(many);
        ratios.push_back(many / single);
        cpu.push_back(cpu_per_conversion);
      }
      std::sort(rates.begin(), rates.end());
      std::sort(ratios.begin(), ratios.end());
      std::sort(cpu.begin(), cpu.end());
      std::printf("| %u | %.0f | %.2f x | %.2f |\n", threads, rates[rates.size() / 2], ratios[ratios.size() / 2],
                  cpu[cpu.size() / 2] * 1e3);
    }
  }

  if (!g_quick && wanted("memory")) {
    bench::Image big = bench::photo_like(2047, 2047, 9);
    Bytes png = encode_png(big);
    const double rgba_mb = big.rgba.size() / 1048576.0, file_mb = png.size() / 1048576.0;
    big.rgba.clear();
    big.rgba.shrink_to_fit();
    long kb[3] = {0, 0, 0};
    if (measure_peak(png, "RGB888A", kb)) {
      const double total_mb = (kb[2] - kb[0]) / 1024.0, above_input_mb = (kb[2] - kb[1]) / 1024.0;
      const double limit_mb = 3 * rgba_mb + file_mb;
      std::printf("\n### peak memory: 2047 x 2047 RGBA PNG (%zu bytes) to RGB888A compressed\n\n"
                  "Peak RSS of a fresh process, above its size before loading the input: %.1f MB "
                  "(%.1f MB of it above the loaded input = %.2f x the 8-bit RGBA image of %.1f MB); "
                  "target 3 x RGBA + input file = %.1f MB: %s\n",
                  png.size(), total_mb, above_input_mb, above_input_mb / rgba_mb, rgba_mb, limit_mb,
                  total_mb <= limit_mb ? "met" : "MISSED");
    } else {
      ++g_mismatches;
      std::printf("\nMISMATCH: the peak-memory conversion failed\n");
    }
  }
  std::printf("\n%s\n", g_mismatches ? "RESULT MISMATCHES FOUND" : "all timed results equal their references");
  return g_mismatches ? 1 : 0;
}
