#!/usr/bin/env bash
# Builds tests/package/embedded, a parent project that embeds libdaxo with
# add_subdirectory(), in a clean environment where find_package() can find
# neither GoogleTest, zlib, libpng, pkg-config nor a JDK, and runs it.
# Usage: embed_test.sh SOURCE_DIR
set -u
src=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cmake_bin=$(command -v cmake)
clean_path=$(dirname "$cmake_bin"):/usr/local/bin:/usr/bin:/bin
clean() { env -i PATH="$clean_path" HOME="$work" "$@"; }
jobs=${DAXO_JOBS:-4}

step() {  # step NAME COMMAND...
  local name=$1
  shift
  if ! "$@" >"$work/out.txt" 2>&1; then
    echo "FAIL $name"
    sed 's/^/  | /' "$work/out.txt" | tail -40
    exit 1
  fi
  echo "ok $name"
}

# Packages, libraries and headers are looked up under an empty root only, so
# even a REQUIRED find_package() of GoogleTest, zlib or libpng fails as on a
# machine without them; the compiler and its tools are found as usual. The
# JDK and pkg-config are programs: they are switched off by name.
mkdir -p "$work/empty_root"
cat >"$work/no_packages.cmake" <<'CMAKE'
set(CMAKE_FIND_ROOT_PATH ${CMAKE_CURRENT_LIST_DIR}/empty_root)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
CMAKE
unavailable=(-DCMAKE_TOOLCHAIN_FILE="$work/no_packages.cmake" -DDAXO_JAVAC_EXECUTABLE=DAXO_JAVAC_EXECUTABLE-NOTFOUND)
for package in JNI Java PkgConfig; do
  unavailable+=("-DCMAKE_DISABLE_FIND_PACKAGE_$package=ON")
done
step "parent configures" clean cmake -S "$src/tests/package/embedded" -B "$work/build" \
  -DDAXO_SOURCE_DIR="$src" -DASSET="$src/examples/gradient.png" "${unavailable[@]}"
step "parent builds" clean cmake --build "$work/build" -j"$jobs"
step "parent runs" clean "$work/build/parent_app" "$src/examples/gradient.png"
