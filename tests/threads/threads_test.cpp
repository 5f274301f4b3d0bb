// Many threads at once: conversions in every format, and codec calls in
// both the PNG and the container form, each give exactly the bytes the same
// call gives when the calls run one after another; and a caller holding the
// settings lock keeps every other thread's conversion out until it lets go.
//
// Each test first runs every call once on one thread for the reference,
// then 8 threads run the whole list in different orders, several rounds.
// Codec callers that need settings other than the defaults set them and
// restore the defaults under daxo_settings_lock, as the settings header
// documents; calls with the defaults take no lock of their own. Run under
// ThreadSanitizer too (DAXO_TSAN).
#include <gtest/gtest.h>

#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "codec/decoder.h"
#include "codec/encoder.h"
#include "codec/state.h"
#include "convert/daxo_options.h"
#include "convert/png2daxo.h"
#include "convert/settings.h"
#include "stream/zlib.h"
#include "support/png_builder.h"

namespace {

using Bytes = std::vector<unsigned char>;

constexpr unsigned kThreads = 8;
// ThreadSanitizer slows every call down many times; one round still puts
// every call on all threads at once.
#ifdef DAXO_TSAN_BUILD
constexpr unsigned kRounds = 1;
#else
constexpr unsigned kRounds = 3;
#endif
const char* const kFormats[] = {"RGB565", "RGB565A", "RGB888", "RGB888A", "RGB_GREY", "RGB_GREY_A", "RGB_PAL"};

// Everything a call gives back, compared as a whole.
struct Outcome {
  unsigned error = 0;
  unsigned w = 0, h = 0;
  unsigned published = 0;
  Bytes bytes;
  bool operator==(const Outcome& o) const {
    return error == o.error && w == o.w && h == o.h && published == o.published && bytes == o.bytes;
  }
};

using Call = std::function<Outcome()>;

struct Tally {
  unsigned calls = 0;
  unsigned mismatches = 0;
};

// The reference on this thread, then kThreads threads each running every
// call kRounds times, thread t starting at call t * size / kThreads.
Tally run_concurrently(const std::vector<Call>& calls, std::vector<Outcome>* reference) {
  reference->clear();
  for (const Call& c : calls) reference->push_back(c());
  std::atomic<unsigned> total{0}, mismatches{0};
  std::atomic<bool> go{false};
  std::vector<std::thread> threads;
  for (unsigned t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      while (!go.load()) std::this_thread::yield();
      const size_t n = calls.size();
      for (unsigned round = 0; round < kRounds; ++round) {
        for (size_t k = 0; k < n; ++k) {
          const size_t i = (k + t * n / kThreads + round) % n;
          if (!(calls[i]() == (*reference)[i])) ++mismatches;
          ++total;
        }
      }
    });
  }
  go = true;
  for (std::thread& th : threads) th.join();
  return Tally{total.load(), mismatches.load()};
}

void report(const char* what, const Tally& t) {
  std::printf("%s: %u calls on %u threads, %u mismatches\n", what, t.calls, kThreads, t.mismatches);
  ::testing::Test::RecordProperty(std::string(what) + "_calls", int(t.calls));
  ::testing::Test::RecordProperty(std::string(what) + "_mismatches", int(t.mismatches));
}

Bytes png_of(unsigned w, unsigned h, unsigned depth, unsigned type) {
  return png_builder::encode(png_builder::pattern(w, h, depth, type));
}

// daxo_convert with the options record's defaults but the format.
Outcome convert_by_options(const Bytes& input, const char* name, int compressed) {
  unsigned char* copy = static_cast<unsigned char*>(std::malloc(input.size()));
  std::copy(input.begin(), input.end(), copy);
  daxo_options options;
  daxo_options_init(&options);
  options.format = name;
  options.compressed = compressed;
  unsigned char* out = nullptr;
  size_t length = 0;
  Outcome o;
  o.error = daxo_convert(copy, input.size(), &options, &out, &length);
  if (out) o.bytes.assign(out, out + length);
  free_daxo(&out);
  std::free(copy);
  return o;
}

Outcome convert(const Bytes& input, const char* name, int force, int compressed) {
  // An exact-size heap copy, so that the sanitizers see any read past it.
  unsigned char* copy = static_cast<unsigned char*>(std::malloc(input.size()));
  std::copy(input.begin(), input.end(), copy);
  unsigned char* out = nullptr;
  Outcome o;
  o.published = png2daxo_middle(copy, uint32_t(input.size()), name, force, compressed, &out);
  if (out) o.bytes.assign(out, out + o.published);
  free_daxo(&out);
  std::free(copy);
  return o;
}

