#!/usr/bin/env bash
# End-to-end checks of the daxo command-line tool on generated example images:
# exit statuses, outputs that verify and preview, no partial files on failure.
# Usage: tool_test.sh DAXO_BINARY MAKE_EXAMPLES_BINARY SHARED_DIR EXAMPLES_DIR FIXTURES_BINARY
set -u
daxo=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
make_examples=$2
shared=$3
examples=$4
fixtures=$5
work=$(mktemp -d)
trap 'chmod -R u+rwx "$work" 2>/dev/null; rm -rf "$work"' EXIT
. "$(dirname "$0")/../support/target_programs.sh"
daxo=$(target_program "$work" "$daxo")
make_examples=$(target_program "$work" "$make_examples")
fixtures=$(target_program "$work" "$fixtures")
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

# C output for firmware. Tiny assets (arrays under 16 bytes get no alignment
# from the x86-64 ABI, and -fdata-sections gives each its own section) named
# so that their identifiers could collide: C keywords, leading digits,
# reserved spellings, non-ASCII, "a-b" beside "a_b". Each is compiled as C or
# as C++ (the two alternate), all are linked into one program whose main is
# C and into one whose main is C++; main includes every header and checks
# macros, lengths, bytes and the 4-byte alignment at run time.
if command -v cc >/dev/null && command -v c++ >/dev/null; then
  cdir=$work/cout
  mkdir -p "$cdir"
  printf '\004\004\040\000\200' >"$cdir/one.raw"             # 1 x 1 RGB_GREY raw
  printf '\004\014\040\000\001\002\003' >"$cdir/three.raw"   # 3 x 1 RGB_GREY raw
  check "tiny image 1x1" 0 "$daxo" preview "$cdir/one.raw" -o "$cdir/one.png"
  check "tiny image 3x1" 0 "$daxo" preview "$cdir/three.raw" -o "$cdir/three.png"
  cflags=(-Wall -Wextra -Werror -pedantic -fdata-sections -O2)
  names=("a-b" "a_b" "int" "class" "3d" "__x" "_Logo" "über" "bg.dark" "bg_dark" "main" "icon_0badf00d")
  : >"$cdir/test_main.c"
  : >"$cdir/checks.inc"
  : >"$cdir/expected.bin"
  objs=()
  i=0
  for n in "${names[@]}"; do
    src=$([ $((i % 2)) -eq 0 ] && echo one || echo three)
    check "emit c for '$n'" 0 "$daxo" convert "$cdir/$src.png" -f RGB_GREY --raw --emit c -o "$cdir/$n.c"
    check "bin for '$n'" 0 "$daxo" convert "$cdir/$src.png" -f RGB_GREY --raw -o "$cdir/$n.bin"
    cat "$cdir/$n.bin" >>"$work/cout/expected.bin"
    expect "header for '$n' beside the source" test -s "$cdir/$n.h"
    id=$(sed -n 's/^extern const unsigned char \([A-Za-z0-9_]*\)\[.*/\1/p' "$cdir/$n.h")
    expect "identifier of '$n' is plain ASCII and not reserved ($id)" \
      bash -c '[[ "$1" =~ ^[A-Za-z][A-Za-z0-9_]*$ && "$1" != *__* ]]' _ "$id"
    w=$([ "$src" = one ] && echo 1 || echo 3)
    printf '#include "%s.h"\n' "$n" >>"$cdir/test_main.c"
    printf 'CHECK(%s, %s, %s)\n' "$id" "$w" "$([ "$src" = one ] && echo 5 || echo 7)" >>"$cdir/checks.inc"
    if [ $((i % 2)) -eq 0 ]; then
      check "'$n' compiles as C" 0 cc -std=c99 "${cflags[@]}" -c "$cdir/$n.c" -o "$cdir/$i.o"
    else
      check "'$n' compiles as C++" 0 c++ -std=c++17 "${cflags[@]}" -x c++ -c "$cdir/$n.c" -o "$cdir/$i.o"
    fi
    objs+=("$cdir/$i.o")
    i=$((i + 1))
  done
  expect "a_b keeps its name" grep -q '^extern const unsigned char a_b\[' "$cdir/a_b.h"
  cat >>"$cdir/test_main.c" <<'CEOF'
#include <stdint.h>
#include <stdio.h>
#include <string.h>
static int failures = 0;
static void check(const char* name, const unsigned char* a, unsigned length, unsigned length_macro,
                  unsigned expected_length, int width, int height, const char* format, int code,
                  int expected_width) {
  if ((uintptr_t)a % 4 != 0) { printf("%s: not 4-byte aligned\n", name); ++failures; }
  if (length != expected_length || length_macro != expected_length) { printf("%s: length\n", name); ++failures; }
  if (width != expected_width || height != 1 || code != 4 || strcmp(format, "RGB_GREY") != 0) {
    printf("%s: macros\n", name); ++failures;
  }
  if ((a[0] & 0x3F) != 4) { printf("%s: type word\n", name); ++failures; }
  fwrite(a, 1, length, stderr);
}
#define CHECK(id, w, n) check(#id, id, id##_length, id##_LENGTH, n, id##_WIDTH, id##_HEIGHT, id##_FORMAT, \
                              id##_TYPE_CODE, w);
