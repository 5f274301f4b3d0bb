#!/usr/bin/env bash
# Builds the web converter: the library as WebAssembly and the static page.
# Usage: bash web/build.sh OUTDIR
#
# OUTDIR gets index.html with its scripts, style sheet and the module
# (daxo-wasm.js + daxo-wasm.wasm), for any static web server or a local folder
# served over http, and daxo-converter.html, one file with everything inside
# (the wasm too) that also works opened straight from disk (file://).
# Installs emscripten with apt-get when emcc is missing (as root, or through
# sudo). DAXO_WEB_BUILD sets the build directory (default: a temporary one).
set -euo pipefail

if [ $# -ne 1 ]; then
  echo "usage: bash web/build.sh OUTDIR" >&2
  exit 2
fi
src=$(cd "$(dirname "$0")/.." && pwd)
mkdir -p "$1"
out=$(cd "$1" && pwd)

if ! command -v emcc >/dev/null 2>&1 || ! command -v node >/dev/null 2>&1; then
  sudo=()
  [ "$(id -u)" -eq 0 ] || sudo=(sudo)
  echo "installing emscripten with apt-get" >&2
  DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get update >/dev/null
  DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y --no-install-recommends emscripten nodejs >/dev/null
fi
# Debian's emscripten finds its JavaScript tools (acorn, ...) through NODE_PATH.
export NODE_PATH=${NODE_PATH:+$NODE_PATH:}/usr/share/nodejs

build=${DAXO_WEB_BUILD:-}
if [ -z "$build" ]; then
  build=$(mktemp -d)
  trap 'rm -rf "$build"' EXIT
fi
emcmake cmake -S "$src" -B "$build" -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" -j"${DAXO_JOBS:-$(nproc 2>/dev/null || echo 2)}" >/dev/null

for f in index.html style.css page.js worker.js converter.js options.js c_source.js zip.js; do
  cp "$src/web/src/$f" "$out/$f"
done
cp "$build/web/daxo-wasm.js" "$build/web/daxo-wasm.wasm" "$out/"
node "$src/web/bundle.js" "$src/web/src" "$build/web/daxo-wasm-single.js" "$out/daxo-converter.html"
echo "wrote $out/index.html and $out/daxo-converter.html"
