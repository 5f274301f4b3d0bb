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
. "$src/tests/support/target_programs.sh"
make_examples=$(target_program "$work" "$make_examples")

cmake --install "$build" --prefix "$prefix" >/dev/null
"$make_examples" "$work"
libdir=$(ls -d "$prefix"/lib* | head -1)
export LD_LIBRARY_PATH=$libdir${LD_LIBRARY_PATH:+:$LD_LIBRARY_PATH}

# A cross build passes its toolchain, so the consumer is built for the target
# and finds the installed prefix as one of the target's roots.
cross=()
if [ -n "${DAXO_TEST_CMAKE_ARGS:-}" ]; then
  read -ra cross <<<"$DAXO_TEST_CMAKE_ARGS"
  cross+=(-DCMAKE_FIND_ROOT_PATH="$prefix")
fi
cmake -S "$src/tests/package/consumer" -B "$work/consumer" -DCMAKE_PREFIX_PATH="$prefix" \
      -DASSET="$work/gradient.png" "${cross[@]}" >/dev/null
cmake --build "$work/consumer" >/dev/null
"$(target_program "$work" "$work/consumer/consumer")" "$work/gradient.png" "$work/consumer/daxo_assets/gradient.daxo"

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
"${DAXO_TEST_CC:-cc}" "$work/pc.c" -o "$work/pc" $(pkg-config --cflags --libs daxo)
"$(target_program "$work" "$work/pc")"
test -x "$prefix/bin/daxo"
test -f "$libdir/libdaxo.a"
echo "1 passed, 0 failed"