TEST(Threads, ConversionsInEveryFormatMatchOneAfterAnother) {
  std::vector<Bytes> inputs = {png_of(37, 23, 8, 2), png_of(40, 17, 8, 6), png_of(33, 9, 8, 0),
                               png_of(21, 30, 8, 4), png_of(29, 31, 8, 3), png_of(19, 11, 16, 2)};
  // Containers too: the compressed outputs of two conversions, without
  // their type word.
  for (const char* name : {"RGB565A", "RGB_PAL"}) {
    const Outcome o = convert(inputs[name[3] == '_' ? 4 : 1], name, 1, 1);
    ASSERT_GT(o.bytes.size(), 4u) << name;
    inputs.emplace_back(o.bytes.begin() + 4, o.bytes.end());
  }
  std::vector<Call> calls;
  std::vector<std::string> labels;
  for (const Bytes& input : inputs)
    for (const char* name : kFormats)
      for (int force : {0, 1})
        for (int compressed : {0, 1}) {
          calls.push_back([&input, name, force, compressed] { return convert(input, name, force, compressed); });
          labels.push_back(std::string(name) + (compressed ? " compressed" : " raw"));
        }
  std::vector<Outcome> reference;
  const Tally t = run_concurrently(calls, &reference);
  // Every format and both outputs, in success and in failure.
  for (const char* name : kFormats)
    for (const char* kind : {" raw", " compressed"}) {
      unsigned ok = 0;
      for (size_t i = 0; i < calls.size(); ++i) ok += labels[i] == std::string(name) + kind && reference[i].published;
      EXPECT_GT(ok, 0u) << name << kind;
    }
  unsigned failed = 0;
  for (const Outcome& o : reference) failed += o.published == 0;
  EXPECT_GT(failed, 0u);
  report("conversions", t);
  EXPECT_EQ(t.calls, kThreads * kRounds * calls.size());
  EXPECT_EQ(t.mismatches, 0u);
}

// A conversion works from the service's preset on records of its own and
// takes the lock only to publish at its end: while one thread keeps
// rewriting the settings under the lock, conversions (png2daxo_middle and
// daxo_convert) on eight others still give exactly their bytes (under ThreadSanitizer, any read or write of a
// variable outside the lock would also be reported as a race with it).
TEST(Threads, ConversionsReadNoSettingWhileOthersChangeThem) {
  const std::vector<Bytes> inputs = {png_of(37, 23, 8, 2), png_of(40, 17, 8, 6), png_of(29, 31, 8, 3),
                                     png_of(19, 11, 16, 2)};
  std::vector<Call> calls;
  for (const Bytes& input : inputs)
    for (const char* name : kFormats)
      for (int compressed : {0, 1}) {
        calls.push_back([&input, name, compressed] { return convert(input, name, 0, compressed); });
        calls.push_back([&input, name, compressed] { return convert_by_options(input, name, compressed); });
      }
  std::vector<Outcome> reference;
  for (const Call& c : calls) reference.push_back(c());

  std::atomic<bool> stop{false};
  std::atomic<unsigned> rewrites{0};
  std::thread meddler([&] {
    while (!stop.load()) {
      daxo_settings_lock();
      // Values that would change every conversion that read them.
      self_png_asicOrder = 7;
      self_png_ec = 0;
      self_png_ecRowSize = 1;
      self_png_ecWinSize = 256;
      self_png_ecFilterless = 1;
      self_png_dcLimitW = 1;
      self_png_dcUpLimitH = 4000;
      self_png_dc = 1;
      self_png_dcMultiBlock = 1;
      self_png_dcRowSize = 3;
      self_png_dcIndicatedLineBlock = 2;
      self_png_ecMultiBlock = 0;
      self_png_ecBlockSize = 5;
      self_png_ecW = self_png_ecH = 3;
      g_autoConvert = 0;
      g_mandatoryColorType = 1;
      g_palettesize = 255;
      OPTIONAL_PALETTE_SIZE = 1000;
      daxo_settings_unlock();
      ++rewrites;
      std::this_thread::yield();
    }
    daxo_settings_lock();
    inital_parameter();
    daxo_settings_unlock();
  });
  std::atomic<unsigned> mismatches{0}, total{0};
  std::vector<std::thread> threads;
  for (unsigned t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      for (unsigned round = 0; round < kRounds; ++round)
        for (size_t k = 0; k < calls.size(); ++k) {
          const size_t i = (k + t * calls.size() / kThreads) % calls.size();
          if (!(calls[i]() == reference[i])) ++mismatches;
          ++total;
        }
    });
  }
  for (std::thread& th : threads) th.join();
  stop = true;
  meddler.join();
  report("conversions beside rewritten settings", Tally{total.load(), mismatches.load()});
  EXPECT_GT(rewrites.load(), 0u);
  EXPECT_EQ(total.load(), kThreads * kRounds * calls.size());
  EXPECT_EQ(mismatches.load(), 0u);
}

