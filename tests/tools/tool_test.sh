#!/usr/bin/env bash
# End-to-end checks of the daxo command-line tool on generated example images:
# exit statuses, outputs that verify and preview, no partial files on failure.
# Usage: tool_test.sh DAXO_BINARY MAKE_EXAMPLES_BINARY SHARED_DIR EXAMPLES_DIR
set -u
daxo=$1
make_examples=$2
shared=$3
examples=$4
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
. "$(dirname "$0")/../support/target_programs.sh"
daxo=$(target_program "$work" "$daxo")
make_examples=$(target_program "$work" "$make_examples")
passed=0
failed=0

check() {  # check NAME EXPECTED_STATUS COMMAND...
  local name=$1 want=$2
  shift 2
  "$@" >"$work/out.txt" 2>"$work/err.txt"
  local got=$?
  if [ "$got" -eq "$want" ]; then
    passed=$((passed + 1))
  else
    failed=$((failed + 1))
    echo "FAIL $name: exit $got, expected $want"
    sed 's/^/  | /' "$work/out.txt" "$work/err.txt" | head -20
  fi
}

expect() {  # expect NAME CONDITION-COMMAND...
  local name=$1
  shift
  if "$@"; then passed=$((passed + 1)); else failed=$((failed + 1)); echo "FAIL $name"; fi
}

"$make_examples" "$work" || { echo "FAIL cannot make the example images"; exit 1; }
img=$work/gradient.png
icon=$work/icon.png

# The shipped examples are exactly what the generator makes, and convert,
# verify and preview as the README's quick start does.
for f in gradient icon; do
  expect "shipped $f.png is the generator's output" cmp -s "$examples/$f.png" "$work/$f.png"
  check "shipped $f converts" 0 "$daxo" convert "$examples/$f.png" -f RGB565 -o "$work/shipped-$f.daxo"
  check "shipped $f verifies" 0 "$daxo" verify "$work/shipped-$f.daxo"
  check "shipped $f previews" 0 "$daxo" preview "$work/shipped-$f.daxo" -o "$work/shipped-$f-preview.png"
  check "preview reads back" 0 "$daxo" info "$work/shipped-$f-preview.png"
done

# Usage and help.
check "top-level help" 0 "$daxo" --help
check "no arguments" 2 "$daxo"
check "unknown command" 2 "$daxo" frobnicate
for cmd in convert info preview batch verify; do
  check "$cmd --help" 0 "$daxo" "$cmd" --help
done
check "convert without format" 2 "$daxo" convert "$img" -o "$work/x.daxo"
expect "usage error gives a hint" grep -q "hint:" "$work/err.txt"
check "convert with bad emit" 2 "$daxo" convert "$img" -f RGB565 --emit svg -o "$work/x.daxo"

# Conversions of every format, compressed and raw, and what info says of them.
for fmt in RGB565 RGB565A RGB888 RGB888A RGB_GREY RGB_GREY_A RGB_PAL; do
  check "convert $fmt" 0 "$daxo" convert "$icon" -f "$fmt" -o "$work/icon-$fmt.daxo"
  check "verify $fmt" 0 "$daxo" verify "$work/icon-$fmt.daxo"
  check "preview $fmt" 0 "$daxo" preview "$work/icon-$fmt.daxo" -o "$work/icon-$fmt.png"
  check "convert $fmt raw" 0 "$daxo" convert "$icon" -f "$fmt" --raw -o "$work/icon-$fmt.raw"
  check "preview $fmt raw" 0 "$daxo" preview "$work/icon-$fmt.raw" -o "$work/icon-$fmt-raw.png"
done
check "info json" 0 "$daxo" info "$work/icon-RGB565.daxo" --json
expect "info json names the container" grep -q '"kind":"converted-container"' "$work/out.txt"
expect "icon has alpha so RGB565 became RGB565A (code 2)" grep -q '"code":2' "$work/out.txt"
expect "info lists the group offsets" grep -q '"offsets":\[' "$work/out.txt"
check "info text of a PNG" 0 "$daxo" info "$img"
expect "info lists IHDR" grep -q "IHDR" "$work/out.txt"
check "forced RGB565 keeps code 1" 0 "$daxo" convert "$icon" -f rgb565 --force -o "$work/forced.daxo"
check "info forced" 0 "$daxo" info "$work/forced.daxo" --json
expect "forced output has code 1" grep -q '"code":1' "$work/out.txt"