int main(void) {
#include "checks.inc"
  return failures;
}
CEOF
  cp "$cdir/test_main.c" "$cdir/test_main.cpp"
  check "C main links with C and C++ assets" 0 cc -std=c11 "${cflags[@]}" -I"$cdir" "$cdir/test_main.c" "${objs[@]}" -o "$cdir/prog_c"
  check "C++ main links with C and C++ assets" 0 c++ -std=c++17 "${cflags[@]}" -I"$cdir" "$cdir/test_main.cpp" "${objs[@]}" -o "$cdir/prog_cpp"
  for p in prog_c prog_cpp; do
    if [ -x "$cdir/$p" ]; then
      "$cdir/$p" 2>"$cdir/$p.bytes" >"$cdir/$p.out"
      expect "$p: aligned, macros and lengths right ($(tr '\n' ' ' <"$cdir/$p.out"))" test ! -s "$cdir/$p.out"
      expect "$p: arrays hold the converted bytes" cmp -s "$cdir/$p.bytes" "$cdir/expected.bin"
    fi
  done
  check "--name chooses the identifier" 0 "$daxo" convert "$cdir/one.png" -f RGB_GREY --raw --emit c --name splash_screen -o "$cdir/any-name.c"
  expect "--name reaches the header" grep -q '^#define splash_screen_WIDTH 1$' "$cdir/any-name.h"
  for bad in int 3d __x _Logo a-b main; do
    check "--name $bad is a usage error" 2 "$daxo" convert "$cdir/one.png" -f RGB_GREY --raw --emit c --name "$bad" -o "$cdir/bad.c"
  done
  expect "no output after a refused --name" test ! -e "$cdir/bad.c"
  check "--name without --emit c" 2 "$daxo" convert "$cdir/one.png" -f RGB_GREY --name x -o "$cdir/bad.bin"
fi

# A container as input converts again.
tail -c +5 "$work/gradient.daxo" >"$work/bare.daxo"
check "container input" 0 "$daxo" convert "$work/bare.daxo" -f RGB565 --raw -o "$work/from-container.raw"
expect "container round trip gives the PNG's raw pixels" cmp -s "$work/from-container.raw" "$work/g.raw"
check "verify bare container" 0 "$daxo" verify "$work/bare.daxo"

# Failures: exit 1, a reason, and no output file left behind.
check "unknown format" 2 "$daxo" convert "$img" -f RGB999 -o "$work/bad.daxo"
expect "unknown format is explained" grep -q "unknown format name" "$work/err.txt"
expect "no file after failure" test ! -e "$work/bad.daxo"
head -c 40 "$img" >"$work/cut.png"
check "truncated PNG" 1 "$daxo" convert "$work/cut.png" -f RGB565 -o "$work/cut.daxo"
# The codec's error number comes with the library's reason for the failure.
expect "truncated PNG names the codec error" grep -q "error [0-9]" "$work/err.txt"
"$daxo" convert "$img" -f RGB_PAL -o "$work/pal-of-rgb.daxo" >/dev/null 2>"$work/pal-err.txt"
expect "RGB_PAL of an RGB image says why" grep -q "RGB_PAL needs an image with a palette" "$work/pal-err.txt"
expect "RGB_PAL of an RGB image suggests --quantize" grep -q "add --quantize" "$work/pal-err.txt"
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

# Standard input and output: "-" reads and writes the data, status goes to
# standard error, and the bytes equal those of a conversion between files.
check "convert - to -" 0 sh -c 'cd "$4" && "$1" convert - -f RGB565 -o - <"$2" >"$3"' _ "$daxo" "$icon" "$work/stdout.daxo" "$work"
check "convert file to file" 0 "$daxo" convert "$icon" -f RGB565 -o "$work/file.daxo"
expect "standard output holds exactly the output" cmp -s "$work/stdout.daxo" "$work/file.daxo"
check "status on stderr with -o -" 0 sh -c '"$1" convert "$2" -f RGB565 -o - >/dev/null' _ "$daxo" "$icon"
expect "status line names standard output" grep -q "standard output" "$work/err.txt"
expect "no file named -" test ! -e "$work/-"
# The elapsed-time line of a long conversion is for a terminal only: with
# standard error in a file, --best writes nothing there, and its status line
# goes where a default run's does.
check "best effort with stderr in a file" 0 "$daxo" convert "$img" -f RGB888A --best -o "$work/best.daxo"
expect "best effort: nothing on stderr off a terminal" test ! -s "$work/err.txt"
expect "best effort: the status line on stdout" grep -q "best.daxo" "$work/out.txt"
check "info of standard input" 0 sh -c '"$1" info - --json <"$2"' _ "$daxo" "$work/file.daxo"
expect "info read the container from standard input" grep -q '"kind":"converted-container"' "$work/out.txt"
check "verify of standard input" 0 sh -c '"$1" verify - <"$2"' _ "$daxo" "$work/file.daxo"
check "preview - to -" 0 sh -c '"$1" preview - -o - <"$2" >"$3"' _ "$daxo" "$work/file.daxo" "$work/stdout-preview.png"
check "preview from standard input is a PNG" 0 "$fixtures" probe "$work/stdout-preview.png"
cp "$icon" "$work/-dash.png"
check "-- ends the options" 0 sh -c 'cd "$1" && "$2" convert -f RGB565 -o dash.daxo -- -dash.png' _ "$work" "$daxo"
expect "-- output written" test -s "$work/dash.daxo"
check "--version" 0 "$daxo" --version
expect "--version prints the library version" grep -q "libdaxo [0-9]" "$work/out.txt"
check "convert --version" 0 "$daxo" convert --version

# Usage errors come before any file is read, exit 2, and are said once.
check "unknown format before reading the input" 2 "$daxo" convert "$work/does-not-exist.png" -f RGB999 -o "$work/x.daxo"
expect "unknown format said once" test "$(grep -c 'unknown format name' "$work/err.txt")" -eq 1
expect "input was not looked at" sh -c '! grep -q "does-not-exist" "$1"' _ "$work/err.txt"
mkdir -p "$work/usage-in"
cp "$img" "$work/usage-in/a.png"
cp "$icon" "$work/usage-in/b.png"
: >"$work/not-a-dir"
check "batch OUTDIR that is a file" 2 "$daxo" batch "$work/usage-in" "$work/not-a-dir" -f RGB565
expect "OUTDIR problem said once" test "$(grep -c 'not-a-dir' "$work/err.txt")" -eq 1
check "batch unknown format" 2 "$daxo" batch "$work/usage-in" "$work/usage-out" -f RGB999
expect "batch unknown format said once" test "$(grep -c 'unknown format name' "$work/err.txt")" -eq 1
expect "batch wrote nothing after a usage error" test ! -e "$work/usage-out"
check "batch INDIR that is a file" 2 "$daxo" batch "$work/not-a-dir" "$work/usage-out" -f RGB565

