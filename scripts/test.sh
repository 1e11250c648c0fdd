#!/bin/sh
# Installs what is missing, builds everything and runs every test: the whole suite under a virtual display
# with OpenAL's null device, then the headless tests again in an AddressSanitizer+UBSan build, then the
# session layer's threaded tests in a ThreadSanitizer build, then every fuzz target under libFuzzer (clang,
# AddressSanitizer+UBSan) for a bounded time each.
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/install-deps.sh"
jobs=$(nproc 2>/dev/null || echo 2)

echo "== build"
"$root/scripts/build.sh" "$root/build"

echo "== tests (xvfb, null audio device)"
cd "$root/build"
# -noreset: by default the X server resets whenever its last client leaves, and a test that connects during
# that reset is hung up on (SFML then aborts). Parallel GUI tests and the start-up test's short game runs
# leave the display without clients many times a run.
ALSOFT_DRIVERS=null xvfb-run -a -s "-screen 0 1024x768x24 -noreset" \
    ctest --output-on-failure -j "$jobs" --timeout 600

echo "== sanitizer build (headless tests)"
cmake -S "$root" -B "$root/build-asan" -DCMAKE_BUILD_TYPE=Debug -DVT_SANITIZE=ON -DVT_BENCH=OFF >/dev/null
cmake --build "$root/build-asan" -j "$jobs" --target vt_headless_tests vt_data
cd "$root/build-asan"
ALSOFT_DRIVERS=null ctest --output-on-failure -j "$jobs" -L headless --timeout 900

echo "== thread sanitizer build (session layer's threaded tests)"
cmake -S "$root" -B "$root/build-tsan" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVT_BENCH=OFF -DVT_TSAN=ON >/dev/null
cmake --build "$root/build-tsan" -j "$jobs" --target vt_threaded_tests
cd "$root/build-tsan"
TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1" ctest --output-on-failure -j "$jobs" -L threads --timeout 900

echo "== fuzz stage (libFuzzer, clang, AddressSanitizer+UBSan; VT_FUZZ_SECONDS per target)"
CC=clang CXX=clang++ cmake -S "$root" -B "$root/build-fuzz" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVT_FUZZ=ON \
    -DVT_SANITIZE=ON -DVT_BENCH=OFF -DVT_FUZZ_SECONDS="${VT_FUZZ_SECONDS:-25}" >/dev/null
cmake --build "$root/build-fuzz" -j "$jobs" --target vt_fuzzers
cd "$root/build-fuzz"
ctest --output-on-failure -j "$jobs" -L fuzzrun