// After a conversion returns, the variables hold what it leaves when run
// alone, whatever ran before it on other threads.
TEST(Threads, EachConversionPublishesWhatItLeavesAlone) {
  const Bytes small = png_of(20, 10, 8, 2), large = png_of(61, 47, 8, 6);
  auto leaves = [](const Bytes& png, const char* name) {
    daxo_settings_lock();  // no other thread publishes between the call and the reads
    convert(png, name, 0, 1);
    const std::vector<uint32_t> v = {self_png_dcW, self_png_dcH, self_png_ecW, self_png_ecH, self_png_ecBpp,
                                     self_png_ecBlockNum, self_png_ecUsedBlockSize, self_png_dcBlockSize};
    daxo_settings_unlock();
    return v;
  };
  const auto alone_small = leaves(small, "RGB565"), alone_large = leaves(large, "RGB888A");
  std::atomic<unsigned> wrong{0};
  std::vector<std::thread> threads;
  for (unsigned t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      for (unsigned round = 0; round < 4 * kRounds; ++round) {
        if ((round + t) % 2) convert(large, "RGB888A", 0, 1);  // in flight beside the checked calls
        else if (leaves(small, "RGB565") != alone_small) ++wrong;
      }
    });
  }
  for (std::thread& th : threads) th.join();
  EXPECT_EQ(wrong.load(), 0u);
  EXPECT_EQ(leaves(large, "RGB888A"), alone_large);
}

// The settings of the container form, set and put back under the lock.
struct ContainerSettings {
  ContainerSettings(bool encoding, unsigned variant) {
    daxo_settings_lock();
    inital_parameter();
    if (encoding) {
      self_png_ec = 1;
      self_png_ecMultiBlock = variant == 2 || variant == 4;
      self_png_ecOneHuffcode = variant >= 3;
      self_png_ecRowSize = 4;
      self_png_ecFilterless = 0;
    } else {
      self_png_dc = 1;
      self_png_dcMultiBlock = variant == 2 || variant == 4;
      self_png_dcOneHuffcode = variant >= 3;
    }
  }
  ~ContainerSettings() {
    inital_parameter();
    daxo_settings_unlock();
  }
  ContainerSettings(const ContainerSettings&) = delete;
  ContainerSettings& operator=(const ContainerSettings&) = delete;
};

Outcome take(unsigned error, unsigned char* out, size_t size) {
  Outcome o;
  o.error = error;
  if (out) o.bytes.assign(out, out + size);
  std::free(out);
  return o;
}

Outcome decode(const Bytes& in, LodePNGColorType type, unsigned depth) {
  unsigned char* out = nullptr;
  unsigned w = 0, h = 0;
  const unsigned error = lodepng_decode_memory(&out, &w, &h, in.data(), unsigned(in.size()), type, depth);
  Outcome o = take(error, out, out ? lodepng_get_raw_size_lct(w, h, type, depth) : 0);
  o.w = w;
  o.h = h;
  return o;
}

Outcome encode(const Bytes& pixels, unsigned w, unsigned h, LodePNGColorType type, unsigned depth) {
  unsigned char* out = nullptr;
  unsigned size = 0;
  LodePNGState state;
  const unsigned error = lodepng_encode_memory(&out, &size, pixels.data(), w, h, type, depth, &state);
  return take(error, out, size);
}

Outcome zlib_compress(const Bytes& in) {
  LodePNGCompressSettings settings;
  lodepng_compress_settings_init(&settings);
  unsigned char* out = nullptr;
  unsigned size = 0;
  const unsigned error = lodepng_zlib_compress(&out, &size, in.data(), unsigned(in.size()), &settings);
  return take(error, out, size);
}

Outcome zlib_decompress(const Bytes& in, bool container = false) {
  LodePNGDecompressSettings settings;
  lodepng_decompress_settings_init(&settings);
  settings.skip_adler_check = container;
  unsigned char* out = nullptr;
  unsigned size = 0;
  const unsigned error = lodepng_zlib_decompress(&out, &size, in.data(), unsigned(in.size()), &settings);
  return take(error, out, size);
}

