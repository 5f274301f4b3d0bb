// Every allocation of a decode, an encode and a conversion is made to fail in
// turn (the Nth malloc/realloc/calloc returns null). Each run must end with
// error 83 (output length 0 from the service), release everything it took,
// and never crash. This executable replaces the C allocator (through
// support/failing_alloc), so it runs only in the plain build (the sanitizers
// bring their own).
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "codec/decoder.h"
#include "codec/encoder.h"
#include "convert/daxo_options.h"
#include "convert/png2daxo.h"
#include "convert/service_preset.h"
#include "convert/settings.h"
#include "support/failing_alloc.h"

// Builds a small pixel pattern, encodes it once as a PNG and once as a container, and feeds both
// to operations that are repeated with one allocation refused per run. The fixture prepares the
// inputs before an allocation is made to fail, so a refusal hits only the operation under test.
// Each operation is a closure handed to sweep; it sets the global codec parameters again on entry,
// because they outlive a run, and turns its outcome into the 0 or 83 that sweep expects.
extern "C" void __libc_free(void*);

namespace {

using Bytes = std::vector<unsigned char>;

// Runs `op` with the 1st, 2nd, ... allocation failing until a run needs no
// more allocations than were allowed. `op` returns the error it saw
// (0 success) and releases whatever it got.
void sweep(const std::string& what, const std::function<unsigned()>& op) {
  // The loop has no condition of its own: it ends by the return below or by a failed ASSERT, which
  // leaves only sweep, so the calling test goes on to its next sweep.
  for (unsigned long n = 1;; ++n) {
    // The fixture's vectors are already allocated here, so leaks are judged by the difference from
    // this count, not by zero.
    const long live = failing_alloc::live_blocks();
    failing_alloc::fail_only(long(n));
    unsigned error = op();
    // Disarmed before the assertions, whose messages allocate memory themselves.
    failing_alloc::disarm();
    // An operation that needs 5 allocations fails for n = 1 to 5; at n = 6 it makes only 5
    // attempts, so nothing was refused and this run must succeed.
    bool failure_happened = failing_alloc::attempts() >= long(n);
    ASSERT_EQ(failing_alloc::live_blocks() - live, 0) << what << ": leak with allocation " << n << " failing";
    if (!failure_happened) {
      ASSERT_EQ(error, 0u) << what << ": fails even without an allocation failure";
      return;
    }
    ASSERT_EQ(error, 83u) << what << ": allocation " << n << " failed, error " << error;
    // Stops an operation whose attempts keep pace with n forever.
    ASSERT_LT(n, 100000u) << what << ": no end to allocations";
  }
}

Bytes make_rgba(unsigned w, unsigned h) {
  Bytes px(size_t(w) * h * 4);
  for (size_t i = 0; i < px.size(); ++i) px[i] = static_cast<unsigned char>(i * 13 ^ (i >> 5));
  // Visits the alpha bytes only: i = 3 gives 255, i = 7 gives 128, so pixels 1, 8, 15 and so on
  // are half transparent and the alpha channel is not constant.
  for (size_t i = 3; i < px.size(); i += 4) px[i] = static_cast<unsigned char>(i % 7 ? 255 : 128);
  return px;
}

Bytes encode_png(const Bytes& rgba, unsigned w, unsigned h) {
  inital_parameter();
  LodePNGState state;
  lodepng_state_init(&state);
  lodepng_add_text(&state.image_info, "Title", "allocation sweep");
  lodepng_add_itext(&state.image_info, "Comment", "en", "Comment", "compressed text");
  unsigned char* out = nullptr;
  unsigned size = 0;
  // The result is not checked here; if no output came back, the vector is empty and the size
  // assertion in SetUp stops the test.
  lodepng_encode(&out, &size, rgba.data(), w, h, &state);
  Bytes png(out, out + size);
  __libc_free(out);
  lodepng_state_cleanup(&state);
  return png;
}

Bytes encode_container(const Bytes& rgba, unsigned w, unsigned h) {
  daxo::apply_service_preset();
  LodePNGState state;
  unsigned char* out = nullptr;
  unsigned size = 0;
  lodepng_encode_memory(&out, &size, rgba.data(), w, h, LCT_RGBA, 8, &state);
  Bytes c(out, out + size);
  __libc_free(out);
  // Called again so that the preset's parameters do not carry over into the code that runs next.
  inital_parameter();
  return c;
}

class AllocationFailure : public ::testing::Test {
 protected:
  void SetUp() override {
    rgba_ = make_rgba(21, 13);
    png_ = encode_png(rgba_, 21, 13);
    container_ = encode_container(rgba_, 21, 13);
    // An empty input would make the decoders fail for reasons unrelated to memory, so the sweeps
    // must not start with one.
    ASSERT_GT(png_.size(), 8u);
    ASSERT_GT(container_.size(), 16u);
  }
  Bytes rgba_, png_, container_;
};

TEST_F(AllocationFailure, PngDecode) {
  for (auto mode : {std::make_pair(LCT_RGBA, 8u), std::make_pair(LCT_RGB565, 16u), std::make_pair(LCT_GREY, 8u)}) {
    sweep("PNG decode", [&] {
      inital_parameter();
      LodePNGState state;
      lodepng_state_init(&state);
      state.raw_mode.color_type = mode.first;
      state.raw_mode.bit_depth = mode.second;
      unsigned char* out = nullptr;
      unsigned w = 0, h = 0;
      unsigned e = lodepng_decode(&out, &w, &h, &state, png_.data(), unsigned(png_.size()));
      // Runs after failures too; free accepts the null that out starts with.
      free(out);
      lodepng_state_cleanup(&state);
      return e;
    });
  }
}

// Stored modes that convert to RGBA 8 row by row, whose scanlines inflate
// into the output buffer itself.
TEST_F(AllocationFailure, PngDecodeOfRowConvertedModes) {
  // The second member is bytes per pixel here, not bits as in PngDecode: RGB takes 21 * 13 * 3 =
  // 819 bytes.
  for (auto mode : {std::make_pair(LCT_RGB, 3u), std::make_pair(LCT_GREY, 1u), std::make_pair(LCT_GREY_ALPHA, 2u)}) {
    Bytes pixels(size_t{21} * 13 * mode.second);
    for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<unsigned char>(i * 29 ^ (i >> 3));
    inital_parameter();
    unsigned char* encoded = nullptr;
    unsigned size = 0;
    LodePNGState encoder;
    lodepng_state_init(&encoder);
    ASSERT_EQ(lodepng_encode_memory(&encoded, &size, pixels.data(), 21, 13, mode.first, 8, &encoder), 0u);
    lodepng_state_cleanup(&encoder);
    const Bytes png(encoded, encoded + size);
    __libc_free(encoded);
    LodePNGState probe;
    lodepng_state_init(&probe);
    unsigned w = 0, h = 0;
    ASSERT_EQ(lodepng_inspect(&w, &h, &probe, png.data(), unsigned(png.size())), 0u);
    // Confirms that the file really stores this colour type; with another one the sweep would
    // exercise a different conversion.
    ASSERT_EQ(probe.image_info.color_mode.color_type, mode.first);
    lodepng_state_cleanup(&probe);
    sweep("PNG decode to RGBA 8", [&] {
      inital_parameter();
      unsigned char* out = nullptr;
      unsigned ow = 0, oh = 0;
      unsigned e = lodepng_decode32(&out, &ow, &oh, png.data(), unsigned(png.size()));
      free(out);
      return e;
    });
  }
}

TEST_F(AllocationFailure, PngEncode) {
  sweep("PNG encode", [&] {
    inital_parameter();
    LodePNGState state;
    lodepng_state_init(&state);
    unsigned e = lodepng_add_text(&state.image_info, "Title", "allocation sweep");
    // Each step runs only if the one before succeeded, so the first error is the one returned,
    // while the cleanup below still runs.
    if (!e) e = lodepng_add_itext(&state.image_info, "Comment", "en", "Comment", "text");
    unsigned char* out = nullptr;
    unsigned size = 0;
    if (!e) e = lodepng_encode(&out, &size, rgba_.data(), 21, 13, &state);
    free(out);
    lodepng_state_cleanup(&state);
    return e;
  });
}

TEST_F(AllocationFailure, ContainerEncodeAndDecode) {
  sweep("container encode", [&] {
    inital_parameter();
    self_png_ec = 1;
    self_png_ecMultiBlock = 1;
    self_png_ecOneHuffcode = 1;
    self_png_ecRowSize = 4;
    LodePNGState state;
    unsigned char* out = nullptr;
    unsigned size = 0;
    unsigned e = lodepng_encode_memory(&out, &size, rgba_.data(), 21, 13, LCT_RGBA, 8, &state);
    free(out);
    return e;
  });
  for (uint32_t row : {0xFFFFFFFFu, 5u}) {
    sweep("container decode", [&] {
      inital_parameter();
      self_png_dc = 1;
      // Set after inital_parameter, as are the encoder's parameters above. The values left by the
      // last run do no harm, since the next SetUp starts with inital_parameter.
      self_png_dcIndicatedLineBlock = row;
      unsigned char* out = nullptr;
      unsigned w = 0, h = 0;
      unsigned e = lodepng_decode_memory(&out, &w, &h, container_.data(), unsigned(container_.size()),
                                         LCT_RGB565, 16);
      free(out);
      return e;
    });
  }
}

TEST_F(AllocationFailure, ConversionService) {
  Bytes bare(container_);
  for (const Bytes* input : {&png_, &bare}) {
    for (const char* name : {"RGB565", "RGB888A", "RGB_GREY_A"}) {
      for (int compressed : {0, 1}) {
        sweep(std::string("png2daxo ") + name, [&] {
          unsigned char* out = nullptr;
          uint32_t n = png2daxo_middle(input->data(), uint32_t(input->size()), name, 0, compressed, &out);
          free_daxo(&out);
          // A failure must say it ran out of memory; any other reason shows
          // up as an error other than 83.
          const uint32_t reason = png2daxo_last_error(nullptr);
          // Adding 1000 keeps a reason code from being mistaken for 0 or 83. Output that comes
          // with a failure reason counts as an error as well.
          if (n) return reason == DAXO_REASON_NONE ? 0u : 1000u + reason;
          return reason == DAXO_REASON_OUT_OF_MEMORY ? 83u : 1000u + reason;
        });
      }
    }
  }
}

TEST_F(AllocationFailure, BestEffortConversion) {
  // The rewrite's own buffers (the parse, the filter trials, the candidate
  // streams and their checks) fail like the service's: with the reason, not
  // with the default's container handed out as if nothing happened.
  for (const char* name : {"RGB565", "RGB888A"}) {
    sweep(std::string("best effort ") + name, [&] {
      daxo_options o;
      daxo_options_init(&o);
      o.format = name;
      o.effort = DAXO_EFFORT_BEST;
      unsigned char* out = nullptr;
      size_t n = 0;
      const uint32_t reason = daxo_convert(png_.data(), png_.size(), &o, &out, &n);
      free_daxo(&out);
      return reason == DAXO_REASON_NONE ? 0u : reason == DAXO_REASON_OUT_OF_MEMORY ? 83u : 1000u + reason;
    });
  }
}

}  // namespace
