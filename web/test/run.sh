#!/usr/bin/env bash
# The web converter's tests: builds the page with web/build.sh, then runs
# `node --test` on the module against the native library and on the page in
# headless Chromium. Installs emscripten and chromium with apt-get when they
# are missing (as root); skips, saying why, when they cannot be had.
# Usage: bash web/test/run.sh NATIVE_BUILD_DIR WORK_DIR
#   NATIVE_BUILD_DIR: a release build of this checkout (libdaxo.so, bin/daxo)
# DAXO_WEB_SCREENSHOT=FILE also writes the page's picture for the README.
set -euo pipefail

src=$(cd "$(dirname "$0")/../.." && pwd)
native=$(cd "$1" && pwd)
mkdir -p "$2"
work=$(cd "$2" && pwd)

skip() {
  echo "=== web tests skipped: $1 ==="
  exit 0
}

missing=()
command -v emcc >/dev/null 2>&1 || missing+=(emscripten)
command -v chromium >/dev/null 2>&1 || [ -n "${DAXO_CHROMIUM:-}" ] || missing+=(chromium fonts-dejavu-core)
command -v node >/dev/null 2>&1 || missing+=(nodejs)
if [ ${#missing[@]} -gt 0 ]; then
  if [ "$(id -u)" -ne 0 ] || ! command -v apt-get >/dev/null 2>&1; then
    skip "${missing[*]} not installed, and apt-get cannot install them here (not root)"
  fi
  echo "=== web tests: installing ${missing[*]} ==="
  export DEBIAN_FRONTEND=noninteractive
  if ! { apt-get update >/dev/null && apt-get install -y --no-install-recommends "${missing[@]}" >/dev/null; }; then
    skip "apt-get could not install ${missing[*]}"
  fi
fi

echo "=== web build ==="
rm -rf "$work/page" "$work/inputs"
mkdir -p "$work/inputs" "$work/artifacts"
DAXO_WEB_BUILD="$work/wasm" bash "$src/web/build.sh" "$work/page"
c++ -std=c++17 -O2 -Wall -Wextra -Werror -I"$src" "$src/web/test/native_reference.cpp" "$src/bench/images.cpp" -ldl \
  -o "$work/native_reference"
"$work/native_reference" "$native/libdaxo.so" generate "$work/inputs"

echo "=== web tests ==="
pngsuite=${DAXO_PNGSUITE_DIR:-$src/../shared/corpus/pngsuite}
[ -d "$pngsuite" ] || { echo "PNG conformance suite not found at $pngsuite: the module test uses the examples and generated images only"; pngsuite=; }
export DAXO_WEB_BUILD="$work/wasm/web" DAXO_WEB_PAGE="$work/page" DAXO_NATIVE_LIB="$native/libdaxo.so"
export DAXO_NATIVE_REF="$work/native_reference" DAXO_TOOL="$native/bin/daxo" DAXO_WEB_INPUTS="$work/inputs"
export DAXO_WEB_ARTIFACTS="$work/artifacts" DAXO_PNGSUITE_DIR="$pngsuite"
cd "$src"
node --test web/test/module.test.js web/test/browser.test.js
