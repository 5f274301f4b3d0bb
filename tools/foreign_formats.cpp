// daxo tool - image formats recognised by their signatures.
//
// Each test needs more than a two-byte coincidence: a BMP's "BM" counts only
// with one of the known info header sizes at byte 14, a RIFF file only with
// "WEBP" as its form type.
#include "tools/foreign_formats.h"

#include <cstring>

#include "tools/conversion.h"

namespace daxo_tool {
namespace {

bool starts_with(const std::vector<unsigned char>& d, const char* magic, size_t n, size_t at = 0) {
  return d.size() >= at + n && std::memcmp(d.data() + at, magic, n) == 0;
}

bool is_bmp(const std::vector<unsigned char>& d) {
  if (!starts_with(d, "BM", 2) || d.size() < 18) return false;
  const unsigned info = d[14] | unsigned(d[15]) << 8 | unsigned(d[16]) << 16 | unsigned(d[17]) << 24;
  for (unsigned known : {12u, 16u, 40u, 52u, 56u, 64u, 108u, 124u})
    if (info == known) return true;
  return false;
}

}  // namespace

const char* foreign_format(const std::vector<unsigned char>& d) {
  if (starts_with(d, "\xFF\xD8\xFF", 3)) return "JPEG";
  if (starts_with(d, "GIF87a", 6) || starts_with(d, "GIF89a", 6)) return "GIF";
  if (is_bmp(d)) return "BMP";
  if (starts_with(d, "RIFF", 4) && starts_with(d, "WEBP", 4, 8)) return "WebP";
  if (starts_with(d, "II*\0", 4) || starts_with(d, "MM\0*", 4)) return "TIFF";
  return "";
}

std::string not_an_image_text(const std::vector<unsigned char>& data) {
  const std::string name = foreign_format(data);
  if (name.empty()) return kNotAnImage;
  return "a " + name + " file: only PNG input is read";
}

}  // namespace daxo_tool
