// Icons as other tools write them: one generated icon stored by libpng in
// each PNG colour type, grey and palette with a tRNS chunk, so that every
// decode path of the conversion (the transparency path among them) is timed
// on the smallest files.
#ifndef DAXO_BENCH_ICON_FILES_H
#define DAXO_BENCH_ICON_FILES_H

#include <string>
#include <vector>

#include "bench/images.h"

namespace bench {

struct PngFile {
  std::string name;  // "icon 16x16 grey+tRNS"
  std::vector<unsigned char> png;
};

// The icon in colour types 0 (with a tRNS key), 2 (over white), 3 (with tRNS
// alpha), 4 and 6, 8 bits a sample; an empty list when libpng fails.
std::vector<PngFile> icon_in_every_colour_type(const Image& icon);

}  // namespace bench

#endif
