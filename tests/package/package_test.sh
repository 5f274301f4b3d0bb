#!/usr/bin/env bash
# Installs the build tree into a fresh prefix and uses it as a new user would,
# every command in a clean environment (no LD_LIBRARY_PATH, no ldconfig): the
# installed tool; a consumer built with find_package(daxo) whose assets are
# converted by daxo_convert_assets; a C-only project linking the static
# library; a firmware project that may only use the host's tool; the
# configure-time errors of daxo_convert_assets; pkg-config, shared and static.
# Usage: package_test.sh BUILD_DIR SOURCE_DIR MAKE_EXAMPLES_BINARY
set -u
build=$1
src=$2
make_examples=$3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
prefix=$work/prefix
. "$src/tests/support/target_programs.sh"
make_examples=$(target_program "$work" "$make_examples")
# A cross build passes its toolchain, so the consumers are built for the
# target and find the installed prefix as one of the target's roots; the
# programs they make, and the installed tool, run through the emulator.
cross=()
if [ -n "${DAXO_TEST_CMAKE_ARGS:-}" ]; then
  read -ra cross <<<"$DAXO_TEST_CMAKE_ARGS"
  cross+=(-DCMAKE_FIND_ROOT_PATH="$prefix")
fi
test_cc=${DAXO_TEST_CC:-cc}
passed=0
failed=0

cmake_bin=$(command -v cmake)
clean_path=$(dirname "$cmake_bin"):/usr/local/bin:/usr/bin:/bin
clean() { env -i PATH="$clean_path" HOME="$work" "$@"; }

check() {  # check NAME EXPECTED_STATUS COMMAND...
  local name=$1 want=$2
  shift 2
  "$@" >"$work/out.txt" 2>&1
  local got=$?
  if [ "$got" -eq "$want" ]; then
    passed=$((passed + 1))
  else
    failed=$((failed + 1))
    echo "FAIL $name: exit $got, expected $want"
    sed 's/^/  | /' "$work/out.txt" | tail -25
  fi
}

said() {  # said TEXT: the last command's output has TEXT, however CMake wrapped its lines
  tr -s ' \n' '  ' <"$work/out.txt" | grep -qF -- "$1"
}

expect() {  # expect NAME CONDITION-COMMAND...
  local name=$1
  shift
  if "$@"; then passed=$((passed + 1)); else failed=$((failed + 1)); echo "FAIL $name"; fi
}

cmake --install "$build" --prefix "$prefix" >/dev/null || { echo "FAIL install"; exit 1; }
tool=$(target_program "$work" "$prefix/bin/daxo")
"$make_examples" "$work" >/dev/null || { echo "FAIL cannot make the example images"; exit 1; }
libdir=$(ls -d "$prefix"/lib* | head -1)
assets=$work/assets
mkdir -p "$assets/icons" "$assets/menu"
cp "$work/icon.png" "$assets/icons/ok.png"
cp "$work/gradient.png" "$assets/menu/ok.png"
cp "$work/icon.png" "$assets/bg.dark.png"
cp "$work/gradient.png" "$assets/bg.light.png"

# The installed tool runs straight from the prefix.
check "installed tool runs in a clean environment" 0 clean "$tool" convert "$work/gradient.png" \
  -f RGB565 -o "$work/tool.daxo"
check "installed tool verifies its output" 0 clean "$tool" verify "$work/tool.daxo"

# find_package consumer: shared library, assets converted and embedded.
consumer=$work/consumer
check "consumer configures" 0 clean cmake -S "$src/tests/package/consumer" -B "$consumer" \
  -DCMAKE_PREFIX_PATH="$prefix" -DASSET="$work/gradient.png" -DASSET_DIR="$assets" "${cross[@]}"
check "consumer builds" 0 clean cmake --build "$consumer"
check "consumer runs" 0 clean "$(target_program "$work" "$consumer/consumer")" "$work/gradient.png" "$consumer/daxo_assets/gradient.daxo"
for out in icons/ok.daxo menu/ok.daxo bg.dark.daxo bg.light.daxo icons_ok_raw.h menu_ok_raw.c bg_dark_raw.c \
           bg_light_raw.h consumer_assets.h; do
  expect "consumer asset $out" test -s "$consumer/daxo_assets/$out"
done
expect "icons/ok and menu/ok differ" bash -c '! cmp -s "$1/icons/ok.daxo" "$1/menu/ok.daxo"' _ "$consumer/daxo_assets"

