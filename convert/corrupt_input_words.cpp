// libdaxo - plain words for the codec errors of a damaged input.
//
// The codec's texts name its internals (Huffman trees, NLEN, BTYPE); a
// reader of the reason needs to know which part of the file is damaged.
// Errors that point at the same part share one sentence.
#include "convert/corrupt_input_words.h"

#include "codec/errors.h"

namespace daxo {

const char* corrupt_input_words(unsigned codec_error) {
  switch (codec_error) {
    case 10: case 11: case 13: case 14: case 15: case 16: case 17: case 18: case 19: case 20:
    case 21: case 22: case 23: case 49: case 50: case 51: case 52: case 53: case 54: case 55:
    case 64:
      return "the compressed image data is damaged or cut short";
    case 24: case 25: case 26:
      return "the compressed image data does not start with a valid zlib header";
    case 27:
      return "the file is too short to hold an image header";
    case 28:
      return "the file does not start with the PNG signature";
    case 29:
      return "the first chunk is not the image header (IHDR)";
    case 30:
      return "the file is cut short: a chunk runs past its end";
    case 63:
      return "a chunk declares a length larger than PNG allows";
    case 31: case 32: case 33: case 34: case 37:
      return "the image header holds a value PNG does not allow (colour type, bit depth, compression, "
             "filter or interlace method)";
    case 35:
      return "a chunk has a length its type does not allow";
    case 94:
      return "the image header chunk (IHDR) is not 13 bytes long";
    case 36:
      return "a row of the image names a filter type that does not exist";
    case 38: case 68:
      return "the palette has more entries than the bit depth can address";
    case 39: case 40: case 41: case 42: case 43: case 44: case 45:
      return "the transparency or background chunk does not fit the image's colour type";
    case 48:
      return "the file is empty";
    case 57:
      return "a chunk's checksum (CRC) does not match its contents: the file was damaged";
    case 58:
      return "the image data's checksum (Adler-32) does not match it: the data was damaged";
    case 69:
      return "the file holds a critical chunk of a kind no PNG reader is required to know";
    case 91:
      return "the compressed image data holds fewer or more bytes than the image needs";
    case 93:
      return "the image header gives a width or height of zero";
    default:
      return lodepng_error_text(codec_error);
  }
}

}  // namespace daxo
