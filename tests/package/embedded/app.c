/* Converts the PNG named on the command line with the statically linked
   library and compares the result with the asset that the tool of the same
   tree converted at build time. */
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <daxo.h>

#include "parent_app_assets.h"
#include "read_file.h"

/* A table of the host's own, named like the library's CRC-32 table. */
const uint32_t crc32_byte_table[256] = {1};

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  long png_size = 0;
  unsigned char* png = read_all(argv[1], &png_size);
  if (!png) return 3;
  unsigned char* out = NULL;
  uint32_t n = png2daxo_middle(png, (uint32_t)png_size, "RGB565", 0, 1, &out);
  int ok = n > 0 && n == gradient_daxo_length && memcmp(out, gradient_daxo, n) == 0;
  printf("%s: %u bytes converted, %u bytes embedded, host table starts %u\n", ok ? "ok" : "MISMATCH", n,
         gradient_daxo_length, (unsigned)crc32_byte_table[0]);
  free_daxo(&out);
  free(png);
  return ok ? 0 : 1;
}
