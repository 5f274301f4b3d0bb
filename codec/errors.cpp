// libdaxo - the fixed English message of every codec error code.
//
// One switch over the codes: the compiler turns the dense range into a jump
// table of string addresses, and the texts live in read-only data, so callers
// may keep the pointer for the life of the process. Codes that share a text
// share one case, so the texts cannot drift apart.
#include "codec/errors.h"

extern "C" {

// Turns a numeric codec error code into a readable sentence by a single switch that returns a
// string literal from each branch. It reads nothing but its argument and keeps no state, so calls
// need no order, setup or lock. The result must be neither freed nor written to. Code 0 is the
// success value and has a text too, so a non-null result says nothing about failure; callers have
// to test the number itself.
const char* lodepng_error_text(unsigned code) {
  switch (code) {
    case 0:
      return "no error, everything went ok";
    case 1:
      return "nothing done yet";
    case 10:
      return "end of input memory reached without huffman end code";
    case 11:
      return "error in code tree made it jump outside of huffman tree";
    // Three codes give one sentence here, so the text alone can't tell which was raised; log the
    // number beside it when the difference matters.
    case 13:
    case 14:
    case 15:
      return "problem while processing dynamic deflate block";
    case 16:
      return "unexisting code while processing dynamic deflate block";
    // The labels are grouped by text and not by number. Order has no effect, because every group
    // returns and none falls through into the next.
    case 17:
    case 19:
    case 22:
      return "end of out buffer memory reached while inflating";
    case 18:
      return "invalid distance code while inflating";
    case 20:
      return "invalid deflate block BTYPE encountered while decoding";
    // A stored block carries its length twice, the second time with all 16 bits inverted: LEN
    // 0x0005 needs NLEN 0xFFFA.
    case 21:
      return "NLEN is not ones complement of LEN in a deflate block";
    case 23:
      return "end of in buffer memory reached while inflating";
    // The two zlib header bytes, read as one big-endian number, must be a multiple of 31: 0x78
    // 0x9C is 30876, which is 31 * 996.
    case 24:
      return "invalid FCHECK in zlib header";
    case 25:
      return "invalid compression method in zlib header";
    case 26:
      return "FDICT encountered in zlib header while it's not used for PNG";
    case 27:
      return "PNG file is smaller than a PNG header";
    case 28:
      return "incorrect PNG signature, it's no PNG or corrupted";
    case 29:
      return "first chunk is not the header chunk";
    case 30:
      return "chunk length too large, chunk broken off at end of file";
    case 31:
      return "illegal PNG color type or bpp";
    case 32:
      return "illegal PNG compression method";
    case 33:
      return "illegal PNG filter method";
    case 34:
      return "illegal PNG interlace method";
    case 35:
      return "chunk length of a chunk is too large or the chunk too small";
    case 36:
      return "illegal PNG filter type encountered";
    // Differs from code 31 in that the depth is judged together with the color type: 16 bits is
    // legal for RGB but not for a palette image.
    case 37:
      return "illegal bit depth for this color type given";
    case 38:
      return "the palette is too big";
    case 39:
      return "more palette alpha values given in tRNS chunk than there are colors in the palette";
    case 40:
      return "tRNS chunk has wrong size for greyscale image";
    case 41:
      return "tRNS chunk has wrong size for RGB image";
    case 42:
      return "tRNS chunk appeared while it was not allowed for this color type";
    case 43:
      return "bKGD chunk has wrong size for palette image";
    case 44:
      return "bKGD chunk has wrong size for greyscale image";
    case 45:
      return "bKGD chunk has wrong size for RGB image";
    case 48:
      return "empty input buffer given to decoder. Maybe caused by non-existing file?";
    case 49:
    case 50:
      return "jumped past memory while generating dynamic huffman tree";
    case 51:
      return "jumped past memory while inflating huffman block";
    case 52:
      return "jumped past memory while inflating";
    case 53:
      return "size of zlib data too small";
    case 54:
      return "repeat symbol in tree while there was no value symbol yet";
    case 55:
      return "jumped past tree while generating huffman tree";
    case 56:
      return "given output image colortype or bitdepth not supported for color conversion";
    case 57:
      return "invalid CRC encountered (checking CRC can be disabled)";
    case 58:
      return "invalid ADLER32 encountered (checking ADLER32 can be disabled)";
    case 59:
      return "requested color conversion not supported";
    // 32768 is the longest distance deflate can express. Code 90 covers a separate rule: 1000 lies
    // in this range but is no power of two.
    case 60:
      return "invalid window size given in the settings of the encoder (must be 0-32768)";
    case 61:
      return "invalid BTYPE given in the settings of the encoder (only 0, 1 and 2 are allowed)";
    case 62:
      return "conversion from color to greyscale not supported";
    // The limit is 2^31 - 1, although the length field in the chunk is four bytes wide.
    case 63:
      return "length of a chunk too long, max allowed for PNG is 2147483647 bytes per chunk";
    // Symbol 256 ends a deflate block; a code length of 0 means the symbol has no code, so the
    // block could never be closed.
    case 64:
      return "the length of the END symbol 256 in the Huffman tree is 0";
    // Adjacent literals are joined into one string, so the space before the closing quote is what
    // keeps "the" and "encoder" apart.
    case 66:
      return "the length of a text chunk keyword given to the "
             "encoder is longer than the maximum of 79 bytes";
    case 67:
      return "the length of a text chunk keyword given to the "
             "encoder is smaller than the minimum of 1 byte";
    case 68:
      return "tried to encode a PLTE chunk with a palette "
             "that has less than 1 or more than 256 colors";
    case 69:
      return "unknown chunk type with 'critical' flag encountered by the decoder";
    case 71:
      return "unexisting interlace mode given to encoder (must be 0 or 1)";
    case 72:
      return "while decoding, unexisting compression method encountering "
             "in zTXt or iTXt chunk (it must be 0)";
    case 73:
      return "invalid tIME chunk size";
    case 74:
      return "invalid pHYs chunk size";
    case 75:
      return "no null termination char found while decoding text chunk";
    case 76:
      return "iTXt chunk too short to contain required bytes";
    case 77:
      return "integer overflow in buffer size";
    case 78:
      return "failed to open file for reading";
    case 79:
      return "failed to open file for writing";
    case 80:
      return "tried creating a tree of 0 symbols";
    case 81:
      return "lazy matching at pos 0 is impossible";
    case 82:
      return "color conversion to palette requested while a color isn't in palette";
    case 83:
      return "memory allocation failed";
    case 84:
      return "given image too small to contain all pixels to be encoded";
    case 86:
      return "impossible offset in lz77 encoding (internal bug)";
    case 87:
      return "must provide custom zlib function pointer if LODEPNG_COMPILE_ZLIB is not defined";
    case 88:
      return "invalid filter strategy given for LodePNGEncoderSettings.filter_strategy";
    case 89:
      return "text chunk keyword too short or long: must have size 1-79";
    case 90:
      return "windowsize must be a power of two";
    case 91:
      return "invalid decompressed idat size";
    case 92:
      return "integer overflow due to too many pixels";
    case 93:
      return "zero width or height is invalid";
    // The 13 bytes are width and height at four bytes each, plus five single-byte fields.
    case 94:
      return "header chunk must have a size of 13 bytes";
    case 95:
      return "integer overflow with combined idat chunk size";
    case 96:
      return "compressed text chunks inflate to more than max_text_size of the decompress settings";
    // The numbering jumps from 96 to 250 here; the values between have no case and reach the
    // default.
    case 250:
      return "color type not support";
    case 251:
      return "exceed limit width/height";
    // Also catches gaps inside the range, such as 12 or 65. A newly added code yields this text
    // until it gets its own case.
    default:
      return "unknown error code";
  }
}

}  // extern "C"
