// daxo tool - naming the image files the tool does not read (JPEG, GIF, BMP,
// WebP, TIFF) from their first bytes, so a user who hands one over is told
// what it is instead of that it is nothing the tool knows.
#ifndef DAXO_TOOLS_FOREIGN_FORMATS_H
#define DAXO_TOOLS_FOREIGN_FORMATS_H

#include <string>
#include <vector>

namespace daxo_tool {

// "JPEG", "GIF", "BMP", "WebP", "TIFF", or "" for anything else.
const char* foreign_format(const std::vector<unsigned char>& data);

// What to say of a file that is no input the tool knows: "a JPEG file: only
// PNG input is read" for one of the formats above, else kNotAnImage.
std::string not_an_image_text(const std::vector<unsigned char>& data);

}  // namespace daxo_tool

#endif
