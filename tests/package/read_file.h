/* The whole of a file, for the package tests' small C programs. */
#ifndef DAXO_TESTS_PACKAGE_READ_FILE_H
#define DAXO_TESTS_PACKAGE_READ_FILE_H

#include <stdio.h>
#include <stdlib.h>

/* The file's bytes in a malloc'd block (its length in *size), or NULL. */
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

#endif