Bytes pixels_of(unsigned w, unsigned h, unsigned bytes_per_pixel, unsigned seed) {
  Bytes p(size_t(w) * h * bytes_per_pixel);
  for (size_t i = 0; i < p.size(); ++i) p[i] = static_cast<unsigned char>((i * seed) ^ (i / 97) ^ (i % 13 ? 0 : 0x55));
  return p;
}

// The option calls take no lock and touch no process-wide variable, so they
// run at once with each other and beside plain codec calls that hold no lock
// either: under ThreadSanitizer a shared write would show as a race.
TEST(Threads, OptionCallsBesidePlainCodecCalls) {
  inital_parameter();
  const std::vector<Bytes> inputs = {png_of(37, 23, 8, 6), png_of(29, 31, 4, 3), png_of(19, 11, 16, 2)};
  std::vector<Call> calls;
  for (const Bytes& input : inputs) {
    for (const char* name : kFormats) {
      for (int variant = 0; variant < 3; ++variant) {
        calls.push_back([&input, name, variant] {
          daxo_options o;
          daxo_options_init(&o);
          o.format = name;
          o.compressed = variant != 1;
          if (variant == 1) o.alpha = DAXO_ALPHA_BY_CONTENT;
          if (variant == 2 && std::string(name).rfind("RGB565", 0) == 0) o.dither = DAXO_DITHER_FLOYD_STEINBERG;
          if (variant == 2 && std::string(name) == "RGB888") o.has_background = 1, o.background = 0x336699;
          unsigned char* out = nullptr;
          size_t length = 0;
          Outcome r;
          r.error = daxo_convert(input.data(), input.size(), &o, &out, &length);
          if (out) r.bytes.assign(out, out + length);
          unsigned char* palette = nullptr;
          uint32_t entries = 0;
          if (daxo_palette(input.data(), input.size(), &o, &palette, &entries) == 0)
            r.bytes.insert(r.bytes.end(), palette, palette + 4 * size_t(entries));
          unsigned char* rgba = nullptr;
          if (out && daxo_render_rgba(out, length, &o, palette, entries, &rgba, &r.w, &r.h) == 0)
            r.bytes.insert(r.bytes.end(), rgba, rgba + size_t(r.w) * r.h * 4);
          free_daxo(&out);
          free_daxo(&palette);
          free_daxo(&rgba);
          return r;
        });
      }
    }
    calls.push_back([&input] {
      unsigned char* rgba = nullptr;
      Outcome r;
      r.error = lodepng_decode32(&rgba, &r.w, &r.h, input.data(), unsigned(input.size()));
      if (rgba) r.bytes.assign(rgba, rgba + size_t(r.w) * r.h * 4);
      std::free(rgba);
      return r;
    });
  }
  std::vector<Outcome> reference;
  const Tally t = run_concurrently(calls, &reference);
  // Every plain decode (the last call of each input) succeeds.
  for (size_t i = 3 * 7; i < reference.size(); i += 3 * 7 + 1) {
    EXPECT_EQ(reference[i].error, 0u) << "plain decode " << i;
  }
  report("option calls", t);
  EXPECT_EQ(t.calls, kThreads * kRounds * calls.size());
  EXPECT_EQ(t.mismatches, 0u);
}

