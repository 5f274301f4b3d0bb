// Text chunks cannot blow up memory: a 1 x 1 PNG whose zTXt chunk inflates
// to 1 GiB of zeros converts, and decodes with texts read, in a child
// process that may take only 256 MiB more address space than it started
// with. The compressed texts of one decode share one budget.
//
// The bomb is compressed by zlib, not by the library under test. The child
// runs without the sanitizers, whose shadow memory needs terabytes of
// address space.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zlib.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "codec/decoder.h"
#include "codec/state.h"
#include "convert/png2daxo.h"
#include "support/png_builder.h"
#include "support/settings_guard.h"

namespace {

using Bytes = std::vector<unsigned char>;

void put32(Bytes& b, uint32_t v) {
  for (int shift = 24; shift >= 0; shift -= 8) b.push_back(static_cast<unsigned char>(v >> shift));
}

void append(Bytes& to, const unsigned char* from, size_t n) {
  const size_t at = to.size();
  to.resize(at + n);
  if (n) std::memcpy(to.data() + at, from, n);
}

// `png` with one more chunk in front of its IEND chunk (the last 12 bytes).
Bytes with_chunk(const Bytes& png, const char* type, const Bytes& data) {
  Bytes out;
  append(out, png.data(), png.size() - 12);
  const size_t start = out.size();
  put32(out, uint32_t(data.size()));
  append(out, reinterpret_cast<const unsigned char*>(type), 4);
  append(out, data.data(), data.size());
  put32(out, uint32_t(crc32(0, out.data() + start + 4, uInt(out.size() - start - 4))));
  append(out, png.data() + png.size() - 12, 12);
  return out;
}

// zlib stream of `total` copies of `fill`, fed a MiB at a time.
Bytes zlib_of_repeats(size_t total, unsigned char fill) {
  z_stream z{};
  // Run-length matching finds the distance-1 runs at full speed.
  if (deflateInit2(&z, Z_BEST_COMPRESSION, Z_DEFLATED, 15, 9, Z_RLE) != Z_OK) return {};
  const Bytes block(size_t(1) << 20, fill);
  Bytes out;
  unsigned char buffer[1 << 16];
  size_t fed = 0;
  int flush = Z_NO_FLUSH;
  do {
    if (z.avail_in == 0 && fed < total) {
      const size_t n = total - fed < block.size() ? total - fed : block.size();
      z.next_in = const_cast<Bytef*>(block.data());
      z.avail_in = uInt(n);
      fed += n;
    }
    flush = fed == total ? Z_FINISH : Z_NO_FLUSH;
    z.next_out = buffer;
    z.avail_out = sizeof buffer;
    if (deflate(&z, flush) == Z_STREAM_ERROR) break;
      append(out, buffer, sizeof buffer - z.avail_out);
  } while (!(flush == Z_FINISH && z.avail_out != 0));
  deflateEnd(&z);
  return out;
}

Bytes ztxt(const std::string& keyword, const Bytes& stream) {
  Bytes data;
  append(data, reinterpret_cast<const unsigned char*>(keyword.c_str()), keyword.size() + 1);  // with its NUL
  data.push_back(0);  // compression method
  append(data, stream.data(), stream.size());
  return data;
}

size_t address_space_in_use() {
  unsigned long pages = 0;
  if (FILE* f = std::fopen("/proc/self/statm", "r")) {
    if (std::fscanf(f, "%lu", &pages) != 1) pages = 0;
    std::fclose(f);
  }
  return size_t(pages) * size_t(sysconf(_SC_PAGESIZE));
}

// Runs `body` in a child with 256 MiB of address space to spare; its exit
// status is body's result, or 100 when the limit does not bite.
int run_limited(int (*body)(const Bytes&), const Bytes& input) {
  const size_t in_use = address_space_in_use();
  const pid_t pid = fork();
  if (pid == 0) {
    rlimit limit{};
    limit.rlim_cur = limit.rlim_max = rlim_t(in_use + (size_t(256) << 20));
    if (in_use == 0 || setrlimit(RLIMIT_AS, &limit) != 0) _exit(101);
    void* big = std::malloc(size_t(512) << 20);
    if (big) _exit(100);
    _exit(body(input));
  }
  int status = 0;
  if (pid < 0 || waitpid(pid, &status, 0) != pid) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : 200 + (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
}

int convert_bomb(const Bytes& png) {
  unsigned char* out = nullptr;
  const uint32_t n = png2daxo_middle(png.data(), uint32_t(png.size()), "RGB888", 0, 0, &out);
  free_daxo(&out);
  if (n != 1 * 1 * 3 + 4) return 1;
  return png2daxo_last_error(nullptr) == DAXO_REASON_NONE ? 0 : 2;
}

int decode_bomb(const Bytes& png) {
  unsigned char* pixels = nullptr;
  unsigned w = 0, h = 0;
  const unsigned error = lodepng_decode_memory(&pixels, &w, &h, png.data(), unsigned(png.size()), LCT_RGBA, 8);
  std::free(pixels);
  return error == 96 ? 0 : 3;
}

#ifdef DAXO_SANITIZED_BUILD
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif

TEST(TextBomb, GigabyteOfZerosStaysWithinTheMemoryLimit) {
  const DefaultSettings defaults;  // the child's plain decode reads a PNG, not a container
  if (kSanitized) GTEST_SKIP() << "the sanitizers reserve more address space than the limit allows";
  // User-mode emulators run the child without the address-space limit.
  if (run_limited([](const Bytes&) { return 0; }, Bytes()) == 100)
    GTEST_SKIP() << "the address-space limit does not bind in this process (an emulator?)";
  const Bytes stream = zlib_of_repeats(size_t(1) << 30, 0);
  ASSERT_GT(stream.size(), 500000u);
  ASSERT_LT(stream.size(), 2000000u);
  const Bytes bomb = with_chunk(png_builder::encode(png_builder::pattern(1, 1, 8, 2)), "zTXt", ztxt("Comment", stream));
  EXPECT_EQ(run_limited(convert_bomb, bomb), 0) << "png2daxo_middle";
  EXPECT_EQ(run_limited(decode_bomb, bomb), 0) << "lodepng_decode_memory with text reading on";
}

// Texts of 3 MiB of letters, one more per decode: five fit the default
// 16 MiB together, a sixth does not, although each fits on its own. Such
// texts are stored whole, so the shared budget is what bounds the memory.
TEST(TextBomb, TextsOfOneDecodeShareTheBudget) {
  const DefaultSettings defaults;
  const Bytes letters = zlib_of_repeats(size_t(3) << 20, 'a');
  Bytes png = png_builder::encode(png_builder::pattern(2, 2, 8, 6));
  LodePNGState state;
  for (int count = 1; count <= 6; ++count) {
    png = with_chunk(png, "zTXt", ztxt("k" + std::to_string(count), letters));
    lodepng_state_init(&state);
    unsigned char* pixels = nullptr;
    unsigned w = 0, h = 0;
    const unsigned error = lodepng_decode(&pixels, &w, &h, &state, png.data(), unsigned(png.size()));
    std::free(pixels);
    EXPECT_EQ(error, count <= 5 ? 0u : 96u) << count << " texts";
    if (error == 0) {
      EXPECT_EQ(state.image_info.text_count, unsigned(count));
    }
    lodepng_state_cleanup(&state);
  }
  // The conversion service reads no text at all.
  unsigned char* out = nullptr;
  EXPECT_EQ(png2daxo_middle(png.data(), uint32_t(png.size()), "RGB565A", 0, 0, &out), 2u * 2u * 3u + 4u);
  free_daxo(&out);
}

}  // namespace
