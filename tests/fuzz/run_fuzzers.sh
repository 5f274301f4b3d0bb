#!/usr/bin/env bash
# Runs every fuzz target for a while on its seed corpus. Each target reads
# its options from the first bytes of an input, so every seed carries the
# option bytes of its target in front of an intact file.
# Usage: run_fuzzers.sh FUZZ_BUILD_DIR SHARED_DIR SECONDS_PER_TARGET [RUNS_DIR] [JOBS]
set -euo pipefail
build=$1
shared=$2
seconds=$3
here=$(cd "$(dirname "$0")" && pwd)
runs=${4:-$(mktemp -d)}
jobs=${5:-1}
mkdir -p "$runs"/{png,container,stream,service,roundtrip,tool,options,png_differential,inflate_differential}

# seed DIR NAME OPTIONS FILE: OPTIONS is a printf format of the option bytes.
seed() {
  { printf "$3"; cat "$4"; } >"$1/$2"
}

suite=${DAXO_PNGSUITE_DIR:-$shared/corpus/pngsuite}
if [ -d "$suite" ]; then
  i=0
  for f in "$suite"/*.png; do
    name=$(basename "$f" .png)
    # Decoder defaults to 8-bit RGBA; text and unknown chunks kept with the
    # stored color mode; text read with a conversion to RGB565.
    seed "$runs/png" "$name-default" '\x00\x00' "$f"
    seed "$runs/png" "$name-raw-mode" '\x38\x00' "$f"
    seed "$runs/png" "$name-rgb565" '\x10\x03' "$f"
    # The service: a compressed and a raw output, the format names in turn.
    seed "$runs/service" "$name-compressed" "\\x$(printf %02x $((0x20 | i % 7)))" "$f"
    seed "$runs/service" "$name-raw" "\\x$(printf %02x $(((i + 3) % 7)))" "$f"
    cp "$f" "$runs/tool/"
    # The option calls: a format in turn with the defaults, and a mix of
    # pixel options (by content, a dither, background, row alignment).
    seed "$runs/options" "$name-defaults" "\\x$(printf %02x $((0x10 | i % 7)))\\x00\\x00\\x00" "$f"
    seed "$runs/options" "$name-mixed" "\\x$(printf %02x $((i % 8)))\\x27\\x0b\\x44" "$f"
    # The best effort's container against the default's, compressed.
    seed "$runs/options" "$name-best" "\\x$(printf %02x $((0x10 | i % 7)))\\x00\\x00\\x10" "$f"
    # Against libpng in each pixel mode, checksums checked (the CRCs made right
    # after each mutation) and ignored; the
    # inflater against zlib on the file's IDAT stream.
    for m in 8 9 a b 4 5 6 7; do seed "$runs/png_differential" "$name-$m" "\\x0$m" "$f"; done
    seed "$runs/inflate_differential" "$name" "\\x$(printf %02x $((i % 256)))" "$f"
    i=$((i + 1))
  done
else
  echo "PngSuite not found at $suite: PNG seeds come from the regression fixtures only"
fi
"$build/tests/fuzz/fuzz_make_seeds" "$runs/container" "$runs/stream" "$runs/service" "$runs/tool"
cp "$runs/container"/* "$runs/roundtrip/"
cp "$runs/service"/* "$runs/options/"
# The generated images: the examples and the seed maker's PNG.
for f in "$here"/../../examples/*.png "$runs/tool"/*.png; do
  [ -f "$f" ] || continue
  name=gen-$(basename "$f" .png)
  for m in 8 9 a b 4 5 6 7; do seed "$runs/png_differential" "$name-$m" "\\x0$m" "$f"; done
  seed "$runs/inflate_differential" "$name" '\x01' "$f"
done
# Stored findings seed the target named by their prefix.
for f in "$here"/regressions/*; do
  [ -f "$f" ] || continue
  case $(basename "$f") in
    png_decode-*) cp "$f" "$runs/png/" ;;
    container_decode-*) cp "$f" "$runs/container/" ;;
    roundtrip-*) cp "$f" "$runs/roundtrip/" ;;
    zlib_decompress-*) cp "$f" "$runs/stream/" ;;
    png2daxo-*) cp "$f" "$runs/service/" ;;
    tool_readers-*) cp "$f" "$runs/tool/" ;;
    option_calls-*) cp "$f" "$runs/options/" ;;
    png_differential-*) cp "$f" "$runs/png_differential/" ;;
    inflate_differential-*) cp "$f" "$runs/inflate_differential/" ;;
  esac
done

run() {
  local target=$1 corpus=$2
  echo "=== $target for ${seconds}s ==="
  local parallel=()
  [ "$jobs" -gt 1 ] && parallel=(-fork="$jobs")
  local log="$runs/$target.log" status=0
  "$build/tests/fuzz/$target" "${parallel[@]}" -max_total_time="$seconds" -max_len=65536 -timeout=10 \
    -rss_limit_mb=2048 -dict="$here/png.dict" -print_final_stats=1 -artifact_prefix="$runs/$target-" \
    "$corpus" >"$log" 2>&1 || status=$?
  grep -E 'INITED|^(stat::|==|SUMMARY|Done|INFO: fuzzed)' "$log" | tail -12
  if [ "$status" -ne 0 ]; then
    # A finding must be reproducible from the log alone: the target's own
    # report, then the input that found it.
    echo "--- $target failed (exit $status); the end of its log:"
    grep -vE '^#[0-9]+' "$log" | tail -40
    for artifact in "$runs/$target"-*; do
      [ -f "$artifact" ] || continue
      echo "--- $(basename "$artifact"), $(wc -c <"$artifact") bytes, base64:"
      head -c 16384 "$artifact" | base64
    done
    exit "$status"
  fi
}
run fuzz_png_decode "$runs/png"
run fuzz_container_decode "$runs/container"
run fuzz_zlib_decompress "$runs/stream"
run fuzz_png2daxo "$runs/service"
run fuzz_roundtrip "$runs/roundtrip"
run fuzz_tool_readers "$runs/tool"
run fuzz_option_calls "$runs/options"
run fuzz_png_differential "$runs/png_differential"
run fuzz_inflate_differential "$runs/inflate_differential"
echo "fuzzing finished without a finding"