# Messages name the user's path and the real reason.
check "input that is a directory" 1 "$daxo" convert "$work/usage-in" -f RGB565 -o "$work/d.daxo"
expect "says it is a directory" grep -q "usage-in is a directory" "$work/err.txt"
head -c 100 "$img" >"$work/cut-idat.png"
check "PNG cut inside IDAT" 1 "$daxo" convert "$work/cut-idat.png" -f RGB565 -o "$work/cut-idat.daxo"
expect "says the IDAT chunk runs past the end" grep -q "cut-idat.png: truncated: chunk IDAT runs past the end of the file" "$work/err.txt"
check "info of the cut PNG exits 1" 1 "$daxo" info "$work/cut-idat.png"
expect "info names the truncation" grep -q "truncated: chunk IDAT" "$work/err.txt"
printf 'this is not an image at all, just some words\n' >"$work/words.txt"
check "convert of a text file" 1 "$daxo" convert "$work/words.txt" -f RGB565 -o "$work/words.daxo"
expect "not an image, in info's words" grep -q "words.txt: not a PNG file, a daxo container or a converted output" "$work/err.txt"
check "info of a text file" 1 "$daxo" info "$work/words.txt"
expect "info uses the same words" grep -q "not a PNG file, a daxo container or a converted output" "$work/err.txt"
# A PNG whose IDAT CRC is wrong: the tool has no switch to skip the check, so
# it does not suggest one.
cp "$img" "$work/badcrc.png"
idat_end=$(( $(grep -abo IDAT "$work/badcrc.png" | head -1 | cut -d: -f1) ))
idat_len=$(od -An -tu1 -j $((idat_end - 4)) -N4 "$work/badcrc.png" | awk '{print $1*16777216+$2*65536+$3*256+$4}')
printf '\x00\x00\x00\x00' | dd of="$work/badcrc.png" bs=1 seek=$((idat_end + 4 + idat_len)) conv=notrunc 2>/dev/null
check "PNG with a bad CRC" 1 "$daxo" convert "$work/badcrc.png" -f RGB565 -o "$work/badcrc.daxo"
expect "no hint to disable the CRC check" sh -c '! grep -qi "can be disabled" "$1"' _ "$work/err.txt"
expect "bad CRC said in plain words with the codec's number" \
  grep -q "badcrc.png: truncated or corrupt input: a chunk's checksum (CRC) does not match its contents: the file was damaged (error 57)$" "$work/err.txt"
check "output equal to the input" 2 "$daxo" convert "$img" -f RGB565 -o "$img"
expect "input untouched" cmp -s "$img" "$examples/gradient.png"
cp "$examples/gradient.png" "$img"
ln -s gradient.png "$work/gradient-link.png"
check "output that is a link to the input" 2 "$daxo" convert "$img" -f RGB565 -o "$work/gradient-link.png"
expect "input untouched through the link" cmp -s "$img" "$examples/gradient.png"
cp "$examples/gradient.png" "$img"
cp "$work/file.daxo" "$work/stale.daxo"
check "failed conversion over an earlier output" 1 "$daxo" convert "$work/cut-idat.png" -f RGB565 -o "$work/stale.daxo"
expect "stale output removed" test ! -e "$work/stale.daxo"
expect "removal is said" grep -q "removed .*stale.daxo" "$work/err.txt"
expect "no temporary named in messages" sh -c '! grep -q "tmp-" "$1"' _ "$work/err.txt"
check "earlier C output with its header" 0 "$daxo" convert "$img" -f RGB565 --emit c -o "$work/stale_c.c"
check "failed C conversion over it" 1 "$daxo" convert "$work/cut-idat.png" -f RGB565 --emit c -o "$work/stale_c.c"
expect "stale C source and its header removed" test ! -e "$work/stale_c.c" -a ! -e "$work/stale_c.h"
mkdir -p "$work/stale_in" && cp "$img" "$work/stale_in/pic.png"
check "earlier batch C output" 0 "$daxo" batch "$work/stale_in" "$work/stale_out" -f RGB565 --emit c
cp "$work/cut-idat.png" "$work/stale_in/pic.png"
check "failed batch over it" 1 "$daxo" batch "$work/stale_in" "$work/stale_out" -f RGB565 --emit c
expect "stale batch source and header removed" test ! -e "$work/stale_out/pic.daxo.c" -a ! -e "$work/stale_out/pic.daxo.h"

# The tool's own outputs convert again: containers exactly, raw outputs of
# every format but RGB_PAL, and to another format the same as from the PNG.
check "converted container as input" 0 "$daxo" convert "$work/file.daxo" -f RGB565 -o "$work/again.daxo"
expect "converted container converts to the same bytes" cmp -s "$work/again.daxo" "$work/file.daxo"
for fmt in RGB565 RGB565A RGB888 RGB888A RGB_GREY RGB_GREY_A; do
  "$daxo" convert "$img" -f "$fmt" --force --raw -o "$work/own-$fmt.raw" >/dev/null 2>&1
  check "raw $fmt output as input" 0 "$daxo" convert "$work/own-$fmt.raw" -f "$fmt" --force --raw -o "$work/own2-$fmt.raw"
  expect "raw $fmt converts to the same bytes" cmp -s "$work/own-$fmt.raw" "$work/own2-$fmt.raw"
