#!/usr/bin/env bash
# Runs every fuzz target for a while on its seed corpus.
# Usage: run_fuzzers.sh FUZZ_BUILD_DIR SHARED_DIR SECONDS_PER_TARGET [RUNS_DIR]
set -euo pipefail
build=$1
shared=$2
seconds=$3
here=$(cd "$(dirname "$0")" && pwd)
runs=${4:-$(mktemp -d)}
mkdir -p "$runs"/{png,container,stream,service}
suite=${DAXO_PNGSUITE_DIR:-$shared/corpus/pngsuite}
if [ -d "$suite" ]; then
  cp "$suite"/*.png "$runs/png/"
  cp "$suite"/*.png "$runs/service/"
else
  echo "PngSuite not found at $suite: PNG seeds come from the regression fixtures only"
fi
"$build/tests/fuzz/fuzz_make_seeds" "$runs/container" "$runs/stream"
# Stored findings seed the target named by their prefix; the round trip reads
# the container corpus, which its fixtures may join.
for f in "$here"/regressions/*; do
  [ -f "$f" ] || continue
  case $(basename "$f") in
    png_decode-*) cp "$f" "$runs/png/" ;;
    container_decode-* | roundtrip-*) cp "$f" "$runs/container/" ;;
    zlib_decompress-*) cp "$f" "$runs/stream/" ;;
    png2daxo-*) cp "$f" "$runs/service/" ;;
  esac
done
cp "$runs/container"/* "$runs/service/"

run() {
  local target=$1 corpus=$2
  echo "=== $target for ${seconds}s ==="
  "$build/tests/fuzz/$target" -max_total_time="$seconds" -max_len=65536 -timeout=10 -rss_limit_mb=2048 \
    -dict="$here/png.dict" -print_final_stats=1 "$corpus" 2>&1 | grep -E '^(#|stat::|==|SUMMARY|Done)' | tail -8
}
run fuzz_png_decode "$runs/png"
run fuzz_container_decode "$runs/container"
run fuzz_zlib_decompress "$runs/stream"
run fuzz_png2daxo "$runs/service"
run fuzz_roundtrip "$runs/container"
echo "fuzzing finished without a finding"