# Raw output length: 48 x 48 RGB565 is 2 bytes a pixel plus the type word.
check "raw gradient" 0 "$daxo" convert "$img" -f RGB565 --raw -o "$work/g.raw"
expect "raw length" test "$(wc -c <"$work/g.raw")" -eq $((240 * 96 * 2 + 4))

# C source emission compiles and holds the same bytes.
check "emit c" 0 "$daxo" convert "$img" -f RGB565 --emit c -o "$work/gradient_asset.c"
check "emit bin" 0 "$daxo" convert "$img" -f RGB565 -o "$work/gradient.daxo"
if command -v cc >/dev/null; then
  cat >"$work/main.c" <<'CEOF'
#include <stdio.h>
extern const unsigned char gradient_asset[];
extern const unsigned int gradient_asset_length;
int main(void) { fwrite(gradient_asset, 1, gradient_asset_length, stdout); return 0; }
CEOF
  check "emitted C compiles" 0 cc -o "$work/emb" "$work/main.c" "$work/gradient_asset.c"
  "$work/emb" >"$work/emb.out" 2>/dev/null
  expect "emitted C holds the output bytes" cmp -s "$work/emb.out" "$work/gradient.daxo"
fi

# A container as input converts again.
tail -c +5 "$work/gradient.daxo" >"$work/bare.daxo"
check "container input" 0 "$daxo" convert "$work/bare.daxo" -f RGB565 --raw -o "$work/from-container.raw"
expect "container round trip gives the PNG's raw pixels" cmp -s "$work/from-container.raw" "$work/g.raw"
check "verify bare container" 0 "$daxo" verify "$work/bare.daxo"

# Failures: exit 1, a reason, and no output file left behind.
check "unknown format" 1 "$daxo" convert "$img" -f RGB999 -o "$work/bad.daxo"
expect "unknown format is explained" grep -q "unknown format name" "$work/err.txt"
expect "no file after failure" test ! -e "$work/bad.daxo"
head -c 40 "$img" >"$work/cut.png"
check "truncated PNG" 1 "$daxo" convert "$work/cut.png" -f RGB565 -o "$work/cut.daxo"
expect "truncated PNG names the codec error" grep -q "error [0-9]" "$work/err.txt"
expect "no file after decode failure" test ! -e "$work/cut.daxo"
check "missing input" 1 "$daxo" convert "$work/nope.png" -f RGB565 -o "$work/n.daxo"
check "verify a PNG" 1 "$daxo" verify "$img"
cp "$work/gradient.daxo" "$work/corrupt.daxo"
printf '\xff\xff\xff\xff' | dd of="$work/corrupt.daxo" bs=1 seek=$(( $(wc -c <"$work/corrupt.daxo") - 4 )) conv=notrunc 2>/dev/null
check "verify catches a bad checksum" 1 "$daxo" verify "$work/corrupt.daxo"

# Batch with worker processes, keeping relative paths.
mkdir -p "$work/in/sub" "$work/outdir"
cp "$img" "$work/in/a.png"
cp "$icon" "$work/in/sub/b.png"
cp "$work/cut.png" "$work/in/sub/broken.png"
check "batch with a failing file" 1 "$daxo" batch "$work/in" "$work/outdir" -f RGB565 --jobs 2
expect "batch kept the tree" test -s "$work/outdir/sub/b.daxo"
expect "batch summary lists the failure" grep -q "broken.png" "$work/out.txt"
rm "$work/in/sub/broken.png"
check "batch raw" 0 "$daxo" batch "$work/in" "$work/rawdir" -f RGB888 --raw
expect "batch raw extension" test -s "$work/rawdir/a.raw"

# PngSuite images through the tool, when the suite is beside the checkout.
suite=$shared/corpus/pngsuite
if [ -d "$suite" ]; then
  for f in basn2c08 basn3p08 basn6a16 basi0g04 tbrn2c08; do
    check "suite $f" 0 "$daxo" convert "$suite/$f.png" -f RGB565 -o "$work/$f.daxo"
    check "suite $f verify" 0 "$daxo" verify "$work/$f.daxo"
  done
else
  echo "skipped: PngSuite not found at $suite"
fi

echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]