# Scratch projects for the cases below, each one CMakeLists.txt.
project_dir() {  # project_dir NAME: prints a fresh directory for a project
  mkdir -p "$work/p/$1"
  echo "$work/p/$1"
}
configure() {  # configure NAME EXTRA_ARGS...: configures project NAME in a clean environment
  local name=$1
  shift
  clean cmake -S "$work/p/$name" -B "$work/p/$name/build" -DCMAKE_PREFIX_PATH="$prefix" -DASSETS="$assets" \
    "${cross[@]}" "$@"
}

# A C-only project links the static library.
d=$(project_dir c_static)
cat >"$d/CMakeLists.txt" <<'EOF'
cmake_minimum_required(VERSION 3.16)
project(c_static C)
find_package(daxo 1 REQUIRED COMPONENTS libraries)
add_executable(app app.c)
target_link_libraries(app PRIVATE daxo::daxo_static)
EOF
cat >"$d/app.c" <<'EOF'
#include <daxo.h>
#include <stdio.h>
int main(void) {
  unsigned char* out = NULL;
  uint32_t n = png2daxo_middle((const unsigned char*)"", 0, "RGB565", 0, 1, &out);
  free_daxo(&out);
  printf("static C consumer: %s, empty input gives %u bytes\n", lodepng_error_text(0), n);
  return n == 0 ? 0 : 1;
}
EOF
check "C-only static consumer configures" 0 configure c_static
check "C-only static consumer builds" 0 clean cmake --build "$d/build"
check "C-only static consumer runs" 0 clean "$(target_program "$work" "$d/build/app")"
if [ -x "$d/build/app" ]; then
  expect "static consumer needs no libdaxo.so" bash -c '! readelf -d "$1" | grep -q libdaxo' _ "$d/build/app"
fi

# Colliding outputs are configure-time errors naming both inputs.
cp "$work/icon.png" "$assets/a.png"
cp "$work/icon.png" "$assets/a.PNG"
cp "$work/icon.png" "$assets/a-b.png"
cp "$work/icon.png" "$assets/a_b.png"
d=$(project_dir collide)
cat >"$d/CMakeLists.txt" <<'EOF'
cmake_minimum_required(VERSION 3.16)
project(collide C)
find_package(daxo 1 REQUIRED)
add_executable(app app.c)
if(CASE STREQUAL "files")
  daxo_convert_assets(app FORMAT RGB565 BASE_DIR ${ASSETS} FILES ${ASSETS}/a.png ${ASSETS}/a.PNG)
elseif(CASE STREQUAL "symbols")
  daxo_convert_assets(app FORMAT RGB565 EMBED BASE_DIR ${ASSETS} FILES ${ASSETS}/a-b.png ${ASSETS}/a_b.png)
elseif(CASE STREQUAL "calls")
  daxo_convert_assets(app FORMAT RGB565 BASE_DIR ${ASSETS} FILES ${ASSETS}/icons/ok.png)
  daxo_convert_assets(app FORMAT RGB888 BASE_DIR ${ASSETS} FILES ${ASSETS}/icons/ok.png)
endif()
EOF
echo 'int main(void) { return 0; }' >"$d/app.c"
for case in files:a.png:a.PNG symbols:a-b.png:a_b.png calls:icons/ok.png:icons/ok.png; do
  IFS=: read -r name first second <<<"$case"
  rm -rf "$d/build"
  check "collision of $name fails at configure" 1 configure collide -DCASE="$name"
  expect "collision of $name names both" said "$assets/$first and $assets/$second would both become"
done

# Pixel options: checked at configure time, handed to the tool as its own
# flags, and the assets are what the tool writes with them.
d=$(project_dir options)
cat >"$d/CMakeLists.txt" <<'EOF'
cmake_minimum_required(VERSION 3.16)
project(options C)
find_package(daxo 1 REQUIRED)
add_executable(app app.c)
if(CASE STREQUAL "good")
  daxo_convert_assets(app FORMAT rgb565 RAW SWAP ROW_ALIGN 8 ALPHA type BASE_DIR ${ASSETS} FILES ${ASSETS}/icons/ok.png)
  daxo_convert_assets(app FORMAT RGB_GREY RAW EMBED GREY luma BACKGROUND 336699 BASE_DIR ${ASSETS}
                      FILES ${ASSETS}/bg.dark.png)
  daxo_convert_assets(app FORMAT RGB565 BEST BASE_DIR ${ASSETS} FILES ${ASSETS}/icons/ok.png)
