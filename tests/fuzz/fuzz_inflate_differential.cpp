// The raw inflater against zlib: the same bytes, or both fail. Each input is
// inflated by zlib, then by the library into a growing output with the
// table-driven path and with the tree walk alone (same code, same bytes),
// into a caller's buffer of exactly zlib's size, and into buffers one byte
// and more too short, which must end in 91 without moving the buffer and
// with only a prefix of zlib's bytes written.
//
// An input that starts with the PNG signature stands for the deflate data of
// its IDAT chunks (zlib header and Adler-32 taken off), so the conformance
// suite and the generated images seed real streams. Option byte: how much
// shorter than zlib's output the short buffer is.
//
// The library is linked in statically here, its own inflate included, so
// zlib's inflate is looked up in libz itself.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <dlfcn.h>
#include <zlib.h>

#include "stream/inflate_internal.h"
#include "tests/fuzz/fuzz_options.h"

namespace {

using Bytes = std::vector<unsigned char>;
using daxo::inflate_with_options;
using daxo::InflateOptions;

constexpr unsigned kDecompressedSize = 91;  // more output than max_output allows
constexpr unsigned kPastInput = 52;

// Larger outputs are skipped: a deflate bomb only slows the fuzzer down.
constexpr size_t kMaxOutput = size_t(16) << 20;

[[noreturn]] void fail(const char* what, unsigned error) {
  std::fprintf(stderr, "inflate differential: %s (library error %u)\n", what, error);
  std::abort();
}

uint32_t be32(const unsigned char* p) {
  return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
}

// The IDAT data of a PNG without its zlib framing; false when it is no PNG.
bool idat_deflate_data(const unsigned char* data, size_t size, Bytes& out) {
  static const unsigned char kSignature[8] = {137, 80, 78, 71, 13, 10, 26, 10};
  if (size < 8 || std::memcmp(data, kSignature, 8) != 0) return false;
  Bytes joined;
  size_t at = 8;
  while (size - at >= 12) {
    const uint32_t length = be32(data + at);
    if (length > size - at - 12) break;
    if (std::memcmp(data + at + 4, "IDAT", 4) == 0) joined.insert(joined.end(), data + at + 8, data + at + 8 + length);
    at += 12 + length;
  }
  if (joined.size() > 6) out.assign(joined.begin() + 2, joined.end() - 4);
  return true;
}

struct Zlib {
  int (*init)(z_streamp, int, const char*, int);
  int (*inflate)(z_streamp, int);
  int (*end)(z_streamp);
};

const Zlib& zlib() {
  static const Zlib z = [] {
    Zlib found{};
    void* lib = dlopen("libz.so.1", RTLD_NOW | RTLD_LOCAL);
    if (lib) {
      found.init = reinterpret_cast<int (*)(z_streamp, int, const char*, int)>(dlsym(lib, "inflateInit2_"));
      found.inflate = reinterpret_cast<int (*)(z_streamp, int)>(dlsym(lib, "inflate"));
      found.end = reinterpret_cast<int (*)(z_streamp)>(dlsym(lib, "inflateEnd"));
    }
    if (!found.init || !found.inflate || !found.end) fail("zlib's inflate not found in libz.so.1", 0);
    return found;
  }();
  return z;
}

// zlib's reading of raw deflate data: true when the stream ends within the
// input; `consumed` is then where it ended. too_large: more than kMaxOutput.
bool zlib_inflate_raw(Bytes& in, Bytes& out, size_t& consumed, bool& too_large, std::string& message) {
  const Zlib& lib = zlib();
  z_stream z{};
  if (lib.init(&z, -15, ZLIB_VERSION, int(sizeof z)) != Z_OK) return false;
  z.next_in = in.data();
  z.avail_in = unsigned(in.size());
  unsigned char buffer[16384];
  int rc;
  do {
    z.next_out = buffer;
    z.avail_out = sizeof buffer;
    rc = lib.inflate(&z, Z_NO_FLUSH);
    out.insert(out.end(), buffer, buffer + (sizeof buffer - z.avail_out));
  } while (rc == Z_OK && out.size() <= kMaxOutput);
  consumed = in.size() - z.avail_in;
  message = z.msg ? z.msg : "";
  lib.end(&z);
  too_large = out.size() > kMaxOutput;
  return rc == Z_STREAM_END;
}

struct Run {
  unsigned error;
  Bytes out;
  bool moved = false;  // a caller's buffer was replaced
};

Run inflate_growing(const Bytes& in, bool fast) {
  InflateOptions options;
  options.fast_path = fast;
  unsigned char* out = nullptr;
  unsigned size = 0;
  Run r{inflate_with_options(&out, &size, in.data(), unsigned(in.size()), options), {}};
  if (out) r.out.assign(out, out + size);
  std::free(out);
  return r;
}

Run inflate_into(const Bytes& in, size_t capacity) {
  InflateOptions options;
  options.max_output = uint32_t(capacity);
  unsigned char* const buffer = static_cast<unsigned char*>(std::malloc(capacity ? capacity : 1));
  unsigned char* out = buffer;
  unsigned size = unsigned(capacity);
  Run r{inflate_with_options(&out, &size, in.data(), unsigned(in.size()), options), {}};
  r.moved = out != buffer;
  if (size > capacity) fail("reported more bytes than the caller's buffer holds", r.error);
  if (out) r.out.assign(out, out + size);
  std::free(out);
  return r;
}

// Streams zlib refuses and the library reads, on purpose. A Huffman code
// from transmitted lengths may leave bit paths unused: the library builds
// it, and an unused path decodes as symbol 0 (zlib refuses such a set
// outright; the tree walk, which the table-driven path is held against
// above, is the reference for what they decode to). And a dynamic header
// may count up to 288 literal/length and 32 distance lengths, as its 5-bit
// fields allow; zlib refuses more than 286 and 30 (the symbols beyond are
// still refused when a block uses them). zlib does build a distance code of
// one symbol, and stops with "invalid distance code" on its unused path,
// which the library decodes as symbol 0, distance 1 (distance symbols 30
// and 31 are refused by both). The messages are zlib's.
bool accepted_on_purpose(const std::string& zlib_message) {
  static const char* const kReadOnPurpose[] = {"invalid code lengths set", "invalid literal/lengths set",
                                               "invalid distances set", "too many length or distance symbols",
                                               "invalid distance code"};
  for (const char* m : kReadOnPurpose)
    if (zlib_message == m) return true;
  return false;
}

bool prefix_of(const Bytes& part, const Bytes& whole) {
  return part.size() <= whole.size() && std::equal(part.begin(), part.end(), whole.begin());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t n) {
  FuzzInput input(bytes, n, 1);
  Bytes in;
  if (!idat_deflate_data(input.data.get(), input.size, in)) in.assign(input.data.get(), input.data.get() + input.size);

  Bytes want;
  size_t consumed = 0;
  bool too_large = false;
  std::string zlib_message;
  const bool zlib_ok = zlib_inflate_raw(in, want, consumed, too_large, zlib_message);
  if (too_large) return 0;

  const Run fast = inflate_growing(in, true);
  const Run tree = inflate_growing(in, false);
  if (fast.error != tree.error) fail("the table-driven path and the tree walk give different codes", fast.error);
  if (fast.out != tree.out) fail("the table-driven path and the tree walk give different bytes", fast.error);

  if (!zlib_ok) {
    if (!fast.error && !accepted_on_purpose(zlib_message)) {
      std::fprintf(stderr, "zlib: %s\n", zlib_message.c_str());
      fail("inflated a stream zlib refuses", 0);
    }
    return 0;
  }
  if (fast.error) {
    // Kept on purpose: a stored block needs a byte after its LEN and NLEN,
    // so one that ends the input is refused with 52 even with LEN 0. With a
    // byte more, the stream must read as zlib reads it.
    const bool stored_at_end = fast.error == kPastInput && consumed == in.size() && in.size() >= 5 &&
                               std::memcmp(in.data() + in.size() - 4, "\x00\x00\xFF\xFF", 4) == 0;
    if (!stored_at_end) fail("refused a stream zlib inflates", fast.error);
    in.push_back(0);
    const Run padded = inflate_growing(in, true);
    if (padded.error || padded.out != want) fail("a stored block at the end, one byte added, differs", padded.error);
    return 0;
  }
  if (fast.out != want) fail("bytes differ from zlib's", 0);

  const Run exact = inflate_into(in, want.size());
  if (exact.error || exact.moved || exact.out != want) fail("into a buffer of zlib's size", exact.error);
  if (!want.empty()) {
    const size_t shorter = 1 + input.option(0) % want.size();
    const Run short_run = inflate_into(in, want.size() - shorter);
    if (short_run.error != kDecompressedSize || short_run.moved || !prefix_of(short_run.out, want))
      fail("into a buffer too short", short_run.error);
  }
  return 0;
}
