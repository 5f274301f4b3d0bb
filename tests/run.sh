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
# executable are built, and the first report fails the run. They run
# conversions (png2daxo, daxo_convert) on eight threads at once, beside a
# thread that rewrites the settings under the lock, so a conversion that
# touched a process-wide variable outside the lock is reported as a race.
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
    fuzz_png2daxo fuzz_roundtrip fuzz_tool_readers fuzz_png_differential fuzz_inflate_differential fuzz_option_calls fuzz_make_seeds
  bash "$src/tests/fuzz/run_fuzzers.sh" "$root/fuzz" "$src/../shared" "${DAXO_FUZZ_SECONDS:-30}"
else
  echo "=== fuzz targets skipped: clang++ with the libFuzzer runtime not found ==="
fi
rm -rf "$fuzz_probe"

# The library, the tool and the test suite built by clang with warnings
# fatal (it rejects what GCC lets pass, and it is the compiler of the Android
# NDK), and the suite run on that build.
if command -v clang++ >/dev/null 2>&1; then
  echo "=== clang build ==="
  CC=clang CXX=clang++ cmake -S "$src" -B "$root/clang" -DCMAKE_BUILD_TYPE=Release -DDAXO_BUILD_BENCH=OFF >/dev/null
  cmake --build "$root/clang" -j"$jobs"
  echo "=== clang tests ==="
  ctest --test-dir "$root/clang" --output-on-failure -j"$jobs" --timeout 900
else
  echo "=== clang build skipped: clang++ not found ==="
fi

# The library, the tool and the conversion dump built by clang once more,
# against libc++ (the standard library of the Android NDK): every conversion
# of the generated test images (the dithers, the quantizer, the service in
# every format) must come out byte for byte as from the GCC build above.
libcxx_probe=$(mktemp -d)
printf '#include <vector>\nint main() { std::vector<int> v(1); return v[0]; }\n' >"$libcxx_probe/p.cpp"
if command -v clang++ >/dev/null 2>&1 &&
   clang++ -stdlib=libc++ "$libcxx_probe/p.cpp" -o "$libcxx_probe/p" >/dev/null 2>&1 && "$libcxx_probe/p"; then
  echo "=== libc++ build ==="
  CC=clang CXX=clang++ cmake -S "$src" -B "$root/libcxx" -DCMAKE_BUILD_TYPE=Release -DCMAKE_CXX_FLAGS=-stdlib=libc++ \
    -DCMAKE_EXE_LINKER_FLAGS=-stdlib=libc++ -DCMAKE_SHARED_LINKER_FLAGS=-stdlib=libc++ -DDAXO_BUILD_BENCH=OFF >/dev/null
  cmake --build "$root/libcxx" -j"$jobs" --target daxo daxo_tool conversion_dump
  echo "=== libc++ against libstdc++: every conversion compared byte for byte ==="
  dump=$root/dump
  rm -rf "$dump"
  mkdir -p "$dump/libstdc++" "$dump/libc++"
  "$root/release/tests/conversion_dump" "$dump/libstdc++"
  "$root/libcxx/tests/conversion_dump" "$dump/libc++"
  if ! diff -rq "$dump/libstdc++" "$dump/libc++"; then
    echo "libc++ and libstdc++ builds converted differently (outputs in $dump)"
    exit 1
  fi
  echo "$(ls "$dump/libstdc++" | wc -l) outputs identical"
else
  echo "=== libc++ comparison skipped: clang++ cannot build and run a program against libc++ ==="
fi
rm -rf "$libcxx_probe"
echo "=== all suites passed ==="