elseif(CASE STREQUAL "best")
  daxo_convert_assets(app FORMAT RGB565 RAW BEST FILES ${ASSETS}/icons/ok.png)
elseif(CASE STREQUAL "format")
  daxo_convert_assets(app FORMAT RGB999 FILES ${ASSETS}/icons/ok.png)
elseif(CASE STREQUAL "missing")
  daxo_convert_assets(app FORMAT RGB565 FILES ${ASSETS}/icons/ok.png ${ASSETS}/icons/gone.png)
elseif(CASE STREQUAL "dither")
  daxo_convert_assets(app FORMAT RGB565 DITHER sometimes FILES ${ASSETS}/icons/ok.png)
elseif(CASE STREQUAL "swap")
  daxo_convert_assets(app FORMAT RGB565 SWAP FILES ${ASSETS}/icons/ok.png)
elseif(CASE STREQUAL "quantize")
  daxo_convert_assets(app FORMAT RGB_PAL QUANTIZE 300 FILES ${ASSETS}/icons/ok.png)
elseif(CASE STREQUAL "background")
  daxo_convert_assets(app FORMAT RGB565 BACKGROUND 3366 FILES ${ASSETS}/icons/ok.png)
endif()
EOF
cat >"$d/app.c" <<'EOF'
#include "app_assets.h"
int main(void) { return bg_dark_raw_length == bg_dark_raw_LENGTH ? 0 : 1; }
EOF
for case in 'format:unknown FORMAT "RGB999"' "missing:$assets/icons/gone.png does not exist" \
            'dither:DITHER takes diffusion, floyd-steinberg, ordered, none, not "sometimes"' \
            'swap:SWAP is for RAW RGB565 or RGB565A' 'quantize:QUANTIZE takes a number of colors from 2 to 256' \
            'background:BACKGROUND needs a color as six hex digits' \
            'best:BEST makes a smaller container; RAW output has none'; do
  name=${case%%:*}
  rm -rf "$d/build"
  check "asset option $name fails at configure" 1 configure options -DCASE="$name"
  expect "asset option $name says why" said "${case#*:}"
done
rm -rf "$d/build"
check "asset options configure" 0 configure options -DCASE=good
check "asset options build" 0 clean cmake --build "$d/build"
expect "the build line names the format written" said "RGB565A (RGB565A: the input"
check "the tool with the same flags" 0 clean "$tool" convert "$assets/icons/ok.png" -f RGB565 --raw --swap \
  --row-align 8 --alpha type -o "$work/options-ok.raw"
expect "the asset is the tool's output with those flags" \
  cmp -s "$d/build/daxo_assets/icons/ok.raw" "$work/options-ok.raw"
check "the tool with --best" 0 clean "$tool" convert "$assets/icons/ok.png" -f RGB565 --best \
  -o "$work/options-ok-best.daxo"
expect "the BEST asset is the tool's --best output" \
  cmp -s "$d/build/daxo_assets/icons/ok.daxo" "$work/options-ok-best.daxo"
check "the embedded asset with its flags" 0 clean "$tool" convert "$assets/bg.dark.png" -f RGB_GREY --raw \
  --grey luma --background 336699 --emit c --name bg_dark_raw -o "$work/bg_dark_raw.c"
expect "the embedded asset is the tool's output with those flags" \
  cmp -s "$d/build/daxo_assets/bg_dark_raw.c" "$work/bg_dark_raw.c"
expect "the generated header holds no absolute path" bash -c '! grep -q "\"/" "$1"' _ "$d/build/daxo_assets/app_assets.h"
expect "the generated header includes the asset's header" \
  grep -q '^#include "bg_dark_raw.h"$' "$d/build/daxo_assets/app_assets.h"

# EMBED needs the C language; without it the configure step says so.
d=$(project_dir no_c)
cat >"$d/CMakeLists.txt" <<'EOF'
cmake_minimum_required(VERSION 3.16)
project(no_c CXX)
find_package(daxo 1 REQUIRED)
add_executable(app app.cpp)
daxo_convert_assets(app FORMAT RGB565 EMBED FILES ${ASSETS}/bg.dark.png)
EOF
echo 'int main() { return 0; }' >"$d/app.cpp"
check "EMBED without C fails at configure" 1 configure no_c
expect "EMBED without C says why" said "C language is not enabled"