TEST(Threads, CodecCallsMatchOneAfterAnother) {
  const std::vector<Bytes> pngs = {png_of(37, 23, 8, 2), png_of(40, 17, 16, 6), png_of(33, 9, 4, 0),
                                   png_of(21, 30, 8, 4), png_of(29, 31, 2, 3)};
  const Bytes rgb = pixels_of(45, 26, 3, 5), rgba = pixels_of(31, 40, 4, 11);
  const Bytes rgb565 = pixels_of(50, 21, 2, 3);
  // Containers of each variant, written by the codec on this thread.
  std::vector<Bytes> containers;
  for (unsigned variant = 1; variant <= 4; ++variant) {
    ContainerSettings set(true, variant);
    const Outcome o = encode(rgb565, 50, 21, LCT_RGB565, 16);
    ASSERT_EQ(o.error, 0u);
    containers.push_back(o.bytes);
  }
  // Raw container streams of variants 3 and 4 for the zlib layer.
  const Bytes scanlines = pixels_of(61, 40, 1, 7);

  std::vector<Call> calls;
  // The PNG form with the defaults, no lock taken by the caller.
  for (const Bytes& png : pngs) {
    calls.push_back([&png] { return decode(png, LCT_RGBA, 8); });
    calls.push_back([&png] { return decode(png, LCT_RGB565, 16); });
  }
  calls.push_back([&] { return encode(rgb, 45, 26, LCT_RGB, 8); });
  calls.push_back([&] { return encode(rgba, 31, 40, LCT_RGBA, 8); });
  calls.push_back([&] { return zlib_compress(scanlines); });
  const Bytes zlib_stream = zlib_compress(scanlines).bytes;
  calls.push_back([&] { return zlib_decompress(zlib_stream); });
  // The container form, its settings held across each call.
  for (unsigned variant = 1; variant <= 4; ++variant) {
    calls.push_back([&, variant] {
      ContainerSettings set(true, variant);
      Outcome o = encode(rgb565, 50, 21, LCT_RGB565, 16);
      o.published = self_png_ecBlockNum;
      return o;
    });
    calls.push_back([&, variant] {
      ContainerSettings set(false, variant);
      Outcome o = decode(containers[variant - 1], LCT_RGB565, 16);
      o.published = self_png_dcBlockSize;
      return o;
    });
  }
  // One row group of a variant 4 container alone.
  calls.push_back([&] {
    ContainerSettings set(false, 4);
    self_png_dcIndicatedLineBlock = 9;
    Outcome o = decode(containers[3], LCT_RGB565, 16);
    o.published = self_png_dcH;
    return o;
  });
  for (unsigned variant : {3u, 4u}) {
    calls.push_back([&, variant] {
      ContainerSettings set(true, variant);
      self_png_ecW = 61;
      self_png_ecH = 40;
      self_png_ecBpp = 8;
      Outcome o = zlib_compress(scanlines);
      if (o.error) return o;
      // And straight back.
      self_png_dc = 1;
      self_png_dcMultiBlock = variant == 4;
      self_png_dcOneHuffcode = 1;
      Outcome back =
          zlib_decompress(variant == 4 ? Bytes(o.bytes.begin() + 4 + 4 * 10, o.bytes.end()) : o.bytes, true);
      o.error = back.error;
      o.bytes.insert(o.bytes.end(), back.bytes.begin(), back.bytes.end());
      return o;
    });
  }

  std::vector<Outcome> reference;
  const Tally t = run_concurrently(calls, &reference);
  for (size_t i = 0; i < reference.size(); ++i) {
    EXPECT_EQ(reference[i].error, 0u) << "call " << i;
    EXPECT_FALSE(reference[i].bytes.empty()) << "call " << i;
  }
  report("codec", t);
  EXPECT_EQ(t.calls, kThreads * kRounds * calls.size());
  EXPECT_EQ(t.mismatches, 0u);
}

// 'S' when the thread sleeps (here: waits for the lock), '?' when the
// kernel does not say.
char thread_state(long tid) {
  std::ifstream stat("/proc/self/task/" + std::to_string(tid) + "/stat");
  std::string line;
  if (!std::getline(stat, line)) return '?';
  const size_t close = line.rfind(')');
  return close == std::string::npos || close + 2 >= line.size() ? '?' : line[close + 2];
}

TEST(Threads, HeldSettingsLockKeepsOtherConversionsOut) {
  const Bytes png = png_of(20, 10, 8, 2);
  const Outcome expected = convert(png, "RGB565", 0, 1);
  ASSERT_GT(expected.published, 0u);

  daxo_settings_lock();
  // Settings a conversion resets: while the lock is held they stay as set.
  self_png_asicOrder = 7;
  std::atomic<long> tid{0};
  std::atomic<bool> done{false};
  Outcome got;
  std::thread other([&] {
    tid = syscall(SYS_gettid);
    got = convert(png, "RGB565", 0, 1);
    done = true;
  });
  while (tid.load() == 0) std::this_thread::yield();
  // Until the other thread sleeps, which it does only on the lock, it must
  // not finish; where the kernel does not tell, this falls back to the
  // checks below.
  bool saw_wait = false;
  while (!done.load()) {
    const char state = thread_state(tid.load());
    if (state == '?') break;
    if (state == 'S') {
      saw_wait = true;
      break;
    }
    std::this_thread::yield();
  }
  EXPECT_FALSE(done.load()) << "a conversion ran while another thread held the lock";
  EXPECT_EQ(self_png_asicOrder, 7);
  if (!saw_wait) std::printf("thread state not readable: lock wait not observed directly\n");
  self_png_asicOrder = 1;
  daxo_settings_unlock();
  other.join();
  EXPECT_TRUE(done.load());
  EXPECT_TRUE(got == expected);
}

}  // namespace
