#!/usr/bin/env bash
# The whole test suite, twice: a normal optimised build, and a build under
# AddressSanitizer + UndefinedBehaviorSanitizer that stops at the first report.
# Both build with warnings fatal. Usage: bash tests/run.sh [build-root]
# DAXO_JOBS sets the build and test parallelism (default: every core).
set -euo pipefail

src=$(cd "$(dirname "$0")/.." && pwd)
root=${1:-$src/build/test}
jobs=${DAXO_JOBS:-$(nproc 2>/dev/null || echo 2)}

run_suite() {
  local name=$1; shift
  local dir=$root/$name
  echo "=== $name build ==="
  cmake -S "$src" -B "$dir" "$@" >/dev/null
  cmake --build "$dir" -j"$jobs"
  echo "=== $name tests ==="
  ctest --test-dir "$dir" --output-on-failure -j"$jobs" --timeout 900
}

run_suite release -DCMAKE_BUILD_TYPE=Release
# The web converter: the library as WebAssembly against this native build,
# and its page in headless Chromium.
bash "$src/web/test/run.sh" "$root/release" "$root/web"
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 \
UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  run_suite sanitize -DCMAKE_BUILD_TYPE=RelWithDebInfo -DDAXO_SANITIZE=ON

# ThreadSanitizer over the threaded tests: only the library and their
# executable are built, and the first report fails the run.
tsan_probe=$(mktemp -d)
echo 'int main() { return 0; }' >"$tsan_probe/p.cpp"
if c++ -fsanitize=thread "$tsan_probe/p.cpp" -o "$tsan_probe/p" >/dev/null 2>&1 && "$tsan_probe/p"; then
  echo "=== thread sanitizer build ==="
  cmake -S "$src" -B "$root/tsan" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DDAXO_TSAN=ON -DDAXO_BUILD_BENCH=OFF >/dev/null
  cmake --build "$root/tsan" -j"$jobs" --target thread_tests
  echo "=== thread sanitizer tests ==="
  TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1 "$root/tsan/tests/thread_tests"
else
  echo "=== thread sanitizer skipped: the compiler cannot build and run -fsanitize=thread programs ==="
fi
rm -rf "$tsan_probe"

# Every fuzz target briefly on its seed corpus (libFuzzer needs clang).
fuzz_probe=$(mktemp -d)
echo 'extern "C" int LLVMFuzzerTestOneInput(const unsigned char*, unsigned long) { return 0; }' >"$fuzz_probe/p.cpp"
if command -v clang++ >/dev/null 2>&1 &&
   clang++ -fsanitize=fuzzer "$fuzz_probe/p.cpp" -o "$fuzz_probe/p" >/dev/null 2>&1; then
  echo "=== fuzz build ==="
  CC=clang CXX=clang++ cmake -S "$src" -B "$root/fuzz" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DDAXO_FUZZ=ON \
    -DDAXO_BUILD_TESTS=OFF -DDAXO_BUILD_BENCH=OFF -DDAXO_WERROR=OFF >/dev/null
  cmake --build "$root/fuzz" -j"$jobs" --target fuzz_png_decode fuzz_container_decode fuzz_zlib_decompress \
    fuzz_png2daxo fuzz_roundtrip fuzz_tool_readers fuzz_make_seeds
  bash "$src/tests/fuzz/run_fuzzers.sh" "$root/fuzz" "$src/../shared" "${DAXO_FUZZ_SECONDS:-30}"
else
  echo "=== fuzz targets skipped: clang++ with the libFuzzer runtime not found ==="
fi
rm -rf "$fuzz_probe"

# The library and the tool built by clang with warnings fatal: it rejects
# what GCC lets pass, and it is the compiler of the Android NDK. Build only.
if command -v clang++ >/dev/null 2>&1; then
  echo "=== clang build ==="
  CC=clang CXX=clang++ cmake -S "$src" -B "$root/clang" -DCMAKE_BUILD_TYPE=Release \
    -DDAXO_BUILD_TESTS=OFF -DDAXO_BUILD_BENCH=OFF >/dev/null
  cmake --build "$root/clang" -j"$jobs"
else
  echo "=== clang build skipped: clang++ not found ==="
fi
echo "=== all suites passed ==="
