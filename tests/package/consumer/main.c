/* Converts the PNG named on the command line and checks the result against
   the asset that the build converted with the tool, then checks the
   embedded assets through the generated header. */
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <daxo.h>

#include "consumer_assets.h"
#include "read_file.h"

/* Declared by the header too; a program written before it existed still
   links. */
extern const unsigned char gradient_raw[];
extern const unsigned int gradient_raw_length;

/* An embedded raw RGB565 asset: type word code 4 (no alpha) or 5, width and
   height as the macros say, 2 or 3 bytes a pixel, 4-byte aligned. */
static int embedded_ok(const char* name, const unsigned char* a, unsigned length, unsigned width,
                       unsigned height, const char* format, unsigned code) {
  uint32_t word = (uint32_t)a[0] | (uint32_t)a[1] << 8 | (uint32_t)a[2] << 16 | (uint32_t)a[3] << 24;
  unsigned bpp = strcmp(format, "RGB565A") == 0 ? 3 : 2;
  int ok = (uintptr_t)a % 4 == 0 && (word & 0x3FF) == code && (word >> 10 & 0x7FF) == width &&
           (word >> 21) == height && length == 4 + width * height * bpp && (code == 4 || code == 5);
  if (!ok) printf("embedded %s: wrong (%u x %u %s code %u, %u bytes)\n", name, width, height, format, code, length);
  return ok;
}

#define EMBEDDED_OK(id) embedded_ok(#id, id, id##_length, id##_WIDTH, id##_HEIGHT, id##_FORMAT, id##_TYPE_CODE)

int main(int argc, char** argv) {
  if (argc != 3) return 2;
  long png_size = 0, asset_size = 0;
  unsigned char* png = read_all(argv[1], &png_size);
  unsigned char* asset = read_all(argv[2], &asset_size);
  if (!png || !asset) return 3;
  unsigned char* out = NULL;
  uint32_t n = png2daxo_middle(png, (uint32_t)png_size, "RGB565", 0, 1, &out);
  int ok = n > 0 && (long)n == asset_size && memcmp(out, asset, n) == 0;
  free_daxo(&out);
  /* The embedded raw asset: type word code 4, then 3 bytes a pixel. */
  ok = ok && gradient_raw_length > 4 && (gradient_raw[0] & 0x3F) == 4;
  ok = ok && gradient_raw_length == gradient_raw_LENGTH && strcmp(gradient_raw_FORMAT, "RGB888") == 0;
  /* icons/ok.png is the 48 x 48 icon, menu/ok.png the 240 x 96 gradient. */
  ok = EMBEDDED_OK(icons_ok_raw) && ok;
  ok = EMBEDDED_OK(menu_ok_raw) && ok;
  ok = EMBEDDED_OK(bg_dark_raw) && ok;
  ok = EMBEDDED_OK(bg_light_raw) && ok;
  ok = ok && icons_ok_raw_WIDTH == 48 && menu_ok_raw_WIDTH == 240 && bg_dark_raw_WIDTH == 48 &&
       bg_light_raw_WIDTH == 240;
  printf("%s: container %u bytes, embedded raw %u bytes\n", ok ? "ok" : "MISMATCH", n, gradient_raw_length);
  free(png);
  free(asset);
  return ok ? 0 : 1;
}
