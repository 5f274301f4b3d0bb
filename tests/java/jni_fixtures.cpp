// Writes the cases of the Java binding test: input files, and for each case
// the output of the native entry point for what the binding must pass on
// (low 32 bits of the length, at most the array's length, the name as given).
// DaxoJniTest then runs the same cases through png2DaxoNDK in a real JVM.
//
// Usage: jni_fixtures <directory>. Writes <directory>/cases.tsv, one case a
// line: label, input file ("-" for a null array), Java length, format
// ("<null>" for a null string), force, compressed, expected-output file.
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "convert/png2daxo.h"
#include "support/png_builder.h"

namespace {

using Bytes = std::vector<unsigned char>;

Bytes native(const Bytes& input, uint32_t length, const char* name, int32_t force, int32_t compressed) {
  unsigned char* out = nullptr;
  const uint32_t n = png2daxo_middle(input.data(), length, name, force, compressed, &out);
  Bytes result(out, out + n);
  free_daxo(&out);
  return result;
}

bool write(const std::filesystem::path& path, const Bytes& bytes) {
  std::ofstream f(path, std::ios::binary | std::ios::trunc);
  f.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
  return bool(f);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s <directory>\n", argv[0]);
    return 2;
  }
  const std::filesystem::path dir = argv[1];
  std::filesystem::create_directories(dir);

  const Bytes rgba = png_builder::encode(png_builder::pattern(6, 5, 8, 6));
  const Bytes palette = png_builder::encode(png_builder::pattern(5, 4, 8, 3));
  const Bytes empty;
  const Bytes container = [&] {
    const Bytes packed = native(rgba, uint32_t(rgba.size()), "RGB565A", 1, 1);
    return packed.size() > 4 ? Bytes(packed.begin() + 4, packed.end()) : Bytes();
  }();
  const uint32_t L = uint32_t(rgba.size());
  const int64_t k2to32 = int64_t(1) << 32;

  struct Input {
    const char* file;
    const Bytes* bytes;
  };
  const Input kRgba{"rgba.png", &rgba}, kPalette{"palette.png", &palette}, kEmpty{"empty.bin", &empty},
      kContainer{"container.daxo", &container}, kNull{"-", &empty};
  for (const Input& in : {kRgba, kPalette, kEmpty, kContainer}) {
    if (!write(dir / in.file, *in.bytes)) return 1;
  }

  struct Case {
    const char* label;
    Input input;
    int64_t java_length;
    const char* java_format;  // null: a null String
    int32_t force, compressed;
    uint32_t native_length;
    const char* native_format;
    bool expect_output;
  };
  const Case cases[] = {
      {"rgb565_raw", kRgba, L, "RGB565", 0, 0, L, "RGB565", true},
      {"rgb565_compressed", kRgba, L, "RGB565", 0, 1, L, "RGB565", true},
      {"lower_case_raw", kRgba, L, "rgb565", 0, 0, L, "RGB565", true},
      {"lower_case_palette", kPalette, int64_t(palette.size()), "rgb_pal", 0, 1, uint32_t(palette.size()), "RGB_PAL", true},
      {"forced_raw", kPalette, int64_t(palette.size()), "RGB888", 1, 0, uint32_t(palette.size()), "RGB888", true},
      {"force_low_bits_zero", kPalette, int64_t(palette.size()), "RGB888", 256, 0, uint32_t(palette.size()), "RGB888", true},
      {"grey_alpha_compressed", kRgba, L, "RGB_GREY_A", 0, 1, L, "RGB_GREY_A", true},
      {"container_in_raw_out", kContainer, int64_t(container.size()), "RGB565A", 0, 0, uint32_t(container.size()), "RGB565A", true},
      {"unknown_name", kRgba, L, "RGB566", 0, 1, L, "RGB566", false},
      {"empty_array", kEmpty, 0, "RGB565", 0, 0, 0, "RGB565", false},
      {"empty_array_long_length", kEmpty, 1000, "RGB565", 0, 1, 0, "RGB565", false},
      {"length_2p32_plus_10", kRgba, k2to32 + 10, "RGB565", 0, 0, 10, "RGB565", false},
      {"length_2p32_plus_all", kRgba, k2to32 + L, "RGB565", 0, 0, L, "RGB565", true},
      {"length_beyond_array", kRgba, int64_t(L) + 1000, "RGB888A", 0, 1, L, "RGB888A", true},
      {"length_minus_one", kRgba, -1, "RGB888A", 0, 0, L, "RGB888A", true},
      {"length_one_short", kRgba, int64_t(L) - 1, "RGB565", 0, 0, L - 1, "RGB565", false},
      {"null_format", kRgba, L, nullptr, 0, 0, L, "", false},
      {"null_array", kNull, 100, "RGB565", 0, 0, 0, "RGB565", false},
  };

  std::ofstream list(dir / "cases.tsv", std::ios::trunc);
  for (const Case& c : cases) {
    const Bytes expected = native(*c.input.bytes, c.native_length, c.native_format, c.force, c.compressed);
    if (expected.empty() == c.expect_output) {
      std::fprintf(stderr, "%s: the native conversion %s\n", c.label, c.expect_output ? "failed" : "succeeded");
      return 1;
    }
    const std::string file = std::string(c.label) + ".expected";
    if (!write(dir / file, expected)) return 1;
    list << c.label << '\t' << c.input.file << '\t' << c.java_length << '\t'
         << (c.java_format ? c.java_format : "<null>") << '\t' << c.force << '\t' << c.compressed << '\t' << file
         << '\n';
  }
  return list ? 0 : 1;
}
