#!/usr/bin/env bash
# Cross-builds libdaxo with its whole test suite for the processors apps run
# on and runs the suite under qemu user emulation: aarch64, 32-bit ARM
# hard-float (armhf: 32-bit size_t, unsigned char) and s390x (big-endian).
# On an x86-64 machine the x86_64 target also builds the suite natively and
# runs every test executable whole under emulated processors that lack the
# vector paths' extensions: qemu64 (no SSSE3, AVX2 or PCLMULQDQ) and Nehalem
# (SSSE3, no PCLMULQDQ), each with the paths it must take named, so the
# portable and middle paths run on every change.
#
# The target's GoogleTest, zlib and libpng come from Debian's packages for
# that architecture, downloaded through a private apt state and unpacked with
# dpkg-deb into build/cross/libs: nothing foreign is installed, so the host's
# packages and the cross compiler's C library stay as they are. Targets build
# and run side by side, the cores shared among them.
#
# Usage: run_cross.sh [TARGET...]    TARGET: aarch64, armhf, s390x, x86_64
#   default: all of them (x86_64 on an x86-64 machine only); armhf, s390x
#   and x86_64 alone (32-bit, big-endian, unsigned char and the fallback
#   paths between them) on a machine of 4 cores or fewer.
# Environment: DAXO_CROSS_ROOT, where builds, libraries and logs go
#   (default build/cross in the checkout); DAXO_CROSS_CORES, the cores to
#   share among the targets (default nproc); DAXO_REFERENCE_DUMP, the host's
#   conversion_dump folder every target must match (default the one
#   tests/run.sh leaves in build/test/dump/libstdc++).
set -euo pipefail

src=$(cd "$(dirname "$0")/../.." && pwd)
root=${DAXO_CROSS_ROOT:-$src/build/cross}
cores=${DAXO_CROSS_CORES:-$(nproc 2>/dev/null || echo 2)}

# name -> Debian architecture, compiler triplet, qemu program.
target_info() {
  case $1 in
    aarch64) echo "arm64 aarch64-linux-gnu qemu-aarch64" ;;
    armhf) echo "armhf arm-linux-gnueabihf qemu-arm" ;;
    s390x) echo "s390x s390x-linux-gnu qemu-s390x" ;;
    x86_64) [ "$(uname -m)" = x86_64 ] && echo "amd64 native qemu-x86_64" ;;
    *) return 1 ;;
  esac
}

