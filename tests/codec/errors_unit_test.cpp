// Error texts: every code of the table, the codes that share a text, and
// codes without a row.
#include <gtest/gtest.h>
#include <string.h>

#include <set>

#include "codec/errors.h"

namespace {

// One expected pairing of a code and its full message. The rows feed two tests: one demands the
// exact text for each listed code, the other uses the same list to decide which codes must have no
// text. Between them they pin the answer for every code from 0 to 1023.
struct Row {
  unsigned code;
  // Points at a string literal, so a row owns nothing and needs no cleanup.
  const char* text;
};

// The wording is repeated here rather than taken from the library, so changing a message means
// changing its row too. Gaps in the numbering, such as 2 to 9, 12 or 65, are part of the
// expectation: a code left out here must give the unknown text. Order doesn't matter to the tests.
const Row kTable[] = {
      {0, "no error, everything went ok"},
      {1, "nothing done yet"},
      {10, "end of input memory reached without huffman end code"},
      {11, "error in code tree made it jump outside of huffman tree"},
      {13, "problem while processing dynamic deflate block"},
      {14, "problem while processing dynamic deflate block"},
      {15, "problem while processing dynamic deflate block"},
      {16, "unexisting code while processing dynamic deflate block"},
      {17, "end of out buffer memory reached while inflating"},
      {18, "invalid distance code while inflating"},
      {19, "end of out buffer memory reached while inflating"},
      {20, "invalid deflate block BTYPE encountered while decoding"},
      {21, "NLEN is not ones complement of LEN in a deflate block"},
      {22, "end of out buffer memory reached while inflating"},
      {23, "end of in buffer memory reached while inflating"},
      {24, "invalid FCHECK in zlib header"},
      {25, "invalid compression method in zlib header"},
      {26, "FDICT encountered in zlib header while it's not used for PNG"},
      {27, "PNG file is smaller than a PNG header"},
      {28, "incorrect PNG signature, it's no PNG or corrupted"},
      {29, "first chunk is not the header chunk"},
      {30, "chunk length too large, chunk broken off at end of file"},
      {31, "illegal PNG color type or bpp"},
      {32, "illegal PNG compression method"},
      {33, "illegal PNG filter method"},
      {34, "illegal PNG interlace method"},
      {35, "chunk length of a chunk is too large or the chunk too small"},
      {36, "illegal PNG filter type encountered"},
      {37, "illegal bit depth for this color type given"},
      {38, "the palette is too big"},
      {39, "more palette alpha values given in tRNS chunk than there are colors in the palette"},
      {40, "tRNS chunk has wrong size for greyscale image"},
      {41, "tRNS chunk has wrong size for RGB image"},
      {42, "tRNS chunk appeared while it was not allowed for this color type"},
      {43, "bKGD chunk has wrong size for palette image"},
      {44, "bKGD chunk has wrong size for greyscale image"},
      {45, "bKGD chunk has wrong size for RGB image"},
      {48, "empty input buffer given to decoder. Maybe caused by non-existing file?"},
      {49, "jumped past memory while generating dynamic huffman tree"},
      {50, "jumped past memory while generating dynamic huffman tree"},
      {51, "jumped past memory while inflating huffman block"},
      {52, "jumped past memory while inflating"},
      {53, "size of zlib data too small"},
      {54, "repeat symbol in tree while there was no value symbol yet"},
      {55, "jumped past tree while generating huffman tree"},
      {56, "given output image colortype or bitdepth not supported for color conversion"},
      {57, "invalid CRC encountered (checking CRC can be disabled)"},
      {58, "invalid ADLER32 encountered (checking ADLER32 can be disabled)"},
      {59, "requested color conversion not supported"},
      {60, "invalid window size given in the settings of the encoder (must be 0-32768)"},
      {61, "invalid BTYPE given in the settings of the encoder (only 0, 1 and 2 are allowed)"},
      {62, "conversion from color to greyscale not supported"},
      {63, "length of a chunk too long, max allowed for PNG is 2147483647 bytes per chunk"},
      {64, "the length of the END symbol 256 in the Huffman tree is 0"},
      {66, "the length of a text chunk keyword given to the encoder is longer than the maximum of 79 bytes"},
      {67, "the length of a text chunk keyword given to the encoder is smaller than the minimum of 1 byte"},
      {68, "tried to encode a PLTE chunk with a palette that has less than 1 or more than 256 colors"},
      {69, "unknown chunk type with 'critical' flag encountered by the decoder"},
      {71, "unexisting interlace mode given to encoder (must be 0 or 1)"},
      {72, "while decoding, unexisting compression method encountering in zTXt or iTXt chunk (it must be 0)"},
      {73, "invalid tIME chunk size"},
      {74, "invalid pHYs chunk size"},
      {75, "no null termination char found while decoding text chunk"},
      {76, "iTXt chunk too short to contain required bytes"},
      {77, "integer overflow in buffer size"},
      {78, "failed to open file for reading"},
      {79, "failed to open file for writing"},
      {80, "tried creating a tree of 0 symbols"},
      {81, "lazy matching at pos 0 is impossible"},
      {82, "color conversion to palette requested while a color isn't in palette"},
      {83, "memory allocation failed"},
      {84, "given image too small to contain all pixels to be encoded"},
      {86, "impossible offset in lz77 encoding (internal bug)"},
      {87, "must provide custom zlib function pointer if LODEPNG_COMPILE_ZLIB is not defined"},
      {88, "invalid filter strategy given for LodePNGEncoderSettings.filter_strategy"},
      {89, "text chunk keyword too short or long: must have size 1-79"},
      {90, "windowsize must be a power of two"},
      {91, "invalid decompressed idat size"},
      {92, "integer overflow due to too many pixels"},
      {93, "zero width or height is invalid"},
      {94, "header chunk must have a size of 13 bytes"},
      {95, "integer overflow with combined idat chunk size"},
      {96, "compressed text chunks inflate to more than max_text_size of the decompress settings"},
      {250, "color type not support"},
      {251, "exceed limit width/height"},
};

// Compares characters, not pointers, so case and punctuation count. EXPECT rather than ASSERT lets
// the loop go on after a mismatch, and the streamed code tells which row failed.
TEST(ErrorText, EveryCodeHasItsText) {
  for (const Row& row : kTable) EXPECT_STREQ(lodepng_error_text(row.code), row.text) << row.code;
}

TEST(ErrorText, SharedTexts) {
  // Each group has three columns, so the pair 49 and 50 repeats its last member; its second
  // comparison then merely runs twice.
  const unsigned groups[][3] = {{13, 14, 15}, {17, 19, 22}, {49, 50, 50}};
  for (const auto& g : groups) {
    // Comparing the first member with both others is enough, since equality of the second and
    // third follows.
    EXPECT_STREQ(lodepng_error_text(g[0]), lodepng_error_text(g[1]));
    EXPECT_STREQ(lodepng_error_text(g[0]), lodepng_error_text(g[2]));
  }
  // Code 16 is the near miss: its text ends in the same words as that of 13 but starts with
  // "unexisting code", so it must not be folded into the first group.
  EXPECT_STRNE(lodepng_error_text(13), lodepng_error_text(16));
}

TEST(ErrorText, CodesWithoutARowAreUnknown) {
  // Built from the table itself, so a new row is exempted from the sweep below without further
  // edits. Conversely, a message added to the library below 1024 without a row here fails the
  // test, and so does deleting a row whose message still exists.
  std::set<unsigned> listed;
  for (const Row& row : kTable) listed.insert(row.code);
  for (unsigned code = 0; code < 1024; ++code) {
    // Listed codes are skipped because their exact text is checked by EveryCodeHasItsText.
    if (listed.count(code)) continue;
    EXPECT_STREQ(lodepng_error_text(code), "unknown error code") << code;
  }
  // These codes are fixed by hand and don't consult the table, so giving 12 or 65 a row would
  // still fail here. The large values catch a lookup that narrows its argument: 65536 + 83 cut to
  // 16 bits becomes 83, the allocation message, and 2147483648 becomes 0, the success text.
  // 4294967295 is the largest 32-bit value, which reads as -1 if taken as signed.
  for (unsigned code : {12u, 65u, 252u, 255u, 4294967295u, 2147483648u, 65536u + 83u}) {
    EXPECT_STREQ(lodepng_error_text(code), "unknown error code") << code;
  }
  // 250 and 251 stand apart from the run that ends at 96. Spelled out here, they stay checked even
  // if their rows are removed, and with 252 above they mark where the named codes stop.
  EXPECT_STREQ(lodepng_error_text(250), "color type not support");
  EXPECT_STREQ(lodepng_error_text(251), "exceed limit width/height");
}

}  // namespace