done
check "raw RGB888 to RGB565" 0 "$daxo" convert "$work/own-RGB888.raw" -f RGB565 --raw -o "$work/own-888-565.raw"
expect "same pixels as from the PNG" cmp -s "$work/own-888-565.raw" "$work/g.raw"
"$daxo" convert "$img" -f RGB888 -o "$work/gradient888.daxo" >/dev/null 2>&1
check "RGB888 container to RGB565" 0 "$daxo" convert "$work/gradient888.daxo" -f RGB565 --raw -o "$work/c888-565.raw"
expect "container to another format gives the PNG's pixels" cmp -s "$work/c888-565.raw" "$work/g.raw"
check "raw RGB_PAL output is refused" 1 "$daxo" convert "$work/icon-RGB_PAL.raw" -f RGB565 -o "$work/pal.daxo"
expect "says the palette is missing" grep -q "without the palette" "$work/err.txt"

# Which format was written and why; a warning when alpha is dropped.
"$fixtures" rgba "$work/rgba.png"
"$fixtures" keyed "$work/keyed.png"
check "RGB565 of an RGBA image" 0 "$daxo" convert "$work/rgba.png" -f RGB565 -o "$work/rgba.daxo"
expect "says RGB565A and why" grep -q "RGB565A: the input has alpha" "$work/out.txt"
check "RGB565A of an opaque image" 0 "$daxo" convert "$img" -f RGB565A -o "$work/opaque.daxo"
expect "says RGB565 and why" grep -q "RGB565: the input has no alpha" "$work/out.txt"
check "RGB_GREY of an image with alpha" 0 "$daxo" convert "$work/rgba.png" -f RGB_GREY -o "$work/grey.daxo"
expect "warns that alpha is dropped (grey)" grep -q "warning:.*transparent pixels" "$work/err.txt"
check "forced RGB565 of an image with alpha" 0 "$daxo" convert "$work/rgba.png" -f RGB565 --force -o "$work/f565.daxo"
expect "warns that alpha is dropped (forced)" grep -q "warning:.*transparent pixels" "$work/err.txt"
# A tRNS color key counts as alpha, so only a forced alpha-less format loses it.
check "RGB565 of a grey image with a color key" 0 "$daxo" convert "$work/keyed.png" -f RGB565 -o "$work/keyed.daxo"
expect "keyed image becomes RGB565A and says why" grep -q "RGB565A (RGB565A: the input's tRNS color key" "$work/out.txt"
expect "no warning when the key is kept" sh -c '! grep -q warning "$1"' _ "$work/err.txt"
check "forced RGB565 of a grey image with a color key" 0 "$daxo" convert "$work/keyed.png" -f RGB565 --force -o "$work/keyed.daxo"
expect "warns that keyed pixels turn opaque" grep -q "warning:.*transparent pixels" "$work/err.txt"
check "RGB565A stays quiet" 0 "$daxo" convert "$work/rgba.png" -f RGB565A -o "$work/q.daxo"
expect "no warning when alpha is kept" sh -c '! grep -q warning "$1"' _ "$work/err.txt"
check "preview says what it wrote" 0 "$daxo" preview "$work/q.daxo" -o "$work/q.png"
expect "preview names 8-bit RGBA" grep -q "8-bit RGBA" "$work/out.txt"

# preview always writes 8-bit RGBA (an RGB_GREY image could otherwise become
# a small grey PNG), and --compare puts the source beside the display.
check "preview of RGB_GREY" 0 "$daxo" preview "$work/grey.daxo" -o "$work/grey-preview.png"
check "probe grey preview" 0 "$fixtures" probe "$work/grey-preview.png"
expect "grey preview is 8-bit RGBA" grep -q "^8 8 8 6$" "$work/out.txt"
check "preview --compare" 0 "$daxo" preview "$work/gradient.daxo" --compare "$img" -o "$work/compare.png"
check "probe compare" 0 "$fixtures" probe "$work/compare.png"
expect "compare is both images and a 4-column gutter" grep -q "^484 96 8 6$" "$work/out.txt"
pixel() { "$fixtures" pixel "$@"; }
expect "group start rows marked" test "$(pixel "$work/compare.png" 241 0)$(pixel "$work/compare.png" 241 4)" = "FF0000FFFF0000FF"
expect "other rows not marked" test "$(pixel "$work/compare.png" 241 1)" = "808080FF"
expect "left is the source" test "$(pixel "$work/compare.png" 17 33)" = "$(pixel "$img" 17 33)"
"$daxo" preview "$work/gradient.daxo" -o "$work/plain-preview.png" >/dev/null
expect "right is the display" test "$(pixel "$work/compare.png" $((244 + 17)) 33)" = "$(pixel "$work/plain-preview.png" 17 33)"
check "compare with a source of another size" 1 "$daxo" preview "$work/gradient.daxo" --compare "$icon" -o "$work/c2.png"

