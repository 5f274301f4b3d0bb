// libdaxo - the alphabets and tables of the deflate format (RFC 1951), shared
// by the matcher, the block writer, the inflater and the fixed codes.
//
// Literal/length symbols 0-255 are literals, 256 ends the block and 257-285
// are the 29 length codes; 286 and 287 exist only in the fixed code. Distance
// codes 0-29 are used, 30 and 31 only complete the fixed code. Each base is
// the previous base plus 2^extra of the previous entry; 258 is the one length
// with its own symbol (285). A test regenerates the tables from that rule.
#ifndef DAXO_STREAM_DEFLATE_CONSTANTS_H
#define DAXO_STREAM_DEFLATE_CONSTANTS_H

namespace daxo {

constexpr unsigned kEndOfBlockSymbol = 256;
constexpr unsigned kFirstLengthSymbol = 257;
constexpr unsigned kLengthCodes = 29;
constexpr unsigned kLitLenCodes = kFirstLengthSymbol + kLengthCodes;  // 286: a dynamic block's HLIT range
constexpr unsigned kLitLenSymbols = 288;                              // the fixed code's alphabet
constexpr unsigned kDistanceCodes = 30;
constexpr unsigned kDistanceSymbols = 32;
constexpr unsigned kCodeLengthCodes = 19;
constexpr unsigned kMaxCodeBits = 15;
constexpr unsigned kMaxCodeLengthBits = 7;

inline constexpr unsigned kLengthBase[kLengthCodes] = {3,  4,  5,  6,  7,  8,  9,  10, 11,  13,
                                                       15, 17, 19, 23, 27, 31, 35, 43, 51,  59,
                                                       67, 83, 99, 115, 131, 163, 195, 227, 258};
inline constexpr unsigned kLengthExtra[kLengthCodes] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                                        2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
inline constexpr unsigned kDistanceBase[kDistanceCodes] = {
    1,   2,   3,   4,   5,   7,    9,    13,   17,   25,   33,   49,   65,    97,    129,
    193, 257, 385, 513, 769, 1025, 1537, 2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577};
inline constexpr unsigned kDistanceExtra[kDistanceCodes] = {0, 0, 0, 0, 1, 1, 2, 2,  3,  3,  4,  4,  5,  5,  6,
                                                            6, 7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13};
/* The order in which a dynamic block's header lists the code-length code. */
inline constexpr unsigned kCodeLengthOrder[kCodeLengthCodes] = {16, 17, 18, 0, 8,  7, 9,  6, 10, 5,
                                                                11, 4,  12, 3, 13, 2, 14, 1, 15};

}  // namespace daxo

#endif
