// libdaxo - one name for each error number the library raises, so a failure
// reads as its reason instead of as a bare number.
//
// The numbers are published (callers compare them, lodepng_error_text turns
// them into messages) and never change; only the names are ours. Each number
// has exactly one name, taken from its message. Some numbers are raised for
// more than one reason (30 also for a greyscale tRNS of the wrong size, 64
// also for a chunk that runs past the input); their name says what the
// message says. Success is the plain 0 throughout.
//
// The list is an X-macro, X(name, number), so that the constants below and the
// test that checks every name against its message come from the same lines.
#ifndef DAXO_BASE_ERROR_CODES_H
#define DAXO_BASE_ERROR_CODES_H

#define DAXO_ERROR_CODES(X)               \
  X(kErrNothingDoneYet, 1)                \
  X(kErrNoEndCode, 10)                    \
  X(kErrCodeOutsideTree, 11)              \
  X(kErrCopyRunPastEnd, 13)               \
  X(kErrShortZeroRunPastEnd, 14)          \
  X(kErrLongZeroRunPastEnd, 15)           \
  X(kErrBadCodeLengthSymbol, 16)          \
  X(kErrBadDistanceCode, 18)              \
  X(kErrBadBlockType, 20)                 \
  X(kErrStoredLengthMismatch, 21)         \
  X(kErrStoredPastInput, 23)              \
  X(kErrZlibCheck, 24)                    \
  X(kErrZlibMethod, 25)                   \
  X(kErrZlibDictionary, 26)               \
  X(kErrTruncatedHeader, 27)              \
  X(kErrBadSignature, 28)                 \
  X(kErrFirstChunkNotHeader, 29)          \
  X(kErrTruncatedChunk, 30)               \
  X(kErrIllegalColorType, 31)             \
  X(kErrIllegalCompressionMethod, 32)     \
  X(kErrIllegalFilterMethod, 33)          \
  X(kErrIllegalInterlaceMethod, 34)       \
  X(kErrBadChunkLength, 35)               \
  X(kErrIllegalFilterType, 36)            \
  X(kErrIllegalBitDepth, 37)              \
  X(kErrPaletteTooBig, 38)                \
  X(kErrRgbTrnsSize, 41)                  \
  X(kErrTrnsNotAllowed, 42)               \
  X(kErrPaletteBkgdSize, 43)              \
  X(kErrGreyBkgdSize, 44)                 \
  X(kErrRgbBkgdSize, 45)                  \
  X(kErrEmptyInput, 48)                   \
  X(kErrDynamicHeaderPastInput, 49)       \
  X(kErrCodeLengthsPastInput, 50)         \
  X(kErrExtraBitsPastInput, 51)           \
  X(kErrPastInput, 52)                    \
  X(kErrStreamTooSmall, 53)               \
  X(kErrRepeatWithoutValue, 54)           \
  X(kErrPastTree, 55)                     \
  X(kErrUnsupportedOutputMode, 56)        \
  X(kErrBadCrc, 57)                       \
  X(kErrBadAdler32, 58)                   \
  X(kErrConversionUnsupported, 59)        \
  X(kErrWindowSize, 60)                   \
  X(kErrEncoderBlockType, 61)             \
  X(kErrChunkTooLong, 63)                 \
  X(kErrEndCodeLengthZero, 64)            \
  X(kErrKeywordTooLong, 66)               \
  X(kErrKeywordTooShort, 67)              \
  X(kErrPaletteSize, 68)                  \
  X(kErrUnknownCriticalChunk, 69)         \
  X(kErrInterlaceMode, 71)                \
  X(kErrTextCompression, 72)              \
  X(kErrTimeSize, 73)                     \
  X(kErrPhysSize, 74)                     \
  X(kErrNoTerminator, 75)                 \
  X(kErrSizeOverflow, 77)                 \
  X(kErrEmptyTree, 80)                    \
  X(kErrLazyAtStart, 81)                  \
  X(kErrNotInPalette, 82)                 \
  X(kErrAlloc, 83)                        \
  X(kErrImageTooSmall, 84)                \
  X(kErrImpossibleOffset, 86)             \
  X(kErrFilterStrategy, 88)               \
  X(kErrKeywordSize, 89)                  \
  X(kErrWindowNotPowerOfTwo, 90)          \
  X(kErrDecompressedSize, 91)             \
  X(kErrTooManyPixels, 92)                \
  X(kErrZeroSize, 93)                     \
  X(kErrHeaderSize, 94)                   \
  X(kErrCombinedSizeOverflow, 95)         \
  X(kErrTextTooLarge, 96)                 \
  X(kErrOutsideSizeLimits, 251)

// Raised, but on purpose without a message of their own: lodepng_error_text
// gives "unknown error code" for them.
#define DAXO_ERROR_CODES_WITHOUT_TEXT(X) \
  X(kErrRowsPerGroup, 255)

namespace daxo {
// Inline, so that daxo::kErrAlloc works as well as a using-directive for
// daxo::error_codes that brings in the codes and nothing else.
inline namespace error_codes {

#define DAXO_ERROR_CONSTANT(name, number) constexpr unsigned name = number;
DAXO_ERROR_CODES(DAXO_ERROR_CONSTANT)
DAXO_ERROR_CODES_WITHOUT_TEXT(DAXO_ERROR_CONSTANT)
#undef DAXO_ERROR_CONSTANT

// Not a codec error: the format-name lookup answers with one unsigned byte,
// 0 for a known name and this for an unknown one.
constexpr unsigned char kUnknownFormatName = 255;

}  // namespace error_codes
}  // namespace daxo

#endif