# Firmware for another processor: the toolchain forbids host packages and the
# target's pointers are 4 bytes; the host's tool is found on its own.
# In a cross build the installed tool is the target's, so this host-tool
# case is left to the native run.
if [ ${#cross[@]} -eq 0 ]; then
d=$(project_dir firmware)
cat >"$d/toolchain.cmake" <<'EOF'
set(CMAKE_FIND_ROOT_PATH ${CMAKE_CURRENT_LIST_DIR}/sysroot)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
EOF
cat >"$d/CMakeLists.txt" <<'EOF'
cmake_minimum_required(VERSION 3.16)
project(firmware C)
set(CMAKE_SIZEOF_VOID_P 4)  # as a 32-bit microcontroller's compiler reports
if(WANT_LIBRARIES)
  find_package(daxo 1 REQUIRED PATHS ${HOST_PREFIX} NO_CMAKE_FIND_ROOT_PATH)
endif()
find_package(daxo 1 REQUIRED COMPONENTS tool PATHS ${HOST_PREFIX} NO_CMAKE_FIND_ROOT_PATH)
if(TARGET daxo::daxo OR TARGET daxo::daxo_static)
  message(FATAL_ERROR "the host's libraries were imported into the firmware")
endif()
add_executable(fw fw.c)
daxo_convert_assets(fw FORMAT RGB565 RAW EMBED BASE_DIR ${ASSETS} FILES ${ASSETS}/icons/ok.png)
EOF
cat >"$d/fw.c" <<'EOF'
#include "fw_assets.h"
int main(void) { return icons_ok_raw_length == icons_ok_raw_LENGTH && icons_ok_raw_WIDTH == 48 ? 0 : 1; }
EOF
check "firmware finds the host tool" 0 configure firmware -DCMAKE_TOOLCHAIN_FILE="$d/toolchain.cmake" \
  -DHOST_PREFIX="$prefix"
check "firmware builds with the host tool" 0 clean cmake --build "$d/build"
check "firmware runs" 0 clean "$d/build/fw"
rm -rf "$d/build"
check "firmware asking for the libraries is refused" 1 configure firmware \
  -DCMAKE_TOOLCHAIN_FILE="$d/toolchain.cmake" -DHOST_PREFIX="$prefix" -DWANT_LIBRARIES=ON
expect "the refusal points at COMPONENTS tool" said "COMPONENTS tool"
else
  echo "skipped: the firmware project with the host's tool (the installed tool is the target's)"
fi

# DAXO_TOOL: a project that only includes the asset function.
d=$(project_dir daxo_tool_variable)
cat >"$d/CMakeLists.txt" <<'EOF'
cmake_minimum_required(VERSION 3.16)
project(daxo_tool_variable C)
include(${DAXO_CMAKE_DIR}/daxoAssets.cmake)
add_executable(app app.c)
daxo_convert_assets(app FORMAT RGB565 BASE_DIR ${ASSETS} FILES ${ASSETS}/menu/ok.png)
EOF
echo 'int main(void) { return 0; }' >"$d/app.c"
check "DAXO_TOOL configures" 0 configure daxo_tool_variable -DDAXO_CMAKE_DIR="$libdir/cmake/daxo" \
  -DDAXO_TOOL="$tool"
check "DAXO_TOOL builds" 0 clean cmake --build "$d/build"
expect "DAXO_TOOL converted the asset" cmp -s "$d/build/daxo_assets/menu/ok.daxo" "$consumer/daxo_assets/menu/ok.daxo"

# pkg-config, the shared library (with a run path, as for any private prefix)
# and the static one (Libs.private brings the C++ runtime and libm).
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
pc() { env -i PATH="$clean_path" PKG_CONFIG_PATH="$libdir/pkgconfig" pkg-config "$@"; }
check "pkg-config shared consumer builds" 0 clean "$test_cc" "$work/pc.c" -o "$work/pc" $(pc --cflags --libs daxo) \
  -Wl,-rpath,"$libdir"
check "pkg-config shared consumer runs" 0 clean "$(target_program "$work" "$work/pc")"
check "pkg-config static consumer builds" 0 clean "$test_cc" -static "$work/pc.c" -o "$work/pc_static" \
  $(pc --static --cflags --libs daxo)
check "pkg-config static consumer runs" 0 clean "$(target_program "$work" "$work/pc_static")"
expect "installed tool" test -x "$prefix/bin/daxo"
expect "installed static library" test -f "$libdir/libdaxo.a"

echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]
