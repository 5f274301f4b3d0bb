/* Converts the PNG named on the command line and checks the result against
   the asset that the build converted with the tool. */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <daxo.h>

extern const unsigned char gradient_raw[];
extern const unsigned int gradient_raw_length;

static unsigned char* read_all(const char* path, long* size) {
  FILE* f = fopen(path, "rb");
  if (!f) return NULL;
  fseek(f, 0, SEEK_END);
  *size = ftell(f);
  fseek(f, 0, SEEK_SET);
  unsigned char* data = malloc((size_t)*size);
  if (data && fread(data, 1, (size_t)*size, f) != (size_t)*size) {
    free(data);
    data = NULL;
  }
  fclose(f);
  return data;
}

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
  printf("%s: container %u bytes, embedded raw %u bytes\n", ok ? "ok" : "MISMATCH", n, gradient_raw_length);
  free(png);
  free(asset);
  return ok ? 0 : 1;
}