# batch: links out of INDIR are read, their outputs land under OUTDIR;
# colliding outputs are all reported; --emit c; progress and failures.
mkdir -p "$work/outside" "$work/bin/sub"
cp "$icon" "$work/outside/far.png"
cp "$img" "$work/bin/a.png"
cp "$icon" "$work/bin/a.PNG"
cp "$img" "$work/bin/sub/c.png"
cp "$work/cut-idat.png" "$work/bin/sub/broken.png"
ln -s ../outside/far.png "$work/bin/far.png"
ln -s ../outside "$work/bin/linked-dir"
check "batch with links and a collision" 1 "$daxo" batch "$work/bin" "$work/bout" -f RGB565 --jobs 2
expect "link output under OUTDIR" test -s "$work/bout/far.daxo"
expect "folder link output under OUTDIR" test -s "$work/bout/linked-dir/far.daxo"
expect "nothing written beside the link's target" test ! -e "$work/outside/far.daxo"
expect "nothing written outside OUTDIR" test -z "$(find "$work" -name '*.daxo' -newer "$work/bin/sub/c.png" ! -path "$work/bout/*")"
expect "collision reported for a.png" grep -q "a.png: its output a.daxo would also be the output of a.PNG" "$work/out.txt"
expect "collision reported for a.PNG" grep -q "a.PNG: its output a.daxo would also be the output of a.png" "$work/out.txt"
expect "no output for colliding inputs" test ! -e "$work/bout/a.daxo"
expect "progress shows the rate" grep -q "files/s" "$work/out.txt"
expect "progress shows the time left" grep -q "left" "$work/out.txt"
expect "failure listed as it happens" grep -q "^FAIL \[.*broken.png" "$work/out.txt"
expect "failure listed at the end" sh -c 'sed -n "/^failures:/,\$p" "$1" | grep -q broken.png' _ "$work/out.txt"
expect "batch names the written format" grep -q "ok .*c.png: RGB565" "$work/out.txt"
expect "batch says why the format differs" grep -q "far.png: RGB565A (RGB565A:" "$work/out.txt"
mkdir -p "$work/cin"
cp "$img" "$work/cin/gradient_one.png"
cp "$icon" "$work/cin/icon_two.png"
check "batch --emit c" 0 "$daxo" batch "$work/cin" "$work/cout" -f RGB565 --emit c
expect "batch wrote C sources" test -s "$work/cout/gradient_one.daxo.c" -a -s "$work/cout/icon_two.daxo.c"
expect "batch wrote each header beside its source" test -s "$work/cout/gradient_one.daxo.h" -a -s "$work/cout/icon_two.daxo.h"
if command -v cc >/dev/null; then
  check "batch C sources compile" 0 cc -c -o "$work/cout/g.o" "$work/cout/gradient_one.daxo.c"
  # Both arrays through their headers: the macros match the images (a
  # 240 x 96 gradient stays RGB565, the icon has alpha and becomes RGB565A),
  # and the arrays hold what convert writes for the same inputs.
  gid=$(sed -n 's/^extern const unsigned char \([A-Za-z0-9_]*\)\[.*/\1/p' "$work/cout/gradient_one.daxo.h")
  iid=$(sed -n 's/^extern const unsigned char \([A-Za-z0-9_]*\)\[.*/\1/p' "$work/cout/icon_two.daxo.h")
  cat >"$work/cout/both.c" <<CEOF
#include <stdio.h>
#include <string.h>
#include "gradient_one.daxo.h"
#include "icon_two.daxo.h"
int main(void) {
  if (${gid}_WIDTH != 240 || ${gid}_HEIGHT != 96 || strcmp(${gid}_FORMAT, "RGB565") != 0 || ${gid}_TYPE_CODE != 1)
    return 1;
  if (strcmp(${iid}_FORMAT, "RGB565A") != 0 || ${iid}_TYPE_CODE != 2 || ${iid}_length != ${iid}_LENGTH) return 2;
  fwrite(${gid}, 1, ${gid}_length, stdout);
  fwrite(${iid}, 1, ${iid}_length, stderr);
  return 0;
}
CEOF
  check "batch headers and sources link" 0 cc -std=c11 -Wall -Wextra -Werror -I"$work/cout" -o "$work/cout/both" \
    "$work/cout/both.c" "$work/cout/gradient_one.daxo.c" "$work/cout/icon_two.daxo.c"
  check "batch arrays: macros right" 0 sh -c '"$1" >"$2" 2>"$3"' _ "$work/cout/both" "$work/cout/both.g" "$work/cout/both.i"
  check "convert the batch inputs" 0 "$daxo" convert "$work/cin/icon_two.png" -f RGB565 -o "$work/cout/icon_two.bin"
  expect "batch arrays hold the converted bytes" sh -c 'cmp -s "$1" "$2" && cmp -s "$3" "$4"' _ \
    "$work/cout/both.g" "$work/gradient.daxo" "$work/cout/both.i" "$work/cout/icon_two.bin"
  # C to standard output: the source alone, which links without a header.
  check "emit c to standard output" 0 sh -c 'cd "$4" && "$1" convert "$2" -f RGB565 --emit c --name gradient_asset -o - >"$3"' \
    _ "$daxo" "$img" "$work/stdout_asset.c" "$work/cout"
  expect "no header written for standard output" test -z "$(find "$work/cout" -name '*image*' -o -name '-.h')"
  expect "standard output C names no header" sh -c '! grep -q "declared in" "$1"' _ "$work/stdout_asset.c"
  check "standard output C links alone" 0 cc -o "$work/emb2" "$work/main.c" "$work/stdout_asset.c"
  check "standard output C holds the output" 0 sh -c '"$1" >"$2"' _ "$work/emb2" "$work/emb2.out"
  expect "standard output C holds the output bytes" cmp -s "$work/emb2.out" "$work/gradient.daxo"
fi

# The pixel options go through the same conversion as everything else: the
# files beside the output are checked before any work and written with it,
# into OUTDIR for batch; they refuse input that is not a PNG.
mkdir -p "$work/px/in" "$work/px/OUT.raw.pal" "$work/px/hdr.h"
cp "$img" "$work/px/in/g.png"
check "palette beside an output that is a folder" 2 "$daxo" convert "$img" -f RGB_PAL --raw --quantize=16 -o "$work/px/OUT.raw"
expect "nothing written when the palette's place is taken" test ! -e "$work/px/OUT.raw"
check "header beside an output that is a folder" 2 "$daxo" convert "$img" -f RGB565 --emit c -o "$work/px/hdr.c"
expect "no source written when the header's place is taken" test ! -e "$work/px/hdr.c"
check "raw RGB_PAL to standard output" 0 sh -c '"$1" convert "$2" -f RGB_PAL --raw --quantize=16 -o - >"$3"' _ "$daxo" "$img" "$work/px/stdout.raw"
expect "warns that the palette has nowhere to go" grep -q "warning:.*palette" "$work/err.txt"
expect "standard output holds the indices" test "$(wc -c <"$work/px/stdout.raw")" -eq $((240 * 96 + 4))
check "pixel options refuse a container" 1 "$daxo" convert "$work/gradient.daxo" -f RGB565 --dither none -o "$work/px/c.daxo"
expect "says they need a PNG" grep -q "work on PNG input" "$work/err.txt"
check "batch quantized raw RGB_PAL as C" 0 "$daxo" batch "$work/px/in" "$work/px/out" -f RGB_PAL --raw --quantize=8 --emit c
expect "batch wrote source, header and palette together" \
  test -s "$work/px/out/g.raw.c" -a -s "$work/px/out/g.raw.h" -a -s "$work/px/out/g.raw.c.pal"
