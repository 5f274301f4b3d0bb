#!/usr/bin/env bash
# Builds libdaxo and its tool, converts the shipped gradient to an RGB565
# container and renders what the display will show as a PNG.
set -euo pipefail
src=$(cd "$(dirname "$0")/.." && pwd)
cmake -S "$src" -B "$src/build" -DCMAKE_BUILD_TYPE=Release -DDAXO_BUILD_TESTS=OFF >/dev/null
cmake --build "$src/build" -j"$(nproc 2>/dev/null || echo 2)" >/dev/null
out=$src/build/examples
mkdir -p "$out"
"$src/build/bin/daxo" convert "$src/examples/gradient.png" -f RGB565 -o "$out/gradient.daxo"
"$src/build/bin/daxo" preview "$out/gradient.daxo" -o "$out/gradient-preview.png"
"$src/build/bin/daxo" info "$out/gradient.daxo" | head -20
echo "wrote $out/gradient.daxo and $out/gradient-preview.png"
