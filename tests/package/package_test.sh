#!/usr/bin/env bash
# Installs the build tree into a scratch prefix and builds a consumer against
# it twice: with find_package(daxo) (using daxo_convert_assets) and with
# pkg-config.
# Usage: package_test.sh BUILD_DIR SOURCE_DIR MAKE_EXAMPLES_BINARY
set -euo pipefail
build=$1
src=$2
make_examples=$3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
prefix=$work/prefix

cmake --install "$build" --prefix "$prefix" >/dev/null
"$make_examples" "$work"
libdir=$(ls -d "$prefix"/lib* | head -1)
export LD_LIBRARY_PATH=$libdir${LD_LIBRARY_PATH:+:$LD_LIBRARY_PATH}

cmake -S "$src/tests/package/consumer" -B "$work/consumer" -DCMAKE_PREFIX_PATH="$prefix" \
      -DASSET="$work/gradient.png" >/dev/null
cmake --build "$work/consumer" >/dev/null
"$work/consumer/consumer" "$work/gradient.png" "$work/consumer/daxo_assets/gradient.daxo"

export PKG_CONFIG_PATH=$libdir/pkgconfig
cat >"$work/pc.c" <<'CEOF'
#include <daxo.h>
#include <stdio.h>
int main(void) {
  unsigned char* out = NULL;
  uint32_t n = png2daxo_middle((const unsigned char*)"", 0, "RGB565", 0, 1, &out);
  free_daxo(&out);
  printf("pkg-config consumer: %s, empty input gives %u bytes\n", lodepng_error_text(0), n);
  return n == 0 ? 0 : 1;
}
CEOF
cc "$work/pc.c" -o "$work/pc" $(pkg-config --cflags --libs daxo)
"$work/pc"
test -x "$prefix/bin/daxo"
test -f "$libdir/libdaxo.a"
echo "1 passed, 0 failed"