expect "batch palette has at most 8 entries" test "$(wc -c <"$work/px/out/g.raw.c.pal")" -le 32
check "batch --swap is raw RGB565 only" 2 "$daxo" batch "$work/px/in" "$work/px/out2" -f RGB565 --swap
expect "batch usage error before OUTDIR is made" test ! -e "$work/px/out2"

# batch counts what it could not look at.
mkdir -p "$work/holes/locked"
cp "$img" "$work/holes/fine.png"
cp "$img" "$work/holes/locked/hidden.png"
ln -s nowhere.png "$work/holes/dangling.png"
ln -s loop.png "$work/holes/loop.png"
check "batch with dangling link and loop" 1 "$daxo" batch "$work/holes" "$work/hout" -f RGB565
expect "dangling link reported" grep -q "dangling.png: dangling link" "$work/out.txt"
expect "link loop reported" grep -q "loop.png: link loop" "$work/out.txt"
expect "count of what was not read" grep -q "^not read *2$" "$work/out.txt"
expect "the rest converted" test -s "$work/hout/fine.daxo"
# An unreadable folder: root reads everything, so run as nobody there.
if [ "$(id -u)" -ne 0 ]; then
  chmod 000 "$work/holes/locked"
  check "batch with an unreadable folder" 1 "$daxo" batch "$work/holes" "$work/hout2" -f RGB565
  chmod 755 "$work/holes/locked"
  expect "unreadable folder reported" grep -q "locked: unreadable folder" "$work/out.txt"
elif command -v setpriv >/dev/null && setpriv --reuid=65534 --regid=65534 --clear-groups true 2>/dev/null; then
  chmod 755 "$work" "$work/holes"
  chmod 000 "$work/holes/locked"
  mkdir -p "$work/hout2" && chmod 777 "$work/hout2"
  check "batch with an unreadable folder" 1 setpriv --reuid=65534 --regid=65534 --clear-groups \
    "$daxo" batch "$work/holes" "$work/hout2" -f RGB565
  chmod 755 "$work/holes/locked"
  chmod 700 "$work"
  expect "unreadable folder reported" grep -q "locked: unreadable folder" "$work/out.txt"
else
  echo "skipped: unreadable folder (running as root without setpriv)"
fi

# Temporaries: created exclusively, never through a link planted where an
# earlier naming scheme put them ("OUT.tmp.PID"; exec keeps the shell's pid).
echo "precious" >"$work/precious.txt"
check "planted link at a temporary name" 0 sh -c 'ln -s "$3/precious.txt" "$3/planted.daxo.tmp.$$"; exec "$1" convert "$2" -f RGB565 -o "$3/planted.daxo"' \
  _ "$daxo" "$img" "$work"
expect "link target untouched" test "$(cat "$work/precious.txt")" = "precious"
expect "output written" test -s "$work/planted.daxo"
expect "no temporary left" test -z "$(find "$work" -maxdepth 1 -name '.planted*')"

# Outputs that exist and are not regular files are refused.
# A device node of our own where we may make one, so a tool that replaced
# it would never touch the system's /dev/null (which an unprivileged tool
# cannot replace anyway).
device=/dev/null
mknod "$work/null-device" c 1 3 2>/dev/null && device=$work/null-device
check "output onto a device" 2 "$daxo" convert "$img" -f RGB565 -o "$device"
expect "device refusal is clear" grep -q "$device exists and is a character device" "$work/err.txt"
expect "device still a device" test -c "$device"
mkfifo "$work/fifo.daxo"
check "output onto a FIFO" 2 "$daxo" convert "$img" -f RGB565 -o "$work/fifo.daxo"
expect "FIFO still a FIFO" test -p "$work/fifo.daxo"
mkdir -p "$work/dir.daxo"
check "output onto a directory" 2 "$daxo" convert "$img" -f RGB565 -o "$work/dir.daxo"

# A failed write gives the system's reason and the user's path, and leaves
# no temporary (a file size limit makes the write fail with EFBIG).
check "write over the file size limit" 1 sh -c 'trap "" XFSZ; ulimit -f 8; exec "$1" convert "$2" -f RGB888 --raw -o "$3/limited.raw"' \
  _ "$daxo" "$img" "$work"
expect "reason and path of the failed write" grep -q "cannot write $work/limited.raw: File too large" "$work/err.txt"
expect "no temporary after the failed write" test -z "$(find "$work" -maxdepth 1 -name '.limited*')"
# The same limit in batch, with the signal at its default: the workers are
# not killed half-way through a write, and leave nothing but whole outputs.
check "batch over the file size limit" 1 sh -c 'ulimit -f 8; exec "$1" batch "$2" "$3/limited-out" -f RGB888 --raw --jobs 2' \
  _ "$daxo" "$work/cin" "$work"
expect "batch names the failed writes" grep -q "File too large" "$work/out.txt"
expect "batch over the limit leaves no temporary" test -z "$(find "$work/limited-out" -type f ! -name '*.raw')"

# Out of memory is exit 1 with a message, not an abort. Address space limits
# do not work under the sanitizers, which reserve terabytes up front.
truncate -s 300M "$work/huge.png"
probe=$(sh -c 'ulimit -v 200000 && "$1" --help >/dev/null 2>&1; echo $?' _ "$daxo" 2>/dev/null)
if [ "$probe" = 0 ]; then
  check "out of memory" 1 sh -c 'ulimit -v 200000 && exec "$1" info "$2"' _ "$daxo" "$work/huge.png"
  expect "out of memory is said" grep -q "out of memory" "$work/err.txt"
else
  echo "skipped: out of memory (address space limit not usable here)"