if [ $# -gt 0 ]; then
  targets=("$@")
elif [ "$cores" -le 4 ]; then
  targets=(armhf s390x)
else
  targets=(aarch64 armhf s390x)
fi
if [ $# -eq 0 ] && [ "$(uname -m)" = x86_64 ]; then
  targets+=(x86_64)
fi
for t in "${targets[@]}"; do
  target_info "$t" >/dev/null || { echo "unknown target $t (aarch64, armhf, s390x)" >&2; exit 2; }
done

# Host tools: the cross compilers and qemu, installed when missing.
packages=(cmake make pkg-config binutils qemu-user)
for t in "${targets[@]}"; do
  read -r _ triplet _ < <(target_info "$t")
  [ "$triplet" = native ] || packages+=("g++-$triplet")
done
missing=()
for p in "${packages[@]}"; do
  dpkg -s "$p" >/dev/null 2>&1 || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "=== cross: installing ${missing[*]} ==="
  export DEBIAN_FRONTEND=noninteractive
  apt-get update
  apt-get install -y --no-install-recommends -o DPkg::Lock::Timeout=600 "${missing[@]}"
fi

# The target's test libraries, unpacked once per architecture.
fetch_libs() {
  local arch=$1 triplet=$2
  local dir=$root/libs/$triplet state=$root/apt/$arch
  [ -f "$dir/.complete" ] && return 0
  rm -rf "$state" "$dir"
  mkdir -p "$state/lists/partial" "$state/cache/archives/partial" "$state/debs" "$dir"
  : >"$state/status"
  local opts=(-qq -o "APT::Architecture=$arch" -o "APT::Architectures=$arch"
              -o "Dir::State=$state" -o "Dir::State::Lists=$state/lists"
              -o "Dir::State::status=$state/status" -o "Dir::Cache=$state/cache"
              -o "APT::Sandbox::User=root")
  apt-get "${opts[@]}" update
  (cd "$state/debs" && apt-get "${opts[@]}" download libgtest-dev zlib1g zlib1g-dev libpng16-16 libpng-dev)
  local deb
  for deb in "$state"/debs/*.deb; do
    dpkg-deb -x "$deb" "$dir"
  done
  # One library directory (the packages split /lib and /usr/lib), and links
  # that point inside the unpacked tree rather than at the host's /.
  if [ -d "$dir/lib" ]; then
    cp -a "$dir/lib/." "$dir/usr/lib/"
    rm -rf "$dir/lib"
  fi
  local link to
  while IFS= read -r link; do
    to=$(readlink "$link")
    case $to in
      /lib/*) ln -sfn "$dir/usr$to" "$link" ;;
      /*) ln -sfn "$dir$to" "$link" ;;
    esac
  done < <(find "$dir" -type l)
  rm -rf "$state"
  touch "$dir/.complete"
}

mkdir -p "$root"
for t in "${targets[@]}"; do
  read -r arch triplet _ < <(target_info "$t")
  [ "$triplet" = native ] && continue
  echo "=== cross: $t libraries ==="
  fetch_libs "$arch" "$triplet"
done

# The host build's conversions of the generated test images (tests/run.sh
# writes them): each target's must be the same bytes.
reference=${DAXO_REFERENCE_DUMP:-$src/build/test/dump/libstdc++}
if [ -d "$reference" ]; then
  echo "=== cross: conversions compared with $reference ==="
else
  echo "=== cross: no host conversions at $reference: the byte-for-byte comparison is skipped ==="
  reference=
fi

# Rounded up: a core left idle costs more than one job too many.
jobs=$(((cores + ${#targets[@]} - 1) / ${#targets[@]}))

# The processor models and the paths each must take (see
# tests/codec/cpu_paths_unit_test.cpp).
cpu_models=(
  "qemu64 adler32=portable,crc32=table,rgb_to_rgba=portable,unfilter=vector"
  "Nehalem adler32=ssse3,crc32=table,rgb_to_rgba=ssse3,unfilter=vector"
)

# x86_64: a native build; every GoogleTest executable runs whole (all its
# cases in one process) under each processor model.
run_cpu_models() {
  local build=$root/x86_64 start=$SECONDS passed=0 failed=0 model expect exe
  set +e
  cmake -S "$src" -B "$build" -DCMAKE_BUILD_TYPE=Release -DDAXO_BUILD_BENCH=OFF >/dev/null &&
    cmake --build "$build" -j"$jobs" || { echo "=== x86_64: exit 1 after $((SECONDS - start)) s ==="; return 1; }
  for entry in "${cpu_models[@]}"; do
    read -r model expect <<<"$entry"
    for exe in "$build"/tests/*_tests; do
      [ -x "$exe" ] || continue
      echo "--- qemu-x86_64 -cpu $model $(basename "$exe")"
      if DAXO_EXPECT_PATHS=$expect timeout 1800 qemu-x86_64 -cpu "$model" "$exe" >"$build/$model-$(basename "$exe").log" 2>&1; then
        passed=$((passed + 1))
        grep -h '^paths in use' "$build/$model-$(basename "$exe").log" || true
      else
        failed=$((failed + 1))
        tail -40 "$build/$model-$(basename "$exe").log"
      fi
    done
  done
  echo "$((passed * 100 / (passed + failed > 0 ? passed + failed : 1)))% tests passed, $failed tests failed out of $((passed + failed))"
  local status=$((failed > 0))
  echo "=== x86_64: exit $status after $((SECONDS - start)) s ==="
  return $status
}

run_target() {
  local t=$1 triplet=$2 build=$root/$1
  local start=$SECONDS
  if [ "$triplet" = native ]; then
    run_cpu_models
    return
  fi
  set +e
  cmake -S "$src" -B "$build" -DCMAKE_TOOLCHAIN_FILE="$src/tests/cross/$t.cmake" \
        -DDAXO_CROSS_LIBS="$root/libs/$triplet" -DCMAKE_BUILD_TYPE=Release -DDAXO_BUILD_BENCH=OFF \
        -DDAXO_REFERENCE_DUMP="$reference" &&
    cmake --build "$build" -j"$jobs" &&
    ctest --test-dir "$build" --output-on-failure -j"$jobs" --timeout 900
  local status=$?
  echo "=== $t: exit $status after $((SECONDS - start)) s ==="
  return $status
}

echo "=== cross: building and testing ${targets[*]} (${cores} cores, -j$jobs each) ==="
start=$SECONDS
declare -A pids
for t in "${targets[@]}"; do
  read -r _ triplet _ < <(target_info "$t")
  run_target "$t" "$triplet" >"$root/$t.log" 2>&1 &
  pids[$t]=$!
done

passed=0
failed=0
broken=()
for t in "${targets[@]}"; do
  if wait "${pids[$t]}"; then status=0; else status=$?; fi
  summary=$(grep -E 'tests passed, [0-9]+ tests? failed out of' "$root/$t.log" | tail -1 || true)
  took=$(grep -E "^=== $t: exit" "$root/$t.log" | tail -1 | sed 's/.* after //; s/ =*$//')
  if [[ $summary =~ ([0-9]+)\ tests?\ failed\ out\ of\ ([0-9]+) ]]; then
    failed=$((failed + BASH_REMATCH[1]))
    passed=$((passed + BASH_REMATCH[2] - BASH_REMATCH[1]))
  fi
  echo "$t: ${summary:-no test summary} (${took:-?})"
  if [ "$status" -ne 0 ]; then
    broken+=("$t")
    echo "--- $t failed, end of $root/$t.log ---"
    tail -60 "$root/$t.log"
  fi
done
echo "=== cross: ${targets[*]} in $((SECONDS - start)) s ==="
echo "cross: $passed passed, $failed failed"
[ ${#broken[@]} -eq 0 ]
