// libdaxo benchmark: our inflate, deflate, PNG decode and the conversion
// service side by side with zlib and libpng on the same data in one run,
// medians of repeated measurements, and the peak memory of a 2047 x 2047
// conversion in a fresh process. Every timed result is checked against an
// untimed reference.
//
// Usage: daxo_bench [--quick] [PNGSUITE_DIR]
#include <png.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "bench/images.h"
#include "codec/decoder.h"
#include "codec/encoder.h"
#include "convert/png2daxo.h"
#include "convert/service_preset.h"
#include "convert/settings.h"
#include "stream/zlib.h"

namespace {

using Bytes = std::vector<unsigned char>;

bool g_quick = false;
int g_mismatches = 0;

double median_seconds(const std::function<void()>& run) {
  std::vector<double> times;
  double total = 0;
  size_t min_reps = g_quick ? 3 : 7;
  double min_time = g_quick ? 0.05 : 0.3;
  while (times.size() < min_reps || (total < min_time && times.size() < 1000)) {
    auto t0 = std::chrono::steady_clock::now();
    run();
    double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    times.push_back(s);
    total += s;
  }
  std::sort(times.begin(), times.end());
  return times[times.size() / 2];
}

void check(bool same, const std::string& what) {
  if (!same) {
    ++g_mismatches;
    std::printf("MISMATCH: %s differs from its reference\n", what.c_str());
  }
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

Bytes ours_inflate(const Bytes& stream, size_t expect) {
  inital_parameter();
  LodePNGDecompressSettings s;
  lodepng_decompress_settings_init(&s);
  unsigned char* out = static_cast<unsigned char*>(std::malloc(expect ? expect : 1));
  unsigned size = 0;
  unsigned error = lodepng_zlib_decompress(&out, &size, stream.data(), unsigned(stream.size()), &s);
  Bytes r;
  if (!error) r.assign(out, out + size);
  std::free(out);
  return r;
}

Bytes zlib_inflate(const Bytes& stream, size_t expect) {
  Bytes out(expect);
  uLongf size = uLongf(expect);
  if (uncompress(out.data(), &size, stream.data(), uLong(stream.size())) != Z_OK) return {};
  out.resize(size);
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
Bytes libpng_decode_rgba8(const Bytes& data, unsigned* w, unsigned* h) {
  Bytes out;
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  MemoryReader reader{&data, 0};
  std::vector<png_bytep> rows;
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_read_struct(&png, &info, nullptr);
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
  out.resize(size_t(*w) * *h * 4);
  rows.resize(*h);
  for (unsigned y = 0; y < *h; ++y) rows[y] = out.data() + size_t(y) * *w * 4;
  png_read_image(png, rows.data());
  png_destroy_read_struct(&png, &info, nullptr);
  return out;
}

Bytes ours_decode_rgba8(const Bytes& png) {
  inital_parameter();
  unsigned char* out = nullptr;
  unsigned w = 0, h = 0;
  unsigned error = lodepng_decode32(&out, &w, &h, png.data(), unsigned(png.size()));
  Bytes r;
  if (!error && out) r.assign(out, out + size_t(w) * h * 4);
  std::free(out);
  return r;
}

Bytes service(const Bytes& png, const char* format, bool compressed) {
  unsigned char* out = nullptr;
  uint32_t n = png2daxo_middle(png.data(), uint32_t(png.size()), format, 0, compressed ? 1 : 0, &out);
  Bytes r;
  if (n) r.assign(out, out + n);
  free_daxo(&out);
  return r;
}

void row(const char* a, const std::string& b, double c, double d, double ratio, const std::string& note = "") {
  std::printf("| %-28s | %-22s | %10.1f | %10.1f | %6.2f x | %s\n", a, b.c_str(), c, d, ratio, note.c_str());
}

void section(const char* title, const char* unit) {
  std::printf("\n### %s\n\n| data | case | libdaxo %s | peer %s | ratio | notes\n|---|---|---|---|---|---\n", title,
              unit, unit);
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

// The peak is measured in a freshly executed copy of this program: a forked
// child inherits the parent's high-water mark (and its freed but still
// resident heap), which would hide the conversion's own peak. The child
// prints its resident size at start, after loading the input, and its peak.
int peak_memory_child(const char* path, const char* format) {
  const long start = status_kb("VmRSS");
  FILE* f = std::fopen(path, "rb");
  if (!f) return 2;
  Bytes png;
  unsigned char buf[65536];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) png.insert(png.end(), buf, buf + n);
  std::fclose(f);
  png.shrink_to_fit();
  const long loaded = status_kb("VmRSS");
  const bool ok = !service(png, format, true).empty();
  std::printf("%ld %ld %ld\n", start, loaded, status_kb("VmHWM"));
  return ok ? 0 : 1;
}

bool measure_peak(const Bytes& png, const char* format, long kb[3]) {
  char path[] = "/tmp/daxo_bench_XXXXXX";
  const int fd = mkstemp(path);
  if (fd < 0) return false;
  const bool written = write(fd, png.data(), png.size()) == ssize_t(png.size());
  close(fd);
  char self[4096];
  const ssize_t len = readlink("/proc/self/exe", self, sizeof self - 1);
  bool ok = false;
  if (written && len > 0) {
    self[len] = 0;
    const std::string cmd = std::string("'") + self + "' --peak-memory-child " + path + " " + format;
    if (FILE* p = popen(cmd.c_str(), "r")) {
      ok = std::fscanf(p, "%ld %ld %ld", &kb[0], &kb[1], &kb[2]) == 3;
      ok = pclose(p) == 0 && ok;
    }
  }
  unlink(path);
  return ok;
}

}  // namespace

int main(int argc, char** argv) {
  std::string suite_dir;
  if (argc == 4 && std::strcmp(argv[1], "--peak-memory-child") == 0) return peak_memory_child(argv[2], argv[3]);
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--quick") == 0) g_quick = true;
    else suite_dir = argv[i];
  }
  std::vector<bench::Image> images = {bench::photo_like(800, 480, 1), bench::ui_like(800, 480, 2),
                                      bench::photo_like(1024, 600, 3)};
  std::printf("# libdaxo benchmark%s\n\nMedians of repeated runs; ratio = libdaxo speed / peer speed "
              "(above 1 is faster).\n", g_quick ? " (quick)" : "");

  section("inflate: lodepng_zlib_decompress vs zlib uncompress", "MB/s");
  for (const auto& img : images) {
    Bytes lines = filtered_scanlines(img);
    for (int level : {6, 9}) {
      Bytes stream = zlib_compress(lines, level);
      check(ours_inflate(stream, lines.size()) == lines, "inflate of " + img.name);
      double ours = median_seconds([&] { ours_inflate(stream, lines.size()); });
      double peer = median_seconds([&] { zlib_inflate(stream, lines.size()); });
      double mb = lines.size() / 1e6;
      row(img.name.c_str(), "zlib level " + std::to_string(level) + " stream", mb / ours, mb / peer, peer / ours);
    }
  }

  section("deflate: lodepng_zlib_compress (defaults) vs zlib levels 6 and 9", "MB/s");
  for (const auto& img : images) {
    Bytes lines = filtered_scanlines(img);
    Bytes ours_out = ours_compress(lines);
    check(zlib_inflate(ours_out, lines.size()) == lines, "deflate of " + img.name);
    double ours = median_seconds([&] { ours_compress(lines); });
    double mb = lines.size() / 1e6;
    for (int level : {6, 9}) {
      Bytes z = zlib_compress(lines, level);
      double peer = median_seconds([&] { zlib_compress(lines, level); });
      row(img.name.c_str(), "vs level " + std::to_string(level), mb / ours, mb / peer, peer / ours,
          "size " + std::to_string(ours_out.size()) + " vs " + std::to_string(z.size()));
    }
    Bytes container = ours_container_stream(lines, img);
    double cont = median_seconds([&] { ours_container_stream(lines, img); });
    double peer9 = median_seconds([&] { zlib_compress(lines, 9); });
    row(img.name.c_str(), "container variant 4", mb / cont, mb / peer9, peer9 / cont,
        "size " + std::to_string(container.size()));
  }

  section("PNG decode to RGBA 8-bit: lodepng_decode32 vs libpng", "MP/s");
  std::vector<std::pair<std::string, Bytes>> pngs;
  for (const auto& img : images) pngs.emplace_back(img.name, encode_png(img));
  auto suite = bench::pngsuite_files(suite_dir.empty() ? std::string(DAXO_SHARED_DIR "/corpus/pngsuite") : suite_dir);
  {
    double ours = 0, peer = 0, pixels = 0;
    for (auto& f : suite) {
      unsigned w = 0, h = 0;
      Bytes ref = libpng_decode_rgba8(f.second, &w, &h);
      if (ref.empty()) continue;
      Bytes mine = ours_decode_rgba8(f.second);
      check(mine == ref, "decode of " + f.first);
      ours += median_seconds([&] { ours_decode_rgba8(f.second); });
      peer += median_seconds([&] { unsigned a, b; libpng_decode_rgba8(f.second, &a, &b); });
      pixels += double(w) * h;
    }
    if (!suite.empty()) row("PngSuite (all valid files)", std::to_string(suite.size()) + " files", pixels / ours / 1e6,
                            pixels / peer / 1e6, peer / ours);
    else std::printf("| PngSuite | skipped: not found | | | |\n");
  }
  for (auto& p : pngs) {
    unsigned w = 0, h = 0;
    Bytes ref = libpng_decode_rgba8(p.second, &w, &h);
    check(ours_decode_rgba8(p.second) == ref, "decode of " + p.first);
    double ours = median_seconds([&] { ours_decode_rgba8(p.second); });
    double peer = median_seconds([&] { unsigned a, b; libpng_decode_rgba8(p.second, &a, &b); });
    double mp = double(w) * h / 1e6;
    row(p.first.c_str(), "RGBA 8", mp / ours, mp / peer, peer / ours);
  }

  section("main job: png2daxo vs libpng decode + zlib level 9 on the same scanlines", "MP/s");
  for (size_t i = 0; i < images.size(); ++i) {
    const Bytes& png = pngs[i].second;
    Bytes lines = filtered_scanlines(images[i]);
    double peer = median_seconds([&] {
      unsigned w, h;
      libpng_decode_rgba8(png, &w, &h);
      zlib_compress(lines, 9);
    });
    double mp = double(images[i].width) * images[i].height / 1e6;
    for (auto c : {std::make_pair("RGB565", true), std::make_pair("RGB565", false), std::make_pair("RGB888A", true)}) {
      Bytes ref = service(png, c.first, c.second);
      check(!ref.empty(), std::string("conversion to ") + c.first);
      double ours = median_seconds([&] { check(service(png, c.first, c.second) == ref, "repeated conversion"); });
      row(images[i].name.c_str(), std::string(c.first) + (c.second ? " compressed" : " raw"), mp / ours, mp / peer,
          peer / ours);
    }
  }

  std::printf("\n### scaling: png2daxo RGB565 compressed, time per pixel\n\n| size | ns/pixel |\n|---|---|\n");
  for (auto wh : {std::make_pair(64u, 64u), std::make_pair(480u, 272u), std::make_pair(800u, 480u),
                  std::make_pair(1024u, 600u), std::make_pair(2047u, 2047u)}) {
    if (g_quick && wh.first > 1024) continue;
    bench::Image img = bench::photo_like(wh.first, wh.second, 7);
    Bytes png = encode_png(img);
    double s = median_seconds([&] { service(png, "RGB565", true); });
    std::printf("| %u x %u | %.1f |\n", wh.first, wh.second, s * 1e9 / (double(wh.first) * wh.second));
  }

  if (!g_quick) {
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
