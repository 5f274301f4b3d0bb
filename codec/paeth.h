// libdaxo - the Paeth predictor, shared by the encoder's filtering and the
// decoder's reconstruction, which must agree on it to the byte.
#ifndef DAXO_CODEC_PAETH_H
#define DAXO_CODEC_PAETH_H

namespace daxo {

/* The Paeth predictor with the standard tie order: a, then b, then c. The
   selections compile to conditional moves; the winner changes from byte to
   byte on real images, so branches would mispredict. */
static inline unsigned char paeth_choice(short a, short b, short c) {
  const int pa = b > c ? b - c : c - b;
  const int pb = a > c ? a - c : c - a;
  const int sum = a + b - c - c;
  const int pc = sum < 0 ? -sum : sum;
  const int ab = pb < pa ? b : a;
  const int pab = pb < pa ? pb : pa;
  return static_cast<unsigned char>(pc < pab ? c : ab);
}

}  // namespace daxo

#endif