fi
rm -f "$work/huge.png"

# info --json is valid UTF-8 JSON whatever bytes the chunk types hold.
"$fixtures" oddchunk "$work/odd.png"
check "info --json of odd chunk types" 0 "$daxo" info "$work/odd.png" --json
expect "chunk type bytes escaped" grep -q '"type":"\\u00e9xY\\u0080"' "$work/out.txt"
if command -v python3 >/dev/null; then
  cp "$work/out.txt" "$work/odd.json"
  check "info --json parses as UTF-8 JSON" 0 python3 -c 'import json,sys; json.loads(open(sys.argv[1],"rb").read().decode("utf-8"))' "$work/odd.json"
fi

# A batch killed as a process group leaves no temporary behind: every worker
# removes its own on the way out. Twelve kills at varying moments.
mkdir -p "$work/kin"
for i in $(seq 1 40); do cp "$img" "$work/kin/g$i.png"; done
for round in $(seq 1 12); do
  rm -rf "$work/kout"
  setsid "$daxo" batch "$work/kin" "$work/kout" -f RGB888 --raw --jobs 4 >/dev/null 2>&1 &
  pid=$!
  sleep "0.0$((round * 7 % 10))$((round % 10))"
  kill -TERM -- "-$pid" 2>/dev/null
  wait "$pid" 2>/dev/null
  # The workers clean up on their own way out: wait until the whole group
  # is gone (bounded), not a fixed moment that a loaded machine can miss.
  for _ in $(seq 1 200); do kill -0 -- "-$pid" 2>/dev/null || break; sleep 0.05; done
  leftovers=$(find "$work/kout" -type f ! -name '*.raw' 2>/dev/null | wc -l)
  expect "kill $round leaves no temporary" test "$leftovers" -eq 0
done
expect "outputs after kills are whole" sh -c 'for f in "$1"/kout/*.raw; do [ -e "$f" ] || continue; [ "$(wc -c <"$f")" -eq $((240 * 96 * 3 + 4)) ] || exit 1; done' _ "$work"

# Image files of other formats are named, by convert, info and preview alike.
# Each starts with its format's signature and nothing a PNG reader would take.
foreign() {  # foreign FILE NAME BYTES (printf format)
  printf "$3" >"$work/$1"
  head -c 64 /dev/zero >>"$work/$1"
  check "convert of a $2 file" 1 "$daxo" convert "$work/$1" -f RGB565 -o "$work/$1.daxo"
  expect "convert names the $2 file" grep -q "$1: a $2 file: only PNG input is read$" "$work/err.txt"
  check "info of a $2 file" 1 "$daxo" info "$work/$1"
  expect "info names the $2 file" grep -q "a $2 file: only PNG input is read" "$work/err.txt"
}
foreign photo.jpg JPEG '\377\330\377\340\000\020JFIF\000'
foreign anim.gif GIF 'GIF89a\001\000\001\000'
foreign old.bmp BMP 'BM\106\000\000\000\000\000\000\000\066\000\000\000\050\000\000\000'
foreign pic.webp WebP 'RIFF\044\000\000\000WEBPVP8 '
foreign scan.tif TIFF 'II*\000\010\000\000\000'
foreign scan2.tif TIFF 'MM\000*\000\000\000\010'
printf 'BMP is a word' >"$work/bm.txt"
check "text starting with BM" 1 "$daxo" convert "$work/bm.txt" -f RGB565 -o "$work/bm.daxo"
expect "text starting with BM is not taken for a BMP" grep -q "not a PNG file, a daxo container or a converted output" "$work/err.txt"

# RGB_PAL of an image too large for the service: the size is the reason, no
# hint at a palette that would not help.
"$fixtures" wide "$work/wide.png"
check "RGB_PAL of a 2048-pixel-wide image" 1 "$daxo" convert "$work/wide.png" -f RGB_PAL -o "$work/wide.daxo"
expect "the size reason alone" grep -q "wide.png: image of 2048 x 1 pixels is too large: width and height must be below 2048$" "$work/err.txt"

