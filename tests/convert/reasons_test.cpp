// Why a conversion failed: the reason code and sentence png2daxo_last_error
// gives for real failing inputs, the reset after a success, and that every
// thread sees only its own conversions. Also conversions from many threads
// at once, each result compared with the same conversion made alone.
//
// The expected sentences are written out here from the documented wording
// and the codec's error table, not taken from the library's output.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "codec/errors.h"
#include "convert/png2daxo.h"
#include "service_support.h"
#include "support/png_builder.h"

namespace {

using Bytes = std::vector<unsigned char>;
using service_test::convert;
using service_test::Result;

const char kExpected[] = "expected RGB565, RGB565A, RGB888, RGB888A, RGB_GREY, RGB_GREY_A or RGB_PAL";

// `shown` is the name as the sentence prints it, so a caller whose name has control or non-ASCII
// characters passes the escaped form, such as RGB\\xC3\\xA9.
std::string unknown(const std::string& shown) {
  return "unknown format name \"" + shown + "\": " + kExpected;
}

struct Reason {
  uint32_t code;
  std::string text;
};

// Copies the sentence into a string at once, so later conversions cannot change what a test
// compares. A null pointer becomes "<null>", which keeps it distinct from the empty text expected
// after a success.
Reason last_reason() {
  const char* text = nullptr;
  const uint32_t code = png2daxo_last_error(&text);
  return Reason{code, text ? text : "<null>"};
}

// `type` is the PNG color type: 0 grey, 2 RGB, 3 palette, 6 RGB with alpha.
Bytes pattern_png(unsigned w, unsigned h, unsigned depth, unsigned type) {
  return png_builder::encode(png_builder::pattern(w, h, depth, type));
}

// Strips the 4-byte type word, so the result starts with the container itself and can be fed back
// in as input. A failed conversion gives an empty vector here, not an error.
Bytes container_of(const Bytes& png, const char* name) {
  const Result packed = convert(png, name, 1, 1);
  return service_test::payload(packed.bytes);
}

// `n` must not exceed the size of `b`; there is no clamping.
Bytes prefix(const Bytes& b, size_t n) { return Bytes(b.begin(), b.begin() + long(n)); }

// Deterministic noise; its byte 4 has a high nibble of 0 or above 4, so it
// cannot pass for a container header.
Bytes noise(size_t n) {
  Bytes b(n);
  uint32_t x = 12345;
  for (unsigned char& c : b) {
    // Unsigned overflow wraps modulo 2^32, so the sequence is the same on each platform. The low
    // bits of such a generator repeat quickly, hence bits 23 to 30 are the ones kept. A shorter
    // noise is a prefix of a longer one, so noise(64) has the same byte 4 as noise(1000).
    x = x * 1103515245u + 12345u;
    c = static_cast<unsigned char>(x >> 23);
  }
  return b;
}

// Built on the first call and shared by the tests, which copy it before changing it. The image has
// neither alpha nor a palette, and the RGB_PAL cases rely on the latter.
const Bytes& rgb_png() {
  static const Bytes b = pattern_png(16, 12, 8, 2);
  return b;
}

TEST(FailureReason, RealInputsGiveTheirReason) {
  const Bytes rgb = rgb_png();
  const Bytes rgba_container = container_of(pattern_png(9, 7, 8, 6), "RGB565A");
  // Were container_of to fail, its empty result would turn the truncated container below into the
  // empty input, which has a different reason.
  ASSERT_GT(rgba_container.size(), 24u);
  const Bytes jpeg = {0xFF, 0xD8, 0xFF, 0xE0, 0x00, 0x10, 'J', 'F', 'I', 'F', 0x00, 0x01, 0x01, 0x01,
                      0x00, 0x48, 0x00, 0x48, 0x00, 0x00, 0xFF, 0xDB, 0x00, 0x43, 0x00, 0x08};
  const Bytes random = noise(1000);
  ASSERT_TRUE(random[4] >> 4 == 0 || random[4] >> 4 > 4) << "the noise looks like a container header";
  Bytes bad_header(rgb.begin(), rgb.begin() + 8);  // signature, then an IHDR length of 0
  // 40 bytes leave room for the signature and a whole IHDR chunk (8 + 25 = 33), so the wrong chunk
  // length is what gets reported, not a file that is too short.
  bad_header.resize(40, 0);
  Bytes container_cut = prefix(rgba_container, rgba_container.size() / 2);

  const std::string corrupt = "truncated or corrupt input: ";
  const std::string too_large = " pixels is too large: width and height must be below 2048";
  const std::string no_palette = "RGB_PAL needs an image with a palette; this image has none";
  const std::string not_image = "not a PNG file or a daxo container";
  const std::string name20 = "RGB565" + std::string(14, ' ');
  struct Case {
    const char* label;
    Bytes input;
    // May be null; the expected sentence then shows an empty name.
    const char* name;
    int32_t compressed;
    uint32_t code;
    std::string text;  // exact, or the start when `starts` is set
    bool starts;
  };
  // Cutting 12 bytes removes exactly the IEND chunk: length, type and CRC of 4 bytes each, with no
  // data. The size limit is tested at 2048 in each direction, because the type word has 11 bits
  // each for width and height and so holds at most 2047.
  const Case cases[] = {
      {"truncated PNG", prefix(rgb, rgb.size() / 2), "RGB565", 1, DAXO_REASON_CORRUPT_INPUT,
       corrupt + "the compressed image data is damaged or cut short (error 64)", false},
      {"PNG without its IEND", prefix(rgb, rgb.size() - 12), "RGB888", 0, DAXO_REASON_CORRUPT_INPUT,
       corrupt + "the file is cut short: a chunk runs past its end (error 30)", false},
      {"PNG with a broken header", bad_header, "RGB888", 0, DAXO_REASON_CORRUPT_INPUT,
       corrupt + "the image header chunk (IHDR) is not 13 bytes long (error 94)", false},
      {"truncated container", container_cut, "RGB565A", 1, DAXO_REASON_CORRUPT_INPUT, corrupt, true},
      {"unknown name", rgb, "RGB566", 1, DAXO_REASON_UNKNOWN_FORMAT, unknown("RGB566"), false},
      {"unknown name as given", rgb, "rgb 565", 0, DAXO_REASON_UNKNOWN_FORMAT, unknown("rgb 565"), false},
      {"name cut to 19 characters", rgb, name20.c_str(), 0, DAXO_REASON_UNKNOWN_FORMAT, unknown(name20), false},
      {"name escaped and shortened", rgb, "Rgb\t\"q\\zzzzzzzzzzzzzzzzzzzzzzzzzzzzzz", 0,
       DAXO_REASON_UNKNOWN_FORMAT, unknown("Rgb\\x09\\\"q\\\\zzzzzzzzzzzzzzzzzzzzzzzzz..."), false},
      {"name with UTF-8", rgb, "RGB\xC3\xA9", 0, DAXO_REASON_UNKNOWN_FORMAT, unknown("RGB\\xC3\\xA9"), false},
      {"null name", rgb, nullptr, 0, DAXO_REASON_UNKNOWN_FORMAT, unknown(""), false},
      {"2048 wide", pattern_png(2048, 1, 8, 0), "RGB_GREY", 0, DAXO_REASON_TOO_LARGE, "image of 2048 x 1" + too_large,
       false},
      {"2048 high", pattern_png(3, 2048, 1, 0), "RGB565", 1, DAXO_REASON_TOO_LARGE, "image of 3 x 2048" + too_large,
       false},
      {"empty input", Bytes(), "RGB565", 1, DAXO_REASON_NOT_AN_IMAGE, not_image, false},
      {"part of a signature", prefix(rgb, 5), "RGB565", 1, DAXO_REASON_NOT_AN_IMAGE, not_image, false},
      {"JPEG", jpeg, "RGB888", 0, DAXO_REASON_NOT_AN_IMAGE, not_image, false},
      {"random bytes", random, "RGB888A", 1, DAXO_REASON_NOT_AN_IMAGE, not_image, false},
      {"RGB_PAL of RGB", rgb, "RGB_PAL", 1, DAXO_REASON_NO_PALETTE, no_palette, false},
      {"RGB_PAL of grey, raw", pattern_png(5, 5, 8, 0), "rgb_pal", 0, DAXO_REASON_NO_PALETTE, no_palette, false},
      {"RGB_PAL of an RGB565A container", rgba_container, "RGB_PAL", 1, DAXO_REASON_NO_PALETTE, no_palette, false},
  };
  for (const Case& c : cases) {
    const Result r = convert(c.input, c.name, 0, c.compressed);
    EXPECT_EQ(r.length, 0u) << c.label;
    // convert() has already called free_daxo by now, so this also requires the reason to outlast
    // the release of the output.
    const Reason got = last_reason();
    EXPECT_EQ(got.code, c.code) << c.label << ": " << got.text;
    if (c.starts) {
      // rfind with position 0 can match only at the very start, which makes this a prefix test.
      // The codec's own words after the prefix are left open for the truncated container.
      EXPECT_EQ(got.text.rfind(c.text, 0), 0u) << c.label << ": " << got.text;
    } else {
      EXPECT_EQ(got.text, c.text) << c.label;
    }
  }
}

TEST(FailureReason, CorruptInputSaysWhatIsWrongWithTheCodecsNumber) {
  const Bytes rgb = rgb_png();
  Bytes damaged = rgb;
  // The signature (8) and IHDR chunk (25) end at byte 33, and the IDAT length and type at 41, so
  // byte 45 is the fifth data byte, behind the two-byte zlib header. Flipping a single bit is
  // certain to change a CRC-32.
  damaged[45] ^= 0x40;  // inside the IDAT data: its CRC no longer matches
  EXPECT_EQ(convert(damaged, "RGB888", 0, 0).length, 0u);
  const Reason got = last_reason();
  EXPECT_EQ(got.code, uint32_t(DAXO_REASON_CORRUPT_INPUT));
  EXPECT_EQ(got.text,
            "truncated or corrupt input: a chunk's checksum (CRC) does not match its contents: the file was damaged "
            "(error 57)");
}

TEST(FailureReason, SuccessResetsTheReason) {
  const Bytes rgb = rgb_png();
  EXPECT_EQ(convert(rgb, "RGB999", 0, 1).length, 0u);
  EXPECT_EQ(last_reason().code, uint32_t(DAXO_REASON_UNKNOWN_FORMAT));
  for (int compressed : {0, 1}) {
    // Each round fails first, so the zero read after the success cannot be left over from the
    // round before.
    EXPECT_EQ(convert(Bytes(), "RGB565", 0, compressed).length, 0u);
    EXPECT_EQ(last_reason().code, uint32_t(DAXO_REASON_NOT_AN_IMAGE));
    EXPECT_GT(convert(rgb, "RGB565", 0, compressed).length, 0u);
    const Reason after = last_reason();
    EXPECT_EQ(after.code, 0u);
    // The text must be an empty string and not a null pointer, which last_reason would show as
    // "<null>".
    EXPECT_EQ(after.text, "");
  }
  // The largest size that fits converts.
  EXPECT_EQ(convert(pattern_png(2047, 1, 8, 0), "RGB_GREY", 0, 0).length, 2047u + 4u);
  EXPECT_EQ(last_reason().code, 0u);
  // The text argument is optional: with null, only the code is returned.
  EXPECT_EQ(png2daxo_last_error(nullptr), 0u);
}

TEST(FailureReason, EachThreadSeesItsOwnConversions) {
  const Bytes rgb = rgb_png();
  const Bytes junk = noise(64);
  // This thread's own last conversion, whatever ran on it before: a success.
  unsigned char* mine = nullptr;
  // This runs before the threads exist, since a failing ASSERT returns from the test, and
  // destroying a std::thread that was not joined ends the process.
  ASSERT_GT(png2daxo_middle(rgb.data(), uint32_t(rgb.size()), "RGB565", 0, 1, &mine), 0u);
  free_daxo(&mine);
  // Start gate: each thread counts itself in and waits for the other, so that their rounds overlap
  // instead of running one after the other.
  std::atomic<int> ready{0};
  std::atomic<int> mismatches{0};
  constexpr int kRounds = 200;
  auto run = [&](const Bytes& input, const char* name, uint32_t code) {
    ready.fetch_add(1);
    while (ready.load() < 2) std::this_thread::yield();
    for (int i = 0; i < kRounds; ++i) {
      unsigned char* out = nullptr;
      // Raw and container output take turns, so both paths have to record the reason for the right
      // thread.
      const uint32_t n = png2daxo_middle(input.data(), uint32_t(input.size()), name, 0, i % 2, &out);
      free_daxo(&out);
      const char* text = nullptr;
      // Failures are only counted here and asserted after the joins. The reason is read twice a
      // round: at once, and again after yielding, when the other thread may have stored its own.
      if (n != 0 || png2daxo_last_error(&text) != code || !text || !*text) mismatches.fetch_add(1);
      std::this_thread::yield();  // let the other thread convert in between
      if (png2daxo_last_error(nullptr) != code) mismatches.fetch_add(1);
    }
  };
  // The two threads fail for different reasons, so a reason leaking across would show as a wrong
  // code. std::cref is needed because std::thread copies its arguments otherwise.
  std::thread a(run, std::cref(rgb), "RGB-565", uint32_t(DAXO_REASON_UNKNOWN_FORMAT));
  std::thread b(run, std::cref(junk), "RGB565", uint32_t(DAXO_REASON_NOT_AN_IMAGE));
  a.join();
  b.join();
  EXPECT_EQ(mismatches.load(), 0);
  // Nothing the two threads did reaches this one.
  EXPECT_EQ(png2daxo_last_error(nullptr), 0u);
}

TEST(ManyThreads, ConversionsGiveTheBytesTheyGiveAlone) {
  struct Job {
    // Points at the local images below, which must stay unchanged until the threads are joined.
    const Bytes* input;
    const char* name;
    int32_t force, compressed;
    Result reference;
    uint32_t reason;
  };
  const Bytes rgba = pattern_png(23, 17, 8, 6);
  const Bytes palette = pattern_png(19, 9, 8, 3);
  const Bytes grey = pattern_png(31, 5, 16, 0);
  const Bytes container = container_of(rgba, "RGB888A");
  // Cuts off the 12-byte IEND chunk and the last 8 bytes of the chunk before it.
  const Bytes cut = prefix(rgba, rgba.size() - 20);
  std::vector<Job> jobs;
  // 4 inputs x 7 names x 2 output kinds give 56 jobs, and the two below make 58. RGB_PAL fails for
  // the inputs without a palette, so failures are part of the mix.
  for (const Bytes* input : {&rgba, &palette, &grey, &container}) {
    for (const char* name : service_test::kFormatNames) {
      for (int32_t compressed : {0, 1}) jobs.push_back(Job{input, name, 0, compressed, {}, 0});
    }
  }
  // Forced, so the image with alpha stays RGB888 where the unforced job switches to RGB888A.
  jobs.push_back(Job{&rgba, "RGB888", 1, 1, {}, 0});
  jobs.push_back(Job{&cut, "RGB565", 0, 1, {}, 0});
  // References are made one at a time, before the first thread starts. A failing job keeps its
  // zero length and its reason as the reference.
  for (Job& j : jobs) {
    j.reference = convert(*j.input, j.name, j.force, j.compressed);
    j.reason = png2daxo_last_error(nullptr);
  }

  constexpr int kThreads = 8, kRounds = 4;
  std::atomic<int> mismatches{0}, calls{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    // `t` is captured by value because the loop goes on changing it while the thread runs.
    threads.emplace_back([&, t] {
      for (int round = 0; round < kRounds; ++round) {
        for (size_t k = 0; k < jobs.size(); ++k) {
          // Stepping by 7 visits each of the 58 jobs once a round, as 7 and 58 share no factor;
          // with a job count divisible by 7, some would be skipped. Thread 1 starts its first
          // round with jobs 5, 12 and 19, thread 2 with 10, 17 and 24, so different conversions
          // overlap.
          const Job& j = jobs[(k * 7 + size_t(t) * 5 + size_t(round)) % jobs.size()];
          const Result r = convert(*j.input, j.name, j.force, j.compressed);
          // Must be read on this thread and before its next conversion, which replaces it.
          const uint32_t reason = png2daxo_last_error(nullptr);
          calls.fetch_add(1);
          if (r.length != j.reference.length || r.bytes != j.reference.bytes || reason != j.reason)
            mismatches.fetch_add(1);
        }
      }
    });
  }
  for (std::thread& th : threads) th.join();
  // 8 threads x 4 rounds x 58 jobs = 1856 calls; this shows that the comparisons really ran.
  EXPECT_EQ(calls.load(), kThreads * kRounds * int(jobs.size()));
  EXPECT_EQ(mismatches.load(), 0) << "of " << calls.load() << " conversions";
}

}  // namespace