# info: the flash each format costs. Raw sizes follow from 240 x 96 pixels
# (type word + pixels); compressed sizes are what convert writes, forced.
check "info of the gradient" 0 "$daxo" info "$img" --json
cp "$work/out.txt" "$work/flash.json"
for spec in RGB565:2 RGB565A:3 RGB888:3 RGB888A:4 RGB_GREY:1 RGB_GREY_A:2; do
  fmt=${spec%:*}
  bpp=${spec#*:}
  expect "info: raw $fmt takes $((4 + 240 * 96 * bpp)) bytes" grep -q "\"$fmt\":{\"raw\":$((4 + 240 * 96 * bpp)),\"compressed\":" "$work/flash.json"
  check "forced $fmt of the gradient" 0 "$daxo" convert "$img" -f "$fmt" --force -o "$work/flash-$fmt.daxo"
  expect "info: compressed $fmt is convert's size" \
    grep -q "\"$fmt\":{\"raw\":[0-9]*,\"compressed\":$(wc -c <"$work/flash-$fmt.daxo")}" "$work/flash.json"
done
expect "info: RGB_PAL of an RGB image gives the library's reason" grep -q '"RGB_PAL":{"refused":"RGB_PAL needs' "$work/flash.json"

# --emit c --descriptor compiles as C89, C99 and C++ and describes the array.
if command -v gcc >/dev/null && command -v g++ >/dev/null; then
  ddir=$work/desc
  mkdir -p "$ddir"
  check "emit c with a descriptor" 0 "$daxo" convert "$img" -f RGB565 --emit c --descriptor -o "$ddir/grad.c"
  check "raw emit c with a descriptor" 0 "$daxo" convert "$icon" -f RGB565 --raw --emit c --descriptor -o "$ddir/ic.c"
  expect "the descriptor type's header beside them" test -s "$ddir/daxo_asset.h"
  expect "the type is declared in the shared header alone" \
    test "$(grep -l 'typedef struct daxo_asset' "$ddir"/*.h "$ddir"/*.c)" = "$ddir/daxo_asset.h"
  expect "no designated initialisers" sh -c '! grep -q "= *{ *\." "$1"' _ "$ddir/grad.c"
  cat >"$ddir/main.c" <<'CEOF'
#include <stdio.h>
#include <string.h>
#include "grad.h"
#include "ic.h"
static int wrong(const daxo_asset* a, unsigned w, unsigned h, const char* format, unsigned code, unsigned length,
                 const unsigned char* data) {
  return a->width != w || a->height != h || strcmp(a->format, format) != 0 || a->type_code != code ||
         a->length != length || a->data != data;
}
int main(void) {
  if (wrong(&grad_asset, 240, 96, "RGB565", 1, grad_length, grad)) return 1;
  if (wrong(&ic_asset, ic_WIDTH, ic_HEIGHT, "RGB565A", 5, ic_LENGTH, ic)) return 2;
  fwrite(grad_asset.data, 1, grad_asset.length, stdout);
  return 0;
}
CEOF
  for std in c89 c99; do
    check "descriptor compiles as $std" 0 gcc -std=$std -pedantic -Wall -Wextra -Werror -I"$ddir" -o "$ddir/m-$std" \
      "$ddir/main.c" "$ddir/grad.c" "$ddir/ic.c"
    check "descriptor right in $std" 0 sh -c '"$1" >"$2"' _ "$ddir/m-$std" "$ddir/m-$std.out"
    expect "descriptor's data is the output ($std)" cmp -s "$ddir/m-$std.out" "$work/gradient.daxo"
  done
  check "descriptor compiles as C++" 0 g++ -std=c++98 -pedantic -Wall -Wextra -Werror -I"$ddir" -o "$ddir/m-cpp" \
    -x c++ "$ddir/main.c" -x c++ "$ddir/grad.c" -x c++ "$ddir/ic.c"
  check "descriptor right in C++" 0 "$ddir/m-cpp"
  check "C++ assets linked into a C program" 0 sh -c 'g++ -x c++ -c -I"$1" -o "$1/grad.o" "$1/grad.c" &&
    g++ -x c++ -c -I"$1" -o "$1/ic.o" "$1/ic.c" && gcc -std=c89 -I"$1" -o "$1/mixed" "$1/main.c" "$1/grad.o" "$1/ic.o" && "$1/mixed" >/dev/null' _ "$ddir"
  check "--descriptor without --emit c" 2 "$daxo" convert "$img" -f RGB565 --descriptor -o "$ddir/x.daxo"
  check "--descriptor to standard output" 2 "$daxo" convert "$img" -f RGB565 --emit c --descriptor -o -
  check "failed descriptor conversion" 1 "$daxo" convert "$work/cut-idat.png" -f RGB565 --emit c --descriptor -o "$ddir/grad.c"
  expect "the shared header stays for the other assets" test -s "$ddir/daxo_asset.h"

  # batch: names from the relative paths, hashed only where needed, one header
  # for all, descriptors with their type in every folder of outputs.
  bdir=$work/bnames
  mkdir -p "$bdir/in/icons" "$bdir/in/sub"
  cp "$img" "$bdir/in/icons/ok-big.png"
  cp "$icon" "$bdir/in/sub/bg.dark.png"
  cp "$icon" "$bdir/in/a-b.png"
  cp "$icon" "$bdir/in/a_b.png"
  cp "$icon" "$bdir/in/int.png"
  cp "$icon" "$bdir/in/3d.png"
  check "batch --emit c --descriptor" 0 "$daxo" batch "$bdir/in" "$bdir/out" -f RGB565 --emit c --descriptor
  sym() { sed -n 's/^extern const unsigned char \([A-Za-z0-9_]*\)\[.*/\1/p' "$bdir/out/$1"; }
  expect "ordinary names keep no hash" test "$(sym icons/ok-big.daxo.h) $(sym sub/bg.dark.daxo.h) $(sym 3d.daxo.h)" = "icons_ok_big sub_bg_dark daxo_3d"
  expect "names that would meet are both hashed" \
    bash -c '[[ "$1" =~ ^a_b_[0-9a-f]{8}$ && "$2" =~ ^a_b_[0-9a-f]{8}$ && "$1" != "$2" ]]' _ "$(sym a-b.daxo.h)" "$(sym a_b.daxo.h)"
  expect "a keyword is hashed" bash -c '[[ "$1" =~ ^int_[0-9a-f]{8}$ ]]' _ "$(sym int.daxo.h)"
  expect "one header includes every header" \
    test "$(grep -c '^#include "' "$bdir/out/daxo_assets.h")" -eq 6 -a -s "$bdir/out/sub/daxo_asset.h"
  cat >"$bdir/main.c" <<'CEOF'
#include "daxo_assets.h"
int main(void) { return icons_ok_big_asset.width != 240 || sub_bg_dark_asset.type_code != 2 || daxo_3d_asset.length != daxo_3d_length; }
CEOF
  check "batch outputs compile and link as C89 through the one header" 0 sh -c \
    'gcc -std=c89 -pedantic -Wall -Werror -I"$1/out" -o "$1/prog" "$1/main.c" $(find "$1/out" -name "*.c") && "$1/prog"' _ "$bdir"
fi

# batch: the first progress line's rate is the conversions' own, not the
# time since the walk began over one file.
check "batch progress" 0 "$daxo" batch "$work/cin" "$work/rate" -f RGB565 --jobs 2
expect "first progress line has a rate" sh -c 'head -1 "$1" | grep -q "[0-9.]* files/s"' _ "$work/out.txt"
expect "jobs default to the cores" sh -c '"$1" batch --help | grep -q "default: the number of cores"' _ "$daxo"

# PngSuite images through the tool, when the suite is beside the checkout.
suite=${DAXO_PNGSUITE_DIR:-$shared/corpus/pngsuite}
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
